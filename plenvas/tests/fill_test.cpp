#include "plenvas/path/cache.hpp"
#include "plenvas/path/path.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

PathCache flatten(const Path2& path) {
  Path2 copy = path;
  return *copy.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
}

Path2 polygon(std::initializer_list<Float2> points) {
  Path2 path;
  bool first = true;
  for (const Float2& p : points) {
    if (first) {
      path.move_to(p);
      first = false;
    } else {
      path.line_to(p);
    }
  }
  path.close();
  return path;
}

Vertex vtx(float x, float y, float u, float v = 1.0f) { return Vertex(x, y, u, v); }

VertexArray fill_of(const PathCache& cache, std::size_t contour) {
  const std::span<const Vertex> fill = cache.fill(cache.contours.at(contour));
  return {fill.begin(), fill.end()};
}

VertexArray fringe_of(const PathCache& cache, std::size_t contour) {
  const std::span<const Vertex> fringe = cache.fringe(cache.contours.at(contour));
  return {fringe.begin(), fringe.end()};
}

TEST(FillGeometry, RectangleIsInsetByHalfAFringeWithAConvexFringe) {
  Path2 path;
  path.rect({10, 20}, {30, 40});
  PathCache cache = flatten(path);
  cache.expand_fill(1.0f, LineJoin::Miter, 2.4f);

  ASSERT_EQ(cache.contours.size(), 1u);
  const Contour& c = cache.contours[0];
  EXPECT_EQ(c.convexity, Convexity::Convex);
  const Vertex a = vtx(10.5f, 20.5f, 0.5f), b = vtx(10.5f, 59.5f, 0.5f), cc = vtx(39.5f, 59.5f, 0.5f),
               d = vtx(39.5f, 20.5f, 0.5f);
  EXPECT_EQ(fill_of(cache, 0), (VertexArray{a, b, cc, a, cc, d}));
  // Convex: the strip runs from the inset edge at full coverage to half a fringe outside.
  EXPECT_EQ(fringe_of(cache, 0), (VertexArray{
                                     vtx(10.5f, 20.5f, 0.5f),
                                     vtx(9.5f, 19.5f, 1.0f),
                                     vtx(10.5f, 59.5f, 0.5f),
                                     vtx(9.5f, 60.5f, 1.0f),
                                     vtx(39.5f, 59.5f, 0.5f),
                                     vtx(40.5f, 60.5f, 1.0f),
                                     vtx(39.5f, 20.5f, 0.5f),
                                     vtx(40.5f, 19.5f, 1.0f),
                                     vtx(10.5f, 20.5f, 0.5f),
                                     vtx(9.5f, 19.5f, 1.0f),
                                 }));
  EXPECT_EQ(cache.path_fill_is_rect(), (Rect{10.5f, 20.5f, 29.0f, 39.0f}));

  // Without a fringe the fill is the rectangle itself and there is no strip.
  cache.expand_fill(0.0f, LineJoin::Miter, 2.4f);
  EXPECT_TRUE(fringe_of(cache, 0).empty());
  EXPECT_EQ(cache.path_fill_is_rect(), (Rect{10, 20, 30, 40}));
}

TEST(FillGeometry, ConcaveShapesStartTheirFringeFurtherInWithoutCoverage) {
  // An L shape: six points, one right turn.
  PathCache cache = flatten(polygon({{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}}));
  cache.expand_fill(1.0f, LineJoin::Miter, 2.4f);
  const Contour& c = cache.contours[0];
  EXPECT_EQ(c.convexity, Convexity::Concave);
  EXPECT_EQ(fill_of(cache, 0).size(), 3u * 4u);
  const VertexArray fringe = fringe_of(cache, 0);
  ASSERT_EQ(fringe.size(), 6u * 2u + 2u);
  // lw = 1.5 fringes inside with u = 0, rw = half a fringe outside with u = 1.
  EXPECT_EQ(fringe[0], vtx(1.5f, 1.5f, 0.0f));
  EXPECT_EQ(fringe[1], vtx(-0.5f, -0.5f, 1.0f));
  EXPECT_FALSE(cache.path_fill_is_rect().has_value());
}

TEST(FillGeometry, ClockwiseContoursAreExpandedReversedAndRestored) {
  // Right side first: clockwise on screen, no solidity.
  Path2 path = polygon({{10, 20}, {40, 20}, {40, 60}, {10, 60}});
  PathCache cache = flatten(path);
  const std::vector<Point> before = cache.points;
  ASSERT_LT(PathCache::polygon_area(cache.points), 0.0f);

  cache.expand_fill(1.0f, LineJoin::Miter, 2.4f);
  EXPECT_EQ(cache.contours[0].convexity, Convexity::Convex);
  EXPECT_EQ(fill_of(cache, 0).size(), 6u);
  // The fill still lies inside the shape.
  for (const Vertex& v : fill_of(cache, 0)) {
    EXPECT_TRUE(v.x == 10.5f || v.x == 39.5f) << v.x;
    EXPECT_TRUE(v.y == 20.5f || v.y == 59.5f) << v.y;
  }
  ASSERT_EQ(cache.points.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(cache.points[i].pos, before[i].pos);

  // Without a fringe it is expanded as traced: every turn is to the right.
  cache.expand_fill(0.0f, LineJoin::Miter, 2.4f);
  EXPECT_EQ(cache.contours[0].convexity, Convexity::Concave);
  const Vertex a = vtx(10, 20, 0.5f), b = vtx(40, 20, 0.5f), c = vtx(40, 60, 0.5f), d = vtx(10, 60, 0.5f);
  EXPECT_EQ(fill_of(cache, 0), (VertexArray{a, b, c, a, c, d}));
}

TEST(FillGeometry, OnlyPointsWithBothBevelFlagsGetABevelJoinInTheFringe) {
  // A thin spike: the two short-sided corners at the base are too short for the inner miter
  // (INNERBEVEL only); the tip is sharp (BEVEL) and its sides are short against the fringe too.
  PathCache cache = flatten(polygon({{0, 0}, {0, 1}, {10, 0.5f}}));
  cache.expand_fill(1.0f, LineJoin::Miter, 2.4f);
  const std::vector<Point>& pts = cache.points;
  ASSERT_EQ(pts.size(), 3u);
  const PointFlags bevel = PointFlags::BEVEL;
  const PointFlags inner = PointFlags::INNERBEVEL;
  EXPECT_TRUE(pts[0].flags.contains(inner) && !pts[0].flags.contains(bevel));
  EXPECT_TRUE(pts[1].flags.contains(inner) && !pts[1].flags.contains(bevel));
  EXPECT_TRUE(pts[2].flags.contains(inner | bevel));
  EXPECT_EQ(cache.contours[0].bevel, 1u);
  // Two miter vertices at each base corner, the eight-vertex bevel form at the tip, two closing.
  EXPECT_EQ(fringe_of(cache, 0).size(), 2u + 2u + 8u + 2u);

  // A long sharp spike is bevelled but not inner-bevelled: plain miter vertices everywhere.
  PathCache wide = flatten(polygon({{0, 0}, {0, 10}, {100, 5}}));
  wide.expand_fill(1.0f, LineJoin::Miter, 2.4f);
  EXPECT_TRUE(wide.points[2].flags.contains(bevel));
  EXPECT_FALSE(wide.points[2].flags.contains(inner));
  EXPECT_EQ(fringe_of(wide, 0).size(), 3u * 2u + 2u);
  // The fan gets one vertex per left-turning point, so the fill is a single triangle.
  EXPECT_EQ(fill_of(wide, 0).size(), 3u);
}

TEST(FillGeometry, BevelJoinVertexOrder) {
  // A corner at (10, 0) coming from the +x direction.
  Point p;
  p.pos = {10, 0};
  p.z = 3.0f;
  p.dmpos = {0.5f, 0.5f};
  const Float2 p0_dpos{1, 0};

  struct Case {
    PointFlags flags;
    Float2 dpos;
    std::size_t count;
  };
  const Case cases[] = {
      {PointFlags::LEFT | PointFlags::BEVEL, {0, -1}, 8},
      {PointFlags::LEFT, {0, -1}, 10},
      {PointFlags::BEVEL, {0, 1}, 8},
      {PointFlags(), {0, 1}, 10},
      {PointFlags::LEFT | PointFlags::BEVEL | PointFlags::INNERBEVEL, {0, -1}, 8},
  };
  for (const Case& c : cases) {
    p.flags = c.flags;
    p.dpos = c.dpos;
    VertexArray out;
    bevel_join(out, p0_dpos, p, 2.0f, 1.0f, 0.25f, 0.75f);
    EXPECT_EQ(out.size(), c.count) << c.flags.to_string();
    for (const Vertex& v : out) {
      EXPECT_EQ(v.z, 3.0f);
      EXPECT_EQ(v.v, 1.0f);
    }
  }

  // Turning right without any bevel flag, every vertex in order: dl0 = (0, −1), dl1 = (1, 0).
  p.flags = PointFlags();
  p.dpos = {0, 1};
  VertexArray out;
  bevel_join(out, p0_dpos, p, 2.0f, 1.0f, 0.25f, 0.75f);
  const auto at = [](float x, float y, float u) {
    Vertex v(x, y, u, 1.0f);
    v.z = 3.0f;
    return v;
  };
  EXPECT_EQ(out, (VertexArray{
                     at(10, -2, 0.25f), at(9.5f, -0.5f, 0.75f),  // (pos + dl0·lw, lu), r0
                     at(10, -2, 0.25f), at(10, 0, 0.5f),         // pos + dl0·lw, the corner
                     at(11, 1, 0.25f), at(11, 1, 0.25f),         // the miter point twice
                     at(12, 0, 0.25f), at(10, 0, 0.5f),          // pos + dl1·lw, the corner
                     at(12, 0, 0.25f), at(9.5f, -0.5f, 0.75f),   // (pos + dl1·lw, lu), r1
                 }));
}

TEST(FillGeometry, ExtendStripKeepsEveryStripAtAnEvenOffset) {
  const auto strip = [](std::size_t n, float base) {
    VertexArray out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Vertex(base + static_cast<float>(i), 0, 0, 0));
    return out;
  };
  struct Case {
    std::size_t before;  // vertices already in the batch
    std::size_t added;
    std::vector<float> expected_x;
  };
  const Case cases[] = {
      {0, 3, {100, 101, 102}},
      {3, 4, {0, 1, 2, 2, 100, 100, 100, 101, 102, 103}},
      {4, 2, {0, 1, 2, 3, 3, 100, 100, 101}},
      {2, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    // A vertex before the batch start does not count towards the batch.
    VertexArray dst{Vertex(-1, 0, 0, 0)};
    const VertexArray first = strip(c.before, 0);
    dst.insert(dst.end(), first.begin(), first.end());
    extend_strip(dst, 1, strip(c.added, 100));
    std::vector<float> xs;
    for (std::size_t i = 1; i < dst.size(); ++i) xs.push_back(dst[i].x);
    EXPECT_EQ(xs, c.expected_x) << c.before << " + " << c.added;
  }
}

VertexArray joined_as_extend_strip_joins(const PathCache& cache,
                                         std::span<const Vertex> (PathCache::*part)(const Contour&) const) {
  VertexArray out;
  for (const Contour& contour : cache.contours) extend_strip(out, 0, (cache.*part)(contour));
  return out;
}

TEST(FillGeometry, ExpansionsHoldEveryContoursPartInOrderJoinedIntoOneStrip) {
  Path2 path = polygon({{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}});
  path.rect({30, 0}, {5, 5});
  path.ellipse({50, 50}, {8, 4});
  // A thin spike, whose tip is bevelled in the fringe and the stroke.
  path.move_to({60, 0});
  path.line_to({60, 1});
  path.line_to({70, 0.5f});
  path.close();
  // An open polyline of three points.
  path.move_to({80, 0});
  path.line_to({90, 5});
  path.line_to({80, 10});
  PathCache cache = flatten(path);
  ASSERT_EQ(cache.contours.size(), 5u);

  for (float fringe : {1.0f, 0.0f}) {
    cache.expand_fill(fringe, LineJoin::Miter, 2.4f);
    VertexArray fills;
    for (std::size_t c = 0; c < cache.contours.size(); ++c) {
      const VertexArray fill = fill_of(cache, c);
      EXPECT_FALSE(fill.empty()) << c;
      EXPECT_EQ(fringe_of(cache, c).empty(), fringe == 0.0f) << c;
      fills.insert(fills.end(), fill.begin(), fill.end());
    }
    EXPECT_EQ(cache.fill_verts, fills);
    EXPECT_EQ(cache.fringe_verts, joined_as_extend_strip_joins(cache, &PathCache::fringe));
  }
  for (LineJoin join : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel}) {
    cache.expand_stroke(2.0f, 1.0f, LineCap::Round, LineCap::Square, join, 4.0f, 0.25f);
    for (const Contour& contour : cache.contours) EXPECT_FALSE(cache.stroke(contour).empty());
    EXPECT_EQ(cache.stroke_verts, joined_as_extend_strip_joins(cache, &PathCache::stroke));
  }
}

// A clockwise group is expanded as if its points were reversed, analysed and put back: the
// expansion and the points afterwards (directions, miter directions, flags) are those. A hole
// keeps its points, wherever it lies among the contours; contours that share points have them
// reversed once per contour, one contour after another.
TEST(FillGeometry, ClockwiseExpansionMatchesReversingTheContours) {
  // Clockwise, with an axis-aligned edge (a zero direction component) and a short step, and
  // two clockwise triangles.
  const auto three_contours = [](std::size_t hole_index) {
    Path2 path = polygon({{0, 0}, {30, 0}, {30, 0.005f}, {30, 30}, {15, 10}, {0, 30}});
    const PackedVerb hole[] = {PackedVerb::Hole};
    if (hole_index == 0) path.append(hole, std::span<const Float2>{});
    path.move_to({50, 0});
    path.line_to({50, 10});
    path.line_to({60, 10});
    path.close();
    if (hole_index == 1) path.append(hole, std::span<const Float2>{});
    path.move_to({70, 0});
    path.line_to({80, 0});
    path.line_to({80, 10});
    path.close();
    if (hole_index == 2) path.append(hole, std::span<const Float2>{});
    return flatten(path);
  };

  struct Case {
    const char* name;
    std::size_t hole_index;
    bool share_points;
  };
  const Case cases[] = {
      {"a hole last", 2, false},
      {"a hole between", 1, false},
      {"contours sharing points", 2, true},
  };
  for (const Case& c : cases) {
    PathCache cache = three_contours(c.hole_index);
    ASSERT_EQ(cache.contours.size(), 3u) << c.name;
    ASSERT_TRUE(cache.contours[c.hole_index].solidity) << c.name;
    // The first contour's last two points are the second's first two as well.
    if (c.share_points) cache.contours[1].point_range.first -= 2;
    float area = 0.0f;
    for (const Contour& contour : cache.contours) {
      if (!contour.solidity) area += PathCache::polygon_area(cache.contour_points(contour));
    }
    ASSERT_LT(area, 0.0f) << c.name;

    PathCache expected = cache;
    expected.reverse_unoriented_contours();
    expected.expand_oriented_fill(1.0f, LineJoin::Miter, 2.4f);
    expected.reverse_unoriented_contours();

    cache.expand_fill(1.0f, LineJoin::Miter, 2.4f);
    EXPECT_FALSE(cache.fill_verts.empty()) << c.name;
    EXPECT_EQ(cache.fill_verts, expected.fill_verts) << c.name;
    EXPECT_EQ(cache.fringe_verts, expected.fringe_verts) << c.name;
    // Shared points reversed twice do not come back as they were; the expansion holds.
    if (c.share_points) continue;
    ASSERT_EQ(cache.points.size(), expected.points.size());
    for (std::size_t i = 0; i < cache.points.size(); ++i) {
      EXPECT_EQ(cache.points[i], expected.points[i]) << c.name << " " << i;
    }
  }
}

// A fill appended to the frame's vertex array, straight the first time and from the kept
// expansion when asked again, is the kept expansion's fills followed by its fringe strip,
// wherever in the array it lands.
TEST(FillGeometry, AppendedFillIsTheExpansionWhetherKeptOrNot) {
  Path2 clockwise = polygon({{0, 0}, {20, 0}, {20, 20}, {10, 10}, {0, 20}});
  clockwise.move_to({40, 0});
  clockwise.line_to({50, 0});
  clockwise.line_to({50, 10});
  clockwise.close();
  Path2 several = polygon({{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}});
  several.rect({30, 0}, {5, 5});
  several.ellipse({50, 50}, {8, 4});
  Path2 convex;
  convex.ellipse({10, 10}, {6, 9});
  for (const Path2* path : {&clockwise, &several, &convex}) {
    for (float fringe : {1.0f, 0.0f}) {
      PathCache expected = flatten(*path);
      expected.expand_fill(fringe, LineJoin::Miter, 2.4f);
      PathCache cache = flatten(*path);
      // Before the fill an odd count of vertices, which must not shift the strip's joints.
      VertexArray dst(3, vtx(-1, -1, 0));
      for (int time = 0; time < 3; ++time) {
        const std::size_t first = dst.size();
        const std::size_t fringe_start = cache.append_fill(dst, fringe, LineJoin::Miter, 2.4f);
        ASSERT_EQ(fringe_start - first, expected.fill_verts.size()) << time;
        EXPECT_TRUE(std::equal(expected.fill_verts.begin(), expected.fill_verts.end(), dst.begin() + first)) << time;
        ASSERT_EQ(dst.size() - fringe_start, expected.fringe_verts.size()) << time;
        EXPECT_TRUE(std::equal(expected.fringe_verts.begin(), expected.fringe_verts.end(), dst.begin() + fringe_start))
            << time;
        for (std::size_t c = 0; c < cache.contours.size(); ++c) {
          EXPECT_EQ(cache.contours[c].convexity, expected.contours[c].convexity);
        }
        EXPECT_EQ(cache.points, expected.points);
        dst.push_back(vtx(-2, -2, 0));
      }
    }
  }
}

TEST(FillGeometry, DegenerateAndInvalidContoursGiveNoGeometry) {
  PathCache cache = flatten(polygon({{0, 0}, {10, 0}, {10, 10}}));
  // A range past the points counts as an empty contour.
  cache.contours[0].point_range = {1, 99};
  cache.fill_verts.push_back(Vertex());
  cache.contours[0].fill_range = {0, 1};
  cache.expand_fill(1.0f, LineJoin::Miter, 2.4f);
  EXPECT_TRUE(fill_of(cache, 0).empty());
  EXPECT_TRUE(fringe_of(cache, 0).empty());
  EXPECT_EQ(cache.contours[0].convexity, Convexity::Concave);
}

}  // namespace
}  // namespace plenvas
