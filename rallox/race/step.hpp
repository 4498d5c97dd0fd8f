#pragma once

// The steps of the fixed update that move a local race: the countdown and the racing step, with
// the stages of the racing step that react to what happened.

#include "rallox_logic/simulation.hpp"

#include <cstddef>
#include <span>

namespace rallox::game {

class Game;

// The start countdown: the session counts down with a tick tone each quarter second and the go
// tone at zero; the scene turns Racing in the step in which the race starts.
void countdown_step(Game& game, float step);

// One step of a running local race with its sounds, camera, recording and finish.
void race_step(Game& game, float step);

// The sounds and the screen shake of one step's race events, in order.
void react_to_events(Game& game, std::span<const rallox_logic::RaceEvent> events);

// Each seat's place in `standings` (race player indices in race order): a change of place plays
// the overtake or overtaken tone, at most once per 1.2 s per seat.
void sound_overtakes(Game& game, std::span<const std::size_t> standings, float step);

}  // namespace rallox::game
