/*
 * Checks the scripted race courses at two stages: the TrackBuilder that `course_script` leaves
 * behind, and the finished Track that `Track::generate` or a `build_` function makes from it. The
 * builder tests compare waypoints, widths, headings and counts with a hand-written table and with
 * the geometry of closed courses. The track tests look at centerline, finish line, shortcuts and
 * distance fields, and use digests to tell whether two tracks are the same. Builder waypoints and
 * widths are in tiles, while a built track is in pixels at 32 to the tile and shifted so that its
 * border margin fits, so coordinates of the two stages can't be compared directly.
 */
#include "rallox_logic/courses.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "track_digest.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;

// One full turn in radians, the period by which end headings are reduced before they are compared
// with zero.
constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

std::size_t count_of(const std::vector<Obstacle>& obstacles, ObstacleKind kind) {
  std::size_t n = 0;
  for (const Obstacle& o : obstacles) {
    n += o.kind == kind ? 1 : 0;
  }
  return n;
}

// What every script leaves in the builder before `build`.
struct Contents {
  TrackVariant variant;
  // In tiles, as is `last_waypoint`.
  Vector start;
  float start_heading_degrees;
  // Measured from the centerline to one edge, so a width of 4 makes a road 8 tiles across.
  float start_width;
  std::uint32_t laps;
  Rgb color_a;
  Rgb color_b;
  // Counts the start point too: Dragstrip is one straight and has 2.
  std::size_t waypoints;
  Vector last_waypoint;
  std::size_t cones, tires, walls, pillars;
  std::size_t zones;
  std::size_t boosts;
  std::size_t shortcuts;
  // The running total of turns, not wrapped: a closed course that comes round once has 360 here,
  // not 0.
  float end_heading_degrees;
};

// clang-format off
const Contents contents[] = {
  {TrackVariant::Normal,    {10, 40}, 0,  4,   3, {30, 130, 30},   {38, 148, 38},   39, {27.3923f, 40},         5, 3, 2, 0, 2, 2, 0, 360},
  {TrackVariant::Water,     {10, 40}, 0,  5,   3, {20, 60, 120},   {25, 70, 140},   51, {-24.6188f, 40},        2, 1, 0, 0, 5, 2, 0, 360},
  {TrackVariant::Ice,       {10, 40}, 0,  5,   3, {200, 210, 220}, {210, 220, 230}, 42, {23.5858f, 40},         3, 1, 2, 0, 2, 1, 0, 360},
  {TrackVariant::Mud,       {10, 50}, 0,  4,   3, {90, 65, 30},    {100, 72, 35},   46, {10, 50},               0, 0, 0, 1, 6, 2, 0, 360},
  {TrackVariant::Turbo,     {10, 25}, 0,  4,   3, {15, 15, 25},    {20, 20, 35},    29, {12, 25},               2, 0, 2, 0, 0, 6, 0, 360},
  {TrackVariant::Speed,     {10, 40}, 0,  5.5, 3, {180, 160, 100}, {190, 170, 110}, 27, {10, 40},               3, 1, 0, 0, 2, 2, 0, 360},
  {TrackVariant::Lava,      {10, 38}, 0,  3.5, 3, {40, 30, 25},    {50, 35, 28},    52, {13.8756f, 38},         5, 0, 4, 0, 5, 2, 0, 360},
  {TrackVariant::Split,     {10, 20}, 0,  4,   3, {140, 100, 60},  {150, 110, 70},  29, {10, 20},               0, 0, 0, 5, 3, 3, 1, 360},
  {TrackVariant::Zigzag,    {5, 15},  30, 4,   1, {180, 160, 100}, {190, 170, 110}, 74, {35.3109f, 175.6384f},  0, 0, 0, 3, 3, 3, 0, 30},
  {TrackVariant::Dragstrip, {5, 15},  0,  8,   1, {50, 55, 50},    {58, 63, 58},    2,  {155, 15},              0, 0, 0, 7, 0, 11, 0, 0},
  {TrackVariant::Marathon,  {5, 40},  0,  3.5, 1, {35, 80, 35},    {40, 90, 40},    58, {183, 40},              0, 0, 0, 2, 6, 4, 0, 0},
  {TrackVariant::Finale,    {10, 50}, 0,  5,   3, {25, 15, 40},    {35, 20, 55},    52, {16.3564f, 50},         5, 1, 2, 0, 6, 4, 0, 360},
};
// clang-format on

TEST(CourseScripts, BuilderContents) {
  for (const Contents& expected : contents) {
    SCOPED_TRACE(static_cast<int>(expected.variant));
    const TrackBuilder builder = course_script(expected.variant);
    // `front()` and `back()` on an empty vector are undefined, so this has to stop the test before
    // they are reached.
    ASSERT_FALSE(builder.waypoints().empty());
    EXPECT_EQ(builder.waypoints().front(), expected.start);
    // The table holds degrees and the builder radians; the factor is pi / 180, so Zigzag's 30
    // becomes about 0.5236.
    EXPECT_NEAR(builder.start_heading(), expected.start_heading_degrees * 0.017453292f, 1e-6f);
    EXPECT_EQ(builder.widths().front(), expected.start_width);
    EXPECT_EQ(builder.laps(), expected.laps);
    EXPECT_EQ(builder.ground_colors()[0], expected.color_a);
    EXPECT_EQ(builder.ground_colors()[1], expected.color_b);

    EXPECT_EQ(builder.waypoints().size(), expected.waypoints);
    // The two vectors run in parallel: the width at an index belongs to the waypoint at that
    // index.
    EXPECT_EQ(builder.widths().size(), builder.waypoints().size());
    // Waypoints after curves are rounded results and the table gives four decimals, hence a
    // tolerance instead of the exact comparison used for the start.
    EXPECT_NEAR(builder.waypoints().back().x, expected.last_waypoint.x, 1e-3f);
    EXPECT_NEAR(builder.waypoints().back().y, expected.last_waypoint.y, 1e-3f);
    // The pen stands on the last waypoint.
    EXPECT_EQ(builder.position(), builder.waypoints().back());

    const auto& obstacles = builder.obstacles();
    // The total is checked beside the single kinds, so an obstacle of a kind the table doesn't
    // list would also fail.
    EXPECT_EQ(obstacles.size(), expected.cones + expected.tires + expected.walls + expected.pillars);
    EXPECT_EQ(count_of(obstacles, ObstacleKind::Cone), expected.cones);
    EXPECT_EQ(count_of(obstacles, ObstacleKind::Tires), expected.tires);
    EXPECT_EQ(count_of(obstacles, ObstacleKind::Barrier), expected.walls);
    EXPECT_EQ(count_of(obstacles, ObstacleKind::Pillar), expected.pillars);
    EXPECT_EQ(builder.zones().size(), expected.zones);
    EXPECT_EQ(builder.boosts().size(), expected.boosts);
    EXPECT_EQ(builder.shortcuts().size(), expected.shortcuts);

    // Compared without wrapping, so a course that turned 0 degrees in all would fail where 360 is
    // expected, though both point the same way.
    EXPECT_NEAR(builder.heading(), expected.end_heading_degrees * 0.017453292f, 1e-4f);
  }
}

// Closed courses end on the line through the start point along the start heading: ahead of the
// start, on it or behind it; Mud and Split end on the start point itself.
TEST(CourseScripts, ClosedCoursesEndOnTheStartLine) {
  struct Case {
    TrackVariant variant;
    int side;  // +1 ahead of the start, 0 on it, -1 behind it
  };
  const Case cases[] = {
      {TrackVariant::Normal, 1}, {TrackVariant::Water, -1}, {TrackVariant::Ice, 1},
      {TrackVariant::Mud, 0},    {TrackVariant::Turbo, 1},  {TrackVariant::Speed, 0},
      {TrackVariant::Lava, 1},   {TrackVariant::Split, 0},  {TrackVariant::Finale, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.variant));
    const TrackBuilder builder = course_script(c.variant);
    const Vector start = builder.waypoints().front();
    // Unit vector along the start heading; its length of 1 makes the two products below plain
    // distances in tiles.
    const Vector dir{std::cos(builder.start_heading()), std::sin(builder.start_heading())};
    const Vector offset = builder.position() - start;
    // The cross product is the sideways distance from the start line. For Normal the offset is
    // (17.3923, 0) and `dir` is (1, 0), which gives 0.
    EXPECT_NEAR(offset.x * dir.y - offset.y * dir.x, 0.0f, 1e-3f);
    // Signed distance along the heading: about 17.39 for Normal, and about -34.62 for Water, which
    // ends behind its start.
    const float along = planar2::dot(offset, dir);
    if (c.side == 0) {
      EXPECT_NEAR(along, 0.0f, 1e-3f);
    } else {
      // Multiplying by `side` makes the expected direction positive, so one comparison serves both
      // signs: Water's -34.62 times -1 is 34.62, more than the one tile required.
      EXPECT_GT(along * static_cast<float>(c.side), 1.0f);
    }
    // `std::remainder` rounds to the nearest multiple, so a heading just under a full turn gives a
    // tiny negative number; `fmod` would leave it near 6.28 and fail.
    EXPECT_NEAR(std::remainder(builder.heading(), two_pi), 0.0f, 1e-4f);
  }
}

TEST(CourseScripts, WaypointsKeepTheWidthInForceWhenAdded) {
  const TrackBuilder normal = course_script(TrackVariant::Normal);
  const auto& widths = normal.widths();
  // The fixed indices below go up to 38, so a shorter list must stop the test here.
  ASSERT_EQ(widths.size(), 39u);
  // The first arc (waypoints 2 to 7) at width 4, the straight after it at width 3.
  for (std::size_t i = 2; i <= 7; ++i) {
    EXPECT_EQ(widths[i], 4.0f) << i;
  }
  EXPECT_EQ(widths[8], 3.0f);
  // The last curve before `width 4` is still laid at 4.5; the closing straight and curve at 4.
  EXPECT_EQ(widths[31], 4.5f);
  for (std::size_t i = 32; i <= 38; ++i) {
    EXPECT_EQ(widths[i], 4.0f) << i;
  }

  const TrackBuilder finale = course_script(TrackVariant::Finale);
  // The set drops repeats and order: this checks which widths occur in Finale, not where. Exact
  // comparison works because these values have exact float representations.
  const std::set<float> finale_widths(finale.widths().begin(), finale.widths().end());
  EXPECT_EQ(finale_widths, (std::set<float>{3.5f, 4.0f, 4.5f, 5.0f, 6.0f}));
}

// Split's shortcut runs across the middle from the end of the first straight to the start of the
// third, at the builder's width, guarded by three pillars of 18 px.
TEST(CourseScripts, SplitShortcut) {
  const TrackBuilder split = course_script(TrackVariant::Split);
  ASSERT_EQ(split.shortcuts().size(), 1u);
  EXPECT_EQ(split.shortcuts()[0].from, (Vector{55.0f, 20.0f}));
  EXPECT_EQ(split.shortcuts()[0].to, (Vector{55.0f, 69.0f}));
  EXPECT_EQ(split.shortcuts()[0].width, 4.0f);
  std::size_t guards = 0;
  for (const Obstacle& o : split.obstacles()) {
    // The radius is what tells the guards from Split's other two pillars.
    if (o.radius == 18.0f) {
      ++guards;
      // Obstacles are already in pixels in the builder, unlike waypoints, so the x is divided by
      // 32 to compare it with the shortcut's tile column.
      EXPECT_NEAR(o.a.x / 32.0f, 55.0f, 1.6f);
    }
  }
  EXPECT_EQ(guards, 3u);

  const Track track = build_split();
  ASSERT_EQ(track.shortcuts.size(), 1u);
  // 4 tiles times 32 px, still measured from the middle to one edge.
  EXPECT_EQ(track.shortcuts[0].width, 128.0f);
  // The shortcut is road, in the middle of the rectangle.
  const Vector middle = (track.shortcuts[0].from + track.shortcuts[0].to) / 2.0f;
  // Distances are negative on the road. With 128 px to either edge the middle lies deep inside, so
  // the limit of -100 leaves some slack.
  EXPECT_LT(track.edge_distance(middle), -100.0f);
}

TEST(CourseScripts, OpenCoursesEndFarFromTheirStart) {
  for (const TrackVariant variant : {TrackVariant::Zigzag, TrackVariant::Dragstrip, TrackVariant::Marathon}) {
    SCOPED_TRACE(static_cast<int>(variant));
    const Track track = Track::generate(variant);
    EXPECT_EQ(track.laps, 1u);
    ASSERT_GE(track.centerline.size(), 2u);
    // At least 100 tiles as the crow flies; Dragstrip, the shortest of the three, spans 150.
    EXPECT_GT(planar2::length(track.centerline.back() - track.centerline.front()), 100.0f * 32.0f);
    // The line lies two tiles before the end, across the last segment.
    const Vector end = track.centerline.back();
    // The midpoint doesn't depend on which end of the line is `a` and which is `b`.
    const Vector line_centre = (track.finish_line.a + track.finish_line.b) / 2.0f;
    EXPECT_NEAR(planar2::length(end - line_centre), 64.0f, 1e-2f);
    EXPECT_EQ(track.respawn, track.centerline.front());
  }
}

TEST(CourseScripts, DragstripLine) {
  // The 13 tiles are the width of 8 plus 5 of border. The straight is 150 long, so the grid is 150
  // + 2 * 13 = 176 by 2 * 13 = 26, and the start moves from (5, 15) to (13, 13).
  const Track track = build_dragstrip();
  ASSERT_EQ(track.centerline.size(), 2u);
  EXPECT_EQ(track.finish_line.direction, (Vector{1.0f, 0.0f}));
  // Width 8 plus the margin of 13 tiles on each side.
  EXPECT_EQ(track.width_tiles, 176u);
  EXPECT_EQ(track.height_tiles, 26u);
  EXPECT_EQ(track.centerline.front(), (Vector{13.0f * 32.0f, 13.0f * 32.0f}));
  // The course ends at x = 163, so the line stands at 161; its ends are 8 tiles to either side of
  // y = 13, at 21 and 5.
  EXPECT_EQ(track.finish_line.a, (Vector{161.0f * 32.0f, 21.0f * 32.0f}));
  EXPECT_EQ(track.finish_line.b, (Vector{161.0f * 32.0f, 5.0f * 32.0f}));
}

TEST(TrackGenerate, PicksTheCourseOfTheVariant) {
  testing::TrackDigest digest;
  std::vector<std::uint64_t> digests;
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    const auto variant = static_cast<TrackVariant>(v);
    SCOPED_TRACE(static_cast<int>(v));
    const Track track = Track::generate(variant);
    EXPECT_EQ(track.laps, course_script(variant).laps());
    digests.push_back(digest.of(track));
  }
  // Every course is a different track.
  EXPECT_EQ(std::set<std::uint64_t>(digests.begin(), digests.end()).size(), digests.size());

  // Indexed by the variant's number, so the order must be that of TrackVariant, and a new variant
  // needs its entry here.
  Track (*const scripts[])() = {build_normal, build_water, build_ice,    build_mud,       build_turbo,    build_speed,
                                build_lava,   build_split, build_zigzag, build_dragstrip, build_marathon, build_finale};
  for (std::size_t v = 0; v < track_variant_count; ++v) {
    EXPECT_EQ(digest.of(scripts[v]()), digests[v]) << v;
  }
  // 12 is the first number past the last variant and 255 the largest the type holds; both must
  // fall back to the course of variant 0.
  for (const std::uint8_t outside : {std::uint8_t{12}, std::uint8_t{255}}) {
    EXPECT_EQ(digest.of(Track::generate(static_cast<TrackVariant>(outside))), digests[0]) << static_cast<int>(outside);
  }
}

TEST(TrackGenerate, SameVariantGivesTheSameTrack) {
  testing::TrackDigest digest;
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    const auto variant = static_cast<TrackVariant>(v);
    const Track first = Track::generate(variant);
    const Track second = Track::generate(variant);
    // Generating twice in one process must leave nothing to chance or to state kept from the first
    // call.
    EXPECT_EQ(digest.of(first), digest.of(second)) << static_cast<int>(v);
    EXPECT_FALSE(first.meshes.empty());
    EXPECT_FALSE(first.decorations.empty());
  }
}

// Properties every built course must have for a race to run on it.
TEST(TrackGenerate, CoursesAreDrivable) {
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    SCOPED_TRACE(static_cast<int>(v));
    const Track track = Track::generate(static_cast<TrackVariant>(v));
    // The road field has two cells to a tile, and one more grid point than cells along each side:
    // Dragstrip's 176 tiles give 353 points.
    EXPECT_EQ(track.road.width, 2 * track.width_tiles + 1);
    EXPECT_EQ(track.road.height, 2 * track.height_tiles + 1);
    // More than one tile inside the road edge, so a car put back here doesn't start at the verge.
    EXPECT_LT(track.edge_distance(track.respawn), -32.0f);
    for (const Vector& p : track.centerline) {
      EXPECT_LT(track.edge_distance(p), -32.0f) << p.x << ", " << p.y;
    }
    // Centerline and the start line keep at least the margin of five tiles to the border.
    for (const Vector& p : track.centerline) {
      EXPECT_GE(p.x, 5.0f * 32.0f);
      EXPECT_GE(p.y, 5.0f * 32.0f);
      // For Dragstrip the limit is (176 - 5) * 32 = 5472 px, and its centerline ends at 163 * 32 =
      // 5216.
      EXPECT_LE(p.x, (static_cast<float>(track.width_tiles) - 5.0f) * 32.0f);
      EXPECT_LE(p.y, (static_cast<float>(track.height_tiles) - 5.0f) * 32.0f);
    }
    EXPECT_NEAR(planar2::length(track.finish_line.direction), 1.0f, 1e-5f);
    for (const auto& [ground, field] : track.surfaces) {
      // The loop below reads both arrays with one index, so unequal sizes must stop the test
      // first.
      ASSERT_EQ(field.values.size(), track.road.values.size());
      for (std::size_t i = 0; i < field.values.size(); ++i) {
        // Below zero means inside, so a surface value no smaller than the road's keeps each patch
        // within the road: where the road reads 5, off the road, the patch must read 5 or more.
        ASSERT_GE(field.values[i], track.road.values[i]);
      }
    }
  }
}

}  // namespace
}  // namespace rallox_logic
