// The menu's side of online play against a loopback server: connecting, leaving while connecting
// or from an online race, and the leaderboard page with its queries and status rows.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "menu/menu.hpp"
#include "menu/pages.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"
#include "test_server.hpp"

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
using online::testing::TestServer;
using online::testing::TestSession;
using rallox_protocol::ClientMessage;
using rallox_protocol::LeaderboardKey;
using rallox_protocol::TimeKind;
using ::testing::HasSubstr;
using ui::Page;

class MenuOnline : public GameFixture {
 protected:
  static void show_online_page(Game& game) {
    game.menu.stack.reset(0.0f);
    game.menu.stack.push(Page::Online, 0, 0.0f);
  }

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
  game.time = 4.0f;
  game.menu.server = ui::text_field::TextField("  " + server.url() + " ", ui::text_field::server_chars);
  game.menu.room = ui::text_field::TextField("   ", ui::text_field::room_chars);
  game.menu.nickname = ui::text_field::TextField("Ada", ui::text_field::nickname_chars);
  game.online.host_refusals = 3;
  show_online_page(game);

  confirm_entry(game, Entry::Connect{});
  EXPECT_EQ(game.scene, Scene::Online);
  EXPECT_EQ(game.online.connect_status, (ConnectStatus{ConnectStatus::Connecting{4.0f}}));
  EXPECT_EQ(menu::row(menu_view(game), Entry::Connect{}).label, "Connecting");
  EXPECT_EQ(game.online.host_refusals, 0u);
  const std::string file = read_file(data_dir() / "profile.cfg");
  EXPECT_THAT(file, HasSubstr("online.server_url=" + server.url() + "\n"));
  EXPECT_THAT(file, HasSubstr("online.room=default\n"));
  EXPECT_THAT(file, HasSubstr("online.nickname=Ada\n"));

  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  const std::optional<ClientMessage> join = session->receive();
  ASSERT_TRUE(join);
  EXPECT_EQ(join->value, ClientMessage::Variant(ClientMessage::Join{{"default"}, {"Ada"}}));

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
  EXPECT_EQ(game.menu.stack.page, Page::Online);
  EXPECT_FALSE(game.menu.leaderboard.has_value());
  EXPECT_TRUE(game.online.connect_status.is_connecting());

  // The text fields still move the selection on.
  confirm_entry(game, Entry::Field{menu::FieldId::Room});
  EXPECT_EQ(game.menu.stack.selection, 2u);

  forget_sounds(game);
  menu_button(game, menu::MenuButton::Back);
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
  EXPECT_EQ(game.online.connect_status, ConnectStatus{});
  EXPECT_EQ(game.menu.stack.page, Page::Online);
  EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
  EXPECT_TRUE(cues(game).empty());
  EXPECT_TRUE(session->wait_ended());

  // The Back entry does the same.
  confirm_entry(game, Entry::Connect{});
  ASSERT_EQ(game.scene, Scene::Online);
  confirm_entry(game, Entry::Back{});
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
  EXPECT_EQ(game.menu.stack.page, Page::Online);
}

TEST_F(MenuOnline, LeavingAnOnlineRaceClosesTheQuestionAndKeepsAFailure) {
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    Game game;
    show_online_page(game);
    game.menu.stack.push(Page::LeaveRaceConfirm, 0, 0.0f);
    game.scene = Scene::Online;
    game.online.state.emplace("room", "Ada");
    game.online.state->phase = OnlinePhase::Racing;
    if (failed) game.online.connect_status.value = ConnectStatus::Failed{"Room is full"};

    // Cancel only closes the question.
    confirm_entry(game, Entry::Back{});
    EXPECT_EQ(game.menu.stack.page, Page::Online);
    EXPECT_EQ(game.scene, Scene::Online);

    game.menu.stack.push(Page::LeaveRaceConfirm, 0, 0.0f);
    forget_sounds(game);
    confirm_entry(game, Entry::Leave{});
    EXPECT_EQ(game.menu.stack.page, Page::Online);
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_FALSE(game.online.state.has_value());
    EXPECT_EQ(game.online.connect_status.failure() != nullptr, failed);
    EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
  }
}

TEST_F(MenuOnline, TheLeaderboardAsksAtOnceAndReusesItsConnection) {
  TestServer server;
  Game game;
  game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
  join(game, {InputSource::wasd()});
  game.seats.lobby.slots[0].player.car = 1;
  game.options.selected_track = 3;
  game.options.reversed = true;
  game.time = 7.0f;
  show_online_page(game);

  confirm_entry(game, Entry::Page{Page::Leaderboard});
  EXPECT_EQ(game.menu.stack.page, Page::Leaderboard);
  EXPECT_EQ(game.menu.stack.selection, 0u);
  EXPECT_EQ(game.menu.leaderboard_query_time, 7.0f);
  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  const LeaderboardKey opened{3, 1, true, TimeKind::BestLap};
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{opened, 10}));

  // Stepping the car asks again for the new filter.
  select_entry(game, Entry::Board{BoardField::Car});
  forget_sounds(game);
  game.time = 8.0f;
  adjust_selected(game, -1);
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Toggle});
  EXPECT_EQ(game.menu.leaderboard_query_time, 8.0f);
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{{3, 0, true, TimeKind::BestLap}, 10}));

  // Opened again on a custom course: the same connection asks at once, for a course it shows as "?".
  back(game);
  game.options.selected_track = 13;
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  EXPECT_EQ(next_query(*session), (ClientMessage::QueryLeaderboard{{13, 1, true, TimeKind::BestLap}, 10}));
  EXPECT_EQ(menu::row(menu_view(game), Entry::Board{BoardField::Course}).value, "?");
  EXPECT_EQ(server.accepted(), 1u);
}

TEST_F(MenuOnline, AFailedLeaderboardConnectionIsReplacedOnTheNextOpening) {
  Game game;
  game.menu.server = ui::text_field::TextField(
      "ws://127.0.0.1:" + std::to_string(online::testing::closed_port()) + "/ws", ui::text_field::server_chars);
  show_online_page(game);
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  ASSERT_TRUE(game.menu.leaderboard.has_value());
  ASSERT_EQ(game.menu.leaderboard->phase, OnlinePhase::Closed);
  const std::vector<ui::Row> rows =
      ui::pages::leaderboard_rows(game.texts, game.menu.leaderboard, game.menu.leaderboard_filter);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].label, "Connection failed: " + *game.menu.leaderboard->error);

  TestServer server;
  game.menu.server = ui::text_field::TextField(server.url(), ui::text_field::server_chars);
  back(game);
  confirm_entry(game, Entry::Page{Page::Leaderboard});
  std::optional<TestSession> session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_TRUE(next_query(*session).has_value());
}

struct StatusCase {
  const char* name;
  std::optional<OnlinePhase> phase;  // none: no leaderboard connection
  std::optional<std::string> error;
  std::optional<online::Leaderboard> answer;
  std::vector<std::string> labels;  // between the column heads and the note
};

TEST_F(MenuOnline, TheLeaderboardShowsItsStatusOrTheRanking) {
  const LeaderboardKey filter{0, 0, false, TimeKind::BestLap};
  const online::Leaderboard old_answer{{{"Ada", 60.0f}}, filter};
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
    game.menu.leaderboard.reset();
    if (c.phase) {
      online::OnlineState& board = game.menu.leaderboard.emplace("", "");
      board.phase = *c.phase;
      board.error = c.error;
      board.leaderboard = c.answer;
    }
    const std::vector<ui::Row> rows =
        ui::pages::leaderboard_rows(game.texts, game.menu.leaderboard, game.menu.leaderboard_filter);
    ASSERT_EQ(rows.size(), c.labels.size() + 2);
    EXPECT_EQ(rows.front().label, "Name");
    for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(rows[i + 1].label, c.labels[i]);
    EXPECT_EQ(rows.back().label, "The server does not verify these times.");
  }
}

}  // namespace
}  // namespace rallox::game
