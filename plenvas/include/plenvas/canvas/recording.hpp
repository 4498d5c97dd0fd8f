#pragma once
// Fill and stroke recording: a path, a paint and the current state become one command over new
// vertices. Included at the end of canvas.hpp, whose class these members belong to.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "numbrik/clamp.hpp"

#include "plenvas/canvas/command.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/cache.hpp"
#include "plenvas/renderer/params.hpp"

namespace plenvas {

namespace recording {

// Multiplies every alpha the paint carries: the colour's, the tint's, both colours of a
// two-stop gradient, or the alpha factor of a multi-stop gradient.
void multiply_alpha(PaintFlavor& paint, float factor);

// An inner rectangle with no area counts as contained.
bool rect_contains(const Rect& outer, const Rect& inner);

// How far a stroke's band reaches beyond the polyline it follows, in device pixels: half the
// width, stretched by miter tips and square cap corners, plus the anti-aliasing fringe.
float stroke_reach(float stroke_width, float fringe, const StrokeSettings& settings);

Bounds inflate(const Bounds& bounds, float by);

// Parameters of the stencil pass of a concave fill.
Params stencil_params();

// A strip of two triangles covering the bounds grown by f.
void append_cover_quad(VertexArray& dst, const Bounds& bounds, float f);
// Rows of 8-pixel cells (at most 64 × 64) covering the bounds grown by f, joined into one strip,
// so that a depth function has vertices to follow.
void append_cover_grid(VertexArray& dst, const Bounds& bounds, float f);

// Six vertices of the rectangle with texture coordinates from the parameters' paint matrix.
std::array<Vertex, 6> blit_vertices(const Rect& rect, const Params& params);

}  // namespace recording

template <Renderer R>
bool Canvas<R>::outside_canvas(const Bounds& bounds) const {
  const float w = static_cast<float>(width());
  const float h = static_cast<float>(height());
  return bounds.maxx < 0.0f || bounds.minx > w || bounds.maxy < 0.0f || bounds.miny > h;
}

template <Renderer R>
void Canvas<R>::fill_path_internal(Path2& path, const PaintFlavor& paint, bool anti_alias, FillRule fill_rule,
                                   const DepthFn& depth_fn) {
  refuse_images_in_parts(paint);
  const State state = top();
  // Sizes are never NaN, so std::max gives what std::fmax would, without a library call.
  const float w = static_cast<float>(width());
  const float h = static_cast<float>(height());
  // Culled before flattening when even the box of its points misses the canvas: many paths
  // are built every frame, and a flattening's bounds could only be smaller.
  if (const std::optional<Bounds> reach = path.flattening_bounds(state.transform); reach && outside_canvas(*reach)) {
    return;
  }
  auto cache = path.cache(state.transform, tess_tol_, dist_tol_, std::max(w, h));
  if (outside_canvas(cache->bounds)) return;

  const float fringe = anti_alias ? fringe_width_ : 0.0f;

  PaintFlavor flavor = paint;
  recording::multiply_alpha(flavor, state.alpha);
  const Scissor& scissor = state.scissor;
  const bool has_depth_fn = static_cast<bool>(depth_fn);

  const auto* image = std::get_if<PaintFlavor::Image>(&flavor.value);
  if (!has_depth_fn && state.depth_mode == DepthMode::Off && image != nullptr && image->x_axis[1] == 0.0f &&
      image->y_axis[0] == 0.0f && !anti_alias) {
    cache->expand_fill(fringe, LineJoin::Miter, 2.4f);
    const std::optional<Rect> rect = cache->path_fill_is_rect();
    const std::optional<Rect> scissor_rect = scissor.as_rect(w, h);
    if (rect && scissor_rect) {
      if (recording::rect_contains(*scissor_rect, *rect)) {
        render_unclipped_image_blit(*rect, state.transform, flavor);
      } else {
        const Rect clipped = rect->intersect(*scissor_rect);
        if (clipped.w > 0.0f && clipped.h > 0.0f) render_unclipped_image_blit(clipped, state.transform, flavor);
      }
      return;
    }
  }

  // The fills of the contours one after another, then their fringes joined into one strip.
  const std::size_t first = verts_.size();
  const std::size_t stroke_start = cache->append_fill(verts_, fringe, LineJoin::Miter, 2.4f);

  const bool convex = cache->contours.size() == 1 && !has_depth_fn && cache->contours[0].convexity == Convexity::Convex;
  Command& cmd = convex ? start_command(std::in_place_type<CommandType::ConvexFill>)
                        : start_command(std::in_place_type<CommandType::ConcaveFill>);
  Params& fill_params = convex ? std::get<CommandType::ConvexFill>(cmd.cmd_type.value).params
                               : std::get<CommandType::ConcaveFill>(cmd.cmd_type.value).fill_params;
  fill_params = Params::make(images_, state.transform, flavor, 0, scissor, fringe_width_, fringe_width_, -1.0f);
  if (!convex) std::get<CommandType::ConcaveFill>(cmd.cmd_type.value).stencil_params = recording::stencil_params();
  cmd.depth_mode = state.depth_mode;
  cmd.image = paint_image(flavor);
  cmd.composite_operation = state.composite_operation;
  cmd.fill_rule = fill_rule;

  Drawable drawable;
  if (stroke_start > first) drawable.fill_verts = VertexRange{first, stroke_start - first};
  if (verts_.size() > stroke_start) drawable.stroke_verts = VertexRange{stroke_start, verts_.size() - stroke_start};
  cmd.drawables.push_back(drawable);

  if (!convex) {
    const std::size_t cover_start = verts_.size();
    if (has_depth_fn) {
      recording::append_cover_grid(verts_, cache->bounds, fringe);
    } else if (state.depth_mode == DepthMode::Off) {
      recording::append_cover_quad(verts_, cache->bounds, fringe);
    }
    // With a depth mode but no depth function the back end covers with the fill vertices.
    if (verts_.size() > cover_start) cmd.triangles_verts = VertexRange{cover_start, verts_.size() - cover_start};
  }

  if (has_depth_fn) {
    for (std::size_t i = first; i < verts_.size(); ++i) verts_[i].z = depth_fn(verts_[i].x, verts_[i].y);
  } else if (state.depth != 0.0f) {
    for (std::size_t i = first; i < verts_.size(); ++i) verts_[i].z = state.depth;
  }
  finish_command(cmd);
}

template <Renderer R>
void Canvas<R>::stroke_path_internal(Path2& path, const PaintFlavor& paint, bool anti_alias,
                                     const StrokeSettings& settings) {
  refuse_images_in_parts(paint);
  const State state = top();
  const float w = static_cast<float>(width());
  const float h = static_cast<float>(height());
  auto cache = path.cache(state.transform, tess_tol_, dist_tol_, std::max(w, h));

  const float scale = state.transform.average_scale();
  float stroke_width = std::fmax(settings.line_width * scale, 0.0f);

  PaintFlavor flavor = paint;
  // A stroke thinner than the fringe is drawn one fringe wide and faded by its coverage instead.
  if (fringe_width_ > stroke_width) {
    const float k = numbrik::clamp(stroke_width / fringe_width_, 0.0f, 1.0f);
    recording::multiply_alpha(flavor, k * k);
    stroke_width = fringe_width_;
  }
  recording::multiply_alpha(flavor, state.alpha);

  // The band, not the polyline, decides whether anything of the stroke can be seen.
  if (outside_canvas(
          recording::inflate(cache->bounds, recording::stroke_reach(stroke_width, fringe_width_, settings)))) {
    return;
  }

  std::optional<PathCache> dashed;
  if (!settings.dashes.empty()) dashed = cache->dashed(settings.dashes, settings.dash_offset, scale);
  PathCache& geometry = dashed ? *dashed : *cache;
  const float fringe = anti_alias ? fringe_width_ : 0.0f;
  geometry.expand_stroke(stroke_width * 0.5f, fringe, settings.line_cap_start, settings.line_cap_end,
                         settings.line_join, settings.miter_limit, tess_tol_);

  const auto params_with_threshold = [&](float threshold) {
    return Params::make(images_, state.transform, flavor, 0, state.scissor, stroke_width, fringe_width_, threshold);
  };
  // The stencil keeps overlapping parts of a stroke from blending twice; a stroke without any
  // blends each pixel once by itself, and is drawn in one pass instead of two.
  const bool stencilled = settings.stencil_strokes && geometry.stroke_may_cover_twice(stroke_width * 0.5f, fringe);
  Command& cmd = stencilled ? start_command(std::in_place_type<CommandType::StencilStroke>)
                            : start_command(std::in_place_type<CommandType::Stroke>);
  if (stencilled) {
    auto& kind = std::get<CommandType::StencilStroke>(cmd.cmd_type.value);
    kind.params1 = params_with_threshold(-1.0f);
    kind.params2 = params_with_threshold(1.0f - 0.5f / 255.0f);
  } else {
    std::get<CommandType::Stroke>(cmd.cmd_type.value).params = params_with_threshold(-1.0f);
  }
  cmd.depth_mode = state.depth_mode;
  cmd.composite_operation = state.composite_operation;
  cmd.image = paint_image(flavor);

  const std::size_t start = verts_.size();
  verts_.insert(verts_.end(), geometry.stroke_verts.begin(), geometry.stroke_verts.end());
  Drawable drawable;
  if (verts_.size() > start) drawable.stroke_verts = VertexRange{start, verts_.size() - start};
  cmd.drawables.push_back(drawable);

  if (state.depth != 0.0f) {
    for (std::size_t i = start; i < verts_.size(); ++i) verts_[i].z = state.depth;
  }
  finish_command(cmd);
}

template <Renderer R>
void Canvas<R>::render_unclipped_image_blit(const Rect& rect, const Transform2D& transform, const PaintFlavor& paint) {
  const State& state = top();
  Command& cmd = start_command(std::in_place_type<CommandType::Triangles>);
  Params& params = std::get<CommandType::Triangles>(cmd.cmd_type.value).params;
  params = Params::make(images_, transform, paint, 0, state.scissor, 0.0f, 0.0f, -1.0f);
  params.shader_type = ShaderType::TextureCopyUnclipped;
  const std::array<Vertex, 6> quad = recording::blit_vertices(rect, params);

  cmd.composite_operation = state.composite_operation;
  cmd.image = paint.image();
  cmd.triangles_verts = VertexRange{verts_.size(), quad.size()};
  verts_.insert(verts_.end(), quad.begin(), quad.end());
  finish_command(cmd);
}

}  // namespace plenvas
