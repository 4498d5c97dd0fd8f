#include "screenshots.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

#include <rallox/present.hpp>
#include <rallox_logic/ai.hpp>
#include <rallox_profile/achievements.hpp>
#include <rallox_profile/options.hpp>

#include "png.hpp"
#include "race_harness.hpp"
#include "rallox/game/menu.hpp"
#include "rallox/game/race_flow.hpp"
#include "rallox/game/texts.hpp"

namespace rallox::game::screenshots {

namespace {

using player::InputSource;
using rallox_logic::Language;
using rallox_profile::ModeKind;
using rallox_profile::Weather;

// ---- getting a game into a race ----

// The seats' devices in joining order.
constexpr std::array<InputSource, 4> seat_devices{InputSource::wasd(), InputSource::arrows(), InputSource::gamepad(0),
                                                  InputSource::gamepad(1)};

struct RaceChoice {
  std::size_t seats = 1;
  std::size_t course = 0;
  std::size_t bots = 0;
  ModeKind mode = ModeKind::SingleRace;
  Weather weather = Weather::Day;
  bool weapons = false;
  Language language = Language::English;
};

void use_language(Game& game, Language language) {
  game.language = language;
  game.texts = texts_of(language);
}

// The seats join from their devices and the options are chosen.
void choose(Game& game, const RaceChoice& choice) {
  use_language(game, choice.language);
  game.mode = choice.mode;
  game.selected_track = choice.course;
  game.bots = choice.bots;
  game.weather = choice.weather;
  game.weapons = choice.weapons;
  // Every car may be chosen, and each seat takes a car of its own: seat i steps i cars on.
  game.profile.settings.unlock_all = true;
  for (std::size_t i = 0; i < choice.seats && i < seat_devices.size(); ++i) {
    try_join(game, seat_devices[i]);
    for (std::size_t step = 0; step < i; ++step) menu::step_slot_car(game, i, +1);
  }
}

// Chosen and started: the game is in its countdown.
void start(Game& game, const RaceChoice& choice) {
  choose(game, choice);
  start_race(game);
}

constexpr std::uint8_t medium = 1;
constexpr std::uint8_t hard = 2;

// Nobody holds a key while a shot is built, so computer drivers take the seats' cars: the race is
// under way in every view, with the seats among the other cars.
void hand_seats_to_computer_drivers(Game& game, std::uint8_t difficulty = hard) {
  for (std::size_t i = 0; i < game.lobby.slots.size() && i < game.race->players.size(); ++i) {
    game.race_session->bots.emplace_back(i, difficulty, 0.0f, game.race->track, game.race->players[i].car.position);
  }
}

// What the window input does for the live split every frame of a race: one sample of the first
// seat's car while it drives.
void feed_live_split(Game& game) {
  if (game.scene != Scene::Racing || !game.menu.live_split || !game.race || game.race->players.empty()) return;
  const rallox_logic::RacePlayer& first = game.race->players.front();
  if (first.finished) return;
  const std::optional<float> last_lap =
      first.lap_times.empty() ? std::nullopt : std::optional<float>(first.lap_times.back());
  game.menu.live_split->second.observe(rallox_logic::progress(game.race->track, first.car.position, 0),
                                       first.lap_times.size(), first.lap_time, last_lap);
}

// Updates as the shell does for `seconds`, or until `done` holds.
void run(Game& game, float seconds, bool (*done)(const Game&) = nullptr) {
  const auto updates = static_cast<std::size_t>(std::lround(seconds / harness::step));
  for (std::size_t i = 0; i < updates && !(done && done(game)); ++i) {
    game.update(harness::step);
    feed_live_split(game);
  }
}

// Through the countdown, then `seconds` of racing.
void race_for(Game& game, float seconds, std::uint8_t difficulty = hard) {
  hand_seats_to_computer_drivers(game, difficulty);
  harness::run_countdown(game);
  run(game, seconds);
}

// ---- the shots ----

void countdown(Game& game) {
  start(game, {.seats = 1, .course = 0, .bots = 3});
  // 0.4 s before the start: two red lamps.
  run(game, 0.6f);
}

void two_seats(Game& game) {
  start(game, {.seats = 2, .course = 1, .bots = 3, .language = Language::Japanese});
  race_for(game, 6.0f);
}

void three_seats(Game& game) {
  start(game, {.seats = 3, .course = 4, .bots = 3, .language = Language::German});
  race_for(game, 6.0f);
}

void four_seats(Game& game) {
  start(game, {.seats = 4, .course = 0, .bots = 7, .weather = Weather::Rain, .weapons = true});
  race_for(game, 3.0f);
}

void derby(Game& game) {
  start(game, {.seats = 1, .course = 0, .bots = 5, .mode = ModeKind::Derby});
  race_for(game, 4.5f);
}

// A second time trial on the course: the first left its ghost and its best lap, and the second,
// driven less hard, is timed against them.
void time_trial(Game& game) {
  start(game, {.seats = 1, .course = 0, .mode = ModeKind::TimeTrial});
  hand_seats_to_computer_drivers(game);
  run(game, 300.0f, [](const Game& g) { return g.scene == Scene::Finished; });
  start_race(game);
  race_for(game, 9.0f, medium);
}

void night_race(Game& game) {
  start(game, {.seats = 1, .course = 3, .bots = 5, .weather = Weather::Night});
  race_for(game, 5.0f);
}

// Five notices, one every 0.7 s: the oldest of them is not shown, the newest is still fading in.
void toasts(Game& game) {
  const std::array<rallox_profile::ToastKind, 5> notices{
      rallox_profile::ToastKind::Car{2},
      rallox_profile::ToastKind::Achievement{rallox_profile::Achievement::all()[0]},
      rallox_profile::ToastKind::Track{5},
      rallox_profile::ToastKind::RaceTimePlace{3},
      rallox_profile::ToastKind::LapTimePlace{12},
  };
  for (std::size_t i = 0; i < notices.size(); ++i) {
    if (i > 0) run(game, 0.7f);
    game.toasts.push_kind(notices[i]);
  }
  run(game, 0.25f);
}

constexpr std::array<Shot, 8> race_shot_list{{
    {"countdown", "one seat on the grid 0.4 s before the start: two red lamps over the race view", countdown},
    {"race_2_seats", "two seats side by side in Japanese, three computer drivers", two_seats},
    {"race_3_seats", "three seats in German: two quarters above a full-width half", three_seats},
    {"race_4_seats", "four seats in quarters, seven computer drivers, weapons, rain", four_seats},
    {"derby", "a derby in an arena: cars left instead of times, the closed ring on the map", derby},
    {"time_trial", "a second time trial against the first one's ghost, with the live split", time_trial},
    {"night_race", "a night race with headlights, one seat and five computer drivers", night_race},
    {"toasts", "five notices pushed over the menu: the newest four shown, the newest fading in", toasts},
}};

// ---- the scratch data home ----

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// The headless device's target stands in for the window's surface texture.
struct TargetSurface {
  gpu::Texture target;

  gpu::SurfaceTexture get_current_texture() const { return {target, gpu::SurfaceTextureStatus::Success}; }
  void configure(const gpu::Device&, const gpu::SurfaceConfiguration&) {}
  void present() {}
};

struct TargetWindow {
  gpu::Device device;
  gpu::Queue queue;
  gpu::SurfaceConfiguration config;
  TargetSurface surface;
};

}  // namespace

std::span<const Shot> race_shots() { return race_shot_list; }

std::vector<Shot> all_shots() {
  std::vector<Shot> shots;
  for (const std::span<const Shot> group : {race_shots()}) shots.insert(shots.end(), group.begin(), group.end());
  return shots;
}

const Shot* find_shot(std::string_view name) {
  static const std::vector<Shot> shots = all_shots();
  for (const Shot& shot : shots) {
    if (shot.name == name) return &shot;
  }
  return nullptr;
}

ScratchDataHome::ScratchDataHome() : saved_data_home_(read_env("XDG_DATA_HOME")), saved_lang_(read_env("LANG")) {
  std::random_device seed;
  root_ = std::filesystem::temp_directory_path() / ("rallox-shot-" + std::to_string(seed()));
  std::filesystem::create_directories(root_ / "rallox");
  ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  ::unsetenv("LANG");
}

ScratchDataHome::~ScratchDataHome() {
  restore_env("XDG_DATA_HOME", saved_data_home_);
  restore_env("LANG", saved_lang_);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::unique_ptr<Game> build(const Shot& shot) {
  auto game = std::make_unique<Game>();
  game->window_size = {static_cast<float>(shot.width), static_cast<float>(shot.height)};
  shot.build(*game);
  return game;
}

std::expected<Photographer, std::string> Photographer::create(std::uint32_t width, std::uint32_t height) {
  auto offscreen = offscreen::OffscreenCanvas::create(width, height);
  if (!offscreen) return std::unexpected(offscreen.error());
  return Photographer(std::move(*offscreen));
}

offscreen::Picture Photographer::shoot(Game& game) {
  game.window_size = {static_cast<float>(offscreen_.width()), static_cast<float>(offscreen_.height())};
  game.render(offscreen_.canvas());
  gpu::SurfaceConfiguration config;
  config.usage = gpu::TextureUsage::RenderAttachment;
  config.format = offscreen_.target().format();
  config.width = offscreen_.width();
  config.height = offscreen_.height();
  TargetWindow window{offscreen_.device(), offscreen_.queue(), config, {offscreen_.target()}};
  present_frame(game.post_process, game.scene, game.weather, offscreen_.canvas(), window);
  return offscreen_.read();
}

std::expected<std::filesystem::path, std::string> write_shot(const Shot& shot, const std::filesystem::path& dir) {
  ScratchDataHome data_home;
  auto photographer = Photographer::create(shot.width, shot.height);
  if (!photographer) return std::unexpected(photographer.error());
  const std::unique_ptr<Game> game = build(shot);
  const offscreen::Picture picture = photographer->shoot(*game);
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::filesystem::path path = dir / (std::string(shot.name) + ".png");
  if (auto written = offscreen::write_png(path, picture); !written) return std::unexpected(written.error());
  return path;
}

}  // namespace rallox::game::screenshots
