// The gamepads' presses of a frame, acted on by scene:
//   Menu, Paused, Finished ──▶ gamepad_menus (seat cars, directions, South, East, Start)
//   Racing                 ──▶ Start pauses
//   Online                 ──▶ the leave question, leaving, back to the lobby, lobby commands
//   Editor                 ──▶ editor commands from the first connected pad

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/input.hpp"
#include "editor/editor.hpp"
#include "online/mode.hpp"

#include <array>
#include <utility>

namespace rallox::game::input {
namespace {

using online::OnlinePhase;
using player::InputSource;
using ui::Page;

// Empty for a button off the D-pad, which tells add_press to go on to its own switch.
std::optional<MenuButton> direction_of(GamepadButton button) {
  switch (button) {
    case GamepadButton::DPadUp:
      return MenuButton::Up;
    case GamepadButton::DPadDown:
      return MenuButton::Down;
    case GamepadButton::DPadLeft:
      return MenuButton::Left;
    case GamepadButton::DPadRight:
      return MenuButton::Right;
    default:
      return std::nullopt;
  }
}

// Directions are queued in the order they came, so Up pressed twice in a frame moves twice. South,
// East and the shoulders keep the pad's id, because the menus act on that pad's own seat. Start,
// North and West are plain flags: two pads pressing Start in one frame count as one press.
void add_press(GamepadPresses& presses, const GamepadEvent& event) {
  if (const auto direction = direction_of(event.button)) {
    presses.directions.push_back(*direction);
    return;
  }
  switch (event.button) {
    case GamepadButton::South:
      presses.south.insert(event.pad);
      break;
    case GamepadButton::East:
      presses.east.insert(event.pad);
      break;
    case GamepadButton::LeftShoulder:
      presses.left_shoulder.insert(event.pad);
      break;
    case GamepadButton::RightShoulder:
      presses.right_shoulder.insert(event.pad);
      break;
    case GamepadButton::Start:
      presses.start = true;
      break;
    case GamepadButton::North:
      presses.north = true;
      break;
    case GamepadButton::West:
      presses.west = true;
      break;
    default:
      break;
  }
}

using EditorKind = EditorCommand::Kind;

// The first number is the step: Up selects with -1, Down with 1. The row count is part of the
// type, so a new row needs the 11 raised; a count above the rows would leave zeroed pairs that
// match whichever button has the value 0.
constexpr std::array<std::pair<PadButton, EditorCommand>, 11> editor_pad_commands{{
    {PadButton::South, {EditorKind::InsertAfter, 0, 0}},
    {PadButton::East, {EditorKind::Leave, 0, 0}},
    {PadButton::West, {EditorKind::AddItem, 0, 0}},
    {PadButton::North, {EditorKind::CycleGround, 0, 0}},
    {PadButton::Start, {EditorKind::TestDrive, 0, 0}},
    {PadButton::LeftShoulder, {EditorKind::CycleWidth, -1, 0}},
    {PadButton::RightShoulder, {EditorKind::CycleWidth, 1, 0}},
    {PadButton::Up, {EditorKind::Select, -1, 0}},
    {PadButton::Down, {EditorKind::Select, 1, 0}},
    {PadButton::Left, {EditorKind::CycleShape, -1, 0}},
    {PadButton::Right, {EditorKind::CycleShape, 1, 0}},
}};

// The first matching row wins; a button without a row gives nothing, and editor_pads skips it.
std::optional<EditorCommand> editor_command_of(PadButton button) {
  for (const auto& [pad, command] : editor_pad_commands) {
    if (pad == button) return command;
  }
  return std::nullopt;
}

// Every pad edits for the first one connected: a test drive started from any of them is driven
// by that pad.
void editor_pads(Game& game, const GamepadPresses& presses) {
  if (!game.seats.gamepads) return;
  const std::vector<GamepadId> connected = game.seats.gamepads->connected();
  // front() below needs at least one pad.
  if (connected.empty()) return;
  // pad_buttons merges the pads, so South on two pads in one frame inserts once.
  for (const PadButton button : pad_buttons(presses)) {
    if (const auto command = editor_command_of(button)) {
      editor_command(game, *command, InputSource::gamepad(connected.front()));
    }
  }
}

// The state is checked for each command, since the weapons, ready and start cases reach through it
// directly. Only Car, Track and Bots read the step.
void lobby_command(Game& game, const OnlineLobbyCommand& command) {
  using Kind = OnlineLobbyCommand::Kind;
  if (!game.online.state) return;
  switch (command.kind) {
    case Kind::Car:
      online_step_car(game.online, command.step);
      break;
    case Kind::Track:
      online_step_track(game.online, command.step);
      break;
    case Kind::Bots:
      online_step_bots(game.online, command.step);
      break;
    case Kind::Difficulty:
      online_step_difficulty(game.online);
      break;
    case Kind::Weapons:
      game.online.state->set_weapons(!game.online.state->weapons);
      break;
    case Kind::Ready:
      game.online.state->confirm_car();
      break;
    case Kind::Start:
      game.online.state->start_race();
      break;
  }
}

// The order of the tests decides which meaning a press has: an open leave question first, then the
// race, then East, then the phase's own buttons.
void online_pads(Game& game, const GamepadPresses& presses) {
  if (!game.online.state) return;
  const OnlinePhase phase = game.online.state->phase;
  const bool racing = phase == OnlinePhase::Starting || phase == OnlinePhase::Racing;
  // While the question is open the presses answer it as a menu. Tested after the Start check
  // below, Start would ask the question again instead of answering it.
  if (racing && game.menu.stack.page == Page::LeaveRaceConfirm) {
    gamepad_menus(game, presses);
    return;
  }
  if (racing) {
    if (presses.start) ask_to_leave_online_race(game);
    return;
  }
  if (phase == OnlinePhase::Closed) return;
  // East is tested before the phase, so it leaves from the results as well as the lobby, and wins
  // over South or Start pressed in the same frame.
  if (!presses.east.empty()) {
    leave_online_play(game);
  } else if (phase == OnlinePhase::Results) {
    if (!presses.south.empty() || presses.start) game.online.state->return_to_lobby();
  } else if (phase == OnlinePhase::Lobby) {
    for (const PadButton button : pad_buttons(presses)) {
      if (const auto command = online_lobby_command(button)) lobby_command(game, *command);
    }
  }
}

// Goes straight to Racing rather than through Countdown, so the race steps again from the next
// update without a new countdown.
void resume_race(Game& game) {
  game.scene = Scene::Racing;
  game.menu.overlay_page.reset();
  play(game.sounds, Cue::Back);
}

// Asked again at each use, not kept in a variable, because an earlier press of the same frame can
// have changed the page.
bool on_players_page(const Game& game) { return game.scene == Scene::Menu && game.menu.stack.page == Page::Players; }

}  // namespace

GamepadPresses collect_presses(std::span<const GamepadEvent> events) {
  GamepadPresses presses;
  for (const GamepadEvent& event : events) {
    // Events of other kinds are dropped here, so what follows sees presses only.
    if (event.kind == GamepadEvent::Kind::Pressed) add_press(presses, event);
  }
  return presses;
}

// Gives each button once however many pads pressed it, in a fixed order, with the directions last
// in the order they came. The events Up, South, Up become South, Up, Up.
std::vector<PadButton> pad_buttons(const GamepadPresses& presses) {
  std::vector<PadButton> buttons;
  if (!presses.south.empty()) buttons.push_back(PadButton::South);
  if (!presses.east.empty()) buttons.push_back(PadButton::East);
  if (presses.west) buttons.push_back(PadButton::West);
  if (presses.north) buttons.push_back(PadButton::North);
  if (presses.start) buttons.push_back(PadButton::Start);
  if (!presses.left_shoulder.empty()) buttons.push_back(PadButton::LeftShoulder);
  if (!presses.right_shoulder.empty()) buttons.push_back(PadButton::RightShoulder);
  for (const MenuButton direction_pressed : presses.directions) buttons.push_back(direction(direction_pressed));
  return buttons;
}

// Up adds a bot and Down takes one away, the opposite signs to the editor's table, where Up is -1.
std::optional<OnlineLobbyCommand> online_lobby_command(PadButton button) {
  using Kind = OnlineLobbyCommand::Kind;
  switch (button) {
    case PadButton::South:
      return OnlineLobbyCommand{Kind::Ready};
    case PadButton::West:
      return OnlineLobbyCommand{Kind::Weapons};
    case PadButton::North:
      return OnlineLobbyCommand{Kind::Difficulty};
    case PadButton::Start:
      return OnlineLobbyCommand{Kind::Start};
    case PadButton::LeftShoulder:
      return OnlineLobbyCommand{Kind::Car, -1};
    case PadButton::RightShoulder:
      return OnlineLobbyCommand{Kind::Car, 1};
    case PadButton::Up:
      return OnlineLobbyCommand{Kind::Bots, 1};
    case PadButton::Down:
      return OnlineLobbyCommand{Kind::Bots, -1};
    case PadButton::Left:
      return OnlineLobbyCommand{Kind::Track, -1};
    case PadButton::Right:
      return OnlineLobbyCommand{Kind::Track, 1};
    // East leaves online play and is handled by online_pads before any lobby command. The cases
    // are listed instead of a default, so a compiler can warn when a new button has no case.
    case PadButton::East:
    case PadButton::Confirm:
    case PadButton::Back:
      return std::nullopt;
  }
  return std::nullopt;
}

// Handles the shoulders, directions, South, East and Start in that order, and each press acts on
// the page the ones before it left.
void gamepad_menus(Game& game, const GamepadPresses& presses) {
  if (on_players_page(game)) {
    for (const auto& [pads, step] : {std::pair{&presses.left_shoulder, -1}, std::pair{&presses.right_shoulder, 1}}) {
      for (const GamepadId pad : *pads) {
        // A pad that holds no seat has no car to step, so its press is ignored.
        if (const auto seat = game.seats.lobby.slot_of(InputSource::gamepad(pad))) step_slot_car(game, *seat, step);
      }
    }
  }
  for (const MenuButton button : presses.directions) menu_button(game, button);
  // Two pads pressing South in one frame confirm twice.
  for (const GamepadId pad : presses.south) {
    // The seats get the press first; only one they don't take confirms the menu's current choice.
    if (!lobby_device(game, InputSource::gamepad(pad), menu::SeatAction::Confirm)) confirm(game);
  }
  for (const GamepadId pad : presses.east) {
    const InputSource source = InputSource::gamepad(pad);
    // A seated pad on the players page steps back from its own seat; any other East leaves the
    // page for everyone.
    if (on_players_page(game) && game.seats.lobby.slot_of(source)) {
      seat_back(game, source);
    } else {
      back(game);
    }
  }
  if (presses.start) {
    if (game.scene == Scene::Paused) {
      resume_race(game);
    } else {
      confirm(game);
    }
  }
}

// No press does anything during the countdown, so a race can be paused only once it has started.
void dispatch_gamepads(Game& game, const GamepadPresses& presses) {
  switch (game.scene) {
    case Scene::Menu:
    case Scene::Paused:
    case Scene::Finished:
      gamepad_menus(game, presses);
      break;
    case Scene::Countdown:
      break;
    case Scene::Racing:
      if (presses.start) pause_race(game);
      break;
    case Scene::Online:
      online_pads(game, presses);
      break;
    case Scene::Editor:
      editor_pads(game, presses);
      break;
  }
}

}  // namespace rallox::game::input
