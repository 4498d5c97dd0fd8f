#pragma once

// Computer drivers and the measures of how far a car has come along a course.

#include <cstddef>
#include <cstdint>
#include <span>

#include <planar2/vector.hpp>

#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic {

struct DriverStats {
  float caution;  // how much bends and heading errors slow the driver
  float pace;     // the share of the car's throttle it uses
};

// By difficulty 0 (easy), 1 (medium), 2 (hard); aborts beyond 2.
const DriverStats& driver_stats(std::uint8_t difficulty);

struct AiDriver {
  std::size_t player = 0;
  // The centerline point the driver heads for.
  std::size_t waypoint = 0;
  // Sideways offset of the driver's line from the centerline, px, positive to the right.
  float lane = 0.0f;
  float stuck_timer = 0.0f;
  float reverse_timer = 0.0f;
  std::uint8_t difficulty = 0;

  AiDriver() = default;
  AiDriver(std::size_t player, std::uint8_t difficulty, float lane, const Track& track,
           planar2::Vector position);

  // Sets the inputs of the driver's car on a course; `band` scales its throttle.
  void drive(RacePlayer& driven, const Track& track, float band, float dt);
  // Sets the inputs in a derby arena: chase the nearest target, stay away from the rim.
  void drive_derby(RacePlayer& driven, std::span<const planar2::Vector> targets,
                   planar2::Vector centre, float radius, float dt);
};

// The index of the centerline segment nearest to the position; 0 when there is none.
std::size_t nearest_segment(const Track& track, planar2::Vector position);

// Laps times the number of centerline points, plus the nearest segment and the fraction along it.
// Counted from centerline[0], which need not lie at the finish line.
float progress(const Track& track, planar2::Vector position, std::uint32_t laps);

// The progress of the finish line's midpoint with no laps: where a lap starts and ends.
float finish_progress(const Track& track);

// How far a car has come measured from the finish line, in the units of `progress`: continuous
// across the line and across centerline[0]; on a circuit a car that has not started lap 1 yet is
// negative, behind every car that has. Cars are compared by this, not by `progress`.
float race_distance(const Track& track, const RacePlayer& player);

// clamp(1 + 0.012 * (leading - own), 0.85, 1.15).
float rubber_band_factor(float own, float leading);

}  // namespace rallox_logic
