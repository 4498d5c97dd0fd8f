#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rallox_protocol {

// A text that a client supplies. Readers refuse one longer than this many bytes; writers send
// whatever they hold, so an over-long text is refused by the peer rather than cut short.
inline constexpr std::size_t client_text_limit = 256;

// What one server message may hold at most. A message beyond these is refused as invalid data:
// everything in it would be kept and drawn every frame, and no real room comes near them.
inline constexpr std::size_t max_server_text_bytes = 4096;
inline constexpr std::size_t max_lobby_players = 64;
inline constexpr std::size_t max_snapshot_cars = 64;
inline constexpr std::size_t max_snapshot_bullets = 4096;
inline constexpr std::size_t max_snapshot_events = 4096;
inline constexpr std::size_t max_results = 64;
inline constexpr std::size_t max_result_laps = 256;
inline constexpr std::size_t max_leaderboard_entries = 256;

// Which time a leaderboard ranks.
enum class TimeKind : std::uint8_t { RaceTime = 0, BestLap = 1 };

struct LeaderboardKey {
  std::uint8_t track = 0;  // built-in course index 0 to 11
  std::uint8_t car = 0;    // car variant 0 to 5
  bool reversed = false;
  TimeKind kind = TimeKind::RaceTime;

  bool operator==(const LeaderboardKey&) const = default;
};

// A room name, nickname or leaderboard name as a client sends it.
struct ClientText {
  std::string text;

  static ClientText from(std::string_view text) { return ClientText{std::string(text)}; }

  bool operator==(const ClientText&) const = default;
};

// Who steers a car.
enum class Driver : std::uint8_t { Human = 0, Bot = 1 };

// One car of a snapshot.
struct CarState {
  std::uint8_t car = 0;  // car variant 0 to 5
  Driver driver = Driver::Human;
  float drift = 0.0f;  // seconds spent drifting
  float x = 0.0f;
  float y = 0.0f;
  float angle = 0.0f;               // heading, radians
  std::array<float, 2> velocity{};  // pixels per second
  float speed = 0.0f;               // pixels per second
  float damage = 0.0f;              // 0 to 1
  bool wrecked = false;
  bool boosting = false;
  std::uint32_t laps = 0;  // completed laps
  bool finished = false;
  float lap_time = 0.0f;   // running time of the current lap, seconds
  float race_time = 0.0f;  // seconds

  bool operator==(const CarState&) const = default;
};

// One bullet in flight. Its velocity travels in eighths of a pixel per second as two 16-bit
// integers, which keeps a snapshot of many bullets small.
struct BulletState {
  float x = 0.0f;
  float y = 0.0f;
  std::array<std::int16_t, 2> velocity_eighths{};

  BulletState() = default;
  // Each velocity component × 8, rounded half away from zero and clamped to 16 bits; NaN gives 0.
  BulletState(std::array<float, 2> position, std::array<float, 2> velocity);

  // Pixels per second.
  std::array<float, 2> velocity() const;

  bool operator==(const BulletState&) const = default;
};

// The two weapon events of a snapshot, defined apart from GunEvent so that each is complete
// before the variant that holds them.
namespace gun_event {

struct Shot {
  std::uint8_t shooter = 0;  // player index that fired
  bool operator==(const Shot&) const = default;
};

struct Hit {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  bool operator==(const Hit&) const = default;
};

}  // namespace gun_event

// One weapon event of a snapshot.
struct GunEvent {
  using Shot = gun_event::Shot;
  using Hit = gun_event::Hit;

  std::variant<Shot, Hit> value;

  bool operator==(const GunEvent&) const = default;
};

// One entry of the room's lobby.
struct LobbyPlayer {
  std::string name;
  std::uint8_t car = 0;  // car variant
  bool ready = false;

  bool operator==(const LobbyPlayer&) const = default;
};

struct LeaderboardEntry {
  std::string name;
  float time = 0.0f;  // seconds

  bool operator==(const LeaderboardEntry&) const = default;
};

// One line of a race's results.
struct RaceResult {
  std::uint8_t index = 0;  // player index in the race
  std::string name;
  float total = 0.0f;       // race time, seconds
  std::vector<float> laps;  // lap times in order
  bool finished = false;    // false: did not finish

  bool operator==(const RaceResult&) const = default;
};

}  // namespace rallox_protocol
