#pragma once

// The game's bookkeeping around the race simulation: the per-car tables of the engine sound and
// the skid marks, and the marks themselves.

#include "race/tire_mark.hpp"

#include "rallox_logic/car.hpp"
#include "rallox_logic/simulation.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace rallox::game::simulation {

// By car type: the speed at which the engine sound reaches its top pitch (px/s).
inline constexpr std::array<float, rallox_logic::car_variant_count> engine_top_speed{235.0f, 222.0f, 235.0f,
                                                                                     225.0f, 240.0f, 225.0f};
// By car type: half the distance between the two marks a sliding car leaves (px).
inline constexpr std::array<float, rallox_logic::car_variant_count> half_track_width{3.5f, 4.5f, 3.25f,
                                                                                     5.0f, 3.0f, 5.5f};

// The most skid marks kept. Marks fade with a half-life of 50 s, so eleven cars sliding through a
// long race would pile up some 350 000 of them, each filtered every step and drawn in every view
// each frame. Recording a mark into a view costs about a third of a microsecond, so this many keep
// a view's marks near a millisecond when all of them are in sight; an ordinary race with computer
// drivers leaves fewer than this. Beyond the cap the oldest, faintest marks go first.
inline constexpr std::size_t tire_mark_cap = 4096;

// Adds the marks of the cars that slide or brake on a hard surface this step, fades every mark,
// drops the ones that faded out and then the oldest beyond `cap`, keeping creation order.
void update_tire_marks(std::vector<TireMark>& marks, std::span<const rallox_logic::RacePlayer> players, float step,
                       std::size_t cap = tire_mark_cap);

}  // namespace rallox::game::simulation
