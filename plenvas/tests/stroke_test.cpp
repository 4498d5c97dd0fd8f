#include "plenvas/path/cache.hpp"
#include "plenvas/path/path.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <span>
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

VertexArray strip_of(const PathCache& cache, std::size_t contour) {
  const std::span<const Vertex> strip = cache.stroke(cache.contours.at(contour));
  return {strip.begin(), strip.end()};
}

VertexArray stroke_of(PathCache& cache, float w, float aa, LineCap cap, LineJoin join, float miter_limit = 10.0f,
                      LineCap end_cap = LineCap::Butt) {
  cache.expand_stroke(w, aa, cap, end_cap, join, miter_limit, 0.25f);
  return strip_of(cache, 0);
}

TEST(StrokeGeometry, ButtLineWithAndWithoutAntiAliasing) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  // Half width 1 plus half a fringe: the band reaches 1.5 to each side; the caps fade over one
  // fringe centred on the end points, their outer vertices at v = 0.
  EXPECT_EQ(stroke_of(cache, 1.0f, 1.0f, LineCap::Butt, LineJoin::Miter), (VertexArray{
                                                                              vtx(-0.5f, -1.5f, 0, 0),
                                                                              vtx(-0.5f, 1.5f, 1, 0),
                                                                              vtx(0.5f, -1.5f, 0, 1),
                                                                              vtx(0.5f, 1.5f, 1, 1),
                                                                              vtx(9.5f, -1.5f, 0, 1),
                                                                              vtx(9.5f, 1.5f, 1, 1),
                                                                              vtx(10.5f, -1.5f, 0, 0),
                                                                              vtx(10.5f, 1.5f, 1, 0),
                                                                          }));

  // Without anti-aliasing every u is 0.5 and the fading edge coincides with the full one.
  EXPECT_EQ(stroke_of(cache, 1.0f, 0.0f, LineCap::Butt, LineJoin::Miter), (VertexArray{
                                                                              vtx(0, -1, 0.5f, 0),
                                                                              vtx(0, 1, 0.5f, 0),
                                                                              vtx(0, -1, 0.5f, 1),
                                                                              vtx(0, 1, 0.5f, 1),
                                                                              vtx(10, -1, 0.5f, 1),
                                                                              vtx(10, 1, 0.5f, 1),
                                                                              vtx(10, -1, 0.5f, 0),
                                                                              vtx(10, 1, 0.5f, 0),
                                                                          }));
}

TEST(StrokeGeometry, SquareCapsFadeHalfAStrokeWidthBeyondTheEnd) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  const VertexArray& s = stroke_of(cache, 2.0f, 1.0f, LineCap::Square, LineJoin::Miter, 10.0f, LineCap::Square);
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
  const VertexArray& miter = stroke_of(cache, 1.5f, 1.0f, LineCap::Butt, LineJoin::Miter);
  ASSERT_EQ(miter.size(), 4u * 2u + 2u);
  EXPECT_EQ(miter[0], vtx(2, 2, 0, 1));    // inner miter point of the first corner
  EXPECT_EQ(miter[1], vtx(-2, -2, 1, 1));  // outer miter point
  // The band is closed by repeating the first two positions.
  EXPECT_EQ(miter[8], miter[0]);
  EXPECT_EQ(miter[9], miter[1]);

  // Bevel joins: every corner takes the eight-vertex bevel form.
  EXPECT_EQ(stroke_of(cache, 1.5f, 1.0f, LineCap::Butt, LineJoin::Bevel).size(), 4u * 8u + 2u);

  // Round joins: half width 1.5 gives three cap steps, and a quarter turn takes two of them:
  // the corners of both offset edges, with the fan triangle between them around the centre.
  const VertexArray& round = stroke_of(cache, 1.5f, 1.0f, LineCap::Butt, LineJoin::Round);
  ASSERT_EQ(round.size(), 4u * (2u + 2u + 2u) + 2u);
  // Every arc vertex lies on the outer circle of radius w' = 2 around its corner.
  for (std::size_t corner = 0; corner < 4; ++corner) {
    const Vertex& centre = round[corner * 6 + 2];
    const Vertex& arc = round[corner * 6 + 3];
    EXPECT_EQ(centre.u, 0.5f);
    EXPECT_NEAR(std::hypot(arc.x - centre.x, arc.y - centre.y), 2.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(round[corner * 6 + 1].x - centre.x, round[corner * 6 + 1].y - centre.y), 2.0f, 1e-5f);
  }
}

TEST(StrokeGeometry, OpenPolylineJoinsOnlyInnerPointsAndEndsAlongItsLastSegment) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}, {10, 10}, {10, 20}}));
  // Points 1 and 2 join (a right angle and a straight continuation), each with two vertices.
  const VertexArray& s = stroke_of(cache, 1.0f, 0.0f, LineCap::Butt, LineJoin::Miter);
  ASSERT_EQ(s.size(), 4u + 2u + 2u + 4u);
  // The end cap follows the last segment's direction (0, 1): its sides lie at x = 10 ∓ 1.
  EXPECT_EQ(s[8], vtx(11, 20, 0.5f, 1));
  EXPECT_EQ(s[9], vtx(9, 20, 0.5f, 1));
}

TEST(StrokeGeometry, InnerBevelAloneTakesTheJoinPath) {
  // Segments of 1 px under a half width of 5 are too short for the inner miter.
  PathCache cache = flatten(polyline({{0, 0}, {1, 0}, {1, 1}}));
  const VertexArray& s = stroke_of(cache, 5.0f, 0.0f, LineCap::Butt, LineJoin::Miter);
  const PointFlags flags = cache.points[1].flags;
  EXPECT_TRUE(flags.contains(PointFlags::INNERBEVEL));
  EXPECT_FALSE(flags.contains(PointFlags::BEVEL));
  // Start cap, the ten-vertex bevel join (no BEVEL, so with the miter middle), end cap.
  EXPECT_EQ(s.size(), 4u + 10u + 4u);
}

TEST(StrokeGeometry, RoundCapsFollowTheHalfWidth) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  // Half width 0.5 at tess_tol 0.25: acos(0.5/0.75) ≈ 0.8411, ncap = ceil(π / 1.6821) = 2.
  const VertexArray& s = stroke_of(cache, 0.5f, 0.0f, LineCap::Round, LineJoin::Miter, 10.0f, LineCap::Round);
  // Each cap fans its ring steps around the end point. The start cap's last step is the band's
  // first corner, and its empty fan triangle is left out: 2·ncap vertices; the end cap has the
  // band's last pair and every step: 2·ncap + 2.
  ASSERT_EQ(s.size(), 2u * 2u + 2u * 2u + 2u);
  // Start ring: k = 0 at pos − dl·w (dl = (0, −1)), then the centre; k = 1 half way round is the
  // band's left corner.
  EXPECT_EQ(s[0], vtx(0, 0.5f, 0.5f, 1));
  EXPECT_EQ(s[1], vtx(0, 0, 0.5f, 1));
  EXPECT_EQ(s[2], vtx(0, -0.5f, 0.5f, 1));
  EXPECT_EQ(s[3], vtx(0, 0.5f, 0.5f, 1));

  // A larger width takes more steps: half width 10 gives ceil(π / (2·acos(10/10.25))) = 8.
  EXPECT_EQ(stroke_of(cache, 10.0f, 0.0f, LineCap::Round, LineJoin::Miter, 10.0f, LineCap::Round).size(),
            2u * 8u + 2u * 8u + 2u);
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
    // Two full caps and a quarter-turn join, which takes half the steps of a cap.
    EXPECT_EQ(cache.stroke(cache.contours[0]).size(),
              2 * max_cap_steps + 2 + 2 * (max_cap_steps / 2) + 2 * max_cap_steps + 2)
        << c.w;
  }

  // Non-finite widths and tolerances give the fewest steps, not a loop.
  for (float w : {NAN, INFINITY, -INFINITY, -1.0f}) {
    PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
    cache.expand_stroke(w, 1.0f, LineCap::Round, LineCap::Round, LineJoin::Round, 10.0f, 0.25f);
    EXPECT_LE(cache.stroke(cache.contours[0]).size(), 2 * (2 * max_cap_steps + 2)) << w;
  }
}

using Triangle = std::array<Float2, 3>;

// The triangles of every contour's strip, without the degenerate ones that join and close them.
std::vector<Triangle> strip_triangles(const PathCache& cache) {
  std::vector<Triangle> out;
  for (const Contour& contour : cache.contours) {
    const std::span<const Vertex> s = cache.stroke(contour);
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
      const Triangle t{Float2{s[i].x, s[i].y}, Float2{s[i + 1].x, s[i + 1].y}, Float2{s[i + 2].x, s[i + 2].y}};
      const float area = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
      if (std::fabs(area) > 1e-4f) out.push_back(t);
    }
  }
  return out;
}

// Whether the insides of two triangles share an area: no edge of either separates them by more
// than a rounding error (triangles that only share an edge or a corner are apart).
bool insides_meet(const Triangle& a, const Triangle& b) {
  for (const Triangle* t : {&a, &b}) {
    for (int e = 0; e < 3; ++e) {
      const Float2 p = (*t)[e];
      const Float2 q = (*t)[(e + 1) % 3];
      const Float2 normal{q[1] - p[1], p[0] - q[0]};
      const auto project = [&](const Triangle& u, float& lo, float& hi) {
        lo = INFINITY;
        hi = -INFINITY;
        for (const Float2& v : u) {
          const float d = normal[0] * v[0] + normal[1] * v[1];
          lo = std::fmin(lo, d);
          hi = std::fmax(hi, d);
        }
      };
      float alo, ahi, blo, bhi;
      project(a, alo, ahi);
      project(b, blo, bhi);
      const float slack = 1e-4f * std::hypot(normal[0], normal[1]);
      if (ahi <= blo + slack || bhi <= alo + slack) return false;
    }
  }
  return true;
}

bool strips_cover_a_point_twice(const PathCache& cache) {
  const std::vector<Triangle> triangles = strip_triangles(cache);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    for (std::size_t k = i + 1; k < triangles.size(); ++k) {
      if (insides_meet(triangles[i], triangles[k])) return true;
    }
  }
  return false;
}

Path2 wiggle(int points, float step, float amplitude) {
  Path2 path;
  path.move_to({0, 0});
  for (int k = 1; k < points; ++k) {
    path.line_to({static_cast<float>(k) * step, amplitude * std::sin(static_cast<float>(k))});
  }
  return path;
}

Path2 rounded(float w, float h, float r, bool clockwise) {
  Path2 path;
  path.rounded_rect({clockwise ? w : 0.0f, 0}, {clockwise ? -w : w, h}, r);
  return path;
}

Path2 circle(float r) {
  Path2 path;
  path.ellipse({0, 0}, {r, r});
  return path;
}

Path2 arc(float r, float degrees, int points) {
  Path2 path;
  for (int k = 0; k < points; ++k) {
    const float a = static_cast<float>(k) / static_cast<float>(points - 1) * degrees * 3.14159265f / 180.0f;
    if (k == 0) {
      path.move_to({r * std::cos(a), r * std::sin(a)});
    } else {
      path.line_to({r * std::cos(a), r * std::sin(a)});
    }
  }
  return path;
}

Path2 two_lines(Float2 a0, Float2 a1, Float2 b0, Float2 b1) {
  Path2 path;
  path.move_to(a0);
  path.line_to(a1);
  path.move_to(b0);
  path.line_to(b1);
  return path;
}

// Strokes whose bands cannot overlap are told apart from those that do, which keep the stencil.
TEST(StrokeGeometry, BandsThatMayCoverAPointTwice) {
  struct Case {
    const char* name;
    Path2 path;
    float w;
    LineJoin join;
    LineCap cap;
    bool may_overlap;
  };
  Path2 square;
  square.rect({0, 0}, {4, 4});
  const Case cases[] = {
      {"straight line", polyline({{0, 0}, {100, 0}}), 1.0f, LineJoin::Miter, LineCap::Butt, false},
      {"graph line", wiggle(25, 50, 12), 1.0f, LineJoin::Round, LineCap::Round, false},
      {"dense graph line", wiggle(40, 6, 5), 1.0f, LineJoin::Miter, LineCap::Square, false},
      {"rounded rectangle", rounded(58, 26, 6, false), 0.75f, LineJoin::Miter, LineCap::Butt, false},
      {"rounded rectangle drawn clockwise", rounded(58, 26, 6, true), 0.75f, LineJoin::Miter, LineCap::Butt, false},
      {"circle", circle(8), 0.75f, LineJoin::Miter, LineCap::Butt, false},
      {"circle with round joins", circle(30), 2.0f, LineJoin::Round, LineCap::Butt, false},
      {"contours apart", two_lines({0, 0}, {10, 0}, {0, 10}, {10, 10}), 1.0f, LineJoin::Miter, LineCap::Butt, false},
      {"hairpin", polyline({{0, 0}, {50, 0}, {20, 0}}), 1.0f, LineJoin::Miter, LineCap::Butt, true},
      {"crossing itself", polyline({{8, 32}, {56, 32}, {32, 8}, {32, 56}}), 3.0f, LineJoin::Miter, LineCap::Butt, true},
      {"sharp turn, wide band", polyline({{0, 0}, {10, 0}, {0, 3}}), 3.0f, LineJoin::Round, LineCap::Butt, true},
      {"butt cap longer than its segment", polyline({{0, 0}, {0.3f, 0}, {10, 0.1f}}), 1.0f, LineJoin::Miter,
       LineCap::Butt, true},
      {"more than a full turn", arc(10, 380, 30), 2.0f, LineJoin::Miter, LineCap::Butt, true},
      {"contours crossing", two_lines({0, 0}, {10, 10}, {0, 10}, {10, 0}), 1.0f, LineJoin::Miter, LineCap::Butt, true},
      {"small square, wide band", square, 3.0f, LineJoin::Miter, LineCap::Butt, true},
  };
  for (const Case& c : cases) {
    PathCache cache = flatten(c.path);
    cache.expand_stroke(c.w, 1.0f, c.cap, c.cap, c.join, 10.0f, 0.25f);
    EXPECT_EQ(cache.stroke_may_cover_twice(c.w, 1.0f), c.may_overlap) << c.name;
    EXPECT_EQ(strips_cover_a_point_twice(cache), c.may_overlap) << c.name;
  }
}

// Whatever the shape, a band said not to overlap has no two triangles that share an area.
TEST(StrokeGeometry, BandsSaidNotToOverlapDoNot) {
  std::mt19937 random(43);
  std::uniform_real_distribution<float> coordinate(0.0f, 40.0f);
  std::uniform_real_distribution<float> half_width(0.1f, 4.0f);
  std::uniform_int_distribution<int> count(2, 7);
  std::uniform_int_distribution<int> pick(0, 2);
  const LineJoin joins[] = {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel};
  const LineCap caps[] = {LineCap::Butt, LineCap::Round, LineCap::Square};
  std::size_t said_apart = 0;
  for (int shape = 0; shape < 400; ++shape) {
    Path2 path;
    const int points = count(random);
    for (int k = 0; k < points; ++k) {
      // Half the shapes run left to right, as graph lines do; the others go anywhere.
      const float x = shape % 2 == 0 ? static_cast<float>(k) * 8.0f + coordinate(random) * 0.1f : coordinate(random);
      if (k == 0) {
        path.move_to({x, coordinate(random)});
      } else {
        path.line_to({x, coordinate(random)});
      }
    }
    if (shape % 5 == 0) path.close();
    const float w = half_width(random);
    const float aa = shape % 3 == 0 ? 0.0f : 1.0f;
    PathCache cache = flatten(path);
    cache.expand_stroke(w, aa, caps[pick(random)], caps[pick(random)], joins[pick(random)], 10.0f, 0.25f);
    if (cache.stroke_may_cover_twice(w, aa)) continue;
    ++said_apart;
    EXPECT_FALSE(strips_cover_a_point_twice(cache)) << "shape " << shape;
  }
  // The shapes left to right are mostly told apart, so the check above has work to do.
  EXPECT_GT(said_apart, 100u);
}

// A cache drawn frame after frame keeps its expansions, filled and stroked in turn: whatever
// it answers equals what a fresh flattening answers for the same request.
TEST(StrokeGeometry, RepeatedExpansionsEqualFreshOnes) {
  struct Step {
    enum Kind { Fill, Stroke, StrokeUnasked } kind;
    float w;
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
  };
  const std::vector<Step> steps = {
      {Step::Fill, 1.0f},
      {Step::Stroke, 1.0f, LineJoin::Round, LineCap::Round},
      {Step::Fill, 1.0f},
      {Step::Stroke, 1.0f, LineJoin::Round, LineCap::Round},
      {Step::Stroke, 1.0f, LineJoin::Round, LineCap::Round},
      {Step::Stroke, 3.0f, LineJoin::Miter, LineCap::Square},
      {Step::Fill, 0.5f},
      {Step::Fill, 1.0f},
      {Step::Stroke, 3.0f, LineJoin::Miter, LineCap::Square},
      {Step::Fill, 1.0f},
      // Asked about overlaps only after a fill redid the join analysis.
      {Step::StrokeUnasked, 2.0f, LineJoin::Bevel, LineCap::Butt},
      {Step::Fill, 1.0f},
      {Step::Stroke, 2.0f, LineJoin::Bevel, LineCap::Butt},
  };
  const std::pair<const char*, Path2> paths[] = {
      {"rounded rectangle drawn clockwise", rounded(58, 26, 6, true)},
      {"rounded rectangle", rounded(58, 26, 6, false)},
      {"graph line", wiggle(25, 50, 12)},
      {"hairpin", polyline({{0, 0}, {50, 0}, {20, 0}})},
      {"contours crossing", two_lines({0, 0}, {10, 10}, {0, 10}, {10, 0})},
  };
  for (const auto& [name, path] : paths) {
    PathCache kept = flatten(path);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE(testing::Message() << name << ", step " << i);
      PathCache fresh = flatten(path);
      if (step.kind == Step::Fill) {
        kept.expand_fill(step.w, step.join, 2.4f);
        fresh.expand_fill(step.w, step.join, 2.4f);
        ASSERT_EQ(kept.contours.size(), fresh.contours.size());
        for (std::size_t c = 0; c < kept.contours.size(); ++c) {
          EXPECT_TRUE(std::ranges::equal(kept.fill(kept.contours[c]), fresh.fill(fresh.contours[c])));
          EXPECT_TRUE(std::ranges::equal(kept.fringe(kept.contours[c]), fresh.fringe(fresh.contours[c])));
          EXPECT_EQ(kept.contours[c].convexity, fresh.contours[c].convexity);
        }
      } else {
        kept.expand_stroke(step.w, 1.0f, step.cap, step.cap, step.join, 10.0f, 0.25f);
        fresh.expand_stroke(step.w, 1.0f, step.cap, step.cap, step.join, 10.0f, 0.25f);
        ASSERT_EQ(kept.contours.size(), fresh.contours.size());
        for (std::size_t c = 0; c < kept.contours.size(); ++c) {
          EXPECT_EQ(strip_of(kept, c), strip_of(fresh, c));
        }
        if (step.kind == Step::Stroke) {
          EXPECT_EQ(kept.stroke_may_cover_twice(step.w, 1.0f), fresh.stroke_may_cover_twice(step.w, 1.0f));
        }
      }
    }
  }
}

TEST(StrokeGeometry, VerticesCarryTheDepthOfTheirPoint) {
  PathCache cache = flatten(polyline({{0, 0}, {10, 0}}));
  cache.points[0].z = 2.0f;
  cache.points[1].z = 7.0f;
  const VertexArray& s = stroke_of(cache, 1.0f, 1.0f, LineCap::Butt, LineJoin::Miter);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s[i].z, 2.0f);
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(s[i].z, 7.0f);
}

}  // namespace
}  // namespace plenvas
