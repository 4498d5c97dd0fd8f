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
#include "rallox_logic/bullet.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/records.hpp"

#include "race/tire_mark.hpp"
#include "race/view/camera.hpp"

namespace rallox::game::rendering {

// A borrowed view of one race, built by the caller for the call.
struct SceneView {
  const rallox_logic::Track& track;
  std::span<const rallox_logic::RacePlayer> players;
  std::span<const TireMark> tire_marks;
  // Empty when the race has no weapons.
  std::span<const rallox_logic::Bullet> bullets;
  // The stored run of the course, when the race carries one.
  const rallox_profile::Ghost* ghost = nullptr;
  // Game time in seconds: pulses and animations.
  float time = 0.0f;
  rallox_profile::Weather weather = rallox_profile::Weather::Day;
};

// Draws the view of the race player with that index into the viewport; a player index beyond
// the race's players draws nothing and leaves the canvas untouched. The zoom must be positive.
// The caller's transform and scissor are unchanged afterwards.
template <class R>
void render_scene(plenvas::Canvas<R>& canvas, const SceneView& view, std::size_t player, const Viewport& viewport,
                  float zoom, plenvas::Float2 shake);

}  // namespace rallox::game::rendering
