#pragma once

// The steps of the fixed update that move a local race: the countdown and the racing step, with
// the stages of the racing step that react to what happened.

#include "race/options.hpp"
#include "race/state.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"

#include "rallox_logic/simulation.hpp"

#include <cstddef>
#include <optional>
#include <span>

namespace rallox::game {

// The start countdown: the session counts down with a tick tone each quarter second and the go
// tone at zero. True in the step in which the race starts.
bool countdown_step(LocalRace& race, std::optional<SoundPort>& sounds, float step);

// What a racing step reads and changes beside the race itself.
struct RacingStep {
  Seats& seats;                // each seat's device drives its car; the seat keeps its taps and drift tone
  const RaceOptions& options;  // the course, for its music
  float screen_shake;          // the setting, 0 to 1
  float window_height;         // pixels: the camera's base zoom
  float time;                  // the game clock, which moves the shake
  std::optional<SoundPort>& sounds;
};

// One step of a running local race with its sounds, camera and recording. True in the step in
// which the race is over: the rest of the step is left out, and the caller files the race.
bool race_step(LocalRace& race, const RacingStep& around, float step);

// The sounds and the screen shake of one step's race events, in order; `seats` counts the cars
// at the front of the race that seats drive.
void react_to_events(LocalRace& race, std::size_t seats, std::optional<SoundPort>& sounds,
                     std::span<const rallox_logic::RaceEvent> events);

// Each seat's place in `standings` (race player indices in race order): a change of place plays
// the overtake or overtaken tone, at most once per 1.2 s per seat.
void sound_overtakes(LocalRace& race, const SeatLobby& lobby, std::optional<SoundPort>& sounds,
                     std::span<const std::size_t> standings, float step);

}  // namespace rallox::game
