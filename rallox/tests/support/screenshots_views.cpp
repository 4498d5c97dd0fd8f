// The course editor and the online views as shots. The online shots are not filled by hand: the
// game connects to the loopback game server of the online tests, which plays the server's part
// message by message, and the game's online state takes the messages in as it does every frame.

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rallox_logic/rules.hpp"

#include "app/actions.hpp"
#include "editor/editor.hpp"
#include "screenshots.hpp"
#include "test_server.hpp"

namespace rallox::game::screenshots {

namespace {

using EditKind = EditorCommand::Kind;
using online::OnlinePhase;
using rallox_protocol::CarState;
using rallox_protocol::Driver;
using rallox_protocol::LobbyPlayer;
using rallox_protocol::RaceResult;
using rallox_protocol::ServerMessage;

// ---- the editor ----

void editor_starter(Game& game) { open_editor(game); }

// The starter square with a cone on the racing line of its first straight and its last bend
// removed: the loop stays open, so the red line runs back to the start and the rules break.
void editor_invalid(Game& game) {
  open_editor(game);
  EditorState& editor = *game.editor;
  for (const EditorCommand& command : {EditorCommand{EditKind::AddItem}, EditorCommand{EditKind::Select, -1},
                                       EditorCommand{EditKind::Remove}, EditorCommand{EditKind::Select, -3}}) {
    editor.apply(command);
  }
}

// ---- online play through the loopback server ----

// The game joined to a room of the loopback server; the server's side is scripted by the shot.
class Room {
 public:
  explicit Room(Game& game) : game_(game) {
    game.scene = Scene::Online;
    game.online.state.emplace("Garage", "Ann");
    game.online.state->connect(server_.url());
    session_ = server_.next_session();
    // The join request comes first.
    if (session_) (void)session_->receive();
  }

  void send(const ServerMessage& message) {
    if (session_) session_->send(message);
  }

  // Lets the game take in messages, as its update does once a frame, until `done` holds; gives up
  // after the test server's waiting limit.
  template <class Done>
  void until(Done done) {
    const auto limit = std::chrono::steady_clock::now() + online::testing::wait_limit;
    while (!done(*game_.online.state) && std::chrono::steady_clock::now() < limit) {
      game_.online.state->update();
      std::this_thread::yield();
    }
  }

 private:
  Game& game_;
  online::testing::TestServer server_;
  std::optional<online::testing::TestSession> session_;
};

const std::vector<LobbyPlayer> room_players{{"Ann", 2, true}, {"Bo", 4, false}, {"Cyrille the Magnificent", 1, true}};

void join_lobby(Room& room) {
  room.send(ServerMessage{ServerMessage::Joined{"welcome", 0}});
  room.send(ServerMessage{ServerMessage::Lobby{room_players, 6, 0}});
  room.send(ServerMessage{ServerMessage::Bots{3, 2}});
  room.send(ServerMessage{ServerMessage::Weapons{true}});
  room.until([](const online::OnlineState& s) { return s.weapons; });
}

void online_lobby(Game& game) {
  Room room(game);
  join_lobby(room);
}

void online_countdown(Game& game) {
  Room room(game);
  join_lobby(room);
  room.send(ServerMessage{ServerMessage::RaceStarting{2}});
  room.until([](const online::OnlineState& s) { return s.phase == OnlinePhase::Starting; });
}

// Five cars one after the other along the course, the player's own car last so the others show
// ahead of it: the three players, then two computer drivers.
constexpr std::array<std::uint8_t, 5> race_cars{2, 4, 1, 3, 5};
constexpr std::array<Driver, 5> race_drivers{Driver::Human, Driver::Human, Driver::Human, Driver::Bot, Driver::Bot};

// The cars `frame` snapshots (1/60 s each) into the race, driving the course's centre line at
// 150 px/s and drifting a little, so that they leave marks.
std::vector<CarState> race_snapshot(const rallox_logic::rules::Centerline& line, int frame) {
  std::vector<CarState> cars;
  for (std::size_t j = 0; j < race_cars.size(); ++j) {
    const float distance = 200.0f + 40.0f * static_cast<float>(j) + 150.0f * static_cast<float>(frame) / 60.0f;
    const auto at = line.frame_at(distance);
    if (!at) continue;
    CarState car;
    car.car = race_cars[j];
    car.driver = race_drivers[j];
    car.x = at->point.x + (j % 2 == 0 ? -12.0f : 12.0f);
    car.y = at->point.y;
    car.angle = std::atan2(at->direction.y, at->direction.x);
    const planar2::Vector right{-at->direction.y, at->direction.x};
    car.velocity = {at->direction.x * 150.0f + right.x * 60.0f, at->direction.y * 150.0f + right.y * 60.0f};
    car.speed = 150.0f;
    car.damage = j == 1 ? 1.0f : 0.2f;
    car.wrecked = j == 1;
    car.laps = j == 3 ? 2 : 1;
    car.race_time = 41.5f + static_cast<float>(frame) / 60.0f;
    car.lap_time = 12.25f + static_cast<float>(frame) / 60.0f;
    cars.push_back(car);
  }
  return cars;
}

void online_race(Game& game) {
  Room room(game);
  join_lobby(room);
  room.send(ServerMessage{ServerMessage::RaceStarting{3}});
  // The first snapshot builds the race's scene on the lobby's course.
  room.send(ServerMessage{ServerMessage::Snapshot{{}, 78.6f, {}, {}}});
  room.until([](const online::OnlineState& s) { return s.scene.has_value(); });
  if (!game.online.state->scene) return;
  const rallox_logic::rules::Centerline line(game.online.state->scene->track);
  constexpr int frames = 40;
  for (int frame = 0; frame < frames; ++frame) {
    room.send(ServerMessage{ServerMessage::Snapshot{race_snapshot(line, frame), 78.6f - frame / 60.0f, {}, {}}});
  }
  room.until([](const online::OnlineState& s) {
    return !s.cars.empty() && s.cars[0].race_time >= 41.5f + (frames - 1) / 60.0f;
  });
  game.time = 5.0f;
}

void online_results(Game& game) {
  Room room(game);
  join_lobby(room);
  room.send(ServerMessage{ServerMessage::RaceStarting{3}});
  room.send(ServerMessage{ServerMessage::Results{{
      RaceResult{2, "Cyrille the Magnificent", 94.125f, {31.5f, 31.25f, 31.375f}, true},
      RaceResult{0, "Ann", 97.5f, {33.0f, 32.0f, 32.5f}, true},
      RaceResult{3, "Bot 1", 101.75f, {34.0f, 33.5f, 34.25f}, true},
      RaceResult{1, "Bo", 71.0f, {36.0f, 35.0f}, false},
  }}});
  room.send(ServerMessage{ServerMessage::Notice{"Bo left the room"}});
  room.until([](const online::OnlineState& s) { return s.error.has_value(); });
}

constexpr std::array<Shot, 6> view_shot_list{{
    {"editor_starter", "the course editor on its starter square: map, side panel, key help", editor_starter},
    {"editor_invalid", "an open loop with a cone on the line: red closing line and the broken rules", editor_invalid},
    {"online_lobby", "the online lobby from the loopback server: three of four seats, host settings", online_lobby},
    {"online_countdown", "the countdown number while the server starts the race", online_countdown},
    {"online_race", "an online race: own car, heads-up panel, standings with two bots, clock", online_race},
    {"online_results", "online results with one driver who did not finish and the server's notice", online_results},
}};

}  // namespace

std::span<const Shot> view_shots() { return view_shot_list; }

}  // namespace rallox::game::screenshots
