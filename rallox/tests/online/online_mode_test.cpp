// The game as a client of the loopback game server: the online step, leaving online play on a
// failure, and the lobby actions, over a real WebSocket connection.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "menu/menu.hpp"
#include "online/mode.hpp"

#include "game_fixture.hpp"
#include "gamepad_script.hpp"
#include "poll.hpp"
#include "race_harness.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rallox_protocol::client_message {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// Input itself. With it a failed comparison shows the four values in the order throttle, steer,
// strafe, fire.
void PrintTo(const Input& input, std::ostream* out) {
  *out << "Input{" << input.throttle << ", " << input.steer << ", " << input.strafe << ", " << input.fire << "}";
}
}  // namespace rallox_protocol::client_message

namespace rallox::game {
namespace {

using namespace harness;
using menu::Entry;
using online::OnlinePhase;
using online::testing::eventually;
using online::testing::TestServer;
using online::testing::TestSession;
using rallox_profile::ToastKind;
using rallox_protocol::CarState;
using rallox_protocol::ClientMessage;
using rallox_protocol::GunEvent;
using rallox_protocol::LeaderboardKey;
using rallox_protocol::ServerMessage;
using rallox_protocol::TimeKind;
using ui::Page;

using Input = ClientMessage::Input;

// Two default cars, 60 on the clock and no bullets: enough to start or continue a race. The tests
// vary nothing but the gun events, which are moved into the message in the order given.
ServerMessage snapshot(std::vector<GunEvent> events = {}) {
  return ServerMessage{ServerMessage::Snapshot{{CarState{}, CarState{}}, 60.0f, {}, std::move(events)}};
}

// No message and a message of another kind both give an empty result, so comparing with an
// expected Input fails in either case instead of reading the wrong alternative.
std::optional<Input> input_of(const std::optional<ClientMessage>& message) {
  if (!message) return std::nullopt;
  const auto* input = std::get_if<Input>(&message->value);
  return input ? std::optional(*input) : std::nullopt;
}

// Keeps the order of the toast list, so a test can check which toasts appeared and in what order
// with one comparison.
std::vector<ToastKind> toast_kinds(const Game& game) {
  std::vector<ToastKind> kinds;
  for (const rallox_profile::Toast& toast : game.toasts.items()) kinds.push_back(toast.kind);
  return kinds;
}

// A game on the online page that pressed Connect against its own loopback server, whose session
// has read the Join. Frames are stepped one at a time, each after the server's messages for it
// have arrived: frames run in a loop while polling would drive the game clock into its time-out.
struct Room {
  // The reader is passed in as a function because the data directory belongs to the test fixture.
  // It runs anew at each call, so connect() and expect_failed_with() compare two separate readings
  // of the file.
  explicit Room(std::function<std::string()> profile_file) : read_profile_file(std::move(profile_file)) {}

  // Goes through the menu as a player would: fill in the fields, open the online page, confirm
  // Connect. A failed ASSERT leaves just this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well; otherwise they could go on to use an empty session.
  void connect() {
    game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
    game.menu.nickname = ui::text_field::TextField("Nick", ui::text_field::nickname_chars);
    game.menu.stack.reset(game.time);
    game.menu.stack.push(Page::Online, 0, game.time);
    ASSERT_NO_FATAL_FAILURE(confirm_entry(game, Entry::Connect{}));
    ASSERT_EQ(game.scene, Scene::Online);
    session = server.next_session();
    ASSERT_TRUE(session);
    // Reading the Join here takes it off the session, so the next receive() in a test gives the
    // first message the game sent after it.
    const std::optional<ClientMessage> join = session->receive();
    ASSERT_TRUE(join);
    ASSERT_TRUE(std::holds_alternative<ClientMessage::Join>(join->value));
    // The profile and its file are recorded after Connect was pressed, so what Connect itself
    // stores does not count as a change later on.
    profile_at_connect = game.profile;
    profile_file_at_connect = read_profile_file();
  }

  // Sends the messages and runs the frame that takes them.
  void frame_after(const std::vector<ServerMessage>& messages) {
    ASSERT_TRUE(game.online.state);
    for (const ServerMessage& message : messages) session->send(message);
    // The messages cross a real socket and are put into the inbox by another thread, hence the
    // lock and the wait. The test counts what is in the inbox, so it relies on the inbox being
    // empty beforehand: a message left over from earlier would let the frame run too soon.
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(game.online.state->inbox->mutex);
      return game.online.state->inbox->messages.size() >= messages.size();
    }));
    game.update(step);
  }

  // Runs the frame after the connection's reader has ended.
  void frame_after_the_end() {
    ASSERT_TRUE(game.online.state && game.online.state->connection);
    // Waiting for the reader to stop before the update makes sure that this one frame already sees
    // the end, so the caller can check the outcome straight away.
    ASSERT_TRUE(eventually([&] { return !game.online.state->connection->running(); }));
    game.update(step);
  }

  // Joined as player `index`, then racing: the frame that saw the race begin sent its input.
  void race_as(std::uint8_t index) {
    // Two frames are needed: the first takes Joined and enters the lobby, the second takes the
    // countdown and the first snapshot together and ends up racing.
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(frame_after({ServerMessage{ServerMessage::Joined{"", index}}}));
    ASSERT_NO_FATAL_FAILURE(frame_after({ServerMessage{ServerMessage::RaceStarting{3}}, snapshot()}));
    ASSERT_EQ(game.online.state->phase, OnlinePhase::Racing);
    // Takes the input sent by the frame that began the race. Left unread, it would be what the
    // first next_input() returns, and each later comparison would be one frame behind.
    ASSERT_TRUE(input_of(session->receive()));
  }

  // The input that the next frame sends.
  std::optional<Input> next_input() {
    // One update sends one input and receive() returns the oldest unread message, so the pair
    // matches as long as no earlier input is still waiting.
    game.update(step);
    return input_of(session->receive());
  }

  // A failure ends online play with the text, shows the menu with its music, and leaves the
  // profile as it was.
  void expect_failed_with(const std::string& text) {
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_FALSE(game.online.state.has_value());
    EXPECT_EQ(game.online.connect_status, (ConnectStatus{ConnectStatus::Failed{text}}));
    // Exactly one start of the menu music is expected, so a test calls forget_sounds() after
    // connecting and before the failure to drop what was recorded earlier.
    EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
    EXPECT_EQ(game.profile, profile_at_connect);
    EXPECT_EQ(read_profile_file(), profile_file_at_connect);
  }

  std::function<std::string()> read_profile_file;
  // Members are destroyed in reverse order: the session goes first, then the game with its
  // connection, and the server last. Moving the server below the game would take it away while the
  // game may still be connected.
  TestServer server;
  Game game;
  std::optional<TestSession> session;
  rallox_profile::Profile profile_at_connect;
  std::string profile_file_at_connect;
};

class OnlineMode : public GameFixture {
 protected:
  // The Room is built directly in the caller's variable, so it needs neither a copy nor a move
  // constructor. Its reader holds a pointer to the fixture and must not outlive the test.
  Room room() {
    return Room([this] { return read_file(data_dir() / "profile.cfg"); });
  }
};

// ---- The lobby actions ----

struct LobbyCase {
  const char* name;
  // Position of the own entry in lobby_cars. It may point past the end, which is the case of a
  // player who is not in the list.
  std::uint8_t my_index;
  std::vector<std::uint8_t> lobby_cars;
  std::size_t track;
  std::uint8_t bots, difficulty;
  std::function<void(Game&)> act;
  // The message that must reach the server, with the complete new value and not the step.
  ClientMessage::Variant asked;
};

// The expected values come from the state set up for the case. Cars wrap among six, so 0 - 1 gives
// 5; courses wrap among twelve, so 30 + 1 = 31 gives 7; difficulty wraps among three, so 2 + 1
// gives 0. The number of computer drivers stops at 0 and 3 instead of wrapping.
TEST_F(OnlineMode, LobbyActionsAskTheServerForTheNextValueAndChangeNothingHere) {
  // Each helper binds a direction and returns the action, so that a table row can name the step it
  // takes.
  const auto car = [](int d) { return [d](Game& g) { online_step_car(g.online, d); }; };
  const auto track = [](int d) { return [d](Game& g) { online_step_track(g.online, d); }; };
  const auto bots = [](int d) { return [d](Game& g) { online_step_bots(g.online, d); }; };
  const auto difficulty = [](Game& g) { online_step_difficulty(g.online); };
  const std::vector<LobbyCase> cases{
      {"car 0 back to the last car", 1, {4, 0}, 0, 0, 0, car(-1), ClientMessage::SelectCar{5}},
      {"car 5 on to the first car", 0, {5}, 0, 0, 0, car(+1), ClientMessage::SelectCar{0}},
      {"the own entry's car, not another's", 1, {4, 2, 1}, 0, 0, 0, car(+1), ClientMessage::SelectCar{3}},
      {"not in the list: from car 0", 3, {4}, 0, 0, 0, car(+1), ClientMessage::SelectCar{1}},
      {"course 11 on to course 0", 0, {}, 11, 0, 0, track(+1), ClientMessage::SelectTrack{0}},
      {"course 0 back to course 11", 0, {}, 0, 0, 0, track(-1), ClientMessage::SelectTrack{11}},
      {"a course number beyond the twelve", 0, {}, 30, 0, 0, track(+1), ClientMessage::SelectTrack{7}},
      {"one more computer driver", 0, {}, 0, 1, 2, bots(+1), ClientMessage::SetBots{2, 2}},
      {"never more than 3", 0, {}, 0, 3, 1, bots(+1), ClientMessage::SetBots{3, 1}},
      {"never fewer than 0", 0, {}, 0, 0, 1, bots(-1), ClientMessage::SetBots{0, 1}},
      {"the next difficulty", 0, {}, 0, 2, 1, difficulty, ClientMessage::SetBots{2, 2}},
      {"hard wraps to easy", 0, {}, 0, 1, 2, difficulty, ClientMessage::SetBots{1, 0}},
  };
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.connect());
  // All cases share one connection. That works because each sets the fields it depends on and
  // reads the single message it caused, leaving nothing for the next case.
  for (const LobbyCase& c : cases) {
    SCOPED_TRACE(c.name);
    online::OnlineState& state = *r.game.online.state;
    state.my_index = c.my_index;
    // The list is rebuilt for each case, since the own car is looked up in it by my_index. With
    // cars {4, 2, 1} and index 1 the own car is 2, so one step on asks for 3.
    state.lobby.clear();
    for (const std::uint8_t lobby_car : c.lobby_cars) state.lobby.push_back({"P", lobby_car, false});
    state.track = c.track;
    state.bots = c.bots;
    state.difficulty = c.difficulty;

    c.act(r.game);
    // A message is expected even where the value is already at its limit: one more than 3 computer
    // drivers still asks for 3.
    const std::optional<ClientMessage> asked = r.session->receive();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->value, c.asked);
    // The local values must stay as they were set. The room changes when the server's answer
    // arrives, so a refused request needs nothing undone here.
    EXPECT_EQ(state.track, c.track);
    EXPECT_EQ(state.bots, c.bots);
    EXPECT_EQ(state.difficulty, c.difficulty);
    EXPECT_EQ(state.lobby.size(), c.lobby_cars.size());
  }
}

// ---- The clock, the connect status and the refusal notice ----

TEST_F(OnlineMode, TheClockRunsOnTheRawStepEvenWhenTheGameIsSlowedOrFrozen) {
  Game game;
  game.scene = Scene::Online;
  // A quarter of the speed and a pause at the same time: if either reached the online step, the
  // clock would move by less than a full step.
  game.portal.controls->time_scale = 0.25f;
  game.portal.controls->paused = true;
  game.toasts.push_kind(ToastKind::Car{1});
  game.update(step);
  EXPECT_EQ(game.time, step);
  // Without an online state nothing else happens.
  EXPECT_EQ(game.toasts.items().front().remaining, rallox_profile::Toast::lifetime);

  // An online state without a connection is enough for the toasts to start ageing. The clock ran
  // in the first frame too, but the toast kept its full lifetime there.
  game.online.state.emplace("room", "Nick");
  game.update(step);
  // Adding the step to itself is exact in floating point, so the comparison needs no tolerance.
  EXPECT_EQ(game.time, 2.0f * step);
  EXPECT_EQ(game.toasts.items().front().remaining, rallox_profile::Toast::lifetime - step);
}

TEST_F(OnlineMode, TenSecondsWithoutAnAnswerEndWithNoAnswerFromTheServer) {
  Room r = room();
  // Starting at 3 and not at 0 shows that the waiting time is counted from the moment of
  // connecting and not from the start of the clock.
  r.game.time = 3.0f;
  ASSERT_NO_FATAL_FAILURE(r.connect());
  forget_sounds(r.game);
  // The server upgraded the connection and read the Join, but never answers it.
  const std::optional<std::size_t> frames = run_until(
      r.game, [](const Game& g) { return g.scene != Scene::Online; }, 1000);
  // An empty result means that the game was still in the online scene after 1000 frames, so the
  // time-out never came.
  ASSERT_TRUE(frames);
  // The clock is a sum of many rounded steps, so the limit may be passed one frame sooner or later
  // than the exact division says. The line below holds the firm rule: more than ten seconds have
  // gone by.
  EXPECT_NEAR(static_cast<float>(*frames) * step, 10.0f, step);
  EXPECT_GT(r.game.time - 3.0f, 10.0f);
  r.expect_failed_with("no answer from the server");
  EXPECT_TRUE(r.session->wait_ended());
  EXPECT_TRUE(r.session->close_frame_seen());

  // The game is still in hand: the menu moves, and Connect again reaches the server.
  const std::size_t selection = r.game.menu.stack.selection;
  menu_button(r.game, menu::MenuButton::Down);
  EXPECT_NE(r.game.menu.stack.selection, selection);
  r.game.menu.stack.selection = selection;
  confirm(r.game);
  EXPECT_EQ(r.game.scene, Scene::Online);
  // A second session on the same server proves that a new connection was really opened, which the
  // change of scene alone would not show.
  EXPECT_TRUE(r.server.next_session());
}

TEST_F(OnlineMode, AnAnswerClearsTheConnectStatusAndStopsTheTimeOut) {
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.connect());
  ASSERT_NO_FATAL_FAILURE(r.frame_after({ServerMessage{ServerMessage::Joined{"", 0}}}));
  EXPECT_EQ(r.game.online.state->phase, OnlinePhase::Lobby);
  EXPECT_EQ(r.game.online.connect_status, ConnectStatus{});
  // No further message arrives during these frames. Once the server has answered, silence in the
  // lobby is no reason to leave.
  run_updates(r.game, 900);
  EXPECT_EQ(r.game.scene, Scene::Online);
  EXPECT_EQ(r.game.online.state->phase, OnlinePhase::Lobby);
}

TEST_F(OnlineMode, EachNewRefusalShowsTheNoticeForTwoAndAHalfSeconds) {
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.connect());
  ASSERT_NO_FATAL_FAILURE(
      r.frame_after({ServerMessage{ServerMessage::Joined{"", 1}}, ServerMessage{ServerMessage::NotHost{}}}));
  // A reference, so the checks below read the current values after each frame.
  const OnlinePlay& play = r.game.online;
  EXPECT_EQ(play.host_refusals, 1u);
  // The frame has already advanced the clock when the notice is set, so its end is counted from
  // the new time and the two sums are equal to the last bit.
  const float first_until = r.game.time + 2.5f;
  EXPECT_EQ(play.host_refusal_until, first_until);

  // Frames without a new refusal leave the notice's end where it was.
  run_updates(r.game, 30);
  ASSERT_NO_FATAL_FAILURE(r.frame_after({ServerMessage{ServerMessage::Bots{1, 1}}}));
  EXPECT_EQ(play.host_refusal_until, first_until);

  // Two refusals in one frame make one notice; a later refusal starts the time again.
  ASSERT_NO_FATAL_FAILURE(
      r.frame_after({ServerMessage{ServerMessage::NotHost{}}, ServerMessage{ServerMessage::NotHost{}}}));
  // One refusal from the first frame and two from this one make 3. The count follows the messages,
  // while the end of the notice is set once from the time of the frame.
  EXPECT_EQ(play.host_refusals, 3u);
  EXPECT_EQ(play.host_refusal_until, r.game.time + 2.5f);
  EXPECT_GT(play.host_refusal_until, first_until);
}

// ---- Driving input ----

struct DriveCase {
  const char* name;
  std::optional<player::InputSource> seat;  // the first seat's device; none: no seat
  std::vector<const char*> keys;
  std::function<void(Gamepads&)> pad;  // what the pad of id 0 does
  Input sent;
};

TEST_F(OnlineMode, DrivingInputComesFromTheFirstSeatsDeviceOrFromBothHands) {
  using player::InputSource;
  const auto untouched = [](Gamepads&) {};
  // Builds the action for a pad that holds one button down and does nothing else.
  const auto hold = [](GamepadButton button) {
    return [button](Gamepads& pads) { GamepadScript::set_button(pads, 0, button, true); };
  };
  const std::vector<DriveCase> cases{
      {"nothing held", std::nullopt, {}, untouched, {0.0f, 0.0f, 0.0f, false}},
      {"forward wins over reverse", std::nullopt, {"KeyW", "KeyS"}, untouched, {1.0f, 0.0f, 0.0f, false}},
      {"reverse", std::nullopt, {"ArrowDown"}, untouched, {-0.6f, 0.0f, 0.0f, false}},
      {"left wins over right", std::nullopt, {"KeyA", "KeyD"}, untouched, {0.0f, -1.0f, 0.0f, false}},
      {"both hands at once", std::nullopt, {"ArrowUp", "ArrowRight", "KeyE"}, untouched, {1.0f, 1.0f, 1.0f, false}},
      {"strafe left wins", std::nullopt, {"ShiftLeft", "ShiftRight"}, untouched, {0.0f, 0.0f, -1.0f, false}},
      {"either fire key", std::nullopt, {"ControlRight"}, untouched, {0.0f, 0.0f, 0.0f, true}},
      {"any pad fires", std::nullopt, {}, hold(GamepadButton::West), {0.0f, 0.0f, 0.0f, true}},
      {"a pad seat drives with its pad",
       InputSource::gamepad(0),
       {"KeyW"},
       [](Gamepads& pads) {
         // Each control shows up in one field: East reverses with -0.6, the stick passes its -0.5
         // on to the steering, the right shoulder strafes with 1 and West fires. KeyW is held as
         // well and would turn the throttle to 1 if the keyboard were read.
         GamepadScript::set_button(pads, 0, GamepadButton::East, true);
         GamepadScript::set_axis(pads, 0, GamepadAxis::LeftX, -0.5f);
         GamepadScript::set_button(pads, 0, GamepadButton::RightShoulder, true);
         GamepadScript::set_button(pads, 0, GamepadButton::West, true);
       },
       {-0.6f, -0.5f, 1.0f, true}},
      {"a pad seat whose pad is unplugged stands still",
       InputSource::gamepad(1),
       {"KeyW", "KeyF"},
       hold(GamepadButton::South),
       {0.0f, 0.0f, 0.0f, false}},
      {"a WASD seat reads its own keys",
       InputSource::wasd(),
       {"KeyW", "KeyR", "KeyF", "ArrowLeft"},
       untouched,
       {1.0f, 0.0f, 1.0f, true}},
      {"an arrows seat reads its own keys",
       InputSource::arrows(),
       {"ArrowDown", "PageUp", "KeyW", "KeyF"},
       untouched,
       {-0.6f, 0.0f, -1.0f, false}},
  };
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.race_as(0));
  Game& game = r.game;
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The race runs on through all cases, so seats, keys and pads are set afresh each time.
    // Something left held would mix into the next expected input.
    game.seats.lobby = new_seat_lobby();
    if (c.seat) join(game, {*c.seat});
    game.seats.held_keys.clear();
    for (const char* key : c.keys) game.seats.held_keys.press(key);
    game.seats.gamepads.reset();
    // The old pads are gone before the new set is opened, so two sets never exist at once. Pad 0
    // must be connected before the case presses its buttons.
    game.seats.gamepads.emplace(std::move(*Gamepads::open()));
    GamepadScript::connect(*game.seats.gamepads, 0);
    c.pad(*game.seats.gamepads);

    EXPECT_EQ(r.next_input(), c.sent);
  }
}

TEST_F(OnlineMode, TheLeaveQuestionSendsZerosUntilItCloses) {
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.race_as(0));
  for (const char* key : {"KeyW", "KeyD", "KeyQ", "KeyF"}) r.game.seats.held_keys.press(key);
  // W drives forward, D steers right, Q strafes left and F fires, so no field is zero and each one
  // visibly drops when the question opens.
  const Input driving{1.0f, 1.0f, -1.0f, true};
  EXPECT_EQ(r.next_input(), driving);

  r.game.menu.stack.push(Page::LeaveRaceConfirm, 0, r.game.time);
  // Inputs keep going out, one a frame, but with everything released. The keys are still held
  // here, so the zeros come from the open page.
  EXPECT_EQ(r.next_input(), (Input{0.0f, 0.0f, 0.0f, false}));
  EXPECT_EQ(r.next_input(), (Input{0.0f, 0.0f, 0.0f, false}));

  // Cancelled: the keys still held drive again.
  menu_button(r.game, menu::MenuButton::Back);
  ASSERT_EQ(r.game.menu.stack.page, Page::Online);
  EXPECT_EQ(r.next_input(), driving);
}

// The own index is 1. Both snapshots arrive in one frame and their events are joined: shot by 0,
// hit, shot by 1, shot by 2, hit. Dropping the shots of 0 and 2 leaves hit, shot, hit in that
// order.
TEST_F(OnlineMode, EveryHitSoundsButOnlyTheOwnCarsShots) {
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.race_as(1));
  forget_sounds(r.game);
  ASSERT_NO_FATAL_FAILURE(r.frame_after({snapshot({GunEvent{GunEvent::Shot{0}}, GunEvent{GunEvent::Hit{0, 1}},
                                                   GunEvent{GunEvent::Shot{1}}, GunEvent{GunEvent::Shot{2}}}),
                                         snapshot({GunEvent{GunEvent::Hit{2, 0}}})}));
  EXPECT_EQ(cues(r.game), (std::vector<Cue>{Cue::Hit, Cue::Shot, Cue::Hit}));
  // The events must be taken out when they are played, or the next frame would play them again.
  EXPECT_TRUE(r.game.online.state->gun_events.empty());

  // Taken once: the next frame plays nothing again.
  forget_sounds(r.game);
  r.game.update(step);
  EXPECT_TRUE(cues(r.game).empty());
}

TEST_F(OnlineMode, ImprovedPlacesBecomeToastsOfTheirTimeKind) {
  // Makes the server's report of a recorded time. The place may be missing, and the last value
  // tells whether the time is an improvement.
  const auto recorded = [](std::optional<std::uint16_t> place, TimeKind kind, bool improved) {
    return ServerMessage{ServerMessage::TimeRecorded{LeaderboardKey{2, 1, false, kind}, place, improved}};
  };
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.connect());
  ASSERT_NO_FATAL_FAILURE(
      r.frame_after({ServerMessage{ServerMessage::Joined{"", 0}}, recorded(3, TimeKind::RaceTime, true),
                     recorded(std::nullopt, TimeKind::RaceTime, true), recorded(2, TimeKind::BestLap, false),
                     recorded(1, TimeKind::BestLap, true)}));
  // Of the four reports two give a toast: the third place for a race time and the first place for
  // a lap. One has no place to show and one is not an improvement, so both are dropped.
  EXPECT_EQ(toast_kinds(r.game), (std::vector<ToastKind>{ToastKind::RaceTimePlace{3}, ToastKind::LapTimePlace{1}}));
  EXPECT_TRUE(r.game.online.state->recorded.empty());
  r.game.update(step);
  // The list of recorded times was emptied with the first frame, so another update adds no second
  // toast for the same time.
  EXPECT_EQ(r.game.toasts.size(), 2u);
}

// ---- Failures ----

TEST_F(OnlineMode, FailingUnderTheLeaveQuestionClosesItAndKeepsTheText) {
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.race_as(0));
  Game& game = r.game;
  game.menu.stack.push(Page::LeaveRaceConfirm, 1, game.time);
  // A clock value that nothing else in the test produces, so changed_at shows that the page
  // changed at the moment of the failure.
  game.time = 42.0f;
  forget_sounds(game);
  fail_online(game, "gone");
  r.expect_failed_with("gone");
  EXPECT_EQ(game.menu.stack.page, Page::Online);
  EXPECT_TRUE(game.menu.stack.back);
  EXPECT_EQ(game.menu.stack.changed_at, 42.0f);
  EXPECT_TRUE(r.session->wait_ended());
  EXPECT_TRUE(r.session->close_frame_seen());

  // A second failure replaces the text and leaves the page alone.
  fail_online(game, "again");
  EXPECT_EQ(game.online.connect_status, (ConnectStatus{ConnectStatus::Failed{"again"}}));
  EXPECT_EQ(game.menu.stack.page, Page::Online);
}

TEST_F(OnlineMode, AClosedStateWithoutAReasonSaysDisconnected) {
  for (const bool leave_question_open : {false, true}) {
    SCOPED_TRACE(leave_question_open);
    Game game;
    game.menu.stack.push(Page::Online, 0, 0.0f);
    if (leave_question_open) game.menu.stack.push(Page::LeaveRaceConfirm, 0, 0.0f);
    game.scene = Scene::Online;
    game.online.state.emplace("room", "Nick");
    // The state is closed by hand and has neither a connection nor an error text, so the game has
    // to supply the words itself.
    game.online.state->phase = OnlinePhase::Closed;
    game.update(step);
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_FALSE(game.online.state.has_value());
    EXPECT_EQ(game.online.connect_status, (ConnectStatus{ConnectStatus::Failed{"Disconnected"}}));
    EXPECT_EQ(game.menu.stack.page, Page::Online);
  }
}

// One way for a connection to end: where the game is at that moment, what the server does, and the
// text the menu must then show.
struct EndingCase {
  const char* name;
  bool racing;
  bool leave_question_open;
  std::function<void(TestSession&)> act;
  std::string shown;
};

// Whatever ends the connection, the next frame shows the menu with the reason, and nothing of
// the profile changes.
TEST_F(OnlineMode, AConnectionThatEndsTakesTheGameBackToTheMenuWithItsReason) {
  // Three kinds of ending are covered. When the server closes or resets, the text is the general
  // one; when the client gives up over a bad frame, it names that fault; and a refusal sent before
  // the close keeps its own text.
  const std::vector<EndingCase> cases{
      {"a close in the lobby", false, false, [](TestSession& s) { s.close(); }, "Connection lost"},
      {"a close mid-race", true, false, [](TestSession& s) { s.close(); }, "Connection lost"},
      {"a close under the leave question", true, true, [](TestSession& s) { s.close(); }, "Connection lost"},
      {"a reset mid-race", true, false, [](TestSession& s) { s.reset(); }, "Connection lost"},
      {"a frame that breaks the protocol", true, false,
       [](TestSession& s) {
         s.send_frame({0x81, 0x01, 0xFF});
       },
       "The WebSocket frame payload was not valid utf8"},
      {"a full room, then a close", false, false,
       [](TestSession& s) {
         // Both may be noticed in the same frame. The refusal explains why the server hung up, so
         // the end of the connection must not replace it.
         s.send(ServerMessage{ServerMessage::RoomFull{}});
         s.close();
       },
       "Room is full"},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new room for each case, as the connection of the previous one has ended and its game is
    // back in the menu.
    Room r = room();
    ASSERT_NO_FATAL_FAILURE(r.connect());
    ASSERT_NO_FATAL_FAILURE(r.frame_after({ServerMessage{ServerMessage::Joined{"", 0}}}));
    if (c.racing) {
      // The countdown alone gets no further than Starting. The snapshot in the same frame is what
      // takes the game into the race.
      ASSERT_NO_FATAL_FAILURE(r.frame_after({ServerMessage{ServerMessage::RaceStarting{3}}, snapshot()}));
    }
    if (c.leave_question_open) r.game.menu.stack.push(Page::LeaveRaceConfirm, 1, r.game.time);
    forget_sounds(r.game);

    c.act(*r.session);
    ASSERT_NO_FATAL_FAILURE(r.frame_after_the_end());
    r.expect_failed_with(c.shown);
    EXPECT_EQ(r.game.menu.stack.page, Page::Online);
    // More frames without an online state must not bring the online scene back.
    run_updates(r.game, 3);
    EXPECT_EQ(r.game.scene, Scene::Menu);
  }
}

// What the server sends that the game cannot read is passed over: the race goes on.
TEST_F(OnlineMode, GarbageFromTheServerIsPassedOver) {
  Room r = room();
  ASSERT_NO_FATAL_FAILURE(r.race_as(0));
  // A proper snapshot that lacks its last three bytes, so it begins like a real message and runs
  // out while it is being read.
  std::vector<std::uint8_t> cut_short = rallox_protocol::encode_server(snapshot());
  cut_short.resize(cut_short.size() - 3);
  r.session->send_raw(cut_short);
  r.session->send_raw({0xFF, 0xFE, 0x00, 0x13, 0x37});
  r.session->send_raw({});
  r.session->send_text("not a message");
  // Messages arrive in the order they were sent, so once the notice is there the four unreadable
  // ones before it have been dealt with.
  ASSERT_NO_FATAL_FAILURE(r.frame_after({ServerMessage{ServerMessage::Notice{"still here"}}}));
  EXPECT_EQ(r.game.scene, Scene::Online);
  EXPECT_EQ(r.game.online.state->phase, OnlinePhase::Racing);
  // A notice is stored where failures keep their text, yet it leaves the phase alone: error being
  // set does not mean that online play has ended.
  EXPECT_EQ(r.game.online.state->error, "still here");
  // Takes the input of the frame above, which was sent before W was pressed. Otherwise
  // next_input() would return it and see no throttle.
  EXPECT_TRUE(input_of(r.session->receive()));
  r.game.seats.held_keys.press("KeyW");
  EXPECT_EQ(r.next_input(), (Input{1.0f, 0.0f, 0.0f, false}));
  EXPECT_EQ(r.game.profile, r.profile_at_connect);
}

// ---- A whole online race ----

TEST_F(OnlineMode, AWholeRaceFromConnectThroughTheLobbyAndTheRaceBackToTheMenu) {
  Room r = room();
  Game& game = r.game;
  ASSERT_NO_FATAL_FAILURE(r.connect());
  // Despite its name this is the server's end of the one connection, not the listening server in
  // the room.
  TestSession& server = *r.session;
  EXPECT_TRUE(game.online.connect_status.is_connecting());
  ASSERT_NO_FATAL_FAILURE(
      r.frame_after({ServerMessage{ServerMessage::Joined{"welcome", 1}},
                     ServerMessage{ServerMessage::Lobby{{{"Ann", 0, true}, {"Nick", 2, false}}, 4, 0}},
                     ServerMessage{ServerMessage::Bots{1, 1}}}));
  EXPECT_EQ(game.online.state->phase, OnlinePhase::Lobby);
  EXPECT_EQ(game.online.connect_status, ConnectStatus{});

  // The lobby: each action asks once, and the server's answer changes the room.
  online_step_car(game.online, +1);
  online_step_track(game.online, -1);
  online_step_bots(game.online, +1);
  // The number of computer drivers in this request is still 1, although 2 was asked for just
  // before: requests start from what the server last confirmed. Hence {2, 1} is followed by {1, 2}
  // and not by {2, 2}.
  online_step_difficulty(game.online);
  for (const ClientMessage::Variant& asked :
       {ClientMessage::Variant{ClientMessage::SelectCar{3}}, ClientMessage::Variant{ClientMessage::SelectTrack{3}},
        ClientMessage::Variant{ClientMessage::SetBots{2, 1}}, ClientMessage::Variant{ClientMessage::SetBots{1, 2}}}) {
    const std::optional<ClientMessage> message = server.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->value, asked);
  }
  // Only the host may change the room: the server refuses the course and the computer drivers.
  ASSERT_NO_FATAL_FAILURE(
      r.frame_after({ServerMessage{ServerMessage::Lobby{{{"Ann", 0, true}, {"Nick", 3, false}}, 4, 0}},
                     ServerMessage{ServerMessage::NotHost{}}, ServerMessage{ServerMessage::NotHost{}},
                     ServerMessage{ServerMessage::NotHost{}}}));
  // The answer carries the new car but the old course 4, so the car was accepted and the course
  // request came to nothing.
  EXPECT_EQ(game.online.state->lobby[1].car, 3);
  EXPECT_EQ(game.online.state->track, 4u);
  EXPECT_EQ(game.online.host_refusal_until, game.time + 2.5f);

  // The countdown: nothing is sent yet.
  game.online.state->confirm_car();
  ASSERT_EQ(server.receive(), ClientMessage{ClientMessage::ConfirmCar{}});
  ASSERT_NO_FATAL_FAILURE(r.frame_after({ServerMessage{ServerMessage::RaceStarting{3}}}));
  EXPECT_EQ(game.online.state->phase, OnlinePhase::Starting);
  // An input sent during these frames would have no throttle or steering, as no key is held yet.
  // It would reach the server first and fail the comparison in the race below.
  run_updates(game, 10);

  // The race: one input a frame, the own shot heard.
  game.seats.held_keys.press("KeyW");
  game.seats.held_keys.press("KeyA");
  forget_sounds(game);
  ASSERT_NO_FATAL_FAILURE(r.frame_after({snapshot({GunEvent{GunEvent::Shot{1}}})}));
  EXPECT_EQ(game.online.state->phase, OnlinePhase::Racing);
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Shot});
  // The snapshot's frame has already sent one input. Each pass reads one and sends the next, so
  // after five passes six were sent, five were read and one is still waiting.
  for (int frame = 0; frame < 5; ++frame) {
    const std::optional<ClientMessage> message = server.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->value, ClientMessage::Variant(Input{1.0f, -1.0f, 0.0f, false}));
    game.update(step);
  }

  // The results, with a new best lap on the leaderboard; no more input goes out.
  ASSERT_NO_FATAL_FAILURE(r.frame_after(
      {ServerMessage{
           ServerMessage::Results{{{1, "Nick", 61.0f, {30.0f, 31.0f}, true}, {0, "Ann", 62.0f, {31.0f, 31.0f}, true}}}},
       ServerMessage{ServerMessage::TimeRecorded{LeaderboardKey{4, 3, false, TimeKind::BestLap}, 2, true}}}));
  EXPECT_EQ(game.online.state->phase, OnlinePhase::Results);
  EXPECT_EQ(toast_kinds(game), std::vector<ToastKind>{ToastKind::LapTimePlace{2}});
  // These frames come after the results and must send no input. The count at the end of the test
  // would show it.
  run_updates(game, 5);

  // Back to the menu: the connection closes properly and the profile is as Connect stored it.
  forget_sounds(game);
  leave_online(game);
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
  EXPECT_EQ(game.online.connect_status, ConnectStatus{});
  EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
  // Waits for the end of the connection first, so that all the game sent has arrived and the loop
  // below can read with no waiting time.
  ASSERT_TRUE(server.wait_ended());
  EXPECT_TRUE(server.close_frame_seen());
  // The inputs sent before the results are all that came after the last racing frame.
  std::size_t inputs_after = 0;
  while (const std::optional<ClientMessage> message = server.receive(std::chrono::milliseconds(0))) {
    if (input_of(message)) ++inputs_after;
  }
  // The one left over from the loop of five. A higher number would mean that the game went on
  // sending after the results.
  EXPECT_EQ(inputs_after, 1u);
  EXPECT_EQ(game.profile, r.profile_at_connect);
  EXPECT_EQ(read_file(data_dir() / "profile.cfg"), r.profile_file_at_connect);
}

// Calls push_recorded() directly, which allows a time kind that no regular message here would
// carry. A toast needs a place, the mark for a notice and a known kind; two of the five entries
// have all three and keep their order.
TEST(Leaderboard, RecordedTimesWithANoticeBecomeToasts) {
  using online::RecordedTime;
  using rallox_profile::ToastKind;
  const std::vector<RecordedTime> recorded = {
      {3, {2, 1, false, TimeKind::RaceTime}, true},
      {std::nullopt, {2, 1, false, TimeKind::RaceTime}, true},  // no place: nothing to tell
      {7, {2, 1, false, TimeKind::BestLap}, false},             // not marked for a notice
      {1, {4, 0, true, TimeKind::BestLap}, true},
      {9, {4, 0, true, static_cast<TimeKind>(5)}, true},  // an unknown time kind
  };
  rallox_profile::Toasts toasts;
  push_recorded(toasts, recorded);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts.items()[0].kind, ToastKind(ToastKind::RaceTimePlace{3}));
  EXPECT_EQ(toasts.items()[1].kind, ToastKind(ToastKind::LapTimePlace{1}));
}

}  // namespace
}  // namespace rallox::game
