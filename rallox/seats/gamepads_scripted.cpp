// The gamepad service of the headless tests: pads exist, press and move only when a test says so
// through `GamepadScript`.

#include "seats/gamepads.hpp"

#include "gamepad_script.hpp"

#include <algorithm>
#include <utility>

namespace rallox::game {

struct Gamepads::Impl {
  std::vector<std::pair<GamepadId, GamepadState>> pads;  // in connection order
  std::vector<GamepadEvent> pending;

  // The pointer leads into the vector, so it holds only until a pad is added or removed.
  GamepadState* find(GamepadId id) {
    auto it = std::find_if(pads.begin(), pads.end(), [id](const auto& pad) { return pad.first == id; });
    return it == pads.end() ? nullptr : &it->second;
  }
};

std::expected<Gamepads, std::string> Gamepads::open() {
  if (GamepadScript::fail_next_open) {
    // The refusal works once: the flag is cleared before returning, so the next open succeeds.
    GamepadScript::fail_next_open = false;
    return std::unexpected(std::string("scripted gamepad initialization error: refused by the test"));
  }
  return Gamepads(std::make_unique<Impl>());
}

Gamepads::Gamepads(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Gamepads::~Gamepads() = default;
Gamepads::Gamepads(Gamepads&&) noexcept = default;
Gamepads& Gamepads::operator=(Gamepads&&) noexcept = default;

std::vector<GamepadEvent> Gamepads::drain_events(hostrig_window::ActiveEventLoop&) {
  // Leaves an empty queue behind, so each event is handed out once; the event loop plays no part
  // here.
  return std::exchange(impl_->pending, {});
}

std::vector<GamepadId> Gamepads::connected() const {
  std::vector<GamepadId> ids;
  for (const auto& pad : impl_->pads) ids.push_back(pad.first);
  return ids;
}

std::optional<GamepadState> Gamepads::state(GamepadId id) const {
  if (const GamepadState* state = impl_->find(id)) return *state;
  return std::nullopt;
}

bool GamepadScript::fail_next_open = false;

// The pad shows in connected() and state() at once, before its event is drained. An id already
// present is ignored, and South merely fills the unused button field.
void GamepadScript::connect(Gamepads& pads, GamepadId id) {
  if (pads.impl_->find(id) != nullptr) return;
  pads.impl_->pads.emplace_back(id, GamepadState{});
  pads.impl_->pending.push_back({GamepadEvent::Kind::Connected, id, GamepadButton::South});
}

// Events already queued for the pad stay queued. Connecting the id again puts it last in the order
// with a blank state.
void GamepadScript::disconnect(Gamepads& pads, GamepadId id) {
  auto& list = pads.impl_->pads;
  auto it = std::find_if(list.begin(), list.end(), [id](const auto& pad) { return pad.first == id; });
  if (it == list.end()) return;
  list.erase(it);
  pads.impl_->pending.push_back({GamepadEvent::Kind::Disconnected, id, GamepadButton::South});
}

// Queues an event even if the button already was in that position; an unknown pad changes nothing.
void GamepadScript::set_button(Gamepads& pads, GamepadId id, GamepadButton button, bool down) {
  GamepadState* state = pads.impl_->find(id);
  if (state == nullptr) return;
  state->buttons[static_cast<std::size_t>(button)] = down;
  pads.impl_->pending.push_back({down ? GamepadEvent::Kind::Pressed : GamepadEvent::Kind::Released, id, button});
}

// Both events are queued but the button ends up released, so state() does not show the press and
// only drain_events reveals it.
void GamepadScript::press(Gamepads& pads, GamepadId id, GamepadButton button) {
  set_button(pads, id, button, true);
  set_button(pads, id, button, false);
}

void GamepadScript::set_axis(Gamepads& pads, GamepadId id, GamepadAxis axis, float value) {
  // Axis changes queue no event, and the value is stored as given, without clamping.
  if (GamepadState* state = pads.impl_->find(id)) state->axes[static_cast<std::size_t>(axis)] = value;
}

}  // namespace rallox::game
