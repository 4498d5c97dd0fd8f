#pragma once

// The course's scenery in the race view: shadows and bushes batched, then trees and rocks one by
// one from the farthest to the nearest, so nearer ones cover farther ones.

#include <array>
#include <span>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "rallox_logic/track.hpp"

#include "race/view/camera.hpp"
#include "race/view/draw.hpp"

namespace rallox::game::rendering::decorations {

using rendering::fill;

inline constexpr std::uint8_t tree = 0;
inline constexpr std::uint8_t rock = 1;
inline constexpr std::uint8_t bush = 2;

// The footprint of a rock of size s: a hexagon of radius 0.8·s, its first corner at angle 0.
std::array<planar2::Vector, 6> rock_outline(planar2::Vector centre, float size);

template <class R>
void draw_decorations(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::Decoration> decorations,
                      const Sight& sight);

}  // namespace rallox::game::rendering::decorations
