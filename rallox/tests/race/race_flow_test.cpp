/*
 * Checks what starting and finishing a race do to the game's state: cars, weather, laps, record
 * slot, ghost, cup, sounds and seats. A typical test builds a Game, seats players, sets options
 * and calls start_race, then reads game.race. Later tests mark cars as finished by hand and either
 * call finish_race or let game.update notice the end, then look at the profile, the cup points and
 * the files under data_dir(). Custom courses are written to disk before the Game that should find
 * them is constructed. The last tests cover standings, driver names and time text.
 */
#include "race/flow.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "race/cup.hpp"
#include "race/queries.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include "rallox_logic/course_editor.hpp"
#include "rallox_profile/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using rallox_profile::ModeKind;
using rallox_profile::Weather;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Driven forward, a built-in course is its own record slot, which is why the same number turns up
// in "record.9.0=" and "ghost_9.bin" below.
constexpr std::size_t dragstrip = 9;  // an open course of one straight run

using RaceFlow = GameFixture;

// ---- The race setup ----

struct SetupCase {
  // Becomes the test's suffix through the name generator, so it has to be unique in the table and
  // hold only letters, digits and underscores.
  const char* name;
  ModeKind mode;
  // At most three, the number of input devices the test has ready.
  std::size_t seats;
  std::size_t bots;
  Weather weather;
  bool weapons;
  rallox_profile::Damage damage;
  bool ghost_option;
  // What the race gets:
  std::size_t cars;
  // Compared without tolerance, so the table must hold the exact floats the race uses: 0.55f and
  // 0.8f in rain, 1.0f otherwise.
  float grip, accel;
  bool has_weapons, derby, no_collision;
  // In the table 0 goes with Off, 1 with Respawn and 2 with Permanent; the derby row expects 2
  // although its option is Off.
  std::uint8_t damage_mode;
};

class RaceSetupPerMode : public GameFixture, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(RaceSetupPerMode, FollowsTheModeAndOptions) {
  const SetupCase& c = GetParam();
  Game game;
  const InputSource devices[] = {InputSource::wasd(), InputSource::arrows(), InputSource::gamepad(1)};
  for (std::size_t i = 0; i < c.seats; ++i) try_join(game.seats.lobby, devices[i], game.sounds);
  game.options.mode = c.mode;
  game.options.bots = c.bots;
  game.options.weather = c.weather;
  game.options.weapons = c.weapons;
  game.options.damage = c.damage;
  game.options.ghost_option = c.ghost_option;
  game.options.selected_track = 2;

  start_race(game);
  ASSERT_EQ(game.scene, Scene::Countdown);
  const rallox_logic::RaceState& race = *game.race.state;
  // Seats and bots add up, 2 + 3 = 5 in the first row, except in a time trial, where 2 seats and 5
  // bots still give 1 car.
  EXPECT_EQ(race.players.size(), c.cars);
  EXPECT_EQ(race.grip_mult, c.grip);
  EXPECT_EQ(race.accel_mult, c.accel);
  EXPECT_EQ(race.weapons.has_value(), c.has_weapons);
  EXPECT_EQ(race.derby, c.derby);
  EXPECT_EQ(race.no_collision, c.no_collision);
  EXPECT_EQ(race.damage_mode, c.damage_mode);
  EXPECT_EQ(game.race.session->countdown, 1.0f);
  // A time trial takes the extra seat out of the lobby itself, not just out of the race.
  EXPECT_EQ(game.seats.lobby.slots.size(), c.mode == ModeKind::TimeTrial ? 1u : c.seats);
}

using D = rallox_profile::Damage;
// The rows show where the mode overrules the options: a derby forces permanent damage, and a time
// trial drops bots, weapons and the second seat. Rain lowers grip and acceleration, while night
// leaves both at 1.
INSTANTIATE_TEST_SUITE_P(Table, RaceSetupPerMode,
                         ::testing::Values(SetupCase{"single_race", ModeKind::SingleRace, 2, 3, Weather::Day, true,
                                                     D::Respawn, false, 5, 1.0f, 1.0f, true, false, false, 1},
                                           SetupCase{"rain", ModeKind::SingleRace, 1, 0, Weather::Rain, false, D::Off,
                                                     false, 1, 0.55f, 0.8f, false, false, false, 0},
                                           SetupCase{"night_is_dry", ModeKind::SingleRace, 1, 1, Weather::Night, false,
                                                     D::Off, true, 2, 1.0f, 1.0f, false, false, true, 0},
                                           SetupCase{"derby_damage_is_permanent", ModeKind::Derby, 1, 4, Weather::Day,
                                                     true, D::Off, false, 5, 1.0f, 1.0f, true, true, false, 2},
                                           SetupCase{"time_trial_alone", ModeKind::TimeTrial, 2, 5, Weather::Day, true,
                                                     D::Permanent, false, 1, 1.0f, 1.0f, false, false, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second seat, 4 bots, weapons and 7 laps would all show up in an ordinary race. With test_drive
// set they must be left out.
TEST_F(RaceFlow, ATestDriveRunsTheEditorsCourseAloneAndUnarmed) {
  Game game;
  join(game, {InputSource::wasd(), InputSource::arrows()});
  game.options.bots = 4;
  game.options.weapons = true;
  game.options.laps = 7;
  game.editor.emplace("Trial", "trial");
  game.editor->test_drive = true;

  start_race(game);
  ASSERT_EQ(game.scene, Scene::Countdown);
  EXPECT_EQ(game.race.state->players.size(), 1u);
  EXPECT_FALSE(game.race.state->weapons.has_value());
  EXPECT_LE(game.race.state->track.laps, 2u);  // no lap override
  EXPECT_EQ(game.seats.lobby.slots.size(), 1u);
  EXPECT_FALSE(game.race.records.slot.has_value());
  EXPECT_EQ(calls_of(game, SoundCall::Op::RacingMusic), 1u);
  EXPECT_EQ(game.sounds->recorded().back().op, SoundCall::Op::StartEngines);
}

// Three reasons to refuse a start, tried in turn: an empty lobby, a course index with nothing
// behind it, and an editor plan that gives no track. Each must leave the scene as it was.
TEST_F(RaceFlow, StartsNothingWithoutASeatACourseOrABuildablePlan) {
  Game game;
  start_race(game);  // no seat
  EXPECT_EQ(game.scene, Scene::Menu);

  join(game, {InputSource::wasd()});
  game.options.selected_track = 12;  // no custom course 0
  start_race(game);
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.race.state.has_value());

  // A previous race stays as it was when the next one cannot start.
  game.options.selected_track = 3;
  start_race(game);
  ASSERT_TRUE(game.race.state.has_value());
  // Neither Menu nor Countdown, so an untouched scene can be told from one that was reset or
  // started.
  game.scene = Scene::Finished;
  game.editor.emplace("Trial", "trial");
  game.editor->editor = rallox_logic::CourseEditor{};  // a plan without segments
  game.editor->test_drive = true;
  // The second seat is a probe: a test drive that does start cuts the lobby to one seat, so
  // finding two afterwards shows that the refused start did not trim it.
  join(game, {InputSource::arrows()});
  start_race(game);
  EXPECT_EQ(game.scene, Scene::Finished);
  EXPECT_EQ(game.seats.lobby.slots.size(), 2u);
  EXPECT_EQ(game.race.state->track.laps, game.courses.tracks[3].laps);
}

TEST_F(RaceFlow, SeatsDriveTheirRacePlayersWithTheirChosenCars) {
  Game game;
  join(game, {InputSource::wasd(), InputSource::arrows()});
  game.seats.lobby.slots[0].player.car = 3;
  game.seats.lobby.slots[1].player.car = 9;  // no such car: the first type
  // A stale index on purpose: start_race has to overwrite it with the seat's own position, 1.
  game.seats.lobby.slots[1].player.race_index = 7;
  start_race(game);
  EXPECT_EQ(game.seats.lobby.slots[1].player.race_index, 1u);
  EXPECT_EQ(game.race.state->players[0].car.variant, rallox_logic::CarVariant::Tank);
  EXPECT_EQ(game.race.state->players[1].car.variant, rallox_logic::CarVariant::Racer);
  // Both lists are sized to the cars of this race, here two, and start at zero.
  EXPECT_EQ(game.race.last_places, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(game.race.overtake_cooldowns, (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(RaceFlow, StartsTheCourseMusicAndOneEngineForEveryCar) {
  Game game;
  join(game, {InputSource::wasd()});
  game.options.selected_track = 5;
  game.options.bots = 3;
  game.volumes.music = 0.25f;
  // Drops whatever was recorded while joining, so the test can demand exactly three calls in a
  // fixed order.
  forget_sounds(game);
  start_race(game);

  const auto calls = game.sounds->recorded();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, SoundCall::Op::Volumes);
  EXPECT_EQ(calls[0].a, 0.25f);
  EXPECT_EQ(calls[1], (SoundCall{.op = SoundCall::Op::RacingMusic, .index = 5}));
  // One seat and three bots make four engines.
  EXPECT_EQ(calls[2], (SoundCall{.op = SoundCall::Op::StartEngines, .index = 4}));
}

// ---- Laps and record slots ----

TEST_F(RaceFlow, ALapOverrideKeepsAnOpenCourseAtOneLapAndStoresNoRecords) {
  struct Case {
    std::size_t course;
    std::optional<std::uint32_t> laps;
    std::uint32_t expected_laps;
    bool records_apply;
  };
  // The first row shows that the setting counts, not its effect: 5 laps on the dragstrip still
  // give 1, yet records are off. The last row drives the same single lap without the setting and
  // keeps them.
  for (const Case c : {Case{dragstrip, 5, 1, false}, Case{0, 5, 5, false}, Case{0, std::nullopt, 3, true},
                       Case{dragstrip, std::nullopt, 1, true}}) {
    Game game;
    join(game, {InputSource::wasd()});
    game.options.selected_track = c.course;
    game.options.laps = c.laps;
    start_race(game);
    EXPECT_EQ(game.race.state->track.laps, c.expected_laps) << "course " << c.course;
    // The lap count is held both in the simulated state and in the race's own track, and the two
    // have to agree.
    EXPECT_EQ(game.race.track.laps, c.expected_laps) << "course " << c.course;
    EXPECT_EQ(game.race.records.apply, c.records_apply) << "course " << c.course;
  }
}

TEST_F(RaceFlow, OnlyBuiltInCoursesHaveARecordSlot) {
  const std::filesystem::path courses = data_dir() / "courses";
  write_file(courses / "mine.course", rallox_logic::CourseEditor::starter("Mine").plan.to_text());
  Game game;
  ASSERT_EQ(game.courses.custom.size(), 1u);
  join(game, {InputSource::wasd()});
  game.options.reversed = true;

  game.options.selected_track = 4;
  start_race(game);
  // Reversed courses use the slots after the twelve forward ones: 4 + 12 = 16.
  EXPECT_EQ(game.race.records.slot, 16u);

  // Custom course 0 would otherwise file its times under 12, the reversed first course.
  game.options.selected_track = 12;
  // Leaves the volume call at index 0 and the music call at index 1 for the check below.
  forget_sounds(game);
  start_race(game);
  EXPECT_EQ(game.race.records.slot, std::nullopt);
  EXPECT_FALSE(game.race.records.apply);
  EXPECT_EQ(game.race.session->phase, rallox_logic::RacePhase::Countdown);
  // A custom course plays the first course song.
  EXPECT_EQ(game.sounds->recorded()[1], (SoundCall{.op = SoundCall::Op::RacingMusic, .index = 0}));
}

// ---- Cups ----

TEST_F(RaceFlow, ACupStartedOnCourseTenRunsTenOneFourSeven) {
  Game game;
  join(game, {InputSource::wasd(), InputSource::arrows()});
  game.options.mode = ModeKind::Cup;
  game.options.selected_track = 10;
  game.options.bots = 3;
  start_race(game);
  ASSERT_TRUE(game.race.cup.has_value());
  // Rounds are three courses apart and wrap at twelve: 10, then 13 - 12 = 1, then 4 and 7.
  EXPECT_THAT(game.race.cup->tracks, ElementsAre(10u, 1u, 4u, 7u));
  // One entry for each car, 2 seats + 3 bots.
  EXPECT_EQ(game.race.cup->points, (std::vector<std::uint32_t>(5, 0)));
  EXPECT_EQ(game.race.cup->rain.size(), 4u);
  EXPECT_EQ(game.race.cup->round, 0u);
}

// With seed 1 the three shifts of the first step give 8193, 8257 and 1082269761. The last is
// divisible by 3, so the first round rains.
TEST(RainRounds, FollowTheXorshiftGenerator) {
  // Worked out separately with 64-bit xorshift (13, 7, 17), a round raining at a multiple of 3.
  EXPECT_THAT(rain_rounds(1, 4), ElementsAre(true, false, true, false));
  EXPECT_THAT(rain_rounds(12345, 4), ElementsAre(true, true, false, true));
  // Xorshift turns 0 into 0, and 0 is a multiple of 3, so a zero seed makes each round rain.
  EXPECT_THAT(rain_rounds(0, 3), ElementsAre(true, true, true));
  // An odd seed cannot be 0, so this input stays clear of the case above.
  EXPECT_EQ(cup_seed(0.0f) % 2, 1u);
}

// Moves the cup to its next round as the Next race entry does.
void next_round(Game& game) {
  game.race.cup->round += 1;
  // While this is set the cup adds no more points; clearing it lets the next round pay out.
  // Advance at most three times, since the cup holds four courses.
  game.race.cup->awarded = false;
  game.options.selected_track = game.race.cup->tracks[game.race.cup->round];
}

TEST_F(RaceFlow, ADayCupRainsOnItsRainRoundsAndANightCupStaysNight) {
  for (const Weather chosen : {Weather::Day, Weather::Night}) {
    Game game;
    join(game, {InputSource::wasd()});
    game.options.mode = ModeKind::Cup;
    game.options.weather = chosen;
    start_race(game);
    // Replaces the generated pattern with a known one. Round 0 has already started, so the loop
    // checks from round 1 on.
    game.race.cup->rain = {false, true, false, true};
    for (std::size_t round = 1; round < cup_rounds; ++round) {
      next_round(game);
      start_race(game);
      const bool rains = chosen == Weather::Day && game.race.cup->rain[round];
      // start_race writes the round's weather into the options. In the day cup they go Rain, Day,
      // Rain over rounds 1 to 3, so a dry round has to take Day back from the cup and not from the
      // options, which the rain round changed.
      EXPECT_EQ(game.options.weather, rains ? Weather::Rain : chosen) << "round " << round;
      EXPECT_EQ(game.race.state->grip_mult, rains ? 0.55f : 1.0f) << "round " << round;
      EXPECT_EQ(game.race.state->accel_mult, rains ? 0.8f : 1.0f) << "round " << round;
    }
    EXPECT_EQ(game.race.cup->weather, chosen);
  }
}

TEST_F(RaceFlow, CupModeOnACustomCourseRunsOneRaceWithoutACup) {
  write_file(data_dir() / "courses" / "mine.course", rallox_logic::CourseEditor::starter("Mine").plan.to_text());
  Game game;
  join(game, {InputSource::wasd()});
  game.options.mode = ModeKind::Cup;
  game.options.selected_track = 12;
  start_race(game);
  EXPECT_EQ(game.scene, Scene::Countdown);
  EXPECT_FALSE(game.race.cup.has_value());
}

// Ends the running race with the cars finishing in the given order, as the race step would
// notice it, and runs the update that finishes it.
void finish_in_order(Game& game, std::initializer_list<std::size_t> order) {
  // Cars finish a second apart, at 30, 31 and 32 for three cars, so the order given is also the
  // order by time. Cars left out of the list are not touched.
  float time = 30.0f;
  for (const std::size_t car : order) {
    game.race.state->players[car].finished = true;
    game.race.state->players[car].race_time = time;
    time += 1.0f;
  }
  // Together with the Racing scene this is the state in which the update below ends the race, pays
  // out the cup and moves on to Finished.
  game.race.state->race_over = true;
  game.scene = Scene::Racing;
  game.update(step);
}

TEST_F(RaceFlow, AFourRoundCupWonByOneSeatGivesItFortyPoints) {
  Game game;
  join(game, {InputSource::wasd()});
  game.options.mode = ModeKind::Cup;
  game.options.bots = 2;
  game.options.selected_track = 1;
  start_race(game);
  for (std::size_t round = 0; round < cup_rounds; ++round) {
    if (round > 0) {
      next_round(game);
      start_race(game);
    }
    finish_in_order(game, {0, 2, 1});
    ASSERT_EQ(game.scene, Scene::Finished);
    // Staying on the results page adds nothing more.
    run_updates(game, 3);
  }
  // Listed by car, not by place. Each round gives 10 to car 0, 7 to car 2 and 5 to car 1, so four
  // rounds make 40, 28 and 20.
  EXPECT_EQ(game.race.cup->points, (std::vector<std::uint32_t>{40, 20, 28}));

  // A restart of the last round counts its points only once.
  start_race(game);
  // The order is turned round so that a second payout would show, as 45, 27 and 38. No next_round
  // came before this start, so awarded is still set.
  finish_in_order(game, {2, 1, 0});
  EXPECT_EQ(game.race.cup->points, (std::vector<std::uint32_t>{40, 20, 28}));
}

// Ten cars but eleven standings. Car 9 leads and gets 10, the cars behind it 7, 5, 4, 3, 2 and 1,
// and from eighth place on there is nothing. Entry 42 lies outside the points list and must be
// skipped.
TEST(CupPoints, GoByPlaceAndSkipCarsBeyondTheList) {
  Championship cup = Championship::begin(0, 10, 1, Weather::Day);
  const std::vector<std::size_t> standings{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 42};
  cup.award(standings);
  EXPECT_EQ(cup.points, (std::vector<std::uint32_t>{0, 0, 0, 1, 2, 3, 4, 5, 7, 10}));
}

// ---- Finishing: profile, ghost ----

TEST_F(RaceFlow, AWholeOneLapRaceWithSevenComputerDriversFinishesIntoTheProfile) {
  Game game;
  join(game, {InputSource::wasd()});
  game.options.selected_track = dragstrip;
  game.options.bots = 7;
  start_race(game);
  ASSERT_TRUE(run_countdown(game));
  // Pressed after the countdown and held to the end. Nothing steers, which is enough on one
  // straight run.
  game.seats.held_keys.press("KeyW");

  // Gives up after 7200 updates, so a race that does not end fails the test instead of hanging it.
  ASSERT_TRUE(run_until(
                  game, [](const Game& g) { return g.scene == Scene::Finished; }, 60 * 120)
                  .has_value());
  EXPECT_EQ(game.race.state->players.size(), 8u);
  ASSERT_TRUE(game.race.state->players[0].finished);
  EXPECT_TRUE(game.race.new_record);
  const auto finished = std::count_if(game.race.state->players.begin(), game.race.state->players.end(),
                                      [](const rallox_logic::RacePlayer& p) { return p.finished; });
  // Tied to the cars that did finish rather than to 8, so the check holds even if the race ends
  // with bots still driving.
  EXPECT_EQ(count_of(game, Cue::Victory), static_cast<std::size_t>(finished));

  const std::string profile = read_file(data_dir() / "profile.cfg");
  EXPECT_THAT(profile, HasSubstr("stats.races=1\n"));
  // The key is made of the slot, 9, and the car type, 0, which is the one the seat starts with.
  EXPECT_THAT(profile, HasSubstr("record.9.0="));
  const auto ghost = rallox_profile::records::load_ghost(dragstrip);
  ASSERT_TRUE(ghost.has_value());
  EXPECT_GT(ghost->samples.size(), 100u);
  EXPECT_TRUE(game.race.ghost_recording.empty());

  // The finished race stays for the results page and stands still.
  const float time_before = game.race.state->players[1].race_time;
  run_updates(game, 10);
  EXPECT_EQ(game.race.state->players[1].race_time, time_before);
}

// Calls finish_race directly with made-up times, so whether a ghost file is written depends on the
// inputs a test picks: time, stored best, seats, laps and whether the car finished.
class GhostSaving : public GameFixture {
 protected:
  // Finishes the started race with the first car at `race_time` (or still driving), a best time
  // of `best` stored beforehand for another car on the slot.
  void finish_with(Game& game, float race_time, std::optional<float> best, bool finished = true) {
    // Stored for car type 5 while the seat drives type 0: the ghost belongs to the slot, so a
    // better time by another car must protect it too.
    if (best) game.profile.records.update(dragstrip, 5, *best);
    // Two samples, so a file written from this recording can be told from the one-sample ghost
    // that a test puts there first.
    game.race.ghost_recording = {{1.0f, 2.0f, 0.5f}, {3.0f, 4.0f, 0.5f}};
    game.race.state->players[0].finished = finished;
    game.race.state->players[0].race_time = race_time;
    finish_race(game);
  }

  Game& started_game(std::size_t seats = 1, std::optional<std::uint32_t> laps = std::nullopt) {
    // Builds a new Game in place of the last one, so only what is on disk carries over between
    // calls. Use the reference returned by the latest call.
    game_.emplace();
    join(*game_, {InputSource::wasd()});
    if (seats == 2) join(*game_, {InputSource::arrows()});
    game_->options.selected_track = dragstrip;
    // Has to be set before start_race, which fixes whether records apply to this race.
    game_->options.laps = laps;
    start_race(*game_);
    return *game_;
  }

  std::filesystem::path ghost_file() const { return data_dir() / "ghost_9.bin"; }

  // Empty until started_game runs, which lets a test put files in place before the Game is
  // constructed.
  std::optional<Game> game_;
};

TEST_F(GhostSaving, ASlightlySlowerRunKeepsTheOldGhostByteForByte) {
  // One sample and the Glass car differ from what this run would write, so an overwrite would
  // change the bytes.
  const std::string old_ghost = rallox_profile::records::encode_ghost(
      std::vector<rallox_profile::GhostFrame>{{9.0f, 9.0f, 1.0f}}, rallox_logic::CarVariant::Glass);
  write_file(ghost_file(), old_ghost);
  Game& game = started_game();
  finish_with(game, 20.01f, 20.0f);
  EXPECT_EQ(read_file(ghost_file()), old_ghost);
  EXPECT_EQ(game.scene, Scene::Finished);
}

TEST_F(GhostSaving, AFasterRunOrAFirstRunWritesItsRecording) {
  for (const std::optional<float> best : {std::optional<float>(20.0f), std::optional<float>()}) {
    std::filesystem::remove(ghost_file());
    // If it stayed, the second round would only tie with the first one's 19.99 instead of being a
    // first run.
    std::filesystem::remove(data_dir() / "profile.cfg");  // the previous round's best time
    Game& game = started_game();
    finish_with(game, 19.99f, best);
    const auto ghost = rallox_profile::records::load_ghost(dragstrip);
    ASSERT_TRUE(ghost.has_value());
    EXPECT_EQ(ghost->samples.size(), 2u);
    EXPECT_EQ(ghost->car, rallox_logic::CarVariant::Racer);
  }
}

TEST_F(GhostSaving, NoGhostWithALapOverrideTwoSeatsOrAnUnfinishedCar) {
  // The override is 1, the lap count this course has anyway; having the setting at all is what
  // blocks the ghost.
  finish_with(started_game(1, 1), 10.0f, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(ghost_file())) << "lap override";
  finish_with(started_game(2), 10.0f, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(ghost_file())) << "two seats";
  // With no stored best a finished car would write its ghost, as the test above shows, so here the
  // missing file is due to the unfinished car alone.
  finish_with(started_game(1), 10.0f, std::nullopt, false);
  EXPECT_FALSE(std::filesystem::exists(ghost_file())) << "not finished";
}

TEST_F(GhostSaving, TheRaceIsFiledUnderTheOptionsItStartedWith) {
  Game& game = started_game();
  // Changed through the pause menu while racing.
  game.options.laps = 4;
  // If the finish read the options again, the time would land in slot 9 + 12 = 21 and the lap
  // setting would suppress the ghost.
  game.options.reversed = true;
  finish_with(game, 18.0f, std::nullopt);
  EXPECT_EQ(game.profile.records.best(dragstrip, 0), 18.0f);
  EXPECT_EQ(game.profile.records.best(dragstrip + 12, 0), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(ghost_file()));
  EXPECT_TRUE(game.race.new_record);
}

TEST_F(RaceFlow, ACustomCourseStoresNoTimeAndNoGhost) {
  write_file(data_dir() / "courses" / "mine.course", rallox_logic::CourseEditor::starter("Mine").plan.to_text());
  Game game;
  join(game, {InputSource::wasd()});
  game.options.selected_track = 12;
  start_race(game);
  game.race.state->players[0].finished = true;
  game.race.state->players[0].race_time = 12.0f;
  game.race.ghost_recording = {{1.0f, 2.0f, 0.0f}};
  finish_race(game);
  EXPECT_TRUE(game.profile.records.empty());
  EXPECT_FALSE(game.race.new_record);
  // The race still counts as driven although its time is not kept.
  EXPECT_EQ(game.profile.stats.get(rallox_profile::Stat::Races), 1.0);
  // Searches the file names for the word, since a wrongly written ghost could carry any slot
  // number.
  for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr("ghost")));
  }
}

// ---- Ghost loading and the live split ----

class GhostLoading : public GameFixture {
 protected:
  // The Drifter is not the car the seat drives, so a check on the loaded ghost's car shows that it
  // came from the file.
  void store_ghost(std::uint64_t slot, std::vector<rallox_profile::GhostFrame> frames) {
    write_file(data_dir() / ("ghost_" + std::to_string(slot) + ".bin"),
               rallox_profile::records::encode_ghost(frames, rallox_logic::CarVariant::Drifter));
  }
};

TEST_F(GhostLoading, OneSeatOnABuiltInCourseGetsItsSlotsGhost) {
  store_ghost(2, {{1.0f, 1.0f, 0.0f}});
  // Slot 14 is course 2 reversed, 2 + 12. It holds two samples against one in slot 2, so the count
  // tells which file was loaded.
  store_ghost(14, {{2.0f, 2.0f, 0.0f}, {3.0f, 3.0f, 0.0f}});
  struct Case {
    const char* name;
    ModeKind mode;
    bool reversed;
    std::size_t seats;
    // None when the race must start without a ghost.
    std::optional<std::size_t> frames;
  };
  for (const Case c :
       {Case{"forward", ModeKind::SingleRace, false, 1, 1}, Case{"reversed", ModeKind::TimeTrial, true, 1, 2},
        Case{"two seats", ModeKind::SingleRace, false, 2, std::nullopt},
        Case{"derby", ModeKind::Derby, false, 1, std::nullopt}}) {
    Game game;
    join(game, {InputSource::wasd()});
    if (c.seats == 2) join(game, {InputSource::arrows()});
    game.options.mode = c.mode;
    game.options.reversed = c.reversed;
    game.options.selected_track = 2;
    game.race.ghost = rallox_profile::Ghost{};  // a previous race's ghost never stays
    start_race(game);
    ASSERT_EQ(game.race.ghost.has_value(), c.frames.has_value()) << c.name;
    if (c.frames) {
      EXPECT_EQ(game.race.ghost->samples.size(), *c.frames) << c.name;
      EXPECT_EQ(game.race.ghost->car, rallox_logic::CarVariant::Drifter) << c.name;
    }
  }
}

// The ghost of a previous run: two laps and a bit along the course's centerline, one point a
// sample, from the point just behind the line.
std::vector<rallox_profile::GhostFrame> ghost_along(const rallox_logic::Track& track) {
  std::vector<rallox_profile::GhostFrame> frames;
  const std::size_t n = track.centerline.size();
  // The cast drops the fraction, so the index is the last centerline point at or before the line.
  const auto first = static_cast<std::size_t>(ui::split::finish_progress(track));
  // Makes 2 * n + 3 points, 203 for n = 100. The line is crossed right after the start and then
  // twice more, a full lap apart, so the recording holds a complete lap. The modulo wraps the
  // index round the closed course.
  for (std::size_t i = 0; i <= 2 * n + 2; ++i) {
    const auto p = track.centerline[(first + i) % n];
    frames.push_back({p.x, p.y, 0.0f});
  }
  return frames;
}

TEST_F(GhostLoading, ATimeTrialSplitTakesTheFasterOfTheGhostAndTheKeptLap) {
  // Only lends its course 0 for the ghost's shape. The ghost file has to exist before the game
  // under test starts its race.
  Game probe;
  const rallox_logic::Track& track = probe.courses.tracks[0];
  store_ghost(0, ghost_along(track));

  Game game;
  join(game, {InputSource::wasd()});
  game.options.mode = ModeKind::TimeTrial;
  start_race(game);
  ASSERT_TRUE(game.race.live_split.has_value());
  EXPECT_EQ(game.race.live_split->first, 0u);
  const auto& from_ghost = game.race.live_split->second.reference();
  ASSERT_TRUE(from_ghost.has_value());
  // Copied out because from_ghost refers into the live split, which is replaced below; do not use
  // the reference after that.
  const float ghost_lap = from_ghost->lap_time;
  // One centerline point a sample: a lap of L points takes L samples, give or take one.
  EXPECT_NEAR(ghost_lap, static_cast<float>(track.centerline.size()) * ghost_sample_interval, 0.06f);

  // A faster lap kept from this run wins over the ghost; the previous split's lap is kept when
  // the next race starts.
  ui::split::LapReference faster{{{0.0f, 0.0f}, {static_cast<float>(track.centerline.size()), 1.0f}}, 1.0f};
  // Plays the split left behind by a race with a 1 second lap. start_race has to save that lap in
  // lap_references before it sets up the new split.
  game.race.live_split.emplace(0, ui::split::LiveSplit(1.0f, 0.0f, faster));
  start_race(game);
  ASSERT_TRUE(game.race.lap_references.contains(0));
  EXPECT_EQ(game.race.lap_references.at(0).lap_time, 1.0f);
  EXPECT_EQ(game.race.live_split->second.reference()->lap_time, 1.0f);

  // A slower kept lap is not stored over a faster one.
  ui::split::LapReference slower = faster;
  // Far slower than the kept 1 second. start_race must compare before storing, or a bad run would
  // wipe out the better lap.
  slower.lap_time = 50.0f;
  game.race.live_split.emplace(0, ui::split::LiveSplit(1.0f, 0.0f, slower));
  start_race(game);
  EXPECT_EQ(game.race.lap_references.at(0).lap_time, 1.0f);
}

TEST_F(GhostLoading, NoSplitOutsideATimeTrialOnABuiltInCircuit) {
  write_file(data_dir() / "courses" / "mine.course", rallox_logic::CourseEditor::starter("Mine").plan.to_text());
  struct Case {
    const char* name;
    ModeKind mode;
    std::size_t course;
    bool split;
  };
  for (const Case c :
       {Case{"time trial", ModeKind::TimeTrial, 0, true}, Case{"single race", ModeKind::SingleRace, 0, false},
        Case{"open course", ModeKind::TimeTrial, dragstrip, false},
        Case{"custom course", ModeKind::TimeTrial, 12, false}, Case{"derby", ModeKind::Derby, 0, false}}) {
    Game game;
    join(game, {InputSource::wasd()});
    game.options.mode = c.mode;
    game.options.selected_track = c.course;
    start_race(game);
    // Makes sure the race did start, so a missing split is due to the mode or course and not to a
    // refused start.
    ASSERT_EQ(game.scene, Scene::Countdown) << c.name;
    EXPECT_EQ(game.race.live_split.has_value(), c.split) << c.name;
    if (c.split) {
      // No ghost is stored for this course, so the split exists but has nothing to compare with
      // yet.
      EXPECT_FALSE(game.race.live_split->second.reference().has_value()) << c.name;
    }
  }
}

// ---- Race queries ----

TEST_F(RaceFlow, StandingsListEqualTimesInIndexOrder) {
  Game game;
  EXPECT_TRUE(race_standings(game.race).empty());
  // place_in answers 1 for a car that is not listed, here and for 99 below, so a 1 does not prove
  // that the car is in the standings.
  EXPECT_EQ(place_in(race_standings(game.race), 3), 1u);

  join(game, {InputSource::wasd()});
  game.options.bots = 3;
  start_race(game);
  // Car 3 gets its time first, so keeping the order of these writes would put it ahead; at equal
  // times the lower index has to win.
  for (const std::size_t car : {3u, 1u}) {
    game.race.state->players[car].finished = true;
    game.race.state->players[car].race_time = 42.5f;
  }
  const auto standings = race_standings(game.race);
  ASSERT_EQ(standings.size(), 4u);
  EXPECT_EQ(standings[0], 1u);
  EXPECT_EQ(standings[1], 3u);
  EXPECT_EQ(place_in(standings, 3), 2u);
  EXPECT_EQ(place_in(standings, 99), 1u);
}

TEST_F(RaceFlow, DriversAreNamedAfterTheirDeviceOrNumberedAsComputerDrivers) {
  Game game;
  join(game, {InputSource::gamepad(4), InputSource::arrows(), InputSource::wasd()});
  EXPECT_EQ(driver_name(game.texts, game.seats.lobby, 0), "Gamepad");
  EXPECT_EQ(driver_name(game.texts, game.seats.lobby, 1), "Arrow Keys");
  EXPECT_EQ(driver_name(game.texts, game.seats.lobby, 2), "WASD");
  // Bots are numbered after the seats: index 3 with three seats is 3 - 3 + 1 = 1. With one seat
  // gone, index 4 is 4 - 2 + 1 = 3.
  EXPECT_EQ(driver_name(game.texts, game.seats.lobby, 3), "Bot 1");
  game.seats.lobby.slots.pop_back();
  EXPECT_EQ(driver_name(game.texts, game.seats.lobby, 4), "Bot 3");

  // In the language of the interface.
  game.texts = texts_of(rallox_logic::Language::German);
  EXPECT_EQ(driver_name(game.texts, game.seats.lobby, 1), "Pfeiltasten");
}

TEST(FormatTime, TruncatesEachPartAndSaturates) {
  struct Case {
    float seconds;
    const char* text;
  };
  // 83.5 is 1 minute, 23 seconds and 500 thousandths. 59.9996 must not round up to a minute,
  // minutes run past 59 instead of becoming hours, and negative times and NaN read as zero.
  // Infinity takes each part to 4294967295, the largest 32-bit unsigned value.
  for (const Case c : {Case{83.5f, "1:23.500"}, Case{59.9996f, "0:59.999"}, Case{-3.0f, "0:00.000"},
                       Case{0.0f, "0:00.000"}, Case{0.0009f, "0:00.000"}, Case{61.25f, "1:01.250"},
                       Case{3600.0f, "60:00.000"}, Case{std::numeric_limits<float>::quiet_NaN(), "0:00.000"},
                       Case{std::numeric_limits<float>::infinity(), "4294967295:4294967295.4294967295"}}) {
    EXPECT_EQ(format_time(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace rallox::game
