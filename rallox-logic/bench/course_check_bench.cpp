// Checking a course in the editor: the editor screen builds the plan and runs the course rules on
// every frame it draws, so `check` has to fit in a frame with room to spare.

#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_plans.hpp"
#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/rules.hpp"
#include "rallox_logic/track_plan.hpp"

namespace {

using namespace rallox_logic;

CourseEditor starter() { return CourseEditor::starter("Bench"); }

CourseEditor forty_segments() { return bench::forty_segments(); }

void BM_Check(benchmark::State& state, CourseEditor (*make)()) {
  const CourseEditor editor = make();
  for (auto _ : state) {
    CourseStatus status = editor.check();
    benchmark::DoNotOptimize(status);
  }
}

// Larger than the processor's caches: writing it through leaves nothing of the last check there.
void evict_caches() {
  static std::vector<std::byte> sweep(std::size_t{256} << 20);
  for (std::size_t i = 0; i < sweep.size(); i += 64) {
    sweep[i] = static_cast<std::byte>(static_cast<std::size_t>(sweep[i]) + 1);
  }
  benchmark::ClobberMemory();
}

// The check after the editor has waited for a key: its data is no longer in the caches.
void BM_CheckCold(benchmark::State& state, CourseEditor (*make)()) {
  const CourseEditor editor = make();
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    CourseStatus status = editor.check();
    benchmark::DoNotOptimize(status);
  }
}

void BM_Build(benchmark::State& state, CourseEditor (*make)()) {
  const CourseEditor editor = make();
  for (auto _ : state) {
    auto track = editor.plan.build();
    benchmark::DoNotOptimize(track);
  }
}

void BM_Validate(benchmark::State& state, CourseEditor (*make)()) {
  const Track track = *make().plan.build();
  for (auto _ : state) {
    auto violations = rules::validate(track);
    benchmark::DoNotOptimize(violations);
  }
}

void BM_ReadAndWrite(benchmark::State& state) {
  const std::string text = forty_segments().plan.to_text();
  for (auto _ : state) {
    auto plan = TrackPlan::parse(text);
    std::string again = plan->to_text();
    benchmark::DoNotOptimize(again);
  }
}

BENCHMARK_CAPTURE(BM_Check, starter, starter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Check, forty_segments, forty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckCold, forty_segments, forty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Build, starter, starter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Build, forty_segments, forty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Validate, starter, starter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Validate, forty_segments, forty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
