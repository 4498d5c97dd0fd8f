// How long a course song's race loop takes to render: the race waits for it before the music starts.

#include <rallox/sound/songs.hpp>

#include <songloom/track/multisong/resolve.hpp>
#include <songloom/track/player/song_layers.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <memory>

namespace {

namespace player = songloom::track::player;

void BM_RenderRaceLoop(benchmark::State& state) {
  const auto theme = static_cast<std::size_t>(state.range(0));
  auto program = rallox::sound::racing_program(theme);
  if (!program) {
    state.SkipWithError("the course song does not compile");
    return;
  }
  const songloom::Song* loop = program->entry_song();
  const auto document = std::make_shared<const player::MusicDocument>(program->document);
  const player::DocumentBank bank(document);
  auto layers = player::resolve_layers(bank, *loop);
  if (!layers) {
    state.SkipWithError("a layer of the loop is missing");
    return;
  }
  const songloom::song::Tempo tempo{loop->bpm, loop->ratio, loop->length.value_or(1.0f)};
  for (auto _ : state) {
    auto rendered = player::render_layers_threaded(*layers, bank, std::nullopt, tempo, true, {});
    if (!rendered) state.SkipWithError("rendering failed");
    benchmark::DoNotOptimize(rendered);
  }
  // Seconds of the loop rendered per second of waiting: pinned to one core (taskset) it is the
  // single-core real-time factor.
  const double loop_seconds = static_cast<double>(player::song_end_frame(tempo, tempo.span)) / 44'100.0;
  state.counters["x_realtime"] = benchmark::Counter(loop_seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderRaceLoop)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace


