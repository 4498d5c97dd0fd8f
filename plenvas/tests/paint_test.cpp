/*
 * Checks the plain values that say how shapes, strokes and text are drawn; no test needs a canvas
 * or a renderer. A test builds a value, changes or copies it, and reads the result back through
 * its fields and accessors. The with_ calls on settings return changed copies, while the set_ and
 * clear_ calls work in place. Multi-stop gradients are the exception to independent copies, since
 * copies share one list of stops. Font axes live in a small table of fixed capacity, so the order
 * of calls decides which slot an axis takes and which call overflows.
 */
#include "plenvas/paint.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

TEST(Paint, ConstructorsAndSetColor) {
  const Paint solid = Paint::color({1, 0, 0, 1});
  EXPECT_TRUE(solid.anti_alias);
  EXPECT_EQ(std::get<PaintFlavor::Color>(solid.flavor.value).color, (Color{1, 0, 0, 1}));

  // With an angle of zero the size lies straight along the axes: 40 × 20 gives the vectors (40, 0)
  // and (0, 20).
  const Paint image = Paint::image_tint(ImageId{3, 1}, {5, 6}, {40, 20}, 0.0f, {1, 1, 1, 0.5f});
  const auto& flavor = std::get<PaintFlavor::Image>(image.flavor.value);
  EXPECT_EQ(flavor.origin, (Float2{5, 6}));
  EXPECT_EQ(flavor.x_axis, (Float2{40, 0}));
  EXPECT_EQ(flavor.y_axis, (Float2{0, 20}));
  EXPECT_EQ(image.flavor.image(), (ImageId{3, 1}));

  // A quarter turn takes (10, 0) to (0, 10) and (0, 10) to (−10, 0). The float cosine of π/2 is
  // not exactly zero, hence the tolerance.
  const Paint turned = Paint::image_tint(ImageId{}, {0, 0}, {10, 10}, std::numbers::pi_v<float> / 2.0f, {});
  const auto& axes = std::get<PaintFlavor::Image>(turned.flavor.value);
  EXPECT_NEAR(axes.x_axis[0], 0.0f, 1e-5f);
  EXPECT_NEAR(axes.x_axis[1], 10.0f, 1e-5f);
  EXPECT_NEAR(axes.y_axis[0], -10.0f, 1e-5f);

  Paint shared = Paint::with_flavor(
      {PaintFlavor::LinearGradient{{0, 0}, {1, 1}, MultiStopGradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}})}});
  shared.anti_alias = false;
  // Copying the gradient adds an owner of the same stops, so the paint and this copy make two.
  const MultiStopGradient keep = *shared.flavor.multi_stop();
  EXPECT_EQ(keep.share_count(), 2);
  // Replacing the flavour drops the gradient but must leave the other fields alone, which is why
  // anti_alias was moved off its default first.
  shared.set_color({0, 1, 0, 1});
  EXPECT_FALSE(shared.anti_alias);
  EXPECT_EQ(keep.share_count(), 1);  // the paint released its share
  EXPECT_EQ(shared.flavor.multi_stop(), nullptr);
}

TEST(MultiStopGradient, SharesStopsAndPairsApplyAlpha) {
  MultiStopGradient g({{0.0f, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 0.5f}}, {1.0f, {0, 0, 1, 1}}}, 0.5f);
  const MultiStopGradient copy = g;
  // Equal addresses, not just equal values, show that the copy did not duplicate the stops.
  EXPECT_EQ(g.stops().data(), copy.stops().data());
  // Three stops give two neighbouring pairs. The gradient's alpha of 0.5 is multiplied in here, so
  // the middle stop comes out as 0.5 × 0.5 = 0.25.
  const auto pairs = g.pairs();
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first.color.a, 0.5f);
  EXPECT_EQ(pairs[0].second.color.a, 0.25f);
  EXPECT_EQ(pairs[1].second.offset, 1.0f);
  // The stored stops keep their alpha.
  EXPECT_EQ(g.stops()[1].color.a, 0.5f);
}

MultiStopGradient one_stop(float offset, Color color) {
  return MultiStopGradient(std::vector<GradientStop>{{offset, color}});
}

TEST(MultiStopGradient, Ordering) {
  const std::vector<GradientStop> two{{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}};
  const std::vector<GradientStop> three{{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}, {1.0f, {0, 1, 0, 1}}};
  EXPECT_EQ(MultiStopGradient(two), MultiStopGradient(two));
  EXPECT_LT(MultiStopGradient(two), MultiStopGradient(three));  // a prefix is smaller
  // With equal stops the gradient's own alpha decides.
  EXPECT_LT(MultiStopGradient(two, 0.5f), MultiStopGradient(two, 1.0f));
  // Total order: −0 before +0, NaN after every number.
  EXPECT_LT(one_stop(-0.0f, Color{}), one_stop(0.0f, Color{}));
  EXPECT_LT(one_stop(1e30f, Color{}), one_stop(NAN, Color{}));
  // A float compared with itself is unequal when it is NaN. The ordering must still call these two
  // equal, or sorted containers keyed on gradients would break.
  EXPECT_EQ(one_stop(NAN, Color{}), one_stop(NAN, Color{}));
  // Colour components break ties in r, g, b, a order.
  EXPECT_LT(one_stop(0.5f, {0, 1, 1, 1}), one_stop(0.5f, {1, 0, 0, 0}));
  // Alpha is the last component compared, so it decides only when the other three are equal.
  EXPECT_LT(one_stop(0.5f, {0, 0, 0, 0}), one_stop(0.5f, {0, 0, 0, 1}));
}

TEST(StrokeSettings, WithDash) {
  const StrokeSettings plain;
  EXPECT_TRUE(plain.dashes.empty());
  EXPECT_EQ(plain.miter_limit, 10.0f);
  EXPECT_EQ(plain.line_join, LineJoin::Miter);
  const float pattern[] = {3.0f, 2.0f};
  const StrokeSettings dashed = plain.with_dash(pattern);
  EXPECT_EQ(dashed.dashes, (std::vector<float>{3.0f, 2.0f}));
  EXPECT_TRUE(plain.dashes.empty());
}

TEST(TextSettings, FontsAndDefaults) {
  const TextSettings defaults;
  EXPECT_EQ(defaults.font_size, 16.0f);
  EXPECT_EQ(defaults.text_baseline, Baseline::Alphabetic);
  EXPECT_EQ(defaults.text_align, Align::Left);
  for (const auto& id : defaults.font_ids) EXPECT_FALSE(id.has_value());

  std::vector<FontId> fonts;
  // Ten ids are more than the eight slots read below; the surplus must not disturb the first eight
  // or their order.
  for (std::uint32_t i = 0; i < 10; ++i) fonts.push_back(FontId{i, 0});
  const TextSettings many(fonts, 12.0f);
  EXPECT_EQ(many.font_size, 12.0f);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(many.font_ids[i], (FontId{i, 0}));

  const TextSettings none(std::span<const FontId>{}, 20.0f);
  for (const auto& id : none.font_ids) EXPECT_FALSE(id.has_value());
}

TEST(TextSettings, VariationAccessors) {
  TextSettings s;
  EXPECT_FALSE(s.font_weight().has_value());
  s.set_font_weight(700.0f);
  EXPECT_EQ(s.font_weight(), 700.0f);
  s.set_font_weight(300.0f);  // overwrites
  // Setting an axis that is already present replaces its value, so 700 then 300 leaves one entry.
  EXPECT_EQ(s.font_variations.size(), 1u);

  // Italic is stored as two axes, the italic one and a slant of −12. Switching it off writes
  // zeros, so both still have values; only clearing removes them, leaving the weight as the single
  // axis.
  s.set_font_italic(true);
  EXPECT_EQ(s.font_italic(), true);
  EXPECT_EQ(s.font_slant(), -12.0f);
  s.set_font_italic(false);
  EXPECT_EQ(s.font_italic(), false);
  EXPECT_EQ(s.font_slant(), 0.0f);
  s.clear_font_italic();
  EXPECT_FALSE(s.font_italic().has_value());
  EXPECT_FALSE(s.font_slant().has_value());
  EXPECT_EQ(s.font_variations.size(), 1u);

  const TextSettings w = s.with_font_variation({'w', 'd', 't', 'h'}, 75.0f);
  EXPECT_EQ(w.font_variation({'w', 'd', 't', 'h'}), 75.0f);
  EXPECT_FALSE(s.font_variation({'w', 'd', 't', 'h'}).has_value());
}

TEST(FontVariations, RemoveMovesLastAxisIntoPlace) {
  TextSettings s;
  s.set_font_weight(400.0f);
  s.set_font_variation({'w', 'd', 't', 'h'}, 100.0f);
  s.set_font_variation({'o', 'p', 's', 'z'}, 12.0f);
  s.set_font_slant(-5.0f);
  // Weight sits in slot 0 of four. Removing it moves slant, the last axis, into that slot, while
  // the other two keep their places.
  s.clear_font_weight();
  const auto axes = s.font_variations.axes();
  ASSERT_EQ(axes.size(), 3u);
  EXPECT_EQ(axes[0].tag, FontVariations::tag_value({'s', 'l', 'n', 't'}));
  EXPECT_EQ(axes[1].tag, FontVariations::tag_value({'w', 'd', 't', 'h'}));
  EXPECT_EQ(axes[2].tag, FontVariations::tag_value({'o', 'p', 's', 'z'}));
}

TEST(FontVariations, Hash) {
  EXPECT_EQ(FontVariations{}.hash(), 0xd1fba762150c532cull);

  TextSettings a;
  a.set_font_weight(700.0f);
  a.set_font_variation({'w', 'd', 't', 'h'}, 90.0f);
  a.set_font_slant(-3.0f);
  // The same three axes go in by a different order of calls. The hash must depend on the set of
  // axes and values, not on the slots they landed in.
  TextSettings b;
  b.set_font_slant(-3.0f);
  b.set_font_weight(700.0f);
  b.set_font_variation({'w', 'd', 't', 'h'}, 90.0f);
  EXPECT_EQ(a.font_variations.hash(), b.font_variations.hash());
  EXPECT_NE(a.font_variations.hash(), FontVariations{}.hash());
  b.set_font_weight(701.0f);
  EXPECT_NE(a.font_variations.hash(), b.font_variations.hash());
}

TEST(FontVariationsDeathTest, FifthAxisStopsTheProgram) {
  TextSettings s;
  s.set_font_weight(400.0f);
  s.set_font_variation({'w', 'd', 't', 'h'}, 100.0f);
  s.set_font_variation({'o', 'p', 's', 'z'}, 12.0f);
  s.set_font_variation({'G', 'R', 'A', 'D'}, 0.0f);
  // The expected text is a regular expression, so its parentheses are escaped. The call runs in a
  // child process, and the test itself goes on afterwards.
  EXPECT_DEATH(s.set_font_variation({'X', 'T', 'R', 'A'}, 1.0f), "FontVariations: too many axes \\(max 4\\)");

  // Italic appends two axes: it fails on three axes that have neither.
  TextSettings three;
  three.set_font_weight(400.0f);
  three.set_font_variation({'w', 'd', 't', 'h'}, 100.0f);
  three.set_font_variation({'o', 'p', 's', 'z'}, 12.0f);
  // The first of the two would fill the fourth slot and the second would need a fifth.
  EXPECT_DEATH(three.set_font_italic(true), "too many axes");
}

}  // namespace
}  // namespace plenvas
