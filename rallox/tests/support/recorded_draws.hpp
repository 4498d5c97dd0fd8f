#pragma once

// What a view recorded on a canvas that only records: each fill and stroke with its colour and
// its extent, for tests that read drawings back without a GPU.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

#include <plenvas/canvas/canvas.hpp>
#include <plenvas/color.hpp>
#include <plenvas/geometry.hpp>

#include "rallox/game/rendering/canvases.hpp"

namespace rallox::game::recorded {

// One recorded draw: 'F' a solid fill, 'G' a gradient fill, 'S' a stroke; its colour in 0..255
// channels (a stroke's alpha is left out: thin strokes fade by their coverage).
struct Drawn {
  char kind;
  int r;
  int g;
  int b;
  int a;

  friend bool operator==(const Drawn&, const Drawn&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Drawn& d) {
  return out << d.kind << "(" << d.r << ", " << d.g << ", " << d.b << ", " << d.a << ")";
}

inline Drawn decode(char kind, const plenvas::Params& params) {
  const auto& c = params.inner_col;
  const float a = c[3];
  const auto straight = [a](float v) { return a > 0.0f ? static_cast<int>(std::lround(v / a * 255.0f)) : 0; };
  const bool gradient = params.shader_type != plenvas::ShaderType::FillColor;
  return {gradient ? 'G' : kind, straight(c[0]), straight(c[1]), straight(c[2]),
          kind == 'S' ? -1 : static_cast<int>(std::lround(a * 255.0f))};
}

// The fills and strokes drawn on the screen, in recording order; not the targets, clears and
// glyph quads, nor the glyphs drawn into the atlas.
inline std::vector<const plenvas::Command*> screen_draws(const RecordingCanvas& canvas) {
  using plenvas::CommandType;
  std::vector<const plenvas::Command*> out;
  bool screen = true;
  for (const plenvas::Command& command : canvas.commands()) {
    const auto& type = command.cmd_type.value;
    if (const auto* target = std::get_if<CommandType::SetRenderTarget>(&type)) screen = target->target.is_screen();
    const bool draws = std::holds_alternative<CommandType::ConvexFill>(type) ||
                       std::holds_alternative<CommandType::ConcaveFill>(type) ||
                       std::holds_alternative<CommandType::StencilStroke>(type);
    if (screen && draws) out.push_back(&command);
  }
  return out;
}

// Each fill and stroke on the screen with its colour.
inline std::vector<Drawn> drawn(const RecordingCanvas& canvas) {
  using plenvas::CommandType;
  std::vector<Drawn> out;
  for (const plenvas::Command* command : screen_draws(canvas)) {
    const auto& type = command->cmd_type.value;
    if (const auto* fill = std::get_if<CommandType::ConvexFill>(&type)) {
      out.push_back(decode('F', fill->params));
    } else if (const auto* concave = std::get_if<CommandType::ConcaveFill>(&type)) {
      out.push_back(decode('F', concave->fill_params));
    } else {
      out.push_back(decode('S', std::get<CommandType::StencilStroke>(type).params1));
    }
  }
  return out;
}

// The extent in canvas pixels of each draw that `drawn` lists, in the same order, its
// anti-aliasing fringe included (half a pixel beyond the shape).
inline std::vector<plenvas::Bounds> drawn_bounds(const RecordingCanvas& canvas) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<plenvas::Bounds> out;
  for (const plenvas::Command* command : screen_draws(canvas)) {
    plenvas::Bounds bounds{inf, inf, -inf, -inf};
    const auto take = [&](const std::optional<plenvas::VertexRange>& range) {
      if (!range) return;
      for (std::size_t i = range->offset; i < range->offset + range->count; ++i) {
        const plenvas::Vertex& v = canvas.verts()[i];
        bounds = {std::min(bounds.minx, v.x), std::min(bounds.miny, v.y), std::max(bounds.maxx, v.x),
                  std::max(bounds.maxy, v.y)};
      }
    };
    for (const plenvas::Drawable& drawable : command->drawables) {
      take(drawable.fill_verts);
      take(drawable.stroke_verts);
    }
    out.push_back(bounds);
  }
  return out;
}

inline Drawn fill(int r, int g, int b, int a = 255) { return {'F', r, g, b, a}; }
// A solid fill of a colour given in 0..1 channels.
inline Drawn fill_of(plenvas::Color color) {
  return fill(static_cast<int>(std::lround(color.r * 255.0f)), static_cast<int>(std::lround(color.g * 255.0f)),
              static_cast<int>(std::lround(color.b * 255.0f)), static_cast<int>(std::lround(color.a * 255.0f)));
}
inline Drawn stroke(int r, int g, int b) { return {'S', r, g, b, -1}; }

inline RecordingCanvas recording_canvas(std::uint32_t width = 1280, std::uint32_t height = 720) {
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.set_size(width, height, 1.0f);
  canvas.commands().clear();
  return canvas;
}

}  // namespace rallox::game::recorded
