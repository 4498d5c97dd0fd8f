#include "rallox_logic/track_builder.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace rallox_logic {
namespace {

using planar2::Vector;

constexpr float pi = std::numbers::pi_v<float>;

void expect_near(Vector actual, Vector expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(TrackBuilder, NewBuilder) {
  const TrackBuilder builder({3.0f, 4.0f}, 90.0f);
  EXPECT_EQ(builder.waypoints(), (std::vector<Vector>{{3.0f, 4.0f}}));
  EXPECT_EQ(builder.widths(), (std::vector<float>{4.0f}));
  EXPECT_EQ(builder.position(), (Vector{3.0f, 4.0f}));
  EXPECT_EQ(builder.heading(), 90.0f * 0.017453292f);
  EXPECT_EQ(builder.start_heading(), builder.heading());
  EXPECT_FALSE(builder.last_curve().has_value());
  EXPECT_EQ(builder.width(), 4.0f);
  EXPECT_EQ(builder.laps(), 3u);
  EXPECT_EQ(builder.ground_colors()[0], (Rgb{30, 130, 30}));
  EXPECT_EQ(builder.ground_colors()[1], (Rgb{38, 148, 38}));
}

TEST(TrackBuilder, WidthChangesTheStartWaypointOnlyWhileItIsAlone) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.width(6.0f).straight(10.0f).width(2.0f).straight(5.0f);
  EXPECT_EQ(builder.widths(), (std::vector<float>{6.0f, 6.0f, 2.0f}));
  expect_near(builder.position(), {15.0f, 0.0f}, 1e-6f);
}

TEST(TrackBuilder, CurvePointCounts) {
  struct Case {
    float angle;
    std::size_t points;
  };
  for (const Case c : {Case{45.0f, 3}, Case{90.0f, 6}, Case{10.0f, 2}, Case{0.0f, 2}, Case{-90.0f, 6}, Case{180.0f, 12},
                       Case{-150.0f, 10}}) {
    SCOPED_TRACE(c.angle);
    TrackBuilder builder({1.0f, 2.0f}, 0.0f);
    builder.curve(c.angle, 5.0f);
    EXPECT_EQ(builder.waypoints().size(), 1 + c.points);
    EXPECT_EQ(builder.widths().size(), 1 + c.points);
    EXPECT_NEAR(builder.heading(), c.angle * 0.017453292f, 1e-6f);
    EXPECT_EQ(builder.position(), builder.waypoints().back());
  }
}

TEST(TrackBuilder, ZeroCurveStaysOnTheSpot) {
  TrackBuilder builder({1.0f, 2.0f}, 30.0f);
  const float heading = builder.heading();
  builder.curve(0.0f, 5.0f);
  ASSERT_EQ(builder.waypoints().size(), 3u);
  expect_near(builder.waypoints()[1], {1.0f, 2.0f}, 1e-5f);
  expect_near(builder.waypoints()[2], {1.0f, 2.0f}, 1e-5f);
  EXPECT_EQ(builder.heading(), heading);
}

// y points down the screen: a right turn from heading 0 bends towards +y, a left one towards -y.
TEST(TrackBuilder, CurveDirectionAndRecord) {
  TrackBuilder right({0.0f, 0.0f}, 0.0f);
  right.width(3.0f).curve(90.0f, 10.0f);
  expect_near(right.position(), {10.0f, 10.0f}, 1e-5f);
  ASSERT_TRUE(right.last_curve().has_value());
  expect_near(right.last_curve()->centre, {0.0f, 10.0f}, 1e-5f);
  EXPECT_EQ(right.last_curve()->radius, 10.0f);
  // From the centre, the arc starts straight up the screen.
  EXPECT_NEAR(right.last_curve()->start_angle, 1.5f * pi, 1e-6f);
  EXPECT_NEAR(right.last_curve()->sweep, pi / 2.0f, 1e-6f);
  EXPECT_EQ(right.last_curve()->width, 3.0f);
  // Waypoint 3 of 6 lies halfway round the arc.
  expect_near(right.waypoints()[3], {10.0f * std::sin(pi / 4.0f), 10.0f - 10.0f * std::cos(pi / 4.0f)}, 1e-5f);

  TrackBuilder left({0.0f, 0.0f}, 0.0f);
  left.curve_left(90.0f, 10.0f);
  expect_near(left.position(), {10.0f, -10.0f}, 1e-5f);
  expect_near(left.last_curve()->centre, {0.0f, -10.0f}, 1e-5f);
  EXPECT_NEAR(left.heading(), -pi / 2.0f, 1e-6f);

  // A straight keeps the last arc.
  left.straight(5.0f);
  EXPECT_TRUE(left.last_curve().has_value());
}

TEST(TrackBuilder, PlacementsBehindThePen) {
  // Facing +y: back is along -y, the right-hand side is -x.
  TrackBuilder builder({10.0f, 10.0f}, 90.0f);
  builder.width(3.0f).straight(20.0f);  // pen at (10, 30)
  builder.cone(5.0f, 1.0f)
      .tires(2.0f, -1.0f)
      .obstacle(0.0f, 2.0f, 11.0f)
      .obstacle_at({1.5f, 2.5f}, 9.0f)
      .boost(4.0f, 0.0f, 18.0f, 400.0f)
      .puddle(GroundType::Mud, 6.0f, -2.0f, 1.5f)
      .surface_section(GroundType::Ice, 2.0f, 10.0f)
      .shortcut({1.0f, 2.0f}, {3.0f, 4.0f});

  const auto& o = builder.obstacles();
  ASSERT_EQ(o.size(), 4u);
  expect_near(o[0].a, Vector{9.0f, 25.0f} * 32.0f, 1e-3f);
  EXPECT_EQ(o[0].a, o[0].b);
  EXPECT_EQ(o[0].radius, 6.0f);
  EXPECT_EQ(o[0].kind, ObstacleKind::Cone);
  expect_near(o[1].a, Vector{11.0f, 28.0f} * 32.0f, 1e-3f);
  EXPECT_EQ(o[1].radius, 15.0f);
  EXPECT_EQ(o[1].kind, ObstacleKind::Tires);
  expect_near(o[2].a, Vector{8.0f, 30.0f} * 32.0f, 1e-3f);
  EXPECT_EQ(o[2].radius, 11.0f);
  EXPECT_EQ(o[2].kind, ObstacleKind::Pillar);
  EXPECT_EQ(o[3].a, (Vector{48.0f, 80.0f}));
  EXPECT_EQ(o[3].radius, 9.0f);
  EXPECT_EQ(o[3].kind, ObstacleKind::Pillar);

  ASSERT_EQ(builder.boosts().size(), 1u);
  expect_near(builder.boosts()[0].position, Vector{10.0f, 26.0f} * 32.0f, 1e-3f);
  EXPECT_EQ(builder.boosts()[0].radius, 18.0f);
  EXPECT_EQ(builder.boosts()[0].strength, 400.0f);

  ASSERT_EQ(builder.zones().size(), 2u);
  const SurfaceZone& puddle = builder.zones()[0];
  expect_near(puddle.a, {12.0f, 24.0f}, 1e-5f);
  EXPECT_EQ(puddle.a, puddle.b);
  EXPECT_EQ(puddle.radius, 1.5f);
  EXPECT_EQ(puddle.ground, GroundType::Mud);
  const SurfaceZone& section = builder.zones()[1];
  expect_near(section.a, {10.0f, 18.0f}, 1e-5f);
  expect_near(section.b, {10.0f, 28.0f}, 1e-5f);
  EXPECT_EQ(section.radius, 4.0f);  // the road's half-width plus one tile
  EXPECT_EQ(section.ground, GroundType::Ice);

  ASSERT_EQ(builder.shortcuts().size(), 1u);
  EXPECT_EQ(builder.shortcuts()[0].from, (Vector{1.0f, 2.0f}));
  EXPECT_EQ(builder.shortcuts()[0].to, (Vector{3.0f, 4.0f}));
  EXPECT_EQ(builder.shortcuts()[0].width, 3.0f);
}

TEST(SurfaceZone, ShapeInPixels) {
  const Shape section = SurfaceZone{{1.0f, 2.0f}, {1.0f, 12.0f}, 3.0f, GroundType::Ice}.shape();
  ASSERT_TRUE(std::holds_alternative<OrientedRectangle>(section.geometry));
  const auto& rectangle = std::get<OrientedRectangle>(section.geometry);
  EXPECT_EQ(rectangle.a, (Vector{32.0f, 64.0f}));
  EXPECT_EQ(rectangle.b, (Vector{32.0f, 384.0f}));
  EXPECT_EQ(rectangle.half_width, 96.0f);

  // Ends closer than 0.01 px make a disc.
  const Shape patch = SurfaceZone{{1.0f, 2.0f}, {1.0002f, 2.0f}, 1.5f, GroundType::Mud}.shape();
  ASSERT_TRUE(std::holds_alternative<Disc>(patch.geometry));
  EXPECT_EQ(std::get<Disc>(patch.geometry).centre, (Vector{32.0f, 64.0f}));
  EXPECT_EQ(std::get<Disc>(patch.geometry).radius, 48.0f);
}

TEST(TrackBuilder, ApexCones) {
  TrackBuilder none({0.0f, 0.0f}, 0.0f);
  none.straight(10.0f).apex_cones(3);
  EXPECT_TRUE(none.obstacles().empty());

  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.curve(90.0f, 10.0f).apex_cones(0).apex_cones(1);
  ASSERT_EQ(builder.obstacles().size(), 1u);
  // Halfway round the arc, 0.6 tiles in from the inner edge: 10 - 4 + 0.6 from the centre.
  const Vector expected = Vector{6.6f * std::cos(-pi / 4.0f), 10.0f + 6.6f * std::sin(-pi / 4.0f)};
  expect_near(builder.obstacles()[0].a, expected * 32.0f, 1e-3f);
  EXPECT_EQ(builder.obstacles()[0].kind, ObstacleKind::Cone);
  EXPECT_EQ(builder.obstacles()[0].radius, 6.0f);

  // Three cones spread over the middle half: at 3/8, 4/8 and 5/8 of the sweep.
  builder.apex_cones(3);
  ASSERT_EQ(builder.obstacles().size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    const float angle = -pi / 2.0f + (0.375f + 0.125f * static_cast<float>(k)) * (pi / 2.0f);
    const Vector cone = Vector{6.6f * std::cos(angle), 10.0f + 6.6f * std::sin(angle)} * 32.0f;
    expect_near(builder.obstacles()[1 + k].a, cone, 1e-3f);
  }
}

// Walls laid facing +x from the origin: the point (back, side) lies at (-back, side).
struct Wall {
  float back;
  float side0;
  float side1;
};

void expect_walls(const TrackBuilder& builder, const std::vector<Wall>& walls) {
  ASSERT_EQ(builder.obstacles().size(), walls.size());
  for (std::size_t i = 0; i < walls.size(); ++i) {
    SCOPED_TRACE(i);
    const Obstacle& o = builder.obstacles()[i];
    EXPECT_EQ(o.kind, ObstacleKind::Barrier);
    EXPECT_EQ(o.radius, 7.0f);
    expect_near(o.a / 32.0f, {-walls[i].back, walls[i].side0}, 1e-5f);
    expect_near(o.b / 32.0f, {-walls[i].back, walls[i].side1}, 1e-5f);
  }
}

TEST(TrackBuilder, ChicanesOfTheCourses) {
  TrackBuilder turbo({0.0f, 0.0f}, 0.0f);
  turbo.width(2.8f).chicane(16.0f, 5.0f, 0.4f);
  expect_walls(turbo, {{16.0f, -3.3f, -0.56f}, {11.0f, 0.56f, 3.3f}});

  TrackBuilder normal({0.0f, 0.0f}, 0.0f);
  normal.width(3.0f).chicane(9.0f, 5.0f, 0.45f);
  expect_walls(normal, {{9.0f, -3.5f, -0.3f}, {4.0f, 0.3f, 3.5f}});
}

TEST(TrackBuilder, Gates) {
  TrackBuilder ice({0.0f, 0.0f}, 0.0f);
  ice.width(5.0f).gate(10.0f, 1.5f, 2.2f);
  expect_walls(ice, {{10.0f, -5.5f, -0.7f}, {10.0f, 3.7f, 5.5f}});

  TrackBuilder lava({0.0f, 0.0f}, 0.0f);
  lava.width(3.5f).gate(5.0f, -0.8f, 1.6f);
  expect_walls(lava, {{5.0f, -4.0f, -2.4f}, {5.0f, 0.8f, 4.0f}});

  // The gap reaches the left edge: only the right-hand wall.
  TrackBuilder left({0.0f, 0.0f}, 0.0f);
  left.gate(2.0f, -3.0f, 1.0f);
  expect_walls(left, {{2.0f, -2.0f, 4.5f}});

  // The gap reaches the right edge: only the left-hand wall.
  TrackBuilder right({0.0f, 0.0f}, 0.0f);
  right.gate(2.0f, 2.5f, 1.5f);
  expect_walls(right, {{2.0f, -4.5f, 1.0f}});
}

TEST(TrackBuilder, StaggeredRow) {
  TrackBuilder row({0.0f, 0.0f}, 0.0f);
  row.width(4.5f).staggered_row(22.0f, 12.0f, 3);
  ASSERT_EQ(row.obstacles().size(), 3u);
  const Vector expected[] = {{-22.0f, -2.025f}, {-16.0f, 2.025f}, {-10.0f, -2.025f}};
  for (std::size_t i = 0; i < 3; ++i) {
    expect_near(row.obstacles()[i].a / 32.0f, expected[i], 1e-5f);
    EXPECT_EQ(row.obstacles()[i].kind, ObstacleKind::Tires);
    EXPECT_EQ(row.obstacles()[i].radius, 15.0f);
  }

  TrackBuilder single({0.0f, 0.0f}, 0.0f);
  single.staggered_row(10.0f, 4.0f, 1);
  ASSERT_EQ(single.obstacles().size(), 1u);
  expect_near(single.obstacles()[0].a / 32.0f, {-8.0f, -1.8f}, 1e-5f);
}

TEST(TrackBuilder, CloseChoosesTheShortestForwardStraight) {
  // A U of two right turns leaves the pen 3 tiles ahead of the start, 20 tiles below it, heading
  // back west (180 degrees). Closing with two 90-degree turns of radius 5 needs 10 tiles of
  // straight across the start line: only the heading in front of the second curve (270) crosses
  // it, so the straight goes before that curve.
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.straight(30.0f).curve(90.0f, 5.0f).straight(10.0f).curve(90.0f, 5.0f).straight(27.0f);
  expect_near(builder.position(), {3.0f, 20.0f}, 1e-4f);
  const std::size_t before = builder.waypoints().size();
  builder.close({{90.0f, 5.0f}, {90.0f, 5.0f}});
  // 6 points per curve and the straight between them.
  ASSERT_EQ(builder.waypoints().size(), before + 13);
  expect_near(builder.waypoints()[before + 5], {-2.0f, 15.0f}, 1e-4f);
  expect_near(builder.waypoints()[before + 6], {-2.0f, 5.0f}, 1e-4f);
  expect_near(builder.position(), {3.0f, 0.0f}, 1e-4f);
  EXPECT_NEAR(builder.heading(), 2.0f * pi, 1e-5f);
}

TEST(TrackBuilder, CloseWithoutACandidateLaysOnlyTheCurves) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.straight(10.0f);
  // Every heading in front of the curves is parallel to the start line.
  builder.close({{180.0f, 5.0f}});
  EXPECT_EQ(builder.waypoints().size(), 2u + 12u);
  expect_near(builder.position(), {10.0f, 10.0f}, 1e-4f);
}

// A loop that comes back onto its first segment, 3 tiles along and 0.4 beside it.
TrackBuilder loop_onto_first_segment() {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.straight(20.0f).curve(180.0f, 5.0f).straight(17.0f).curve(180.0f, 4.8f);
  return builder;
}

TEST(TrackBuilderBuild, PenOnTheFirstSegmentReplacesTheFirstWaypoint) {
  TrackBuilder builder = loop_onto_first_segment();
  expect_near(builder.position(), {3.0f, 0.4f}, 1e-4f);
  const std::vector<Vector> waypoints = builder.waypoints();
  const Track track = std::move(builder).build();

  ASSERT_EQ(track.centerline.size(), waypoints.size() - 1);
  // The course is moved by the margin, half-width 4 plus 5 tiles, less the smallest coordinate
  // (the second arc swings out to x = -1.8).
  const Vector offset = track.centerline.front() / 32.0f - waypoints[1];
  expect_near(offset, {10.8f, 9.0f}, 1e-4f);
  for (std::size_t i = 1; i < waypoints.size(); ++i) {
    expect_near(track.centerline[i - 1], (waypoints[i] + offset) * 32.0f, 1e-3f);
  }
  // The start point is the pen's spot; the respawn point lies 5 tiles ahead of it, the line 8.
  const Vector start = Vector{3.0f, 0.4f} + offset;
  expect_near(track.respawn, (start + Vector{5.0f, 0.0f}) * 32.0f, 1e-2f);
  expect_near(track.finish_line.a, (start + Vector{8.0f, 4.0f}) * 32.0f, 1e-2f);
  expect_near(track.finish_line.b, (start + Vector{8.0f, -4.0f}) * 32.0f, 1e-2f);
  EXPECT_EQ(track.finish_line.direction, (Vector{1.0f, 0.0f}));
  EXPECT_EQ(track.laps, 3u);
}

TEST(TrackBuilderBuild, PenOnTheFirstWaypointDropsTheLastOne) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.straight(20.0f).curve(180.0f, 5.0f).straight(20.0f).curve(180.0f, 5.0f);
  const std::vector<Vector> waypoints = builder.waypoints();
  ASSERT_EQ(waypoints.size(), 27u);
  expect_near(waypoints.back(), waypoints.front(), 1e-4f);

  const Track track = std::move(builder).build();
  ASSERT_EQ(track.centerline.size(), 26u);
  const Vector offset = track.centerline.front() / 32.0f - waypoints.front();
  expect_near(track.centerline.back() / 32.0f - offset, waypoints[25], 1e-4f);
  // The closing road piece joins the waypoint before the dropped one to the first.
  const Vector gap_middle = (track.centerline.back() + track.centerline.front()) / 2.0f;
  EXPECT_LT(track.edge_distance(gap_middle), -100.0f);
  // The start point stays the first waypoint.
  expect_near(track.respawn, track.centerline.front() + Vector{160.0f, 0.0f}, 1e-3f);
}

TEST(TrackBuilderBuild, OpenCourseLine) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.laps(1).width(3.0f).straight(20.0f).curve(90.0f, 5.0f).width(2.0f).straight(20.0f);
  const std::vector<Vector> waypoints = builder.waypoints();
  const Track track = std::move(builder).build();
  EXPECT_EQ(track.laps, 1u);
  ASSERT_EQ(track.centerline.size(), waypoints.size());
  // Margin 3 + 5 tiles; the course never goes left of or above its start.
  const Vector offset{8.0f, 8.0f};
  EXPECT_EQ(track.respawn, offset * 32.0f);
  EXPECT_EQ(track.centerline.front(), offset * 32.0f);
  // The end runs down the map; the line lies two tiles before it, as wide as the last waypoint.
  expect_near(track.finish_line.direction, {0.0f, 1.0f}, 1e-6f);
  const Vector end = waypoints.back() + offset;
  expect_near(track.finish_line.a, (end + Vector{-2.0f, -2.0f}) * 32.0f, 1e-3f);
  expect_near(track.finish_line.b, (end + Vector{2.0f, -2.0f}) * 32.0f, 1e-3f);
  // No road piece joins the end back to the start across the inside of the bend.
  EXPECT_GT(track.edge_distance((Vector{12.5f, 12.5f} + offset) * 32.0f), 200.0f);
}

// Two coinciding last waypoints give no direction; the line must still be finite.
TEST(TrackBuilderBuild, OpenCourseEndingOnItsOwnSpotHasAFiniteLine) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.laps(1).straight(20.0f).curve(0.0f, 5.0f);
  const std::size_t count = builder.waypoints().size();
  ASSERT_EQ(builder.waypoints()[count - 1], builder.waypoints()[count - 2]);
  const Track track = std::move(builder).build();
  for (const Vector p : {track.finish_line.a, track.finish_line.b, track.finish_line.direction}) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << ", " << p.y;
  }
  EXPECT_EQ(track.finish_line.direction, (Vector{0.0f, 0.0f}));
  // The line collapses onto the last waypoint.
  EXPECT_EQ(track.finish_line.a, track.centerline.back());
  EXPECT_EQ(track.finish_line.b, track.centerline.back());
}

TEST(TrackBuilderBuild, EverythingMovesWithTheCourse) {
  TrackBuilder builder({-20.0f, -30.0f}, 0.0f);
  builder.width(2.0f)
      .straight(40.0f)
      .cone(10.0f, 0.0f)
      .boost(20.0f, 0.0f, 16.0f, 500.0f)
      .puddle(GroundType::Water, 30.0f, 0.0f, 1.0f)
      .shortcut({-20.0f, -40.0f}, {0.0f, -40.0f})
      .laps(1);
  const Track track = std::move(builder).build();
  // The shortcut reaches 10 tiles above the route and decides the top of the box.
  const Vector offset{7.0f + 20.0f, 7.0f + 40.0f};
  EXPECT_EQ(track.centerline.front(), (Vector{-20.0f, -30.0f} + offset) * 32.0f);
  ASSERT_EQ(track.obstacles.size(), 1u);
  expect_near(track.obstacles[0].a, (Vector{10.0f, -30.0f} + offset) * 32.0f, 1e-3f);
  ASSERT_EQ(track.boosts.size(), 1u);
  expect_near(track.boosts[0].position, (Vector{0.0f, -30.0f} + offset) * 32.0f, 1e-3f);
  ASSERT_EQ(track.shortcuts.size(), 1u);
  EXPECT_EQ(track.shortcuts[0].from, (Vector{-20.0f, -40.0f} + offset) * 32.0f);
  EXPECT_EQ(track.shortcuts[0].width, 64.0f);
  EXPECT_EQ(track.width_tiles, 54u);
  EXPECT_EQ(track.height_tiles, 24u);
  // The puddle moved with the rest: water under its centre, road beside it.
  const Vector puddle = (Vector{-10.0f, -30.0f} + offset) * 32.0f;
  EXPECT_EQ(track.ground_at(puddle), GroundType::Water);
  EXPECT_EQ(track.ground_at(puddle + Vector{48.0f, 0.0f}), GroundType::Road);
  // The shortcut is road.
  EXPECT_LT(track.edge_distance((Vector{-10.0f, -40.0f} + offset) * 32.0f), -32.0f);
}

TEST(TrackAssembly, SurfacesInTheOrderOfEachGroundsFirstZone) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  builder.laps(1)
      .straight(40.0f)
      .puddle(GroundType::Ice, 30.0f, 0.0f, 1.5f)
      .puddle(GroundType::Water, 20.0f, 0.0f, 1.5f)
      .puddle(GroundType::Ice, 10.0f, 0.0f, 1.5f)
      .puddle(GroundType::Water, 10.0f, 0.5f, 1.5f);
  const Track track = std::move(builder).build();
  ASSERT_EQ(track.surfaces.size(), 2u);
  EXPECT_EQ(track.surfaces[0].first, GroundType::Ice);
  EXPECT_EQ(track.surfaces[1].first, GroundType::Water);
  const Vector start = track.centerline.front();
  EXPECT_EQ(track.ground_at(start + Vector{320.0f, 0.0f}), GroundType::Ice);
  EXPECT_EQ(track.ground_at(start + Vector{640.0f, 0.0f}), GroundType::Water);
  // The third zone went into the Ice field, which wins where it overlaps the later Water.
  EXPECT_EQ(track.ground_at(start + Vector{960.0f, 0.0f}), GroundType::Ice);
  EXPECT_LT(track.surfaces[0].second.sample(start + Vector{960.0f, 0.0f}), 0.0f);
}

TEST(TrackAssembly, SurfacesAreClippedToTheRoad) {
  TrackBuilder builder({0.0f, 0.0f}, 0.0f);
  // A puddle wider than the road (radius 6 on a half-width of 2).
  builder.width(2.0f).laps(1).straight(30.0f).puddle(GroundType::Mud, 15.0f, 0.0f, 6.0f);
  const Track track = std::move(builder).build();
  ASSERT_EQ(track.surfaces.size(), 1u);
  const Vector centre = track.centerline.front() + Vector{480.0f, 0.0f};
  EXPECT_EQ(track.ground_at(centre), GroundType::Mud);
  EXPECT_EQ(track.ground_at(centre + Vector{0.0f, 96.0f}), GroundType::OffRoad);
  EXPECT_GE(track.surfaces[0].second.sample(centre + Vector{0.0f, 96.0f}), 0.0f);
}

TEST(TrackAssembly, DecorationsFollowTheTileHash) {
  // A 4 x 4 tile area with a tiny road disc in the middle. The tiles whose hash is a multiple of
  // 4 are (0, 0), (2, 0), (3, 0), (2, 1), (2, 2), (0, 3) and (3, 3); those 48 to 176 px from the
  // road keep their decoration.
  TrackGeometry geometry;
  geometry.road_shapes.push_back(Disc{1.0f, {64.0f, 64.0f}});
  geometry.width_tiles = 4;
  geometry.height_tiles = 4;
  const Track track = Track::build(geometry, {}, {}, {}, {64.0f, 64.0f}, 1, {}, {});
  struct Expected {
    Vector position;
    float size;
    std::uint8_t kind;
  };
  const Expected expected[] = {
      {{6.0f, 6.0f}, 9.0f, 0},
      {{115.0f, 11.0f}, 15.0f, 0},
      {{20.0f, 107.0f}, 9.0f, 2},
      {{115.0f, 108.0f}, 15.0f, 0},
  };
  ASSERT_EQ(track.decorations.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(track.decorations[i].position, expected[i].position);
    EXPECT_EQ(track.decorations[i].size, expected[i].size);
    EXPECT_EQ(track.decorations[i].kind, expected[i].kind);
  }
}

TEST(TrackAssembly, GridMeshesAndPassThroughLists) {
  TrackGeometry geometry;
  geometry.road_shapes.push_back(TaperedCapsule{{100.0f, 200.0f}, {500.0f, 200.0f}, 60.0f, 60.0f});
  geometry.zones.emplace_back(GroundType::Lava, Disc{30.0f, {300.0f, 200.0f}});
  geometry.shortcuts.push_back({{1.0f, 2.0f}, {3.0f, 4.0f}, 5.0f});
  geometry.width_tiles = 20;
  geometry.height_tiles = 12;
  const std::vector<Obstacle> obstacles{{{1.0f, 1.0f}, {2.0f, 2.0f}, 7.0f, ObstacleKind::Barrier}};
  const std::vector<Boost> boosts{{{300.0f, 200.0f}, 18.0f, 400.0f}};
  const FinishLine line{{400.0f, 140.0f}, {400.0f, 260.0f}, {1.0f, 0.0f}};
  const Track track = Track::build(geometry, obstacles, boosts, line, {150.0f, 200.0f}, 2, {Rgb{1, 2, 3}, Rgb{4, 5, 6}},
                                   {{100.0f, 200.0f}, {500.0f, 200.0f}});
  EXPECT_EQ(track.road.width, 41u);
  EXPECT_EQ(track.road.height, 25u);
  EXPECT_EQ(track.road.cell, 16.0f);
  EXPECT_EQ(track.road.outside, 256.0f);
  EXPECT_EQ(track.width_tiles, 20u);
  EXPECT_EQ(track.height_tiles, 12u);
  EXPECT_EQ(track.obstacles.size(), 1u);
  EXPECT_EQ(track.boosts.size(), 1u);
  EXPECT_EQ(track.shortcuts.size(), 1u);
  EXPECT_EQ(track.finish_line.a, line.a);
  EXPECT_EQ(track.respawn, (Vector{150.0f, 200.0f}));
  EXPECT_EQ(track.laps, 2u);
  EXPECT_EQ(track.ground_colors[1], (Rgb{4, 5, 6}));
  EXPECT_EQ(track.centerline.size(), 2u);
  EXPECT_EQ(track.ground_at({300.0f, 200.0f}), GroundType::Lava);
  EXPECT_EQ(track.ground_at({150.0f, 200.0f}), GroundType::Road);
  // 40 x 24 cells: 3 x 2 blocks, all reached by the road.
  ASSERT_EQ(track.meshes.size(), 6u);
  EXPECT_EQ(track.meshes[5].bounds, (Bounds{512.0f, 256.0f, 768.0f, 512.0f}));
  bool has_lava = false;
  for (const MeshChunk& chunk : track.meshes) {
    for (const MeshPolygon& polygon : chunk.polygons) {
      has_lava = has_lava || polygon.ground == GroundType::Lava;
    }
  }
  EXPECT_TRUE(has_lava);
}

}  // namespace
}  // namespace rallox_logic
