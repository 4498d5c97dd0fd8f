// Where the GPU back end's batcher puts draws: a draw joins a batch only when no draw it would
// move ahead of can share a pixel with it.

#include "plenvas/renderer/batching.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace plenvas {
namespace {

struct Placed {
  std::uint32_t kind;
  Bounds bounds;
  std::size_t batch;  // expected
};

struct Scenario {
  const char* name;
  bool merge;
  std::vector<Placed> draws;
};

constexpr Bounds left{0, 0, 10, 10};
constexpr Bounds right{20, 0, 30, 10};
constexpr Bounds far_right{40, 0, 50, 10};
constexpr Bounds touching_left{10, 10, 20, 20};  // shares the corner (10, 10) with `left`
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class Batcher : public ::testing::TestWithParam<Scenario> {};

TEST_P(Batcher, PlacesEachDrawInTheFirstBatchItMayJoin) {
  const Scenario& s = GetParam();
  DrawBatcher batcher;
  batcher.reset(64, 64, s.merge);
  for (std::size_t i = 0; i < s.draws.size(); ++i) {
    const Placed& d = s.draws[i];
    EXPECT_EQ(batcher.place(d.kind, d.bounds), d.batch) << "draw " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Batcher,
    ::testing::Values(
        Scenario{"apart_same_kind_merge", true, {{0, left, 0}, {0, right, 0}, {0, far_right, 0}}},
        // Overlapping draws of one kind follow each other at the end of the same batch.
        Scenario{"overlapping_same_kind_in_order", true, {{0, left, 0}, {0, left, 0}}},
        // The third draw may not move ahead of the second, which it overlaps.
        Scenario{"no_jump_over_an_overlap", true, {{0, left, 0}, {1, left, 1}, {0, left, 2}}},
        // Apart from the second draw it joins the first batch.
        Scenario{"jump_over_a_draw_apart", true, {{0, left, 0}, {1, left, 1}, {0, right, 0}}},
        Scenario{"touching_edges_overlap", true, {{0, left, 0}, {1, left, 1}, {0, touching_left, 2}}},
        // Batches of kind 0 at 0 and 2; a draw over batch 1 may only reach batch 2.
        Scenario{"earliest_reachable_batch", true, {{0, left, 0}, {1, right, 1}, {0, right, 2}, {0, right, 2}}},
        // Bounds of vertices that are not finite.
        Scenario{"unbounded_touches_everything",
                 true,
                 {{0, left, 0}, {1, Bounds{-inf, -inf, inf, inf}, 1}, {0, far_right, 2}}},
        Scenario{"outside_the_target_still_ordered",
                 true,
                 {{0, Bounds{-50, -50, -40, -40}, 0},
                  {1, Bounds{-45, -45, -35, -35}, 1},
                  {0, Bounds{-42, -42, -41, -41}, 2}}},
        Scenario{"without_merging_each_its_own", false, {{0, left, 0}, {0, right, 1}, {0, left, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundsGrid, LargestNumberAmongTouchingBounds) {
  BoundsGrid grid;
  grid.reset(256, 256);
  EXPECT_FALSE(grid.largest_touching(left));
  grid.file(left, 3);
  grid.file(Bounds{0, 100, 200, 110}, 7);  // spans several tiles
  grid.file(right, 1);
  EXPECT_EQ(grid.largest_touching(Bounds{5, 5, 25, 6}), 3u);
  EXPECT_EQ(grid.largest_touching(Bounds{150, 105, 151, 106}), 7u);
  EXPECT_FALSE(grid.largest_touching(Bounds{100, 20, 120, 30}));
}

// Draws of one command ask for and file the same bounds one after another, in rising and
// falling numbers, among bounds that do not touch themselves: every answer must be the largest
// number among all filed bounds that touch the asked ones.
TEST(BoundsGrid, RepeatedBoundsGetTheAnswerOfAllFiledOnes) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const std::array<Bounds, 6> shapes = {Bounds{10, 10, 20, 20},   Bounds{15, 15, 300, 40},
                                        Bounds{200, 5, 250, 250}, Bounds{30, 30, 20, 35},  // no width
                                        Bounds{nan, 0, 5, 5},     Bounds{-0.0f, 0, 0, 0}};
  struct Filed {
    Bounds bounds;
    std::size_t number;
  };
  const auto touch = [](const Bounds& a, const Bounds& b) {
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
  };
  BoundsGrid grid;
  grid.reset(256, 256);
  std::vector<Filed> filed;
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  for (int step = 0; step < 400; ++step) {
    const Bounds& b = shapes[next(static_cast<std::uint32_t>(shapes.size()))];
    for (std::uint32_t draw = 0, draws = 1 + next(3); draw < draws; ++draw) {
      std::optional<std::size_t> expected;
      for (const Filed& f : filed) {
        if (touch(f.bounds, b) && (!expected || f.number > *expected)) expected = f.number;
      }
      ASSERT_EQ(grid.largest_touching(b), expected) << "step " << step << " draw " << draw;
      const std::size_t number = next(20);
      grid.file(b, number);
      filed.push_back({b, number});
    }
  }
}

TEST(VertexBounds, HoldEveryCornerAndReachEverywhereForANaN) {
  const VertexArray verts = {{1, 5, 0, 0}, {-2, 3, 0, 0}, {4, -1, 0, 0}};
  const Bounds b = vertex_bounds(verts);
  EXPECT_EQ(b.minx, -2);
  EXPECT_EQ(b.miny, -1);
  EXPECT_EQ(b.maxx, 4);
  EXPECT_EQ(b.maxy, 5);

  const VertexArray with_nan = {{1, 5, 0, 0}, {3, nan, 0, 0}};
  const Bounds all = vertex_bounds(with_nan);
  EXPECT_TRUE(all.minx == -inf && all.miny == -inf && all.maxx == inf && all.maxy == inf);

  const VertexArray with_infinity = {{1, 5, 0, 0}, {inf, 3, 0, 0}};
  const Bounds wide = vertex_bounds(with_infinity);
  EXPECT_EQ(wide.minx, 1);
  EXPECT_EQ(wide.maxx, inf);
  EXPECT_EQ(wide.maxy, 5);
}

// Every lane of the quick form, and its tail, against the plain loop, bit for bit: which zero
// it keeps when both signs occur, infinities, a NaN in x or y anywhere, and NaNs in z, u and v,
// which change nothing. Vertices come from a fixed pseudo-random sequence over few values, so that
// ties are common; one value set in three holds no negative number, one no positive.
TEST(VertexBounds, TheQuickFormGivesThePlainFormsBits) {
  const std::vector<float> value_sets[] = {
      {0.0f, -0.0f, 1.0f, 2.5f, inf},
      {0.0f, -0.0f, -1.0f, -2.5f, -inf},
      {0.0f, -0.0f, 1.5f, -2.0f, 7.0f, inf, -inf, 3.0f},
  };
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const auto bits = [](const Bounds& b) { return std::bit_cast<std::array<std::uint32_t, 4>>(b); };
  int nan_rounds = 0;
  for (std::size_t n = 0; n <= 40; ++n) {
    for (int round = 0; round < 60; ++round) {
      const std::vector<float>& values = value_sets[round % 3];
      const auto pick = [&] { return values[next() % values.size()]; };
      VertexArray verts(n);
      for (Vertex& v : verts) {
        v = Vertex(pick(), pick(), next() % 8 == 0 ? nan : 0.5f, next() % 8 == 0 ? nan : 1.0f);
        if (next() % 8 == 0) v.z = nan;
        if (next() % 300 == 0) (next() % 2 == 0 ? v.x : v.y) = nan;
      }
      const Bounds plain = vertex_bounds(verts);
      nan_rounds += plain.minx == -inf && plain.maxy == inf;
      EXPECT_EQ(bits(quick_vertex_bounds(verts)), bits(plain)) << n << " vertices, round " << round;
    }
  }
  EXPECT_GT(nan_rounds, 20);  // the sequence does reach the NaN rule
}

// The ranges of each drawable, then the triangles; a range reaching past the vertices, like an
// empty one, adds nothing.
TEST(CommandBounds, JoinTheBoundsOfTheRangesThatFit) {
  const VertexArray verts = {{0, 1, 0, 0}, {10, 5, 0, 0}, {-3, 2, 0, 0}, {4, 20, 0, 0}, {6, -7, 0, 0}};
  Command cmd(CommandType{CommandType::Stroke{}});
  EXPECT_EQ(command_bounds(verts, cmd), (Bounds{inf, inf, -inf, -inf}));
  cmd.drawables.push_back(Drawable{VertexRange{0, 2}, VertexRange{2, 1}});
  cmd.drawables.push_back(Drawable{VertexRange{4, 0}, VertexRange{4, 2}});
  cmd.triangles_verts = VertexRange{3, 1};
  EXPECT_EQ(command_bounds(verts, cmd), (Bounds{-3, 1, 10, 20}));
  cmd.drawables[1].stroke_verts = VertexRange{4, 1};
  EXPECT_EQ(command_bounds(verts, cmd), (Bounds{-3, -7, 10, 20}));
}

TEST(MergedIndices, PiecesAreStripsBetweenRestarts) {
  std::vector<std::uint32_t> out;
  append_strip(out, 10, 4);
  append_strip(out, 30, 2);  // no triangle
  append_strip(out, 20, 3);
  const std::vector<std::uint32_t> expected = {10, 11, 12, 13, restart_index, 20, 21, 22, restart_index};
  EXPECT_EQ(out, expected);
}

// The corners in the order GL gives a strip's triangles: odd ones turned round.
TEST(MergedIndices, PiecesAreTrianglesOfAList) {
  std::vector<std::uint32_t> out;
  append_strip_as_list(out, 10, 5);
  append_list(out, 20, 7);           // two whole triangles; the seventh vertex is ignored
  append_strip_as_list(out, 30, 2);  // no triangle
  const std::vector<std::uint32_t> expected = {10, 11, 12, 12, 11, 13, 12, 13, 14, 20, 21, 22, 23, 24, 25};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace plenvas
