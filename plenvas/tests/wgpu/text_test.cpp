#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "embedded/dejavu_sans.hpp"

#include "golden.hpp"

namespace plenvas_test {
namespace {

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WgpuText : public WgpuCanvas {
 protected:
  FontId add_font(std::span<const std::uint8_t> bytes) {
    auto id = canvas->text_context().add_font_mem(bytes);
    EXPECT_TRUE(id);
    return id ? *id : FontId{};
  }
  FontId add_font(const char* path) { return add_font(read_bytes(path)); }

  static TextSettings settings(FontId font, float size) {
    const FontId fonts[] = {font};
    return TextSettings(fonts, size);
  }

  // The only cell of an atlas that holds one glyph.
  static RenderedGlyph only_cell(const GlyphAtlas& atlas) {
    EXPECT_EQ(atlas.rendered_glyphs().size(), 1u);
    for (const auto& [key, glyph] : atlas.rendered_glyphs()) {
      if (glyph) return *glyph;
    }
    ADD_FAILURE() << "no glyph placed";
    return {};
  }
};

// The fixture's "A" is the box x 100..500, y 0..700 in 1000 units per em. At size 12 its edges
// fall between pixel centres, so the pixels along them are reached by only some of the eight
// shifted passes, and each pass adds 32.
TEST_F(WgpuText, AtlasCellsHoldCoverageInEighths) {
  gpu::Texture target = make_target(32, 32);
  canvas->set_size(32, 32, 1.0f);
  canvas->clear_rect({0, 0}, {32, 32}, Color::black());
  ASSERT_TRUE(canvas->fill_text(0, 20, "A", settings(add_font(PLENVAS_TEST_FONTS "/variable.ttf"), 12.0f),
                                Paint::color(Color::rgbaf(1, 1, 1, 1))));
  const RenderedGlyph cell = only_cell(*canvas->glyph_atlas());
  const Picture screen = flush(target);
  const Picture atlas = read_image(canvas->glyph_atlas()->glyph_textures()[0].image_id);

  constexpr float k = 0.012f;
  constexpr std::array<std::array<int, 2>, 8> offsets = {
      {{-7, -1}, {-1, -5}, {3, -7}, {5, -3}, {7, 1}, {1, 5}, {-3, 7}, {-5, 3}}};
  const float rx = static_cast<float>(cell.atlas_x) - 1.0f;
  const float ry = static_cast<float>(cell.atlas_y) - 1.0f;
  std::set<int> passes_seen;
  // The reserved rectangle is cell + 1 pixel each side; it was cleared to opaque black first.
  for (std::uint32_t py = cell.atlas_y - 1; py < cell.atlas_y + cell.height + 1; ++py) {
    for (std::uint32_t px = cell.atlas_x - 1; px < cell.atlas_x + cell.width + 1; ++px) {
      const float cx = static_cast<float>(px) + 0.5f;
      const float cy = static_cast<float>(py) + 0.5f;
      int passes = 0;
      for (const auto& [dx, dy] : offsets) {
        // Canvas y points up from the texture's bottom edge, so a pass's dy moves rows up.
        const float left = rx - static_cast<float>(cell.bearing_x) + 2.0f + dx / 16.0f + 100.0f * k;
        const float right = rx - static_cast<float>(cell.bearing_x) + 2.0f + dx / 16.0f + 500.0f * k;
        const float bottom = ry + static_cast<float>(cell.bearing_y) + 2.0f - dy / 16.0f;
        const float top = bottom - 700.0f * k;
        passes += (cx > left && cx < right && cy > top && cy < bottom) ? 1 : 0;
      }
      passes_seen.insert(passes);
      const int v = std::min(255, 32 * passes);
      EXPECT_TRUE(near_pixel(atlas.at(px, py), {v, v, v, 255})) << px << "," << py << " passes " << passes;
    }
  }
  EXPECT_GE(passes_seen.size(), 4u);  // 0, 8 and edges of partial coverage
  EXPECT_TRUE(near_pixel(atlas.at(cell.atlas_x + cell.width + 1, cell.atlas_y), {0, 0, 0, 0}));

  // On screen the cell's red channel is the coverage of the paint.
  EXPECT_TRUE(near_pixel(screen.at(3, 15), {255, 255, 255, 255}));
  EXPECT_TRUE(near_pixel(screen.at(1, 15), {192, 192, 192, 255}));
  EXPECT_TRUE(near_pixel(screen.at(3, 11), {96, 96, 96, 255}));
  EXPECT_TRUE(near_pixel(screen.at(7, 15), {0, 0, 0, 255}));
}

TEST(EmbeddedFont, HoldsTheFileByteForByte) {
  const std::vector<std::uint8_t> file = read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::span<const std::uint8_t> embedded = rallox_embedded::dejavu_sans();
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), file.begin(), file.end()));
}

TEST_F(WgpuText, GoldenLineAtScalesOneAndOneAndAHalf) {
  const FontId font = add_font(rallox_embedded::dejavu_sans());
  for (const float scale : {1.0f, 1.5f}) {
    const std::uint32_t w = static_cast<std::uint32_t>(300 * scale);
    const std::uint32_t h = static_cast<std::uint32_t>(40 * scale);
    gpu::Texture target = make_target(w, h);
    canvas->set_size(w, h, 1.0f);
    canvas->clear_rect({0, 0}, {float(w), float(h)}, Color::rgbaf(0.1f, 0.1f, 0.2f, 1.0f));
    canvas->state().transform = Transform2D::identity();
    canvas->scale({scale, scale});
    auto metrics = canvas->fill_text(6, 28, "RALLOX Racer 1:23.456 ÄÖÜ", settings(font, 20.0f),
                                     Paint::color(Color::rgbaf(1.0f, 0.9f, 0.3f, 1.0f)));
    ASSERT_TRUE(metrics);
    EXPECT_GT(metrics->width, 200.0f);
    EXPECT_LT(metrics->width, 290.0f);
    const std::string name = scale == 1.0f ? "text_line_scale_1" : "text_line_scale_1_5";
    EXPECT_TRUE(matches_golden(flush(target), name, 2));
  }
  canvas->state().transform = Transform2D::identity();
}

TEST_F(WgpuText, ColourGlyphOfLargeTextIsCopiedFromTheEphemeralAtlasFreedAtTheFlush) {
  gpu::Texture target = make_target(200, 160);
  canvas->set_size(200, 160, 1.0f);
  canvas->clear_rect({0, 0}, {200, 160}, Color::black());
  // "A" exists only as an 8 × 8 blue picture in the 100 pixels per em strike.
  ASSERT_TRUE(canvas->fill_text(20, 120, "A", settings(add_font(PLENVAS_TEST_FONTS "/sbix.ttf"), 100.0f),
                                Paint::color(Color::rgbaf(1, 0, 0, 1))));
  ASSERT_TRUE(canvas->ephemeral_glyph_atlas());
  const RenderedGlyph cell = only_cell(*canvas->ephemeral_glyph_atlas());
  EXPECT_TRUE(cell.color_glyph);
  const ImageId texture = canvas->ephemeral_glyph_atlas()->glyph_textures()[0].image_id;
  EXPECT_TRUE(canvas->glyph_atlas()->glyph_textures().empty());

  const Picture screen = flush(target);
  EXPECT_FALSE(canvas->ephemeral_glyph_atlas());
  EXPECT_EQ(canvas->images().get(texture), nullptr);

  const int x0 = 20 + cell.bearing_x - 1;
  const int y0 = 120 - cell.bearing_y - 1;
  ASSERT_GT(cell.width, 2u);
  ASSERT_GT(cell.height, 2u);
  // The picture's own colour, whatever the paint.
  EXPECT_TRUE(near_pixel(screen.at(x0 + cell.width / 2, y0 + cell.height / 2), {0, 0, 255, 255}));
  EXPECT_TRUE(near_pixel(screen.at(x0 + 1, y0 + 1), {0, 0, 255, 255}));
  EXPECT_TRUE(near_pixel(screen.at(x0 + cell.width + 1, y0 + cell.height / 2), {0, 0, 0, 255}));
}

// A greyscale PNG decodes to one byte a pixel; written as such into the RGBA atlas it would be a
// GPU validation error (counted by the fixture) and a wrong picture.
TEST_F(WgpuText, GreyPictureGlyphIsWidenedToRgbaBeforeUpload) {
  gpu::Texture target = make_target(100, 100);
  canvas->set_size(100, 100, 1.0f);
  canvas->clear_rect({0, 0}, {100, 100}, Color::black());
  ASSERT_TRUE(canvas->fill_text(10, 60, "A", settings(add_font(PLENVAS_TEST_FONTS "/grey_sbix.ttf"), 50.0f),
                                Paint::color(Color::rgbaf(1, 0, 0, 1))));
  const RenderedGlyph cell = only_cell(*canvas->glyph_atlas());
  ASSERT_TRUE(cell.color_glyph);
  const Picture screen = flush(target);
  const Picture atlas = read_image(canvas->glyph_atlas()->glyph_textures()[0].image_id);
  for (std::uint32_t y = 0; y < cell.height; ++y) {
    for (std::uint32_t x = 0; x < cell.width; ++x) {
      ASSERT_TRUE(near_pixel(atlas.at(cell.atlas_x + x, cell.atlas_y + y), {160, 160, 160, 255})) << x << "," << y;
    }
  }
  const int x0 = 10 + cell.bearing_x - 1;
  const int y0 = 60 - cell.bearing_y - 1;
  EXPECT_TRUE(near_pixel(screen.at(x0 + cell.width / 2, y0 + cell.height / 2), {160, 160, 160, 255}));
}

}  // namespace
}  // namespace plenvas_test
