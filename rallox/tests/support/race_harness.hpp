#pragma once

// Drives a headless game the way the frame loop would: seats join from devices, keys are held in
// `held_keys`, pads are scripted, and the game steps with the shell's fixed step. The sound port
// of the headless build records every call, so a test asks which cues a stretch of updates played.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "menu/menu.hpp"
#include "race/flow.hpp"
#include "seats/seats.hpp"

#include "gamepad_script.hpp"

#include "rallox_logic/race_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace rallox::game::harness {

using player::InputSource;

inline constexpr float step = rallox_logic::game_step;

// Joins one seat per source, in order.
inline void join(Game& game, std::initializer_list<InputSource> sources) {
  for (const InputSource& source : sources) try_join(game.seats.lobby, source, game.sounds);
}

// A stored course of the player with that name, driven on the first built-in course's track.
inline CustomCourse custom_course(const char* name) {
  return {rallox_logic::TrackPlan(name), rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal)};
}

inline void run_updates(Game& game, std::size_t updates) {
  for (std::size_t i = 0; i < updates; ++i) game.update(step);
}

// Updates until `done` holds, at most `limit` times; the number of updates taken, or none when
// the limit ran out first.
inline std::optional<std::size_t> run_until(Game& game, const std::function<bool(const Game&)>& done,
                                            std::size_t limit) {
  for (std::size_t i = 1; i <= limit; ++i) {
    game.update(step);
    if (done(game)) return i;
  }
  return std::nullopt;
}

// Through the countdown into the race; false when the race never started.
inline bool run_countdown(Game& game) {
  return run_until(
             game, [](const Game& g) { return g.scene != Scene::Countdown; }, 600)
             .has_value() &&
         game.scene == Scene::Racing;
}

// The cues played since the last `forget_sounds`, in order.
inline std::vector<Cue> cues(const Game& game) {
  std::vector<Cue> played;
  for (const SoundCall& call : game.sounds->recorded()) {
    if (call.op == SoundCall::Op::Cue) played.push_back(call.cue);
  }
  return played;
}

inline std::size_t count_of(const Game& game, Cue cue) {
  const auto played = cues(game);
  return static_cast<std::size_t>(std::count(played.begin(), played.end(), cue));
}

inline std::size_t calls_of(const Game& game, SoundCall::Op op) {
  const auto calls = game.sounds->recorded();
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [op](const SoundCall& call) { return call.op == op; }));
}

inline void forget_sounds(Game& game) { game.sounds->clear_recorded(); }

// Selects the entry on the page shown; fails the test when the page has no such entry.
inline void select_entry(Game& game, const menu::Entry& entry) {
  const std::vector<menu::Entry> entries = menu::entries_of(menu_view(game), game.menu.stack.page);
  const auto found = std::find(entries.begin(), entries.end(), entry);
  ASSERT_NE(found, entries.end());
  game.menu.stack.selection = static_cast<std::size_t>(found - entries.begin());
}

// Selects the entry on the page shown and confirms it.
inline void confirm_entry(Game& game, const menu::Entry& entry) {
  ASSERT_NO_FATAL_FAILURE(select_entry(game, entry));
  confirm(game);
}

}  // namespace rallox::game::harness
