#include "screenshots.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "app/actions.hpp"
#include "app/present.hpp"
#include "app/views.hpp"
#include "rallox_logic/ai.hpp"
#include "rallox_profile/achievements.hpp"
#include "rallox_profile/options.hpp"

#include "menu/menu.hpp"
#include "png.hpp"
#include "race/flow.hpp"
#include "race_harness.hpp"
#include "texts/texts.hpp"
#include "window_driver.hpp"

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
  std::optional<std::uint32_t> laps = std::nullopt;  // the course's own when none
};

void use_language(Game& game, Language language) {
  game.language = language;
  game.texts = texts_of(language);
}

// The seats join from their devices and the options are chosen.
void choose(Game& game, const RaceChoice& choice) {
  use_language(game, choice.language);
  game.options.mode = choice.mode;
  game.options.selected_track = choice.course;
  game.options.bots = choice.bots;
  game.options.weather = choice.weather;
  game.options.weapons = choice.weapons;
  game.options.laps = choice.laps;
  // Every car may be chosen, and each seat takes a car of its own: seat i steps i cars on.
  game.profile.settings.unlock_all = true;
  for (std::size_t i = 0; i < choice.seats && i < seat_devices.size(); ++i) {
    try_join(game.seats.lobby, seat_devices[i], game.sounds);
    for (std::size_t step = 0; step < i; ++step) step_slot_car(game, i, +1);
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
  for (std::size_t i = 0; i < game.seats.lobby.slots.size() && i < game.race.state->players.size(); ++i) {
    game.race.session->bots.emplace_back(i, difficulty, 0.0f, game.race.state->track,
                                         game.race.state->players[i].car.position);
  }
}

// What the window input does for the live split every frame of a race: one sample of the first
// seat's car while it drives.
void feed_live_split(Game& game) {
  if (game.scene != Scene::Racing || !game.race.live_split || !game.race.state || game.race.state->players.empty())
    return;
  const rallox_logic::RacePlayer& first = game.race.state->players.front();
  if (first.finished) return;
  const std::optional<float> last_lap =
      first.lap_times.empty() ? std::nullopt : std::optional<float>(first.lap_times.back());
  game.race.live_split->second.observe(rallox_logic::progress(game.race.state->track, first.car.position, 0),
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

// ---- menu pages ----

// Long enough for a page's slide and fade to have run.
constexpr float settle_time = 0.5f;

// The menu after the start, with the page opened over the main page the way confirming its entry
// opens it, once the page has come in.
void open_page(Game& game, ui::Page page) {
  if (page != ui::Page::Main) game.menu.stack.push(page, menu::initial_selection(menu_view(game), page), game.time);
  run(game, settle_time);
}

// A pause or results page over the race, set up as the window input sets it up on the first
// frame of the scene: the page alone on the stack, its first entry selected.
void show_overlay(Game& game, Scene scene, ui::Page page) {
  game.scene = scene;
  game.menu.stack = ui::stack::Stack{};
  game.menu.stack.page = page;
  game.menu.stack.selection = menu::initial_selection(menu_view(game), page);
  game.menu.stack.changed_at = game.time;
  game.menu.overlay_page = page;
  run(game, settle_time);
}

void main_menu(Game& game) { open_page(game, ui::Page::Main); }

// The main page as the program opens under a pointer resting in the middle of the window: the
// window reports where the pointer rests, which chooses nothing, so Play stays selected.
void main_menu_at_start(Game& game) {
  testing::WindowDriver window(game);
  window.move_to(640.0f, 360.0f);
  run(game, settle_time);
}

// A scrolled list under the pointer: the keys went down to Quit, which scrolled the main page by
// a row, then the pointer moved onto Controls, which it selects without scrolling back.
void main_menu_pointed(Game& game) {
  testing::WindowDriver window(game);
  const std::vector<menu::Entry> entries = menu::entries_of(menu_view(game), ui::Page::Main);
  for (std::size_t i = 1; i < entries.size(); ++i) window.key("ArrowDown");
  const auto controls = static_cast<std::size_t>(
      std::find(entries.begin(), entries.end(), menu::Entry{menu::Entry::Page{ui::Page::Controls}}) - entries.begin());
  if (const auto row = menu::page_layout(menu_view(game)).entry_rect(controls)) {
    window.move_to(5.0f, 5.0f);
    window.move_to(row->x + row->w * 0.7f, row->y + row->h / 2.0f);
  }
  run(game, settle_time);
}

// The play page: the modes and what each leads to.
void play(Game& game) { open_page(game, ui::Page::Play); }

// The credits: what the game is made with and the fonts it writes with.
void credits(Game& game) { open_page(game, ui::Page::Credits); }

// The settings page with its first slider selected and the fullscreen toggle on.
void settings(Game& game) {
  game.profile.settings.fullscreen = true;
  game.volumes.music = 0.7f;
  open_page(game, ui::Page::Settings);
}

// A new player's track choice: the first courses open, the rest locked; a best time on the
// first; two courses of the player's own below the built-in ones.
void tracks(Game& game) {
  game.profile.records.update(0, 0, 83.456f);
  game.courses.custom.push_back(harness::custom_course("Backyard"));
  game.courses.custom.push_back(harness::custom_course("Long way home"));
  game.options.selected_track = 1;
  open_page(game, ui::Page::Tracks);
}

// The records page: best times by car, those of reversed courses marked, more rows than fit.
void records(Game& game) {
  struct Best {
    std::size_t slot, car;
    float time;
  };
  constexpr std::array<Best, 9> bests{{{0, 0, 83.456f},
                                       {2, 0, 70.0f},
                                       {14, 0, 83.5f},
                                       {12, 0, 85.25f},
                                       {5, 3, 61.25f},
                                       {17, 3, 64.5f},
                                       {1, 4, 95.125f},
                                       {9, 4, 38.75f},
                                       {21, 4, 40.0f}}};
  for (const Best& best : bests) game.profile.records.update(best.slot, best.car, best.time);
  open_page(game, ui::Page::Records);
}

// Two seats joined on the players' page, the second ready with the car after the first.
void players(Game& game) {
  game.profile.settings.unlock_all = true;
  game.menu.stack.push(ui::Page::Players, menu::initial_selection(menu_view(game), ui::Page::Players), game.time);
  for (const InputSource device : {InputSource::wasd(), InputSource::arrows()}) {
    lobby_device(game, device, menu::SeatAction::Confirm);
  }
  lobby_device(game, InputSource::arrows(), menu::SeatAction::NextCar);
  lobby_device(game, InputSource::arrows(), menu::SeatAction::Confirm);
  run(game, settle_time);
}

void pause(Game& game) {
  start(game, {.seats = 2, .course = 2, .bots = 3});
  race_for(game, 4.0f);
  show_overlay(game, Scene::Paused, ui::Page::Pause);
}

bool finished(const Game& game) { return game.scene == Scene::Finished; }

// A single race driven to its end: one seat and five computer drivers, the seat's first time on
// the course a record.
void results(Game& game) {
  start(game, {.seats = 1, .course = 0, .bots = 5});
  race_for(game, 0.0f);
  run(game, 400.0f, finished);
  show_overlay(game, Scene::Finished, ui::Page::Results);
}

// The first round, of one lap, of a cup for two seats and four computer drivers, with the cup's
// table beside the results. The cup is chosen rainy: in fair weather each round's rain is drawn
// afresh, and the shot would differ from one run to the next.
void cup_results(Game& game) {
  start(game, {.seats = 2, .course = 0, .bots = 4, .mode = ModeKind::Cup, .weather = Weather::Rain, .laps = 1});
  race_for(game, 0.0f);
  run(game, 400.0f, finished);
  show_overlay(game, Scene::Finished, ui::Page::Results);
}

// A shot of a page with the texts of another language: they are read only when drawn, so they
// can follow a shot that chose its race in English.
template <void (*build)(Game&), Language language>
void in(Game& game) {
  build(game);
  use_language(game, language);
}

#define RALLOX_PAGE_SHOTS(name, what, build)                                                         \
  Shot{name, what, build}, Shot{name "_de", what ", in German", in<build, Language::German>}, Shot { \
    name "_ja", what ", in Japanese with glyphs of the CJK font", in<build, Language::Japanese>      \
  }

constexpr std::array<Shot, 32> menu_shot_list{{
    RALLOX_PAGE_SHOTS("main_menu",
                      "the main page: the title with its chequer, nine of the ten entries, the scroll hint", main_menu),
    Shot{"main_menu_at_start", "the main page right after start under a pointer resting mid-window: Play selected",
         main_menu_at_start},
    Shot{"main_menu_pointed",
         "the main page scrolled down to Quit by keys, then the pointer on Controls: no scroll back, both hints",
         main_menu_pointed},
    RALLOX_PAGE_SHOTS("play", "the play page: the four race modes, each with its line, and back", play),
    RALLOX_PAGE_SHOTS("settings", "the settings page: sliders, the language choice, toggles, reset and back", settings),
    RALLOX_PAGE_SHOTS("tracks", "the track cards: miniatures, a best time, locked courses, the scroll hint", tracks),
    RALLOX_PAGE_SHOTS("players", "the seat cards: two seats joined, the second ready, two empty slots", players),
    RALLOX_PAGE_SHOTS("records", "the records page: best times by car, reversed courses marked, the scroll hint",
                      records),
    RALLOX_PAGE_SHOTS("credits", "the credits: headers, centred lines, the fonts named, back", credits),
    RALLOX_PAGE_SHOTS("pause", "the pause page over a two-seat race", pause),
    RALLOX_PAGE_SHOTS("results", "the results of a single race: standings, best lap, the record badge", results),
    RALLOX_PAGE_SHOTS("cup_results",
                      "the results of a cup's first round, in the rain, with the cup's table beside them", cup_results),
}};

#undef RALLOX_PAGE_SHOTS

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
std::span<const Shot> menu_shots() { return menu_shot_list; }

std::vector<Shot> all_shots() {
  std::vector<Shot> shots;
  for (const std::span<const Shot> group : {race_shots(), menu_shots(), view_shots()}) {
    shots.insert(shots.end(), group.begin(), group.end());
  }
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
  present_frame(game.post_process, game.scene, game.options.weather, offscreen_.canvas(), window);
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
