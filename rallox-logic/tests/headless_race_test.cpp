// Whole races without a window: eight computer drivers with weapons on every built-in course and
// a derby of eight on every arena, each run twice to show that a race is a pure function of its
// setup.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/arena.hpp"
#include "rallox_logic/race_session.hpp"

namespace rallox_logic {
namespace {

struct RaceRun {
  std::vector<RaceEvent> events;
  RaceState state;
  std::uint32_t ticks = 0;
  bool over = false;
};

RaceRun run_race(const RaceSetup& setup, std::uint32_t tick_cap) {
  auto [session, state] = RaceSession::create(setup);
  RaceRun run;
  std::uint32_t frames = 0;
  while (session.phase != RacePhase::Over && frames < tick_cap) {
    auto events = session.tick(state, game_step);
    run.events.insert(run.events.end(), events.begin(), events.end());
    ++frames;
  }
  run.ticks = session.ticks;
  run.over = session.phase == RacePhase::Over;
  run.state = std::move(state);
  return run;
}

// Bit for bit: positions, velocities, headings, damage and the lap records.
void expect_same_players(const RaceState& a, const RaceState& b) {
  ASSERT_EQ(a.players.size(), b.players.size());
  for (std::size_t i = 0; i < a.players.size(); ++i) {
    const RacePlayer& p = a.players[i];
    const RacePlayer& q = b.players[i];
    EXPECT_EQ(p.car.position, q.car.position);
    EXPECT_EQ(p.car.velocity, q.car.velocity);
    EXPECT_EQ(p.car.orientation, q.car.orientation);
    EXPECT_EQ(p.car.damage, q.car.damage);
    EXPECT_EQ(p.car.wrecked, q.car.wrecked);
    EXPECT_EQ(p.lap_times, q.lap_times);
    EXPECT_EQ(p.laps, q.laps);
    EXPECT_EQ(p.race_time, q.race_time);
    EXPECT_EQ(p.finished, q.finished);
  }
  EXPECT_EQ(a.finish_timer, b.finish_timer);
}

RaceSetup bots_with_weapons(Track track, std::uint8_t difficulty) {
  RaceSetup setup;
  setup.track = std::move(track);
  setup.bot_count = 8;
  setup.weapons = true;
  setup.difficulty = difficulty;
  setup.damage_mode = damage_respawn;
  return setup;
}

std::string variant_name(const ::testing::TestParamInfo<std::uint8_t>& info) {
  std::string text(name(static_cast<TrackVariant>(info.param), Language::English));
  std::erase(text, ' ');
  return text;
}

class HeadlessRace : public ::testing::TestWithParam<std::uint8_t> {};

// Ten minutes of race time: a course whose race is not over by then does not finish.
constexpr std::uint32_t race_tick_cap = 60 * 60 * 10;

TEST_P(HeadlessRace, EightBotsWithWeaponsFinish) {
  const auto variant = static_cast<TrackVariant>(GetParam());
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "forward");
    Track track = Track::generate(variant);
    if (reversed) {
      track.reverse();
    }
    const RaceSetup setup = bots_with_weapons(std::move(track), GetParam() % 3);
    const RaceRun first = run_race(setup, race_tick_cap);
    ASSERT_TRUE(first.over) << "no end after " << first.ticks << " race steps";
    EXPECT_TRUE(first.state.race_over);
    std::size_t finished = 0;
    for (const RacePlayer& player : first.state.players) {
      finished += player.finished ? 1 : 0;
      EXPECT_EQ(player.lap_times.size(), player.laps);
    }
    EXPECT_GE(finished, 1u);
    float shortest_lap = 1e9f;
    for (const RacePlayer& player : first.state.players) {
      for (const float time : player.lap_times) {
        shortest_lap = std::min(shortest_lap, time);
      }
    }
    // Every lap is a whole lap: none of the half-second laps that counting the grid's first
    // crossing of the line would give.
    EXPECT_GT(shortest_lap, 10.0f);

    const RaceRun second = run_race(setup, race_tick_cap);
    EXPECT_EQ(second.ticks, first.ticks);
    EXPECT_TRUE(second.events == first.events);
    expect_same_players(first.state, second.state);
  }
}

TEST_P(HeadlessRace, DerbyOfEight) {
  RaceSetup setup = bots_with_weapons(arena::generate(static_cast<TrackVariant>(GetParam())), 2);
  setup.derby = true;
  setup.damage_mode = damage_permanent;
  constexpr std::uint32_t cap = 60 * 60 * 5;
  const RaceRun first = run_race(setup, cap);
  std::size_t standing = 0;
  for (const RacePlayer& player : first.state.players) {
    standing += player.car.wrecked ? 0 : 1;
  }
  EXPECT_TRUE(first.over) << "no end after " << first.ticks << " race steps";
  EXPECT_LE(standing, 1u);
  const RaceRun second = run_race(setup, cap);
  EXPECT_EQ(second.ticks, first.ticks);
  EXPECT_TRUE(second.events == first.events);
  expect_same_players(first.state, second.state);
}

INSTANTIATE_TEST_SUITE_P(Courses, HeadlessRace, ::testing::Range<std::uint8_t>(0, 12), variant_name);

}  // namespace
}  // namespace rallox_logic
