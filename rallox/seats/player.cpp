/*
 * Turns held keys and gamepad state into a car's throttle, steer and strafe, and reports whether
 * fire is held. read_device serves one input source: keyboard sources go through a key layout,
 * gamepad sources through the pad functions. check_dash then works on the strafe value alone,
 * whichever device set it, so it has to run after the input is read. The memory of earlier taps
 * lives in the Player, while the reading functions keep no state.
 */
#include "seats/player.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace rallox::player {
namespace {

using game::GamepadAxis;
using game::GamepadButton;
using game::GamepadState;

// Keys by physical position (US names). Up to three keys share one value; empty names pad.
struct KeyChoice {
  float value;
  std::array<std::string_view, 3> keys;
};

// An input is the value of its first choice with a key held, else of its second, else 0: with
// both held, the first wins.
struct AxisKeys {
  KeyChoice first;
  KeyChoice second;
};

struct KeyLayout {
  AxisKeys throttle;
  AxisKeys steer;
  AxisKeys strafe;
  std::string_view fire;
};

constexpr KeyLayout wasd_layout{
    .throttle = {{1.0f, {"KeyW"}}, {-0.6f, {"KeyS"}}},
    .steer = {{-1.0f, {"KeyA"}}, {1.0f, {"KeyD"}}},
    .strafe = {{-1.0f, {"KeyQ", "ShiftLeft"}}, {1.0f, {"KeyE", "KeyR", "ShiftRight"}}},
    .fire = "KeyF",
};

constexpr KeyLayout arrows_layout{
    .throttle = {{1.0f, {"ArrowUp"}}, {-0.6f, {"ArrowDown"}}},
    .steer = {{-1.0f, {"ArrowLeft"}}, {1.0f, {"ArrowRight"}}},
    .strafe = {{-1.0f, {"PageUp"}}, {1.0f, {"PageDown"}}},
    .fire = "ControlRight",
};

// Both hands' driving keys; the layouts' other strafe keys (R, Page Up, Page Down) are not among
// them, and the fire keys are read with `any_keyboard_fire`.
constexpr KeyLayout either_hand_layout{
    .throttle = {{1.0f, {"KeyW", "ArrowUp"}}, {-0.6f, {"KeyS", "ArrowDown"}}},
    .steer = {{-1.0f, {"KeyA", "ArrowLeft"}}, {1.0f, {"KeyD", "ArrowRight"}}},
    .strafe = {{-1.0f, {"KeyQ", "ShiftLeft"}}, {1.0f, {"KeyE", "ShiftRight"}}},
    .fire = "",
};

// Null means that the source has no keys, and the callers then leave the car alone or report no
// fire.
const KeyLayout* layout_of(InputSource::Kind kind) {
  switch (kind) {
    case InputSource::Kind::Wasd:
      return &wasd_layout;
    case InputSource::Kind::Arrows:
      return &arrows_layout;
    case InputSource::Kind::Gamepad:
      break;
  }
  return nullptr;
}

bool any_held(const KeyChoice& choice, const HeldKeys& held) {
  // Padding entries are skipped before the lookup, so an unused slot cannot count as a held key.
  return std::any_of(choice.keys.begin(), choice.keys.end(),
                     [&](std::string_view key) { return !key.empty() && held.held(key); });
}

float read_axis(const AxisKeys& axis, const HeldKeys& held) {
  if (any_held(axis.first, held)) return axis.first.value;
  if (any_held(axis.second, held)) return axis.second.value;
  return 0.0f;
}

float stick(const GamepadState& pad, GamepadAxis axis) {
  const float value = pad.axis(axis);
  // Past the dead zone the value is passed on unscaled, so it jumps from 0 to the full reading
  // there; a value exactly on the limit still counts as 0.
  return std::abs(value) > stick_dead_zone ? value : 0.0f;
}

// Later checks override earlier ones: the left trigger beats the right, South beats both triggers,
// and East beats everything. A left trigger at 0.5 gives -0.3, but with South held as well the
// result is 1.
float pad_throttle(const GamepadState& pad) {
  const float left = std::max(pad.axis(GamepadAxis::LeftTrigger), 0.0f);
  const float right = std::max(pad.axis(GamepadAxis::RightTrigger), 0.0f);
  float throttle = 0.0f;
  if (left > trigger_threshold) {
    throttle = -0.6f * left;
  } else if (right > trigger_threshold) {
    throttle = right;
  }
  if (pad.held(GamepadButton::South)) throttle = 1.0f;
  if (pad.held(GamepadButton::East)) throttle = -0.6f;
  return throttle;
}

// The shoulder buttons only: the triggers brake and accelerate, and a braking driver must not
// slide sideways with it.
float pad_strafe(const GamepadState& pad) {
  // With both shoulders held, the right one wins.
  if (pad.held(GamepadButton::RightShoulder)) return 1.0f;
  if (pad.held(GamepadButton::LeftShoulder)) return -1.0f;
  return 0.0f;
}

// Writes all three inputs each time, so a released key returns its input to 0.
void read_layout(const KeyLayout& layout, rallox_logic::Car& car, const HeldKeys& held) {
  car.throttle = read_axis(layout.throttle, held);
  car.steer = read_axis(layout.steer, held);
  car.strafe = read_axis(layout.strafe, held);
}

}  // namespace

void InputSource::read_keyboard_input(rallox_logic::Car& car, const HeldKeys& held) const {
  const KeyLayout* layout = layout_of(kind);
  if (layout != nullptr) read_layout(*layout, car, held);
}

bool InputSource::keyboard_fire(const HeldKeys& held) const {
  const KeyLayout* layout = layout_of(kind);
  return layout != nullptr && held.held(layout->fire);
}

void Player::read_controller_input(rallox_logic::Car& car, const Gamepads& gamepads, GamepadId pad) {
  const auto state = gamepads.state(pad);
  if (!state) {
    // Without this a car whose pad was unplugged would go on with its last throttle and steering.
    car.throttle = car.steer = car.strafe = 0.0f;
    return;
  }
  car.steer = stick(*state, GamepadAxis::LeftX);
  car.throttle = pad_throttle(*state);
  car.strafe = pad_strafe(*state);
}

bool Player::controller_fire(const Gamepads& gamepads, GamepadId pad) {
  const auto state = gamepads.state(pad);
  return state && state->held(GamepadButton::West);
}

bool Player::any_keyboard_fire(const HeldKeys& held) {
  return held.held(wasd_layout.fire) || held.held(arrows_layout.fire);
}

bool Player::any_controller_fire(const Gamepads& gamepads) {
  const auto pads = gamepads.connected();
  // A pad that disappears between the two calls has no state and counts as not firing.
  return std::any_of(pads.begin(), pads.end(), [&](GamepadId pad) { return controller_fire(gamepads, pad); });
}

void Player::read_either_hand_input(rallox_logic::Car& car, const HeldKeys& held) {
  read_layout(either_hand_layout, car, held);
}

// The keyboard calls do nothing for a gamepad source, so only one device writes to the car. A
// gamepad source with null gamepads leaves the car's inputs as they were and returns false.
bool read_device(const InputSource& source, rallox_logic::Car& car, const HeldKeys& held, const Gamepads* gamepads) {
  source.read_keyboard_input(car, held);
  bool fire = source.keyboard_fire(held);
  if (source.kind == InputSource::Kind::Gamepad && gamepads != nullptr) {
    Player::read_controller_input(car, *gamepads, source.pad);
    fire = fire || Player::controller_fire(*gamepads, source.pad);
  }
  return fire;
}

// Dashes on the second of two quick taps to the same side. It must run every step, also while
// strafe is 0, because those calls add up the time and notice the release. With steps of 0.02, a
// tap sets tap_time to 0.02 and two further steps bring it to 0.06, which a tap in the next step
// compares with the window.
void Player::check_dash(rallox_logic::Car& car, float dt) {
  const float strafe = car.strafe;
  // A tap is a change from 0 to a side; holding on, or switching sides without passing 0, does not
  // count.
  if (strafe != 0.0f && prev_strafe == 0.0f) {
    const float dir = strafe > 0.0f ? 1.0f : -1.0f;
    if (dir == tap_dir && tap_time < double_tap_window) {
      car.dash(dir);
      // Past the window, so that a third tap cannot dash again at once.
      tap_time = dt + 1.0f;
    } else {
      // A late tap or one to the other side becomes the first tap of a new pair.
      tap_dir = dir;
      tap_time = dt;
    }
  } else {
    tap_time += dt;
  }
  // Stored last, since the tap test above needs the value of the previous step.
  prev_strafe = strafe;
}

}  // namespace rallox::player
