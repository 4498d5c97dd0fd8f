#pragma once

// Drives the scripted gamepad service that the headless game tests link.

#include "seats/gamepads.hpp"

namespace rallox::game {

struct GamepadScript {
  // The next `Gamepads::open` fails, as a machine without a gamepad service would.
  static bool fail_next_open;

  static void connect(Gamepads& pads, GamepadId id);
  static void disconnect(Gamepads& pads, GamepadId id);
  static void set_button(Gamepads& pads, GamepadId id, GamepadButton button, bool down);
  // A press and its release, as two events of one frame.
  static void press(Gamepads& pads, GamepadId id, GamepadButton button);
  static void set_axis(Gamepads& pads, GamepadId id, GamepadAxis axis, float value);
};

}  // namespace rallox::game
