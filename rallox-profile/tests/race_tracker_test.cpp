/*
 * Checks the two halves of RaceTracker: observe, which adds up distance and crashes from one step
 * to the next, and outcome, which turns the end state of a race into a result for the profile.
 * Races are assembled directly from short rows rather than simulated, so a test sets just the
 * flags, times and velocities it depends on. Humans are named by player index, and the remaining
 * players are bots.
 */
#include "rallox_profile/race_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

using rallox_logic::CarVariant;
using rallox_logic::RaceEvent;
using rallox_logic::RaceEventKind;
using rallox_logic::RacePlayer;
using rallox_logic::RaceState;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The defaults describe a car still driving at time zero, so an empty row {} is enough where a
// test needs just a player to exist.
struct PlayerRow {
  bool finished = false;
  bool wrecked = false;
  float race_time = 0.0f;
};

// A row's position becomes the player's index, which is what humans, events and the expected
// winners refer to.
RaceState race_of(const std::vector<PlayerRow>& rows, bool derby = false) {
  RaceState race;
  race.derby = derby;
  for (const PlayerRow& row : rows) {
    RacePlayer player({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
    player.finished = row.finished;
    player.car.wrecked = row.wrecked;
    player.race_time = row.race_time;
    race.players.push_back(std::move(player));
  }
  return race;
}

// Human i drives player i, so the first count players are human and the rest are bots.
std::vector<Human> first_humans(std::size_t count) {
  std::vector<Human> humans;
  for (std::size_t i = 0; i < count; ++i) humans.push_back({i, CarVariant::Racer});
  return humans;
}

// `won` holds exactly when the winner's index is below the number of humans, so the smallest
// number of humans for which it holds tells the winner.
std::optional<std::size_t> winner_of(const RaceState& race) {
  // With zero humans won must be false, otherwise humans - 1 would wrap around. For a winner at
  // index 1 the calls with 0 and 1 humans give false, the one with 2 gives true, and the result is
  // 1. The bound is inclusive so that the last player can be found.
  for (std::size_t humans = 0; humans <= race.players.size(); ++humans) {
    if (RaceTracker{}.outcome(race, ModeKind::SingleRace, first_humans(humans), false, 0).won) {
      return humans - 1;
    }
  }
  return std::nullopt;
}

struct WinnerCase {
  std::string name;
  bool derby;
  std::vector<PlayerRow> players;
  std::optional<std::size_t> winner;
};

TEST(RaceTrackerOutcome, Winner) {
  // A race goes to the smallest finishing time and ties to the earlier index; a derby goes to the
  // longest time among cars not wrecked and ties to the later index. The -0 and NaN rows require a
  // total order: a plain < treats -0 and +0 as equal and is false for every comparison with NaN,
  // which would leave index 0 as winner.
  const WinnerCase cases[] = {
      {"nobody finished", false, {{false, false, 30.0f}, {false, true, 20.0f}}, std::nullopt},
      {"only a bot finished", false, {{false, false, 70.0f}, {true, false, 61.0f}}, 1},
      {"fastest finisher", false, {{true, false, 62.0f}, {true, false, 61.5f}, {false, false, 1.0f}}, 1},
      {"equal times: earlier index", false, {{false, false, 1.0f}, {true, false, 60.0f}, {true, false, 60.0f}}, 1},
      {"human and bot on the same time", false, {{true, false, 60.0f}, {true, false, 60.0f}}, 0},
      {"a wrecked finisher still counts", false, {{true, false, 61.0f}, {true, true, 60.0f}}, 1},
      {"-0 is below +0", false, {{true, false, 0.0f}, {true, false, -0.0f}}, 1},
      {"NaN is above every time", false, {{true, false, nan}, {true, false, 99.0f}}, 1},
      {"derby: every car wrecked", true, {{false, true, 30.0f}, {false, true, 40.0f}}, std::nullopt},
      {"derby: longest survivor", true, {{false, false, 40.0f}, {false, false, 39.0f}, {false, true, 50.0f}}, 0},
      {"derby: equal times, later index",
       true,
       {{false, false, 40.0f}, {false, false, 40.0f}, {false, true, 40.0f}},
       1},
      {"derby: finishing is no matter", true, {{true, true, 50.0f}, {false, false, 10.0f}}, 1},
      {"no players", false, {}, std::nullopt},
  };
  for (const WinnerCase& c : cases) {
    EXPECT_EQ(winner_of(race_of(c.players, c.derby)), c.winner) << c.name;
  }
}

TEST(RaceTrackerOutcome, TimesOfFinishedHumansInSeatOrder) {
  RaceState race = race_of({{true, false, 61.5f}, {true, false, 59.25f}, {false, false, 10.0f}, {true, false, 50.0f}});
  // The order differs from the player order on purpose. Player 1 comes first with 59.25, then
  // player 0 with 61.5. Player 2 has not finished and player 7 does not exist, so both are left
  // out, and player 3 finished but is not human.
  const std::vector<Human> humans{
      {1, CarVariant::Truck}, {0, CarVariant::Drifter}, {2, CarVariant::Glass}, {7, CarVariant::Tank}};
  const RaceOutcome outcome = RaceTracker{}.outcome(race, ModeKind::Cup, humans, true, 15);
  const std::vector<std::pair<RecordKey, float>> expected{{{15, 5}, 59.25f}, {{15, 2}, 61.5f}};
  EXPECT_EQ(outcome.times, expected);
}

TEST(RaceTrackerOutcome, NoTimesWithoutRecordTimesSoNoNewRecord) {
  const RaceState race = race_of({{true, false, 61.5f}});
  // The fourth argument switches recording off: the human has finished and wins, yet no time
  // reaches the profile.
  const RaceOutcome outcome = RaceTracker{}.outcome(race, ModeKind::SingleRace, first_humans(1), false, 3);
  EXPECT_TRUE(outcome.times.empty());
  EXPECT_TRUE(outcome.won);
  Profile profile;
  EXPECT_FALSE(profile.record_race(outcome).new_record);
  EXPECT_TRUE(profile.records.empty());
}

TEST(RaceTrackerOutcome, CarriesTheTrackerAndTheMode) {
  RaceTracker tracker;
  tracker.distance = 1234.5f;
  tracker.crashes = 3;
  // The human survives for 5 against the bot's 4 and so wins the derby, but that does not count as
  // a cup win.
  const RaceOutcome outcome = tracker.outcome(race_of({{false, false, 5.0f}, {false, false, 4.0f}}, true),
                                              ModeKind::Derby, first_humans(1), true, 0);
  EXPECT_EQ(outcome.distance, 1234.5f);
  EXPECT_EQ(outcome.crashes, 3u);
  EXPECT_EQ(outcome.mode, ModeKind::Derby);
  EXPECT_TRUE(outcome.won);
  EXPECT_FALSE(outcome.cup_won);
  EXPECT_TRUE(outcome.times.empty());  // nobody finishes a derby
}

// The zeros fill fields that these tests do not depend on.
RaceEvent event(RaceEventKind kind, std::size_t player) { return {kind, 0.0f, player, 0}; }

TEST(RaceTrackerObserve, CountsOnlyTheWrecksOfHumans) {
  RaceState race = race_of({{}, {}, {}});
  RaceTracker tracker;
  // With two humans, only the explosions of players 0 and 1 count; player 2 is a bot, and the
  // other kinds are not wrecks. No car is flagged as wrecked, so the count comes from the events.
  const std::vector<RaceEvent> events{
      event(RaceEventKind::WreckExplosion, 0),
      event(RaceEventKind::WreckExplosion, 2),
      event(RaceEventKind::HardImpact, 1),
      event(RaceEventKind::WreckExplosion, 1),
      event(RaceEventKind::Hit, 0),
  };
  tracker.observe(race, events, 1.0f / 60.0f, 2);
  EXPECT_EQ(tracker.crashes, 2u);
  // The same events passed again count again, giving 2 + 2 = 4. Callers must therefore hand over
  // each event once.
  tracker.observe(race, events, 1.0f / 60.0f, 2);
  EXPECT_EQ(tracker.crashes, 4u);
}

TEST(RaceTrackerObserve, SumsTheDistanceOfHumansStillDriving) {
  RaceState race = race_of({{}, {}, {}, {}});
  race.players[0].car.velocity = {3.0f, 4.0f};    // human, speed 5
  race.players[1].car.velocity = {6.0f, 8.0f};    // human, speed 10
  race.players[2].car.velocity = {0.0f, 20.0f};   // human, speed 20
  race.players[3].car.velocity = {100.0f, 0.0f};  // bot
  RaceTracker tracker;
  tracker.observe(race, {}, 0.5f, 3);
  // (5 + 10 + 20) * 0.5 = 17.5; the bot's speed of 100 is left out.
  EXPECT_EQ(tracker.distance, 17.5f);

  race.players[1].finished = true;
  race.players[2].car.wrecked = true;
  tracker.observe(race, {}, 0.5f, 3);
  // Only player 0 is still driving, which adds 5 * 0.5 = 2.5 to the 17.5.
  EXPECT_EQ(tracker.distance, 20.0f);

  race.players[0].finished = true;
  tracker.observe(race, {}, 0.5f, 3);
  EXPECT_EQ(tracker.distance, 20.0f);
  // A wrecked flag without an explosion event is not a crash.
  EXPECT_EQ(tracker.crashes, 0u);
}

TEST(RaceTrackerObserve, MoreHumansThanPlayersIsHarmless) {
  RaceState race = race_of({{}});
  race.players[0].car.velocity = {0.0f, 2.0f};
  RaceTracker tracker;
  // Four humans but one player: the distance stops at the end of the player list, giving 2 * 1 =
  // 2, while the event for player 3 still counts because 3 is below the number of humans.
  tracker.observe(race, std::vector<RaceEvent>{event(RaceEventKind::WreckExplosion, 3)}, 1.0f, 4);
  EXPECT_EQ(tracker.distance, 2.0f);
  EXPECT_EQ(tracker.crashes, 1u);
}

}  // namespace
}  // namespace rallox_profile
