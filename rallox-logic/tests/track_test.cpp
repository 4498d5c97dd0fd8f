#include "rallox_logic/track.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace rallox_logic {
namespace {

using planar2::Vector;

// A 4 x 2 tile course (a grid of 9 x 5 points): a straight road along y = 32 with half-width 20,
// an ice patch and a mud patch that overlap around x = 64.
Track small_track() {
  Track track;
  track.width_tiles = 4;
  track.height_tiles = 2;
  track.road = Field(9, 5, 16.0f, 256.0f);
  stamp(track.road, TaperedCapsule{{16.0f, 32.0f}, {112.0f, 32.0f}, 20.0f, 20.0f});
  Field ice(9, 5, 16.0f, 256.0f);
  stamp(ice, Disc{18.0f, {48.0f, 32.0f}});
  ice.intersect(track.road);
  Field mud(9, 5, 16.0f, 256.0f);
  stamp(mud, Disc{18.0f, {80.0f, 32.0f}});
  mud.intersect(track.road);
  track.surfaces = {{GroundType::Ice, ice}, {GroundType::Mud, mud}};
  track.centerline = {{16.0f, 32.0f}, {64.0f, 32.0f}, {112.0f, 32.0f}};
  track.finish_line = {{100.0f, 12.0f}, {100.0f, 52.0f}, {1.0f, 0.0f}};
  track.respawn = {24.0f, 32.0f};
  track.laps = 1;
  return track;
}

TEST(TrackEnums, FixedValues) {
  EXPECT_EQ(static_cast<int>(GroundType::OffRoad), 0);
  EXPECT_EQ(static_cast<int>(GroundType::Road), 1);
  EXPECT_EQ(static_cast<int>(GroundType::Ice), 2);
  EXPECT_EQ(static_cast<int>(GroundType::Mud), 3);
  EXPECT_EQ(static_cast<int>(GroundType::Slippery), 4);
  EXPECT_EQ(static_cast<int>(GroundType::SpeedFloor), 5);
  EXPECT_EQ(static_cast<int>(GroundType::Lava), 6);
  EXPECT_EQ(static_cast<int>(GroundType::Water), 7);
  EXPECT_EQ(sizeof(GroundType), 1u);
  EXPECT_EQ(static_cast<int>(ObstacleKind::Pillar), 0);
  EXPECT_EQ(static_cast<int>(ObstacleKind::Cone), 1);
  EXPECT_EQ(static_cast<int>(ObstacleKind::Tires), 2);
  EXPECT_EQ(static_cast<int>(ObstacleKind::Barrier), 3);
  EXPECT_EQ(sizeof(ObstacleKind), 1u);
  EXPECT_EQ(static_cast<int>(TrackVariant::Normal), 0);
  EXPECT_EQ(static_cast<int>(TrackVariant::Split), 7);
  EXPECT_EQ(static_cast<int>(TrackVariant::Finale), 11);
  EXPECT_EQ(sizeof(TrackVariant), 1u);
}

TEST(TrackVariantName, Table) {
  struct Case {
    TrackVariant variant;
    Language language;
    const char* text;
  };
  const Case cases[] = {
      {TrackVariant::Normal, Language::Chinese, "普通"},
      {TrackVariant::Water, Language::German, "Wasser"},
      {TrackVariant::Speed, Language::German, "Tempo"},
      {TrackVariant::Lava, Language::French, "Lave"},
      {TrackVariant::Split, Language::English, "Fork"},
      {TrackVariant::Split, Language::Spanish, "Bifurcación"},
      {TrackVariant::Zigzag, Language::Chinese, "之字形"},
      {TrackVariant::Dragstrip, Language::English, "Drag Strip"},
      {TrackVariant::Dragstrip, Language::French, "Ligne Droite"},
      {TrackVariant::Dragstrip, Language::Japanese, "直線"},
      {TrackVariant::Marathon, Language::Spanish, "Maratón"},
      {TrackVariant::Finale, Language::Spanish, "Final"},
      {TrackVariant::Finale, Language::Japanese, "フィナーレ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name(c.variant, c.language), c.text);
  }
  // Every entry is filled.
  for (std::size_t v = 0; v < track_variant_count; ++v) {
    for (std::size_t l = 0; l < language_count; ++l) {
      EXPECT_FALSE(name(static_cast<TrackVariant>(v), static_cast<Language>(l)).empty()) << v << "," << l;
    }
  }
}

TEST(TrackGroundAt, RoadEdgeAndOutside) {
  Track track;
  track.road = Field(3, 3, 16.0f, 256.0f);
  track.road.values = {-0.001f, 0.0f,  5.0f,  //
                       -1.0f,   -1.0f, 5.0f,  //
                       5.0f,    5.0f,  5.0f};
  EXPECT_EQ(track.ground_at({0.0f, 0.0f}), GroundType::Road);      // -0.001 is on the road
  EXPECT_EQ(track.ground_at({16.0f, 0.0f}), GroundType::OffRoad);  // exactly on the edge
  EXPECT_EQ(track.ground_at({0.0f, 16.0f}), GroundType::Road);
  EXPECT_EQ(track.ground_at({-1.0f, 0.0f}), GroundType::OffRoad);
  EXPECT_EQ(track.ground_at({32.0f, 0.0f}), GroundType::OffRoad);  // last column: off the grid
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(track.ground_at({nan, nan}), GroundType::OffRoad);
}

TEST(TrackGroundAt, FirstSurfaceInListOrderWinsTheOverlap) {
  Track track = small_track();
  EXPECT_EQ(track.ground_at({48.0f, 32.0f}), GroundType::Ice);
  EXPECT_EQ(track.ground_at({80.0f, 32.0f}), GroundType::Mud);
  EXPECT_EQ(track.ground_at({64.0f, 32.0f}), GroundType::Ice);  // both patches: ice came first
  EXPECT_EQ(track.ground_at({104.0f, 32.0f}), GroundType::Road);
  EXPECT_EQ(track.ground_at({64.0f, 60.0f}), GroundType::OffRoad);
  std::swap(track.surfaces[0], track.surfaces[1]);
  EXPECT_EQ(track.ground_at({64.0f, 32.0f}), GroundType::Mud);
}

TEST(TrackGroundAt, SurfaceOutsideTheRoadIsOffRoad) {
  // A surface field that was not clipped still cannot make off-road ground into a zone.
  Track track = small_track();
  Field everywhere(9, 5, 16.0f, -50.0f);
  track.surfaces = {{GroundType::Lava, everywhere}};
  EXPECT_EQ(track.ground_at({64.0f, 32.0f}), GroundType::Lava);
  EXPECT_EQ(track.ground_at({64.0f, 64.0f}), GroundType::OffRoad);
}

TEST(TrackEdge, DistanceAndNormal) {
  const Track track = small_track();
  EXPECT_EQ(track.edge_distance({64.0f, 32.0f}), -20.0f);
  EXPECT_EQ(track.edge_distance({64.0f, 48.0f}), -4.0f);
  EXPECT_EQ(track.edge_distance({-5.0f, 32.0f}), 256.0f);
  EXPECT_EQ(track.edge_distance({128.0f, 32.0f}), 256.0f);  // x / 16 = 2 * width_tiles
  // Below the centre line the edge lies further down.
  const Vector down = track.edge_normal({64.0f, 40.0f});
  EXPECT_EQ(down, (Vector{0.0f, 1.0f}));
  const Vector up = track.edge_normal({64.0f, 24.0f});
  EXPECT_EQ(up, (Vector{0.0f, -1.0f}));
  // On the centre line the field is symmetric: no direction.
  EXPECT_EQ(track.edge_normal({64.0f, 32.0f}), (Vector{0.0f, 0.0f}));
}

TEST(TrackStartAngle, OpenClosedAndShortCenterline) {
  Track track = small_track();
  track.centerline = {{10.0f, 10.0f}, {10.0f, 50.0f}};
  track.finish_line.direction = {-1.0f, 0.0f};
  track.closed = false;
  EXPECT_EQ(track.start_angle(), std::atan2(40.0f, 0.0f));  // first segment of an open course
  track.closed = true;
  EXPECT_EQ(track.start_angle(), std::atan2(0.0f, -1.0f));  // finish line of a closed one
  track.closed = false;
  track.centerline = {{10.0f, 10.0f}};
  EXPECT_EQ(track.start_angle(), std::atan2(0.0f, -1.0f));
}

TEST(Obstacle, ClosestPointAndSurfaceDistance) {
  const Obstacle bar{{0.0f, 0.0f}, {100.0f, 0.0f}, 7.0f, ObstacleKind::Barrier};
  EXPECT_EQ(bar.closest_point({40.0f, 30.0f}), (Vector{40.0f, 0.0f}));
  EXPECT_EQ(bar.closest_point({-40.0f, 30.0f}), (Vector{0.0f, 0.0f}));
  EXPECT_EQ(bar.closest_point({140.0f, -30.0f}), (Vector{100.0f, 0.0f}));
  EXPECT_EQ(bar.surface_distance({40.0f, 30.0f}), 23.0f);
  EXPECT_EQ(bar.surface_distance({40.0f, 2.0f}), -5.0f);
  EXPECT_EQ(bar.surface_distance({103.0f, 4.0f}), -2.0f);

  const Obstacle pillar{{50.0f, 50.0f}, {50.0f, 50.0f}, 14.0f, ObstacleKind::Pillar};
  for (Vector q : {Vector{0.0f, 0.0f}, Vector{50.0f, 50.0f}, Vector{-1e6f, 3.0f}}) {
    EXPECT_EQ(pillar.closest_point(q), (Vector{50.0f, 50.0f}));
  }
  EXPECT_EQ(pillar.surface_distance({53.0f, 54.0f}), -9.0f);
  // Shorter than 0.01 px counts as round too.
  const Obstacle tiny{{0.0f, 0.0f}, {0.005f, 0.0f}, 6.0f, ObstacleKind::Cone};
  EXPECT_EQ(tiny.closest_point({10.0f, 0.0f}), (Vector{0.0f, 0.0f}));
}

TEST(PointToSegmentDistance, EndsMiddleAndDegenerate) {
  EXPECT_EQ(point_to_segment_distance({5.0f, 4.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}), 4.0f);
  EXPECT_EQ(point_to_segment_distance({-3.0f, 4.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}), 5.0f);
  EXPECT_EQ(point_to_segment_distance({13.0f, -4.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}), 5.0f);
  EXPECT_EQ(point_to_segment_distance({3.0f, 4.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}), 5.0f);
  // Unlike an obstacle, only an exactly zero length is treated as a point.
  EXPECT_EQ(point_to_segment_distance({0.005f, 1.0f}, {0.0f, 0.0f}, {0.005f, 0.0f}), 1.0f);
}

TEST(TrackReverse, OpenCourseTwice) {
  Track track = small_track();
  const std::vector<Vector> forward = track.centerline;
  const std::size_t mesh_count = track.meshes.size();
  const std::vector<float> road = track.road.values;

  track.reverse();
  EXPECT_EQ(track.centerline, (std::vector<Vector>{{112.0f, 32.0f}, {64.0f, 32.0f}, {16.0f, 32.0f}}));
  // New finish two tiles before the old start, driving towards -x; line length kept (40).
  EXPECT_EQ(track.finish_line.direction, (Vector{-1.0f, 0.0f}));
  EXPECT_EQ(track.finish_line.a, (Vector{80.0f, 12.0f}));
  EXPECT_EQ(track.finish_line.b, (Vector{80.0f, 52.0f}));
  EXPECT_EQ(track.respawn, (Vector{112.0f, 32.0f}));
  EXPECT_EQ(track.laps, 1u);

  track.reverse();
  EXPECT_EQ(track.centerline, forward);
  // Recomputed, not restored: the line now sits two tiles before the old end.
  EXPECT_EQ(track.finish_line.direction, (Vector{1.0f, 0.0f}));
  EXPECT_EQ(track.finish_line.a, (Vector{48.0f, 52.0f}));
  EXPECT_EQ(track.finish_line.b, (Vector{48.0f, 12.0f}));
  EXPECT_EQ(track.respawn, (Vector{16.0f, 32.0f}));
  EXPECT_EQ(track.meshes.size(), mesh_count);
  EXPECT_EQ(track.road.values, road);
}

TEST(TrackReverse, OpenCourseWithRepeatedEndPoint) {
  // The last two points coincide: the direction falls back on the 0.001 floor and stays finite.
  Track track = small_track();
  track.centerline = {{16.0f, 32.0f}, {16.0f, 32.0f}, {64.0f, 32.0f}};
  track.reverse();
  EXPECT_EQ(track.finish_line.direction, (Vector{0.0f, 0.0f}));
  EXPECT_TRUE(std::isfinite(track.finish_line.a.x));
  EXPECT_EQ(track.respawn, (Vector{64.0f, 32.0f}));
}

// A closed course heading +x from the start point (200, 100): e = (40, 100).
Track closed_track(std::vector<Vector> centerline) {
  Track track;
  track.laps = 3;
  track.closed = true;
  track.centerline = std::move(centerline);
  track.finish_line = {{296.0f, 70.0f}, {296.0f, 130.0f}, {1.0f, 0.0f}};
  track.respawn = {200.0f, 100.0f};
  return track;
}

TEST(TrackReverse, ClosedCourseWithLongFirstSegment) {
  Track track = closed_track({{40.0f, 100.0f}, {440.0f, 100.0f}, {440.0f, 300.0f}, {40.0f, 300.0f}});
  track.reverse();
  // g0 = 0 is not beyond a tile, so g = g1 = 400: line at 208, start at 304 from e.
  EXPECT_EQ(track.finish_line.direction, (Vector{-1.0f, -0.0f}));
  EXPECT_EQ(track.finish_line.a, (Vector{248.0f, 130.0f}));
  EXPECT_EQ(track.finish_line.b, (Vector{248.0f, 70.0f}));
  EXPECT_EQ(track.respawn, (Vector{344.0f, 100.0f}));
  EXPECT_EQ(track.centerline,
            (std::vector<Vector>{{40.0f, 300.0f}, {440.0f, 300.0f}, {440.0f, 100.0f}, {40.0f, 100.0f}}));
  // The start point lies three tiles before the new line in the new driving direction.
  EXPECT_EQ(track.respawn.x - track.finish_line.a.x, 96.0f);

  // Turning about again uses the new line and start point.
  track.reverse();
  EXPECT_EQ(track.finish_line.direction, (Vector{1.0f, 0.0f}));
  EXPECT_EQ(track.centerline,
            (std::vector<Vector>{{40.0f, 100.0f}, {440.0f, 100.0f}, {440.0f, 300.0f}, {40.0f, 300.0f}}));
  // e = 344 + 160 = 504; g0 = (40 - 504) * -1 = 464 > 32: line at 272, start at 368 along -x.
  EXPECT_EQ(track.finish_line.a, (Vector{232.0f, 70.0f}));
  EXPECT_EQ(track.respawn, (Vector{136.0f, 100.0f}));
}

TEST(TrackReverse, ClosedCourseWithShortFirstSegment) {
  Track track = closed_track({{140.0f, 100.0f}, {240.0f, 100.0f}, {240.0f, 200.0f}});
  track.reverse();
  // g0 = 100 > 32 and below 288: line at 35, start at 70 from e = (40, 100).
  EXPECT_EQ(track.finish_line.a, (Vector{40.0f + 0.35f * 100.0f, 100.0f + 30.0f}));
  EXPECT_EQ(track.respawn, (Vector{40.0f + 0.7f * 100.0f, 100.0f}));
  EXPECT_EQ(track.finish_line.direction, (Vector{-1.0f, -0.0f}));
}

TEST(TrackReverse, OnePointCenterlineChangesNothing) {
  for (std::uint32_t laps : {1u, 3u}) {
    Track track = closed_track({{40.0f, 100.0f}});
    track.laps = laps;
    track.closed = laps >= 2;
    track.reverse();
    EXPECT_EQ(track.centerline, (std::vector<Vector>{{40.0f, 100.0f}}));
    EXPECT_EQ(track.finish_line.a, (Vector{296.0f, 70.0f}));
    EXPECT_EQ(track.finish_line.b, (Vector{296.0f, 130.0f}));
    EXPECT_EQ(track.finish_line.direction, (Vector{1.0f, 0.0f}));
    EXPECT_EQ(track.respawn, (Vector{200.0f, 100.0f}));
  }
  Track empty;
  empty.reverse();
  EXPECT_TRUE(empty.centerline.empty());
}

}  // namespace
}  // namespace rallox_logic
