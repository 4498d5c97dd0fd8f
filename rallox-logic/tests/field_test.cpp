#include "rallox_logic/field.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace rallox_logic {
namespace {

using planar2::Vector;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A 3 x 3 grid of 16 px cells with distinct values, so every bilinear read is checkable.
Field small_field() {
  Field field(3, 3, 16.0f, 256.0f);
  field.values = {0.0f,  16.0f, 32.0f,  //
                  8.0f,  24.0f, 40.0f,  //
                  -8.0f, -4.0f, 0.0f};
  return field;
}

TEST(Field, NewFieldIsFilledAndReadsFillOutside) {
  const Field field(4, 3, 16.0f, 256.0f);
  EXPECT_EQ(field.values, std::vector<float>(12, 256.0f));
  EXPECT_EQ(field.width, 4u);
  EXPECT_EQ(field.height, 3u);
  EXPECT_EQ(field.cell, 16.0f);
  EXPECT_EQ(field.outside, 256.0f);
}

// Large fields take over the storage of dropped ones: a new field must still read as new.
TEST(Field, NewLargeFieldAfterDroppedOnesIsFilled) {
  struct Case {
    std::size_t width;
    std::size_t height;
    float fill;
  };
  const Case cases[] = {{300, 300, 256.0f}, {301, 300, -3.0f}, {200, 150, 256.0f}, {300, 300, 7.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    {
      Field dropped(310, 310, 16.0f, 256.0f);
      std::fill(dropped.values.begin(), dropped.values.end(), -1.0f);
      Field replaced(310, 310, 16.0f, 256.0f);
      std::fill(replaced.values.begin(), replaced.values.end(), -2.0f);
      replaced = Field(20, 20, 16.0f, 256.0f);
    }
    const Field field(c.width, c.height, 16.0f, c.fill);
    EXPECT_EQ(field.values, std::vector<float>(c.width * c.height, c.fill));
    EXPECT_EQ(field.outside, c.fill);
  }
}

TEST(FieldSample, GridPointsAndBilinearValues) {
  const Field field = small_field();
  EXPECT_EQ(field.sample({0.0f, 0.0f}), 0.0f);
  EXPECT_EQ(field.sample({16.0f, 16.0f}), 24.0f);
  EXPECT_EQ(field.sample({16.0f, 0.0f}), 16.0f);
  EXPECT_EQ(field.sample({8.0f, 0.0f}), 8.0f);
  EXPECT_EQ(field.sample({0.0f, 8.0f}), 4.0f);
  // Centre of cell (0, 0): top 8, bottom 16, halfway 12.
  EXPECT_EQ(field.sample({8.0f, 8.0f}), 12.0f);
  // Cell (1, 1): top 24 -> 40, bottom -4 -> 0; at fu = 0.25, fv = 0.75.
  EXPECT_EQ(field.sample({20.0f, 28.0f}), 28.0f + (-3.0f - 28.0f) * 0.75f);
}

TEST(FieldSample, OffTheGridReadsOutside) {
  const Field field = small_field();
  const Vector outside_points[] = {
      {-0.001f, 0.0f},
      {0.0f, -0.001f},
      {-16.0f, 8.0f},
      // The last column and row of grid points read as off the grid.
      {32.0f, 8.0f},
      {8.0f, 32.0f},
      {32.0f, 32.0f},
      {100.0f, 8.0f},
      {nan, 8.0f},
      {8.0f, nan},
      {inf, 8.0f},
      {-inf, 8.0f},
  };
  for (Vector p : outside_points) {
    EXPECT_EQ(field.sample(p), 256.0f) << p.x << "," << p.y;
  }
  // Just inside the last column still interpolates.
  EXPECT_LT(field.sample({31.9f, 0.0f}), 256.0f);
}

TEST(FieldSample, MissingStoredValuesReadOutside) {
  Field field(3, 3, 16.0f, 100.0f);
  field.values = {0.0f, 0.0f, 0.0f, 0.0f};  // shorter than width * height
  // Cell (0, 1) reads indices 3 to 7; only index 3 is stored, the rest read 100.
  EXPECT_EQ(field.sample({8.0f, 16.0f}), 50.0f);
  EXPECT_EQ(field.sample({0.0f, 24.0f}), 50.0f);
}

TEST(FieldSample, EmptyGridReadsOutside) {
  const Field empty(0, 0, 16.0f, 256.0f);
  EXPECT_EQ(empty.sample({0.0f, 0.0f}), 256.0f);
  const Field one_point(1, 1, 16.0f, 256.0f);
  EXPECT_EQ(one_point.sample({0.0f, 0.0f}), 256.0f);
}

TEST(FieldGradient, PointsUphillAndIsUnit) {
  Field field(5, 5, 16.0f, 256.0f);
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t c = 0; c < 5; ++c) {
      field.values[r * 5 + c] = 3.0f * static_cast<float>(c) - 4.0f * static_cast<float>(r);
    }
  }
  const Vector g = field.gradient({32.0f, 32.0f});
  EXPECT_FLOAT_EQ(g.x, 0.6f);
  EXPECT_FLOAT_EQ(g.y, -0.8f);
}

TEST(FieldGradient, FlatRegionGivesZero) {
  const Field field(5, 5, 16.0f, -20.0f);
  EXPECT_EQ(field.gradient({32.0f, 32.0f}), (Vector{0.0f, 0.0f}));
  // Off the grid everything reads `outside`, which is flat as well.
  EXPECT_EQ(field.gradient({-500.0f, -500.0f}), (Vector{0.0f, 0.0f}));
}

TEST(FieldGradient, BorderSamplesReadOutside) {
  // A field of -10 everywhere: at x = 4 the sample at x - 8 is off the grid (256), so the
  // gradient points to the left, out of the grid.
  const Field field(5, 5, 16.0f, 256.0f);
  Field inner = field;
  std::fill(inner.values.begin(), inner.values.end(), -10.0f);
  const Vector g = inner.gradient({4.0f, 32.0f});
  EXPECT_EQ(g, (Vector{-1.0f, 0.0f}));
}

TEST(FieldGradient, NaNValuesGiveZero) {
  Field field(5, 5, 16.0f, 256.0f);
  std::fill(field.values.begin(), field.values.end(), nan);
  EXPECT_EQ(field.gradient({32.0f, 32.0f}), (Vector{0.0f, 0.0f}));
}

// The block-skipping scans must find what a plain walk finds, with values that have a sign bit
// but are not below zero (-0 and a negative NaN) placed inside and across the blocks of eight.
TEST(FieldScan, BelowZeroScansMatchAPlainWalk) {
  const float negative_nan = -nan;
  for (std::size_t length = 0; length <= 19; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::vector<float> values(length, 256.0f);
      for (std::size_t k = 0; k < length; k += 3) {
        values[k] = k % 2 == 0 ? -0.0f : negative_nan;
      }
      if (at < length) {
        values[at] = -1.5f;
      }
      for (std::size_t from = 0; from <= length; ++from) {
        std::size_t first = length;
        std::size_t last = length;
        for (std::size_t i = from; i < length; ++i) {
          if (values[i] < 0.0f) {
            first = std::min(first, i);
            last = i;
          }
        }
        EXPECT_EQ(first_below_zero(values.data(), from, length), first) << length << " " << at << " " << from;
        EXPECT_EQ(last_below_zero(values.data(), from, length), last) << length << " " << at << " " << from;
      }
    }
  }
}

// Runs found sixteen values at a time must be the runs of a plain walk: runs that start, end or
// fill a block of sixteen, runs at both ends, -0 and NaN, which are not below zero.
TEST(FieldScan, BelowZeroRunsMatchAPlainWalk) {
  const std::vector<std::array<std::size_t, 2>> patterns[] = {
      {},
      {{0, 0}},
      {{0, 15}},
      {{3, 40}},
      {{15, 16}},
      {{16, 31}},
      {{5, 7}, {9, 9}, {30, 49}},
      {{0, 49}},
      {{47, 49}},
      {{1, 14}, {17, 30}, {33, 46}},
  };
  for (const auto& pattern : patterns) {
    for (const std::size_t from : {0u, 1u, 7u}) {
      std::vector<float> values(50, 256.0f);
      values[10] = -0.0f;
      values[20] = nan;
      for (const auto& [first, last] : pattern) {
        for (std::size_t i = first; i <= last; ++i) {
          values[i] = -3.0f;
        }
      }
      std::vector<std::array<std::size_t, 2>> plain;
      for (std::size_t i = from; i < values.size(); ++i) {
        if (values[i] < 0.0f) {
          if (plain.empty() || plain.back()[1] + 1 != i) {
            plain.push_back({i, i});
          } else {
            plain.back()[1] = i;
          }
        }
      }
      std::vector<std::array<std::size_t, 2>> runs{{99, 99}};  // appended to
      append_below_zero_runs(values.data(), from, values.size(), runs);
      plain.insert(plain.begin(), {99, 99});
      EXPECT_EQ(runs, plain) << pattern.size() << " runs from " << from;
    }
  }
}

TEST(FieldStamp, VisitsTheInclusiveFloorCeilBox) {
  Field field(6, 6, 16.0f, 256.0f);
  std::vector<Vector> visited;
  field.stamp({20.0f, 1.0f, 40.0f, 16.0f}, [&](Vector p) {
    visited.push_back(p);
    return -1.0f;
  });
  // Columns floor(20/16) = 1 to ceil(40/16) = 3, rows 0 to 1, row by row.
  const std::vector<Vector> expected = {{16, 0}, {32, 0}, {48, 0}, {16, 16}, {32, 16}, {48, 16}};
  EXPECT_EQ(visited, expected);
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t c = 0; c < 6; ++c) {
      const bool in_box = c >= 1 && c <= 3 && r <= 1;
      EXPECT_EQ(field.values[r * 6 + c], in_box ? -1.0f : 256.0f) << c << "," << r;
    }
  }
}

TEST(FieldStamp, NegativeStartBeginsAtZeroAndEndIsCutToTheGrid) {
  Field field(3, 3, 16.0f, 256.0f);
  int visits = 0;
  field.stamp({-1000.0f, -5.0f, 1e30f, inf}, [&](Vector) {
    ++visits;
    return 1.0f;
  });
  EXPECT_EQ(visits, 9);
  EXPECT_EQ(field.values, std::vector<float>(9, 1.0f));
}

TEST(FieldStamp, BoundsOffTheGrid) {
  struct Case {
    Bounds bounds;
    int visits;
  };
  const Case cases[] = {
      {{100.0f, 0.0f, 200.0f, 10.0f}, 0},  // right of the grid
      {{0.0f, 100.0f, 10.0f, 200.0f}, 0},  // below it
      // Ends before the grid are made non-negative too, so only grid point (0, 0) is left.
      {{-300.0f, -300.0f, -100.0f, -50.0f}, 1},
      {{nan, nan, nan, nan}, 1},
  };
  for (const Case& c : cases) {
    Field field(3, 3, 16.0f, 256.0f);
    int visits = 0;
    field.stamp(c.bounds, [&](Vector p) {
      ++visits;
      EXPECT_EQ(p, (Vector{0.0f, 0.0f}));
      return 300.0f;
    });
    EXPECT_EQ(visits, c.visits) << c.bounds.min_x << "," << c.bounds.min_y;
    EXPECT_EQ(field.values, std::vector<float>(9, 256.0f));
  }
  Field empty(0, 0, 16.0f, 256.0f);
  empty.stamp({0.0f, 0.0f, 100.0f, 100.0f}, [](Vector) {
    ADD_FAILURE() << "an empty grid has no points to visit";
    return 0.0f;
  });
}

TEST(FieldStamp, MergesAsUnionAndNeverRaises) {
  Field field(2, 1, 16.0f, 256.0f);
  field.values = {-5.0f, 10.0f};
  const Bounds all{0.0f, 0.0f, 16.0f, 0.0f};
  field.stamp(all, [](Vector) { return 1000.0f; });  // beyond outside: no change
  EXPECT_EQ(field.values, (std::vector<float>{-5.0f, 10.0f}));
  field.stamp(all, [](Vector) { return 3.0f; });  // lowers only where smaller
  EXPECT_EQ(field.values, (std::vector<float>{-5.0f, 3.0f}));
  field.stamp(all, [](Vector) { return nan; });  // a NaN distance counts as outside
  EXPECT_EQ(field.values, (std::vector<float>{-5.0f, 3.0f}));
  field.stamp(all, [](Vector p) { return p.x == 0.0f ? -7.0f : 0.0f; });
  EXPECT_EQ(field.values, (std::vector<float>{-7.0f, 0.0f}));
}

TEST(FieldStamp, ValuesAboveOutsideAreCappedAtOutside) {
  Field field(2, 1, 16.0f, 256.0f);
  field.values = {300.0f, 256.0f};  // a hand-made value above outside
  field.stamp({0.0f, 0.0f, 16.0f, 0.0f}, [](Vector) { return inf; });
  EXPECT_EQ(field.values, (std::vector<float>{256.0f, 256.0f}));
}

TEST(FieldIntersect, ElementwiseMaxOverCommonPrefix) {
  Field field(4, 1, 16.0f, 256.0f);
  field.values = {-5.0f, -5.0f, 2.0f, -1.0f};
  Field other(3, 1, 16.0f, 256.0f);
  other.values = {-9.0f, 1.0f, nan};
  field.intersect(other);
  EXPECT_EQ(field.values[0], -5.0f);
  EXPECT_EQ(field.values[1], 1.0f);
  EXPECT_EQ(field.values[2], 2.0f);   // NaN in other leaves the value
  EXPECT_EQ(field.values[3], -1.0f);  // beyond the other's values: untouched

  Field shorter(2, 1, 16.0f, 256.0f);
  shorter.values = {-1.0f, -1.0f};
  Field longer(4, 1, 16.0f, 256.0f);
  longer.values = {0.0f, -3.0f, 7.0f, 7.0f};
  shorter.intersect(longer);
  EXPECT_EQ(shorter.values, (std::vector<float>{0.0f, -1.0f}));
}

// Over a stamp range: the whole-field intersection inside the range, nothing outside it, four
// values at a time where it can and one by one at the row ends and past the other's values.
TEST(FieldIntersect, OverARangeOnly) {
  struct Case {
    std::array<std::size_t, 4> range;  // first column, first row, last column, last row
    std::size_t other_values;
  };
  const Case cases[] = {
      {{0, 0, 12, 4}, 65}, {{1, 1, 10, 3}, 65}, {{3, 2, 3, 2}, 65}, {{2, 0, 11, 4}, 50}, {{0, 4, 12, 4}, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.range[0] << " " << c.range[1] << " " << c.range[2] << " " << c.range[3]
                                      << " of " << c.other_values);
    Field field(13, 5, 16.0f, 256.0f);
    Field other(13, 5, 16.0f, 256.0f);
    other.values.resize(c.other_values);
    for (std::size_t i = 0; i < field.values.size(); ++i) {
      field.values[i] = static_cast<float>(i % 9) - 4.0f;
    }
    for (std::size_t i = 0; i < other.values.size(); ++i) {
      other.values[i] = i % 11 == 0 ? nan : static_cast<float>(i % 7) - 3.0f;
    }
    Field expected = field;
    expected.intersect(other);
    const Field before = field;
    field.intersect(other, c.range);
    const auto [c0, r0, c1, r1] = c.range;
    for (std::size_t r = 0; r < 5; ++r) {
      for (std::size_t col = 0; col < 13; ++col) {
        const std::size_t i = r * 13 + col;
        const bool inside = r >= r0 && r <= r1 && col >= c0 && col <= c1;
        EXPECT_EQ(field.values[i], inside ? expected.values[i] : before.values[i]) << col << ", " << r;
      }
    }
  }
}

// A 2 x 2 grid of one 16 px cell at the origin, corners given clockwise from top-left.
Field one_cell(float top_left, float top_right, float bottom_right, float bottom_left) {
  Field field(2, 2, 16.0f, 256.0f);
  field.values = {top_left, top_right, bottom_left, bottom_right};
  return field;
}

using Polygon = std::vector<Vector>;

TEST(FieldCellShape, SingleInsideCorner) {
  const CellShape shape = one_cell(-1.0f, 3.0f, 3.0f, 3.0f).cell_shape(0, 0);
  ASSERT_EQ(shape.polygons.size(), 1u);
  EXPECT_EQ(shape.polygons[0], (Polygon{{0, 0}, {4, 0}, {0, 4}}));
  ASSERT_EQ(shape.edges.size(), 1u);
  EXPECT_EQ(shape.edges[0], (Segment{Vector{4, 0}, Vector{0, 4}}));
}

TEST(FieldCellShape, SaddleWithCentreInside) {
  const CellShape shape = one_cell(-3.0f, 1.0f, -3.0f, 1.0f).cell_shape(0, 0);
  ASSERT_EQ(shape.polygons.size(), 1u);
  EXPECT_EQ(shape.polygons[0], (Polygon{{0, 0}, {12, 0}, {16, 4}, {16, 16}, {4, 16}, {0, 12}}));
  ASSERT_EQ(shape.edges.size(), 2u);
  EXPECT_EQ(shape.edges[0], (Segment{Vector{12, 0}, Vector{16, 4}}));
  EXPECT_EQ(shape.edges[1], (Segment{Vector{4, 16}, Vector{0, 12}}));
}

TEST(FieldCellShape, SaddleWithCentreOutside) {
  const CellShape shape = one_cell(-1.0f, 3.0f, -1.0f, 3.0f).cell_shape(0, 0);
  ASSERT_EQ(shape.polygons.size(), 2u);
  EXPECT_EQ(shape.polygons[0], (Polygon{{0, 4}, {0, 0}, {4, 0}}));
  EXPECT_EQ(shape.polygons[1], (Polygon{{16, 12}, {16, 16}, {12, 16}}));
  ASSERT_EQ(shape.edges.size(), 2u);
  EXPECT_EQ(shape.edges[0], (Segment{Vector{0, 4}, Vector{4, 0}}));
  EXPECT_EQ(shape.edges[1], (Segment{Vector{16, 12}, Vector{12, 16}}));
}

TEST(FieldCellShape, SaddleSummingToExactlyZeroGivesTwoTriangles) {
  // Top-right and bottom-left inside; the sum is 0, so the centre is outside.
  const CellShape shape = one_cell(2.0f, -2.0f, 2.0f, -2.0f).cell_shape(0, 0);
  ASSERT_EQ(shape.polygons.size(), 2u);
  EXPECT_EQ(shape.polygons[0], (Polygon{{8, 0}, {16, 0}, {16, 8}}));
  EXPECT_EQ(shape.polygons[1], (Polygon{{8, 16}, {0, 16}, {0, 8}}));
  ASSERT_EQ(shape.edges.size(), 2u);
  EXPECT_EQ(shape.edges[0], (Segment{Vector{8, 0}, Vector{16, 8}}));
  EXPECT_EQ(shape.edges[1], (Segment{Vector{8, 16}, Vector{0, 8}}));
}

TEST(FieldCellShape, HalfCellAndZeroCornersCountAsOutside) {
  // Left half inside; corners of exactly 0 are outside, so the crossing sits on the corner.
  const CellShape shape = one_cell(-2.0f, 2.0f, 0.0f, -2.0f).cell_shape(0, 0);
  ASSERT_EQ(shape.polygons.size(), 1u);
  EXPECT_EQ(shape.polygons[0], (Polygon{{0, 0}, {8, 0}, {16, 16}, {0, 16}}));
  ASSERT_EQ(shape.edges.size(), 1u);
  EXPECT_EQ(shape.edges[0], (Segment{Vector{8, 0}, Vector{16, 16}}));
}

TEST(FieldCellShape, FullEmptyAndOutOfGridCells) {
  const CellShape full = one_cell(-1.0f, -2.0f, -3.0f, -4.0f).cell_shape(0, 0);
  ASSERT_EQ(full.polygons.size(), 1u);
  EXPECT_EQ(full.polygons[0], (Polygon{{0, 0}, {16, 0}, {16, 16}, {0, 16}}));
  EXPECT_TRUE(full.edges.empty());

  const CellShape empty = one_cell(0.0f, 1.0f, 2.0f, 0.0f).cell_shape(0, 0);
  EXPECT_TRUE(empty.polygons.empty());
  EXPECT_TRUE(empty.edges.empty());

  Field inside(3, 3, 16.0f, -1.0f);
  EXPECT_EQ(inside.cell_shape(1, 1).polygons.size(), 1u);
  EXPECT_TRUE(inside.cell_shape(2, 0).polygons.empty());  // last column of grid points
  EXPECT_TRUE(inside.cell_shape(0, 2).polygons.empty());  // last row
  EXPECT_TRUE(inside.cell_shape(7, 7).polygons.empty());
}

TEST(FieldCellShape, CellsAwayFromTheOriginUseTheirPosition) {
  Field field(3, 3, 16.0f, 5.0f);
  field.values[1 * 3 + 1] = -1.0f;  // grid point (1, 1) is top-left of cell (1, 1)
  const CellShape shape = field.cell_shape(1, 1);
  ASSERT_EQ(shape.polygons.size(), 1u);
  const float t0 = -1.0f / (-1.0f - 5.0f);
  const float t3 = 5.0f / (5.0f - -1.0f);
  EXPECT_EQ(shape.polygons[0],
            (Polygon{{16, 16}, {16.0f + (32.0f - 16.0f) * t0, 16}, {16, 32.0f + (16.0f - 32.0f) * t3}}));
}

}  // namespace
}  // namespace rallox_logic
