/*
 * Turns race and online options into profile file text and back. A small table per enum holds the
 * file word and the printed name of its values, and the key, name, next and from_key functions are
 * lookups in these tables. Restoring takes one field with its text and leaves the field alone when
 * the text does not fit. Normalizing then brings the numbers into range and replaces empty online
 * texts by their defaults.
 */
#include "rallox_profile/options.hpp"

#include "basis/parse.hpp"
#include "basis/utf8.hpp"

#include <algorithm>
#include <ostream>
#include <span>
#include <type_traits>

namespace rallox_profile {

namespace {

// `key` is written to the profile file, so changing one makes older files lose that choice; `name`
// is what the stream operators print.
struct VariantText {
  std::string_view key;
  std::string_view name;
};

// Rows must stand in the numeric order of the enum: lookups index by the value, and reading a key
// casts the row number back to the enum.
constexpr std::array<VariantText, 3> difficulty_texts{{{"easy", "Easy"}, {"medium", "Medium"}, {"hard", "Hard"}}};
constexpr std::array<VariantText, 3> weather_texts{{{"day", "Day"}, {"night", "Night"}, {"rain", "Rain"}}};
constexpr std::array<VariantText, 3> damage_texts{{{"off", "Off"}, {"respawn", "Respawn"}, {"permanent", "Permanent"}}};
constexpr std::array<VariantText, 2> direction_texts{{{"forward", "Forward"}, {"reverse", "Reverse"}}};
constexpr std::array<VariantText, 4> mode_texts{
    {{"single_race", "SingleRace"}, {"cup", "Cup"}, {"derby", "Derby"}, {"time_trial", "TimeTrial"}}};

// The last branch catches every type not named above it, so a further enum needs its own branch or
// it would get the mode texts.
template <class E>
constexpr std::span<const VariantText> texts_of() {
  if constexpr (std::is_same_v<E, Difficulty>)
    return difficulty_texts;
  else if constexpr (std::is_same_v<E, Weather>)
    return weather_texts;
  else if constexpr (std::is_same_v<E, Damage>)
    return damage_texts;
  else if constexpr (std::is_same_v<E, Direction>)
    return direction_texts;
  else
    return mode_texts;
}

template <class E>
std::optional<E> variant_from_key(std::string_view text) {
  const auto table = texts_of<E>();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The row number is the enum value: "night" is row 1 of the weather table and gives the
    // weather with value 1. The match is exact, so "Night" gives none.
    if (table[i].key == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <class E>
E next_variant(E value) {
  const auto count = texts_of<E>().size();
  // The remainder wraps the last value to the first: of three values, 2 goes to (2 + 1) % 3 = 0.
  // With two directions this is a plain switch.
  return static_cast<E>((static_cast<std::size_t>(value) + 1) % count);
}

// Exactly these two words count; "True" or "1" gives none, and the caller keeps its old value.
std::optional<bool> bool_from_text(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Gives 1 for 0, so a lap count that is set but zero does not survive a restore or a normalize.
std::uint32_t clamp_laps(std::uint32_t laps) { return laps == 0 ? 1 : std::min(laps, RaceOptions::max_laps); }

// Covers the control characters below the blank, DEL and the block from 0x80 to 0x9F. Line breaks
// are among them, and one inside a name would split its entry in the line-based profile file.
bool is_dropped_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// The table access has no range check, so the value must be a real enumerator. `from_key` and
// `next` only give values that have a row.
std::string_view key(Difficulty value) { return difficulty_texts[index(value)].key; }
std::string_view key(Weather value) { return weather_texts[index(value)].key; }
std::string_view key(Damage value) { return damage_texts[index(value)].key; }
std::string_view key(Direction value) { return direction_texts[index(value)].key; }
std::string_view key(ModeKind value) { return mode_texts[index(value)].key; }

std::string_view name(Difficulty value) { return difficulty_texts[index(value)].name; }
std::string_view name(Weather value) { return weather_texts[index(value)].name; }
std::string_view name(Damage value) { return damage_texts[index(value)].name; }
std::string_view name(Direction value) { return direction_texts[index(value)].name; }
std::string_view name(ModeKind value) { return mode_texts[index(value)].name; }

Difficulty next(Difficulty value) { return next_variant(value); }
Weather next(Weather value) { return next_variant(value); }
Damage next(Damage value) { return next_variant(value); }
Direction next(Direction value) { return next_variant(value); }
ModeKind next(ModeKind value) { return next_variant(value); }

// These are specializations rather than overloads because the enum appears only in the return
// type, where an argument could not select it.
template <>
std::optional<Difficulty> from_key<Difficulty>(std::string_view text) {
  return variant_from_key<Difficulty>(text);
}
template <>
std::optional<Weather> from_key<Weather>(std::string_view text) {
  return variant_from_key<Weather>(text);
}
template <>
std::optional<Damage> from_key<Damage>(std::string_view text) {
  return variant_from_key<Damage>(text);
}
template <>
std::optional<Direction> from_key<Direction>(std::string_view text) {
  return variant_from_key<Direction>(text);
}
template <>
std::optional<ModeKind> from_key<ModeKind>(std::string_view text) {
  return variant_from_key<ModeKind>(text);
}

// The field names here must match those tested in `restore`, or a saved option is ignored at the
// next load.
std::array<OptionEntry, 9> RaceOptions::entries() const {
  return {{
      {"bots", std::to_string(bots)},
      {"difficulty", std::string{key(difficulty)}},
      {"laps", laps ? std::to_string(*laps) : std::string{"default"}},
      {"weather", std::string{key(weather)}},
      {"damage", std::string{key(damage)}},
      {"ghost", bool_text(ghost)},
      {"weapons", bool_text(weapons)},
      {"direction", std::string{key(direction)}},
      {"mode", std::string{key(mode)}},
  }};
}

void RaceOptions::restore(std::string_view field, std::string_view text) {
  if (field == "bots") {
    // A number above the limit is lowered to it, while a text that does not parse leaves the count
    // unchanged.
    if (auto n = basis::parse_int<std::uint32_t>(text)) bots = std::min(*n, max_bots);
  } else if (field == "laps") {
    // "default" is the file's word for an absent lap count and restores that state. It is tested
    // before the number, because it would not parse as one.
    if (text == "default") {
      laps.reset();
    } else if (auto n = basis::parse_int<std::uint32_t>(text)) {
      laps = clamp_laps(*n);
    }
  } else if (field == "difficulty") {
    if (auto v = from_key<Difficulty>(text)) difficulty = *v;
  } else if (field == "weather") {
    if (auto v = from_key<Weather>(text)) weather = *v;
  } else if (field == "damage") {
    if (auto v = from_key<Damage>(text)) damage = *v;
  } else if (field == "direction") {
    if (auto v = from_key<Direction>(text)) direction = *v;
  } else if (field == "mode") {
    if (auto v = from_key<ModeKind>(text)) mode = *v;
  } else if (field == "ghost") {
    if (auto v = bool_from_text(text)) ghost = *v;
  } else if (field == "weapons") {
    if (auto v = bool_from_text(text)) weapons = *v;
  }
}

void RaceOptions::normalize() {
  bots = std::min(bots, max_bots);
  // An absent count stays absent; clamping it would turn the default into a fixed number.
  if (laps) laps = clamp_laps(*laps);
}

std::array<OptionEntry, 3> OnlineOptions::entries() const {
  return {{{"server_url", server_url}, {"room", room}, {"nickname", nickname}}};
}

void OnlineOptions::restore(std::string_view field, std::string_view text) {
  auto assign = [&](std::string& target, std::size_t limit) {
    std::string cleaned = clean(text, limit);
    // A text with nothing left after cleaning, such as blanks alone, keeps the earlier value
    // instead of erasing it.
    if (!cleaned.empty()) target = std::move(cleaned);
  };
  if (field == "server_url")
    assign(server_url, server_url_limit);
  else if (field == "room")
    assign(room, room_limit);
  else if (field == "nickname")
    assign(nickname, nickname_limit);
}

void OnlineOptions::normalize() {
  auto tidy = [](std::string& target, std::size_t limit, std::string_view fallback) {
    target = clean(target, limit);
    // Unlike in `restore`, the target itself was just cleaned, so there is no earlier value to
    // keep and the default steps in. Text that was already cleaned comes through unchanged, so
    // normalizing twice does no harm.
    if (target.empty()) target = fallback;
  };
  tidy(server_url, server_url_limit, default_server_url);
  tidy(room, room_limit, default_room);
  tidy(nickname, nickname_limit, default_nickname);
}

// The limit counts decoded characters, not bytes: "日本" uses 2 of it although it takes 6 bytes.
// With a limit of 5, "  abcdef" is cut to "  abc" and then trimmed to "abc".
std::string clean(std::string_view text, std::size_t limit) {
  std::string kept;
  std::size_t count = 0;
  // The cut comes before the trim, so leading blanks count against the limit.
  for (char32_t c : basis::decode_utf8_lossy(text)) {
    // Dropped before the count is compared, so control characters do not use up the limit.
    if (is_dropped_control(c)) continue;
    if (count == limit) break;
    basis::append_utf8(kept, c);
    ++count;
  }
  return std::string{basis::trim_white_space(kept)};
}

std::ostream& operator<<(std::ostream& out, Difficulty value) { return out << name(value); }
std::ostream& operator<<(std::ostream& out, Weather value) { return out << name(value); }
std::ostream& operator<<(std::ostream& out, Damage value) { return out << name(value); }
std::ostream& operator<<(std::ostream& out, Direction value) { return out << name(value); }
std::ostream& operator<<(std::ostream& out, ModeKind value) { return out << name(value); }

// For reading by people, not for the file: absent laps print as "none" here, where the file says
// "default".
std::ostream& operator<<(std::ostream& out, const RaceOptions& o) {
  out << "RaceOptions { bots: " << o.bots << ", difficulty: " << o.difficulty << ", laps: ";
  if (o.laps)
    out << *o.laps;
  else
    out << "none";
  return out << ", weather: " << o.weather << ", damage: " << o.damage << ", ghost: " << bool_text(o.ghost)
             << ", weapons: " << bool_text(o.weapons) << ", direction: " << o.direction << ", mode: " << o.mode << " }";
}

std::ostream& operator<<(std::ostream& out, const OnlineOptions& o) {
  return out << "OnlineOptions { server_url: \"" << o.server_url << "\", room: \"" << o.room << "\", nickname: \""
             << o.nickname << "\" }";
}

}  // namespace rallox_profile
