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

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"

#include "look/canvas.hpp"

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
                       std::holds_alternative<CommandType::StencilStroke>(type) ||
                       std::holds_alternative<CommandType::Stroke>(type);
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
    } else if (const auto* plain = std::get_if<CommandType::Stroke>(&type)) {
      // A stroke that cannot cover a pixel twice is drawn in one pass, without the stencil.
      out.push_back(decode('S', plain->params));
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

// Whether an extent is that of the rectangle, each edge within the tolerance.
inline bool spans(const plenvas::Bounds& b, const plenvas::Rect& rect, float tolerance) {
  return std::fabs(b.minx - rect.x) <= tolerance && std::fabs(b.miny - rect.y) <= tolerance &&
         std::fabs(b.maxx - (rect.x + rect.w)) <= tolerance && std::fabs(b.maxy - (rect.y + rect.h)) <= tolerance;
}

// One run of glyphs on the screen (a text is one run per font its glyphs come from): its colour
// and its extent in canvas pixels.
struct GlyphRun {
  Drawn color;
  plenvas::Bounds bounds;

  float centre_x() const { return (bounds.minx + bounds.maxx) / 2.0f; }
  float centre_y() const { return (bounds.miny + bounds.maxy) / 2.0f; }
};

inline std::vector<GlyphRun> glyph_runs(const RecordingCanvas& canvas) {
  using plenvas::CommandType;
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<GlyphRun> out;
  bool screen = true;
  for (const plenvas::Command& command : canvas.commands()) {
    const auto& type = command.cmd_type.value;
    if (const auto* target = std::get_if<CommandType::SetRenderTarget>(&type)) screen = target->target.is_screen();
    const auto* triangles = std::get_if<CommandType::Triangles>(&type);
    if (!screen || !triangles || !command.glyph_texture.image_id() || !command.triangles_verts) continue;
    plenvas::Bounds bounds{inf, inf, -inf, -inf};
    const plenvas::VertexRange& range = *command.triangles_verts;
    for (std::size_t i = range.offset; i < range.offset + range.count; ++i) {
      const plenvas::Vertex& v = canvas.verts()[i];
      bounds = {std::min(bounds.minx, v.x), std::min(bounds.miny, v.y), std::max(bounds.maxx, v.x),
                std::max(bounds.maxy, v.y)};
    }
    out.push_back({decode('T', triangles->params), bounds});
  }
  return out;
}

// Anti-aliasing adds half a pixel around every shape, a little more at the corners of small ones.
inline constexpr float fringe = 0.75f;

// A recording read back once: the draws with their extents, to count them by colour and place.
struct Recording {
  std::vector<Drawn> draws;
  std::vector<plenvas::Bounds> bounds;

  explicit Recording(const RecordingCanvas& canvas) : draws(drawn(canvas)), bounds(drawn_bounds(canvas)) {}

  // How many draws of this kind and colour cover the rectangle, give or take the fringe.
  std::size_t count(const Drawn& draw, const plenvas::Rect& rect) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
      if (draws[i] == draw && spans(bounds[i], rect, fringe)) ++n;
    }
    return n;
  }
  std::size_t count(const Drawn& draw) const {
    return static_cast<std::size_t>(std::count(draws.begin(), draws.end(), draw));
  }
  // How many fills are round dots of that radius (as wide as high, the fringe on either side).
  std::size_t count_round(float radius) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
      const float w = bounds[i].maxx - bounds[i].minx, h = bounds[i].maxy - bounds[i].miny;
      if (draws[i].kind == 'F' && std::fabs(w - (2 * radius + 1)) < 0.2f && std::fabs(h - w) < 0.2f) ++n;
    }
    return n;
  }
};

inline Drawn fill(int r, int g, int b, int a = 255) { return {'F', r, g, b, a}; }
// A solid fill of a colour given in 0..1 channels.
inline Drawn fill_of(plenvas::Color color) {
  return fill(static_cast<int>(std::lround(color.r * 255.0f)), static_cast<int>(std::lround(color.g * 255.0f)),
              static_cast<int>(std::lround(color.b * 255.0f)), static_cast<int>(std::lround(color.a * 255.0f)));
}
inline Drawn stroke(int r, int g, int b) { return {'S', r, g, b, -1}; }
// A stroke of a colour given in 0..1 channels.
inline Drawn stroke_of(plenvas::Color color) {
  return stroke(static_cast<int>(std::lround(color.r * 255.0f)), static_cast<int>(std::lround(color.g * 255.0f)),
                static_cast<int>(std::lround(color.b * 255.0f)));
}

inline RecordingCanvas recording_canvas(std::uint32_t width = 1280, std::uint32_t height = 720) {
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.set_size(width, height, 1.0f);
  canvas.commands().clear();
  return canvas;
}

}  // namespace rallox::game::recorded
