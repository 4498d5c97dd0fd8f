#pragma once

// What every stage of the race view does with its shapes: 3D paths built in world coordinates,
// projected point by point and filled or stroked with one solid colour each.

#include <cmath>

#include <plenvas/canvas/canvas.hpp>
#include <plenvas/color.hpp>
#include <plenvas/paint.hpp>
#include <plenvas/path/path.hpp>

#include "rallox/game/rendering/camera.hpp"
#include "rallox/game/rendering/shapes.hpp"

namespace rallox::game::rendering {

// v − trunc(v): the phase that the animations of the race view cycle through.
inline float frac(float v) { return v - std::trunc(v); }

// The stroke of every line of the race view: solid, butt caps, miter joins, miter limit 10,
// stencilled; only the width varies.
plenvas::StrokeSettings race_stroke(float width);

template <class R>
void fill_painted(plenvas::Canvas<R>& canvas, plenvas::Path2& path, const plenvas::Paint& paint) {
  canvas.fill_path_internal(path, paint.flavor, true, plenvas::FillRule::NonZero);
}

template <class R>
void fill_flat(plenvas::Canvas<R>& canvas, plenvas::Path2& path, plenvas::Color color) {
  canvas.fill_path_internal(path, plenvas::PaintFlavor{plenvas::PaintFlavor::Color{color}}, true,
                            plenvas::FillRule::NonZero);
}

template <class R>
void stroke_flat(plenvas::Canvas<R>& canvas, plenvas::Path2& path, plenvas::Color color, float width) {
  canvas.stroke_path_internal(path, plenvas::PaintFlavor{plenvas::PaintFlavor::Color{color}}, true,
                              race_stroke(width));
}

// Projects the path and fills what of it can show in the view; an empty path draws nothing.
template <class R>
void fill(plenvas::Canvas<R>& canvas, const plenvas::Path3& path, plenvas::Color color,
          const ScreenProjection& projection) {
  if (path.verbs().empty()) return;
  plenvas::Path2 flat = project_visible(path, projection);
  if (flat.verbs().empty()) return;
  fill_flat(canvas, flat, color);
}

// Fills a path already on screen; an empty path draws nothing.
template <class R>
void fill_screen(plenvas::Canvas<R>& canvas, plenvas::Path2 path, plenvas::Color color) {
  if (!path.verbs().empty()) fill_flat(canvas, path, color);
}

template <class R>
void stroke(plenvas::Canvas<R>& canvas, const plenvas::Path3& path, plenvas::Color color, float width,
            const ScreenProjection& projection) {
  if (path.verbs().empty()) return;
  plenvas::Path2 flat = project_all(path, projection);
  stroke_flat(canvas, flat, color, width);
}

}  // namespace rallox::game::rendering
