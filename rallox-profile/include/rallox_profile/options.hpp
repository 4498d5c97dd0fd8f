#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace rallox_profile {

enum class Difficulty : std::uint8_t { Easy = 0, Medium = 1, Hard = 2 };
enum class Weather : std::uint8_t { Day = 0, Night = 1, Rain = 2 };
enum class Damage : std::uint8_t { Off = 0, Respawn = 1, Permanent = 2 };
enum class Direction : std::uint8_t { Forward = 0, Reverse = 1 };
enum class ModeKind : std::uint8_t { SingleRace = 0, Cup = 1, Derby = 2, TimeTrial = 3 };

// The file key of each variant ("medium", "time_trial", ...).
std::string_view key(Difficulty value);
std::string_view key(Weather value);
std::string_view key(Damage value);
std::string_view key(Direction value);
std::string_view key(ModeKind value);

// The variant name used in debug texts ("Medium", "TimeTrial", ...).
std::string_view name(Difficulty value);
std::string_view name(Weather value);
std::string_view name(Damage value);
std::string_view name(Direction value);
std::string_view name(ModeKind value);

// The following variant in index order; the last wraps to the first.
Difficulty next(Difficulty value);
Weather next(Weather value);
Damage next(Damage value);
Direction next(Direction value);
ModeKind next(ModeKind value);

template <class E>
requires std::is_enum_v<E>
constexpr std::uint8_t index(E value) { return static_cast<std::uint8_t>(value); }

// The variant whose key equals `text` exactly (lower case, no spaces).
template <class E>
std::optional<E> from_key(std::string_view text);
template <>
std::optional<Difficulty> from_key<Difficulty>(std::string_view text);
template <>
std::optional<Weather> from_key<Weather>(std::string_view text);
template <>
std::optional<Damage> from_key<Damage>(std::string_view text);
template <>
std::optional<Direction> from_key<Direction>(std::string_view text);
template <>
std::optional<ModeKind> from_key<ModeKind>(std::string_view text);

// A (file key, file text) pair as the profile writer emits it.
using OptionEntry = std::pair<std::string_view, std::string>;

struct RaceOptions {
  std::uint32_t bots = 0;
  Difficulty difficulty = Difficulty::Medium;
  std::optional<std::uint32_t> laps;  // absent: every course keeps its own lap count
  Weather weather = Weather::Day;
  Damage damage = Damage::Respawn;
  bool ghost = false;
  bool weapons = false;
  Direction direction = Direction::Forward;
  ModeKind mode = ModeKind::SingleRace;

  static constexpr std::uint32_t max_bots = 7;
  static constexpr std::uint32_t max_laps = 10;

  std::array<OptionEntry, 9> entries() const;
  // Sets one field from its file text; an unknown key or a text that does not fit changes nothing.
  void restore(std::string_view key, std::string_view text);
  void normalize();

  bool operator==(const RaceOptions&) const = default;
};

struct OnlineOptions {
  static constexpr std::string_view default_server_url = "ws://127.0.0.1:3030/ws";
  static constexpr std::string_view default_room = "default";
  static constexpr std::string_view default_nickname = "Player";
  static constexpr std::size_t server_url_limit = 128;
  static constexpr std::size_t room_limit = 128;
  static constexpr std::size_t nickname_limit = 32;

  std::string server_url{default_server_url};
  std::string room{default_room};
  std::string nickname{default_nickname};

  std::array<OptionEntry, 3> entries() const;
  // Sets one field to its cleaned text unless that comes out empty.
  void restore(std::string_view key, std::string_view text);
  // Cleans every field; a field that comes out empty takes its default.
  void normalize();

  bool operator==(const OnlineOptions&) const = default;
};

// Drops control characters (U+0000-U+001F, U+007F-U+009F), keeps the first `limit` scalar values
// of what remains, then trims Unicode white space. Invalid UTF-8 comes out as U+FFFD.
std::string clean(std::string_view text, std::size_t limit);

std::ostream& operator<<(std::ostream& out, Difficulty value);
std::ostream& operator<<(std::ostream& out, Weather value);
std::ostream& operator<<(std::ostream& out, Damage value);
std::ostream& operator<<(std::ostream& out, Direction value);
std::ostream& operator<<(std::ostream& out, ModeKind value);
std::ostream& operator<<(std::ostream& out, const RaceOptions& options);
std::ostream& operator<<(std::ostream& out, const OnlineOptions& options);

}  // namespace rallox_profile
