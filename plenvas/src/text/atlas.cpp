/*
 * Packs rectangles into a texture area and builds the keys that identify rendered glyphs. Atlas
 * keeps a skyline: nodes_ runs from left to right, and a node's y is the first free row over its
 * span. add_rect rests a rectangle on the skyline and raises it, so gaps left underneath are not
 * handed out again before a reset. RenderedGlyphId::make turns float inputs into small integers,
 * which RenderedGlyphIdHash then hashes.
 */
#include "plenvas/text/atlas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "basis/hash.hpp"
#include "basis/saturate.hpp"

namespace plenvas {

void Atlas::reset(std::size_t width, std::size_t height) {
  width_ = width;
  height_ = height;
  nodes_.clear();
  nodes_.push_back(Node{0, 0, width});
}

void Atlas::expand(std::size_t width, std::size_t height) {
  // The added strip starts empty at row 0; extra height needs no node, because add_rect compares
  // with height_ directly.
  if (width > width_) nodes_.push_back(Node{width_, 0, width - width_});
  width_ = width;
  height_ = height;
}

std::optional<std::pair<std::size_t, std::size_t>> Atlas::add_rect(std::size_t w, std::size_t h) {
  // The row a rectangle starting at node i would rest on, when it fits there at all.
  const auto rest_at = [&](std::size_t i) -> std::optional<std::size_t> {
    std::size_t y = nodes_[i].y;
    // Testing h against height_ first keeps the unsigned height_ - h from wrapping.
    if (h > height_ || y > height_ - h) return std::nullopt;
    std::size_t remaining = w;
    for (std::size_t j = i; remaining > 0; ++j) {
      if (j == nodes_.size()) return std::nullopt;
      y = std::max(y, nodes_[j].y);
      if (y > height_ - h) return std::nullopt;
      remaining -= std::min(remaining, nodes_[j].width);
    }
    return y;
  };

  std::size_t best_bottom = height_;
  std::size_t best_width = width_;
  std::optional<std::size_t> best;
  std::size_t best_y = 0;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (w > width_ || nodes_[i].x > width_ - w) continue;
    const std::optional<std::size_t> y = rest_at(i);
    if (!y) continue;
    const std::size_t bottom = *y + h;
    // The lowest bottom edge wins, then the narrower node. With nodes (x 0, y 10, width 20) and (x
    // 20, y 4, width 30) in a 50 by 50 atlas, a 25 by 8 rectangle would end at row 18 or row 12,
    // so it goes to x 20, y 4.
    if (bottom < best_bottom || (bottom == best_bottom && nodes_[i].width < best_width)) {
      best = i;
      best_bottom = bottom;
      best_width = nodes_[i].width;
      best_y = *y;
    }
  }
  if (!best) return std::nullopt;

  const std::size_t i = *best;
  const std::size_t x = nodes_[i].x;
  nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(i), Node{x, best_y + h, w});
  const std::size_t end = x + w;
  // Nodes under the new one are erased or lose their left part: in that example the old (20, 4,
  // 30) becomes (45, 4, 5). After an erase j stays put, since the next node moves into its place.
  for (std::size_t j = i + 1; j < nodes_.size() && nodes_[j].x < end;) {
    const std::size_t shrink = end - nodes_[j].x;
    if (nodes_[j].width <= shrink) {
      nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(j));
      continue;
    }
    nodes_[j].x += shrink;
    nodes_[j].width -= shrink;
    break;
  }
  for (std::size_t j = 1; j < nodes_.size();) {
    if (nodes_[j].y == nodes_[j - 1].y) {
      nodes_[j - 1].width += nodes_[j].width;
      nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      ++j;
    }
  }
  return std::pair{x, best_y};
}

std::string Atlas::debug_string() const {
  std::string nodes;
  for (const Node& n : nodes_) {
    if (!nodes.empty()) nodes += ", ";
    nodes += fmt::format("Node {{ x: {}, y: {}, width: {} }}", n.x, n.y, n.width);
  }
  return fmt::format("Atlas {{ width: {}, height: {}, nodes: [{}] }}", width_, height_, nodes);
}

RenderedGlyphId RenderedGlyphId::make(std::uint16_t glyph_id, FontId font_id, float font_size, float line_width,
                                      RenderMode mode, float x, std::span<const std::int16_t> coords) {
  RenderedGlyphId id;
  id.variation_hash = coords_hash(coords);
  id.font_id = font_id;
  id.size = basis::saturating_cast<std::uint32_t>(font_size * 10.0f);
  id.line_width = basis::saturating_cast<std::uint32_t>(line_width * 10.0f);
  id.glyph_index = glyph_id;
  const float frac = x - std::trunc(x);
  // Rounds to the nearest tenth of a pixel: 7.32 gives 3, and 7.97 gives 10 rather than step 0 of
  // the next pixel.
  id.subpixel_location = basis::saturating_cast<std::uint8_t>(std::trunc(frac / 0.1f + 0.5f));
  id.render_mode = mode;
  return id;
}

std::size_t RenderedGlyphIdHash::operator()(const RenderedGlyphId& id) const noexcept {
  // Fields are copied one by one so that struct padding never reaches the hash; the array size
  // must equal the sum of the field sizes.
  char bytes[8 + 4 + 4 + 4 + 4 + 2 + 1 + 1];
  char* p = bytes;
  const auto put = [&p](const auto& value) {
    std::memcpy(p, &value, sizeof(value));
    p += sizeof(value);
  };
  put(id.variation_hash);
  put(id.font_id.index);
  put(id.font_id.version);
  put(id.size);
  put(id.line_width);
  put(id.glyph_index);
  put(id.subpixel_location);
  put(static_cast<std::uint8_t>(id.render_mode));
  return static_cast<std::size_t>(basis::fnv1a64(std::string_view(bytes, sizeof(bytes))));
}

RgbaImage resize_nearest(const RgbaImage& image, std::size_t width, std::size_t height) {
  RgbaImage out;
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    // Integer division rounds down: 5 source rows shrunk to 3 take rows 0, 1 and 3.
    const std::size_t sy = y * image.height / height;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t sx = x * image.width / width;
      std::memcpy(&out.pixels[(y * width + x) * 4], &image.pixels[(sy * image.width + sx) * 4], 4);
    }
  }
  return out;
}

std::string GlyphAtlas::debug_string() const {
  return fmt::format("GlyphAtlas {{ rendered_glyphs: {} entries, glyph_textures: {} textures, .. }}",
                     rendered_glyphs_.size(), glyph_textures_.size());
}

}  // namespace plenvas
