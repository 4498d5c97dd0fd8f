#pragma once

// A local player's device and seat state, and how each device drives a car: the left half of the
// keyboard, the right half, or one gamepad.

#include "seats/gamepads.hpp"
#include "seats/held_keys.hpp"

#include "rallox_logic/car.hpp"

#include <cstddef>
#include <cstdint>

namespace rallox::player {

using game::GamepadId;
using game::Gamepads;
using game::HeldKeys;

struct InputSource {
  enum class Kind : std::uint8_t { Wasd = 0, Arrows = 1, Gamepad = 2 };

  Kind kind = Kind::Wasd;
  GamepadId pad = 0;  // only for a gamepad

  static constexpr InputSource wasd() { return {Kind::Wasd, 0}; }
  static constexpr InputSource arrows() { return {Kind::Arrows, 0}; }
  static constexpr InputSource gamepad(GamepadId pad) { return {Kind::Gamepad, pad}; }

  bool is_keyboard() const { return kind != Kind::Gamepad; }

  // The car's throttle, steer and strafe from this layout's keys; a gamepad source writes nothing.
  void read_keyboard_input(rallox_logic::Car& car, const HeldKeys& held) const;
  // This layout's fire key is held; false for a gamepad source.
  bool keyboard_fire(const HeldKeys& held) const;

  friend constexpr bool operator==(const InputSource& a, const InputSource& b) {
    return a.kind == b.kind && (a.kind != Kind::Gamepad || a.pad == b.pad);
  }
};

// Below these a stick or trigger counts as resting.
inline constexpr float stick_dead_zone = 0.15f;
inline constexpr float trigger_threshold = 0.1f;
// Two strafe taps in one direction whose starts lie closer than this dash.
inline constexpr float double_tap_window = 0.3f;

// Writes the car's inputs from the source's device as every local race reads a seat: the keys of
// its keyboard layout, or its pad when the gamepad service runs. True when the device fires.
bool read_device(const InputSource& source, rallox_logic::Car& car, const HeldKeys& held, const Gamepads* gamepads);

// One human seat's state. Everything starts at zero.
struct Player {
  std::size_t race_index = 0;    // the seat's car in the race: its seat position at the race start
  std::size_t car = 0;           // the chosen car type, an index into the car order
  float prev_strafe = 0.0f;      // the strafe input seen at the previous racing step
  float tap_dir = 0.0f;          // the last tap's direction, -1 or +1; 0 before the first tap
  float tap_time = 0.0f;         // seconds since the last tap
  std::uint8_t drift_level = 0;  // the drift-charge level last announced by a tone, 0 to 3

  // Writes the car's inputs from the pad. A pad that is not connected (unplugged mid-race)
  // zeroes them, so its car rolls to a stop instead of driving on with the last inputs.
  static void read_controller_input(rallox_logic::Car& car, const Gamepads& gamepads, GamepadId pad);
  // The pad is connected and its West face button is held.
  static bool controller_fire(const Gamepads& gamepads, GamepadId pad);
  static bool any_keyboard_fire(const HeldKeys& held);
  static bool any_controller_fire(const Gamepads& gamepads);
  // The driving keys of both hands at once, for online play without a seat: W or the up arrow
  // drive, A or the left arrow steer left, Q or Left Shift strafe left (each wins over its
  // opposite), and so on.
  static void read_either_hand_input(rallox_logic::Car& car, const HeldKeys& held);

  // Dashes the car on a double tap of its strafe input, counted in steps of `dt`.
  void check_dash(rallox_logic::Car& car, float dt);
};

}  // namespace rallox::player
