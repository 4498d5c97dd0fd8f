#pragma once

// The pseudo-3D race view of one player in one viewport.
//
// render_scene, stage by stage (each stage builds its 3D paths anew, projects them through the
// chase camera and fills them, one draw per colour):
//   camera, projection, view radius, tile range
//   save the canvas state; identity transform; scissor to the viewport
//   ground quad, checkered grass, surface meshes, finish line, boost pads, tire marks   (ground)
//   decoration shadows, bushes, trees and rocks far to near                       (decorations)
//   obstacle shadows                                                                (obstacles)
//   car shadows, cars far to near, ghost, car effects, bullets, chunk walls              (cars)
//   obstacle layers                                                                  (obstacles)
//   night or rain                                                                      (weather)
//   restore the canvas state

#include <cstddef>
#include <span>

#include "plenvas/canvas/canvas.hpp"

#include "race/view/camera.hpp"
#include "race/view/scene_view.hpp"

namespace rallox::game::rendering {

// Draws the view of the race player with that index into the viewport; a player index beyond
// the race's players draws nothing and leaves the canvas untouched. The zoom must be positive.
// The caller's transform and scissor are unchanged afterwards.
template <class R>
void render_scene(plenvas::Canvas<R>& canvas, const SceneView& view, std::size_t player, const Viewport& viewport,
                  float zoom, plenvas::Float2 shake);

}  // namespace rallox::game::rendering
