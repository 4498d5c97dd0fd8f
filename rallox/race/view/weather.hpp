#pragma once

// The weather layer over the whole race view: by night a dark veil with the headlight beams of
// every car, in rain a blue-grey veil with falling streaks. The veils and the streaks lie in
// screen coordinates of the viewport, so the screen shake does not move them.

#include <array>
#include <cstddef>
#include <span>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "rallox_logic/car.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_profile/options.hpp"

#include "race/view/camera.hpp"

namespace rallox::game::rendering {

using Beam = std::array<planar2::Vector, 4>;

// The (scale, alpha) of the three headlight passes; the wider passes are fainter, so together
// they give the beams soft edges.
struct BeamPass {
  float scale;
  int alpha;
};
inline constexpr std::array<BeamPass, 3> beam_passes{{{0.55f, 34}, {1.0f, 26}, {1.5f, 16}}};

// The left and right beam of a car in a pass of scale k: each starts 3 wide at its lamp and
// spreads over 86 units ahead to a far edge from 2k to (hW + 16)·k off the car's axis.
std::array<Beam, 2> headlight_beams(const rallox_logic::Car& car, float k);

// The beams of every car that is not wrecked, in index order, for one pass.
plenvas::Path3 headlight_pass(std::span<const rallox_logic::RacePlayer> players, float k);

inline constexpr std::size_t rain_streak_count = 55;

// Streak i at time t: it falls at its own speed between 520 and 780 pixels per second in its own
// column and wraps round over the viewport height plus 30.
std::array<plenvas::Float2, 2> rain_streak(std::size_t i, float time, const Viewport& viewport);

template <class R>
void draw_weather(plenvas::Canvas<R>& canvas, rallox_profile::Weather weather,
                  std::span<const rallox_logic::RacePlayer> players, float time, const Viewport& viewport,
                  const ScreenProjection& projection);

}  // namespace rallox::game::rendering
