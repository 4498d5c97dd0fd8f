#pragma once
// The window events the shell hands to the application. Plain values: nothing here depends on
// the window library, so an application and its tests can build and read them freely.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace hostrig_window {

// The window library's id of a window; never reused while the program runs.
using WindowId = std::uint32_t;

// The window's inner size changed; physical pixels.
struct Resized {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Resized&, const Resized&) = default;
};

struct Focused {
  bool gained = false;
  friend bool operator==(const Focused&, const Focused&) = default;
};

// The user (or a termination signal) asks for the window to close; closing it is the
// application's decision.
struct CloseRequested {
  friend bool operator==(const CloseRequested&, const CloseRequested&) = default;
};

// A physical key went down or up.
struct KeyboardInput {
  // The key position as a code value of the UI Events keyboard standard ("KeyW", "ArrowUp",
  // "NumpadEnter", "ShiftLeft", ...), the same whatever the keyboard layout; empty for a key that
  // has no code.
  std::string_view code;
  bool pressed = false;
  // An automatic repeat of a held key.
  bool repeat = false;
  // The text the press typed under the current layout and modifiers ("w", "W", "é"); empty for
  // releases and for keys that type nothing.
  std::string text;
  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// The cursor moved; physical pixels from the top-left corner of the window's inner area.
struct CursorMoved {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const CursorMoved&, const CursorMoved&) = default;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

struct MouseInput {
  MouseButton button = MouseButton::Left;
  bool pressed = false;
  friend bool operator==(const MouseInput&, const MouseInput&) = default;
};

// The window should be drawn now.
struct RedrawRequested {
  friend bool operator==(const RedrawRequested&, const RedrawRequested&) = default;
};

using WindowEvent =
    std::variant<Resized, Focused, CloseRequested, KeyboardInput, CursorMoved, MouseInput, RedrawRequested>;

// One event of a game controller as the window library reported it, queued for the application's
// gamepad handling, which drains the queue once a frame.
struct GamepadEvent {
  enum class Kind : std::uint8_t { Added, Removed, Remapped, ButtonDown, ButtonUp, AxisMotion };
  Kind kind = Kind::Added;
  // For Added the library's device index (to open the controller with); for every other kind the
  // controller's instance id.
  std::int32_t which = 0;
  // The library's button or axis number (buttons and axes only).
  std::uint8_t control = 0;
  // Axis position, -32768 to 32767 (axis motion only).
  std::int16_t value = 0;
  friend bool operator==(const GamepadEvent&, const GamepadEvent&) = default;
};

}  // namespace hostrig_window
