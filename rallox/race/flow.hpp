#pragma once

// A local race from the menu choices to the results: the start (course, cup round, seats, race
// setup, ghost, live split, music and engines), the finish (profile, ghost, cup points), the cup's
// rounds and its end, and the end of a test drive. Scenes and pages are the caller's: each of
// these says what happened, and the caller shows it.

#include "race/courses.hpp"
#include "race/options.hpp"
#include "race/state.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"

#include "rallox_logic/track_plan.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/toasts.hpp"

#include <cstddef>
#include <optional>

namespace rallox::game {

// The recorded run of a single seat takes one ghost frame this often (seconds).
inline constexpr float ghost_sample_interval = 0.05f;

// What a race start reads and changes beside the race itself.
struct RaceStart {
  SeatLobby& lobby;      // a time trial or test drive keeps the first seat; each seat gets its race player
  RaceOptions& options;  // the first race of a cup begins it, and a cup round sets the weather
  const Courses& courses;
  const rallox_logic::TrackPlan* test_drive;  // the editor's course when it is test-driven, else none
  const Volumes& volumes;
  std::optional<SoundPort>& sounds;
  float time;  // the game clock, which seeds a new cup
};

// Starts a race from the current choices: true when it started, and the countdown runs. False,
// changing nothing (and leaving any previous race as it was), without a seat, for a course index
// that names no course, or when the course plan does not build.
bool start_race(LocalRace& race, const RaceStart& start);

// Once, in the racing step in which a race that is no test drive is over: files the race in the
// profile, keeps a faster ghost and adds the cup's points.
void finish_local_race(LocalRace& race, const SeatLobby& lobby, rallox_profile::ModeKind mode,
                       rallox_profile::Profile& profile, rallox_profile::Toasts& toasts);

// Back from a test drive: the race is dropped. The race session stays until the next race
// replaces it.
void end_test_drive(LocalRace& race);

// The cup has a round after the current one.
bool cup_has_round_after_this(const LocalRace& race);

// The next round of the cup: its course becomes the chosen one, ready to be started. Needs a cup.
void next_cup_round(LocalRace& race, RaceOptions& options);

// Ends a running cup: when its last round was driven to the results (`finished`) and a seat leads
// the points, the cup win is recorded (notices, profile saved); the weather chosen before the cup
// comes back. Needs a cup.
void end_cup(LocalRace& race, RaceOptions& options, const SeatLobby& lobby, bool finished,
             rallox_profile::Profile& profile, rallox_profile::Toasts& toasts);

// The course music of the race: its built-in course's song, the first song otherwise.
std::size_t music_index(const LocalRace& race, const RaceOptions& options);

// One sample of the first seat's car for the live split, while it drives.
void observe_live_split(LocalRace& race);

}  // namespace rallox::game
