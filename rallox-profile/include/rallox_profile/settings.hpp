#pragma once

#include "rallox_profile/options.hpp"

#include "rallox_logic/lang.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace rallox_profile {

using rallox_logic::Language;

// The seven settings stored in the profile file, in file order.
enum class SettingId : std::uint8_t {
  MusicVolume = 0,
  EffectsVolume = 1,
  AmbientVolume = 2,
  Language = 3,
  Fullscreen = 4,
  ScreenShake = 5,
  UnlockAll = 6,
};

inline constexpr std::array<SettingId, 7> all_setting_ids{
    SettingId::MusicVolume, SettingId::EffectsVolume, SettingId::AmbientVolume, SettingId::Language,
    SettingId::Fullscreen,  SettingId::ScreenShake,   SettingId::UnlockAll};

// "Auto" followed by the six languages by their own names, in language order.
inline constexpr std::array<std::string_view, 7> language_labels{"Auto",    "Deutsch", "English", "Français",
                                                                 "Español", "中文",    "日本語"};

// The kind of control a setting is changed with.
struct SettingKind {
  struct Volume {
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.1f;
    bool operator==(const Volume&) const = default;
  };
  struct Toggle {
    bool operator==(const Toggle&) const = default;
  };
  struct Choice {
    std::span<const std::string_view> labels;
    bool operator==(const Choice& other) const {
      return labels.data() == other.labels.data() && labels.size() == other.labels.size();
    }
  };

  std::variant<Volume, Toggle, Choice> control;

  bool operator==(const SettingKind&) const = default;
};

// The value of one setting as read and written by `Settings::get` and `Settings::set`.
struct SettingValue {
  struct Number {
    float value = 0.0f;
    bool operator==(const Number&) const = default;
  };
  struct Toggle {
    bool on = false;
    bool operator==(const Toggle&) const = default;
  };
  // An index into the language labels: 0 is automatic, 1 to 6 the languages.
  struct Choice {
    std::size_t index = 0;
    bool operator==(const Choice&) const = default;
  };

  std::variant<Number, Toggle, Choice> value;

  SettingValue(Number v) : value(v) {}
  SettingValue(Toggle v) : value(v) {}
  SettingValue(Choice v) : value(v) {}

  bool operator==(const SettingValue&) const = default;
};

// The profile file word of a setting ("music_volume", ...).
std::string_view key(SettingId id);
SettingKind kind(SettingId id);

// The profile key of a language ("de", "en", "fr", "es", "zh", "ja").
std::string_view key(Language language);
// The language of an exact two-character key; anything else gives none.
std::optional<Language> language_from_key(std::string_view text);

struct Settings {
  float music_volume = 1.0f;
  float effects_volume = 1.0f;
  float ambient_volume = 1.0f;
  std::optional<Language> language;  // absent: taken from the environment
  bool fullscreen = false;
  float screen_shake = 1.0f;
  bool unlock_all = false;  // every track and car counts as unlocked
  RaceOptions race;
  OnlineOptions online;

  SettingValue get(SettingId id) const;
  // Stores a value of the id's variant; other variants are ignored. Levels are rounded to steps
  // of 0.1 and clamped to 0..1 (NaN gives 0); a language index above 6 is ignored.
  void set(SettingId id, SettingValue value);
  // One step forward: a level by 0.1 wrapping past 1 to 0, a switch inverted, the language to
  // the next label.
  void cycle(SettingId id);
  // The profile file text of a setting.
  std::string stored(SettingId id) const;
  // The menu text of a setting ("90%", "On", "Deutsch").
  std::string display(SettingId id) const;
  // Sets a setting from its profile file text; a text that does not fit changes nothing.
  void restore(SettingId id, std::string_view text);
  // Brings the levels back onto their steps and the race and online options into range.
  void normalize();

  bool operator==(const Settings&) const = default;
};

// The chosen language, or the environment's one when the setting is automatic.
Language language(const Settings& settings);

std::ostream& operator<<(std::ostream& out, const Settings& settings);

}  // namespace rallox_profile
