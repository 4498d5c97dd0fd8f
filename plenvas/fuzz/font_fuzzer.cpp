// Arbitrary bytes as a font, and a few bytes before it as text: loading, shaping with and
// without a width limit, variations, outlines and raster strikes must neither crash nor hang.
// Input: one byte n, then n % 64 bytes of text, then the font. The text is also shaped with a
// real font of wide coverage, so that the bidi and break analysis sees scripts it knows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "plenvas/text/textlayout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t text_length = std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), text_length);
  const std::span<const std::uint8_t> font_bytes(data + 1 + text_length, size - 1 - text_length);

  static const std::unique_ptr<plenvas::TextContextImpl> known = [] {
    auto context = std::make_unique<plenvas::TextContextImpl>();
    (void)context->add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return context;
  }();
  plenvas::TextSettings known_settings;
  known_settings.font_size = 13.0f;
  for (const float width : {0.0f, 1.0f, 30.0f, 1e9f}) {
    (void)plenvas::shape(0, 0, *known, known_settings, text, width > 0.0f ? std::optional(width) : std::nullopt);
  }

  plenvas::TextContextImpl context;
  const auto id = context.add_font_mem(font_bytes);
  if (!id) return 0;
  const plenvas::Font& font = *context.font(*id);

  plenvas::TextSettings settings;
  settings.font_ids[0] = *id;
  settings.font_size = 17.0f;
  const auto axes = font.variation_axes();
  if (!axes.empty()) {
    const auto& axis = axes.front();
    settings.set_font_variation(axis.tag, axis.max_value);
  }
  for (const std::string_view sample : {text, std::string_view("Hello, world"),
                                        std::string_view("\u05E9\u05DC\u05D5\u05DD abc \u0633\u0644\u0627\u0645"),
                                        std::string_view("\u5F00\u59CB e\u0301\n2")}) {
    (void)plenvas::shape(0, 0, context, settings, sample, std::nullopt);
    (void)plenvas::shape(0, 0, context, settings, sample, 20.0f);
    (void)plenvas::shape(0, 0, context, settings, sample, 0.5f);
  }

  const plenvas::NormalizedCoords coords = font.normalize_variations(settings.font_variations);
  const plenvas::FaceRef face = font.face_ref_with_normalized_coords(coords);
  (void)font.metrics_with_variations(12.0f, settings.font_variations);
  for (std::uint16_t glyph = 0; glyph < 24; ++glyph) {
    (void)font.glyph(face, glyph, coords);
    (void)font.glyph_rendering_representation(face, glyph, 16, coords);
    (void)font.glyph_rendering_representation(face, glyph, 0xFFFF, coords);
  }
  return 0;
}
