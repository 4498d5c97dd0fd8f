#include "rallox_logic/track_shape.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace rallox_logic {
namespace {

using planar2::Vector;

TEST(ShapeDistance, CapsuleTapersAndHasRoundEnds) {
  const Shape capsule = TaperedCapsule{{0.0f, 0.0f}, {100.0f, 0.0f}, 10.0f, 20.0f};
  EXPECT_EQ(capsule.distance({0.0f, 0.0f}), -10.0f);
  EXPECT_EQ(capsule.distance({100.0f, 0.0f}), -20.0f);
  EXPECT_EQ(capsule.distance({50.0f, 0.0f}), -15.0f);
  EXPECT_EQ(capsule.distance({50.0f, 15.0f}), 0.0f);
  EXPECT_EQ(capsule.distance({50.0f, -25.0f}), 10.0f);
  // Beyond the ends the radius of that end holds and the distance is round.
  EXPECT_EQ(capsule.distance({-13.0f, 0.0f}), 3.0f);
  EXPECT_EQ(capsule.distance({103.0f, 4.0f}), 5.0f - 20.0f);
}

TEST(ShapeDistance, CapsuleWithEqualEndsIsADiscOfRadiusA) {
  const Shape capsule = TaperedCapsule{{10.0f, 10.0f}, {10.0f, 10.0f}, 7.0f, 99.0f};
  EXPECT_EQ(capsule.distance({10.0f, 10.0f}), -7.0f);
  EXPECT_EQ(capsule.distance({13.0f, 14.0f}), 5.0f - 7.0f);
}

TEST(ShapeDistance, RectangleHasNoEndCaps) {
  const float e = 3.0f;
  const Shape rectangle = OrientedRectangle{10.0f, {0.0f, 0.0f}, {100.0f, 0.0f}};
  EXPECT_EQ(rectangle.distance({50.0f, 0.0f}), -10.0f);                      // midpoint: -half_width
  EXPECT_EQ(rectangle.distance({100.0f + e, 0.0f}), e);                      // on the axis beyond b
  EXPECT_EQ(rectangle.distance({-e, 0.0f}), e);                              // and before a
  EXPECT_EQ(rectangle.distance({100.0f + e, 10.0f + e}), std::hypot(e, e));  // corner: e * sqrt 2
  EXPECT_EQ(rectangle.distance({50.0f, -10.0f - e}), e);
  EXPECT_EQ(rectangle.distance({98.0f, 0.0f}), -2.0f);  // nearer the end than the side
}

TEST(ShapeDistance, RectangleIsOrientedAlongItsAxis) {
  // Diagonal axis of length 100 * sqrt 2; a point off the middle by 5 across the axis.
  const Shape rectangle = OrientedRectangle{8.0f, {0.0f, 0.0f}, {100.0f, 100.0f}};
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(rectangle.distance({50.0f - 5.0f * s, 50.0f + 5.0f * s}), -3.0f, 1e-4f);
  EXPECT_NEAR(rectangle.distance({100.0f + 4.0f * s, 100.0f + 4.0f * s}), 4.0f, 1e-4f);
}

TEST(ShapeDistance, DegenerateRectangleReadsZeroInsideItsDisc) {
  const Shape rectangle = OrientedRectangle{10.0f, {5.0f, 5.0f}, {5.0f, 5.00001f}};
  EXPECT_EQ(rectangle.distance({5.0f, 5.0f}), 0.0f);
  EXPECT_EQ(rectangle.distance({9.0f, 8.0f}), 0.0f);
  EXPECT_EQ(rectangle.distance({11.0f, 13.0f}), 0.0f);  // exactly on the rim
  EXPECT_EQ(rectangle.distance({17.0f, 21.0f}), 10.0f);
}

TEST(ShapeDistance, Disc) {
  const Shape disc = Disc{12.0f, {40.0f, 30.0f}};
  EXPECT_EQ(disc.distance({40.0f, 30.0f}), -12.0f);
  EXPECT_EQ(disc.distance({43.0f, 34.0f}), -7.0f);
  EXPECT_EQ(disc.distance({40.0f, 50.0f}), 8.0f);
}

TEST(ShapeStampBounds, PointsGrownByRadiusAndTheFieldReach) {
  EXPECT_EQ((Shape{TaperedCapsule{{100.0f, 50.0f}, {10.0f, 80.0f}, 4.0f, 6.0f}}.stamp_bounds()),
            (Bounds{10.0f - 6.0f - 256.0f, 50.0f - 6.0f - 256.0f, 100.0f + 6.0f + 256.0f, 80.0f + 6.0f + 256.0f}));
  EXPECT_EQ((Shape{OrientedRectangle{5.0f, {0.0f, 0.0f}, {10.0f, -20.0f}}}.stamp_bounds()),
            (Bounds{-261.0f, -281.0f, 271.0f, 261.0f}));
  EXPECT_EQ((Shape{Disc{2.0f, {7.0f, 9.0f}}}.stamp_bounds()),
            (Bounds{7.0f - 258.0f, 9.0f - 258.0f, 7.0f + 258.0f, 9.0f + 258.0f}));
}

TEST(ShapeStamp, MergesDistancesAsUnion) {
  Field field(11, 11, 16.0f, 256.0f);
  stamp(field, Disc{20.0f, {32.0f, 32.0f}});
  stamp(field, Disc{20.0f, {128.0f, 32.0f}});
  EXPECT_EQ(field.values[2 * 11 + 2], -20.0f);
  EXPECT_EQ(field.values[2 * 11 + 8], -20.0f);
  EXPECT_EQ(field.values[2 * 11 + 5], 28.0f);  // 48 px from either centre
  // Grid point (10, 10) is nearer the second disc.
  EXPECT_FLOAT_EQ(field.values[10 * 11 + 10], std::hypot(32.0f, 128.0f) - 20.0f);
}

// `stamp` works out four grid points at a time where it can; it must give exactly what the shape's
// own distance gives point by point through `Field::stamp`, in every lane and at the row ends.
TEST(ShapeStamp, SameAsThePointByPointDistance) {
  const float nan = std::nanf("");
  const Shape shapes[] = {
      TaperedCapsule{{37.3f, 41.9f}, {251.7f, 180.2f}, 23.5f, 61.25f},
      TaperedCapsule{{200.0f, 20.0f}, {20.0f, 200.0f}, 80.0f, 10.0f},
      TaperedCapsule{{99.0f, 99.0f}, {99.0f, 99.00001f}, 30.0f, 50.0f},  // a disc of radius_a
      TaperedCapsule{{-300.0f, 50.0f}, {600.0f, 70.0f}, 40.0f, -5.0f},   // beyond the grid
      TaperedCapsule{{nan, 50.0f}, {100.0f, 70.0f}, 40.0f, 40.0f},
      OrientedRectangle{44.0f, {30.5f, 60.25f}, {250.0f, 90.0f}},
      OrientedRectangle{12.0f, {180.0f, 40.0f}, {40.0f, 200.0f}},        // corners all round
      OrientedRectangle{50.0f, {120.0f, 120.0f}, {120.0f, 120.00002f}},  // reads 0 inside
      OrientedRectangle{20.0f, {100.0f, 100.0f}, {100.0f, nan}},
      Disc{57.0f, {123.4f, 88.8f}},
      Disc{-10.0f, {0.0f, 0.0f}},
      Disc{1e30f, {10.0f, 10.0f}},
  };
  // Odd widths leave one to three points at the end of each row; the last field stores fewer
  // values than its grid has points.
  const std::size_t widths[] = {19, 21, 22, 23};
  for (const std::size_t width : widths) {
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
      SCOPED_TRACE(::testing::Message() << "width " << width << ", shape " << i);
      Field fast(width, 17, 16.0f, 256.0f);
      for (std::size_t k = 0; k < fast.values.size(); k += 7) {
        fast.values[k] = static_cast<float>(k % 50) - 20.0f;  // some points already inside
      }
      if (width == 23) {
        fast.values.resize(fast.values.size() - 5);
      }
      Field slow = fast;
      stamp(fast, shapes[i]);
      slow.stamp(shapes[i].stamp_bounds(), [&](Vector q) { return shapes[i].distance(q); });
      ASSERT_EQ(fast.values.size(), slow.values.size());
      for (std::size_t k = 0; k < fast.values.size(); ++k) {
        // Bit for bit: NaN never gets in, and -0 and 0 must not differ either.
        EXPECT_EQ(std::signbit(fast.values[k]), std::signbit(slow.values[k])) << k;
        EXPECT_EQ(fast.values[k], slow.values[k]) << k;
      }
    }
  }
}

// A field whose cells (c, r) are inside exactly where `inside(c, r)` holds, all grid corners of
// such a cell being -1 and every other grid point 1.
template <class Inside>
Field field_of_cells(std::size_t columns, std::size_t rows, Inside inside) {
  Field field(columns + 1, rows + 1, 16.0f, 256.0f);
  for (float& value : field.values) {
    value = 1.0f;
  }
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (inside(c, r)) {
        for (std::size_t k : {r * (columns + 1) + c, r * (columns + 1) + c + 1, (r + 1) * (columns + 1) + c,
                              (r + 1) * (columns + 1) + c + 1}) {
          field.values[k] = -1.0f;
        }
      }
    }
  }
  return field;
}

TEST(BuildMesh, ChunksCoverBlocksOf16CellsAndDropEmptyOnes) {
  const Field road = field_of_cells(20, 20, [](std::size_t, std::size_t) { return true; });
  const std::vector<MeshChunk> chunks = build_mesh(road, {}, 20, 20);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].bounds, (Bounds{0.0f, 0.0f, 256.0f, 256.0f}));
  EXPECT_EQ(chunks[1].bounds, (Bounds{256.0f, 0.0f, 512.0f, 256.0f}));
  EXPECT_EQ(chunks[2].bounds, (Bounds{0.0f, 256.0f, 256.0f, 512.0f}));
  EXPECT_EQ(chunks[3].bounds, (Bounds{256.0f, 256.0f, 512.0f, 512.0f}));
  EXPECT_EQ(chunks[0].polygons.size(), 256u);
  EXPECT_EQ(chunks[1].polygons.size(), 4u * 16u);
  EXPECT_EQ(chunks[3].polygons.size(), 16u);
  // Every cell is wholly road: squares, no outline.
  for (const MeshChunk& chunk : chunks) {
    EXPECT_TRUE(chunk.edges.empty());
    for (const MeshPolygon& polygon : chunk.polygons) {
      EXPECT_EQ(polygon.points.size(), 4u);
      EXPECT_EQ(polygon.ground, GroundType::Road);
    }
  }

  // Road only in the bottom-right block: the other three are dropped.
  const Field corner = field_of_cells(20, 20, [](std::size_t c, std::size_t r) { return c >= 17 && r >= 17; });
  const std::vector<MeshChunk> corner_chunks = build_mesh(corner, {}, 20, 20);
  ASSERT_EQ(corner_chunks.size(), 1u);
  EXPECT_EQ(corner_chunks[0].bounds, (Bounds{256.0f, 256.0f, 512.0f, 512.0f}));
  EXPECT_FALSE(corner_chunks[0].edges.empty());

  const Field nothing = field_of_cells(20, 20, [](std::size_t, std::size_t) { return false; });
  EXPECT_TRUE(build_mesh(nothing, {}, 20, 20).empty());
}

TEST(BuildMesh, ShadeFollowsTheTileChequer) {
  const Field road = field_of_cells(4, 4, [](std::size_t, std::size_t) { return true; });
  const std::vector<MeshChunk> chunks = build_mesh(road, {}, 4, 4);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].polygons.size(), 16u);
  // Row by row, left to right.
  const int expected[4][4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 0}, {1, 1, 0, 0}};
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      const MeshPolygon& polygon = chunks[0].polygons[r * 4 + c];
      EXPECT_EQ(polygon.shade, expected[r][c]) << c << "," << r;
      EXPECT_EQ(polygon.points.front(), (Vector{16.0f * static_cast<float>(c), 16.0f * static_cast<float>(r)}));
    }
  }
}

TEST(BuildMesh, SurfacesFollowTheirRoadCellInGivenOrderWithoutOutlines) {
  // Two cells side by side (a grid of 3 x 2 points), all road. Mud covers the right half of the
  // second cell, ice both cells.
  Field road(3, 2, 16.0f, 256.0f);
  road.values = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  Field mud(3, 2, 16.0f, 256.0f);
  mud.values = {1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f};
  Field ice(3, 2, 16.0f, 256.0f);
  ice.values = road.values;
  const std::vector<std::pair<GroundType, Field>> surfaces = {{GroundType::Mud, mud}, {GroundType::Ice, ice}};
  const std::vector<MeshChunk> chunks = build_mesh(road, surfaces, 2, 1);
  ASSERT_EQ(chunks.size(), 1u);
  std::vector<GroundType> grounds;
  for (const MeshPolygon& polygon : chunks[0].polygons) {
    grounds.push_back(polygon.ground);
  }
  EXPECT_EQ(grounds, (std::vector<GroundType>{GroundType::Road, GroundType::Ice, GroundType::Road, GroundType::Mud,
                                              GroundType::Ice}));
  EXPECT_EQ(chunks[0].polygons[3].points,
            (std::vector<Vector>{{24.0f, 0.0f}, {32.0f, 0.0f}, {32.0f, 16.0f}, {24.0f, 16.0f}}));
  // The mud's outline crosses the second cell, but only the road's outline is kept.
  EXPECT_TRUE(chunks[0].edges.empty());
}

TEST(BuildMesh, RoadOutlineIsKept) {
  Field road(2, 2, 16.0f, 256.0f);
  road.values = {-1.0f, 3.0f, 3.0f, 3.0f};
  const std::vector<MeshChunk> chunks = build_mesh(road, {}, 1, 1);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].polygons.size(), 1u);
  EXPECT_EQ(chunks[0].polygons[0].points, (std::vector<Vector>{{0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, 4.0f}}));
  EXPECT_EQ(chunks[0].edges, (std::vector<Segment>{{Vector{4.0f, 0.0f}, Vector{0.0f, 4.0f}}}));
  EXPECT_EQ(chunks[0].bounds, (Bounds{0.0f, 0.0f, 256.0f, 256.0f}));
}

}  // namespace
}  // namespace rallox_logic
