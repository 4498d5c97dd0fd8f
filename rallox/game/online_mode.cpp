/*
 * Advances the online clock, ends a failed connection, and turns menu steps into lobby choices.
 * The car, bot, track and difficulty steps share one pattern: do nothing without an online state,
 * read the current value from it, bring the stepped value into range, and hand it back through a
 * select or set call.
 */
#include "rallox/game/online_mode.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "rallox/game/game.hpp"

namespace rallox::game {

namespace {

constexpr int car_count = 6;
constexpr int course_count = 12;
constexpr int max_bots = 3;
constexpr int difficulty_count = 3;

// A remainder that stays in 0..count-1 for negative values too.
int wrap(int value, int count) {
  const int r = value % count;
  return r < 0 ? r + count : r;
}

}  // namespace

void online_step(Game& game, float step) {
  game.time += step;
}

void fail_online(Game& game, std::string text) {
  menu::MenuState& menu = game.menu;
  menu.connect_status.value = menu::ConnectStatus::Failed{std::move(text)};
  // Only the leave-race question is popped, as the race it asks about is gone; another open page
  // stays.
  if (menu.stack.page == ui::Page::LeaveRaceConfirm) menu.stack.pop(game.time);
  // Disconnecting has to come before the reset, which destroys the online state.
  if (game.online) game.online->disconnect();
  game.online.reset();
  game.scene = Scene::Menu;
  if (game.sounds) game.sounds->start_menu_music();
}

void online_step_car(Game& game, int step) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  // An own index outside the lobby list counts as car 0.
  const int car = online.my_index < online.lobby.size() ? online.lobby[online.my_index].car : 0;
  // The step is taken on a 16-bit value, as the lobby's car numbers are small.
  const auto next = static_cast<std::int16_t>(car + step);
  online.select_car(static_cast<std::uint8_t>(wrap(next, car_count)));
}

void online_step_bots(Game& game, int step) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  // Clamped, not wrapped: 3 bots plus 1 stays 3, and 0 minus 1 stays 0.
  const int bots = std::clamp(int{online.bots} + step, 0, max_bots);
  online.set_bots(static_cast<std::uint8_t>(bots), online.difficulty);
}

void online_step_track(Game& game, int step) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  // Wraps at both ends: track 0 with step -1 gives 11, and 11 with step 1 gives 0.
  const int track = wrap(static_cast<int>(online.track % course_count) + step, course_count);
  online.select_track(static_cast<std::uint8_t>(track));
}

void online_step_difficulty(Game& game) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  online.set_bots(online.bots, static_cast<std::uint8_t>((online.difficulty + 1) % difficulty_count));
}

}  // namespace rallox::game
