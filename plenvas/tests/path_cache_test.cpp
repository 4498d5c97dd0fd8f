#include "plenvas/format.hpp"
#include "plenvas/path/cache.hpp"
#include "plenvas/path/path.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

PathCache flatten(Path2& path, const Transform2D& t = Transform2D::identity(), float tess_tol = 0.25f,
                  float dist_tol = 0.01f) {
  return *path.cache(t, tess_tol, dist_tol, 0.0f);
}

std::vector<Float2> positions(const PathCache& cache, const Contour& contour) {
  std::vector<Float2> out;
  for (const Point& p : cache.contour_points(contour)) out.push_back(p.pos);
  return out;
}

TEST(Flattening, RectIsOneConvexCounterClockwiseContour) {
  Path2 path;
  path.rect({10, 20}, {30, 40});
  PathCache cache = flatten(path);
  ASSERT_EQ(cache.contours.size(), 1u);
  const Contour& c = cache.contours[0];
  EXPECT_TRUE(c.closed);
  EXPECT_EQ(positions(cache, c), (std::vector<Float2>{{10, 20}, {10, 60}, {40, 60}, {40, 20}}));
  EXPECT_GT(PathCache::polygon_area(cache.contour_points(c)), 0.0f);
  EXPECT_EQ(cache.bounds, (Bounds{10, 20, 40, 60}));
  EXPECT_EQ(cache.points[0].dpos, (Float2{0, 1}));
  EXPECT_EQ(cache.points[0].len, 40.0f);
  EXPECT_EQ(cache.points[3].dpos, (Float2{-1, 0}));  // the last point's direction wraps to the first
  EXPECT_EQ(c.convexity, Convexity::Unknown);

  cache.calculate_joins(1.0f, LineJoin::Miter, 2.4f);
  for (const Point& p : cache.contour_points(c)) {
    EXPECT_EQ(p.flags, PointFlags::CORNER | PointFlags::LEFT) << p.flags.debug_string();
    // Miter direction of a right angle, scaled by 1/dmr2: (±1, ±1).
    EXPECT_FLOAT_EQ(std::fabs(p.dmpos[0]), 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(p.dmpos[1]), 1.0f);
  }
  EXPECT_EQ(c.convexity, Convexity::Convex);
  EXPECT_EQ(cache.contours[0].bevel, 0u);
}

TEST(Flattening, JoinsBevelCounts) {
  struct Case {
    float w;
    LineJoin join;
    float miter_limit;
    PointFlags flags;  // of every corner of a 2×2 square
    std::size_t bevel;
  };
  const Case cases[] = {
      {1.0f, LineJoin::Miter, 2.4f, PointFlags::CORNER | PointFlags::LEFT, 0},
      {1.0f, LineJoin::Miter, 1.0f, PointFlags::CORNER | PointFlags::LEFT | PointFlags::BEVEL, 0},
      {1.0f, LineJoin::Bevel, 10.0f, PointFlags::CORNER | PointFlags::LEFT | PointFlags::BEVEL, 0},
      {10.0f, LineJoin::Miter, 2.4f, PointFlags::CORNER | PointFlags::LEFT | PointFlags::INNERBEVEL, 0},
      {10.0f, LineJoin::Round, 2.4f, PointFlags::CORNER | PointFlags::LEFT | PointFlags::BEVEL | PointFlags::INNERBEVEL,
       4},
  };
  for (const Case& c : cases) {
    Path2 path;
    path.rect({0, 0}, {2, 2});
    PathCache cache = flatten(path);
    cache.calculate_joins(c.w, c.join, c.miter_limit);
    for (const Point& p : cache.points) EXPECT_EQ(p.flags, c.flags) << c.w << " " << p.flags.debug_string();
    EXPECT_EQ(cache.contours[0].bevel, c.bevel) << c.w;
  }
}

Path2 pentagram() {
  Path2 path;
  constexpr float pi = std::numbers::pi_v<float>;
  for (int i = 0; i < 5; ++i) {
    const float angle = -pi / 2 + static_cast<float>(i * 2) * (2 * pi / 5);
    const Float2 p{100 + 50 * std::cos(angle), 100 + 50 * std::sin(angle)};
    if (i == 0) {
      path.move_to(p);
    } else {
      path.line_to(p);
    }
  }
  path.close();
  return path;
}

TEST(Flattening, PentagramIsConcaveAndFillRulesDiffer) {
  Path2 path = pentagram();
  PathCache cache = flatten(path);
  cache.calculate_joins(1.0f, LineJoin::Miter, 2.4f);
  ASSERT_EQ(cache.contours.size(), 1u);
  EXPECT_EQ(cache.contours[0].convexity, Convexity::Concave);
  EXPECT_TRUE(cache.contains_point(100, 100, FillRule::NonZero));
  EXPECT_FALSE(cache.contains_point(100, 100, FillRule::EvenOdd));
  // A tip is inside under both rules, a point outside under neither.
  EXPECT_TRUE(cache.contains_point(100, 56, FillRule::EvenOdd));
  EXPECT_TRUE(cache.contains_point(100, 56, FillRule::NonZero));
  EXPECT_FALSE(cache.contains_point(60, 60, FillRule::NonZero));
  EXPECT_FALSE(cache.contains_point(NAN, 100, FillRule::NonZero));
}

TEST(Flattening, ConvexityNeedsOnlyLeftTurnsAndTwoReversals) {
  Path2 clockwise;  // right turns only
  clockwise.move_to({0, 0});
  clockwise.line_to({10, 0});
  clockwise.line_to({10, 10});
  clockwise.line_to({0, 10});
  PathCache cw = flatten(clockwise);
  cw.calculate_joins(1.0f, LineJoin::Miter, 2.4f);
  EXPECT_EQ(cw.contours[0].convexity, Convexity::Concave);

  Path2 collinear;  // a point in the middle of an edge turns neither way
  collinear.move_to({0, 0});
  collinear.line_to({0, 10});
  collinear.line_to({10, 10});
  collinear.line_to({10, 5});
  collinear.line_to({10, 0});
  PathCache col = flatten(collinear);
  col.calculate_joins(1.0f, LineJoin::Miter, 2.4f);
  EXPECT_EQ(col.contours[0].convexity, Convexity::Concave);

  Path2 round;
  round.ellipse({50, 50}, {30, 20});
  PathCache ellipse = flatten(round);
  ellipse.calculate_joins(1.0f, LineJoin::Miter, 2.4f);
  EXPECT_EQ(ellipse.contours[0].convexity, Convexity::Convex);
}

TEST(Flattening, Cubics) {
  // Collinear and evenly spaced: flat at once, only the end point.
  Path2 straight;
  straight.move_to(0, 0);
  straight.curve_to(1, 0, 2, 0, 3, 0);
  straight.line_to(3, 3);
  PathCache s = flatten(straight);
  EXPECT_EQ(positions(s, s.contours[0]), (std::vector<Float2>{{0, 0}, {3, 0}, {3, 3}}));
  EXPECT_EQ(s.points[1].flags, PointFlags::CORNER);

  // A curve that never passes the flatness test (tolerance 0) stops at the deepest level with
  // 1024 segments, and still ends at its end point so the next segment starts there.
  PathCache deep;
  deep.add_contour();
  deep.add_point(0, 0, 0, PointFlags::CORNER, 0.0f);
  deep.tesselate_bezier({0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}, 0, PointFlags::CORNER, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(deep.points.size(), 1u + 1024u);
  EXPECT_EQ(deep.points.back().pos, (Float2{100, 0}));
  EXPECT_EQ(deep.points.back().flags, PointFlags::CORNER);
  for (std::size_t i = 1; i + 1 < deep.points.size(); ++i) ASSERT_TRUE(deep.points[i].flags.empty());

  // NaN coordinates add nothing.
  PathCache nan;
  nan.add_contour();
  nan.add_point(0, 0, 0, PointFlags::CORNER, 0.01f);
  nan.tesselate_bezier({NAN, NAN, 0}, {NAN, NAN, 0}, {NAN, NAN, 0}, {NAN, NAN, 0}, 0, PointFlags::CORNER, 0.25f, 0.01f,
                       0.0f);
  EXPECT_EQ(nan.points.size(), 1u);

  // In 3D, depth weighs into the flatness test through z_scale.
  PathCache flat_z;
  flat_z.add_contour();
  flat_z.tesselate_bezier({0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, 0, PointFlags::CORNER, 0.25f, 0.01f, 0.0f);
  PathCache deep_z;
  deep_z.add_contour();
  deep_z.tesselate_bezier({0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, 0, PointFlags::CORNER, 0.25f, 0.01f, 10.0f);
  EXPECT_EQ(flat_z.points.size(), 1u);
  EXPECT_GT(deep_z.points.size(), 1u);
}

TEST(Flattening, VerbEdgeCases) {
  {  // A cubic as the first verb is ignored.
    Path2 p;
    p.append(std::vector<PackedVerb>{PackedVerb::BezierTo, PackedVerb::MoveTo, PackedVerb::LineTo},
             std::vector<Float2>{{1, 1}, {2, 2}, {3, 3}, {0, 0}, {5, 0}});
    PathCache c = flatten(p);
    EXPECT_EQ(c.points.size(), 2u);
  }
  {  // After Close a cubic continues from the last flattened point.
    Path2 p;
    p.move_to(0, 0);
    p.line_to(10, 0);
    p.line_to(10, 10);
    p.close();
    p.curve_to(10, 11, 10, 12, 10, 13);
    PathCache c = flatten(p);
    ASSERT_EQ(c.contours.size(), 1u);
    EXPECT_EQ(positions(c, c.contours[0]).back(), (Float2{10, 13}));
  }
  {  // MoveTo followed by MoveTo: the lone first point is dropped.
    Path2 p;
    p.move_to({1, 1});
    p.move_to({5, 5});
    p.line_to({9, 5});
    PathCache c = flatten(p);
    ASSERT_EQ(c.contours.size(), 1u);
    EXPECT_EQ(positions(c, c.contours[0]), (std::vector<Float2>{{5, 5}, {9, 5}}));
    EXPECT_EQ(c.bounds, (Bounds{5, 5, 9, 5}));
  }
  {  // Returning to the first point closes the contour without Close.
    Path2 p;
    p.move_to({0, 0});
    p.line_to({10, 0});
    p.line_to({10, 10});
    p.line_to({0.005f, 0});
    PathCache c = flatten(p);
    EXPECT_TRUE(c.contours[0].closed);
    EXPECT_EQ(c.contours[0].point_count(), 3u);
  }
  {  // Points closer than dist_tol merge, keeping the union of their flags.
    PathCache c;
    c.add_point(1, 1, 0, PointFlags::CORNER, 0.01f);  // no contour: nothing
    EXPECT_TRUE(c.points.empty());
    c.add_contour();
    c.add_point(0, 0, 0, PointFlags::CORNER, 0.01f);
    c.add_point(0.005f, 0, 0, PointFlags::BEVEL, 0.01f);
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].flags, PointFlags::CORNER | PointFlags::BEVEL);
  }
  {  // Solidity and Close without a contour are ignored.
    Path2 p;
    p.append(std::vector<PackedVerb>{PackedVerb::Hole, PackedVerb::Close}, std::vector<Float2>{});
    EXPECT_TRUE(flatten(p).contours.empty());
  }
}

TEST(Flattening, WindingFollowsSolidity) {
  Path2 p;
  p.rect({0, 0}, {100, 100});
  p.append(std::vector<PackedVerb>{PackedVerb::Solid}, std::vector<Float2>{});
  p.rect({25, 25}, {50, 50});
  p.append(std::vector<PackedVerb>{PackedVerb::Hole}, std::vector<Float2>{});
  // Drawn clockwise but asked to be solid.
  p.move_to({200, 0});
  p.line_to({300, 0});
  p.line_to({300, 100});
  p.append(std::vector<PackedVerb>{PackedVerb::Solid}, std::vector<Float2>{});
  PathCache c = flatten(p);
  ASSERT_EQ(c.contours.size(), 3u);
  EXPECT_GT(PathCache::polygon_area(c.contour_points(c.contours[0])), 0.0f);
  EXPECT_LT(PathCache::polygon_area(c.contour_points(c.contours[1])), 0.0f);
  EXPECT_GT(PathCache::polygon_area(c.contour_points(c.contours[2])), 0.0f);
  EXPECT_EQ(positions(c, c.contours[2]).front(), (Float2{300, 100}));

  // A point in the hole is still inside the contour around it.
  EXPECT_TRUE(c.contains_point(50, 50, FillRule::NonZero));
  EXPECT_TRUE(c.contains_point(50, 50, FillRule::EvenOdd));
  EXPECT_FALSE(c.contains_point(150, 50, FillRule::NonZero));
}

TEST(Flattening, ReverseUnorientedContours) {
  Path2 p;
  p.rect({0, 0}, {10, 10});
  p.rect({20, 0}, {10, 10});
  p.append(std::vector<PackedVerb>{PackedVerb::Solid}, std::vector<Float2>{});
  PathCache c = flatten(p);
  c.reverse_unoriented_contours();
  EXPECT_EQ(positions(c, c.contours[0]), (std::vector<Float2>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  EXPECT_EQ(c.points[0].dpos, (Float2{0, 1}));
  EXPECT_EQ(positions(c, c.contours[1]).front(), (Float2{20, 0}));
}

// The bits of each point's direction and distance, so that a zero of the other sign or another
// NaN counts as a difference.
std::vector<std::array<std::uint32_t, 3>> direction_bits(const PathCache& cache) {
  std::vector<std::array<std::uint32_t, 3>> out;
  for (const Point& p : cache.points) {
    out.push_back({std::bit_cast<std::uint32_t>(p.dpos[0]), std::bit_cast<std::uint32_t>(p.dpos[1]),
                   std::bit_cast<std::uint32_t>(p.len)});
  }
  return out;
}

TEST(Flattening, ReversingGivesTheDirectionsComputedAfresh) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<Float2>> contours = {
      {{0, 0}, {0, 10}, {10, 10}, {10, 0}},                     // axis-aligned edges: zero components
      {{0.1f, 0.3f}, {7.7f, -2.9f}, {3.3f, 5.1f}},              // no zero components
      {{0, 0}, {0, 0}, {5, 0}, {5, 5e-7f}},                     // zero and tiny segments, left unnormalised
      {{1, 2}, {nan, 3}, {4, nan}, {1e38f, -1e38f}, {inf, 0}},  // NaNs, overflow and infinity
      {{-3, 4}},
  };
  for (const std::vector<Float2>& contour : contours) {
    PathCache cache;
    cache.add_contour();
    // Points set directly, so that none are merged or dropped.
    for (const Float2& p : contour) {
      Point point;
      point.pos = p;
      cache.points.push_back(point);
    }
    cache.contours[0].point_range = {0, cache.points.size()};
    compute_directions(cache.points);

    PathCache expected = cache;
    std::reverse(expected.points.begin(), expected.points.end());
    compute_directions(expected.points);

    cache.reverse_unoriented_contours();
    EXPECT_EQ(direction_bits(cache), direction_bits(expected)) << contour.size() << " points";
    for (std::size_t i = 0; i < contour.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(cache.points[i].pos),
                std::bit_cast<std::uint64_t>(expected.points[i].pos));
    }
  }
}

// The bounds grow point by point as std::fmin and std::fmax would grow them: a NaN coordinate is
// skipped, of two equal zeros the later one stays, and NaN bounds take the first coordinate.
TEST(Flattening, BoundsSkipNaNsAndKeepTheLaterOfEqualZeros) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto finalized = [](std::vector<Float2> pts, Bounds start) {
    PathCache c;
    c.add_contour();
    for (const Float2& p : pts) c.add_point(p[0], p[1], 0.0f, PointFlags::CORNER, 0.01f);
    c.bounds = start;
    c.finalize(0.01f);
    return c.bounds;
  };
  const Bounds empty = PathCache::empty_bounds();
  const Bounds a = finalized({{0.0f, 5}, {-0.0f, 3}, {nan, 1}, {2, nan}}, empty);
  EXPECT_EQ(a, (Bounds{0, 1, 2, 5}));
  EXPECT_TRUE(std::signbit(a.minx));
  const Bounds b = finalized({{-0.0f, -1}, {0.0f, -2}, {-3, -0.0f}}, empty);
  EXPECT_EQ(b, (Bounds{-3, -2, 0, 0}));
  EXPECT_FALSE(std::signbit(b.maxx));
  EXPECT_TRUE(std::signbit(b.maxy));
  const Bounds from_nan = finalized({{3, 4}, {nan, nan}, {5, 1}}, Bounds{nan, nan, nan, nan});
  EXPECT_EQ(from_nan, (Bounds{3, 1, 5, 4}));
}

TEST(Flattening, TransformIntoAndTranslate) {
  Path2 p;
  p.rect({0, 0}, {10, 10});
  PathCache c = flatten(p);
  c.calculate_joins(1.0f, LineJoin::Miter, 2.4f);
  PathCache dest;
  dest.contours.resize(3);
  c.transform_into(dest, Transform2D::scaling(2, 3), 0.01f);
  ASSERT_EQ(dest.contours.size(), 1u);
  EXPECT_EQ(dest.contours[0].convexity, Convexity::Unknown);
  EXPECT_EQ(dest.bounds, (Bounds{0, 0, 20, 30}));
  EXPECT_EQ(dest.points[1].pos, (Float2{0, 30}));
  EXPECT_EQ(dest.points[1].len, 20.0f);

  dest.fill_verts.push_back(Vertex(1, 1, 0, 0));
  dest.contours[0].fill_range = {0, 1};
  dest.translate(5, -5);
  EXPECT_EQ(dest.bounds, (Bounds{5, -5, 25, 25}));
  EXPECT_EQ(dest.points[1].pos, (Float2{5, 25}));
  ASSERT_EQ(dest.fill(dest.contours[0]).size(), 1u);
  EXPECT_EQ(dest.fill(dest.contours[0])[0].x, 6.0f);
}

TEST(Flattening, FlattenedDoesNotFinalize) {
  const std::vector<Verb<2>> verbs{Verb<2>::move_to({0, 0}), Verb<2>::line_to({5, 0}), Verb<2>::line_to({0, 0})};
  PathCache c = PathCache::flattened(verbs, Transform2D::identity(), 0.25f, 0.01f, 0.0f);
  EXPECT_EQ(c.points.size(), 3u);
  EXPECT_EQ(c.bounds, PathCache::empty_bounds());
  c.finalize(0.01f);
  EXPECT_EQ(c.contours[0].point_count(), 2u);
}

// Every bit of a flattening: the contours' ranges, closing and solidity, the points with their
// flags and directions, and the bounds.
std::vector<std::uint32_t> flattening_bits(const PathCache& cache) {
  std::vector<std::uint32_t> out;
  const auto add = [&](float f) { out.push_back(std::bit_cast<std::uint32_t>(f)); };
  for (const Contour& c : cache.contours) {
    out.push_back(static_cast<std::uint32_t>(c.point_range.first));
    out.push_back(static_cast<std::uint32_t>(c.point_range.second));
    out.push_back(c.closed ? 1u : 0u);
    out.push_back(c.solidity ? static_cast<std::uint32_t>(*c.solidity) : 0u);
  }
  for (const Point& p : cache.points) {
    for (const float f : {p.pos[0], p.pos[1], p.z, p.dpos[0], p.dpos[1], p.len}) add(f);
    out.push_back(p.flags.bits());
  }
  for (const float f : {cache.bounds.minx, cache.bounds.miny, cache.bounds.maxx, cache.bounds.maxy}) add(f);
  return out;
}

// Packed verbs in one pass give what adding them one by one gives, bit for bit: merged and
// closing points, curves (also non-finite ones), verbs before the first move continuing the
// contour the cache ends with, and points missing at the end.
TEST(Flattening, PackedVerbsFlattenAsVerbByVerb) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using V = PackedVerb;
  struct Piece {
    std::vector<PackedVerb> verbs;
    std::vector<Float2> coords;
  };
  Path2 shapes;
  shapes.ellipse({40, 30}, {25, 12});
  shapes.rounded_rect({5, 5}, {60, -30}, 8);
  shapes.move_to(100, 100);
  shapes.quad_to(150, 40, 200, 100);
  shapes.line_to(200, 100.004f);
  const std::vector<std::vector<Piece>> cases = {
      // Lines merging within dist_tol, a contour closed by returning to its start, solidity, a
      // line after a close, a move onto the last point.
      {{{V::MoveTo, V::LineTo, V::LineTo, V::LineTo, V::LineTo, V::Solid, V::MoveTo, V::LineTo, V::LineTo, V::LineTo,
         V::Hole, V::Close, V::LineTo, V::MoveTo, V::MoveTo, V::LineTo},
        {{0, 0},
         {10, 0},
         {10.005f, 0},
         {10, 10},
         {0.004f, 0.003f},
         {20, 20},
         {20, 20.001f},
         {30, 25},
         {20, 30},
         {25, 40},
         {25, 40},
         {26, 41},
         {26, 48}}}},
      {{std::vector<PackedVerb>(shapes.verbs().begin(), shapes.verbs().end()),
        std::vector<Float2>(shapes.coords().begin(), shapes.coords().end())}},
      // Curves right after a move, lines after curves, a curve collapsing onto its start, NaN and
      // infinite control points.
      {{{V::MoveTo, V::BezierTo, V::LineTo, V::BezierTo, V::BezierTo, V::LineTo, V::BezierTo, V::LineTo},
        {{0, 0},
         {0, 50},
         {50, 50},
         {50, 0},
         {60, 0},
         {60, 0},
         {60, 0.001f},
         {60.002f, 0},
         {nan, 5},
         {70, 5},
         {80, 0},
         {90, 0},
         {inf, 10},
         {1e30f, -1e30f},
         {100, 3},
         {100, 50}}}},
      // Verbs before the first move go on with the contour the cache ends with.
      {{{V::MoveTo, V::LineTo, V::LineTo}, {{0, 0}, {30, 0}, {30, 30}}},
       {{V::LineTo, V::BezierTo, V::Solid, V::LineTo, V::Close, V::MoveTo, V::LineTo, V::LineTo},
        {{0, 30}, {-10, 20}, {-10, 10}, {0.003f, 0}, {5, 5}, {50, 50}, {60, 50}, {60, 60}}}},
      // Verbs before any contour, and verbs whose points are missing.
      {{{V::LineTo, V::Close, V::Hole, V::BezierTo, V::MoveTo, V::LineTo, V::BezierTo},
        {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {10, 10}, {20, 10}, {25, 15}, {30, 20}}}},
  };
  const std::vector<Transform2D> transforms = {Transform2D::identity(),
                                               Transform2D{1.7f, 0.6f, -0.45f, 1.3f, 12.5f, -7.25f}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (const Transform2D& t : transforms) {
      // A tolerance of 0 flattens every curve to the deepest level.
      for (const auto& [tess_tol, dist_tol] :
           {std::pair{0.25f, 0.01f}, std::pair{0.25f, 0.75f}, std::pair{0.0f, 0.0f}}) {
        PathCache packed;
        PathCache one_by_one;
        for (const Piece& piece : cases[i]) {
          packed.add_packed<2>(piece.verbs, piece.coords, t, tess_tol, dist_tol, 5.0f);
          PathIter<2>(piece.verbs, piece.coords).for_each([&](const Verb<2>& verb) {
            one_by_one.add_verb(verb.embed(), t, tess_tol, dist_tol, 0.0f);
          });
        }
        EXPECT_EQ(flattening_bits(packed), flattening_bits(one_by_one))
            << "case " << i << ", tess_tol " << tess_tol << ", dist_tol " << dist_tol;
        packed.finalize(dist_tol);
        one_by_one.finalize(dist_tol);
        EXPECT_EQ(flattening_bits(packed), flattening_bits(one_by_one))
            << "case " << i << ", tess_tol " << tess_tol << ", dist_tol " << dist_tol;
      }
    }
  }

  // In 3D depth weighs in through z_scale.
  Path3 disc;
  disc.ellipse(Float3{10, 20, 5}, Float3{0.3f, -0.2f, 1}, Float2{40, 25});
  disc.line_to({15, 25, -3});
  disc.move_to({0, 0, 0});
  disc.line_to({0, 0.001f, 7});
  for (const float z_scale : {0.0f, 3.0f}) {
    PathCache packed;
    packed.add_packed<3>(disc.verbs(), disc.coords(), transforms[1], 0.25f, 0.01f, z_scale);
    PathCache one_by_one;
    disc.iter().for_each([&](const Verb<3>& verb) { one_by_one.add_verb(verb, transforms[1], 0.25f, 0.01f, z_scale); });
    EXPECT_EQ(flattening_bits(packed), flattening_bits(one_by_one)) << "z_scale " << z_scale;
  }
}

TEST(PointFlags, TextForms) {
  EXPECT_EQ((PointFlags::CORNER | PointFlags::BEVEL).to_string(), "CORNER | BEVEL");
  EXPECT_EQ(PointFlags::from_bits(0x31).to_string(), "CORNER | 0x30");
  EXPECT_EQ(PointFlags().debug_string(), "PointFlags(0x0)");
  EXPECT_EQ(PointFlags::LEFT.debug_string(), "PointFlags(LEFT)");
  EXPECT_EQ(fmt::format("{:b}", PointFlags::CORNER | PointFlags::INNERBEVEL), "1001");
  EXPECT_EQ(PointFlags::parse(" INNERBEVEL|LEFT "), PointFlags::INNERBEVEL | PointFlags::LEFT);
  EXPECT_EQ(PointFlags::parse(""), PointFlags());
  EXPECT_EQ(PointFlags::parse("CORNER | | LEFT").error(), FlagsParseError::EmptyFlag);
  EXPECT_EQ(PointFlags::parse("Corner").error(), FlagsParseError::InvalidNamedFlag);
  EXPECT_EQ(PointFlags::parse("0x100").error(), FlagsParseError::InvalidHexFlag);
}

}  // namespace
}  // namespace plenvas
