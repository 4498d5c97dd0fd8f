// Building every built-in course and every derby arena: the game does all 24 at start-up and
// builds the chosen one again when a race starts.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "rallox_logic/arena.hpp"
#include "rallox_logic/courses.hpp"
#include "rallox_logic/track.hpp"

namespace {

using rallox_logic::Track;
using rallox_logic::TrackVariant;

// The track is built and destroyed inside the timed loop, so each iteration's time includes
// freeing it.
void BM_Course(benchmark::State& state) {
  const auto variant = static_cast<TrackVariant>(state.range(0));
  for (auto _ : state) {
    Track track = Track::generate(variant);
    // Keeps the optimizer from dropping a build whose result is otherwise unused.
    benchmark::DoNotOptimize(track);
  }
}

void BM_Arena(benchmark::State& state) {
  const auto variant = static_cast<TrackVariant>(state.range(0));
  for (auto _ : state) {
    Track track = rallox_logic::arena::generate(variant);
    benchmark::DoNotOptimize(track);
  }
}

// One iteration builds the whole set, so the reported time is for all the tracks together, not for
// one.
void BM_AllCoursesAndArenas(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint8_t v = 0; v < rallox_logic::track_variant_count; ++v) {
      Track course = Track::generate(static_cast<TrackVariant>(v));
      benchmark::DoNotOptimize(course);
      Track arena = rallox_logic::arena::generate(static_cast<TrackVariant>(v));
      benchmark::DoNotOptimize(arena);
    }
  }
}

// DenseRange includes both ends, so 0 to 11 gives twelve runs, one per variant value; these bounds
// are literals and do not follow track_variant_count.
BENCHMARK(BM_Course)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arena)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllCoursesAndArenas)->Unit(benchmark::kMillisecond);

}  // namespace
