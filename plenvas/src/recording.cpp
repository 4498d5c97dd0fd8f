/*
 * Helpers for recording draws: they fade paints, test and grow bounds, and produce the vertices
 * that cover an area. Covers come either as one quad or as a grid of cells, both laid out as
 * triangle strips appended to the caller's array, while a blit comes back as a separate list of
 * two triangles. Everything works on its arguments alone, with no shared state.
 */
#include "plenvas/canvas/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "basis/saturate.hpp"

namespace plenvas::recording {
namespace {

constexpr float cover_cell = 8.0f;
constexpr std::uint32_t max_cover_cells = 64;

void multiply_alpha(GradientColors& colors, float factor) {
  if (auto* two = std::get_if<TwoStop>(&colors)) {
    two->start_color.a *= factor;
    two->end_color.a *= factor;
  } else {
    std::get<MultiStopGradient>(colors).multiply_alpha(factor);
  }
}

// Cells along one side of the cover grid: ceil(extent / 8), at least 1 and at most 64.
std::uint32_t cover_cells(float extent) {
  // Converting a negative or huge float straight to unsigned is undefined, so the cast saturates
  // before the clamp. An extent of 20 gives ceil(2.5) = 3 cells.
  const std::uint32_t cells = basis::saturating_cast<std::uint32_t>(std::ceil(extent / cover_cell));
  return std::clamp(cells, std::uint32_t{1}, max_cover_cells);
}

Vertex cover_vertex(float x, float y) { return Vertex(x, y, 0.5f, 1.0f); }

}  // namespace

// Scales the alpha in place, so repeated calls compound: 0.5 twice leaves a quarter. Flavors other
// than Color and Image must have a colors member, or the last branch does not compile.
void multiply_alpha(PaintFlavor& paint, float factor) {
  std::visit(
      [factor](auto& flavor) {
        using T = std::decay_t<decltype(flavor)>;
        if constexpr (std::is_same_v<T, PaintFlavor::Color>) {
          flavor.color.a *= factor;
        } else if constexpr (std::is_same_v<T, PaintFlavor::Image>) {
          flavor.tint.a *= factor;
        } else {
          multiply_alpha(flavor.colors, factor);
        }
      },
      paint.value);
}

bool rect_contains(const Rect& outer, const Rect& inner) {
  // An empty inner rectangle covers nothing, so it counts as contained wherever it lies.
  if (inner.w <= 0.0f || inner.h <= 0.0f) return true;
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

float stroke_reach(float stroke_width, float fringe, const StrokeSettings& settings) {
  float stretch = 1.0f;
  // A miter tip lies at most miter_limit half widths from its corner; sharper corners are bevelled.
  if (settings.line_join == LineJoin::Miter) stretch = std::fmax(stretch, settings.miter_limit);
  // A square cap's corners lie a half width along and a half width across the end.
  if (settings.line_cap_start == LineCap::Square || settings.line_cap_end == LineCap::Square) {
    stretch = std::fmax(stretch, std::numbers::sqrt2_v<float>);
  }
  // The fringe counts twice, once stretched with the half width and once outside it. Width 4,
  // fringe 1 and a miter limit of 10 give (2 + 1) * 10 + 1 = 31.
  return (stroke_width * 0.5f + fringe) * stretch + fringe;
}

Bounds inflate(const Bounds& bounds, float by) {
  return {bounds.minx - by, bounds.miny - by, bounds.maxx + by, bounds.maxy + by};
}

Params stencil_params() {
  Params params;
  params.stroke_thr = -1.0f;
  params.shader_type = ShaderType::Stencil;
  return params;
}

// The order right-bottom, right-top, left-bottom, left-top makes two strip triangles sharing a
// diagonal, with y growing downwards.
void append_cover_quad(VertexArray& dst, const Bounds& b, float f) {
  dst.push_back(cover_vertex(b.maxx + f, b.maxy + f));
  dst.push_back(cover_vertex(b.maxx + f, b.miny - f));
  dst.push_back(cover_vertex(b.minx - f, b.maxy + f));
  dst.push_back(cover_vertex(b.minx - f, b.miny - f));
}

// Each row takes 2 * cols + 2 vertices, and each row after the first adds 2 to join it. A 20 by 10
// area, f included, has 3 columns and 2 rows, so 18 vertices. The counts are even, so every row
// starts with the same triangle facing.
void append_cover_grid(VertexArray& dst, const Bounds& b, float f) {
  const float x0 = b.minx - f;
  const float x1 = b.maxx + f;
  const float y0 = b.miny - f;
  const float y1 = b.maxy + f;
  const float width = x1 - x0;
  const float height = y1 - y0;
  const std::uint32_t rows = cover_cells(height);
  const std::uint32_t cols = cover_cells(width);
  for (std::uint32_t r = 0; r < rows; ++r) {
    // Neighbouring rows compute their shared edge from the same index with the same formula, which
    // leaves no gap between them.
    const float ya = y0 + static_cast<float>(r) * height / static_cast<float>(rows);
    const float yb = y0 + static_cast<float>(r + 1) * height / static_cast<float>(rows);
    if (r > 0) {
      // Two degenerate triangles carry the strip from the end of one row to the start of the next.
      const Vertex last = dst.back();
      dst.push_back(last);
      dst.push_back(cover_vertex(x1, yb));
    }
    dst.push_back(cover_vertex(x1, yb));
    dst.push_back(cover_vertex(x1, ya));
    for (std::uint32_t j = 1; j <= cols; ++j) {
      const float x = x1 - static_cast<float>(j) * width / static_cast<float>(cols);
      dst.push_back(cover_vertex(x, yb));
      dst.push_back(cover_vertex(x, ya));
    }
  }
}

// Texture coordinates are computed at two opposite corners only, and the other two mix their u and
// v. That holds only while m[1] and m[4] are zero, meaning no rotation or skew, and both extents
// must be nonzero.
std::array<Vertex, 6> blit_vertices(const Rect& r, const Params& params) {
  const ParamMatrix& m = params.paint_mat;
  const auto uv = [&](float x, float y) -> Float2 {
    return {(m[0] * x + m[4] * y + m[8]) / params.extent[0], (m[1] * x + m[5] * y + m[9]) / params.extent[1]};
  };
  const float xa = r.x;
  const float ya = r.y;
  const float xb = r.x + r.w;
  const float yb = r.y + r.h;
  const Float2 a = uv(xa, ya);
  const Float2 b = uv(xb, yb);
  return {
      Vertex(xa, ya, a[0], a[1]), Vertex(xb, yb, b[0], b[1]), Vertex(xb, ya, b[0], a[1]),
      Vertex(xa, ya, a[0], a[1]), Vertex(xa, yb, a[0], b[1]), Vertex(xb, yb, b[0], b[1]),
  };
}

}  // namespace plenvas::recording
