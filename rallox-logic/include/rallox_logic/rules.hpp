#pragma once

// The course rules that a player's course must pass before it can be raced: `validate` checks a
// built track and lists every broken rule with an English detail text and, mostly, the point it is
// about. It only reads the track. The editor runs it on every frame it draws, so each rule works
// at a fixed resolution: an 8 px cell grid, route steps of 8 px and 4 px, 2 px steps across the
// road.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/track.hpp"
#include "rallox_logic/track_plan.hpp"

namespace rallox_logic::rules {

enum class Rule : std::uint8_t {
  LoopCloses = 0,                 // one full turn, no sharp kink between segments
  LineOnRoad = 1,                 // waypoints on the road and clear of obstacles
  BoostsClear = 2,                // no obstacle in a pad, no pad on lava or mud
  SpeedFloorStraight = 3,         // speed floors only on straights
  HazardsArePuddles = 4,          // lava and mud as puddles, not road sections or specks
  ShortcutsWorthTaking = 5,       // passable and saving enough
  RoadPassable = 6,               // a lane for the car everywhere along the route
  LineClearOfRoundObstacles = 7,  // the racing line keeps off pillars, cones and tyres
};

struct Violation {
  std::string detail;
  // In px; absent only for the turn sum.
  std::optional<planar2::Vector> position;
  Rule rule = Rule::LoopCloses;

  friend bool operator==(const Violation&, const Violation&) = default;
};

// The outcome of checking a course plan; its track may lack meshes and decorations
// (`TrackDetail::Checked`).
struct BuildFailed {
  PlanError error;
};
struct Invalid {
  Track track;
  std::vector<Violation> violations;  // never empty
};
struct Ready {
  Track track;
};
using CourseStatus = std::variant<BuildFailed, Invalid, Ready>;

// The route of a track: its centerline with the distance driven to each segment start. A closed
// route (a circuit, built for more than one lap) has as many segments as points, the last joining the last point to
// the first; an open one has one fewer.
struct Centerline {
  std::vector<planar2::Vector> points;
  // lengths[0] = 0, lengths[k] = lengths[k - 1] + the length of segment k - 1; one entry more
  // than there are segments, the last being the total length.
  std::vector<float> lengths;
  bool closed = false;

  struct Frame {
    planar2::Vector point;
    planar2::Vector direction;  // unit
  };

  explicit Centerline(const Track& track);

  std::size_t segment_count() const { return lengths.size() - 1; }
  float total_length() const { return lengths.back(); }
  // The unit direction of a segment (its length floored at 0.0001).
  planar2::Vector direction(std::size_t segment) const;
  // The segment that a route distance falls in, clamped to the existing segments (0 when there
  // are none).
  std::size_t segment_at(float distance) const;
  // The point at a route distance and the direction of its segment. A closed route wraps the
  // distance around; an open one has no point outside 0 ... total length.
  std::optional<Frame> frame_at(float distance) const;
  // The route distance of the point of the route nearest to `point` (the first segment on a tie).
  float route_position(planar2::Vector point) const;
};

// The width in px of the widest stretch across the road through `point` along the unit vector
// `across` in which a car centre keeps 7 px from the road's edges, from lava and mud and from
// every obstacle, sampled every 2 px up to 512 px each way.
float widest_lane(const Track& track, planar2::Vector point, planar2::Vector across);

// Every broken rule in rule order.
std::vector<Violation> validate(const Track& track);

// Single steps of `validate`, each appending its violations.
void boosts_clear(const Track& track, std::vector<Violation>& violations);
void hazards_are_puddles(const Track& track, std::vector<Violation>& violations);
void line_clear_of_round_obstacles(const Track& track, const Centerline& centerline,
                                   std::vector<Violation>& violations);

}  // namespace rallox_logic::rules

namespace rallox_logic {

using rules::CourseStatus;
using rules::Rule;
using rules::Violation;

}  // namespace rallox_logic
