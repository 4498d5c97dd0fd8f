// Checking a course in the editor: the editor screen builds the plan and runs the course rules on
// every frame it draws, so `check` has to fit in a frame with room to spare.

#include <benchmark/benchmark.h>

#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/rules.hpp"
#include "rallox_logic/track_plan.hpp"

namespace {

using namespace rallox_logic;
using track_plan::Curve;
using track_plan::Segment;
using track_plan::Straight;

CourseEditor starter() { return CourseEditor::starter("Bench"); }

// Forty segments in eight bends of five: a long straight with a ground and items, a left kink, a
// short straight with a puddle, a wide right-hander and a short straight. Each bend turns 45° in
// all, so the loop closes.
CourseEditor forty_segments() {
  CourseEditor editor;
  editor.plan = TrackPlan("Forty");
  const SectionGround grounds[] = {SectionGround::Speed, SectionGround::Ice, SectionGround::Water,
                                   SectionGround::Slippery};
  for (int bend = 0; bend < 8; ++bend) {
    auto& segments = editor.plan.segments;
    segments.push_back({Straight{30, grounds[bend % 4]},
                        5,
                        {{ItemKind::Cone, 24, -6}, {ItemKind::Tires, 18, 6}, {ItemKind::Boost, 12, 0},
                         {ItemKind::Pillar, 6, -7}}});
    segments.push_back({Curve{Side::Left, 45, 10}, 4, {}});
    segments.push_back({Straight{12, std::nullopt}, 4, {{ItemKind::Mud, 6, 3}}});
    segments.push_back({Curve{Side::Right, 90, 10}, 4, {}});
    segments.push_back({Straight{6, std::nullopt}, 3, {{ItemKind::Lava, 3, -3}}});
  }
  return editor;
}

void BM_Check(benchmark::State& state, CourseEditor (*make)()) {
  const CourseEditor editor = make();
  for (auto _ : state) {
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
BENCHMARK_CAPTURE(BM_Build, starter, starter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Build, forty_segments, forty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Validate, starter, starter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Validate, forty_segments, forty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
