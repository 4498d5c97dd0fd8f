#pragma once

// The client side of one online game: opens the connection, sends the player's requests and
// inputs, and once per frame folds the server's messages into plain state that the menus, the
// lobby page, the race view and the results page read directly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rallox_logic/bullet.hpp"
#include "rallox_protocol/messages.hpp"
#include "rallox_protocol/records.hpp"

#include "online/connection.hpp"
#include "online/scene.hpp"

namespace rallox::online {

enum class OnlinePhase : std::uint8_t {
  Connecting = 0,
  Lobby = 1,
  Starting = 2,
  Racing = 3,
  Results = 4,
  Closed = 5,
};

struct Leaderboard {
  std::vector<rallox_protocol::LeaderboardEntry> entries;
  rallox_protocol::LeaderboardKey key;

  bool operator==(const Leaderboard&) const = default;
};

// The server's answer to one submitted time.
struct RecordedTime {
  std::optional<std::uint16_t> place;
  rallox_protocol::LeaderboardKey key;
  bool improved = false;

  bool operator==(const RecordedTime&) const = default;
};

inline constexpr std::string_view room_not_found_text = "Room not found";
inline constexpr std::string_view room_full_text = "Room is full";
inline constexpr std::string_view connection_lost_text = "Connection lost";

// A room name can hold up to four bytes per character, more than the server reads; the text is
// cut to the server's limit at the last whole character.
rallox_protocol::ClientText client_text(std::string_view text);

struct OnlineState {
  std::string room;
  std::string nickname;
  std::vector<rallox_protocol::LobbyPlayer> lobby;
  std::vector<rallox_protocol::CarState> cars;
  std::vector<rallox_protocol::RaceResult> results;
  std::vector<rallox_logic::Bullet> bullets;
  // Collected across snapshots until the user takes them.
  std::vector<rallox_protocol::GunEvent> gun_events;
  // Collected until the user takes them.
  std::vector<RecordedTime> recorded;
  std::optional<scene::OnlineScene> scene;
  std::optional<std::string> error;
  std::optional<Leaderboard> leaderboard;
  std::optional<float> clock;
  SharedInbox inbox;
  std::optional<Connection> connection;
  std::size_t track = 0;
  std::uint32_t refusals = 0;
  bool weapons = false;
  OnlinePhase phase = OnlinePhase::Connecting;
  std::uint8_t my_index = 0;
  std::uint8_t countdown = 0;
  std::uint8_t bots = 0;
  std::uint8_t difficulty = 0;
  std::uint8_t host = 0;

  OnlineState(std::string room, std::string nickname);

  // Joins `room` as `nickname` on the server at `url`, without waiting for the network: the
  // phase stays Connecting while the connection opens, and a connect that fails closes the state
  // with its reason at a later `update` (an address that does not parse, at once). A previous
  // connection is ended first, and whatever its reader left in the inbox is thrown away.
  void connect(std::string_view url);
  // The same without joining a room: for leaderboard queries and submissions only.
  void connect_for_queries(std::string_view url);

  void send(const rallox_protocol::ClientMessage& message);
  void select_car(std::uint8_t car);
  void select_track(std::uint8_t track_index);
  void set_weapons(bool on);
  void set_bots(std::uint8_t bot_count, std::uint8_t bot_difficulty);
  void start_race();
  void confirm_car();
  void send_input(float throttle, float steer, float strafe, bool fire);
  void submit_time(const rallox_protocol::LeaderboardKey& key, std::string_view name, float time);
  void query_leaderboard(const rallox_protocol::LeaderboardKey& key, std::uint8_t count);

  // Back to the lobby at once, without waiting for the server.
  void return_to_lobby();
  // Closes the connection with a close frame and leaves the state Closed.
  void disconnect();

  // Once per frame: applies the messages that arrived since the last call, in order, then
  // notices a connection that has ended.
  void update();

 private:
  void open(std::string_view url, std::optional<rallox_protocol::ClientMessage> first_message);
  void apply(rallox_protocol::ServerMessage& message);
  void apply_snapshot(rallox_protocol::ServerMessage::Snapshot& snapshot);
};

}  // namespace rallox::online
