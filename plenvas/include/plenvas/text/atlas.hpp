#pragma once
// The glyph atlas: 512 × 512 textures packed with a skyline packer, each cell holding one glyph
// at one size, rasterised by the canvas itself (coverage) or copied from a colour picture.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "plenvas/error.hpp"
#include "plenvas/image.hpp"
#include "plenvas/text/font.hpp"
#include "plenvas/text/font_id.hpp"

namespace plenvas {

enum class RenderMode : std::uint8_t { Fill = 0, Stroke = 1 };

// A bottom-left skyline rectangle packer.
class Atlas {
 public:
  // A horizontal segment of the skyline from x to x + width whose lowest free row is y.
  struct Node {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    friend bool operator==(const Node&, const Node&) = default;
  };

  Atlas(std::size_t width, std::size_t height) { reset(width, height); }

  void reset(std::size_t width, std::size_t height);
  void expand(std::size_t width, std::size_t height);
  // The top-left corner of a free w × h rectangle, now taken; none when it fits nowhere.
  std::optional<std::pair<std::size_t, std::size_t>> add_rect(std::size_t w, std::size_t h);

  const std::vector<Node>& nodes() const { return nodes_; }
  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }

  std::string debug_string() const;

 private:
  std::vector<Node> nodes_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
};

struct FontTexture {
  Atlas atlas;
  ImageId image_id;
};

struct RenderedGlyphId {
  std::uint64_t variation_hash = 0;
  FontId font_id;
  std::uint32_t size = 0;        // font size × 10
  std::uint32_t line_width = 0;  // line width × 10
  std::uint16_t glyph_index = 0;
  std::uint8_t subpixel_location = 0;  // tenths of a pixel
  RenderMode render_mode = RenderMode::Fill;

  static RenderedGlyphId make(std::uint16_t glyph_id, FontId font_id, float font_size, float line_width,
                              RenderMode mode, float x, std::span<const std::int16_t> coords);

  friend bool operator==(const RenderedGlyphId&, const RenderedGlyphId&) = default;
};

struct RenderedGlyphIdHash {
  std::size_t operator()(const RenderedGlyphId& id) const noexcept;
};

struct RenderedGlyph {
  std::size_t texture_index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t bearing_x = 0;
  std::int32_t bearing_y = 0;
  std::uint32_t atlas_x = 0;
  std::uint32_t atlas_y = 0;
  bool color_glyph = false;

  friend bool operator==(const RenderedGlyph&, const RenderedGlyph&) = default;
};

struct PositionedGlyph {
  float x = 0.0f;
  float y = 0.0f;
  std::uint16_t glyph_id = 0;
};

struct Quad {
  float x0 = 0.0f, y0 = 0.0f, s0 = 0.0f, t0 = 0.0f;
  float x1 = 0.0f, y1 = 0.0f, s1 = 0.0f, t1 = 0.0f;
  friend bool operator==(const Quad&, const Quad&) = default;
};

struct DrawCommand {
  std::vector<Quad> quads;
  ImageId image_id;
};

struct GlyphDrawCommands {
  std::vector<DrawCommand> alpha_glyphs;
  std::vector<DrawCommand> color_glyphs;
};

// Nearest-neighbour resampling of an RGBA picture; an empty size gives an empty picture.
RgbaImage resize_nearest(const RgbaImage& image, std::size_t width, std::size_t height);

class GlyphAtlas {
 public:
  static constexpr std::size_t texture_size = 512;

  // Rasterises the glyphs not yet in the atlas and returns one quad per glyph, grouped by
  // texture. The canvas's render target and state stack are the same afterwards, also when it
  // fails half-way (the glyphs placed before the failure stay cached).
  template <class C>
  std::expected<GlyphDrawCommands, ErrorKind> render_atlas(C& canvas, FontId font_id, const Font& font,
                                                           const FaceRef& face, std::span<const PositionedGlyph> glyphs,
                                                           float font_size, float line_width, RenderMode mode,
                                                           std::span<const std::int16_t> coords);

  // Deletes every texture and forgets every rendered glyph.
  template <class Images, class Backend>
  void clear(Images& images, Backend& backend) {
    std::vector<FontTexture> textures = std::move(glyph_textures_);
    glyph_textures_.clear();
    for (FontTexture& texture : textures) images.remove(backend, texture.image_id);
    rendered_glyphs_.clear();
  }

  const std::vector<FontTexture>& glyph_textures() const { return glyph_textures_; }
  const std::unordered_map<RenderedGlyphId, std::optional<RenderedGlyph>, RenderedGlyphIdHash>& rendered_glyphs()
      const {
    return rendered_glyphs_;
  }

  std::string debug_string() const;

 private:
  std::vector<FontTexture> glyph_textures_;
  std::unordered_map<RenderedGlyphId, std::optional<RenderedGlyph>, RenderedGlyphIdHash> rendered_glyphs_;
};

}  // namespace plenvas
