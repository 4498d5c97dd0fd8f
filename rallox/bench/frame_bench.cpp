// One frame of a four-seat race at 1280×720 (the screenshot "race_4_seats": four split-screen
// views with their heads-up displays, seven computer drivers, weapons, rain): the CPU time of
// recording it (on a canvas that only records, and on the GPU canvas; the four heads-up displays
// alone), of flushing the recorded frame into a GPU command buffer, of both, and of the whole
// frame to its pixels through the post-process pass on the headless device; with what one frame
// costs the back end: vertices, canvas commands, draw calls and bytes uploaded.

#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include <rallox/fonts.hpp>

#include "rallox/game/frame.hpp"
#include "rallox/game/race_queries.hpp"
#include "rallox/game/rendering/canvases.hpp"
#include "rallox/game/rendering/hud.hpp"
#include "rallox/game/rendering/split_screen.hpp"
#include "screenshots.hpp"

namespace rallox::game {
namespace {

using screenshots::Photographer;

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;

// The race, built once in a data directory of its own. Its fonts are loaded anew by the first frame
// on each benchmark's canvas: a font pair belongs to the canvas it was loaded into.
Game& four_seat_race() {
  static screenshots::ScratchDataHome data_home;
  static const std::unique_ptr<Game> game = screenshots::build(*screenshots::find_shot("race_4_seats"));
  game->fonts.reset();
  return *game;
}

void report_counts(benchmark::State& bench, std::size_t commands, std::size_t vertices) {
  bench.counters["commands"] = static_cast<double>(commands);
  bench.counters["vertices"] = static_cast<double>(vertices);
}

void report_gpu(benchmark::State& bench, offscreen::OffscreenCanvas& offscreen) {
  const plenvas::WGPUFrameStats& stats = offscreen.last_frame_stats();
  bench.counters["draw_calls"] = static_cast<double>(stats.draw_calls);
  bench.counters["passes"] = static_cast<double>(stats.passes);
  bench.counters["bytes_uploaded"] = static_cast<double>(stats.bytes_uploaded());
  bench.counters["gpu_errors"] = static_cast<double>(offscreen.gpu_error_count());
}

void BM_FourSeatFrameRecord(benchmark::State& bench) {
  Game& game = four_seat_race();
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.set_size(width, height, 1.0f);
  frame::render_frame(game, canvas);
  canvas.discard_frame();
  std::size_t commands = 0;
  std::size_t vertices = 0;
  for (auto _ : bench) {
    frame::render_frame(game, canvas);
    commands = canvas.commands().size();
    vertices = canvas.verts().size();
    canvas.discard_frame();
  }
  report_counts(bench, commands, vertices);
}

// The four heads-up displays alone, without their race pictures.
void BM_FourSeatDisplaysRecord(benchmark::State& bench) {
  Game& game = four_seat_race();
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.set_size(width, height, 1.0f);
  const auto fonts = rallox::fonts::ensure_loaded(game.fonts, canvas);
  const std::vector<std::size_t> standings = race_standings(game);
  const rendering::SplitViews split = rendering::split_views(game.lobby.slots.size(), {width, height});
  std::size_t commands = 0;
  std::size_t vertices = 0;
  for (auto _ : bench) {
    for (std::size_t i = 0; i < split.count; ++i)
      rendering::hud::draw_hud(canvas, game, {*fonts, standings}, i, split.views[i]);
    commands = canvas.commands().size();
    vertices = canvas.verts().size();
    canvas.discard_frame();
  }
  report_counts(bench, commands, vertices);
}

enum class Measure { Record, Flush, RecordAndFlush };

void on_gpu_canvas(benchmark::State& bench, Measure measure) {
  auto photographer = Photographer::create(width, height);
  if (!photographer) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  Game& game = four_seat_race();
  offscreen::OffscreenCanvas& offscreen = photographer->offscreen();
  // One frame to load the fonts, build the pipelines, fill the glyph atlas and grow the buffers.
  photographer->shoot(game);

  std::size_t commands = 0;
  std::size_t vertices = 0;
  for (auto _ : bench) {
    if (measure == Measure::Flush) bench.PauseTiming();
    game.render(offscreen.canvas());
    commands = offscreen.canvas().commands().size();
    vertices = offscreen.canvas().verts().size();
    if (measure == Measure::Flush) bench.ResumeTiming();
    if (measure == Measure::Record) {
      offscreen.canvas().discard_frame();
    } else {
      benchmark::DoNotOptimize(offscreen.flush());
    }
  }
  report_counts(bench, commands, vertices);
  if (measure != Measure::Record) report_gpu(bench, offscreen);
}

void BM_FourSeatFrameRecordOnGpuCanvas(benchmark::State& bench) { on_gpu_canvas(bench, Measure::Record); }
void BM_FourSeatFrameFlush(benchmark::State& bench) { on_gpu_canvas(bench, Measure::Flush); }
void BM_FourSeatFrameRecordAndFlush(benchmark::State& bench) { on_gpu_canvas(bench, Measure::RecordAndFlush); }

// Record, flush, submit, the post-process pass and the read-back of the pixels: what a frame
// takes on this machine's software GPU, measured on the wall clock.
void BM_FourSeatFrameToPixels(benchmark::State& bench) {
  auto photographer = Photographer::create(width, height);
  if (!photographer) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  Game& game = four_seat_race();
  photographer->shoot(game);
  for (auto _ : bench) benchmark::DoNotOptimize(photographer->shoot(game));
  report_gpu(bench, photographer->offscreen());
}

BENCHMARK(BM_FourSeatFrameRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSeatDisplaysRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSeatFrameRecordOnGpuCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSeatFrameFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSeatFrameRecordAndFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSeatFrameToPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rallox::game
