/*
 * Checks how the client's online state turns server messages into a phase, a lobby, a race scene
 * and results, and which requests it sends. Messages wait in an inbox shared with the connection's
 * reader thread, and update() takes them out and applies them in order. The first tests fill that
 * inbox by hand, so they need no network and no waiting. Those from Joined on talk to a loopback
 * server over a real WebSocket, where a test has to keep calling update() until the effect shows.
 */
#include "online/online_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "poll.hpp"
#include "test_server.hpp"

namespace rallox::online {
namespace {

using rallox_protocol::CarState;
using rallox_protocol::ClientMessage;
using rallox_protocol::GunEvent;
using rallox_protocol::LeaderboardKey;
using rallox_protocol::ServerMessage;
using testing::eventually;
using testing::TestServer;

// Hands messages to the state as the reader thread would.
void deliver(OnlineState& state, std::vector<ServerMessage> messages) {
  // The inbox is guarded by its mutex because a live connection fills it from another thread. The
  // messages stay there untouched until the test calls update().
  std::lock_guard lock(state.inbox->mutex);
  for (auto& message : messages) {
    state.inbox->messages.push_back(std::move(message));
  }
}

// The clock is left out by default, which differs from a clock of zero: the state then holds no
// clock at all.
ServerMessage snapshot(std::vector<CarState> cars, std::optional<float> clock = std::nullopt,
                       std::vector<rallox_protocol::BulletState> bullets = {}, std::vector<GunEvent> events = {}) {
  return ServerMessage{ServerMessage::Snapshot{std::move(cars), clock, std::move(bullets), std::move(events)}};
}

// All other fields keep their defaults, so two cars made here compare equal exactly when their
// positions do.
CarState car_at(float x, float y) {
  CarState car;
  car.x = x;
  car.y = y;
  return car;
}

TEST(OnlineState, StartsConnectingWithNothing) {
  OnlineState state("room", "nick");
  EXPECT_EQ(state.phase, OnlinePhase::Connecting);
  EXPECT_EQ(state.room, "room");
  EXPECT_EQ(state.nickname, "nick");
  EXPECT_FALSE(state.connection);
  EXPECT_FALSE(state.error);
  // The inbox exists from the start, before any connection, which is what lets deliver() work on a
  // fresh state.
  ASSERT_TRUE(state.inbox);
  // Without a connection requests go nowhere, and nothing is lost.
  state.select_car(1);
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Connecting);
}

TEST(OnlineState, LobbyMessagesUpdateTheRoom) {
  OnlineState state("room", "nick");
  const rallox_protocol::LobbyPlayer players[] = {{"Ann", 1, true}, {"Bo", 4, false}};
  const LeaderboardKey key{2, 1, true, rallox_protocol::TimeKind::BestLap};
  // The whole batch goes through a single update, so order counts: Joined gives index 2 and the
  // later YourIndex replaces it with 5.
  deliver(state,
          {ServerMessage{ServerMessage::Joined{"welcome", 2}},
           ServerMessage{ServerMessage::Lobby{{players[0], players[1]}, 7, 1}}, ServerMessage{ServerMessage::NotHost{}},
           ServerMessage{ServerMessage::NotHost{}}, ServerMessage{ServerMessage::Bots{3, 2}},
           ServerMessage{ServerMessage::Weapons{true}}, ServerMessage{ServerMessage::TimeRecorded{key, 4, true}},
           ServerMessage{ServerMessage::TimeRecorded{key, std::nullopt, false}},
           ServerMessage{ServerMessage::LeaderboardAnswer{key, {{"Ann", 61.5f}}}},
           ServerMessage{ServerMessage::Reserved12{1, 2.0f}}, ServerMessage{ServerMessage::Reserved14{1}},
           ServerMessage{ServerMessage::YourIndex{5}}});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Lobby);
  EXPECT_EQ(state.my_index, 5);
  EXPECT_EQ(state.lobby, (std::vector<rallox_protocol::LobbyPlayer>{players[0], players[1]}));
  EXPECT_EQ(state.track, 7u);
  EXPECT_EQ(state.host, 1);
  // Refusals are counted and not just flagged, so a caller can notice a new one by comparing with
  // the number it saw last.
  EXPECT_EQ(state.refusals, 2u);
  EXPECT_EQ(state.bots, 3);
  EXPECT_EQ(state.difficulty, 2);
  EXPECT_TRUE(state.weapons);
  // Both reports are kept in order, even the one without a place. Which of them deserve a notice
  // is decided by whoever reads the list.
  EXPECT_EQ(state.recorded, (std::vector<RecordedTime>{{4, key, true}, {std::nullopt, key, false}}));
  ASSERT_TRUE(state.leaderboard);
  EXPECT_EQ(state.leaderboard->key, key);
  EXPECT_EQ(state.leaderboard->entries, (std::vector<rallox_protocol::LeaderboardEntry>{{"Ann", 61.5f}}));
  // The text that comes with Joined is a greeting and must not end up where failures and notices
  // are shown.
  EXPECT_FALSE(state.error);
  // The inbox was taken whole.
  EXPECT_TRUE(state.inbox->messages.empty());
}

TEST(OnlineState, RefusalsCloseTheStateAndTheLastOneNamesTheReason) {
  OnlineState state("room", "nick");
  deliver(state, {ServerMessage{ServerMessage::RoomNotFound{}}});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Closed);
  EXPECT_EQ(state.error, "Room not found");
  // The state is already closed, yet update() still applies what arrives. Each refusal overwrites
  // the reason, so the latest one is shown.
  deliver(state, {ServerMessage{ServerMessage::RoomFull{}}});
  state.update();
  EXPECT_EQ(state.error, "Room is full");
  // A Joined after all that is applied all the same.
  deliver(state, {ServerMessage{ServerMessage::Joined{"", 0}}});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Lobby);
}

TEST(OnlineState, ARaceFromCountdownToResults) {
  OnlineState state("room", "nick");
  deliver(state, {ServerMessage{ServerMessage::Joined{"", 0}}, ServerMessage{ServerMessage::Lobby{{}, 1, 0}},
                  ServerMessage{ServerMessage::RaceStarting{3}}});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Starting);
  EXPECT_EQ(state.countdown, 3);
  EXPECT_FALSE(state.scene);

  const rallox_protocol::BulletState bullet({10.0f, 20.0f}, {100.0f, -4000.0f});
  // Two snapshots in one update. Cars, clock and bullets are replaced, so the second leaves one
  // car and no clock. Gun events are collected instead, because a shot in the first would
  // otherwise be lost.
  deliver(state, {snapshot({car_at(1, 1), car_at(2, 2)}, 9.5f, {}, {GunEvent{GunEvent::Shot{0}}}),
                  snapshot({car_at(3, 3)}, std::nullopt, {bullet}, {GunEvent{GunEvent::Hit{0, 1}}})});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Racing);
  ASSERT_TRUE(state.scene);
  // Course 1 from the lobby message must select the Water track; comparing the centre lines tells
  // the tracks apart.
  EXPECT_EQ(state.scene->track.centerline, rallox_logic::Track::generate(rallox_logic::TrackVariant::Water).centerline);
  EXPECT_EQ(state.scene->players.size(), 1u);
  EXPECT_EQ(state.cars, std::vector<CarState>{car_at(3, 3)});
  EXPECT_FALSE(state.clock);
  EXPECT_EQ(state.gun_events, (std::vector<GunEvent>{GunEvent{GunEvent::Shot{0}}, GunEvent{GunEvent::Hit{0, 1}}}));
  ASSERT_EQ(state.bullets.size(), 1u);
  EXPECT_EQ(state.bullets[0].position, (planar2::Vector{10.0f, 20.0f}));
  EXPECT_EQ(state.bullets[0].velocity, (planar2::Vector{100.0f, -4000.0f}));
  // The server's bullet gives a position and a velocity. Owner and remaining life have no source
  // in the message here and are left at zero.
  EXPECT_EQ(state.bullets[0].owner, 0u);
  EXPECT_EQ(state.bullets[0].life, 0.0f);

  const auto* scene = &*state.scene;
  // An empty snapshot is valid during a race, and the notice next to it sets the text without
  // ending the race.
  deliver(state, {ServerMessage{ServerMessage::Notice{"server restarts soon"}}, snapshot({}, 1.0f)});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Racing);
  EXPECT_EQ(state.error, "server restarts soon");
  EXPECT_EQ(&*state.scene, scene);
  EXPECT_EQ(state.clock, 1.0f);

  const rallox_protocol::RaceResult result{0, "Ann", 60.0f, {30.0f, 30.0f}, true};
  deliver(state, {ServerMessage{ServerMessage::Results{{result}}}});
  state.update();
  EXPECT_EQ(state.phase, OnlinePhase::Results);
  EXPECT_EQ(state.results, std::vector<rallox_protocol::RaceResult>{result});

  // The next race gets a fresh scene on the track of the last lobby message.
  deliver(state, {ServerMessage{ServerMessage::Lobby{{}, 12, 0}}, ServerMessage{ServerMessage::RaceStarting{3}}});
  state.update();
  // At the countdown the old scene is already gone. It is not built again until a snapshot
  // arrives, so code that draws has to cope with a race that has no scene yet.
  EXPECT_FALSE(state.scene);
  deliver(state, {snapshot({})});
  state.update();
  ASSERT_TRUE(state.scene);
  // The lobby message named course 12, just beyond the twelve that are numbered from 0. It must
  // still give a track, the Normal one.
  EXPECT_EQ(state.scene->track.centerline,
            rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal).centerline);
}

TEST(OnlineState, ASnapshotOutsideARaceBuildsTheSceneButKeepsThePhase) {
  OnlineState state("room", "nick");
  deliver(state, {ServerMessage{ServerMessage::Joined{"", 0}}, snapshot({car_at(1, 1)})});
  state.update();
  // Without a countdown before it, a snapshot supplies data to draw but does not move the player
  // out of the lobby.
  EXPECT_EQ(state.phase, OnlinePhase::Lobby);
  EXPECT_TRUE(state.scene);
}

// A single infinite or undefined number from the server would spread through positions and times,
// so such values are replaced on arrival. The good ones beside them, such as 1.5 and 2.5, must
// come through unchanged.
TEST(OnlineState, NumbersThatAreNotFiniteBecomeZero) {
  OnlineState state("room", "nick");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CarState car;
  car.drift = nan;
  car.x = inf;
  car.y = -inf;
  car.angle = nan;
  car.velocity = {inf, nan};
  car.speed = inf;
  car.damage = nan;
  car.lap_time = inf;
  car.race_time = nan;
  rallox_protocol::BulletState bullet;
  bullet.x = nan;
  bullet.y = inf;
  const LeaderboardKey key{};
  using rallox_protocol::RaceResult;
  deliver(state, {snapshot({car}, inf, {bullet}),
                  ServerMessage{ServerMessage::Results{
                      {RaceResult{0, "Ann", nan, {1.5f, inf, -inf}, true}, RaceResult{1, "Bo", -inf, {nan}, false}}}},
                  ServerMessage{ServerMessage::LeaderboardAnswer{key, {{"Ann", inf}, {"Bo", 2.5f}, {"Cy", nan}}}}});
  state.update();
  EXPECT_EQ(state.results,
            (std::vector<RaceResult>{{0, "Ann", 0.0f, {1.5f, 0.0f, 0.0f}, true}, {1, "Bo", 0.0f, {0.0f}, false}}));
  ASSERT_TRUE(state.leaderboard);
  EXPECT_EQ(state.leaderboard->entries,
            (std::vector<rallox_protocol::LeaderboardEntry>{{"Ann", 0.0f}, {"Bo", 2.5f}, {"Cy", 0.0f}}));
  ASSERT_EQ(state.cars.size(), 1u);
  // NaN is not equal even to itself, so comparing with a default car also fails if one of the
  // fields set above slipped through.
  EXPECT_EQ(state.cars[0], CarState{});
  EXPECT_EQ(state.clock, 0.0f);
  EXPECT_EQ(state.bullets[0].position, (planar2::Vector{0.0f, 0.0f}));
  // The car in the scene is filled from the snapshot separately from state.cars, so its values are
  // checked as well.
  const rallox_logic::Car& shown = state.scene->players[0].car;
  EXPECT_EQ(shown.position, (planar2::Vector{0.0f, 0.0f}));
  EXPECT_EQ(shown.velocity, (planar2::Vector{0.0f, 0.0f}));
  EXPECT_TRUE(std::isfinite(shown.angle()));
  EXPECT_EQ(state.scene->players[0].race_time, 0.0f);
}

TEST(OnlineState, ReturnToLobbyClearsTheRaceAtOnce) {
  OnlineState state("room", "nick");
  const LeaderboardKey key{};
  // Fills each part of the state that a race can touch, so the checks below can tell what is
  // cleared from what is kept.
  deliver(state,
          {ServerMessage{ServerMessage::Lobby{{{"Ann", 0, true}}, 1, 0}}, ServerMessage{ServerMessage::RaceStarting{3}},
           snapshot({car_at(1, 1)}, 5.0f, {rallox_protocol::BulletState{}}, {GunEvent{GunEvent::Shot{0}}}),
           ServerMessage{ServerMessage::Results{{rallox_protocol::RaceResult{}}}},
           ServerMessage{ServerMessage::TimeRecorded{key, 1, true}},
           ServerMessage{ServerMessage::LeaderboardAnswer{key, {}}}, ServerMessage{ServerMessage::Notice{"hello"}}});
  state.update();
  // No update follows: the local state changes right away and does not wait for an answer. What
  // belongs to the race goes, while the player list, the leaderboard and the last text stay.
  state.return_to_lobby();
  EXPECT_EQ(state.phase, OnlinePhase::Lobby);
  EXPECT_TRUE(state.cars.empty());
  EXPECT_TRUE(state.bullets.empty());
  EXPECT_TRUE(state.gun_events.empty());
  EXPECT_TRUE(state.results.empty());
  EXPECT_TRUE(state.recorded.empty());
  EXPECT_FALSE(state.scene);
  EXPECT_FALSE(state.clock);
  EXPECT_EQ(state.lobby.size(), 1u);
  EXPECT_TRUE(state.leaderboard);
  EXPECT_EQ(state.error, "hello");
}

TEST(OnlineState, DisconnectWithoutAConnectionOnlyCloses) {
  OnlineState state("room", "nick");
  state.error = "kept";
  // With no connection to end, the phase still changes, and an earlier reason is kept so that it
  // can be shown afterwards.
  state.disconnect();
  EXPECT_EQ(state.phase, OnlinePhase::Closed);
  EXPECT_EQ(state.error, "kept");
}

// The limit is 256 bytes, and a character that would cross it is dropped whole. Of 86 three-byte
// characters 85 fit, which makes 255. After one leading letter 63 four-byte characters fit, so 1 +
// 252 = 253 bytes are kept.
TEST(ClientText, CutsAtTheLimitOnACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC";      // 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // 4 bytes
  auto repeat = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += piece;
    }
    return text;
  };
  struct Case {
    std::string text;
    // Number of bytes that remain, not of characters. The result has to be exactly that much of
    // the beginning of the text.
    std::size_t kept;
  };
  const Case cases[] = {
      {"", 0},
      {std::string(256, 'a'), 256},
      {std::string(300, 'a'), 256},
      {repeat(euro, 86), 255},
      {repeat(face, 64), 256},
      {repeat(face, 128), 256},
      {"a" + repeat(face, 64), 253},
      {"ab" + repeat(face, 64), 254},
      {std::string(300, '\x80'), 256},  // not text at all: cut at the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const auto cut = client_text(c.text).text;
    EXPECT_EQ(cut, c.text.substr(0, c.kept));
  }
}

// ---- Against the loopback server ----

struct Joined {
  // A connected state with the server's end of its connection. The server is declared first and so
  // destroyed last, after the session and the state that use it. The Join is still unread when the
  // constructor returns.
  TestServer server;
  OnlineState state{"Room", "Nick"};
  std::optional<testing::TestSession> session;

  // Returns once the client has the server's upgrade answer too: the connect runs on the
  // connection's thread, and a close before that only gives the connect up.
  Joined() {
    // GoogleTest's ASSERT macros cannot be used in a constructor, so the checks here are EXPECTs.
    // After a failure the test body still runs.
    state.connect(server.url());
    EXPECT_TRUE(state.connection) << state.error.value_or("");
    session = server.next_session();
    EXPECT_TRUE(session);
    EXPECT_TRUE(eventually([&] { return state.connection && state.connection->established(); }));
  }

  // Updates until `done` holds.
  template <class Done>
  bool until(Done done) {
    // The state changes only inside update(), so waiting without calling it would never end in
    // success. The condition is tested after each update.
    return eventually([&] {
      state.update();
      return done();
    });
  }
};

TEST(OnlineStateOnline, JoinsARoomAndFollowsTheLobby) {
  Joined joined;
  auto& session = *joined.session;
  EXPECT_EQ(session.receive(), (ClientMessage{ClientMessage::Join{{"Room"}, {"Nick"}}}));
  session.send(ServerMessage{ServerMessage::Joined{"hi", 1}});
  session.send(ServerMessage{ServerMessage::Lobby{{{"Nick", 0, false}, {"Ann", 2, true}}, 4, 1}});
  // The lobby message was sent after Joined, so once two players are listed the index and the
  // phase are set too.
  ASSERT_TRUE(joined.until([&] { return joined.state.lobby.size() == 2; }));
  EXPECT_EQ(joined.state.phase, OnlinePhase::Lobby);
  EXPECT_EQ(joined.state.my_index, 1);
  EXPECT_EQ(joined.state.track, 4u);
  EXPECT_EQ(joined.state.host, 1);

  joined.state.select_car(2);
  joined.state.select_track(5);
  joined.state.set_bots(3, 1);
  joined.state.set_weapons(true);
  joined.state.confirm_car();
  // Requests must arrive in the order of the calls, one message for each call.
  for (const ClientMessage& expected :
       {ClientMessage{ClientMessage::SelectCar{2}}, ClientMessage{ClientMessage::SelectTrack{5}},
        ClientMessage{ClientMessage::SetBots{3, 1}}, ClientMessage{ClientMessage::SetWeapons{true}},
        ClientMessage{ClientMessage::ConfirmCar{}}}) {
    EXPECT_EQ(session.receive(), expected);
  }
  session.send(ServerMessage{ServerMessage::NotHost{}});
  session.send(ServerMessage{ServerMessage::NotHost{}});
  session.send(ServerMessage{ServerMessage::Bots{3, 1}});
  session.send(ServerMessage{ServerMessage::Weapons{true}});
  // Weapons is the last message sent, so when it has taken effect the refusals and the computer
  // drivers before it have been applied as well.
  ASSERT_TRUE(joined.until([&] { return joined.state.weapons; }));
  EXPECT_EQ(joined.state.refusals, 2u);
  EXPECT_EQ(joined.state.bots, 3);
  EXPECT_EQ(joined.state.difficulty, 1);
}

TEST(OnlineStateOnline, RacesAndReturnsToTheLobby) {
  Joined joined;
  auto& session = *joined.session;
  // Takes the Join off the connection, so that the next message read is the request to start.
  ASSERT_TRUE(session.receive());
  session.send(ServerMessage{ServerMessage::Joined{"", 0}});
  // No update has run yet and the state does not know that it has joined. The request goes out all
  // the same: the state leaves it to the server to judge.
  joined.state.start_race();
  EXPECT_EQ(session.receive(), ClientMessage{ClientMessage::StartRace{}});
  session.send(ServerMessage{ServerMessage::RaceStarting{3}});
  ASSERT_TRUE(joined.until([&] { return joined.state.phase == OnlinePhase::Starting; }));
  for (int frame = 0; frame < 60; ++frame) {
    CarState car = car_at(100.0f + static_cast<float>(frame), 50.0f);
    car.race_time = static_cast<float>(frame) / 60.0f;
    session.send(snapshot({car}, 90.0f - static_cast<float>(frame) / 60.0f));
    if (frame == 30) {
      session.send(ServerMessage{ServerMessage::Notice{"halfway"}});
    }
    // Nothing calls update() inside this loop, so the phase is still Starting while the inputs go
    // out. The alternating fire value makes a lost or swapped input visible.
    joined.state.send_input(1.0f, -1.0f, 0.0f, frame % 2 == 0);
  }
  // The last of the 60 cars stands at 100 + 59 = 159, a whole number that a float holds exactly.
  // Seeing it means that all snapshots and the notice were applied.
  ASSERT_TRUE(joined.until([&] { return !joined.state.cars.empty() && joined.state.cars[0].x == 159.0f; }));
  EXPECT_EQ(joined.state.phase, OnlinePhase::Racing);
  EXPECT_EQ(joined.state.error, "halfway");
  EXPECT_EQ(joined.state.scene->players[0].car.position, (planar2::Vector{159.0f, 50.0f}));
  for (int frame = 0; frame < 60; ++frame) {
    EXPECT_EQ(session.receive(), (ClientMessage{ClientMessage::Input{1.0f, -1.0f, 0.0f, frame % 2 == 0}}));
  }

  session.send(ServerMessage{ServerMessage::Results{{rallox_protocol::RaceResult{0, "Nick", 1.0f, {1.0f}, true}}}});
  ASSERT_TRUE(joined.until([&] { return joined.state.phase == OnlinePhase::Results; }));
  // The phase changes on the spot and the request is sent as well. The lobby message that follows
  // fills in the players again.
  joined.state.return_to_lobby();
  EXPECT_EQ(joined.state.phase, OnlinePhase::Lobby);
  EXPECT_EQ(session.receive(), ClientMessage{ClientMessage::ReturnToLobby{}});
  session.send(ServerMessage{ServerMessage::Lobby{{{"Nick", 0, false}}, 0, 0}});
  // No lobby message was sent before, so one listed player can come from nowhere but this answer.
  ASSERT_TRUE(joined.until([&] { return joined.state.lobby.size() == 1; }));
  EXPECT_EQ(joined.state.phase, OnlinePhase::Lobby);
  EXPECT_TRUE(joined.state.connection->running());
}

TEST(OnlineStateOnline, RoomFullStaysTheReasonWhenTheServerThenCloses) {
  Joined joined;
  auto& session = *joined.session;
  session.send(ServerMessage{ServerMessage::RoomFull{}});
  session.close();
  ASSERT_TRUE(joined.until([&] { return !joined.state.connection->running(); }));
  // The reader may stop between the last update and the check that ended the wait. One more update
  // takes what it delivered at the very end.
  joined.state.update();
  EXPECT_EQ(joined.state.phase, OnlinePhase::Closed);
  EXPECT_EQ(joined.state.error, "Room is full");
}

TEST(OnlineStateOnline, RoomNotFound) {
  Joined joined;
  joined.session->send(ServerMessage{ServerMessage::RoomNotFound{}});
  ASSERT_TRUE(joined.until([&] { return joined.state.phase == OnlinePhase::Closed; }));
  EXPECT_EQ(joined.state.error, "Room not found");
}

// A connection that the server ends is an ordinary loss; one that the client ends for a fault of
// the server's shows that fault.
TEST(OnlineStateOnline, AnEndedConnectionClosesTheStateWithItsReason) {
  const struct {
    const char* name;
    // A plain function pointer is enough because the actions capture nothing.
    void (*act)(testing::TestSession&);
    std::string error;
  } cases[] = {
      {"close", [](testing::TestSession& session) { session.close(); }, "Connection lost"},
      {"reset", [](testing::TestSession& session) { session.reset(); }, "Connection lost"},
      {"text frame that is not UTF-8",
       [](testing::TestSession& session) {
         session.send_frame({0x81, 0x01, 0xFF});
       },
       "The WebSocket frame payload was not valid utf8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Joined joined;
    c.act(*joined.session);
    ASSERT_TRUE(joined.until([&] { return joined.state.phase == OnlinePhase::Closed; }));
    EXPECT_EQ(joined.state.error, c.error);
    // After an end that it did not ask for, the state still holds the stopped connection;
    // disconnect() is what drops it.
    EXPECT_FALSE(joined.state.connection->running());
  }
}

TEST(OnlineStateOnline, DisconnectSendsACloseFrameWithoutPayload) {
  Joined joined;
  // Set beforehand to show that leaving on purpose does not replace an earlier text.
  joined.state.error = "kept";
  joined.state.disconnect();
  EXPECT_FALSE(joined.state.connection);
  EXPECT_EQ(joined.state.phase, OnlinePhase::Closed);
  EXPECT_EQ(joined.state.error, "kept");
  // The server has to see the end of the connection before its record of the close frame is
  // complete.
  ASSERT_TRUE(joined.session->wait_ended());
  EXPECT_TRUE(joined.session->close_frame_seen());
  EXPECT_FALSE(joined.session->close_frame_had_payload());
}

TEST(OnlineStateOnline, LeaderboardQueriesWithoutJoiningARoom) {
  TestServer server;
  OnlineState state("", "");
  // Connects without joining: the first message the server reads below is the query, with no Join
  // before it.
  state.connect_for_queries(server.url());
  ASSERT_TRUE(state.connection) << state.error.value_or("");
  auto session = server.next_session();
  ASSERT_TRUE(session);
  const LeaderboardKey key{3, 2, false, rallox_protocol::TimeKind::RaceTime};
  state.query_leaderboard(key, 10);
  state.submit_time(key, "Nick", 75.5f);
  EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::QueryLeaderboard{key, 10}}));
  EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::SubmitTime{key, {"Nick"}, 75.5f}}));
  session->send(ServerMessage{ServerMessage::LeaderboardAnswer{key, {{"Ann", 70.0f}, {"Nick", 75.5f}}}});
  session->send(ServerMessage{ServerMessage::TimeRecorded{key, 2, true}});
  // The recorded time is sent after the leaderboard answer, so when it shows up the answer has
  // been applied too.
  ASSERT_TRUE(eventually([&] {
    state.update();
    return !state.recorded.empty();
  }));
  ASSERT_TRUE(state.leaderboard);
  EXPECT_EQ(state.leaderboard->entries.size(), 2u);
  EXPECT_EQ(state.recorded, (std::vector<RecordedTime>{{2, key, true}}));
  // The phase leaves Connecting with a Joined message, which a connection for queries never gets
  // here. Waiting for the lobby would not work for it.
  EXPECT_EQ(state.phase, OnlinePhase::Connecting);
}

TEST(OnlineStateOnline, LongNamesAreCutToWhatTheServerReads) {
  std::string room;
  // 128 characters of four bytes make 512, twice the limit, so exactly the first 64 characters
  // remain.
  for (int i = 0; i < 128; ++i) {
    room += "\xF0\x9F\x98\x80";
  }
  TestServer server;
  OnlineState state(room, "Nick");
  state.connect(server.url());
  auto session = server.next_session();
  ASSERT_TRUE(session);
  const auto join = session->receive();
  ASSERT_TRUE(join) << "the server refused the join";
  EXPECT_EQ(std::get<ClientMessage::Join>(join->value).room.text, room.substr(0, 256));
  // The name on a submitted time has the same limit as the room, so it is cut in the same way
  // before it is sent.
  state.submit_time({}, room, 1.0f);
  const auto submit = session->receive();
  ASSERT_TRUE(submit);
  EXPECT_EQ(std::get<ClientMessage::SubmitTime>(submit->value).name.text, room.substr(0, 256));
  // Both messages were decoded, so the cut text is one that the server can read.
  EXPECT_EQ(session->undecodable_count(), 0u);
}

// The connect itself fails on the connection's thread and is noticed by the next update; an
// address that does not parse fails at once.
TEST(OnlineStateOnline, AFailedConnectClosesWithTheReason) {
  OnlineState state("room", "nick");
  // Nothing listens on this port, so the attempt is turned down quickly and the test need not wait
  // for a time-out.
  state.connect("ws://127.0.0.1:" + std::to_string(testing::closed_port()) + "/ws");
  ASSERT_TRUE(eventually([&] {
    state.update();
    return state.phase != OnlinePhase::Connecting;
  }));
  EXPECT_EQ(state.phase, OnlinePhase::Closed);
  ASSERT_TRUE(state.error);
  EXPECT_NE(state.error->find("refused"), std::string::npos) << *state.error;
  ASSERT_TRUE(state.connection);
  EXPECT_FALSE(state.connection->running());
  const std::string reason = *state.error;
  // The failed connection is still there, and a further update sees its end again. The reason must
  // stay the same and not turn into a general one.
  state.update();
  EXPECT_EQ(state.error, reason);
  EXPECT_EQ(state.phase, OnlinePhase::Closed);

  // This scheme is rejected before a thread is started, so the result is there without an update
  // and the connection from the first attempt is gone.
  state.connect("wss://127.0.0.1:1/ws");
  EXPECT_FALSE(state.connection);
  EXPECT_EQ(state.phase, OnlinePhase::Closed);
  EXPECT_NE(state.error->find("wss"), std::string::npos);
}

TEST(OnlineStateOnline, ConnectingAgainEndsTheOldConnectionAndDropsItsMessages) {
  TestServer old_server;
  TestServer new_server;
  OnlineState state("room", "nick");
  state.connect(old_server.url());
  auto old_session = old_server.next_session();
  ASSERT_TRUE(old_session);
  for (int i = 0; i < 50; ++i) {
    old_session->send(ServerMessage{ServerMessage::Notice{"old"}});
  }
  // Waits until old messages really lie in the inbox and leaves them unapplied. Otherwise
  // connecting again might find nothing to drop and the test would prove nothing.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(state.inbox->mutex);
    return !state.inbox->messages.empty();
  }));

  state.connect(new_server.url());
  ASSERT_TRUE(state.connection);
  // Connecting to the new server must end the old connection itself, as nothing else in the test
  // does.
  EXPECT_TRUE(old_session->wait_ended());
  auto new_session = new_server.next_session();
  ASSERT_TRUE(new_session);
  new_session->send(ServerMessage{ServerMessage::Joined{"", 4}});
  ASSERT_TRUE(eventually([&] {
    state.update();
    return state.phase == OnlinePhase::Lobby;
  }));
  // One old notice reaching the state would have set this text, so its absence shows that the
  // waiting messages were dropped with their connection.
  EXPECT_FALSE(state.error);
  EXPECT_EQ(state.my_index, 4);
}

}  // namespace
}  // namespace rallox::online
