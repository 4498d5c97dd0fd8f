// Race start, in order:
//   choose_course → build_course → keep_one_seat_when_solo → begin_cup_when_due → cup weather
//   → seat cars → race_setup + RaceSession::create → reset_per_race_state → records, ghost,
//   begin_split → music and engines
// Race finish (finish_local_race):
//   best time before → profile_link::finish_race → keep_faster_ghost → cup points

#include "race/flow.hpp"

#include "race/profile_link.hpp"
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

// What choose_course settled, handed on to the later steps. A custom course or test drive carries
// `plan` and leaves `index` at 0; a built-in course or arena carries `index` and leaves `plan`
// null. As 0 is also a valid index, look at `kind` before using either. The plan is borrowed from
// the RaceStart, so it must outlive this value.
struct ChosenCourse {
  enum class Kind : std::uint8_t { BuiltIn, Arena, Custom, TestDrive };
  Kind kind = Kind::BuiltIn;
  const TrackPlan* plan = nullptr;  // custom courses and test drives
  std::size_t index = 0;            // the built-in course or arena
};

// The editor's test drive comes first; then a custom course (never a derby arena); then a
// built-in course or arena. A custom index without its course is no course.
std::optional<ChosenCourse> choose_course(const RaceStart& start) {
  using Kind = ChosenCourse::Kind;
  if (start.test_drive) return ChosenCourse{Kind::TestDrive, start.test_drive};
  const RaceOptions& options = start.options;
  const std::size_t selected = options.selected_track;
  if (selected >= builtin_course_count) {
    // Custom courses are numbered straight after the built-in ones: an index of
    // builtin_course_count is custom[0], and one of builtin_course_count + 2 is custom[2], which
    // is refused when the list holds just two.
    const std::size_t custom = selected - builtin_course_count;
    if (options.mode == ModeKind::Derby || custom >= start.courses.custom.size()) return std::nullopt;
    return ChosenCourse{Kind::Custom, &start.courses.custom[custom].plan};
  }
  // Derby arenas share the low index range with the built-in courses, so the mode alone decides
  // which of the two the number means.
  return ChosenCourse{options.mode == ModeKind::Derby ? Kind::Arena : Kind::BuiltIn, nullptr, selected};
}

// Turns the choice into a track of its own, leaving the plan as it is. Reversing and the lap
// choice act on custom and built-in courses; a test drive or an arena is returned just as its
// generator gives it. An error from the plan is passed on, and start_race then gives up.
std::expected<Track, rallox_logic::PlanError> build_course(const RaceOptions& options, const ChosenCourse& course) {
  using Kind = ChosenCourse::Kind;
  // Used by the arena and built-in branches only; the kinds with a plan have a placeholder index
  // of 0 here.
  const auto variant = static_cast<rallox_logic::TrackVariant>(course.index);
  switch (course.kind) {
    case Kind::TestDrive:
      return rallox_logic::test_drive(*course.plan);
    case Kind::Arena:
      return rallox_logic::arena::generate(variant);
    case Kind::Custom: {
      auto track = course.plan->build();
      if (!track) return track;
      if (options.reversed) track->reverse();
      if (options.laps) track->laps = *options.laps;
      return track;
    }
    case Kind::BuiltIn:
      break;
  }
  Track track = Track::generate(variant);
  if (options.reversed) track.reverse();
  // An open course is one run from start to finish: it keeps its single lap.
  if (options.laps && track.laps > 1) track.laps = *options.laps;
  return track;
}

// Asked by both start_race and race_setup, so the seats kept, the cars counted for a cup and the
// computer drivers set up all follow one rule. A test drive is solo whatever mode is selected.
bool is_solo(const RaceOptions& options, const ChosenCourse& course) {
  return options.mode == ModeKind::TimeTrial || course.kind == ChosenCourse::Kind::TestDrive;
}

// Shortens the caller's lobby itself, so the other seats stay gone after the race. The size check
// matters for an empty list, where begin() + 1 would lie beyond the end.
void keep_first_seat(SeatLobby& lobby) {
  if (lobby.slots.size() > 1) lobby.slots.erase(lobby.slots.begin() + 1, lobby.slots.end());
}

// A choice outside the car types falls back to Racer instead of being cast to a value without a
// car. The start and the finish both use this, so an unchanged choice is filed under the car that
// was driven.
CarVariant variant_of_choice(std::size_t car) {
  return car < rallox_logic::car_variant_count ? static_cast<CarVariant>(car) : CarVariant::Racer;
}

// Numbers the seats 0, 1, 2 and so on in lobby order and returns their cars in that same order.
// finish_local_race later reads race_index to tell the profile which race players were people, so
// this has to run after the surplus seats are dropped.
std::vector<CarVariant> seat_cars(SeatLobby& lobby) {
  std::vector<CarVariant> cars;
  for (std::size_t i = 0; i < lobby.slots.size(); ++i) {
    player::Player& seat = lobby.slots[i].player;
    seat.race_index = i;
    cars.push_back(variant_of_choice(seat.car));
  }
  return cars;
}

// Gathers the options into the setup of a session. It reads the weather from the options, so the
// weather of a cup round must already be written there.
rallox_logic::RaceSetup race_setup(const RaceOptions& options, const ChosenCourse& course, Track track,
                                   std::vector<CarVariant> cars) {
  const bool solo = is_solo(options, course);
  const bool derby = course.kind == ChosenCourse::Kind::Arena;
  const bool rain = options.weather == Weather::Rain;
  rallox_logic::RaceSetup setup;
  setup.track = std::move(track);
  setup.cars = std::move(cars);
  setup.tick_limit = std::nullopt;
  setup.bot_count = solo ? 0 : options.bots;
  // Rain leaves 55% of the grip and 80% of the acceleration; other weather leaves both unchanged.
  setup.grip_mult = rain ? 0.55f : 1.0f;
  setup.accel_mult = rain ? 0.8f : 1.0f;
  setup.countdown = 1.0f;
  setup.derby = derby;
  setup.no_collision = options.ghost_option;
  setup.weapons = options.weapons && !solo;
  setup.difficulty = rallox_profile::index(options.difficulty);
  // A derby overrides the damage option with permanent damage.
  setup.damage_mode = derby ? rallox_logic::damage_permanent : rallox_profile::index(options.damage);
  return setup;
}

// Does nothing while a cup is running, so later rounds keep their points and courses. It must run
// before start_race writes the round's weather, because the options' weather is stored here as the
// one that end_cup restores. `cars` counts seats and computer drivers together, as the points need
// an entry for each car.
void begin_cup_when_due(LocalRace& race, const RaceStart& start, const ChosenCourse& course, std::size_t cars) {
  const RaceOptions& options = start.options;
  if (options.mode != ModeKind::Cup || race.cup || course.kind != ChosenCourse::Kind::BuiltIn) return;
  race.cup = Championship::begin(options.selected_track, cars, cup_seed(start.time), options.weather);
}

// The two lists hold an entry per seat, not per car. The live split and the lap references are
// left alone here: begin_split still needs them to carry the last reference over.
void reset_per_race_state(LocalRace& race, std::size_t seats) {
  race.tire_marks.clear();
  race.new_record = false;
  race.tracker = {};
  race.last_places.assign(seats, 0);
  race.overtake_cooldowns.assign(seats, 0.0f);
  race.ghost_recording.clear();
  race.ghost_timer = 0.0f;
}

// Only built-in courses have a record slot, chosen by course and direction. A chosen lap count
// keeps the slot but clears `apply`, so such a race can still load the slot's ghost while
// keep_faster_ghost refuses to replace it.
RaceRecords records_of(const RaceOptions& options, const ChosenCourse& course) {
  if (course.kind != ChosenCourse::Kind::BuiltIn) return {};
  return {record_slot(course.index, options.reversed), !options.laps.has_value()};
}

// The old ghost is dropped first, so that a race with several seats or without a slot does not
// inherit it.
void load_ghost_when_solo(LocalRace& race, std::size_t seats) {
  race.ghost.reset();
  if (seats == 1 && race.records.slot) race.ghost = rallox_profile::records::load_ghost(*race.records.slot);
}

// Needs the new race state for the engines and the test_drive flag for the music, so it comes last
// in the start. Without a sound port it does nothing.
void start_music_and_engines(const LocalRace& race, const RaceStart& start) {
  std::optional<SoundPort>& sounds = start.sounds;
  if (!sounds) return;
  sounds->set_volumes(start.volumes);
  sounds->start_racing_music(music_index(race, start.options));
  std::vector<CarVariant> cars;
  for (const rallox_logic::RacePlayer& player : race.state->players) cars.push_back(player.car.variant);
  sounds->start_engines(cars);
}

// A ghost is only worth keeping when it beats every stored time of its slot, whatever the car.
void keep_faster_ghost(LocalRace& race, std::size_t seats, std::optional<float> best_before) {
  const RaceRecords& records = race.records;
  // The recording belongs to a single seat, so with more seats there is no ghost to keep.
  if (!records.apply || !records.slot || seats != 1 || race.state->players.empty()) return;
  const rallox_logic::RacePlayer& first = race.state->players.front();
  if (!first.finished) return;
  // An equal time keeps the old ghost: with 61.20 stored, 61.20 is dropped and 61.19 is saved.
  // Without a stored time, any finished run is saved.
  if (best_before && !(*best_before > first.race_time)) return;
  rallox_profile::records::save_ghost(*records.slot, race.ghost_recording, first.car.variant);
  race.ghost_recording.clear();
}

// Turns each ghost position into progress along the centerline and lets best_lap_of_run pick the
// fastest lap. Samples are 0.05 s apart, so sample 200 stands for 10 s into the run.
std::optional<ui::split::LapReference> ghost_best_lap(const LocalRace& race, const Track& track, float lap_length,
                                                      float start) {
  if (!race.ghost) return std::nullopt;
  std::vector<float> progress;
  progress.reserve(race.ghost->samples.size());
  for (const rallox_profile::GhostFrame& frame : race.ghost->samples) {
    progress.push_back(rallox_logic::progress(track, {frame.x, frame.y}, 0));
  }
  return ui::split::best_lap_of_run(progress, ghost_sample_interval, lap_length, start);
}

// Empties live_split before the early returns, so a race that gets no split of its own does not go
// on with the old one. The pair is moved out first because the reset destroys it.
void keep_reference_of_last_split(LocalRace& race) {
  if (!race.live_split) return;
  auto [slot, split] = std::move(*race.live_split);
  race.live_split.reset();
  if (!split.reference()) return;
  const auto stored = race.lap_references.find(slot);
  // A stored lap gives way only to a faster one.
  if (stored != race.lap_references.end() && !(stored->second.lap_time > split.reference()->lap_time)) return;
  race.lap_references.insert_or_assign(slot, *split.reference());
}

// Keeps the previous live split's reference lap for its course slot, then sets up the live split
// of the new race: a time trial of two or more laps on a built-in course only.
void begin_split(LocalRace& race, ModeKind mode) {
  // Comes before the checks below, so that every start files the old split, even when the new race
  // has none.
  keep_reference_of_last_split(race);
  if (mode != ModeKind::TimeTrial || !race.state || !race.records.slot) return;
  const Track& track = race.state->track;
  if (track.laps < 2 || track.centerline.size() < 2) return;

  const auto lap_length = static_cast<float>(track.centerline.size());
  const float start = ui::split::finish_progress(track);
  const std::uint64_t slot = *race.records.slot;
  std::optional<ui::split::LapReference> reference = ghost_best_lap(race, track, lap_length, start);
  // The slower of the ghost's lap and the remembered lap is dropped: 20.50 from the ghost and
  // 20.10 remembered give 20.10.
  if (const auto kept = race.lap_references.find(slot); kept != race.lap_references.end()) {
    // On equal times the ghost's lap stays.
    if (!reference || reference->lap_time > kept->second.lap_time) reference = kept->second;
  }
  // The slot travels with the split, because race.records will already describe another race when
  // the reference is filed.
  race.live_split.emplace(slot, ui::split::LiveSplit(lap_length, start, std::move(reference)));
}

// The best seat's total is compared with every total: a tie with a computer driver goes to the
// player.
bool player_won_cup(const Championship& cup, std::size_t seat_count) {
  const std::vector<std::uint32_t>& points = cup.points;
  // Seats come first in the points, so the first `seats` entries are the people. The minimum keeps
  // the range inside the list. With two seats, points of 12, 20, 20 win the cup and 17, 12, 20 do
  // not.
  const std::size_t seats = std::min(seat_count, points.size());
  if (seats == 0) return false;
  const std::uint32_t best_seat = *std::max_element(points.begin(), points.begin() + seats);
  const std::uint32_t best_of_all = *std::max_element(points.begin(), points.end());
  return best_seat >= best_of_all;
}

}  // namespace

// A test drive leaves selected_track at whatever the menu held, so the flag is needed to ignore
// it; start_race sets it before the music starts.
std::size_t music_index(const LocalRace& race, const RaceOptions& options) {
  return options.selected_track < builtin_course_count && !race.test_drive ? options.selected_track : 0;
}

// Everything that can fail comes before the first change to the lobby, the options or the race.
// Keep new checks above that point, or a refused start would leave a half-changed race.
bool start_race(LocalRace& race, const RaceStart& start) {
  SeatLobby& lobby = start.lobby;
  if (lobby.slots.empty()) return false;
  const auto course = choose_course(start);
  if (!course) return false;
  auto track = build_course(start.options, *course);
  if (!track) return false;

  RaceOptions& options = start.options;
  const bool solo = is_solo(options, *course);
  if (solo) keep_first_seat(lobby);
  begin_cup_when_due(race, start, *course, lobby.slots.size() + (solo ? 0 : options.bots));
  // Rain rounds are drawn only for a cup begun in Day weather; any other choice holds for all
  // rounds. Day is written back explicitly, since the round before may have left Rain in the
  // options.
  if (race.cup && race.cup->weather == Weather::Day) {
    options.weather = race.cup->rains_this_round() ? Weather::Rain : Weather::Day;
  }

  // Copied here because the built track is moved into the session just below.
  race.track = *track;
  race.test_drive = course->kind == ChosenCourse::Kind::TestDrive;
  auto [session, state] =
      rallox_logic::RaceSession::create(race_setup(options, *course, std::move(*track), seat_cars(lobby)));
  race.state = std::move(state);
  race.session = std::move(session);
  reset_per_race_state(race, lobby.slots.size());
  // From here the order matters: the ghost is looked up by the record slot, and the split reads
  // the slot, the ghost and the new state.
  race.records = records_of(options, *course);
  load_ghost_when_solo(race, lobby.slots.size());
  begin_split(race, options.mode);
  start_music_and_engines(race, start);
  return true;
}

void finish_local_race(LocalRace& race, const SeatLobby& lobby, ModeKind mode, rallox_profile::Profile& profile,
                       rallox_profile::Toasts& toasts) {
  const RaceRecords& records = race.records;
  // Read before the race is filed: afterwards the best time could be this very run, which would
  // not beat itself, and its ghost would be lost.
  const std::optional<float> best_before = records.slot ? profile.records.best_for_track(*records.slot) : std::nullopt;

  std::vector<rallox_profile::Human> humans;
  for (const SeatSlot& seat : lobby.slots) {
    humans.push_back({seat.player.race_index, variant_of_choice(seat.player.car)});
  }
  if (profile_link::finish_race(profile, toasts, race.tracker, *race.state, mode, humans, records)) {
    race.new_record = true;
  }
  keep_faster_ghost(race, lobby.slots.size(), best_before);
  if (race.cup && !race.cup->awarded) race.cup->award(race_standings(race));
}

void end_test_drive(LocalRace& race) {
  race.state.reset();
  race.test_drive = false;
}

// With four courses this holds in rounds 0 to 2 and not in round 3. Adding to the round, instead
// of subtracting from the size, also keeps an empty list from wrapping around.
bool cup_has_round_after_this(const LocalRace& race) {
  return race.cup && race.cup->round + 1 < race.cup->tracks.size();
}

// Ask cup_has_round_after_this first: the course list is read without a check. Clearing `awarded`
// lets the next finish add its points.
void next_cup_round(LocalRace& race, RaceOptions& options) {
  Championship& cup = *race.cup;
  ++cup.round;
  cup.awarded = false;
  options.selected_track = cup.tracks[cup.round];
}

void end_cup(LocalRace& race, RaceOptions& options, const SeatLobby& lobby, bool finished,
             rallox_profile::Profile& profile, rallox_profile::Toasts& toasts) {
  // Leaving the cup in an earlier round wins nothing, even with the most points.
  const bool last_round = !cup_has_round_after_this(race);
  if (last_round && finished && player_won_cup(*race.cup, lobby.slots.size())) {
    profile.record_cup_win().push_toasts(toasts);
    profile_link::save_profile(profile);
  }
  // Must be read before the cup is reset, which discards it.
  options.weather = race.cup->weather;
  race.cup.reset();
}

void observe_live_split(LocalRace& race) {
  if (!race.live_split || !race.state || race.state->players.empty()) return;
  const rallox_logic::RacePlayer& first = race.state->players[0];
  if (first.finished) return;
  const float q = rallox_logic::progress(race.track, first.car.position, 0);
  // Empty during the first lap, when no lap time exists yet.
  const std::optional<float> last_lap =
      first.lap_times.empty() ? std::nullopt : std::optional<float>(first.lap_times.back());
  race.live_split->second.observe(q, first.laps, first.lap_time, last_lap);
}

}  // namespace rallox::game
