#pragma once

// What every stage of the race view does with its shapes: 3D paths built in world coordinates,
// projected point by point and filled or stroked with one solid colour each.

#include <cmath>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/path/path.hpp"

#include "look/draw.hpp"
#include "race/view/camera.hpp"
#include "race/view/shapes.hpp"

namespace rallox::game::rendering {

// v − trunc(v): the phase that the animations of the race view cycle through.
inline float frac(float v) { return v - std::trunc(v); }

// Paths kept from draw to draw for their storage, empty between draws: the screen path that `fill`,
// `stroke` and the car effects hand to the canvas, and the 3D path that `fill_built` builds in.
// Each is emptied as soon as its draw is recorded, so that the flattening it was given goes back
// when a path made for the draw alone would have gone.
plenvas::Path2& screen_path_scratch();
plenvas::Path3& part_path_scratch();

// Whether nothing of a screen path, filled or stroked (lines up to some pixels wide), can reach a
// pixel of the view: every point lies beyond the same side of the view widened by what a fringe or
// a stroke's joins can reach. A cheap test that spares the expansion of shapes out of sight, such
// as the cars and puffs behind the camera.
inline bool out_of_view(const plenvas::Path2& path, const ScreenProjection& projection) {
  return ScreenExtent::of(path.coords()).wholly_outside(projection);
}

// Projects the path and fills what of it can show in the view; an empty path, or one wholly out of
// the view, draws nothing.
template <class R>
void fill(plenvas::Canvas<R>& canvas, const plenvas::Path3& path, plenvas::Color color,
          const ScreenProjection& projection) {
  if (path.verbs().empty()) return;
  plenvas::Path2& flat = screen_path_scratch();
  project_visible_into(path, projection, flat);
  if (!flat.verbs().empty() && !out_of_view(flat, projection)) fill_flat(canvas, flat, color);
  flat.clear();
}

// Fills the 3D path that `build` makes from an empty path, as `fill` does. `build` must not draw.
template <class R, class Build>
void fill_built(plenvas::Canvas<R>& canvas, plenvas::Color color, const ScreenProjection& projection, Build&& build) {
  plenvas::Path3& path = part_path_scratch();
  build(path);
  fill(canvas, path, color, projection);
  path.clear();
}

template <class R>
void stroke(plenvas::Canvas<R>& canvas, const plenvas::Path3& path, plenvas::Color color, float width,
            const ScreenProjection& projection) {
  if (path.verbs().empty()) return;
  plenvas::Path2& flat = screen_path_scratch();
  project_all_into(path, projection, flat);
  if (!out_of_view(flat, projection)) stroke_flat(canvas, flat, color, width);
  flat.clear();
}

}  // namespace rallox::game::rendering
