// Race steps per second: one or eight computer drivers with weapons and damage on a course, stepped
// with the game's step from the start signal; a race that ends is started again.

#include <cstdint>
#include <tuple>

#include <benchmark/benchmark.h>

#include "rallox_logic/race_session.hpp"

namespace rallox_logic {
namespace {

RaceSetup bots(TrackVariant variant, std::int64_t count) {
  RaceSetup setup;
  setup.track = Track::generate(variant);
  setup.bot_count = static_cast<std::size_t>(count);
  setup.weapons = true;
  setup.difficulty = 2;
  setup.damage_mode = damage_respawn;
  setup.countdown = 0.0f;
  return setup;
}

void BM_RaceStep(benchmark::State& bench) {
  const RaceSetup setup = bots(static_cast<TrackVariant>(bench.range(0)), bench.range(1));
  auto [session, state] = RaceSession::create(setup);
  std::size_t events = 0;
  for (auto _ : bench) {
    if (session.phase == RacePhase::Over) {
      bench.PauseTiming();
      std::tie(session, state) = RaceSession::create(setup);
      bench.ResumeTiming();
    }
    events += session.tick(state, game_step).size();
  }
  bench.SetItemsProcessed(bench.iterations());
  bench.counters["events_per_step"] = static_cast<double>(events) / static_cast<double>(bench.iterations());
}

// Normal (a plain circuit) and Finale (the busiest course), one driver and eight.
BENCHMARK(BM_RaceStep)
    ->ArgNames({"course", "drivers"})
    ->ArgsProduct({{static_cast<int>(TrackVariant::Normal), static_cast<int>(TrackVariant::Finale)}, {1, 8}});

}  // namespace
}  // namespace rallox_logic
