// The Online scene's step, top to bottom:
//   OnlineState::update → gun sounds → toasts → recorded-time toasts
//   → by phase: Closed fails, Connecting times out after 10 s, the others clear the connect
//     status, note a new refusal and, while racing, send the driving input of this frame

#include "online/mode.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "race/courses.hpp"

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
void play_gun_events(online::OnlineState& state, std::optional<SoundPort>& sounds) {
  const std::vector<GunEvent> events = std::exchange(state.gun_events, {});
  const std::uint8_t own_car = state.my_index;
  for (const GunEvent& event : events) {
    if (std::holds_alternative<GunEvent::Hit>(event.value)) {
      play(sounds, Cue::Hit);
    } else if (std::get<GunEvent::Shot>(event.value).shooter == own_car) {
      play(sounds, Cue::Shot);
    }
  }
}

void toast_recorded_times(online::OnlineState& state, rallox_profile::Toasts& toasts) {
  const std::vector<online::RecordedTime> answers = std::exchange(state.recorded, {});
  push_recorded(toasts, answers);
}

struct DriveInput {
  float throttle = 0.0f;
  float steer = 0.0f;
  float strafe = 0.0f;
  bool fire = false;
};

// The first seat drives with its own device, as in a local race, so a player who joined with a
// pad drives with it. Without a seat both hands' keys drive and any fire button fires.
DriveInput read_drive_input(const Seats& seats) {
  const Gamepads* pads = seats.pads();
  rallox_logic::Car car;
  bool fire = false;
  if (!seats.lobby.slots.empty() && seats.lobby.slots.front().source) {
    fire = player::read_device(*seats.lobby.slots.front().source, car, seats.held_keys, pads);
  } else {
    player::Player::read_either_hand_input(car, seats.held_keys);
    fire = player::Player::any_keyboard_fire(seats.held_keys) ||
           (pads != nullptr && player::Player::any_controller_fire(*pads));
  }
  return {car.throttle, car.steer, car.strafe, fire};
}

// The leave question stands over the race: the car must not drive on while it is open.
void send_drive_input(online::OnlineState& state, const OnlineStep& around) {
  const DriveInput input = around.leave_question_open ? DriveInput{} : read_drive_input(around.seats);
  state.send_input(input.throttle, input.steer, input.strafe, input.fire);
}

void note_refusals(OnlinePlay& play, float time) {
  const std::uint32_t refusals = play.state->refusals;
  if (refusals == play.host_refusals) return;
  play.host_refusals = refusals;
  play.host_refusal_until = time + refusal_notice_time;
}

bool waited_too_long(const OnlinePlay& play, float time) {
  const auto* connecting = std::get_if<ConnectStatus::Connecting>(&play.connect_status.value);
  return connecting != nullptr && time - connecting->since > answer_limit;
}

std::optional<std::string> follow_phase(OnlinePlay& play, const OnlineStep& around) {
  online::OnlineState& state = *play.state;
  switch (state.phase) {
    case OnlinePhase::Closed:
      return state.error.value_or(std::string(around.texts[text::disconnected]));
    case OnlinePhase::Connecting:
      if (waited_too_long(play, around.time)) return std::string(around.texts[text::no_answer]);
      return std::nullopt;
    case OnlinePhase::Lobby:
    case OnlinePhase::Starting:
    case OnlinePhase::Racing:
    case OnlinePhase::Results:
      play.connect_status.clear();
      note_refusals(play, around.time);
      if (state.phase == OnlinePhase::Racing) send_drive_input(state, around);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> online_step(OnlinePlay& play, const OnlineStep& around, float step) {
  if (!play.state) return std::nullopt;
  play.state->update();
  play_gun_events(*play.state, around.sounds);
  around.toasts.update(step);
  toast_recorded_times(*play.state, around.toasts);
  return follow_phase(play, around);
}

void connect_online(OnlinePlay& play, std::string_view room, std::string_view nickname, std::string_view url,
                    float time) {
  play.connect_status.value = ConnectStatus::Connecting{time};
  play.state.emplace(std::string(room), std::string(nickname));
  play.state->connect(url);
  play.host_refusals = 0;
  play.host_refusal_until = 0.0f;
}

void leave_online_play(OnlinePlay& play) {
  if (play.state) play.state->disconnect();
  play.state.reset();
  play.connect_status.clear_unless_failed();
}

void fail_online_play(OnlinePlay& play, std::string text) {
  play.connect_status.value = ConnectStatus::Failed{std::move(text)};
  leave_online_play(play);
}

void online_step_car(OnlinePlay& play, int step) {
  if (!play.state) return;
  online::OnlineState& online = *play.state;
  const int car = online.my_index < online.lobby.size() ? online.lobby[online.my_index].car : 0;
  // The step is taken on a 16-bit value, as the lobby's car numbers are small.
  const auto next = static_cast<std::int16_t>(car + step);
  online.select_car(static_cast<std::uint8_t>(basis::rem_euclid(int{next}, car_count)));
}

void online_step_bots(OnlinePlay& play, int step) {
  if (!play.state) return;
  online::OnlineState& online = *play.state;
  const int bots = std::clamp(int{online.bots} + step, 0, max_bots);
  online.set_bots(static_cast<std::uint8_t>(bots), online.difficulty);
}

void online_step_track(OnlinePlay& play, int step) {
  if (!play.state) return;
  online::OnlineState& online = *play.state;
  const int track = basis::rem_euclid(static_cast<int>(online.track % course_count) + step, course_count);
  online.select_track(static_cast<std::uint8_t>(track));
}

void online_step_difficulty(OnlinePlay& play) {
  if (!play.state) return;
  online::OnlineState& online = *play.state;
  online.set_bots(online.bots, static_cast<std::uint8_t>((online.difficulty + 1) % difficulty_count));
}

void push_recorded(rallox_profile::Toasts& toasts, std::span<const online::RecordedTime> recorded) {
  using rallox_protocol::TimeKind;
  for (const online::RecordedTime& time : recorded) {
    if (!time.improved || !time.place) continue;
    switch (time.key.kind) {
      case TimeKind::RaceTime:
        toasts.push_kind(rallox_profile::ToastKind::RaceTimePlace{*time.place});
        break;
      case TimeKind::BestLap:
        toasts.push_kind(rallox_profile::ToastKind::LapTimePlace{*time.place});
        break;
    }
  }
}

}  // namespace rallox::game
