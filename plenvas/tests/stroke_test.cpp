#include <plenvas/path/cache.hpp>
#include <plenvas/path/path.hpp>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

PathCache flatten(const Path2& path) {
  Path2 copy = path;
  return *copy.cache(Transform2D::identity(), 0.25f, 0.01f, 0.0f);
}

Path2 polyline(std::initializer_list<Float2> points, bool closed = false) {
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
  if (closed) path.close();
  return path;
}

Vertex vtx(float x, float y, float u, float v) { return Vertex(x, y, u, v); }

const std::vector<Vertex>& stroke_of(PathCache& cache, float w, float aa, LineCap cap, LineJoin join,
                                     float miter_limit = 10.0f, LineCap end_cap = LineCap::Butt) {
  cache.expand_stroke(w, aa, cap, end_cap, join, miter_limit, 0.25f);
  return cache.contours.at(0).stroke;
}

TEST(StrokeGeometry, ButtLineWithAndWithoutAntiAliasing) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  // Half width 1 plus half a fringe: the band reaches 1.5 to each side; the caps fade over one
  // fringe centred on the end points, their outer vertices at v = 0.
  EXPECT_EQ(stroke_of(cache, 1.0f, 1.0f, LineCap::Butt, LineJoin::Miter),
            (std::vector<Vertex>{
                vtx(-0.5f, -1.5f, 0, 0), vtx(-0.5f, 1.5f, 1, 0), vtx(0.5f, -1.5f, 0, 1), vtx(0.5f, 1.5f, 1, 1),
                vtx(9.5f, -1.5f, 0, 1), vtx(9.5f, 1.5f, 1, 1), vtx(10.5f, -1.5f, 0, 0), vtx(10.5f, 1.5f, 1, 0),
            }));

  // Without anti-aliasing every u is 0.5 and the fading edge coincides with the full one.
  EXPECT_EQ(stroke_of(cache, 1.0f, 0.0f, LineCap::Butt, LineJoin::Miter),
            (std::vector<Vertex>{
                vtx(0, -1, 0.5f, 0), vtx(0, 1, 0.5f, 0), vtx(0, -1, 0.5f, 1), vtx(0, 1, 0.5f, 1),
                vtx(10, -1, 0.5f, 1), vtx(10, 1, 0.5f, 1), vtx(10, -1, 0.5f, 0), vtx(10, 1, 0.5f, 0),
            }));
}

TEST(StrokeGeometry, SquareCapsFadeHalfAStrokeWidthBeyondTheEnd) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  const std::vector<Vertex>& s = stroke_of(cache, 2.0f, 1.0f, LineCap::Square, LineJoin::Miter, 10.0f, LineCap::Square);
  ASSERT_EQ(s.size(), 8u);
  // w' = 2.5, d = w' − aa = 1.5: the fade runs from 2.5 before the start to 1.5 before it.
  EXPECT_EQ(s[0], vtx(-2.5f, -2.5f, 0, 0));
  EXPECT_EQ(s[2], vtx(-1.5f, -2.5f, 0, 1));
  EXPECT_EQ(s[4], vtx(11.5f, -2.5f, 0, 1));
  EXPECT_EQ(s[6], vtx(12.5f, -2.5f, 0, 0));
}

TEST(StrokeGeometry, ClosedRectangleJoins) {
  Path2 path;
  path.rect({0, 0}, {100, 100});
  PathCache cache = flatten(path);

  // Width 3 with miter limit 10: a right angle keeps its miter, two vertices per corner.
  const std::vector<Vertex>& miter = stroke_of(cache, 1.5f, 1.0f, LineCap::Butt, LineJoin::Miter);
  ASSERT_EQ(miter.size(), 4u * 2u + 2u);
  EXPECT_EQ(miter[0], vtx(2, 2, 0, 1));    // inner miter point of the first corner
  EXPECT_EQ(miter[1], vtx(-2, -2, 1, 1));  // outer miter point
  // The band is closed by repeating the first two positions.
  EXPECT_EQ(miter[8], miter[0]);
  EXPECT_EQ(miter[9], miter[1]);

  // Bevel joins: every corner takes the eight-vertex bevel form.
  EXPECT_EQ(stroke_of(cache, 1.5f, 1.0f, LineCap::Butt, LineJoin::Bevel).size(), 4u * 8u + 2u);

  // Round joins: half width 1.5 gives three cap steps, and a quarter turn takes two of them.
  const std::vector<Vertex>& round = stroke_of(cache, 1.5f, 1.0f, LineCap::Butt, LineJoin::Round);
  ASSERT_EQ(round.size(), 4u * (2u + 2u * 2u + 2u) + 2u);
  // Every arc vertex lies on the outer circle of radius w' = 2 around its corner.
  for (std::size_t corner = 0; corner < 4; ++corner) {
    const Vertex& centre = round[corner * 8 + 2];
    const Vertex& arc = round[corner * 8 + 3];
    EXPECT_EQ(centre.u, 0.5f);
    EXPECT_NEAR(std::hypot(arc.x - centre.x, arc.y - centre.y), 2.0f, 1e-5f);
  }
}

TEST(StrokeGeometry, OpenPolylineJoinsOnlyInnerPointsAndEndsAlongItsLastSegment) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}, {10, 10}, {10, 20}}));
  // Points 1 and 2 join (a right angle and a straight continuation), each with two vertices.
  const std::vector<Vertex>& s = stroke_of(cache, 1.0f, 0.0f, LineCap::Butt, LineJoin::Miter);
  ASSERT_EQ(s.size(), 4u + 2u + 2u + 4u);
  // The end cap follows the last segment's direction (0, 1): its sides lie at x = 10 ∓ 1.
  EXPECT_EQ(s[8], vtx(11, 20, 0.5f, 1));
  EXPECT_EQ(s[9], vtx(9, 20, 0.5f, 1));
}

TEST(StrokeGeometry, InnerBevelAloneTakesTheJoinPath) {
  // Segments of 1 px under a half width of 5 are too short for the inner miter.
  PathCache cache = flatten(polyline({{0, 0}, {1, 0}, {1, 1}}));
  const std::vector<Vertex>& s = stroke_of(cache, 5.0f, 0.0f, LineCap::Butt, LineJoin::Miter);
  const PointFlags flags = cache.points[1].flags;
  EXPECT_TRUE(flags.contains(PointFlags::INNERBEVEL));
  EXPECT_FALSE(flags.contains(PointFlags::BEVEL));
  // Start cap, the ten-vertex bevel join (no BEVEL, so with the miter middle), end cap.
  EXPECT_EQ(s.size(), 4u + 10u + 4u);
}

TEST(StrokeGeometry, RoundCapsFollowTheHalfWidth) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  // Half width 0.5 at tess_tol 0.25: acos(0.5/0.75) ≈ 0.8411, ncap = ceil(π / 1.6821) = 2.
  const std::vector<Vertex>& s = stroke_of(cache, 0.5f, 0.0f, LineCap::Round, LineJoin::Miter, 10.0f, LineCap::Round);
  ASSERT_EQ(s.size(), 2u * (2u * 2u + 2u));
  // Start ring: k = 0 at pos − dl·w (dl = (0, −1)), then the centre; k = 1 half way round.
  EXPECT_EQ(s[0], vtx(0, 0.5f, 0.5f, 1));
  EXPECT_EQ(s[1], vtx(0, 0, 0.5f, 1));
  EXPECT_NEAR(s[2].x, 0.0f, 1e-6f);
  EXPECT_NEAR(s[2].y, -0.5f, 1e-6f);

  // A larger width takes more steps: half width 10 gives ceil(π / (2·acos(10/10.25))) = 8.
  EXPECT_EQ(stroke_of(cache, 10.0f, 0.0f, LineCap::Round, LineJoin::Miter, 10.0f, LineCap::Round).size(),
            2u * (2u * 8u + 2u));
}

TEST(StrokeGeometry, HugeWidthsKeepRoundCapsAndJoinsBounded) {
  // acos(w / (w + tol)) reaches 0 (w so large the ratio rounds to 1, or tol 0), which asked for
  // 4 294 967 295 ring steps; the steps stop at the limit.
  struct Case {
    float w;
    float tess_tol;
  };
  const Case cases[] = {{1e9f, 0.25f}, {5.0f, 0.0f}, {1e30f, 1.0f}};
  for (const Case& c : cases) {
    PathCache cache = flatten(polyline({{0, 0}, {10, 0}, {10, 10}}));
    cache.expand_stroke(c.w, 1.0f, LineCap::Round, LineCap::Round, LineJoin::Round, 10.0f, c.tess_tol);
    const std::size_t cap = 2 * max_cap_steps + 2;
    // Two full caps and a quarter-turn join, which takes half the steps of a cap.
    EXPECT_EQ(cache.contours[0].stroke.size(), 2 * cap + 2 + 2 * (max_cap_steps / 2) + 2) << c.w;
  }

  // Non-finite widths and tolerances give the fewest steps, not a loop.
  for (float w : {NAN, INFINITY, -INFINITY, -1.0f}) {
    PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
    cache.expand_stroke(w, 1.0f, LineCap::Round, LineCap::Round, LineJoin::Round, 10.0f, 0.25f);
    EXPECT_LE(cache.contours[0].stroke.size(), 2 * (2 * max_cap_steps + 2)) << w;
  }
}

TEST(StrokeGeometry, VerticesCarryTheDepthOfTheirPoint) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  cache.points[0].z = 2.0f;
  cache.points[1].z = 7.0f;
  const std::vector<Vertex>& s = stroke_of(cache, 1.0f, 1.0f, LineCap::Butt, LineJoin::Miter);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s[i].z, 2.0f);
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(s[i].z, 7.0f);
}

}  // namespace
}  // namespace plenvas
