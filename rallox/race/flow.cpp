// Race start, in order:
//   choose_course → build_course → keep_one_seat_when_solo → begin_cup_when_due → cup weather
//   → seat cars → race_setup + RaceSession::create → reset_per_race_state → records, ghost,
//   begin_split → Countdown → music and engines
// Race finish (finish_local_race):
//   best time before → profile_link::finish_race → keep_faster_ghost → Finished → cup points

#include "race/flow.hpp"

#include "app/game.hpp"
#include "race/queries.hpp"
#include "race/split.hpp"

#include "rallox_logic/ai.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/race_session.hpp"
#include "rallox_profile/records.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <vector>

namespace rallox::game {
namespace {

using rallox_logic::CarVariant;
using rallox_logic::Track;
using rallox_logic::TrackPlan;
using rallox_profile::ModeKind;
using rallox_profile::Weather;

struct ChosenCourse {
  enum class Kind : std::uint8_t { BuiltIn, Arena, Custom, TestDrive };
  Kind kind = Kind::BuiltIn;
  const TrackPlan* plan = nullptr;  // custom courses and test drives
  std::size_t index = 0;            // the built-in course or arena

  bool has_plan() const { return plan != nullptr; }
};

// The editor's test drive comes first; then a custom course (never a derby arena); then a
// built-in course or arena. A custom index without its course is no course.
std::optional<ChosenCourse> choose_course(const Game& game) {
  using Kind = ChosenCourse::Kind;
  if (game.editor && game.editor->test_drive) return ChosenCourse{Kind::TestDrive, &game.editor->editor.plan};
  const std::size_t selected = game.options.selected_track;
  if (selected >= builtin_course_count) {
    const std::size_t custom = selected - builtin_course_count;
    if (game.options.mode == ModeKind::Derby || custom >= game.courses.custom.size()) return std::nullopt;
    return ChosenCourse{Kind::Custom, &game.courses.custom[custom].plan};
  }
  return ChosenCourse{game.options.mode == ModeKind::Derby ? Kind::Arena : Kind::BuiltIn, nullptr, selected};
}

std::expected<Track, rallox_logic::PlanError> build_course(const Game& game, const ChosenCourse& course) {
  using Kind = ChosenCourse::Kind;
  const auto variant = static_cast<rallox_logic::TrackVariant>(course.index);
  switch (course.kind) {
    case Kind::TestDrive:
      return rallox_logic::test_drive(*course.plan);
    case Kind::Arena:
      return rallox_logic::arena::generate(variant);
    case Kind::Custom: {
      auto track = course.plan->build();
      if (!track) return track;
      if (game.options.reversed) track->reverse();
      if (game.options.laps) track->laps = *game.options.laps;
      return track;
    }
    case Kind::BuiltIn:
      break;
  }
  Track track = Track::generate(variant);
  if (game.options.reversed) track.reverse();
  // An open course is one run from start to finish: it keeps its single lap.
  if (game.options.laps && track.laps > 1) track.laps = *game.options.laps;
  return track;
}

bool is_solo(const Game& game, const ChosenCourse& course) {
  return game.options.mode == ModeKind::TimeTrial || course.kind == ChosenCourse::Kind::TestDrive;
}

void keep_first_seat(SeatLobby& lobby) {
  if (lobby.slots.size() > 1) lobby.slots.erase(lobby.slots.begin() + 1, lobby.slots.end());
}

CarVariant variant_of_choice(std::size_t car) {
  return car < rallox_logic::car_variant_count ? static_cast<CarVariant>(car) : CarVariant::Racer;
}

std::vector<CarVariant> seat_cars(SeatLobby& lobby) {
  std::vector<CarVariant> cars;
  for (std::size_t i = 0; i < lobby.slots.size(); ++i) {
    player::Player& seat = lobby.slots[i].player;
    seat.race_index = i;
    cars.push_back(variant_of_choice(seat.car));
  }
  return cars;
}

rallox_logic::RaceSetup race_setup(const Game& game, const ChosenCourse& course, Track track,
                                   std::vector<CarVariant> cars) {
  const bool solo = is_solo(game, course);
  const bool derby = course.kind == ChosenCourse::Kind::Arena;
  const bool rain = game.options.weather == Weather::Rain;
  rallox_logic::RaceSetup setup;
  setup.track = std::move(track);
  setup.cars = std::move(cars);
  setup.tick_limit = std::nullopt;
  setup.bot_count = solo ? 0 : game.options.bots;
  setup.grip_mult = rain ? 0.55f : 1.0f;
  setup.accel_mult = rain ? 0.8f : 1.0f;
  setup.countdown = 1.0f;
  setup.derby = derby;
  setup.no_collision = game.options.ghost_option;
  setup.weapons = game.options.weapons && !solo;
  setup.difficulty = rallox_profile::index(game.options.difficulty);
  setup.damage_mode = derby ? rallox_logic::damage_permanent : rallox_profile::index(game.options.damage);
  return setup;
}

void begin_cup_when_due(Game& game, const ChosenCourse& course, std::size_t cars) {
  if (game.options.mode != ModeKind::Cup || game.cup || course.kind != ChosenCourse::Kind::BuiltIn) return;
  game.cup = Championship::begin(game.options.selected_track, cars, cup_seed(game.time), game.options.weather);
}

void reset_per_race_state(Game& game) {
  const std::size_t seats = game.seats.lobby.slots.size();
  game.tire_marks.clear();
  game.new_record = false;
  game.tracker = {};
  game.last_places.assign(seats, 0);
  game.overtake_cooldowns.assign(seats, 0.0f);
  game.ghost_recording.clear();
  game.ghost_timer = 0.0f;
}

RaceRecords records_of(const Game& game, const ChosenCourse& course) {
  if (course.kind != ChosenCourse::Kind::BuiltIn) return {};
  return {record_slot(course.index, game.options.reversed), !game.options.laps.has_value()};
}

void load_ghost_when_solo(Game& game) {
  game.ghost.reset();
  if (game.seats.lobby.slots.size() == 1 && game.race_records.slot) {
    game.ghost = rallox_profile::records::load_ghost(*game.race_records.slot);
  }
}

void start_music_and_engines(Game& game) {
  if (!game.sounds) return;
  game.sounds->set_volumes(game.volumes.music, game.volumes.effects, game.volumes.ambient);
  game.sounds->start_racing_music(music_index(game));
  std::vector<CarVariant> cars;
  for (const rallox_logic::RacePlayer& player : game.race->players) cars.push_back(player.car.variant);
  game.sounds->start_engines(cars);
}

// A ghost is only worth keeping when it beats every stored time of its slot, whatever the car.
void keep_faster_ghost(Game& game, std::optional<float> best_before) {
  const RaceRecords& records = game.race_records;
  if (!records.apply || !records.slot || game.seats.lobby.slots.size() != 1 || game.race->players.empty()) return;
  const rallox_logic::RacePlayer& first = game.race->players.front();
  if (!first.finished) return;
  if (best_before && !(*best_before > first.race_time)) return;
  rallox_profile::records::save_ghost(*records.slot, game.ghost_recording, first.car.variant);
  game.ghost_recording.clear();
}

std::optional<ui::split::LapReference> ghost_best_lap(const Game& game, const Track& track, float lap_length,
                                                      float start) {
  if (!game.ghost) return std::nullopt;
  std::vector<float> progress;
  progress.reserve(game.ghost->samples.size());
  for (const rallox_profile::GhostFrame& frame : game.ghost->samples) {
    progress.push_back(rallox_logic::progress(track, {frame.x, frame.y}, 0));
  }
  return ui::split::best_lap_of_run(progress, ghost_sample_interval, lap_length, start);
}

void keep_reference_of_last_split(menu::MenuState& menu) {
  if (!menu.live_split) return;
  auto [slot, split] = std::move(*menu.live_split);
  menu.live_split.reset();
  if (!split.reference()) return;
  const auto stored = menu.lap_references.find(slot);
  if (stored != menu.lap_references.end() && !(stored->second.lap_time > split.reference()->lap_time)) return;
  menu.lap_references.insert_or_assign(slot, *split.reference());
}

// The race time counts only with the course's own lap count; the best lap counts always.
void submit_time_trial(Game& game) {
  online::OnlineState* board = game.menu.leaderboard ? &*game.menu.leaderboard : nullptr;
  if (game.options.mode != ModeKind::TimeTrial || board == nullptr || board->phase == online::OnlinePhase::Closed)
    return;
  if (!game.race || game.race->players.empty() || game.seats.lobby.slots.empty()) return;
  const rallox_logic::RacePlayer& first = game.race->players[0];
  if (!first.finished) return;
  const auto key = [&](rallox_protocol::TimeKind kind) {
    return rallox_protocol::LeaderboardKey{static_cast<std::uint8_t>(game.options.selected_track),
                                           static_cast<std::uint8_t>(game.seats.lobby.slots[0].player.car),
                                           game.options.reversed, kind};
  };
  const std::string& nickname = game.profile.settings.online.nickname;
  if (!game.options.laps) board->submit_time(key(rallox_protocol::TimeKind::RaceTime), nickname, first.race_time);
  if (!first.lap_times.empty()) {
    const float best_lap = *std::min_element(first.lap_times.begin(), first.lap_times.end());
    board->submit_time(key(rallox_protocol::TimeKind::BestLap), nickname, best_lap);
  }
}

}  // namespace

std::size_t music_index(const Game& game) {
  const bool test_drive = game.editor && game.editor->test_drive;
  return game.options.selected_track < builtin_course_count && !test_drive ? game.options.selected_track : 0;
}

void begin_split(Game& game) {
  keep_reference_of_last_split(game.menu);
  if (game.options.mode != ModeKind::TimeTrial || !game.race || !game.race_records.slot) return;
  const Track& track = game.race->track;
  if (track.laps < 2 || track.centerline.size() < 2) return;

  const auto lap_length = static_cast<float>(track.centerline.size());
  const float start = ui::split::finish_progress(track);
  const std::uint64_t slot = *game.race_records.slot;
  std::optional<ui::split::LapReference> reference = ghost_best_lap(game, track, lap_length, start);
  if (const auto kept = game.menu.lap_references.find(slot); kept != game.menu.lap_references.end()) {
    // On equal times the ghost's lap stays.
    if (!reference || reference->lap_time > kept->second.lap_time) reference = kept->second;
  }
  game.menu.live_split.emplace(slot, ui::split::LiveSplit(lap_length, start, std::move(reference)));
}

void start_race(Game& game) {
  if (game.seats.lobby.slots.empty()) return;
  const auto course = choose_course(game);
  if (!course) return;
  auto track = build_course(game, *course);
  if (!track) return;

  const bool solo = is_solo(game, *course);
  if (solo) keep_first_seat(game.seats.lobby);
  begin_cup_when_due(game, *course, game.seats.lobby.slots.size() + (solo ? 0 : game.options.bots));
  if (game.cup && game.cup->weather == Weather::Day) {
    game.options.weather = game.cup->rains_this_round() ? Weather::Rain : Weather::Day;
  }

  game.track = *track;
  auto [session, race] =
      rallox_logic::RaceSession::create(race_setup(game, *course, std::move(*track), seat_cars(game.seats.lobby)));
  game.race = std::move(race);
  game.race_session = std::move(session);
  reset_per_race_state(game);
  game.race_records = records_of(game, *course);
  load_ghost_when_solo(game);
  begin_split(game);
  game.scene = Scene::Countdown;
  start_music_and_engines(game);
}

void finish_local_race(Game& game) {
  const RaceRecords& records = game.race_records;
  const std::optional<float> best_before =
      records.slot ? game.profile.records.best_for_track(*records.slot) : std::nullopt;

  std::vector<rallox_profile::Human> humans;
  for (const SeatSlot& seat : game.seats.lobby.slots) {
    humans.push_back({seat.player.race_index, variant_of_choice(seat.player.car)});
  }
  if (profile_link::finish_race(game.profile, game.toasts, game.tracker, *game.race, game.options.mode, humans,
                                records)) {
    game.new_record = true;
  }
  keep_faster_ghost(game, best_before);
  game.scene = Scene::Finished;
  if (game.cup && !game.cup->awarded) game.cup->award(race_standings(game));
  show_results(game);
}

void show_results(Game& game) {
  submit_time_trial(game);
  game.menu.stack.reset(ui::Page::Results, menu::initial_selection(game, ui::Page::Results), game.time);
  game.menu.overlay_page = ui::Page::Results;
}

}  // namespace rallox::game
