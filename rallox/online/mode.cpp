// The Online scene's step, top to bottom:
//   clock (raw step) → OnlineState::update → gun sounds → toasts → recorded-time toasts
//   → by phase: Closed fails, Connecting times out after 10 s, the others clear the connect
//     status, note a new refusal and, while racing, send the driving input of this frame

#include "online/mode.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "app/game.hpp"
#include "menu/leaderboard.hpp"
#include "race/profile_link.hpp"

#include "basis/saturate.hpp"

namespace rallox::game {

namespace {

using online::OnlinePhase;
using rallox_protocol::GunEvent;

constexpr int car_count = 6;
constexpr int course_count = static_cast<int>(builtin_course_count);
constexpr int max_bots = 3;
constexpr int difficulty_count = 3;

// How long the game waits for the server's first answer after Connect.
constexpr float answer_limit = 10.0f;
// How long the lobby shows that only the host may change the room.
constexpr float refusal_notice_time = 2.5f;

// Everyone hears every hit, but only the shots of one's own car: the others' guns would drown it.
void play_gun_events(Game& game) {
  const std::vector<GunEvent> events = std::exchange(game.online->gun_events, {});
  const std::uint8_t own_car = game.online->my_index;
  for (const GunEvent& event : events) {
    if (std::holds_alternative<GunEvent::Hit>(event.value)) {
      play(game.sounds, Cue::Hit);
    } else if (std::get<GunEvent::Shot>(event.value).shooter == own_car) {
      play(game.sounds, Cue::Shot);
    }
  }
}

void toast_recorded_times(Game& game) {
  const std::vector<online::RecordedTime> answers = std::exchange(game.online->recorded, {});
  ui::leaderboard::push_recorded(game.toasts, answers);
}

struct DriveInput {
  float throttle = 0.0f;
  float steer = 0.0f;
  float strafe = 0.0f;
  bool fire = false;
};

// The first seat drives with its own device, as in a local race, so a player who joined with a
// pad drives with it. Without a seat both hands' keys drive and any fire button fires.
DriveInput read_drive_input(const Game& game) {
  const Gamepads* pads = game.seats.gamepads ? &*game.seats.gamepads : nullptr;
  rallox_logic::Car car;
  bool fire = false;
  if (!game.seats.lobby.slots.empty() && game.seats.lobby.slots.front().source) {
    fire = player::read_device(*game.seats.lobby.slots.front().source, car, game.seats.held_keys, pads);
  } else {
    player::Player::read_either_hand_input(car, game.seats.held_keys);
    fire = player::Player::any_keyboard_fire(game.seats.held_keys) ||
           (pads != nullptr && player::Player::any_controller_fire(*pads));
  }
  return {car.throttle, car.steer, car.strafe, fire};
}

// The leave question stands over the race: the car must not drive on while it is open.
void send_drive_input(Game& game) {
  const DriveInput input = game.menu.stack.page == ui::Page::LeaveRaceConfirm ? DriveInput{} : read_drive_input(game);
  game.online->send_input(input.throttle, input.steer, input.strafe, input.fire);
}

void note_refusals(Game& game) {
  menu::MenuState& menu = game.menu;
  const std::uint32_t refusals = game.online->refusals;
  if (refusals == menu.host_refusals) return;
  menu.host_refusals = refusals;
  menu.host_refusal_until = game.time + refusal_notice_time;
}

bool waited_too_long(const Game& game) {
  const auto* connecting = std::get_if<menu::ConnectStatus::Connecting>(&game.menu.connect_status.value);
  return connecting != nullptr && game.time - connecting->since > answer_limit;
}

void follow_phase(Game& game) {
  switch (game.online->phase) {
    case OnlinePhase::Closed:
      fail_online(game, game.online->error.value_or(std::string(game.texts[text::disconnected])));
      return;
    case OnlinePhase::Connecting:
      if (waited_too_long(game)) fail_online(game, std::string(game.texts[text::no_answer]));
      return;
    case OnlinePhase::Lobby:
    case OnlinePhase::Starting:
    case OnlinePhase::Racing:
    case OnlinePhase::Results:
      game.menu.connect_status.clear();
      note_refusals(game);
      if (game.online->phase == OnlinePhase::Racing) send_drive_input(game);
      return;
  }
}

}  // namespace

void online_step(Game& game, float step) {
  game.time += step;
  if (!game.online) return;
  game.online->update();
  play_gun_events(game);
  game.toasts.update(step);
  toast_recorded_times(game);
  follow_phase(game);
}

void fail_online(Game& game, std::string text) {
  menu::MenuState& menu = game.menu;
  menu.connect_status.value = menu::ConnectStatus::Failed{std::move(text)};
  if (menu.stack.page == ui::Page::LeaveRaceConfirm) menu.stack.pop(game.time);
  if (game.online) game.online->disconnect();
  game.online.reset();
  game.scene = Scene::Menu;
  if (game.sounds) game.sounds->start_menu_music();
}

void online_step_car(Game& game, int step) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  const int car = online.my_index < online.lobby.size() ? online.lobby[online.my_index].car : 0;
  // The step is taken on a 16-bit value, as the lobby's car numbers are small.
  const auto next = static_cast<std::int16_t>(car + step);
  online.select_car(static_cast<std::uint8_t>(basis::rem_euclid(int{next}, car_count)));
}

void online_step_bots(Game& game, int step) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  const int bots = std::clamp(int{online.bots} + step, 0, max_bots);
  online.set_bots(static_cast<std::uint8_t>(bots), online.difficulty);
}

void online_step_track(Game& game, int step) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  const int track = basis::rem_euclid(static_cast<int>(online.track % course_count) + step, course_count);
  online.select_track(static_cast<std::uint8_t>(track));
}

void online_step_difficulty(Game& game) {
  if (!game.online) return;
  online::OnlineState& online = *game.online;
  online.set_bots(online.bots, static_cast<std::uint8_t>((online.difficulty + 1) % difficulty_count));
}

}  // namespace rallox::game
