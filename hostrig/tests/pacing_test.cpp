#include "hostrig/pacing.hpp"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "fake_clock.hpp"

namespace hostrig {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

// An application whose update takes a given time on the fake clock and records its steps.
struct TimedApp {
  FakeClock* clock;
  Duration update_takes{};
  std::vector<float> steps;

  void update(float step) {
    steps.push_back(step);
    clock->advance(update_takes);
  }
};

TEST(Pacing, TimestepIsOneSecondOverTheRateInWholeNanoseconds) {
  struct Case {
    std::uint32_t rate;
    Duration step;
  };
  const Case cases[] = {{60, 16'666'666ns}, {30, 33'333'333ns}, {7, 142'857'142ns}, {1, 1'000'000'000ns}};
  for (const auto& c : cases) {
    EXPECT_EQ(timestep_for(c.rate), c.step) << c.rate;
  }
  EXPECT_EQ(seconds_of(16'666'666ns), 16666666.0f / 1e9f);
  EXPECT_EQ(seconds_of(1'500'000'000ns), 1.5f);
}

TEST(PacingDeathTest, RateZeroStopsTheProgram) { EXPECT_DEATH(timestep_for(0), "update rate of 0"); }

// Whatever a pass costs, the application is handed the same step; the loop sleeps only for the
// part of the step the pass left over, and a pass longer than the step is followed at once.
TEST(Pacing, EveryPassUpdatesByOneStepAndSleepsOnlyTheRest) {
  struct Case {
    Duration update_takes;
    Duration outside_update;  // events, drawing and presenting before the next pass
    std::vector<Duration> expected_sleeps;
  };
  const Case cases[] = {
      {0ns, 0ns, {16'666'666ns}}, {5ms, 0ns, {11'666'666ns}},
      {5ms, 10ms, {1'666'666ns}}, {25ms, 0ns, {}},
      {16'666'666ns, 0ns, {}},    {1ms, 40ms, {}},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    TimedApp app{&clock, c.update_takes, {}};
    FixedStep pacing(60, clock.now());
    int redraws = 0;
    clock.advance(c.outside_update);
    pacing.step(app, clock, [&] { ++redraws; });
    EXPECT_EQ(clock.sleeps, c.expected_sleeps) << c.update_takes.count() << " + " << c.outside_update.count();
    ASSERT_EQ(app.steps.size(), 1u);
    EXPECT_EQ(app.steps[0], 16666666.0f / 1e9f);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(pacing.previous_end(), clock.now());
  }
}

// A slow pass is not made up for: after a 25 ms pass the next one starts without sleeping, the
// application has still seen one step per pass, and pacing then continues from the slow pass's end.
TEST(Pacing, SlowPassIsNotCaughtUp) {
  FakeClock clock;
  TimedApp app{&clock, 0ns, {}};
  FixedStep pacing(60, clock.now());
  auto no_redraw = [] {};

  pacing.step(app, clock, no_redraw);
  ASSERT_EQ(clock.sleeps.size(), 1u);

  app.update_takes = 25ms;
  pacing.step(app, clock, no_redraw);
  EXPECT_EQ(clock.sleeps.size(), 1u);

  app.update_takes = 2ms;
  pacing.step(app, clock, no_redraw);
  ASSERT_EQ(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps[1], 14'666'666ns);
  EXPECT_EQ(app.steps, std::vector<float>(3, 16666666.0f / 1e9f));
  EXPECT_EQ(clock.now() - Instant{}, 16'666'666ns + 25ms + 16'666'666ns);
}

// Redraws are requested after the sleep; their time counts against the next step, which ends
// on its due instant all the same.
TEST(Pacing, RedrawsAreRequestedAfterTheSleep) {
  FakeClock clock;
  TimedApp app{&clock, 0ns, {}};
  FixedStep pacing(60, clock.now());
  std::vector<Instant> requested_at;
  for (int pass = 0; pass < 2; ++pass) {
    pacing.step(app, clock, [&] {
      requested_at.push_back(clock.now());
      clock.advance(1ms);
    });
  }
  EXPECT_EQ(requested_at[0] - Instant{}, 16'666'666ns);
  EXPECT_EQ(requested_at[1] - Instant{}, 2 * 16'666'666ns);
  EXPECT_EQ(clock.sleeps, (std::vector<Duration>{16'666'666ns, 15'666'666ns}));
  EXPECT_EQ(pacing.previous_end() - Instant{}, 2 * 16'666'666ns);
}

// A clock whose sleeps return late, as a loaded machine's do.
struct LateWaking : FakeClock {
  Duration late;
  void sleep_for(Duration duration) { FakeClock::sleep_for(duration + late); }
};

// Sleeps that return a little late do not add up: a second of steps still takes a second, each
// step starting on its due instant plus one overshoot. A sleep that returns more than a step late
// (the process was stopped) is not caught up by passes that skip their sleep.
TEST(Pacing, LateWakingDoesNotSlowTheRateNorCatchUp) {
  {
    LateWaking clock;
    clock.late = 300us;
    TimedApp app{&clock, 2ms, {}};
    FixedStep pacing(60, clock.now());
    std::vector<Instant> starts;
    for (int pass = 0; pass < 60; ++pass) {
      starts.push_back(clock.now());
      pacing.step(app, clock, [] {});
    }
    EXPECT_EQ(starts.back() - starts.front(), 59 * 16'666'666ns + 300us);
    EXPECT_EQ(clock.sleeps.size(), 60u);
  }
  {
    LateWaking clock;
    clock.late = 0ns;
    TimedApp app{&clock, 0ns, {}};
    FixedStep pacing(60, clock.now());
    pacing.step(app, clock, [] {});
    clock.late = 1s;
    pacing.step(app, clock, [] {});
    clock.late = 0ns;
    pacing.step(app, clock, [] {});
    ASSERT_EQ(clock.sleeps.size(), 3u);
    EXPECT_EQ(clock.sleeps[2], 16'666'666ns);
  }
}

}  // namespace
}  // namespace hostrig
