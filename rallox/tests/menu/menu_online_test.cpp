// The menu's side of online play against a loopback server: connecting, leaving while connecting
// or from an online race, and the leaderboard page with its queries and status rows.

#include "app/actions.hpp"
#include "app/frame.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "look/canvas.hpp"
#include "menu/menu.hpp"
#include "menu/pages.hpp"

#include "game_fixture.hpp"
#include "poll.hpp"
#include "race_harness.hpp"
#include "recorded_draws.hpp"
#include "test_server.hpp"
#include "window_driver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using menu::BoardField;
using menu::Entry;
using online::OnlinePhase;
using online::testing::eventually;
using online::testing::TestServer;
using online::testing::TestSession;
using rallox_protocol::ClientMessage;
using rallox_protocol::LeaderboardKey;
using rallox_protocol::TimeKind;
using ::testing::HasSubstr;
using ui::Page;

// Fixture whose static helpers work only on the objects passed to them, so the game, the server
// and its sessions live in each test body. Where a test declares the server before the game, the
// game is destroyed first, since locals go in reverse order.
class MenuOnline : public GameFixture {
 protected:
  // One pass of the frame loop as the shell makes it: the update, the redraw event, then the
  // frame drawn on a canvas that only records; whether anything was drawn.
  static bool frame(Game& game) {
    // The update has to come before the drawing, so that the recorded frame shows the state this
    // pass produced. The canvas is new on each call, so a non-empty recording cannot stem from an
    // earlier frame.
    testing::WindowDriver(game).frame();
    RecordingCanvas canvas = recorded::recording_canvas();
    frame::render_frame(game, canvas);
    return !recorded::drawn(canvas).empty();
  }

  // Resets the stack to the main page and pushes Online on top of it, so that Back has a page
  // below to return to.
  static void show_online_page(Game& game) {
    game.menu.stack.reset(0.0f);
    game.menu.stack.push(Page::Online, 0, 0.0f);
  }

  // Takes the next message off the session and returns it only if it is a leaderboard query. No
  // message and a message of another kind both give nullopt, so comparing the result with an
  // expected query fails in either case. A message of another kind is used up by the call.
  static std::optional<ClientMessage::QueryLeaderboard> next_query(TestSession& session) {
    const std::optional<ClientMessage> message = session.receive();
    if (!message) return std::nullopt;
    const auto* query = std::get_if<ClientMessage::QueryLeaderboard>(&message->value);
    return query ? std::optional(*query) : std::nullopt;
  }
};

TEST_F(MenuOnline, ConnectStoresTheFieldsAndConnectsOnceWhilePressedTwice) {
  TestServer server;
  Game game;
  // A time other than zero, so that the Connecting{4.0f} expected below proves the status took the
  // game's clock.
  game.time = 4.0f;
  // The address has blanks around it and the room is nothing but blanks. The profile is expected
  // to hold the trimmed address, and "default" in place of the blank room.
  game.menu.server = ui::text_field::TextField("  " + server.url() + " ", ui::text_field::server_chars);
  game.menu.room = ui::text_field::TextField("   ", ui::text_field::room_chars);
  game.menu.nickname = ui::text_field::TextField("Ada", ui::text_field::nickname_chars);
  // Starts above zero so that the zero checked after Connect shows a reset and not just the
  // initial value.
  game.online.host_refusals = 3;
  show_online_page(game);

  confirm_entry(game, Entry::Connect{});
  EXPECT_EQ(game.scene, Scene::Online);
  EXPECT_EQ(game.online.connect_status, (ConnectStatus{ConnectStatus::Connecting{4.0f}}));
  EXPECT_EQ(menu::row(menu_view(game), Entry::Connect{}).label, "Connecting");
  EXPECT_EQ(game.online.host_refusals, 0u);
  // Read before any frame has run, so the profile must have been written by confirming the entry
  // itself.
  const std::string file = read_file(data_dir() / "profile.cfg");
  EXPECT_THAT(file, HasSubstr("online.server_url=" + server.url() + "\n"));
  EXPECT_THAT(file, HasSubstr("online.room=default\n"));
  EXPECT_THAT(file, HasSubstr("online.nickname=Ada\n"));

  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  const std::optional<ClientMessage> join = session->receive();
  ASSERT_TRUE(join);
  // The join carries the room as stored, "default", and not the blanks that were typed.
  EXPECT_EQ(join->value, ClientMessage::Variant(ClientMessage::Join{{"default"}, {"Ada"}}));

  // The second press comes while the first connection is still under way. The count of accepted
  // connections must stay at one.
  confirm_entry(game, Entry::Connect{});
  EXPECT_EQ(server.accepted(), 1u);
}

TEST_F(MenuOnline, WhileConnectingTheMenuOnlyLeaves) {
  TestServer server;
  Game game;
  game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
  show_online_page(game);
  confirm_entry(game, Entry::Connect{});
  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);

  // The leaderboard entry would take the pointer off the page, and from the main page to a race.
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  // The refused entry must leave no trace: the page stays, no leaderboard connection is made and
  // the connecting goes on.
  EXPECT_EQ(game.menu.stack.page, Page::Online);
  EXPECT_FALSE(game.menu.leaderboard.has_value());
  EXPECT_TRUE(game.online.connect_status.is_connecting());

  // The text fields still move the selection on.
  confirm_entry(game, Entry::Field{menu::FieldId::Room});
  // The page lists Server, Room and Nickname first, so confirming Room at index 1 moves on to
  // index 2, the nickname.
  EXPECT_EQ(game.menu.stack.selection, 2u);

  // Drops the sounds made so far, so that the single menu music call and the missing cue below
  // belong to Back alone.
  forget_sounds(game);
  menu_button(game, menu::MenuButton::Back);
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
  EXPECT_EQ(game.online.connect_status, ConnectStatus{});
  EXPECT_EQ(game.menu.stack.page, Page::Online);
  EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
  EXPECT_TRUE(cues(game).empty());
  // Seen from the server's end: leaving the online scene also ends the connection and does not
  // merely drop the game's state.
  EXPECT_TRUE(session->wait_ended());

  // The Back entry does the same.
  confirm_entry(game, Entry::Connect{});
  // The second connection must be under way before Back is tried. In the menu scene the same entry
  // would leave the Online page instead of ending the connecting, and the last check would fail
  // for the wrong reason.
  ASSERT_EQ(game.scene, Scene::Online);
  confirm_entry(game, Entry::Back{});
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
  EXPECT_EQ(game.menu.stack.page, Page::Online);
}

// A server that is slow to answer holds neither the frames nor the menu: whether it says nothing
// after accepting or trickles its upgrade answer out a byte a frame, a hundred frames are updated
// and drawn while the Connect entry says "Connecting", and Back leaves at once.
TEST_F(MenuOnline, FramesGoOnWhileTheServerIsSlowToAnswerAndBackLeaves) {
  for (const bool dribbling : {false, true}) {
    SCOPED_TRACE(dribbling ? "an upgrade answer a byte a frame" : "a server that never answers");
    TestServer server;
    // Holds a value only in the dribbling case, so testing it further down tells the two kinds of
    // server apart.
    std::optional<online::testing::Drip> drip;
    if (dribbling) {
      drip = server.answer_in_drips();
    } else {
      server.answer_silently();
    }
    Game game;
    game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
    show_online_page(game);
    confirm_entry(game, Entry::Connect{});
    ASSERT_EQ(game.scene, Scene::Online);
    // Waits for the server to accept, so that the hundred frames run against a connection that is
    // made but not yet answered.
    ASSERT_TRUE(eventually([&] { return server.accepted() >= 1; }));

    // One byte is let out before each frame, so at most 100 bytes arrive in the loop and the
    // upgrade answer stays incomplete. The asserts stop at the first frame that goes wrong and
    // name it, and the phase check prints the connection's error if there is one.
    for (int i = 0; i < 100; ++i) {
      if (drip) drip->release(1);
      ASSERT_TRUE(frame(game)) << "frame " << i;
      ASSERT_EQ(game.scene, Scene::Online) << "frame " << i;
      ASSERT_TRUE(game.online.state.has_value());
      ASSERT_EQ(game.online.state->phase, OnlinePhase::Connecting) << game.online.state->error.value_or("");
      ASSERT_TRUE(game.online.connect_status.is_connecting());
    }
    EXPECT_FALSE(game.online.state->connection->established()) << "an upgrade answer is longer than 100 bytes";
    EXPECT_EQ(menu::row(menu_view(game), Entry::Connect{}).label, "Connecting");

    // Cleared after the frames, so the music count below covers only what Back causes.
    forget_sounds(game);
    menu_button(game, menu::MenuButton::Back);
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_FALSE(game.online.state.has_value());
    EXPECT_EQ(game.online.connect_status, ConnectStatus{});
    EXPECT_EQ(game.menu.stack.page, Page::Online);
    EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
    // The drip is what lets the test watch the server's end of the connection, so this check
    // applies to the dribbling case only.
    if (drip) EXPECT_TRUE(eventually([&] { return drip->ended(); }));
    // With the online state gone, the next pass must still update and draw, now for the menu
    // scene.
    EXPECT_TRUE(frame(game));
  }
}

// Runs the same steps with and without an earlier connect failure. No server is needed, because
// the scene, the online state and its phase are set by hand.
TEST_F(MenuOnline, LeavingAnOnlineRaceClosesTheQuestionAndKeepsAFailure) {
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    Game game;
    show_online_page(game);
    // The question lies on top of the Online page, which is where both Cancel and Leave are
    // expected to end up.
    game.menu.stack.push(Page::LeaveRaceConfirm, 0, 0.0f);
    game.scene = Scene::Online;
    game.online.state.emplace("room", "Ada");
    game.online.state->phase = OnlinePhase::Racing;
    if (failed) game.online.connect_status.value = ConnectStatus::Failed{"Room is full"};

    // Cancel only closes the question.
    confirm_entry(game, Entry::Back{});
    EXPECT_EQ(game.menu.stack.page, Page::Online);
    EXPECT_EQ(game.scene, Scene::Online);

    // Cancel has taken the question off the stack, so it is pushed again before Leave is
    // confirmed.
    game.menu.stack.push(Page::LeaveRaceConfirm, 0, 0.0f);
    forget_sounds(game);
    confirm_entry(game, Entry::Leave{});
    EXPECT_EQ(game.menu.stack.page, Page::Online);
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_FALSE(game.online.state.has_value());
    // One check for both runs: a failure that was there must survive leaving, and leaving must not
    // produce one where there was none.
    EXPECT_EQ(game.online.connect_status.failure() != nullptr, failed);
    EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
  }
}

TEST_F(MenuOnline, TheLeaderboardAsksAtOnceAndReusesItsConnection) {
  TestServer server;
  Game game;
  game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
  join(game, {InputSource::wasd()});
  // Car 1, track 3 and the reversed direction differ from zero and false, so the opening query {3,
  // 1, true, BestLap} can only come from these choices.
  game.seats.lobby.slots[0].player.car = 1;
  game.options.selected_track = 3;
  game.options.reversed = true;
  game.time = 7.0f;
  show_online_page(game);

  confirm_entry(game, Entry::Page{Page::Leaderboard});
  EXPECT_EQ(game.menu.stack.page, Page::Leaderboard);
  EXPECT_EQ(game.menu.stack.selection, 0u);
  // Opening the page stamps the query time with the game's clock, here 7. The next step moves the
  // clock to 8 to tell its query from this one.
  EXPECT_EQ(game.menu.leaderboard_query_time, 7.0f);
  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  const LeaderboardKey opened{3, 1, true, TimeKind::BestLap};
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{opened, 10}));

  // Stepping the car asks again for the new filter.
  select_entry(game, Entry::Board{BoardField::Car});
  forget_sounds(game);
  game.time = 8.0f;
  // One step down takes the car from 1 to 0. The track, the direction and the kind of time stay as
  // they were in the next query.
  adjust_selected(game, -1);
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Toggle});
  EXPECT_EQ(game.menu.leaderboard_query_time, 8.0f);
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{{3, 0, true, TimeKind::BestLap}, 10}));

  // Opened again on a custom course: the same connection asks at once, for a course it shows as "?".
  back(game);
  // The built-in tracks take indexes 0 to 11, so 13 lies past them. Reopening fills the filter
  // from the seat and the options again, which is why the query below asks for car 1 and not for
  // the 0 stepped to before.
  game.options.selected_track = 13;
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{{13, 1, true, TimeKind::BestLap}, 10}));
  EXPECT_EQ(menu::row(menu_view(game), Entry::Board{BoardField::Course}).value, "?");
  // Two openings and three queries have gone by, still over a single connection.
  EXPECT_EQ(server.accepted(), 1u);
}

TEST_F(MenuOnline, AFailedLeaderboardConnectionIsReplacedOnTheNextOpening) {
  Game game;
  // Points at a port where nothing listens, so the connect fails without the help of a server.
  game.menu.server = ui::text_field::TextField(
      "ws://127.0.0.1:" + std::to_string(online::testing::closed_port()) + "/ws", ui::text_field::server_chars);
  show_online_page(game);
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  // The connection object is there as soon as the page opens, before the outcome of the connect is
  // known.
  ASSERT_TRUE(game.menu.leaderboard.has_value());
  // The connect fails on the connection's thread; the page's next poll finds it closed.
  ASSERT_TRUE(eventually([&] {
    game.menu.leaderboard->update();
    return game.menu.leaderboard->phase == OnlinePhase::Closed;
  }));
  const std::vector<ui::Row> rows =
      ui::pages::leaderboard_rows(game.texts, game.menu.leaderboard, game.menu.leaderboard_filter);
  // Column heads, one status row and the closing note. The assert guards the index used next.
  ASSERT_EQ(rows.size(), 3u);
  // The expected text is built from the error the connection reports, so the test does not depend
  // on how the system words it.
  EXPECT_EQ(rows[1].label, "Connection failed: " + *game.menu.leaderboard->error);

  TestServer server;
  game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
  back(game);
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  // The arrival of a query is enough here: a page that had kept the closed connection would never
  // have reached the new server.
  EXPECT_TRUE(next_query(*session).has_value());
}

// The leaderboard's connection opens the same way: the page shows "Loading …" over the frames
// while the upgrade answer trickles in, and the query asked meanwhile reaches the server once the
// connection is open.
TEST_F(MenuOnline, TheLeaderboardWaitsForASlowServerWithoutHoldingTheFrames) {
  TestServer server;
  // Set up before the page opens, since the connection starts with the page and its upgrade answer
  // has to be held back from the first byte.
  online::testing::Drip drip = server.answer_in_drips();
  Game game;
  game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
  show_online_page(game);
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  ASSERT_EQ(game.menu.stack.page, Page::Leaderboard);
  // Copied when the page opens, to compare with the query that arrives later and to address the
  // answer to the same filter.
  const LeaderboardKey filter = game.menu.leaderboard_filter;
  ASSERT_TRUE(eventually([&] { return drip.connected(); }));

  for (int i = 0; i < 100; ++i) {
    drip.release(1);
    ASSERT_TRUE(frame(game)) << "frame " << i;
    ASSERT_EQ(game.menu.leaderboard->phase, OnlinePhase::Connecting) << game.menu.leaderboard->error.value_or("");
    // Row 0 holds the column heads, so row 1 is where the status, or later the first place,
    // stands.
    ASSERT_EQ(ui::pages::leaderboard_rows(game.texts, game.menu.leaderboard, game.menu.leaderboard_filter).at(1).label, "Loading …");
  }

  // Lets the rest of the upgrade answer out at once, so that the session can open.
  drip.release(1000);
  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{filter, 10}));
  // The answer has to name the filter on show. One for another filter would leave the page at
  // "Loading …".
  session->send(
      rallox_protocol::ServerMessage{rallox_protocol::ServerMessage::LeaderboardAnswer{filter, {{"Ada", 61.5f}}}});
  // Frames must keep running while waiting, as the page takes in the answer during the game's
  // updates.
  ASSERT_TRUE(eventually([&] {
    frame(game);
    return ui::pages::leaderboard_rows(game.texts, game.menu.leaderboard, game.menu.leaderboard_filter).at(1).label == "1. Ada";
  }));
}

// One state of the leaderboard connection and the rows it must give. Without a phase no connection
// is made, and the error and answer of the case are not used.
struct StatusCase {
  const char* name;
  std::optional<OnlinePhase> phase;  // none: no leaderboard connection
  std::optional<std::string> error;
  std::optional<online::Leaderboard> answer;
  std::vector<std::string> labels;  // between the column heads and the note
};

TEST_F(MenuOnline, TheLeaderboardShowsItsStatusOrTheRanking) {
  const LeaderboardKey filter{0, 0, false, TimeKind::BestLap};
  // Matches the filter and serves two cases: over a closed connection the failure must hide it, in
  // the lobby it must show as the ranking.
  const online::Leaderboard old_answer{{{"Ada", 60.0f}}, filter};
  // The cases fix which state wins: a failure comes before any answer, and an answer counts only
  // if its whole filter matches. One that differs just in RaceTime against BestLap still shows
  // "Loading …".
  const std::vector<StatusCase> cases{
      {"no connection", std::nullopt, std::nullopt, std::nullopt, {"Connection failed: Disconnected"}},
      {"failed with a reason, over an older answer",
       OnlinePhase::Closed,
       "Connection refused",
       old_answer,
       {"Connection failed: Connection refused"}},
      {"failed without a reason", OnlinePhase::Closed, std::nullopt, std::nullopt, {"Connection failed: Disconnected"}},
      {"no answer yet", OnlinePhase::Connecting, std::nullopt, std::nullopt, {"Loading …"}},
      {"an answer for another filter",
       OnlinePhase::Lobby,
       std::nullopt,
       online::Leaderboard{{{"Ada", 60.0f}}, {0, 0, false, TimeKind::RaceTime}},
       {"Loading …"}},
      {"no times", OnlinePhase::Lobby, std::nullopt, online::Leaderboard{{}, filter}, {"No times yet"}},
      {"the ranking", OnlinePhase::Lobby, std::nullopt, old_answer, {"1. Ada"}},
  };
  Game game;
  game.menu.leaderboard_filter = filter;
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied first, so that the case without a connection does not see the one left by the case
    // before.
    game.menu.leaderboard.reset();
    if (c.phase) {
      online::OnlineState& board = game.menu.leaderboard.emplace("", "");
      board.phase = *c.phase;
      board.error = c.error;
      board.leaderboard = c.answer;
    }
    const std::vector<ui::Row> rows =
        ui::pages::leaderboard_rows(game.texts, game.menu.leaderboard, game.menu.leaderboard_filter);
    // Two rows are added for the heads and the note: one label makes three rows. It must hold
    // before the loop, which reads up to that size.
    ASSERT_EQ(rows.size(), c.labels.size() + 2);
    EXPECT_EQ(rows.front().label, "Name");
    for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(rows[i + 1].label, c.labels[i]);
    EXPECT_EQ(rows.back().label, "The server does not verify these times.");
  }
}

}  // namespace
}  // namespace rallox::game
