/*
 * Builds the game's starting state in one constructor and passes profile saving on to the profile
 * link. The profile is loaded before the unlock sync, the language, the race options, the menu and
 * the volumes, because each of them reads it. The interface texts come after the language for the
 * same reason.
 */
#include "app/game.hpp"

#include "race/profile_link.hpp"

#include "rallox_logic/arena.hpp"
#include "rallox_profile/achievements.hpp"
#include "rallox_profile/settings.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string_view>

namespace rallox::game {
namespace {

// Entry i holds the course of variant i, so a variant's number is also its index in the list.
std::vector<rallox_logic::Track> generate_all(rallox_logic::Track (*generate)(rallox_logic::TrackVariant)) {
  std::vector<rallox_logic::Track> all;
  all.reserve(rallox_logic::track_variant_count);
  for (std::size_t i = 0; i < rallox_logic::track_variant_count; ++i) {
    all.push_back(generate(static_cast<rallox_logic::TrackVariant>(i)));
  }
  return all;
}

// A failed open prints its error and gives an empty optional, so the game starts without gamepads.
std::optional<Gamepads> open_gamepads() {
  auto opened = Gamepads::open();
  if (!opened) {
    fmt::print(stderr, "{}\n", opened.error());
    return std::nullopt;
  }
  return std::move(*opened);
}

}  // namespace

Game::Game() {
  seats.gamepads = open_gamepads();
  courses.tracks = generate_all(&rallox_logic::Track::generate);
  courses.arenas = generate_all(&rallox_logic::arena::generate);
  profile = rallox_profile::Profile::load();
  rallox_profile::portal::sync_unlocked([this](std::string_view id) { return profile.achievements.is_unlocked(id); });
  language = rallox_profile::language(profile.settings);

  options = RaceOptions::from(profile.settings.race);

  menu = menu::MenuState(profile.settings.online);

  race.track = rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal);

  sounds.emplace();
  volumes = {profile.settings.music_volume, profile.settings.effects_volume, profile.settings.ambient_volume};
  sounds->set_volumes(volumes);

  texts = texts_of(language);

  courses.custom = load_custom_courses();
}

void Game::write_profile() { profile_link::save_profile(profile); }

}  // namespace rallox::game
