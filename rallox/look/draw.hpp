#pragma once

// Flat shapes filled or stroked with one paint each, as the race view, the car pictures and the
// menus draw them: paths already on the screen, no projection.

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"

namespace rallox::game::rendering {

// The stroke of every line of the race view and the car pictures: solid, butt caps, miter joins,
// miter limit 10, stencilled; only the width varies.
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
  canvas.stroke_path_internal(path, plenvas::PaintFlavor{plenvas::PaintFlavor::Color{color}}, true, race_stroke(width));
}

// Fills a path already on screen; an empty path draws nothing.
template <class R>
void fill_screen(plenvas::Canvas<R>& canvas, plenvas::Path2 path, plenvas::Color color) {
  if (!path.verbs().empty()) fill_flat(canvas, path, color);
}

}  // namespace rallox::game::rendering
