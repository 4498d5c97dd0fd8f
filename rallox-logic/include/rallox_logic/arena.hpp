#pragma once

// The derby arenas: one circular arena per track variant, generated from a fixed table without
// the course builder but assembled into an ordinary `Track`, so the race and the race view treat
// it like any course. A road disc of 704 px in the middle of a 52 x 52 tile playing area, an
// optional floor of another ground, hazard patches, pillars and boost pads.

#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/track.hpp"

namespace rallox_logic::arena {

inline constexpr planar2::Vector centre{832.0f, 832.0f};
inline constexpr float road_radius = 704.0f;
inline constexpr std::size_t size_tiles = 52;

// The arena of a variant; a value outside the known variants gives the Normal arena.
Track generate(TrackVariant variant);

// The pillars of a variant's arena, all round (`a` == `b`) and of kind `Pillar`.
std::vector<Obstacle> obstacles(TrackVariant variant);

}  // namespace rallox_logic::arena
