/*
 * Gives every setting one interface for reading, changing, showing and saving, whatever its type.
 * Two helpers map an id to a pointer to its level or switch; an id that matches neither is treated
 * as the language. Levels that arrive through set, restore or cycle are snapped to the volume
 * steps, and normalize does the same for fields that were written directly. The stored text is
 * what restore reads back, while the display text is for people.
 */
#include "rallox_profile/settings.hpp"

#include "basis/float_text.hpp"
#include "basis/parse.hpp"
#include "basis/saturate.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace rallox_profile {

namespace {

// Indexed by the numeric value of SettingId, so the order must follow that enum.
constexpr std::array<std::string_view, 7> setting_keys{"music_volume", "effects_volume", "ambient_volume", "language",
                                                       "fullscreen",   "screen_shake",   "unlock_all"};

// Indexed by the numeric value of Language, and the reverse lookup casts the position back to the
// enum, so the order matters in both directions.
constexpr std::array<std::string_view, 6> language_keys{"de", "en", "fr", "es", "zh", "ja"};

constexpr SettingKind::Volume volume_control{};

// The nearest step of 0.1, computed in float so that nine steps are exactly 9 * 0.1f.
float snap_level(float value) {
  if (std::isnan(value)) return 0.0f;
  // Rounds to a whole number of steps first: 0.26 is 2.6 steps, which becomes 3 steps, or about
  // 0.3.
  const float snapped = std::round(value / volume_control.step) * volume_control.step;
  if (!(snapped > volume_control.min)) return volume_control.min;  // also turns -0 into 0
  if (snapped > volume_control.max) return volume_control.max;
  return snapped;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the first argument is folded, so the second must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower_ascii(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// Decimal numbers, plus the words inf, infinity and nan in any case; out-of-range numbers
// become infinite and end up clamped like any other level.
std::optional<float> parse_level(std::string_view text) {
  std::string_view word = text;
  float sign = 1.0f;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    if (word.front() == '-') sign = -1.0f;
    word.remove_prefix(1);
  }
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    return sign * std::numeric_limits<float>::infinity();
  }
  if (equals_ignoring_case(word, "nan")) return std::numeric_limits<float>::quiet_NaN();
  // Passes the original text, not the word with its sign removed, so a negative number keeps its
  // sign.
  return basis::parse_float(text, basis::Overflow::Infinite);
}

// The match is exact: "True" or "1" gives nullopt, and restore then leaves the switch unchanged.
std::optional<bool> parse_switch(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

}  // namespace

std::string_view key(SettingId id) { return setting_keys[static_cast<std::size_t>(id)]; }

SettingKind kind(SettingId id) {
  switch (id) {
    case SettingId::Language:
      return {SettingKind::Choice{language_labels}};
    case SettingId::Fullscreen:
    case SettingId::UnlockAll:
      return {SettingKind::Toggle{}};
    // The default covers the volumes and screen shake. A new setting of another type needs its own
    // case, or it would be presented as a volume.
    default:
      return {volume_control};
  }
}

std::string_view key(Language language) { return language_keys[static_cast<std::size_t>(language)]; }

std::optional<Language> language_from_key(std::string_view text) {
  for (std::size_t i = 0; i < language_keys.size(); ++i) {
    if (language_keys[i] == text) return static_cast<Language>(i);
  }
  return std::nullopt;
}

namespace {

// S may be const or not, and the returned pointer follows it, so one lookup serves both get and
// set. Null means that the id is not a level, which the callers use as their type test.
template <class S>
auto level_of(S& settings, SettingId id) -> decltype(&settings.music_volume) {
  switch (id) {
    case SettingId::MusicVolume:
      return &settings.music_volume;
    case SettingId::EffectsVolume:
      return &settings.effects_volume;
    case SettingId::AmbientVolume:
      return &settings.ambient_volume;
    case SettingId::ScreenShake:
      return &settings.screen_shake;
    default:
      return nullptr;
  }
}

template <class S>
auto switch_of(S& settings, SettingId id) -> decltype(&settings.fullscreen) {
  switch (id) {
    case SettingId::Fullscreen:
      return &settings.fullscreen;
    case SettingId::UnlockAll:
      return &settings.unlock_all;
    default:
      return nullptr;
  }
}

// Choice 0 stands for no chosen language, so each language sits one above its enum value. The enum
// value 0, with key "de", is choice 1.
std::size_t language_index(const std::optional<Language>& language) {
  return language ? static_cast<std::size_t>(*language) + 1 : 0;
}

}  // namespace

SettingValue Settings::get(SettingId id) const {
  if (const float* level = level_of(*this, id)) return SettingValue::Number{*level};
  if (const bool* on = switch_of(*this, id)) return SettingValue::Toggle{*on};
  return SettingValue::Choice{language_index(language)};
}

// A value whose alternative does not fit the setting is ignored. Levels are snapped on the way in.
void Settings::set(SettingId id, SettingValue value) {
  if (float* level = level_of(*this, id)) {
    if (const auto* number = std::get_if<SettingValue::Number>(&value.value)) {
      *level = snap_level(number->value);
    }
  } else if (bool* on = switch_of(*this, id)) {
    if (const auto* toggle = std::get_if<SettingValue::Toggle>(&value.value)) *on = toggle->on;
  } else if (const auto* choice = std::get_if<SettingValue::Choice>(&value.value)) {
    if (choice->index == 0)
      language.reset();
    else if (choice->index < language_labels.size())
      language = static_cast<Language>(choice->index - 1);
  }
}

// Moves to the next value and wraps at the end: levels return to the minimum, switches flip, and
// the language list returns to choice 0.
void Settings::cycle(SettingId id) {
  if (float* level = level_of(*this, id)) {
    const auto& v = volume_control;
    float stepped = *level + v.step;
    // The half step of tolerance keeps a rounding error in the sum from wrapping too early. With a
    // maximum of 1 and a step of 0.1, 0.9 goes to 1.0, and the next sum, 1.1, exceeds 1.05 and
    // wraps.
    if (stepped > v.max + v.step / 2.0f) stepped = v.min;
    set(id, SettingValue::Number{stepped});
  } else if (bool* on = switch_of(*this, id)) {
    *on = !*on;
  } else {
    set(id, SettingValue::Choice{(language_index(language) + 1) % language_labels.size()});
  }
}

// Each text here must stay readable by restore, including "auto" for a language that is not
// chosen.
std::string Settings::stored(SettingId id) const {
  const SettingValue value = get(id);
  if (const auto* number = std::get_if<SettingValue::Number>(&value.value)) {
    return basis::shortest_text(number->value);
  }
  if (const auto* toggle = std::get_if<SettingValue::Toggle>(&value.value)) {
    return toggle->on ? "true" : "false";
  }
  return language ? std::string{key(*language)} : std::string{"auto"};
}

std::string Settings::display(SettingId id) const {
  const SettingValue value = get(id);
  if (const auto* number = std::get_if<SettingValue::Number>(&value.value)) {
    // Rounding before the integer cast keeps a product just below a whole percent from being shown
    // one too low.
    return fmt::format("{}%", basis::saturating_cast<int>(std::round(number->value * 100.0f)));
  }
  if (const auto* toggle = std::get_if<SettingValue::Toggle>(&value.value)) {
    return toggle->on ? "On" : "Off";
  }
  return std::string{language_labels[language_index(language)]};
}

// Text that does not parse leaves the current value alone, so a bad entry costs only itself.
void Settings::restore(SettingId id, std::string_view text) {
  if (level_of(*this, id)) {
    if (auto number = parse_level(text)) set(id, SettingValue::Number{*number});
  } else if (bool* on = switch_of(*this, id)) {
    if (auto parsed = parse_switch(text)) *on = *parsed;
  } else if (text == "auto") {
    language.reset();
  } else if (auto chosen = language_from_key(text)) {
    language = *chosen;
  }
}

// The level fields can be assigned without going through set, so they are snapped again here, and
// the nested race and online settings are normalized too.
void Settings::normalize() {
  for (float* level : {&music_volume, &effects_volume, &ambient_volume, &screen_shake}) {
    *level = snap_level(*level);
  }
  race.normalize();
  online.normalize();
}

// Without a chosen language, detection runs on each call and its result is not written into the
// settings.
Language language(const Settings& settings) {
  return settings.language ? *settings.language : rallox_logic::detect_language();
}

// A language that is not chosen prints as "none" here, unlike the "auto" of the stored text, so
// this output is not meant for restore.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
  out << "Settings { music_volume: " << basis::shortest_text(s.music_volume)
      << ", effects_volume: " << basis::shortest_text(s.effects_volume)
      << ", ambient_volume: " << basis::shortest_text(s.ambient_volume)
      << ", language: " << (s.language ? key(*s.language) : std::string_view{"none"})
      << ", fullscreen: " << (s.fullscreen ? "true" : "false")
      << ", screen_shake: " << basis::shortest_text(s.screen_shake)
      << ", unlock_all: " << (s.unlock_all ? "true" : "false") << ", race: " << s.race << ", online: " << s.online
      << " }";
  return out;
}

}  // namespace rallox_profile
