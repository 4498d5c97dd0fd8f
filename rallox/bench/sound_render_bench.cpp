// How long a course song's race loop takes to render: the race waits for it before the music starts.

#include "sound/songs.hpp"

#include "songloom/track/multisong/resolve.hpp"
#include "songloom/track/player/song_layers.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

namespace player = songloom::track::player;

// Freed layer buffers stay with the process instead of going back to the system, so that the
// one-core figure measures rendering rather than the page faults of fresh buffers, which cost
// this kind of virtual machine as much as the rendering itself.
[[maybe_unused]] const bool buffers_kept = [] {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

// Renders the program's entry song, each layer on its own thread as the game does, or all on
// the benchmark's thread, where the CPU time gives the single-core real-time factor however
// loaded the machine is.
void render_entry_song(benchmark::State& state, const songloom::track::graph::SongProgram& program, bool threaded) {
  const songloom::Song* song = program.entry_song();
  const auto document = std::make_shared<const player::MusicDocument>(program.document);
  const player::DocumentBank bank(document);
  auto layers = player::resolve_layers(bank, *song);
  if (!layers) {
    state.SkipWithError("a layer of the song is missing");
    return;
  }
  const songloom::song::Tempo tempo{song->bpm, song->ratio, song->length.value_or(1.0f)};
  std::uint64_t frames = 0;
  for (auto _ : state) {
    player::RenderedLayers rendered;
    if (threaded) {
      auto all = player::render_layers_threaded(*layers, bank, std::nullopt, tempo, true, {});
      if (!all) state.SkipWithError("rendering failed");
      if (all) rendered = std::move(*all);
    } else {
      for (const songloom::Layer* layer : *layers) {
        auto one = player::render_layer_buffer(*layer, bank, std::nullopt, tempo, {});
        if (!one) state.SkipWithError("rendering failed");
        if (one) rendered.emplace_back(std::move(*one));
      }
    }
    frames = 0;
    for (const auto& layer : rendered) {
      if (layer) frames = std::max<std::uint64_t>(frames, layer->size() / 2);
    }
    benchmark::DoNotOptimize(rendered);
  }
  // Seconds of the song (its longest layer) rendered per second of waiting, or of CPU time on
  // one core.
  const double seconds = static_cast<double>(frames) / 44'100.0;
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderRaceLoop(benchmark::State& state) {
  auto program = rallox::sound::racing_program(static_cast<std::size_t>(state.range(0)));
  if (!program) {
    state.SkipWithError("the course song does not compile");
    return;
  }
  render_entry_song(state, *program, state.range(1) != 0);
}
BENCHMARK(BM_RenderRaceLoop)
    ->ArgNames({"theme", "threaded"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRaceLoop)
    ->ArgNames({"theme", "threaded"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderMenuSong(benchmark::State& state) {
  auto program = rallox::sound::menu_program();
  if (!program) {
    state.SkipWithError("the menu song does not compile");
    return;
  }
  render_entry_song(state, *program, state.range(0) != 0);
}
BENCHMARK(BM_RenderMenuSong)->ArgName("threaded")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMenuSong)->ArgName("threaded")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
