/*
 * Builds small paths and compares the verbs, coordinates and last position they record with values
 * worked out by hand, then checks the flattening each path keeps for reuse. Builder calls append
 * to a verb list and a coordinate list, and iteration, projection and flattening all read those
 * two lists back together. The slot tests write a marker into the bevel count of a borrowed
 * flattening: finding it again proves reuse, finding 0 proves a rebuild. A borrow has to end
 * before the same path is asked for its flattening again, which is why many borrows sit in their
 * own block or last for one expression.
 */
#include "plenvas/path/path.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

using V = PackedVerb;

std::vector<PackedVerb> verbs_of(const Path2& p) { return {p.verbs().begin(), p.verbs().end()}; }
std::vector<Float2> coords_of(const Path2& p) { return {p.coords().begin(), p.coords().end()}; }

TEST(Path, Rect) {
  Path2 p;
  // The second argument is a size, not the opposite corner: x runs from 10 to 10 + 30 = 40 and y
  // from 20 to 20 + 40 = 60. Close takes no coordinate, so the last position stays at the fourth
  // corner.
  p.rect({10, 20}, {30, 40});
  EXPECT_EQ(verbs_of(p), (std::vector<V>{V::MoveTo, V::LineTo, V::LineTo, V::LineTo, V::Close}));
  EXPECT_EQ(coords_of(p), (std::vector<Float2>{{10, 20}, {10, 60}, {40, 60}, {40, 20}}));
  EXPECT_EQ(p.last_pos(), (Float2{40, 20}));
}

TEST(Path, RoundedRect) {
  Path2 square;
  square.rect({1, 2}, {30, 20});
  Path2 almost;
  // A radius of 0.09 must give exactly the plain rectangle, while 0.1 further down already rounds,
  // so these two values pin the cut-off from both sides.
  almost.rounded_rect({1, 2}, {30, 20}, 0.09f);
  EXPECT_EQ(verbs_of(almost), verbs_of(square));
  EXPECT_EQ(coords_of(almost), coords_of(square));

  Path2 rounded;
  rounded.rounded_rect({0, 0}, {30, 20}, 0.1f);
  EXPECT_EQ(verbs_of(rounded), (std::vector<V>{V::MoveTo, V::LineTo, V::BezierTo, V::LineTo, V::BezierTo, V::LineTo,
                                               V::BezierTo, V::LineTo, V::BezierTo, V::Close}));
  // One point for the move, four for the lines and three for each of the four curves: 1 + 4 + 12 =
  // 17.
  ASSERT_EQ(rounded.coords().size(), 17u);
  EXPECT_EQ(rounded.coords()[0], (Float2{0, 0.1f}));
  EXPECT_EQ(rounded.last_pos(), (Float2{0, 0.1f}));

  struct Case {
    Float2 size;
    float radius;
    float rx;  // the corner offset along x, from the fifth point (x + rx, y + h)
    float ry;  // and along y, from the first point (x, y + ry)
  };
  // The radius is limited per axis and takes the sign of that side. For size (-30, -8) and radius
  // 5, half the width is 15, so x keeps 5 and becomes -5, while half the height is 4, so y becomes
  // -4.
  const Case cases[] = {
      {{30, 20}, 5, 5, 5},    {{30, 20}, 50, 15, 10},  // limited to half of each side
      {{-30, 20}, 5, -5, 5},                           // a negative width turns the corner offsets around
      {{-30, -8}, 5, -5, -4}, {{-0.0f, 20}, 5, -0.0f, 5},
  };
  for (const Case& c : cases) {
    Path2 p;
    p.rounded_rect({100, 200}, c.size, c.radius);
    const float h = c.size[1];
    EXPECT_FLOAT_EQ(p.coords()[0][1] - 200, c.ry) << c.size[0] << " " << c.size[1];
    EXPECT_FLOAT_EQ(p.coords()[4][0] - 100, c.rx) << c.size[0] << " " << c.size[1];
    EXPECT_FLOAT_EQ(p.coords()[4][1], 200 + h);
    // The first corner's control points sit k' of the radius from the corner.
    EXPECT_FLOAT_EQ(p.coords()[2][1], 200 + h - c.ry * 0.44771522f);
  }
}

TEST(Path, Ellipse) {
  Path2 p;
  p.ellipse({10, 20}, {4, 2});
  EXPECT_EQ(verbs_of(p), (std::vector<V>{V::MoveTo, V::BezierTo, V::BezierTo, V::BezierTo, V::BezierTo, V::Close}));
  ASSERT_EQ(p.coords().size(), 13u);
  EXPECT_EQ(p.coords()[0], (Float2{6, 20}));
  EXPECT_EQ(p.coords()[3], (Float2{10, 22}));  // the first arc runs towards +y
  EXPECT_EQ(p.coords()[6], (Float2{14, 20}));
  EXPECT_EQ(p.coords()[12], (Float2{6, 20}));
  EXPECT_EQ(p.last_pos(), (Float2{6, 20}));
  // The control point leaves the start along +y by 0.5522848 of the y radius: 20 + 2 · 0.5522848,
  // about 21.10. The factor is 1 minus the corner factor used for rounded rectangles.
  EXPECT_FLOAT_EQ(p.coords()[1][1], 20 + 2 * 0.5522848f);
}

TEST(Path, EllipseIn3D) {
  struct Case {
    Float3 normal;
    Float3 u;
    Float3 v;
  };
  // Each row fits u = helper × normal and v = normal × u, with the x axis as helper unless the
  // normal lies close to it. Swapping an operand would flip a sign and make the ellipse start on
  // the opposite side or run the other way.
  const Case cases[] = {
      {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, -1, 0}, {1, 0, 0}},  // no normal: the z axis
      {{0, 0, 5}, {0, -1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // |n.x| ≥ 0.9 uses the y axis as helper
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto [u, v] = build_basis(normalize3(c.normal));
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);

    // With the z axis as normal, the x radius is laid along y: the start is (1, 2 + 4, 3) = (1, 6,
    // 3) and the first arc ends at (1 + 2, 2, 3) = (3, 2, 3). This differs from the 2D ellipse,
    // which starts at its left end.
    Path3 p;
    p.ellipse({1, 2, 3}, c.normal, {4, 2});
    ASSERT_EQ(p.coords().size(), 13u);
    // Starts at centre − rx·U, reaches centre + ry·V after the first arc.
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(p.coords()[0][i], (Float3{1, 2, 3})[i] - 4 * c.u[i]);
      EXPECT_FLOAT_EQ(p.coords()[3][i], (Float3{1, 2, 3})[i] + 2 * c.v[i]);
    }
    EXPECT_EQ(p.last_pos(), p.coords()[0]);
  }

  // A non-finite axis makes every point NaN, also where its offset is 0.
  Path3 bad;
  bad.ellipse({0, 0, 0}, {INFINITY, 0, 0}, {4, 2});
  for (const Float3& q : bad.coords()) EXPECT_TRUE(std::isnan(q[0]) || std::isnan(q[1]) || std::isnan(q[2]));
}

TEST(Path, MapProjectsEveryPointOnce) {
  Path3 p;
  p.move_to({1, 2, 3});
  p.line_to({4, 5, 6});
  p.ellipse({0, 0, 0}, {0, 0, 1}, {1, 1});
  int calls = 0;
  const auto projection = [&calls](const Float3& q) {
    ++calls;
    return Float2{q[0] + q[2], q[1] * 2};
  };
  const Path2 flat = p.map(projection);
  // The path has 2 + 13 = 15 coordinates, and the last position is projected separately, giving 16
  // calls. This check has to come before the last position is compared below, because that
  // comparison calls the counting projection again.
  EXPECT_EQ(calls, static_cast<int>(p.coords().size()) + 1);
  EXPECT_TRUE(std::ranges::equal(flat.verbs(), p.verbs()));
  ASSERT_EQ(flat.coords().size(), p.coords().size());
  EXPECT_EQ(flat.coords()[1], (Float2{10, 10}));
  EXPECT_EQ(flat.last_pos(), projection(p.last_pos()));
  EXPECT_EQ(flat.dist_tol(), p.dist_tol());
  EXPECT_FALSE(flat.has_cache());
}

TEST(Path, OutlineOperations) {
  Path2 p;
  p.move_to(0, 0);
  p.quad_to(3, 3, 6, 0);
  // The quadratic is stored as a cubic whose control points lie two thirds of the way from each
  // end to (3, 3): (2, 2) from the start and (4, 2) from the end.
  EXPECT_EQ(coords_of(p), (std::vector<Float2>{{0, 0}, {2, 2}, {4, 2}, {6, 0}}));
  p.curve_to(7, 1, 8, 1, 9, 0);
  p.line_to(9, 5);
  p.close();
  EXPECT_EQ(verbs_of(p), (std::vector<V>{V::MoveTo, V::BezierTo, V::BezierTo, V::LineTo, V::Close}));
  EXPECT_EQ(p.last_pos(), (Float2{9, 5}));
}

TEST(Path, AppendAndIteration) {
  Path2 p;
  p.move_to({5, 5});
  // An append without coordinates must leave the last position alone; the next one moves it to the
  // final coordinate it brings.
  p.append(std::vector<V>{V::Solid}, std::vector<Float2>{});
  EXPECT_EQ(p.last_pos(), (Float2{5, 5}));
  p.append(std::vector<V>{V::LineTo, V::BezierTo}, std::vector<Float2>{{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  EXPECT_EQ(p.last_pos(), (Float2{4, 4}));

  std::vector<Verb<2>> seen;
  p.iter().for_each([&](const Verb<2>& verb) { seen.push_back(verb); });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], Verb<2>::solid());
  EXPECT_EQ(seen[3], Verb<2>::bezier_to({2, 2}, {3, 3}, {4, 4}));
  EXPECT_EQ(seen[3].embed(), Verb<3>::bezier_to({2, 2, 0}, {3, 3, 0}, {4, 4, 0}));

  // A verb whose points are missing ends the walk without reading past them.
  Path2 broken;
  // The curve needs three points and only one is left. The walk stops there, although that one
  // point would have been enough for the line that follows, so only the move is counted.
  broken.append(std::vector<V>{V::MoveTo, V::BezierTo, V::LineTo}, std::vector<Float2>{{0, 0}, {1, 1}});
  int count = 0;
  broken.iter().for_each([&](const Verb<2>&) { ++count; });
  EXPECT_EQ(count, 1);
}

TEST(Path, DebugNames) {
  const std::vector<std::pair<V, std::string_view>> names{{V::MoveTo, "MoveTo"},     {V::LineTo, "LineTo"},
                                                          {V::BezierTo, "BezierTo"}, {V::Solid, "Solid"},
                                                          {V::Hole, "Hole"},         {V::Close, "Close"}};
  for (const auto& [verb, name] : names) EXPECT_EQ(debug_name(verb), name);
  EXPECT_EQ(debug_name(Solidity::Solid), "Solid");
  EXPECT_EQ(debug_name(Solidity::Hole), "Hole");
  // A value outside the enumerators still yields a name.
  EXPECT_EQ(debug_name(static_cast<Solidity>(7)), "Hole");
}

TEST(PathCacheSlot, ReusedUnderTheSameTransformOnly) {
  Path2 p;
  p.rect({0, 0}, {10, 10});
  const Transform2D t = Transform2D::translation(5, 5);
  {
    // The block ends the borrow before the next request, which would otherwise stop the program.
    auto cache = p.cache(t, 0.25f, 0.01f, 0.0f);
    ASSERT_EQ(cache->contours.size(), 1u);
    cache->contours[0].bevel = 99;  // marks this very flattening
  }
  EXPECT_EQ(p.cache(t, 0.25f, 0.01f, 0.0f)->contours[0].bevel, 99u);
  // A separately built but equal transform also finds the marker, so the key is compared by value.
  EXPECT_EQ(p.cache(Transform2D::translation(5, 5), 0.25f, 0.01f, 0.0f)->contours[0].bevel, 99u);
  {
    auto moved = p.cache(Transform2D::translation(6, 5), 0.25f, 0.01f, 0.0f);
    EXPECT_EQ(moved->contours[0].bevel, 0u);
    EXPECT_EQ(moved->bounds.minx, 6.0f);
  }
}

// A cleared path is a new path: no verbs, points or last position, and no flattening of what it
// held; what is built in it afterwards flattens as in a new path.
TEST(PathCacheSlot, ClearedPathIsANewOne) {
  Path2 p;
  p.ellipse({40, 40}, {30, 20});
  p.line_to({90, 5});
  {
    auto cache = p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
    cache->contours[0].bevel = 99;
  }
  p.clear();
  EXPECT_TRUE(p.verbs().empty());
  EXPECT_TRUE(p.coords().empty());
  EXPECT_EQ(p.last_pos(), Path2().last_pos());
  EXPECT_EQ(p.dist_tol(), Path2().dist_tol());
  EXPECT_FALSE(p.has_cache());

  Path2 fresh;
  for (Path2* path : {&p, &fresh}) path->rect({0, 0}, {10, 10});
  // Two borrows may be alive together here because they belong to different paths. The transform
  // and tolerances equal those used before the clear, so they alone would not force a rebuild.
  auto reused = p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
  auto made = fresh.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
  ASSERT_EQ(reused->contours.size(), 1u);
  EXPECT_EQ(reused->contours[0].bevel, 0u);
  EXPECT_EQ(reused->points.size(), made->points.size());
  EXPECT_EQ(reused->bounds, made->bounds);
}

TEST(PathCacheSlot, RebuiltWhenThePathGrowsOrTolerancesChange) {
  Path2 p;
  p.rect({0, 0}, {10, 10});
  EXPECT_EQ(p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f)->contours.size(), 1u);
  // The borrow above was a temporary that ended with its statement, so the path is free to grow.
  // The transform and tolerances stay the same; only the added contour makes the kept flattening
  // stale.
  p.rect({20, 0}, {10, 10});
  EXPECT_EQ(p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f)->contours.size(), 2u);

  Path2 round;
  round.ellipse({0, 0}, {50, 50});
  // Device pixel ratio 0.25, then 1: the higher ratio asks for finer flattening.
  const std::size_t coarse = round.cache(Transform2D::identity(), 1.0f, 0.04f, 0.0f)->points.size();
  // The tolerances are divided by the ratio: 0.25 / 0.25 = 1 and 0.01 / 0.25 = 0.04 for the coarse
  // call. Reusing that flattening here would give equal point counts and fail the comparison.
  const std::size_t fine = round.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f)->points.size();
  EXPECT_GT(fine, coarse);
}

TEST(PathCacheSlot, ThreeDimensionalKeyCoversZScale) {
  Path3 p;
  p.move_to({0, 0, 0});
  p.line_to({10, 0, 5});
  p.line_to({10, 10, 5});
  {
    auto cache = p.cache(Transform2D::identity(), 0.25f, 0.01f, 100.0f);
    ASSERT_EQ(cache->points.size(), 3u);
    EXPECT_EQ(cache->points[1].z, 5.0f);
    cache->contours[0].bevel = 7;
  }
  EXPECT_EQ(p.cache(Transform2D::identity(), 0.25f, 0.01f, 100.0f)->contours[0].bevel, 7u);
  // Only the depth scale differs. The path has no curves for it to refine, yet the flattening must
  // still be rebuilt.
  EXPECT_EQ(p.cache(Transform2D::identity(), 0.25f, 0.01f, 200.0f)->contours[0].bevel, 0u);
}

// A path flattened on the storage that dropped paths left behind must start from nothing of
// theirs: no contours, points, bounds or remembered expansions.
TEST(PathCacheSlot, StorageOfDroppedPathsCarriesNothingOver) {
  const auto small_shape = [] {
    Path2 p;
    p.rect({3, 4}, {5, 6});
    return p;
  };
  const Path2 shape = small_shape();
  // The reference is flattened by hand in a cache of its own, so it cannot pick up storage from a
  // dropped path.
  PathCache fresh;
  fresh.add_packed<2>(shape.verbs(), shape.coords(), Transform2D::identity(), 0.25f, 0.01f, 0.0f);
  fresh.finalize(0.01f);
  for (int round = 0; round < 3; ++round) {
    for (int dropped = 0; dropped < 10; ++dropped) {
      Path2 big;
      big.ellipse({100, 100}, {80, 60});
      big.rect({-50, -50}, {20, 400});
      // Declared after the path, so the borrow is destroyed before the path it came from.
      auto cache = big.cache(Transform2D::translation(7, 9), 0.25f, 0.01f, 0.0f);
      cache->expand_fill(1.0f, LineJoin::Miter, 2.4f);
      cache->expand_stroke(2.0f, 1.0f, LineCap::Butt, LineCap::Butt, LineJoin::Miter, 10.0f, 0.25f);
    }
    Path2 p = small_shape();
    auto cache = p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
    EXPECT_EQ(cache->contours.size(), fresh.contours.size());
    EXPECT_EQ(cache->points, fresh.points);
    EXPECT_EQ(cache->bounds, fresh.bounds);
    EXPECT_TRUE(cache->fill_verts.empty());
    EXPECT_TRUE(cache->fringe_verts.empty());
    EXPECT_TRUE(cache->stroke_verts.empty());
    // The expansions are made for this path, not remembered from a dropped one with the same key.
    cache->expand_fill(1.0f, LineJoin::Miter, 2.4f);
    // Expanding a copy keeps the reference without vertices for the later rounds.
    PathCache expected = fresh;
    expected.expand_fill(1.0f, LineJoin::Miter, 2.4f);
    EXPECT_EQ(cache->fill_verts, expected.fill_verts);
    EXPECT_EQ(cache->fringe_verts, expected.fringe_verts);
    cache->expand_stroke(2.0f, 1.0f, LineCap::Butt, LineCap::Butt, LineJoin::Miter, 10.0f, 0.25f);
    expected.expand_stroke(2.0f, 1.0f, LineCap::Butt, LineCap::Butt, LineJoin::Miter, 10.0f, 0.25f);
    EXPECT_EQ(cache->stroke_verts, expected.stroke_verts);
  }
}

// Fills are culled on these bounds before flattening, so they must hold the flattening's
// bounds under any transform: curves bulging towards their control points, rotations, mirrors,
// NaN points (counted in no bounds) and contours that flattening drops.
TEST(Path, FlatteningBoundsHoldTheFlatteningsBounds) {
  const auto bulging_curve = [] {
    Path2 p;
    p.move_to({0, 0});
    // The curve peaks at y = 0.75 · 90 = 67.5, well below its control points at 90, so bounds
    // taken from control points may be larger than the flattening's.
    p.curve_to(-40, 90, 140, 90, 100, 0);
    p.close();
    return p;
  };
  const auto with_nan_point = [] {
    Path2 p;
    p.rect({5, 5}, {10, 10});
    // Each transformed coordinate mixes in x, so the NaN spreads to both and the huge y cannot
    // widen the flattening's bounds.
    p.line_to({std::nanf(""), 1e9f});
    return p;
  };
  const auto ellipse_and_dot = [] {
    Path2 p;
    p.ellipse({-30, 12}, {7, 19});
    // A contour of a single point is dropped by flattening, though the bounds computed beforehand
    // may still include it.
    p.move_to({300, 300});
    return p;
  };
  struct Case {
    Path2 path;
    Transform2D transform;
  };
  const Case cases[] = {
      {bulging_curve(), Transform2D::identity()},
      {bulging_curve(), Transform2D::rotation(2.5f).then(Transform2D::translation(640, 360))},
      {bulging_curve(), Transform2D::scaling(-3.0f, 0.5f)},
      {with_nan_point(), Transform2D::rotation(0.3f)},
      {ellipse_and_dot(), Transform2D{0.7f, -1.3f, 2.1f, 0.4f, 11.0f, -7.0f}},
  };
  for (const Case& c : cases) {
    Path2 path = c.path;
    const std::optional<Bounds> reach = path.flattening_bounds(c.transform);
    ASSERT_TRUE(reach.has_value());
    const Bounds flat = path.cache(c.transform, 0.25f, 0.01f, 0.0f)->bounds;
    // The comparison is one-sided: bounds that are too large only cost a missed cull, while bounds
    // that are too small would drop a visible fill.
    EXPECT_LE(reach->minx, flat.minx);
    EXPECT_LE(reach->miny, flat.miny);
    EXPECT_GE(reach->maxx, flat.maxx);
    EXPECT_GE(reach->maxy, flat.maxy);
  }

  Path2 square;
  square.rect({10, 20}, {30, 40});
  EXPECT_EQ(square.flattening_bounds(Transform2D::translation(1, 2)), (Bounds{11, 22, 41, 62}));
  // No value means that no finite bounds exist: there are no points, the transform turns every x
  // into NaN, or a point is infinite. A single NaN point, as in the cases above, does not have
  // this effect.
  EXPECT_EQ(Path2().flattening_bounds(Transform2D::identity()), std::nullopt);
  EXPECT_EQ(square.flattening_bounds(Transform2D::scaling(std::nanf(""), 1.0f)), std::nullopt);
  Path2 endless = square;
  endless.line_to({INFINITY, 0});
  EXPECT_EQ(endless.flattening_bounds(Transform2D::identity()), std::nullopt);
}

TEST(PathCacheSlotDeathTest, NestedBorrowStopsTheProgram) {
  Path2 p;
  p.rect({0, 0}, {10, 10});
  // The statement runs in a child process, where the first borrow is still alive when the second
  // is requested. The text is matched against what that process writes to standard error.
  EXPECT_DEATH(
      {
        auto first = p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
        auto second = p.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
      },
      "already borrowed");
}

}  // namespace
}  // namespace plenvas
