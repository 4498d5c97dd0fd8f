// The gamepad service on SDL's game controllers, with hot-plug. The window's event loop takes
// every event out of SDL's queue and keeps the controllers' events apart for this service, so
// neither takes the other's events.

#include "seats/gamepads.hpp"

#include "hostrig_window/event_loop.hpp"

#include <SDL.h>

#include <fmt/format.h>
#include <algorithm>
#include <utility>

namespace rallox::game {
namespace {

// Translates the button number of an SDL event. Buttons without a counterpart, such as Back or the
// stick clicks, give nothing, and drain_events then drops the event.
std::optional<GamepadButton> button_of(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DPadRight;
    default:
      return std::nullopt;
  }
}

// The same pairs as in button_of, read the other way by state() to poll each button. The two must
// agree, or a button's events and its held state would contradict each other; a new button needs
// an entry in both and a larger gamepad_button_count.
constexpr std::pair<GamepadButton, SDL_GameControllerButton> button_table[] = {
    {GamepadButton::South, SDL_CONTROLLER_BUTTON_A},
    {GamepadButton::East, SDL_CONTROLLER_BUTTON_B},
    {GamepadButton::West, SDL_CONTROLLER_BUTTON_X},
    {GamepadButton::North, SDL_CONTROLLER_BUTTON_Y},
    {GamepadButton::LeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {GamepadButton::RightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {GamepadButton::Start, SDL_CONTROLLER_BUTTON_START},
    {GamepadButton::DPadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {GamepadButton::DPadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {GamepadButton::DPadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {GamepadButton::DPadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

// Read by state(), which passes each raw value through axis_value. Raw 16384 becomes about 0.5,
// and -32768, which would fall just below -1, is held at -1. SDL reports triggers from 0 up, so
// they stay within 0 to 1.
constexpr std::pair<GamepadAxis, SDL_GameControllerAxis> axis_table[] = {
    {GamepadAxis::LeftX, SDL_CONTROLLER_AXIS_LEFTX},
    {GamepadAxis::LeftY, SDL_CONTROLLER_AXIS_LEFTY},
    {GamepadAxis::RightX, SDL_CONTROLLER_AXIS_RIGHTX},
    {GamepadAxis::RightY, SDL_CONTROLLER_AXIS_RIGHTY},
    {GamepadAxis::LeftTrigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {GamepadAxis::RightTrigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
};

// SDL reports axes as 16-bit integers; sticks reach -1 and 1 at both ends.
float axis_value(Sint16 raw) { return std::max(static_cast<float>(raw) / 32767.0f, -1.0f); }

}  // namespace

struct Gamepads::Impl {
  // The controller is a plain pointer that Impl owns: connect opens it, and disconnect or the
  // destructor closes it.
  struct Pad {
    GamepadId id;
    SDL_GameController* controller;
  };
  std::vector<Pad> pads;  // in connection order

  // Controllers are closed before the subsystem they belong to is shut down. An Impl is created
  // only after open() has started the subsystem, so this quit matches that one start.
  ~Impl() {
    for (const Pad& pad : pads) SDL_GameControllerClose(pad.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  const Pad* find(GamepadId id) const {
    auto it = std::find_if(pads.begin(), pads.end(), [id](const Pad& pad) { return pad.id == id; });
    return it == pads.end() ? nullptr : &*it;
  }

  // Takes SDL's device index, which is a position in the current device list and shifts as devices
  // come and go. The pad is therefore filed under its joystick instance id, which stays the same
  // until it is unplugged.
  std::optional<GamepadEvent> connect(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) return std::nullopt;
    const auto id = static_cast<GamepadId>(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)));
    if (find(id) != nullptr) {  // already opened through an earlier event
      // SDL counts the opens of a controller, so this gives back only the extra one and the stored
      // pointer remains usable.
      SDL_GameControllerClose(controller);
      return std::nullopt;
    }
    pads.push_back({id, controller});
    return GamepadEvent{GamepadEvent::Kind::Connected, id, GamepadButton::South};
  }

  // An id that is not in the list yields no event, so a removal is reported only for a pad that
  // was opened.
  std::optional<GamepadEvent> disconnect(GamepadId id) {
    auto it = std::find_if(pads.begin(), pads.end(), [id](const Pad& pad) { return pad.id == id; });
    if (it == pads.end()) return std::nullopt;
    // Closed before the erase, which discards the only stored pointer to it.
    SDL_GameControllerClose(it->controller);
    pads.erase(it);
    return GamepadEvent{GamepadEvent::Kind::Disconnected, id, GamepadButton::South};
  }
};

std::expected<Gamepads, std::string> Gamepads::open() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    // No Impl exists yet on this path, so its destructor does not quit a subsystem that failed to
    // start.
    return std::unexpected(fmt::format("SDL game controller initialization error: {}", SDL_GetError()));
  }
  auto impl = std::make_unique<Impl>();
  // Pads plugged in before start-up also arrive as device-added events; opening them here as well
  // keeps the connection order of what is already there.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // The Connected event is dropped on purpose, and the later device-added event finds the id
    // already present and yields none either. Pads present at start-up are therefore learned from
    // connected(), not from drain_events. Joysticks that SDL has no controller mapping for are
    // skipped.
    if (SDL_IsGameController(i)) (void)impl->connect(i);
  }
  return Gamepads(std::move(impl));
}

Gamepads::Gamepads(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The destructor and the moves are defined here, where Impl is complete, because the unique_ptr
// may have to destroy one. Assigning over a live service closes its pads.
Gamepads::~Gamepads() = default;
Gamepads::Gamepads(Gamepads&&) noexcept = default;
Gamepads& Gamepads::operator=(Gamepads&&) noexcept = default;

// Turns the loop's queued controller events into the service's own, in the same order. Those that
// produce nothing, such as a repeated connection or an unmapped button, are left out.
std::vector<GamepadEvent> Gamepads::drain_events(hostrig_window::ActiveEventLoop& event_loop) {
  using Kind = hostrig_window::GamepadEvent::Kind;
  std::vector<GamepadEvent> out;
  for (const hostrig_window::GamepadEvent& event : event_loop.take_gamepad_events()) {
    std::optional<GamepadEvent> made;
    switch (event.kind) {
      case Kind::Added:
        // For an added device this number is the device index, while for the other events used
        // here it is the instance id.
        made = impl_->connect(event.which);
        break;
      case Kind::Removed:
        made = impl_->disconnect(static_cast<GamepadId>(event.which));
        break;
      case Kind::ButtonDown:
      case Kind::ButtonUp:
        if (auto button = button_of(event.control)) {
          const auto kind = event.kind == Kind::ButtonDown ? GamepadEvent::Kind::Pressed : GamepadEvent::Kind::Released;
          made = GamepadEvent{kind, static_cast<GamepadId>(event.which), *button};
        }
        break;
      case Kind::Remapped:
      case Kind::AxisMotion:
        break;  // the racing update reads the axes from the pad itself
    }
    if (made) out.push_back(*made);
  }
  return out;
}

std::vector<GamepadId> Gamepads::connected() const {
  std::vector<GamepadId> ids;
  for (const auto& pad : impl_->pads) ids.push_back(pad.id);
  return ids;
}

std::optional<GamepadState> Gamepads::state(GamepadId id) const {
  const Impl::Pad* pad = impl_->find(id);
  // An unplugged pad stays in the list until its removal event is drained; the attached check
  // reports it as gone already before that.
  if (pad == nullptr || !SDL_GameControllerGetAttached(pad->controller)) return std::nullopt;
  GamepadState state;
  for (const auto& [button, sdl] : button_table) {
    // Polled from SDL's current state, not built from the drained events, so it does not depend on
    // drain_events having been called.
    state.buttons[static_cast<std::size_t>(button)] = SDL_GameControllerGetButton(pad->controller, sdl) != 0;
  }
  for (const auto& [axis, sdl] : axis_table) {
    state.axes[static_cast<std::size_t>(axis)] = axis_value(SDL_GameControllerGetAxis(pad->controller, sdl));
  }
  return state;
}

}  // namespace rallox::game
