// A race step allocates nothing but the list of events it returns.

#include <gtest/gtest.h>
#include "basis/allocation_counter.hpp"

#include "race_fixture.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/race_session.hpp"

namespace rallox_logic {
namespace {

struct StepCount {
  std::size_t steps = 0;
  std::size_t steps_with_events = 0;
  std::size_t over_budget = 0;  // steps that allocated more than their event list
};

// Steps the race warm_up times uncounted, then measures up to the given number of steps. Measuring
// stops early once the race leaves the Racing phase, so callers check the step count to be sure
// that enough was measured.
StepCount run(RaceSetup setup, int warm_up, int measured) {
  auto [session, state] = RaceSession::create(setup);
  for (int i = 0; i < warm_up; ++i) {
    session.tick(state, game_step);
  }
  StepCount count;
  const basis::testing::AllocationScope counting;
  for (int i = 0; i < measured && session.phase == RacePhase::Racing; ++i) {
    const std::size_t before = basis::testing::allocations();
    const auto events = session.tick(state, game_step);
    // Taken straight after the step, before anything else in the loop can allocate.
    const std::size_t made = basis::testing::allocations() - before;
    ++count.steps;
    count.steps_with_events += events.empty() ? 0 : 1;
    // A step with events may allocate once, a step without events not at all. Three events with
    // two allocations count as over budget, so a list that regrows while filling fails.
    count.over_budget += made > (events.empty() ? 0u : 1u) ? 1 : 0;
  }
  return count;
}

TEST(RaceAllocation, AStepAllocatesOnlyItsEventList) {
  RaceSetup race;
  race.track = testing::loop_track(20);
  race.bot_count = 8;
  race.weapons = true;
  race.difficulty = 2;
  race.damage_mode = damage_respawn;
  const StepCount counted = run(race, 120, 1200);
  // Exact, so the race must still be running after all 1320 steps; the 20 laps leave room for
  // that.
  EXPECT_EQ(counted.steps, 1200u);
  EXPECT_GT(counted.steps_with_events, 50u);  // shots, hits and knocks did happen
  EXPECT_EQ(counted.over_budget, 0u);

  RaceSetup finale = race;
  finale.track = Track::generate(TrackVariant::Finale);
  const StepCount finale_count = run(finale, 120, 1200);
  // A lower bound only, as this race may end before the 1200 steps are up.
  EXPECT_GT(finale_count.steps, 1000u);
  EXPECT_EQ(finale_count.over_budget, 0u);

  // Keeps the eight armed drivers, but permanent damage can end a derby early, hence the low
  // minimum of steps.
  RaceSetup derby = race;
  derby.track = arena::generate(TrackVariant::Finale);
  derby.derby = true;
  derby.damage_mode = damage_permanent;
  const StepCount derby_count = run(derby, 120, 600);
  EXPECT_GT(derby_count.steps, 100u);
  EXPECT_EQ(derby_count.over_budget, 0u);
}

}  // namespace
}  // namespace rallox_logic
