#include "rallox_logic/rules.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/track_builder.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;
using rules::Centerline;
using rules::validate;
using rules::widest_lane;

std::vector<Violation> of_rule(const std::vector<Violation>& all, Rule rule) {
  std::vector<Violation> picked;
  for (const Violation& v : all) {
    if (v.rule == rule) {
      picked.push_back(v);
    }
  }
  return picked;
}

std::vector<std::string> details(const std::vector<Violation>& violations) {
  std::vector<std::string> texts;
  for (const Violation& v : violations) {
    texts.push_back(v.detail);
  }
  return texts;
}

// A track of 40 × 40 tiles whose road is made of the given shapes; nothing else on it.
Track road_track(std::vector<Shape> road, std::vector<Vector> centerline, std::uint32_t laps) {
  TrackGeometry geometry;
  geometry.road_shapes = std::move(road);
  geometry.width_tiles = 40;
  geometry.height_tiles = 40;
  return Track::build(geometry, {}, {}, FinishLine{}, {}, laps, {}, std::move(centerline));
}

// A horizontal road along y = centre_y from x = 50 to x = 1200.
Shape horizontal_road(float centre_y, float half_width) {
  return OrientedRectangle{half_width, {50.0f, centre_y}, {1200.0f, centre_y}};
}

// A track that is road everywhere, with no centerline; surfaces are added with `mark_cells`.
Track all_road(std::size_t tiles, std::vector<Vector> centerline = {}, std::uint32_t laps = 1) {
  Track track;
  track.width_tiles = tiles;
  track.height_tiles = tiles;
  track.road = Field(2, 2, 16.0f, -1.0f);
  track.centerline = std::move(centerline);
  track.laps = laps;
  track.closed = laps > 1;
  return track;
}

// Puts the centres of the given 8 px cells (column, row) on a ground. The field has a 4 px grid,
// so every cell centre is a grid point of its own and nothing else is touched.
void mark_cells(Track& track, GroundType ground, const std::vector<std::pair<int, int>>& cells) {
  const std::size_t points = 32 * track.width_tiles / 4 + 1;
  Field field(points, points, 4.0f, 1.0f);
  for (const auto& [c, r] : cells) {
    field.values[static_cast<std::size_t>(2 * r + 1) * points + static_cast<std::size_t>(2 * c + 1)] = -1.0f;
  }
  track.surfaces.emplace_back(ground, std::move(field));
}

std::vector<std::pair<int, int>> block(int column, int row, int columns, int rows) {
  std::vector<std::pair<int, int>> cells;
  for (int r = row; r < row + rows; ++r) {
    for (int c = column; c < column + columns; ++c) {
      cells.emplace_back(c, r);
    }
  }
  return cells;
}

// --- The centerline ---

TEST(Centerline, LengthsAndSegments) {
  const std::vector<Vector> square{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  const Centerline closed(all_road(8, square, 3));
  EXPECT_TRUE(closed.closed);
  EXPECT_EQ(closed.lengths, (std::vector<float>{0, 100, 150, 250, 300}));
  const Centerline open(all_road(8, square, 1));
  EXPECT_EQ(open.lengths, (std::vector<float>{0, 100, 150, 250}));
  // A circuit raced for one lap is still a circuit.
  Track one_lap = all_road(8, square, 3);
  one_lap.laps = 1;
  EXPECT_TRUE(Centerline(one_lap).closed);
  const Centerline none(all_road(8, {}, 3));
  EXPECT_EQ(none.lengths, (std::vector<float>{0}));
  EXPECT_EQ(none.segment_at(10.0f), 0u);
  EXPECT_FALSE(none.frame_at(0.0f).has_value());
  EXPECT_EQ(none.route_position({5, 5}), 0.0f);
}

TEST(Centerline, SegmentAt) {
  const Centerline line(all_road(8, {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, 3));
  EXPECT_EQ(line.segment_at(-5.0f), 0u);
  EXPECT_EQ(line.segment_at(0.0f), 0u);
  EXPECT_EQ(line.segment_at(99.9f), 0u);
  EXPECT_EQ(line.segment_at(100.0f), 1u);
  EXPECT_EQ(line.segment_at(299.0f), 3u);
  EXPECT_EQ(line.segment_at(300.0f), 3u);
  EXPECT_EQ(line.segment_at(1e9f), 3u);
  EXPECT_EQ(line.segment_at(NAN), 0u);
}

TEST(Centerline, FrameAt) {
  const std::vector<Vector> square{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  const Centerline closed(all_road(8, square, 3));
  auto frame = closed.frame_at(300.0f);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->point, (Vector{0, 0}));
  EXPECT_EQ(frame->direction, (Vector{1, 0}));
  frame = closed.frame_at(-50.0f);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->point, (Vector{0, 50}));
  EXPECT_EQ(frame->direction, (Vector{0, -1}));
  frame = closed.frame_at(425.0f);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->point, (Vector{100, 25}));

  const Centerline open(all_road(8, square, 1));
  frame = open.frame_at(250.0f);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->point, (Vector{0, 50}));
  EXPECT_EQ(frame->direction, (Vector{-1, 0}));
  EXPECT_FALSE(open.frame_at(250.5f).has_value());
  EXPECT_FALSE(open.frame_at(-0.5f).has_value());

  // A single point has a closed segment of length 0: no frame.
  EXPECT_FALSE(Centerline(all_road(8, {{3, 3}}, 3)).frame_at(0.0f).has_value());
}

TEST(Centerline, RoutePosition) {
  const Centerline line(all_road(8, {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, 3));
  EXPECT_EQ(line.route_position({40, -10}), 40.0f);
  EXPECT_EQ(line.route_position({120, 20}), 120.0f);
  EXPECT_EQ(line.route_position({-10, 30}), 270.0f);
  // Equally near the end of segment 0 and the start of segment 1: the first segment wins (same
  // route position here), and a point beyond the corner projects onto the corner.
  EXPECT_EQ(line.route_position({110, -10}), 100.0f);
}

// --- widest_lane ---

TEST(WidestLane, ClearRoad) {
  // On-road samples reach ±48; the free ones keep 7 px from both edges.
  const Track track = road_track({horizontal_road(208.0f, 49.0f)}, {}, 1);
  EXPECT_EQ(widest_lane(track, {500, 208}, {0, 1}), 80.0f);
  EXPECT_EQ(widest_lane(track, {500, 208}, {0, -1}), 80.0f);
  EXPECT_EQ(widest_lane(track, {500, 1000}, {0, 1}), 0.0f);  // off the road
}

TEST(WidestLane, ObstaclesAndHazards) {
  Track track = road_track({horizontal_road(208.0f, 49.0f)}, {}, 1);
  track.obstacles.push_back({{500, 208}, {500, 208}, 10.0f, ObstacleKind::Pillar});
  // Blocked where |offset| < 17: two runs from ±18 to ±40.
  EXPECT_EQ(widest_lane(track, {500, 208}, {0, 1}), 22.0f);
  // Far from the pillar nothing changes.
  EXPECT_EQ(widest_lane(track, {900, 208}, {0, 1}), 80.0f);

  Track muddy = road_track({horizontal_road(208.0f, 49.0f)}, {}, 1);
  // Mud from y = 228 to 236, i.e. offsets 20 to 28: free up to 12 and from 36.
  Field mud(321, 321, 4.0f, 1.0f);
  for (std::size_t row = 57; row <= 59; ++row) {
    for (std::size_t column = 0; column < 321; ++column) {
      mud.values[row * 321 + column] = -1.0f;
    }
  }
  muddy.surfaces.emplace_back(GroundType::Mud, std::move(mud));
  EXPECT_EQ(widest_lane(muddy, {500, 208}, {0, 1}), 52.0f);
}

// --- Rule 0 ---

// A closed 36-gon turning right by 10° at each corner, with one edge bent inwards by a small
// angle. The bend's own turn (-2 × bend) is hidden behind a doubled point: the direction of a
// segment of length 0 is (0, 0), so the turns into and out of it are 0. The turns then add up to
// 360 + 2 × bend.
Track polygon_with_hidden_turn(double bend_degrees) {
  const double pi = std::numbers::pi;
  const double radius = 400.0;
  std::vector<Vector> points;
  const auto corner = [&](int k) {
    const double angle = 2.0 * pi * k / 36.0;
    return std::pair{600.0 + radius * std::cos(angle), 600.0 + radius * std::sin(angle)};
  };
  for (int k = 0; k < 36; ++k) {
    const auto [x, y] = corner(k);
    points.push_back({static_cast<float>(x), static_cast<float>(y)});
    if (k == 0) {
      const auto [x1, y1] = corner(1);
      const double length = std::hypot(x1 - x, y1 - y);
      const double h = length / 2.0 * std::tan(bend_degrees * pi / 180.0);
      // Inwards: towards the centre.
      const double mx = (x + x1) / 2.0;
      const double my = (y + y1) / 2.0;
      const double to_centre = std::hypot(600.0 - mx, 600.0 - my);
      const Vector bent{static_cast<float>(mx + (600.0 - mx) / to_centre * h),
                        static_cast<float>(my + (600.0 - my) / to_centre * h)};
      points.push_back(bent);
      points.push_back(bent);
    }
  }
  return all_road(40, points, 3);
}

TEST(LoopCloses, TurnSum) {
  EXPECT_TRUE(of_rule(validate(polygon_with_hidden_turn(0.0)), Rule::LoopCloses).empty());
  EXPECT_TRUE(of_rule(validate(polygon_with_hidden_turn(0.2)), Rule::LoopCloses).empty());
  const auto broken = of_rule(validate(polygon_with_hidden_turn(0.3)), Rule::LoopCloses);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].detail, "curves sum to 360.60°, not ±360°");
  EXPECT_FALSE(broken[0].position.has_value());
}

TEST(LoopCloses, BothDirectionsOfASquareLoop) {
  for (const float turn : {90.0f, -90.0f}) {
    TrackBuilder builder({10.0f, 40.0f}, 0.0f);
    for (int i = 0; i < 4; ++i) {
      builder.straight(20.0f).curve(turn, 10.0f);
    }
    const Track track = std::move(builder).build();
    EXPECT_EQ(details(validate(track)), std::vector<std::string>{}) << turn;
  }
}

// Two segments meeting at waypoint 1 at an angle; every other turn is hidden behind doubled
// points, so the turns add up to the angle alone. (No segment next to a doubled point runs up and
// to the left: atan2(+0, -0) would make its hidden turn 180°.)
constexpr Vector kink_start{100.0f, 100.0f};
constexpr Vector kink_corner{300.0f, 100.0f};
constexpr Vector kink_return{100.0f, 400.0f};

Track single_turn(Vector end, std::uint32_t laps = 3) {
  return all_road(40, {kink_start, kink_corner, end, end, kink_return, kink_return, kink_start}, laps);
}

TEST(LoopCloses, Kinks) {
  // atan2 of this direction, in degrees, rounds to exactly 20.
  const Vector twenty{487.938538f, 168.404037f};
  EXPECT_EQ(details(of_rule(validate(single_turn(twenty)), Rule::LoopCloses)),
            std::vector<std::string>{"curves sum to 20.00°, not ±360°"});

  const double angle = 20.01 * std::numbers::pi / 180.0;
  const Vector beyond{static_cast<float>(300.0 + 200.0 * std::cos(angle)),
                      static_cast<float>(100.0 + 200.0 * std::sin(angle))};
  const auto broken = of_rule(validate(single_turn(beyond)), Rule::LoopCloses);
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0].detail, "curves sum to 20.01°, not ±360°");
  EXPECT_EQ(broken[1].detail, "kink of 20.01° at waypoint 1 Some([300.0, 100.0]) (loop does not close smoothly)");
  EXPECT_EQ(broken[1].position, (Vector{300, 100}));

  // The same turn at the join of the last segment and the first is reported at waypoint 0.
  const Track rotated =
      all_road(40, {kink_corner, beyond, beyond, kink_return, kink_return, kink_start, kink_start}, 3);
  EXPECT_EQ(of_rule(validate(rotated), Rule::LoopCloses).back().detail,
            "kink of 20.01° at waypoint 0 Some([300.0, 100.0]) (loop does not close smoothly)");

  // A left turn keeps its sign.
  const Vector left{static_cast<float>(300.0 + 200.0 * std::cos(angle)),
                    static_cast<float>(100.0 - 200.0 * std::sin(angle))};
  EXPECT_EQ(of_rule(validate(single_turn(left)), Rule::LoopCloses).back().detail,
            "kink of -20.01° at waypoint 1 Some([300.0, 100.0]) (loop does not close smoothly)");

  // An open course never breaks the rule.
  EXPECT_TRUE(of_rule(validate(single_turn(beyond, 1)), Rule::LoopCloses).empty());
}

TEST(LoopCloses, ClosedTrackWithoutSegments) {
  const auto violations = validate(all_road(8, {}, 3));
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].detail, "curves sum to 0.00°, not ±360°");
  EXPECT_EQ(violations[0].rule, Rule::LoopCloses);
  EXPECT_FALSE(violations[0].position.has_value());
  EXPECT_TRUE(validate(Track{}).empty());
}

// --- Rule 1 ---

TEST(LineOnRoad, GrassAndObstacles) {
  Track track = road_track({horizontal_road(208.0f, 64.0f)}, {{100, 208}, {300, 208}, {500, 208}, {500.5f, 400}}, 1);
  track.obstacles = {
      {{300, 228}, {300, 228}, 13.0f, ObstacleKind::Pillar},   // clearance 7: fine
      {{500, 228}, {500, 228}, 13.01f, ObstacleKind::Pillar},  // clearance 6.99
      {{500, 410}, {500, 410}, 5.0f, ObstacleKind::Cone},
  };
  const auto broken = of_rule(validate(track), Rule::LineOnRoad);
  EXPECT_EQ(details(broken), (std::vector<std::string>{
                                 "waypoint 2 at [500, 208] is 7.0px from an obstacle at [500.0, 228.0]",
                                 "waypoint 3 at [500.5, 400] lies on grass",
                                 "waypoint 3 at [500.5, 400] is 5.0px from an obstacle at [500.0, 410.0]",
                             }));
  EXPECT_EQ(broken[1].position, (Vector{500.5f, 400}));
}

// --- Rule 2 ---

TEST(BoostsClear, ObstaclesAndHazards) {
  TrackGeometry geometry;
  geometry.road_shapes = {horizontal_road(208.0f, 64.0f)};
  geometry.zones = {{GroundType::Mud, Disc{20.0f, {600, 208}}}, {GroundType::Lava, Disc{10.0f, {925, 208}}}};
  geometry.width_tiles = 40;
  geometry.height_tiles = 40;
  const std::vector<Boost> boosts{
      {{300, 208}, 18.0f, 400.0f},   // an obstacle reaches into it
      {{600, 208}, 18.0f, 400.0f},   // on mud from its centre out
      {{900, 208}, 18.0f, 400.0f},   // its ring touches lava on the right
      {{1100, 208}, 12.5f, 400.0f},  // clear
  };
  const Track track = Track::build(geometry, {{{300, 230}, {300, 230}, 10.0f, ObstacleKind::Pillar}}, boosts,
                                   FinishLine{}, {}, 1, {}, {});
  std::vector<Violation> broken;
  rules::boosts_clear(track, broken);
  EXPECT_EQ(details(broken), (std::vector<std::string>{
                                 "obstacle at [300.0, 230.0] reaches 12.0px from the center of boost 0 at "
                                 "[300.0, 208.0] (radius 18)",
                                 "boost 1 at [600.0, 208.0] overlaps lava or mud at [600.0, 208.0]",
                                 "boost 2 at [900.0, 208.0] overlaps lava or mud at [918.0, 208.0]",
                             }));
  EXPECT_EQ(broken[2].position, (Vector{900, 208}));
  EXPECT_EQ(details(of_rule(validate(track), Rule::BoostsClear)), details(broken));
}

// --- Rule 3 ---

TEST(SpeedFloorStraight, BendNearACell) {
  // An open route with one corner of 30° at (400, 200).
  const double angle = 30.0 * std::numbers::pi / 180.0;
  const Vector end{static_cast<float>(400.0 + 300.0 * std::cos(angle)),
                   static_cast<float>(200.0 + 300.0 * std::sin(angle))};
  Track track = all_road(40, {{100, 200}, {400, 200}, end}, 1);
  // Cells centred at (300, 204) (straight both ways), (372, 204) and (380, 204) (the corner within
  // 32 px ahead: a tie, the first in scan order wins), and (108, 196) (too near the start).
  mark_cells(track, GroundType::SpeedFloor, {{37, 25}, {46, 25}, {47, 25}, {13, 24}});
  const auto broken = of_rule(validate(track), Rule::SpeedFloorStraight);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].detail, "speed floor at [372.0, 204.0] lies within 32px of a 30.0° bend");
  EXPECT_EQ(broken[0].position, (Vector{372, 204}));

  // Without the corner cells nothing is reported.
  Track straight = all_road(40, {{100, 200}, {400, 200}, end}, 1);
  mark_cells(straight, GroundType::SpeedFloor, {{37, 25}, {13, 24}});
  EXPECT_TRUE(of_rule(validate(straight), Rule::SpeedFloorStraight).empty());
}

// --- Rule 4 ---

TEST(HazardsArePuddles, RegionSizes) {
  struct Case {
    std::vector<std::pair<int, int>> cells;
    std::vector<std::string> details;
  };
  auto missing_corner = block(10, 10, 4, 8);
  missing_corner.pop_back();
  auto one_more = block(10, 10, 20, 40);
  one_more.emplace_back(30, 49);
  const std::vector<Case> cases{
      {block(10, 10, 4, 8), {}},  // 32 cells, 2.0 tiles²
      {missing_corner, {"1 hazard specks smaller than 2 tiles², first at [80.0, 80.0]"}},
      {block(10, 10, 20, 40), {}},  // 800 cells, 50.0 tiles²
      {one_more, {"hazard region at [80.0, 80.0] covers 50.1 tiles², a road section rather than a puddle"}},
      {{{50, 60}, {5, 70}, {6, 70}, {100, 20}}, {"3 hazard specks smaller than 2 tiles², first at [800.0, 160.0]"}},
  };
  for (const Case& c : cases) {
    for (const GroundType ground : {GroundType::Mud, GroundType::Lava}) {
      Track track = all_road(40);
      mark_cells(track, ground, c.cells);
      std::vector<Violation> broken;
      rules::hazards_are_puddles(track, broken);
      EXPECT_EQ(details(broken), c.details) << c.cells.size();
      EXPECT_EQ(details(of_rule(validate(track), Rule::HazardsArePuddles)), c.details);
    }
  }
}

TEST(HazardsArePuddles, GroundsStayApart) {
  // Mud and lava side by side are two regions of 16 cells each, both specks.
  Track track = all_road(40);
  mark_cells(track, GroundType::Mud, block(10, 10, 4, 4));
  mark_cells(track, GroundType::Lava, block(14, 10, 4, 4));
  std::vector<Violation> broken;
  rules::hazards_are_puddles(track, broken);
  EXPECT_EQ(details(broken), std::vector<std::string>{"2 hazard specks smaller than 2 tiles², first at [80.0, 80.0]"});

  // Water, ice and slippery ground are never hazards, however large or small.
  Track other = all_road(40);
  mark_cells(other, GroundType::Water, block(0, 0, 40, 40));
  mark_cells(other, GroundType::Ice, {{60, 60}});
  mark_cells(other, GroundType::Slippery, {{70, 60}});
  broken.clear();
  rules::hazards_are_puddles(other, broken);
  EXPECT_TRUE(broken.empty());
}

// --- Rule 5 ---

TEST(ShortcutsWorthTaking, Width) {
  // The shortcut runs along y = 600; the road around it reaches from offset -12 to +14 (a lane of
  // exactly 10) in one case and from -12 to +12 (a lane of 8) in the other.
  struct Case {
    float centre_y;
    float half_width;
    std::vector<std::string> details;
  };
  const std::vector<Case> cases{
      {601.0f, 13.5f, {}},
      {600.0f, 12.5f, {"shortcut 0 narrows to 8.0px, a car cannot pass"}},
  };
  for (const Case& c : cases) {
    Track track = road_track({horizontal_road(c.centre_y, c.half_width)}, {}, 1);
    track.shortcuts = {{{200, 600}, {280, 600}, 32.0f}};
    const auto broken = of_rule(validate(track), Rule::ShortcutsWorthTaking);
    EXPECT_EQ(details(broken), c.details);
    if (!broken.empty()) {
      EXPECT_EQ(broken[0].position, (Vector{200, 600}));
    }
  }
}

TEST(ShortcutsWorthTaking, Saving) {
  // The route makes a detour of 100 px between the ends of the 80 px shortcut 0; shortcut 1 skips
  // 520 px with 300.
  const std::vector<Vector> route{{200, 600}, {200, 610}, {280, 610}, {280, 600}, {600, 600}, {600, 900}, {200, 900}};
  Track track = all_road(40, route, 3);
  track.shortcuts = {{{200, 600}, {280, 600}, 32.0f}, {{300, 600}, {300, 900}, 32.0f}};
  EXPECT_EQ(details(of_rule(validate(track), Rule::ShortcutsWorthTaking)),
            std::vector<std::string>{"shortcut 0 is 80px and skips only 100px of track"});
}

// --- Rule 6 ---

TEST(RoadPassable, LaneWidths) {
  const std::vector<Vector> route{{100, 208}, {900, 208}};
  // A lane of exactly 10 passes.
  EXPECT_TRUE(of_rule(validate(road_track({horizontal_road(209.0f, 13.5f)}, route, 1)), Rule::RoadPassable).empty());
  // A lane of 8 everywhere: the first place along the route is reported.
  const auto narrow = of_rule(validate(road_track({horizontal_road(208.0f, 12.5f)}, route, 1)), Rule::RoadPassable);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(narrow[0].detail, "obstacles, hazards and walls leave only 8.0px for the car center at [100.0, 208.0]");
  EXPECT_EQ(narrow[0].position, (Vector{100, 208}));

  // A big pillar beside the line: lanes of 8, 6 and 8 at x = 492, 500 and 508; the narrowest counts.
  Track pillar = road_track({horizontal_road(208.0f, 49.0f)}, route, 1);
  pillar.obstacles.push_back({{500, 228}, {500, 228}, 45.5f, ObstacleKind::Pillar});
  EXPECT_EQ(
      details(of_rule(validate(pillar), Rule::RoadPassable)),
      std::vector<std::string>{"obstacles, hazards and walls leave only 6.0px for the car center at [500.0, 208.0]"});
}

// --- Rule 7 ---

TEST(LineClearOfRoundObstacles, Clearances) {
  Track track = road_track({horizontal_road(208.0f, 64.0f)}, {{100, 208}, {900, 208}}, 1);
  track.obstacles = {
      {{300, 212}, {300, 260}, 7.0f, ObstacleKind::Barrier},  // a wall: not round
      {{500, 218}, {500, 218}, 6.0f, ObstacleKind::Cone},
      {{700, 240}, {700, 240}, 15.0f, ObstacleKind::Tires},
      {{800, 221}, {800, 221}, 6.0f, ObstacleKind::Cone},  // clearance exactly 7
  };
  std::vector<Violation> broken;
  rules::line_clear_of_round_obstacles(track, Centerline(track), broken);
  EXPECT_EQ(details(broken), std::vector<std::string>{"the racing line passes 4.0px from round obstacle 1 at "
                                                      "[500.0, 218.0] (radius 6) at [500.0, 208.0]"});
  EXPECT_EQ(broken[0].position, (Vector{500, 218}));
}

// --- All rules ---

TEST(Validate, RuleOrder) {
  // Off-road waypoints, an obstacle on the line, a boost on lava and a closed loop that turns
  // only once by 90°.
  TrackGeometry geometry;
  geometry.road_shapes = {horizontal_road(208.0f, 64.0f)};
  geometry.zones = {{GroundType::Lava, Disc{30.0f, {400, 208}}}};
  geometry.width_tiles = 40;
  geometry.height_tiles = 40;
  const Track track =
      Track::build(geometry, {{{300, 208}, {300, 208}, 6.0f, ObstacleKind::Cone}}, {{{400, 208}, 18.0f, 400.0f}},
                   FinishLine{}, {}, 3, {}, {{100, 208}, {900, 208}, {900, 900}});
  const auto violations = validate(track);
  ASSERT_GE(violations.size(), 5u);
  for (std::size_t i = 1; i < violations.size(); ++i) {
    EXPECT_LE(violations[i - 1].rule, violations[i].rule) << violations[i].detail;
  }
  for (const Rule rule :
       {Rule::LoopCloses, Rule::LineOnRoad, Rule::BoostsClear, Rule::RoadPassable, Rule::LineClearOfRoundObstacles}) {
    EXPECT_FALSE(of_rule(violations, rule).empty()) << static_cast<int>(rule);
  }
}

}  // namespace
}  // namespace rallox_logic
