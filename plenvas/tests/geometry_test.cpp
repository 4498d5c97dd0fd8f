/*
 * Checks the 2D maths with small worked cases: transforms are composed, inverted, skewed and
 * hashed, then vectors, distances, rectangles, bounds and debug text follow. Transforms act in
 * reading order, so t.then(u) applies t first. EXPECT_EQ is used where the result is exact in
 * float, while trigonometric results get a tolerance.
 */
#include "plenvas/geometry.hpp"
#include "plenvas/format.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace plenvas {
namespace {

// Components run in the order a to f, so a failure on component 4 means e.
void expect_transform(const Transform2D& t, std::array<float, 6> want, float tol = 1e-6f) {
  const std::array<float, 6> got{t.a, t.b, t.c, t.d, t.e, t.f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

TEST(Transform2D, ComposesFirstThenSecond) {
  const Transform2D scale = Transform2D::scaling(2.0f, 3.0f);
  const Transform2D move = Transform2D::translation(10.0f, 20.0f);
  // Scale then translate: (1, 1) → (2, 3) → (12, 23).
  const auto p = scale.then(move).transform_point({1.0f, 1.0f});
  EXPECT_EQ(p, (Float2{12.0f, 23.0f}));
  // Translate then scale: (1, 1) → (11, 21) → (22, 63).
  const auto q = move.then(scale).transform_point({1.0f, 1.0f});
  EXPECT_EQ(q, (Float2{22.0f, 63.0f}));

  // Different values in each place make a swapped component show up; the expected results are 25,
  // 28, 57, 64, 100 and 112.
  const Transform2D a{1, 2, 3, 4, 5, 6};
  const Transform2D b{7, 8, 9, 10, 11, 12};
  // Written-out components of "a followed by b".
  expect_transform(a.then(b), {7 * 1 + 9 * 2, 8 * 1 + 10 * 2, 7 * 3 + 9 * 4, 8 * 3 + 10 * 4, 7 * 5 + 9 * 6 + 11,
                               8 * 5 + 10 * 6 + 12});
}

TEST(Transform2D, InverseUndoesAndSingularGivesIdentity) {
  const Transform2D t =
      Transform2D::rotation(0.7f).then(Transform2D::scaling(2.0f, 0.5f)).then(Transform2D::translation(-4.0f, 9.0f));
  expect_transform(t.then(t.inverse()), {1, 0, 0, 1, 0, 0}, 1e-5f);
  const auto p = t.inverse().transform_point(t.transform_point({3.0f, -2.0f}));
  EXPECT_NEAR(p[0], 3.0f, 1e-5f);
  EXPECT_NEAR(p[1], -2.0f, 1e-5f);

  // A zero scale makes the determinant 0, so the inverse falls back to identity; the scales 0.0009
  // and 0.001 below give 9e-7 and end the same way.
  const Transform2D singular = Transform2D::scaling(0.0f, 5.0f);
  EXPECT_EQ(singular.inverse(), Transform2D::identity());
  // |det| just below the limit still counts as singular.
  EXPECT_EQ(Transform2D::scaling(0.0009f, 0.001f).inverse(), Transform2D::identity());

  const Transform2D lhs{1, 2, 3, 4, 5, 6};
  // Division composes with the inverse, so a singular divisor leaves lhs as it was.
  EXPECT_EQ(lhs / singular, lhs);
  expect_transform(Transform2D::translation(5, 5) / Transform2D::translation(2, 3), {1, 0, 0, 1, 3, 2});
}

TEST(Transform2D, Skews) {
  const float angle = std::numbers::pi_v<float> / 4.0f;
  const float t = std::tan(angle);
  Transform2D x = Transform2D::identity();
  x.skew_x(angle);
  // x ← x + t·y
  const auto px = x.transform_point({1.0f, 2.0f});
  EXPECT_FLOAT_EQ(px[0], 1.0f + t * 2.0f);
  EXPECT_FLOAT_EQ(px[1], 2.0f);

  // Had the skew gone in before the translation, the origin would end at (1, 0) and the y check
  // would fail.
  Transform2D y = Transform2D::translation(1.0f, 0.0f);
  y.skew_y(angle);
  // Applied after the translation: (0, 0) → (1, 0) → (1, t).
  const auto py = y.transform_point({0.0f, 0.0f});
  EXPECT_FLOAT_EQ(py[0], 1.0f);
  EXPECT_FLOAT_EQ(py[1], t);
}

TEST(Transform2D, AverageScale) {
  EXPECT_FLOAT_EQ(Transform2D::scaling(2.0f, 4.0f).average_scale(), 3.0f);
  // Rotation spreads the scale over a to d but keeps the lengths at 3, so averaging the diagonal
  // alone would fail here.
  EXPECT_FLOAT_EQ(Transform2D::rotation(1.1f).then(Transform2D::scaling(3.0f, 3.0f)).average_scale(), 3.0f);
}

TEST(Transform2D, CacheKey) {
  // The fixed number fails as soon as the key is computed differently, even if equal transforms
  // still get equal keys.
  EXPECT_EQ(Transform2D::identity().cache_key(), 0x980569d7c7be6d15ull);
  // Bit patterns decide: −0 differs from +0, an equal transform has an equal key.
  Transform2D negative_zero = Transform2D::identity();
  negative_zero.e = -0.0f;
  EXPECT_NE(negative_zero.cache_key(), Transform2D::identity().cache_key());
  EXPECT_EQ(Transform2D::translation(1, 2).cache_key(), Transform2D::translation(1, 2).cache_key());
  EXPECT_NE(Transform2D::translation(1, 2).cache_key(), Transform2D::translation(2, 1).cache_key());
}

TEST(Vector, Normalize) {
  // normalize works in place and returns the length from before, √(9 + 16) = 5.
  Vector v{3.0f, 4.0f};
  EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);

  Vector zero{0.0f, 0.0f};
  EXPECT_EQ(zero.normalize(), 0.0f);
  EXPECT_EQ(zero, (Vector{0.0f, 0.0f}));

  // Too short to normalize: the vector stays as it is instead of becoming (1, 0).
  Vector tiny{1e-7f, 0.0f};
  tiny.normalize();
  EXPECT_EQ(tiny.x, 1e-7f);
}

TEST(Position, SegmentDistance) {
  // The distances are squared: 3² = 9 over the segment, 3² + 4² = 25 beyond either end.
  const Position a{0.0f, 0.0f};
  const Position b{10.0f, 0.0f};
  EXPECT_FLOAT_EQ((Position{5.0f, 3.0f}).segment_distance(a, b), 9.0f);    // over the segment
  EXPECT_FLOAT_EQ((Position{-3.0f, 4.0f}).segment_distance(a, b), 25.0f);  // before a
  EXPECT_FLOAT_EQ((Position{13.0f, 4.0f}).segment_distance(a, b), 25.0f);  // past b
  EXPECT_FLOAT_EQ((Position{3.0f, 4.0f}).segment_distance(a, a), 25.0f);   // a = b
}

TEST(Rect, Intersect) {
  const Rect a{0, 0, 10, 10};
  EXPECT_EQ(a.intersect({5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  // The other rectangle starts at 20, past the right edge at 10, and the width stops at 0 instead
  // of going negative.
  EXPECT_EQ(a.intersect({20, 0, 5, 5}).w, 0.0f);
  EXPECT_EQ(a.intersect({0, -20, 5, 5}).h, 0.0f);
  // A NaN edge loses against the number.
  EXPECT_EQ(a.intersect({NAN, 2, 4, 4}), (Rect{0, 2, 10, 4}));
}

TEST(Bounds, ContainsEdges) {
  // These are two corners, not a corner and a size, and both edges count as inside.
  const Bounds b{0, 0, 10, 5};
  EXPECT_TRUE(b.contains(0, 0));
  EXPECT_TRUE(b.contains(10, 5));
  EXPECT_FALSE(b.contains(10.001f, 5));
  EXPECT_FALSE(b.contains(NAN, 1));
}

TEST(Geometry, DebugForms) {
  EXPECT_EQ(fmt::format("{}", Position{1.5f, -2.0f}), "Position { x: 1.5, y: -2 }");
  EXPECT_EQ(fmt::format("{}", Bounds{0, 1, 2, 3}), "Bounds { minx: 0, miny: 1, maxx: 2, maxy: 3 }");
}

}  // namespace
}  // namespace plenvas
