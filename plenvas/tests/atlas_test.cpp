/*
 * Checks the glyph atlas from the packer up to text drawn on a whole canvas. The first tests call
 * the packer, the glyph key, the text scale and the image resize directly, with worked numbers.
 * The TextCanvas tests draw through a null back end and judge the result by the recorded commands,
 * the atlas textures, and the render target and state left behind. flush_to_output empties the
 * command list, so counts taken after it cover only later drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/text/atlas.hpp"

#include "null_backend.hpp"
#include "plenvas/format.hpp"

namespace {

using namespace plenvas;
using Node = Atlas::Node;

// A file that cannot be opened gives an empty vector rather than an error, so the failure shows up
// where the bytes are used.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- packer ----

struct PackCase {
  const char* name;
  std::vector<std::pair<std::size_t, std::size_t>> rects;
  // One entry per rectangle, in the order added; nullopt means the packer must refuse it.
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> corners;
  // The skyline after all rectangles, as x, y and width from left to right; the widths add up to
  // the atlas width.
  std::vector<Node> nodes;
};

TEST(Atlas, AddRectPlacesOnTheLowestSkylineAndKeepsNodesJoined) {
  using P = std::pair<std::size_t, std::size_t>;
  // In "two" the 10 by 20 cell lands at x 10, where the skyline is still 0, and lifts it to 20;
  // the rest is 512 - 20 = 492 wide. In "merge" both cells end at height 10, so their nodes join
  // into one of width 20.
  const std::vector<PackCase> cases = {
      {"one", {{10, 10}}, {P{0, 0}}, {{0, 10, 10}, {10, 0, 502}}},
      {"two", {{10, 10}, {10, 20}}, {P{0, 0}, P{10, 0}}, {{0, 10, 10}, {10, 20, 10}, {20, 0, 492}}},
      // Ending exactly at the bottom is only allowed from a node narrower than the atlas.
      {"whole atlas", {{512, 512}}, {std::nullopt}, {{0, 0, 512}}},
      {"too wide", {{513, 1}}, {std::nullopt}, {{0, 0, 512}}},
      {"too tall", {{1, 513}}, {std::nullopt}, {{0, 0, 512}}},
      {"lowest wins",
       {{10, 10}, {10, 20}, {15, 5}},
       {P{0, 0}, P{10, 0}, P{20, 0}},
       {{0, 10, 10}, {10, 20, 10}, {20, 5, 15}, {35, 0, 477}}},
      // Too wide to start right of the tall cell: it spans both and rests on the taller,
      // swallowing the nodes it covers.
      {"spanning", {{10, 10}, {10, 20}, {500, 5}}, {P{0, 0}, P{10, 0}, P{0, 20}}, {{0, 25, 500}, {500, 0, 12}}},
      {"merge", {{10, 10}, {10, 10}}, {P{0, 0}, P{10, 0}}, {{0, 10, 20}, {20, 0, 492}}},
      {"full width then beside", {{512, 100}, {30, 30}}, {P{0, 0}, P{0, 100}}, {{0, 130, 30}, {30, 100, 482}}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Atlas atlas(512, 512);
    for (std::size_t i = 0; i < c.rects.size(); ++i) {
      EXPECT_EQ(atlas.add_rect(c.rects[i].first, c.rects[i].second), c.corners[i]) << "rect " << i;
    }
    EXPECT_EQ(atlas.nodes(), c.nodes) << atlas.debug_string();
  }
}

TEST(Atlas, ExpandAppendsTheNewColumnAndResetStartsOver) {
  Atlas atlas(100, 100);
  ASSERT_TRUE(atlas.add_rect(100, 50));
  // The skyline stands at 50 across the full width, and 50 + 60 is more than the height of 100.
  EXPECT_FALSE(atlas.add_rect(10, 60));
  atlas.expand(200, 100);
  // The old node keeps its height and the 100 added columns start at 0, so the rectangle refused
  // above now fits.
  EXPECT_EQ(atlas.nodes(), (std::vector<Node>{{0, 50, 100}, {100, 0, 100}}));
  EXPECT_EQ(atlas.add_rect(10, 60), (std::pair<std::size_t, std::size_t>{100, 0}));
  atlas.reset(64, 32);
  EXPECT_EQ(atlas.nodes(), (std::vector<Node>{{0, 0, 64}}));
  EXPECT_EQ(atlas.debug_string(), "Atlas { width: 64, height: 32, nodes: [Node { x: 0, y: 0, width: 64 }] }");
}

// ---- keys and scale ----

TEST(RenderedGlyphId, SubpixelTenthsAndSaturatedSizes) {
  const FontId font{1, 1};
  // The fraction of the position is kept in rounded tenths: 0.25 gives 3 and 0.96 gives 10, so the
  // values run from 0 to 10, not to 9. A negative position gives 0.
  EXPECT_EQ(RenderedGlyphId::make(3, font, 12.0f, 1.0f, RenderMode::Fill, 10.25f, {}).subpixel_location, 3);
  EXPECT_EQ(RenderedGlyphId::make(3, font, 12.0f, 1.0f, RenderMode::Fill, 10.96f, {}).subpixel_location, 10);
  EXPECT_EQ(RenderedGlyphId::make(3, font, 12.0f, 1.0f, RenderMode::Fill, -1.5f, {}).subpixel_location, 0);
  // A size too large for 32 bits stops at the maximum and a NaN line width becomes 0, since a
  // plain float to integer cast would be undefined for both.
  const RenderedGlyphId huge = RenderedGlyphId::make(3, font, 1e30f, std::nanf(""), RenderMode::Stroke, 0.0f, {});
  EXPECT_EQ(huge.size, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(huge.line_width, 0u);
  EXPECT_EQ(RenderedGlyphId::make(3, font, 12.34f, 1.0f, RenderMode::Fill, 0.0f, {}).size, 123u);
  const std::int16_t coords[] = {100};
  // The coordinates belong to the key; without them, two variations of one glyph would share an
  // atlas cell.
  EXPECT_NE(RenderedGlyphId::make(3, font, 12.0f, 1.0f, RenderMode::Fill, 0.0f, coords),
            RenderedGlyphId::make(3, font, 12.0f, 1.0f, RenderMode::Fill, 0.0f, {}));
  EXPECT_EQ(fmt::format("{} {}", RenderMode::Fill, RenderMode::Stroke), "Fill Stroke");
}

TEST(TextScale, RoundsToTenthsCapsAtSevenThenAppliesThePixelRatio) {
  struct Case {
    float scale, dpr, expected;
  };
  // The cap comes before the pixel ratio, so 7.5 at ratio 2 gives 7 * 2 = 14 and not 15. A scale
  // of 0.01 rounds to no tenths at all and gives 0.
  for (const Case& c :
       {Case{1.0f, 1.0f, 1.0f}, Case{2.04f, 1.0f, 2.0f}, Case{2.06f, 1.0f, 2.1f}, Case{7.5f, 1.0f, 7.0f},
        Case{7.5f, 2.0f, 14.0f}, Case{1.5f, 2.0f, 3.0f}, Case{0.01f, 1.0f, 0.0f}}) {
    Transform2D m = Transform2D::identity();
    m.a = c.scale;
    m.d = c.scale;
    EXPECT_NEAR(text_scale(m, c.dpr), c.expected, 1e-5f) << c.scale << " × " << c.dpr;
  }
}

TEST(ResizeNearest, PicksTheNearestSourcePixel) {
  // One red pixel beside one blue pixel: at double width, columns 0 and 1 must be red, 2 and 3
  // blue.
  RgbaImage src{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  const RgbaImage out = resize_nearest(src, 4, 2);
  ASSERT_EQ(out.pixels.size(), 4u * 2u * 4u);
  for (std::size_t y = 0; y < 2; ++y) {
    for (std::size_t x = 0; x < 4; ++x) {
      EXPECT_EQ(out.pixels[(y * 4 + x) * 4], x < 2 ? 255 : 0) << x << "," << y;
      EXPECT_EQ(out.pixels[(y * 4 + x) * 4 + 2], x < 2 ? 0 : 255) << x << "," << y;
    }
  }
  EXPECT_TRUE(resize_nearest(src, 0, 3).pixels.empty());
}

// ---- text on a canvas that keeps nothing ----

// A back end whose image updates can be made to fail.
struct FlakyBackend : test_support::NullBackend {
  bool fail_updates = false;
  // RenderAtlasRestoresTargetAndStateOnEveryExit expects this very error to come back from
  // render_atlas.
  std::expected<void, ErrorKind> update_image(int&, const ImageSource&, std::size_t, std::size_t) {
    if (fail_updates) return std::unexpected(ErrorKind(ErrorKind::ImageUpdateOutOfBounds));
    return {};
  }
};

class TextCanvas : public ::testing::Test {
 protected:
  void SetUp() override { canvas.set_size(640, 480, 1.0f); }

  FontId add_font(const char* path) {
    auto id = canvas.text_context().add_font_mem(read_bytes(path));
    EXPECT_TRUE(id);
    return *id;
  }

  TextSettings settings(FontId font, float size) {
    const FontId fonts[] = {font};
    return TextSettings(fonts, size);
  }

  std::size_t count(std::uint8_t tag) const {
    std::size_t n = 0;
    for (const Command& c : canvas.commands()) n += c.cmd_type.tag() == tag;
    return n;
  }
  // Vertices of the glyph quads recorded so far.
  std::size_t quad_verts() const {
    std::size_t n = 0;
    for (const Command& c : canvas.commands()) {
      // Glyph quads are told from other triangles by their glyph texture. Each is two triangles,
      // so three glyphs give 18 vertices.
      if (c.glyph_texture.kind != GlyphTexture::Kind::None) n += c.triangles_verts->count;
    }
    return n;
  }

  Canvas<FlakyBackend> canvas{FlakyBackend{}};
  test_support::NullBackend::Output output;
};

// These repeat the numbers that cmd_type.tag() returns and must change with them.
constexpr std::uint8_t set_target_tag = 0, clear_tag = 1, convex_tag = 2, concave_tag = 3, triangles_tag = 6;

TEST_F(TextCanvas, ControlCharactersDrawNoQuadsAndASecondDrawRasterisesNothing) {
  const TextSettings s = settings(add_font(PLENVAS_TEST_FONTS "/variable.ttf"), 20.0f);
  // The literal is split after the DEL escape because a hex escape takes in every hex digit that
  // follows and would swallow the A.
  auto first = canvas.fill_text(10, 40,
                                "A\tB\x7f"
                                "A\n",
                                s, Paint::color(Color::black()));
  ASSERT_TRUE(first);
  // The shaper hands the control characters over; the drawing leaves them out.
  for (char32_t control : {U'\t', U'\x7f', U'\n'}) {
    EXPECT_TRUE(std::any_of(first->glyphs.begin(), first->glyphs.end(), [&](const ShapedGlyph& g) {
      return g.codepoint == control;
    })) << std::uint32_t(control);
  }
  EXPECT_EQ(quad_verts(), 3u * 6u);  // A, B, A: the tab, DEL and newline draw nothing
  EXPECT_EQ(canvas.glyph_atlas()->glyph_textures().size(), 1u);
  EXPECT_EQ(count(clear_tag), 2u);  // one cell per distinct glyph and sub-pixel place
  // Filling the atlas moves the render target away from the screen; target and state stack must be
  // back in place when fill_text returns.
  EXPECT_EQ(canvas.current_render_target(), RenderTarget::screen());
  EXPECT_EQ(canvas.state_count(), 1u);
  // Empties the command list, so the counts below belong to the second draw alone.
  canvas.flush_to_output(output);

  ASSERT_TRUE(canvas.fill_text(10, 40,
                               "A\tB\x7f"
                               "A\n",
                               s, Paint::color(Color::black())));
  // No target change, clear or path fill means that the glyphs came from the atlas as they were.
  EXPECT_EQ(count(set_target_tag) + count(clear_tag) + count(convex_tag) + count(concave_tag), 0u);
  EXPECT_EQ(count(triangles_tag), 1u);  // every quad of the one texture in one command
  EXPECT_EQ(quad_verts(), 3u * 6u);
}

TEST_F(TextCanvas, SizeAboveNinetyTwoFillsOutlinesInsteadOfTheAtlas) {
  const TextSettings at = settings(add_font(PLENVAS_TEST_FONTS "/variable.ttf"), 92.0f);
  TextSettings above = at;
  above.font_size = 92.5f;

  // Above 92 each letter is a path fill of its own, which gives two convex fills and no glyph
  // quads.
  ASSERT_TRUE(canvas.fill_text(0, 100, "AB", above, Paint::color(Color::black())));
  EXPECT_EQ(quad_verts(), 0u);
  EXPECT_EQ(count(convex_tag), 2u);
  EXPECT_TRUE(canvas.glyph_atlas()->glyph_textures().empty());
  EXPECT_EQ(count(set_target_tag), 1u);  // only set_size's
  canvas.flush_to_output(output);

  // The limit itself still uses the atlas: two quads of 6 vertices.
  ASSERT_TRUE(canvas.fill_text(0, 100, "AB", at, Paint::color(Color::black())));
  EXPECT_EQ(quad_verts(), 12u);
  EXPECT_EQ(canvas.glyph_atlas()->glyph_textures().size(), 1u);
}

TEST_F(TextCanvas, MeasureTextIsTheSumOfAdvancesInCanvasUnitsAndRecordsNothing) {
  const TextSettings s = settings(add_font(PLENVAS_TEST_FONTS "/variable.ttf"), 10.0f);
  // A advances 600 units, B 500, at 1000 units per em.
  for (float scale : {1.0f, 2.0f}) {
    canvas.state().transform = Transform2D::identity();
    canvas.scale({scale, scale});
    const std::size_t before = canvas.commands().size();
    auto m = canvas.measure_text(0, 0, "AAB", s);
    ASSERT_TRUE(m);
    EXPECT_EQ(canvas.commands().size(), before);
    // At size 10 an A is 6 wide and a B 5, so the sum is 17 and the B starts at 12, whatever the
    // canvas scale.
    EXPECT_NEAR(m->width, 6.0f + 6.0f + 5.0f, 1e-4f) << scale;
    ASSERT_EQ(m->glyphs.size(), 3u);
    EXPECT_NEAR(m->glyphs[2].x, 12.0f, 1e-4f);
    auto filled = canvas.fill_text(0, 0, "AAB", s, Paint::color(Color::black()));
    ASSERT_TRUE(filled);
    EXPECT_NEAR(filled->width, m->width, 1e-4f);
    canvas.commands().clear();
  }
}

TEST_F(TextCanvas, TinyWindowScaleGivesAZeroTextScaleWithoutFailing) {
  const TextSettings s = settings(add_font(PLENVAS_TEST_FONTS "/variable.ttf"), 12.0f);
  canvas.scale({0.01f, 0.01f});
  // t is 0: the glyph positions divide to infinities; nothing may convert them unsaturated.
  auto m = canvas.fill_text(5, 5, "AB", s, Paint::color(Color::black()));
  ASSERT_TRUE(m);
  EXPECT_EQ(canvas.state_count(), 1u);
  EXPECT_EQ(canvas.current_render_target(), RenderTarget::screen());
}

TEST_F(TextCanvas, StaleFontEndsFillTextWithFontNotFound) {
  TextSettings s = settings(FontId{42, 7}, 12.0f);
  EXPECT_EQ(canvas.fill_text(0, 0, "A", s, Paint::color(Color::black())).error(), ErrorKind(ErrorKind::FontNotFound));
}

TEST_F(TextCanvas, ColourGlyphOfLargeTextGoesThroughTheEphemeralAtlasUntilTheFlush) {
  // Size 100 is above the limit for the lasting atlas, but a picture cannot be filled as a path.
  const TextSettings s = settings(add_font(PLENVAS_TEST_FONTS "/sbix.ttf"), 100.0f);
  ASSERT_TRUE(canvas.fill_text(0, 120, "AB", s, Paint::color(Color::black())));
  ASSERT_TRUE(canvas.ephemeral_glyph_atlas());
  EXPECT_EQ(canvas.ephemeral_glyph_atlas()->glyph_textures().size(), 1u);
  EXPECT_TRUE(canvas.glyph_atlas()->glyph_textures().empty());
  EXPECT_EQ(quad_verts(), 6u);  // A's picture; B (no usable picture) is filled as a path
  EXPECT_EQ(count(convex_tag), 1u);
  // Read before the flush, which drops the atlas and frees its image.
  const ImageId texture = canvas.ephemeral_glyph_atlas()->glyph_textures()[0].image_id;
  ASSERT_NE(canvas.images().get(texture), nullptr);

  canvas.flush_to_output(output);
  EXPECT_FALSE(canvas.ephemeral_glyph_atlas());
  EXPECT_EQ(canvas.images().get(texture), nullptr);
}

// An error half-way must not leave the render target on the atlas or an extra state on the
// stack: later drawing would go into the atlas.
TEST_F(TextCanvas, RenderAtlasRestoresTargetAndStateOnEveryExit) {
  const FontId id = add_font(PLENVAS_TEST_FONTS "/sbix.ttf");
  const auto context = canvas.text_context().borrow_mut();
  const Font& font = *context->font(id);
  const FaceRef face = font.face_ref_with_normalized_coords({});
  GlyphAtlas atlas;
  const ImageId elsewhere = *canvas.images().alloc(canvas.renderer(), ImageInfo{64, 64, {}, PixelFormat::Rgba8});
  // An image target, a saved state and a shifted transform all differ from the defaults, so code
  // that merely reset to defaults would fail the checks.
  canvas.set_render_target(RenderTarget::of_image(elsewhere));
  canvas.save();
  canvas.translate({3, 4});
  const State before = canvas.state();

  // B is an outline (the atlas becomes the target), then A's picture fails to upload.
  canvas.renderer().fail_updates = true;
  // The third number picks the glyph, 3 for B and 2 for A. B comes first so that the atlas is
  // already the target when the upload of A fails.
  const PositionedGlyph b_then_a[] = {{0, 0, 3}, {20, 0, 2}};
  auto failed = atlas.render_atlas(canvas, id, font, face, b_then_a, 30.0f, 1.0f, RenderMode::Fill, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ErrorKind(ErrorKind::ImageUpdateOutOfBounds));
  EXPECT_EQ(canvas.current_render_target(), RenderTarget::of_image(elsewhere));
  // The initial state and the one saved above.
  EXPECT_EQ(canvas.state_count(), 2u);
  EXPECT_EQ(canvas.state().transform, before.transform);

  // A glyph that no empty atlas can hold.
  const PositionedGlyph b[] = {{0, 0, 3}};
  auto too_large = atlas.render_atlas(canvas, id, font, face, b, 1000.0f, 1.0f, RenderMode::Fill, {});
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), ErrorKind(ErrorKind::GlyphTooLarge));
  EXPECT_EQ(canvas.current_render_target(), RenderTarget::of_image(elsewhere));
  EXPECT_EQ(canvas.state_count(), 2u);

  // Success leaves them alone as well, and a second call finds B cached.
  canvas.renderer().fail_updates = false;
  auto drawn = atlas.render_atlas(canvas, id, font, face, b_then_a, 30.0f, 1.0f, RenderMode::Fill, {});
  ASSERT_TRUE(drawn);
  // B's outline counts as alpha and A's picture as colour, so each list gets one entry.
  EXPECT_EQ(drawn->alpha_glyphs.size(), 1u);
  EXPECT_EQ(drawn->color_glyphs.size(), 1u);
  EXPECT_EQ(canvas.current_render_target(), RenderTarget::of_image(elsewhere));
  EXPECT_EQ(canvas.state_count(), 2u);
  EXPECT_EQ(canvas.state().transform, before.transform);
}

}  // namespace
