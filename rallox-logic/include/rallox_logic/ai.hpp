#pragma once

// Computer drivers and the measures of how far a car has come along a course.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic {

struct DriverStats {
  float caution;  // how much bends and heading errors slow the driver
  float pace;     // the share of the car's throttle it uses
};

// By difficulty 0 (easy), 1 (medium), 2 (hard); aborts beyond 2.
const DriverStats& driver_stats(std::uint8_t difficulty);

// A place on a course where a driver backed out or was wrecked, and how often.
struct TroubleSpot {
  planar2::Vector position;
  std::uint8_t times = 0;  // 0: unused
};

// A car a derby driver may chase: where it is and where it is going.
struct DerbyTarget {
  planar2::Vector position;
  planar2::Vector velocity;
};

struct AiDriver {
  std::size_t player = 0;
  // The centerline point the driver heads for.
  std::size_t waypoint = 0;
  // Sideways offset of the driver's line from the centerline, px, positive to the right.
  float lane = 0.0f;
  float stuck_timer = 0.0f;
  float reverse_timer = 0.0f;
  // The steering while it backs out: 0 straight back, else full lock turning its nose towards
  // the way past the obstacle it was pinned against.
  float reverse_steer = 0.0f;
  // Derby: where it turns its nose towards while it backs out turning.
  planar2::Vector turn_towards{};
  // Seconds left of making for the way past the obstacle it was pinned against, and which one.
  float escape_timer = 0.0f;
  std::size_t escape_from = 0;
  // Course: the latest places where the car backed out or was wrecked, the oldest replaced first,
  // and whether the current wreck has been noted.
  std::array<TroubleSpot, 8> trouble_spots{};
  std::uint8_t next_trouble_spot = 0;
  bool wreck_noted = false;
  // Derby: seconds since the car last traded a knock with another, seconds of backing off for a
  // run-up left, whether it charges after its run-up, and its damage when last driven.
  float calm_timer = 0.0f;
  float run_up_timer = 0.0f;
  bool charging = false;
  float last_damage = 0.0f;
  // Derby: where the car was, the latest first, how many of those are noted, and the seconds
  // since the latest; seconds left of breaking away from a patch it kept to, where that was and
  // where it makes for.
  std::array<planar2::Vector, 5> places{};
  std::uint8_t place_count = 0;
  float place_clock = 0.0f;
  float break_timer = 0.0f;
  planar2::Vector patch{};
  planar2::Vector break_aim{};
  std::uint8_t difficulty = 0;

  AiDriver() = default;
  AiDriver(std::size_t player, std::uint8_t difficulty, float lane, const Track& track, planar2::Vector position);

  // Sets the inputs of the driver's car on a course; `band` scales its throttle. The driver keeps
  // its way off lava and drives round a bar across its way (where the car slides, round any
  // obstacle); pinned against an obstacle it makes for the way past it, and backing out of one it
  // turns towards that way. It drives straight out of lava and mud at full throttle and never
  // holds back at a crawl. Near a place where it came to grief twice it drives the centerline,
  // slowly. `nearest` is the car's `nearest_segment` when the caller has found it already.
  void drive(RacePlayer& driven, const Track& track, float band, float dt,
             std::optional<std::size_t> nearest = std::nullopt);
  // Sets the inputs in a derby arena: chase the nearest target, stay away from the rim; after a
  // while without trading a knock, back off and charge. The arena's boost pads (which repair a
  // car), mud and pillars are steered round. The driver keeps its car moving: it never circles a
  // target inside its turning circle, drives out of mud by the quickest way, keeps its nose near
  // the way it slides on ice and sweeps along the rim rather than turn back, backs out turning
  // when pinned against the rim or a pillar, and breaks away when it finds it has kept to one
  // small patch for a while.
  void drive_derby(RacePlayer& driven, std::span<const DerbyTarget> targets, planar2::Vector centre, float radius,
                   float dt, const Track& arena);

  // The target a derby driver goes for and its squared distance.
  struct Chase {
    DerbyTarget target;
    float distance_squared = 0.0f;
  };

 private:
  void note_trouble(planar2::Vector at);
  void note_place(planar2::Vector position, float dt);
  bool held_in_patch(std::size_t notes) const;
  bool near_repeated_trouble(planar2::Vector position) const;
  // Tracks the time since the car last traded a knock with another and starts a run-up when it
  // grows long; from then on the driver charges, and backs off for the next run-up after each
  // blow.
  void update_temper(const Car& car, bool touching, float dt);
  // Where to steer for the chase: away from the target during a run-up, at it otherwise, ahead
  // of it when charging unless it comes at the car on ground where the car does not slide; and
  // whether that is ahead of it.
  std::pair<planar2::Vector, bool> aim_at(const Chase& chase, const Car& car, bool sliding, float dt);
};

// The index of the centerline segment nearest to the position; 0 when there is none.
std::size_t nearest_segment(const Track& track, planar2::Vector position);

// Answers `nearest_segment` for a car from the few segments around the one found for it in the
// step before, which is almost always where the answer lies: every segment beyond them is known
// to lie farther away than the nearest of them. Where that cannot be shown (at a crossing of the
// route, in a tight hairpin, far off the road) it scans every segment, so the answer is always the
// one `nearest_segment` gives, and the hint only decides how fast it comes.
class SegmentFinder {
 public:
  SegmentFinder() = default;
  explicit SegmentFinder(const Track& track);

  // Whether this finder was made for the track's route as it is now.
  bool made_for(const Track& track) const;
  // `nearest_segment` of the route this finder was made for; `hint` is any segment index.
  std::size_t nearest(planar2::Vector position, std::size_t hint) const;

  // Segments on either side of the hint measured before falling back to all of them.
  static constexpr std::size_t reach = 3;

 private:
  std::vector<planar2::Vector> line_;
  bool circuit_ = false;
  std::size_t segments_ = 0;
  // For segment i and r from 0 to `reach`, at i * (reach + 1) + r: the least distance from it
  // to any segment more than r segments away along the route.
  std::vector<float> clearance_;
};

// Laps times the number of centerline points, plus the nearest segment and the fraction along it.
// Counted from centerline[0], which need not lie at the finish line.
float progress(const Track& track, planar2::Vector position, std::uint32_t laps);

// The progress of the finish line's midpoint with no laps: where a lap starts and ends.
float finish_progress(const Track& track);

// How far a car has come measured from the finish line, in the units of `progress`: continuous
// across the line and across centerline[0]; on a circuit a car that has not started lap 1 yet is
// negative, behind every car that has. Cars are compared by this, not by `progress`.
float race_distance(const Track& track, const RacePlayer& player);
// The same with the track's `finish_progress` worked out by the caller, which measures many cars
// on one track.
float race_distance(const Track& track, const RacePlayer& player, float line_progress);
// The same with the car's `nearest_segment` found by the caller as well.
float race_distance(const Track& track, const RacePlayer& player, float line_progress, std::size_t segment);

// clamp(1 + 0.012 * (leading - own), 0.85, 1.15).
float rubber_band_factor(float own, float leading);

}  // namespace rallox_logic
