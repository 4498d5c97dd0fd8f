#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "wirepack/error.hpp"

#include "rallox_protocol/records.hpp"

namespace rallox_protocol {

// The client messages, each complete before the variant of ClientMessage holds it.
namespace client_message {

struct Join {
  ClientText room;
  ClientText nickname;
  bool operator==(const Join&) const = default;
};

struct SetBots {
  std::uint8_t bots = 0;
  std::uint8_t difficulty = 0;
  bool operator==(const SetBots&) const = default;
};

struct SubmitTime {
  LeaderboardKey key;
  ClientText name;
  float time = 0.0f;
  bool operator==(const SubmitTime&) const = default;
};

struct QueryLeaderboard {
  LeaderboardKey key;
  std::uint8_t count = 0;  // entries wanted
  bool operator==(const QueryLeaderboard&) const = default;
};

struct SelectCar {
  std::uint8_t car = 0;
  bool operator==(const SelectCar&) const = default;
};

struct ConfirmCar {
  bool operator==(const ConfirmCar&) const = default;
};

struct SelectTrack {
  std::uint8_t track = 0;
  bool operator==(const SelectTrack&) const = default;
};

struct SetWeapons {
  bool on = false;
  bool operator==(const SetWeapons&) const = default;
};

struct StartRace {
  bool operator==(const StartRace&) const = default;
};

// The driver's controls as sampled: throttle 1.0 forward, -0.6 reverse or brake, 0 idle;
// steer and strafe -1, 0 or 1; fire while the fire control is held.
struct Input {
  float throttle = 0.0f;
  float steer = 0.0f;
  float strafe = 0.0f;
  bool fire = false;
  bool operator==(const Input&) const = default;
};

struct ReturnToLobby {
  bool operator==(const ReturnToLobby&) const = default;
};

// Never built by the game; both codecs know its form.
struct Reserved {
  bool operator==(const Reserved&) const = default;
};

}  // namespace client_message

// Client to server. The alternative's index in `value` is the message's tag on the wire.
struct ClientMessage {
  using Join = client_message::Join;
  using SetBots = client_message::SetBots;
  using SubmitTime = client_message::SubmitTime;
  using QueryLeaderboard = client_message::QueryLeaderboard;
  using SelectCar = client_message::SelectCar;
  using ConfirmCar = client_message::ConfirmCar;
  using SelectTrack = client_message::SelectTrack;
  using SetWeapons = client_message::SetWeapons;
  using StartRace = client_message::StartRace;
  using Input = client_message::Input;
  using ReturnToLobby = client_message::ReturnToLobby;
  using Reserved = client_message::Reserved;

  using Variant = std::variant<Join, SetBots, SubmitTime, QueryLeaderboard, SelectCar, ConfirmCar, SelectTrack,
                               SetWeapons, StartRace, Input, ReturnToLobby, Reserved>;
  Variant value;

  bool operator==(const ClientMessage&) const = default;
};

// The server messages, each complete before the variant of ServerMessage holds it.
namespace server_message {

struct Joined {
  std::string note;
  std::uint8_t index = 0;  // own player index
  bool operator==(const Joined&) const = default;
};

struct Lobby {
  std::vector<LobbyPlayer> players;
  std::uint8_t track = 0;
  std::uint8_t host = 0;  // index of the host player
  bool operator==(const Lobby&) const = default;
};

// A host-only request was refused.
struct NotHost {
  bool operator==(const NotHost&) const = default;
};

struct YourIndex {
  std::uint8_t index = 0;
  bool operator==(const YourIndex&) const = default;
};

struct Bots {
  std::uint8_t bots = 0;
  std::uint8_t difficulty = 0;
  bool operator==(const Bots&) const = default;
};

struct Weapons {
  bool on = false;
  bool operator==(const Weapons&) const = default;
};

// The answer to a SubmitTime: the time's place on that board, if it has one.
struct TimeRecorded {
  LeaderboardKey key;
  std::optional<std::uint16_t> place;
  bool improved = false;
  bool operator==(const TimeRecorded&) const = default;
};

struct LeaderboardAnswer {
  LeaderboardKey key;
  std::vector<LeaderboardEntry> entries;
  bool operator==(const LeaderboardAnswer&) const = default;
};

struct RoomNotFound {
  bool operator==(const RoomNotFound&) const = default;
};

struct RoomFull {
  bool operator==(const RoomFull&) const = default;
};

struct RaceStarting {
  std::uint8_t countdown = 0;
  bool operator==(const RaceStarting&) const = default;
};

struct Snapshot {
  std::vector<CarState> cars;
  std::optional<float> clock;  // seconds
  std::vector<BulletState> bullets;
  std::vector<GunEvent> events;
  bool operator==(const Snapshot&) const = default;
};

// Ignored by the game; only its form is fixed.
struct Reserved12 {
  std::uint8_t byte = 0;
  float value = 0.0f;
  bool operator==(const Reserved12&) const = default;
};

struct Results {
  std::vector<RaceResult> results;
  bool operator==(const Results&) const = default;
};

// Ignored by the game; only its form is fixed.
struct Reserved14 {
  std::uint8_t byte = 0;
  bool operator==(const Reserved14&) const = default;
};

struct Notice {
  std::string message;
  bool operator==(const Notice&) const = default;
};

}  // namespace server_message

// Server to client. The alternative's index in `value` is the message's tag on the wire.
struct ServerMessage {
  using Joined = server_message::Joined;
  using Lobby = server_message::Lobby;
  using NotHost = server_message::NotHost;
  using YourIndex = server_message::YourIndex;
  using Bots = server_message::Bots;
  using Weapons = server_message::Weapons;
  using TimeRecorded = server_message::TimeRecorded;
  using LeaderboardAnswer = server_message::LeaderboardAnswer;
  using RoomNotFound = server_message::RoomNotFound;
  using RoomFull = server_message::RoomFull;
  using RaceStarting = server_message::RaceStarting;
  using Snapshot = server_message::Snapshot;
  using Reserved12 = server_message::Reserved12;
  using Results = server_message::Results;
  using Reserved14 = server_message::Reserved14;
  using Notice = server_message::Notice;

  using Variant = std::variant<Joined, Lobby, NotHost, YourIndex, Bots, Weapons, TimeRecorded, LeaderboardAnswer,
                               RoomNotFound, RoomFull, RaceStarting, Snapshot, Reserved12, Results, Reserved14, Notice>;
  Variant value;

  bool operator==(const ServerMessage&) const = default;
};

// One message is one binary WebSocket message: the 8-byte tag, then the fields. Decoders read
// exactly one message from the front of `bytes` and never look at what follows it.
std::vector<std::uint8_t> encode_client(const ClientMessage& message);
wirepack::Result<ServerMessage> decode_server(std::span<const std::uint8_t> bytes);

// The server's half of the same format.
wirepack::Result<ClientMessage> decode_client(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_server(const ServerMessage& message);

}  // namespace rallox_protocol
