// Gamepad presses as a frame collects them from the scripted pads, and what they do by scene: the
// menus, the players-and-cars page, the pause page, the online lobby and the course editor.

#include "app/actions.hpp"
#include "app/input.hpp"

#include "app/game.hpp"
#include "app/views.hpp"
#include "editor/editor.hpp"
#include "menu/menu.hpp"

#include "game_fixture.hpp"
#include "gamepad_script.hpp"
#include "race_harness.hpp"
#include "test_server.hpp"
#include "window_driver.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using input::GamepadPresses;
using input::OnlineLobbyCommand;
using input::PadButton;
using menu::MenuButton;
using testing::WindowDriver;
using ui::Page;
using B = GamepadButton;
using Kind = GamepadEvent::Kind;

using InputGamepad = GameFixture;

TEST(GamepadPresses, CountPressesOnlyAndKeepEveryDirectionPress) {
  // Two pads press in turn, mixed with releases, a connection and a disconnection. Those other
  // kinds carry a button too, so the kind has to be checked before the button.
  const std::vector<GamepadEvent> events{
      {Kind::Connected, 3, B::South},   {Kind::Pressed, 3, B::South},         {Kind::Released, 3, B::South},
      {Kind::Pressed, 3, B::South},     {Kind::Pressed, 4, B::South},         {Kind::Pressed, 3, B::DPadDown},
      {Kind::Released, 3, B::DPadDown}, {Kind::Pressed, 3, B::DPadDown},      {Kind::Pressed, 4, B::DPadLeft},
      {Kind::Released, 4, B::East},     {Kind::Pressed, 4, B::RightShoulder}, {Kind::Disconnected, 5, B::Start},
  };
  const GamepadPresses presses = input::collect_presses(events);
  // Pad 3 pressed South twice, but a set keeps it once: a button counts per pad and frame, not per
  // press.
  EXPECT_EQ(presses.south, (std::set<GamepadId>{3, 4}));
  EXPECT_TRUE(presses.east.empty());
  EXPECT_EQ(presses.right_shoulder, (std::set<GamepadId>{4}));
  // Directions go into one list for all pads, in order of arrival and with repeats, so two quick
  // steps down in one frame both count.
  EXPECT_EQ(presses.directions, (std::vector{MenuButton::Down, MenuButton::Down, MenuButton::Left}));
  EXPECT_FALSE(presses.start);
}

TEST(GamepadPresses, PadButtonsComeInTheirFixedOrderThenTheDirections) {
  // The fields are filled in roughly the reverse of the expected order, to show that pad_buttons
  // sets the order itself. East is held by two pads and still gives a single entry; the directions
  // follow last, in the order they were pressed.
  GamepadPresses presses;
  presses.directions = {MenuButton::Right, MenuButton::Up};
  presses.right_shoulder = {1};
  presses.left_shoulder = {2};
  presses.start = true;
  presses.north = true;
  presses.west = true;
  presses.east = {1, 2};
  presses.south = {2};
  EXPECT_EQ(input::pad_buttons(presses),
            (std::vector{PadButton::South, PadButton::East, PadButton::West, PadButton::North, PadButton::Start,
                         PadButton::LeftShoulder, PadButton::RightShoulder, PadButton::Right, PadButton::Up}));
  EXPECT_TRUE(input::pad_buttons(GamepadPresses{}).empty());
}

TEST(GamepadPresses, OnlineLobbyCommandsOfEachButton) {
  using C = OnlineLobbyCommand::Kind;
  // The number is the step of a change: up adds a bot and down takes one away, left and right step
  // the course, and the shoulders step the car. East has no command, because leaving the lobby is
  // handled outside this table.
  const std::vector<std::pair<PadButton, std::optional<OnlineLobbyCommand>>> table{
      {PadButton::South, OnlineLobbyCommand{C::Ready}},
      {PadButton::East, std::nullopt},
      {PadButton::West, OnlineLobbyCommand{C::Weapons}},
      {PadButton::North, OnlineLobbyCommand{C::Difficulty}},
      {PadButton::Start, OnlineLobbyCommand{C::Start}},
      {PadButton::LeftShoulder, OnlineLobbyCommand{C::Car, -1}},
      {PadButton::RightShoulder, OnlineLobbyCommand{C::Car, 1}},
      {PadButton::Up, OnlineLobbyCommand{C::Bots, 1}},
      {PadButton::Down, OnlineLobbyCommand{C::Bots, -1}},
      {PadButton::Left, OnlineLobbyCommand{C::Track, -1}},
      {PadButton::Right, OnlineLobbyCommand{C::Track, 1}},
      {PadButton::Confirm, std::nullopt},
      {PadButton::Back, std::nullopt},
  };
  for (const auto& [button, command] : table) {
    EXPECT_EQ(input::online_lobby_command(button), command) << int(button);
  }
}

// ---- by scene ----

class PadFlow : public GameFixture {
 protected:
  // The base class goes first, since it prepares what the Game reads at its start. The window is
  // built on the Game, so it comes after it. The final check guards pads(), which reads the
  // optional without asking.
  void SetUp() override {
    GameFixture::SetUp();
    game_.emplace();
    window_.emplace(*game_);
    ASSERT_TRUE(game_->seats.gamepads.has_value());
  }
  Game& game() { return *game_; }
  Gamepads& pads() { return *game_->seats.gamepads; }
  // A press and release, seen by the next frame.
  void press(GamepadId pad, B button) {
    // The press just waits in the script until a redraw collects it. A test that wants several
    // presses in the same frame must therefore call the script directly and redraw once.
    GamepadScript::press(pads(), pad, button);
    window_->redraw();
  }
  void open_players_page() {
    // Opens the page without walking through the menus, but with the selection the menu itself
    // would start on.
    game().menu.stack.push(Page::Players, menu::initial_selection(menu_view(game()), Page::Players), 0.0f);
  }

  // Members are destroyed in reverse order, so the window goes before the Game it was built on.
  // Keep them in this order.
  std::optional<Game> game_;
  std::optional<WindowDriver> window_;
};

// East undoes South step by step: the first press takes back the ready state and the second gives
// up the seat. The page stays open even when the last seat is gone.
TEST_F(PadFlow, SouthJoinsReadiesAndStartsAndEastUnreadiesAndLeaves) {
  GamepadScript::connect(pads(), 7);
  open_players_page();
  press(7, B::South);
  ASSERT_EQ(game().seats.lobby.slots.size(), 1u);
  EXPECT_TRUE(game().seats.lobby.slots[0].source == InputSource::gamepad(7));
  press(7, B::South);
  EXPECT_TRUE(game().seats.lobby.slots[0].ready);
  press(7, B::East);
  EXPECT_FALSE(game().seats.lobby.slots[0].ready);
  press(7, B::East);
  EXPECT_TRUE(game().seats.lobby.slots.empty());
  EXPECT_EQ(game().menu.stack.page, Page::Players);

  // Three presses for a lone player: join, ready, and start, as everyone seated is then ready.
  press(7, B::South);
  press(7, B::South);
  press(7, B::South);
  EXPECT_EQ(game().scene, Scene::Countdown);
}

TEST_F(PadFlow, SouthTwiceInAFrameIsOnePressButTwoDirectionsMoveTwice) {
  GamepadScript::connect(pads(), 1);
  open_players_page();
  // Both presses fall into one frame and merge into one, so the player joins but isn't made ready
  // by accident.
  GamepadScript::press(pads(), 1, B::South);
  GamepadScript::press(pads(), 1, B::South);
  window_->redraw();
  ASSERT_EQ(game().seats.lobby.slots.size(), 1u);
  EXPECT_FALSE(game().seats.lobby.slots[0].ready);

  game().menu.stack.reset(0.0f);
  // Directions don't merge: from entry 0 two presses in one frame lead to entry 2.
  GamepadScript::press(pads(), 1, B::DPadDown);
  GamepadScript::press(pads(), 1, B::DPadDown);
  window_->redraw();
  EXPECT_EQ(game().menu.stack.selection, 2u);
}

TEST_F(PadFlow, ShouldersStepTheCarOfTheirOwnSeatOnly) {
  GamepadScript::connect(pads(), 1);
  GamepadScript::connect(pads(), 2);
  // Set before the pad joins, so that a step finds another car to go to.
  game().profile.settings.unlock_all = true;
  open_players_page();
  press(1, B::South);
  const std::size_t car = game().seats.lobby.slots[0].player.car;
  press(1, B::RightShoulder);
  EXPECT_NE(game().seats.lobby.slots[0].player.car, car);
  press(1, B::LeftShoulder);
  EXPECT_EQ(game().seats.lobby.slots[0].player.car, car);
  // A pad without a seat changes no car.
  press(2, B::RightShoulder);
  EXPECT_EQ(game().seats.lobby.slots[0].player.car, car);
}

TEST_F(PadFlow, EastGoesBackAndStartPausesAndResumesTheRace) {
  GamepadScript::connect(pads(), 1);
  game().menu.stack.push(Page::Play, 0, 0.0f);
  press(1, B::East);
  EXPECT_EQ(game().menu.stack.page, Page::Main);

  join(game(), {InputSource::gamepad(1)});
  start_race(game());
  press(1, B::Start);  // the countdown takes no pad
  EXPECT_EQ(game().scene, Scene::Countdown);
  ASSERT_TRUE(window_->frames_until_racing());

  // Clears what the menus and the countdown played, so that the list below holds the cues of the
  // pause alone: Back on opening, Navigate for the step down, Back on resuming.
  forget_sounds(game());
  press(1, B::Start);
  EXPECT_EQ(game().scene, Scene::Paused);
  EXPECT_EQ(game().menu.stack.page, Page::Pause);
  press(1, B::DPadDown);
  press(1, B::Start);  // resumes at once, whatever entry is chosen
  EXPECT_EQ(game().scene, Scene::Racing);
  EXPECT_EQ(cues(game()), (std::vector<Cue>{Cue::Back, Cue::Navigate, Cue::Back}));

  // East on the pause page with nothing below it resumes too.
  press(1, B::Start);
  press(1, B::East);
  EXPECT_EQ(game().scene, Scene::Racing);
}

TEST_F(PadFlow, InTheOnlineLobbyOneFrameSendsACarChangeThenACourseChange) {
  using rallox_protocol::ClientMessage;
  online::testing::TestServer server;
  GamepadScript::connect(pads(), 1);
  game().scene = Scene::Online;
  game().online.state.emplace("room", "Ada");
  game().online.state->connect(server.url());
  auto session = server.next_session();
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(session->receive().has_value());  // the join
  // The test server sends no reply to the join, so the phase is set by hand. The join was read
  // first because messages arrive in order and would otherwise be taken for the car change.
  game().online.state->phase = online::OnlinePhase::Lobby;

  // The direction is pressed first, yet the car change is sent first, because buttons are handled
  // in the fixed order of pad_buttons. Car 0 stepped back by one wraps around to 5, and course 0
  // stepped forward gives 1.
  GamepadScript::press(pads(), 1, B::DPadRight);
  GamepadScript::press(pads(), 1, B::LeftShoulder);
  window_->redraw();
  EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::SelectCar{5}}));
  EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::SelectTrack{1}}));

  press(1, B::South);
  EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::ConfirmCar{}}));
  press(1, B::East);
  EXPECT_EQ(game().scene, Scene::Menu);
  EXPECT_FALSE(game().online.state.has_value());
}

TEST_F(PadFlow, InTheEditorEveryPadCommandsForTheFirstConnected) {
  // Pad 4 connects first although its number is higher, so the test can tell the order of
  // connection from the order of the numbers.
  GamepadScript::connect(pads(), 4);
  GamepadScript::connect(pads(), 2);
  open_editor(game());
  game().scene = Scene::Editor;
  const std::size_t selected = game().editor->editor.selected;
  press(2, B::DPadDown);
  EXPECT_NE(game().editor->editor.selected, selected);

  // Pad 2 starts the test drive, but the seat goes to pad 4: commands are taken from either pad,
  // while driving belongs to the one that connected first.
  press(2, B::Start);
  ASSERT_EQ(game().scene, Scene::Countdown);
  ASSERT_FALSE(game().seats.lobby.slots.empty());
  EXPECT_TRUE(game().seats.lobby.slots[0].source == InputSource::gamepad(4));
}

}  // namespace
}  // namespace rallox::game
