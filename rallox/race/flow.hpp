#pragma once

// A local race from the menu choices to the results: the start (course, cup round, seats, race
// setup, ghost, live split, countdown, music and engines) and the finish (profile, ghost, cup
// points, results).

#include <cstddef>

namespace rallox::game {

class Game;

// The recorded run of a single seat takes one ghost frame this often (seconds).
inline constexpr float ghost_sample_interval = 0.05f;

// Starts a race from the current choices and sets the scene to Countdown. Does nothing (and
// leaves any previous race as it was) without a seat, for a course index that names no course,
// or when the course plan does not build.
void start_race(Game& game);

// Once, in the racing step in which a race that is no test drive is over: files the race in the
// profile, keeps a faster ghost, adds the cup points and shows the results.
void finish_local_race(Game& game);

// The results page with its first entry chosen, set up once per finish, and a finished time
// trial's times sent to the leaderboard connection. The finish does it in the same step, so keys
// that come before the next frame already act on the results page.
void show_results(Game& game);

// Keeps the previous live split's reference lap for its course slot, then sets up the live split
// of the new race: a time trial of two or more laps on a built-in course only.
void begin_split(Game& game);

// The course music of the race: its built-in course's song, the first song otherwise.
std::size_t music_index(const Game& game);

}  // namespace rallox::game
