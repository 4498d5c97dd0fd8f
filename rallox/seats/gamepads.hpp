#pragma once

// The gamepad service: connected pads with their buttons and axes, and the button presses since
// the last drain. Like the sound port it is bound when the program is linked: the game links the
// service on SDL's game controllers, the headless tests a scripted one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostrig_window {
class ActiveEventLoop;
}

namespace rallox::game {

// The service's id of a pad; a pad keeps it while it stays plugged in.
using GamepadId = std::size_t;

// Buttons by their position on a standard gamepad.
enum class GamepadButton : std::uint8_t {
  South,
  East,
  West,
  North,
  LeftShoulder,
  RightShoulder,
  Start,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
};
inline constexpr std::size_t gamepad_button_count = 11;

// Axes: the sticks -1 to 1, the triggers 0 to 1.
enum class GamepadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
inline constexpr std::size_t gamepad_axis_count = 6;

struct GamepadState {
  std::array<bool, gamepad_button_count> buttons{};
  std::array<float, gamepad_axis_count> axes{};

  bool held(GamepadButton button) const { return buttons[static_cast<std::size_t>(button)]; }
  float axis(GamepadAxis axis) const { return axes[static_cast<std::size_t>(axis)]; }
};

struct GamepadEvent {
  enum class Kind : std::uint8_t { Pressed, Released, Connected, Disconnected };
  Kind kind = Kind::Pressed;
  GamepadId pad = 0;
  GamepadButton button = GamepadButton::South;  // for presses and releases

  friend bool operator==(const GamepadEvent&, const GamepadEvent&) = default;
};

class Gamepads {
 public:
  // Starts the service; the error is the text of the line that start-up prints.
  static std::expected<Gamepads, std::string> open();

  ~Gamepads();
  Gamepads(Gamepads&&) noexcept;
  Gamepads& operator=(Gamepads&&) noexcept;

  // The events since the last call, oldest first. Connections and disconnections also update
  // what `connected` and `state` report. The pads' events come through the event loop, which
  // queues them apart from the window events.
  std::vector<GamepadEvent> drain_events(hostrig_window::ActiveEventLoop& event_loop);
  // The connected pads in the order they were connected.
  std::vector<GamepadId> connected() const;
  // The pad's current buttons and axes; none when it is not connected.
  std::optional<GamepadState> state(GamepadId pad) const;

 private:
  friend struct GamepadScript;  // the headless tests' hand on the scripted service
  struct Impl;
  explicit Gamepads(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rallox::game
