#include "plenvas/path/dash.hpp"
#include "plenvas/path/path.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

PathCache flatten(const Path2& path) {
  Path2 copy = path;
  return *copy.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
}

PathCache line(Float2 from, Float2 to) {
  Path2 path;
  path.move_to(from);
  path.line_to(to);
  return flatten(path);
}

// The pieces of a dashed cache as lists of positions.
std::vector<std::vector<Float2>> pieces(const PathCache& cache) {
  std::vector<std::vector<Float2>> out;
  for (const Contour& c : cache.contours) {
    EXPECT_FALSE(c.closed);
    std::vector<Float2> piece;
    for (const Point& p : cache.contour_points(c)) piece.push_back(p.pos);
    out.push_back(piece);
  }
  return out;
}

TEST(DashPattern, StartsWhereTheOffsetFallsInThePattern) {
  struct Case {
    std::vector<float> dashes;
    float offset;
    float scale;
    std::vector<float> lengths;
    std::size_t index;
    float remainder;
  };
  const Case cases[] = {
      {{5}, 0, 1, {5, 5}, 0, 5},                    // an odd list is repeated once
      {{1, 2, 3}, 0, 2, {2, 4, 6, 2, 4, 6}, 0, 2},  // lengths are scaled to device pixels
      {{4, 2}, 5, 1, {4, 2}, 1, 1},                 // starts in the gap with 1 left
      {{4, 2}, -1, 1, {4, 2}, 1, 1},                // fmod(−1, 6) = −1, then 5
      {{4, 2}, 4, 1, {4, 2}, 1, 2},                 // exactly at the end of the dash
      {{4, 2}, 6, 1, {4, 2}, 0, 4},                 // a whole period
      {{4, 2}, 2.5f, 2, {8, 4}, 0, 3},              // the offset scales too
      {{4, 2}, nan, 1, {4, 2}, 0, 4},               // a non-finite offset starts at the beginning
      {{4, 2}, inf, 1, {4, 2}, 0, 4},
      {{-0.0f, 2}, 0, 1, {-0.0f, 2}, 0, -0.0f},  // −0 counts as 0
      {{0, 0, 0, 3}, 1, 1, {0, 0, 0, 3}, 3, 2},  // zero entries are stepped over
  };
  for (const Case& c : cases) {
    const std::optional<DashPattern> p = DashPattern::make(c.dashes, c.offset, c.scale);
    ASSERT_TRUE(p.has_value()) << c.offset;
    EXPECT_EQ(std::vector<float>(p->lengths().begin(), p->lengths().end()), c.lengths);
    EXPECT_EQ(p->start_index(), c.index) << c.offset;
    EXPECT_EQ(p->start_remainder(), c.remainder) << c.offset;
    EXPECT_EQ(p->index, c.index);
    EXPECT_EQ(p->remainder, c.remainder);
  }
}

TEST(DashPattern, RefusesInvalidAndVanishingPatterns) {
  struct Case {
    std::vector<float> dashes;
    float scale;
  };
  const Case cases[] = {
      {{}, 1},
      {{0, 0}, 1},
      {{4, 2}, 0},
      {{4, 2}, -1},
      {{4, 2}, nan},
      {{4, 2}, inf},
      {{-1, 2}, 1},
      {{nan, 2}, 1},
      {{inf, 2}, 1},
      // Valid lengths whose scaled total is far below a pixel: the stroke would be cut into
      // pieces nobody can see, and a long path into billions of them.
      {{1e-4f, 1e-4f}, 1},
      {{0.004f, 0.004f}, 1},
      {{1, 1}, 0.004f},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DashPattern::make(c.dashes, 0, c.scale).has_value()) << c.dashes.size() << " " << c.scale;
  }
  EXPECT_TRUE(DashPattern::make(std::vector<float>{0.005f, 0.005f}, 0, 1).has_value());
}

TEST(Dashed, CutsALineIntoThePiecesOfThePattern) {
  const PathCache cache = line({0, 0}, {10, 0});
  struct Case {
    std::vector<float> dashes;
    float offset;
    std::vector<std::vector<Float2>> expected;
  };
  const Case cases[] = {
      // Cuts at 3, 5 and 8; the line ends inside the gap [8, 10].
      {{3, 2}, 0, {{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}}},
      // Starting in the gap with 1 left of it.
      {{4, 2}, 5, {{{1, 0}, {5, 0}}, {{7, 0}, {10, 0}}}},
      // A zero-length dash is a piece of two coincident points.
      {{0, 5}, 0, {{{0, 0}, {0, 0}}, {{5, 0}, {5, 0}}}},
      // A dash longer than the line keeps the whole line.
      {{20, 1}, 0, {{{0, 0}, {10, 0}}}},
  };
  for (const Case& c : cases) {
    const std::optional<PathCache> dashed = cache.dashed(c.dashes, c.offset, 1.0f);
    ASSERT_TRUE(dashed.has_value());
    EXPECT_EQ(pieces(*dashed), c.expected) << c.dashes[0] << " offset " << c.offset;
    EXPECT_EQ(dashed->bounds, cache.bounds);
  }

  // The pieces carry fresh directions and lengths, the cut points the CORNER flag.
  const PathCache dashed = *cache.dashed(std::vector<float>{3, 2}, 0, 1.0f);
  const Point& start = dashed.points[0];
  const Point& cut = dashed.points[1];
  EXPECT_EQ(start.dpos, (Float2{1, 0}));
  EXPECT_EQ(start.len, 3.0f);
  EXPECT_EQ(cut.dpos, (Float2{-1, 0}));
  EXPECT_EQ(cut.flags, PointFlags::CORNER);

  // The scale turns user lengths into device pixels.
  EXPECT_EQ(pieces(*cache.dashed(std::vector<float>{1.5f, 1}, 0, 2.0f)),
            (std::vector<std::vector<Float2>>{{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}}));
  EXPECT_FALSE(cache.dashed(std::vector<float>{0, 0}, 0, 1.0f).has_value());
}

TEST(Dashed, DepthIsInterpolatedAlongTheSegment) {
  PathCache cache = line({0, 0}, {10, 0});
  cache.points[0].z = 0.0f;
  cache.points[1].z = 10.0f;
  const PathCache dashed = *cache.dashed(std::vector<float>{3, 2}, 0, 1.0f);
  ASSERT_EQ(dashed.points.size(), 4u);
  EXPECT_EQ(dashed.points[1].z, 3.0f);
  EXPECT_EQ(dashed.points[2].z, 5.0f);
}

TEST(Dashed, AClosedContourIsSplitAtItsStart) {
  Path2 path;
  path.rect({0, 0}, {10, 10});
  const PathCache cache = flatten(path);
  // Offset 4 into (6, 2): the first dash covers [−4, 2] around the starting corner.
  const std::vector<std::vector<Float2>> got = pieces(*cache.dashed(std::vector<float>{6, 2}, 4, 1.0f));
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got.front(), (std::vector<Float2>{{0, 0}, {0, 2}}));
  EXPECT_EQ(got.back(), (std::vector<Float2>{{4, 0}, {0, 0}}));
  // A dash running over a corner keeps the corner.
  EXPECT_EQ(got[1], (std::vector<Float2>{{0, 4}, {0, 10}, {0, 10}}));
  EXPECT_EQ(got[3], (std::vector<Float2>{{10, 10}, {10, 4}}));
}

TEST(Dashed, LongPathsWithTinyPatternsAreDrawnUndashed) {
  // 10 000 px at (1, 1): 5 000 pieces, within the limit.
  const std::optional<PathCache> fits = line({0, 0}, {10000, 0}).dashed(std::vector<float>{1, 1}, 0, 1.0f);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->contours.size(), 5000u);

  // A million pixels would make 500 000 pieces: refused instead of filling memory.
  EXPECT_FALSE(line({0, 0}, {1e6f, 0}).dashed(std::vector<float>{1, 1}, 0, 1.0f).has_value());
  // At 0.01 px, 10 000 px would make half a million pieces.
  EXPECT_FALSE(line({0, 0}, {1e4f, 0}).dashed(std::vector<float>{0.005f, 0.005f}, 0, 1.0f).has_value());
  // An infinitely long segment ends on the piece limit too.
  EXPECT_FALSE(line({0, 0}, {inf, 0}).dashed(std::vector<float>{5, 5}, 0, 1.0f).has_value());
}

TEST(Dashed, StopsWhenTheCutNoLongerMovesAlongTheSegment) {
  // A million pixels in, a gap of 0.001 px is below float precision: t + gap == t, so the
  // pattern would never get past this point.
  const PathCache cache = line({0, 0}, {3e6f, 0});
  EXPECT_FALSE(cache.dashed(std::vector<float>{1e6f, 1e-3f}, 0, 1.0f).has_value());
  // The same pattern on a path where the gap is still representable is dashed.
  EXPECT_TRUE(line({0, 0}, {10, 0}).dashed(std::vector<float>{5, 1e-3f}, 0, 1.0f).has_value());
}

TEST(Dashed, NonFiniteGeometryStaysBounded) {
  Path2 path;
  path.move_to({0, 0});
  path.line_to({nan, 5});
  path.line_to({10, 10});
  path.line_to({-inf, 0});
  const PathCache cache = flatten(path);
  // A NaN length compares false with everything, so cutting stops there and the rest of the
  // contour stays one piece.
  const std::optional<PathCache> dashed = cache.dashed(std::vector<float>{2, 1}, 0.5f, 1.0f);
  ASSERT_TRUE(dashed.has_value());
  ASSERT_EQ(dashed->contours.size(), 1u);
  EXPECT_EQ(dashed->contours[0].point_count(), 4u);
}

}  // namespace
}  // namespace plenvas
