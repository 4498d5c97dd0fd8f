#pragma once

// The texts a view recorded on a canvas that only records: each run of glyph quads drawn on the
// screen with its colour and its extent, for tests that check where and in which colour a line of
// text went without reading its glyphs.

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

#include <plenvas/canvas/canvas.hpp>
#include <plenvas/geometry.hpp>

#include "rallox/game/rendering/canvases.hpp"
#include "recorded_draws.hpp"

namespace rallox::game::recorded {

struct TextRun {
  Drawn color;  // kind 'T'
  plenvas::Bounds bounds;

  float centre_x() const { return (bounds.minx + bounds.maxx) / 2.0f; }
  float centre_y() const { return (bounds.miny + bounds.maxy) / 2.0f; }
};

// The glyph runs on the screen in recording order.
inline std::vector<TextRun> drawn_texts(const RecordingCanvas& canvas) {
  using plenvas::CommandType;
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<TextRun> out;
  bool screen = true;
  for (const plenvas::Command& command : canvas.commands()) {
    const auto& type = command.cmd_type.value;
    if (const auto* target = std::get_if<CommandType::SetRenderTarget>(&type)) screen = target->target.is_screen();
    const auto* triangles = std::get_if<CommandType::Triangles>(&type);
    if (!screen || !triangles || !command.triangles_verts) continue;
    plenvas::Bounds bounds{inf, inf, -inf, -inf};
    const plenvas::VertexRange& range = *command.triangles_verts;
    for (std::size_t i = range.offset; i < range.offset + range.count; ++i) {
      const plenvas::Vertex& v = canvas.verts()[i];
      bounds = {std::min(bounds.minx, v.x), std::min(bounds.miny, v.y), std::max(bounds.maxx, v.x),
                std::max(bounds.maxy, v.y)};
    }
    Drawn color = decode('F', triangles->params);
    color.kind = 'T';
    out.push_back({color, bounds});
  }
  return out;
}

inline Drawn text_of(plenvas::Color color) {
  const Drawn f = fill_of(color);
  return {'T', f.r, f.g, f.b, f.a};
}

}  // namespace rallox::game::recorded
