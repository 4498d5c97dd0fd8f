#pragma once

// The settings a player changes in the menus. Apart from the profile's own setting ids: the race
// options live in the game while it runs, and only some of these are stored as profile settings.

#include <cstddef>
#include <cstdint>

namespace rallox {

enum class SettingId : std::uint8_t {
  Bots = 0,
  Difficulty = 1,
  Direction = 2,
  Weather = 3,
  Damage = 4,
  Ghost = 5,
  Weapons = 6,
  Laps = 7,
  MusicVolume = 8,
  EffectsVolume = 9,
  AmbientVolume = 10,
  Language = 11,
  Fullscreen = 12,
  ScreenShake = 13,
  UnlockAll = 14,
};

inline constexpr std::size_t setting_count = 15;

// Moved by dragging or by left and right; confirming one changes nothing.
constexpr bool is_slider(SettingId id) {
  switch (id) {
    case SettingId::Bots:
    case SettingId::MusicVolume:
    case SettingId::EffectsVolume:
    case SettingId::AmbientVolume:
    case SettingId::ScreenShake:
      return true;
    default:
      return false;
  }
}

}  // namespace rallox
