#include "app/game.hpp"

#include "rallox_logic/arena.hpp"
#include "rallox_profile/achievements.hpp"
#include "rallox_profile/settings.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string_view>

namespace rallox::game {
namespace {

std::vector<rallox_logic::Track> generate_all(rallox_logic::Track (*generate)(rallox_logic::TrackVariant)) {
  std::vector<rallox_logic::Track> all;
  all.reserve(rallox_logic::track_variant_count);
  for (std::size_t i = 0; i < rallox_logic::track_variant_count; ++i) {
    all.push_back(generate(static_cast<rallox_logic::TrackVariant>(i)));
  }
  return all;
}

std::optional<Gamepads> open_gamepads() {
  auto opened = Gamepads::open();
  if (!opened) {
    fmt::print(stderr, "{}\n", opened.error());
    return std::nullopt;
  }
  return std::move(*opened);
}

}  // namespace

Game::Game() : tracks(), arenas(), track(), gamepads(open_gamepads()), profile(), toasts(), portal() {
  tracks = generate_all(&rallox_logic::Track::generate);
  arenas = generate_all(&rallox_logic::arena::generate);
  profile = rallox_profile::Profile::load();
  rallox_profile::portal::sync_unlocked([this](std::string_view id) { return profile.achievements.is_unlocked(id); });
  language = rallox_profile::language(profile.settings);

  const rallox_profile::RaceOptions& options = profile.settings.race;
  laps = options.laps;
  bots = options.bots;
  ghost_option = options.ghost;
  weapons = options.weapons;
  reversed = options.direction == rallox_profile::Direction::Reverse;
  difficulty = options.difficulty;
  weather = options.weather;
  damage = options.damage;
  mode = options.mode;

  menu = menu::MenuState(profile.settings.online);

  track = rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal);

  sounds.emplace();
  music_volume = profile.settings.music_volume;
  effects_volume = profile.settings.effects_volume;
  ambient_volume = profile.settings.ambient_volume;
  sounds->set_volumes(music_volume, effects_volume, ambient_volume);

  texts = texts_of(language);

  custom_courses = load_custom_courses();
}

void Game::write_profile() { profile_link::save_profile(profile); }

}  // namespace rallox::game
