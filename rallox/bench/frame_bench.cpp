// One frame of a four-seat race at 1280×720 (the screenshot "race_4_seats": four split-screen
// views with their heads-up displays, seven computer drivers, weapons, rain), and of a one-seat
// race on the same course (the screenshot "countdown": one full-window view, three computer
// drivers): the CPU time of recording it (on a canvas that only records, and on the GPU canvas;
// the four heads-up displays alone), of flushing the recorded frame into a GPU command buffer, of
// both, and of the whole frame to its pixels through the post-process pass on the headless device
// (also for the course page "tracks" and the main menu);
// with what one frame costs the back end: vertices, canvas commands, draw calls and bytes uploaded;
// and the least any recording and flushing of the four-seat frame's vertices can cost here.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gpu/gpu.hpp"

#include "app/actions.hpp"
#include "app/views.hpp"
#include "look/fonts.hpp"

#include "app/frame.hpp"
#include "look/canvas.hpp"
#include "race/hud.hpp"
#include "race/queries.hpp"
#include "race/view/split_screen.hpp"
#include "screenshots.hpp"

namespace rallox::game {
namespace {

using screenshots::Photographer;

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;

constexpr const char* four_seats = "race_4_seats";
constexpr const char* one_seat = "countdown";
constexpr const char* course_page = "tracks";
constexpr const char* main_menu = "main_menu";

// Each race, built once in a data directory of its own. Its fonts are loaded anew by the first
// frame on each benchmark's canvas: a font pair belongs to the canvas it was loaded into.
Game& race(const std::string& shot) {
  static screenshots::ScratchDataHome data_home;
  static std::map<std::string, std::unique_ptr<Game>> games;
  std::unique_ptr<Game>& game = games[shot];
  if (!game) game = screenshots::build(*screenshots::find_shot(shot));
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

void BM_FrameRecord(benchmark::State& bench, const char* shot) {
  Game& game = race(shot);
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
  Game& game = race(four_seats);
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.set_size(width, height, 1.0f);
  const auto fonts = rallox::fonts::ensure_loaded(game.fonts, canvas);
  const std::vector<std::size_t> standings = race_standings(game.race);
  const rendering::SplitViews split = rendering::split_views(game.seats.lobby.slots.size(), {width, height});
  std::size_t commands = 0;
  std::size_t vertices = 0;
  for (auto _ : bench) {
    for (std::size_t i = 0; i < split.count; ++i)
      rendering::hud::draw_hud(canvas, race_picture(game), {*fonts, standings}, i, split.views[i]);
    commands = canvas.commands().size();
    vertices = canvas.verts().size();
    canvas.discard_frame();
  }
  report_counts(bench, commands, vertices);
}

enum class Measure { Record, Flush, RecordAndFlush };

void on_gpu_canvas(benchmark::State& bench, Measure measure, const char* shot) {
  auto photographer = Photographer::create(width, height);
  if (!photographer) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  Game& game = race(shot);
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

void BM_FrameRecordOnGpuCanvas(benchmark::State& bench, const char* shot) {
  on_gpu_canvas(bench, Measure::Record, shot);
}
void BM_FrameFlush(benchmark::State& bench, const char* shot) { on_gpu_canvas(bench, Measure::Flush, shot); }
void BM_FrameRecordAndFlush(benchmark::State& bench, const char* shot) {
  on_gpu_canvas(bench, Measure::RecordAndFlush, shot);
}

// Record, flush, submit, the post-process pass and the read-back of the pixels: what a frame
// takes on this machine's software GPU, measured on the wall clock; its CPU time is that of the
// whole process, the software GPU's raster threads included.
void BM_FrameToPixels(benchmark::State& bench, const char* shot) {
  auto photographer = Photographer::create(width, height);
  if (!photographer) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  Game& game = race(shot);
  photographer->shoot(game);
  for (auto _ : bench) benchmark::DoNotOptimize(photographer->shoot(game));
  report_gpu(bench, photographer->offscreen());
}

// The memory traffic of the four-seat frame's vertices and nothing else: each vertex written once
// into a kept array, then the array and a parameter slot per vertex sent to GPU buffers, as a flush
// does. No recording and flushing of that frame, however it computes its vertices, can take less
// CPU time than this on this machine.
void BM_FrameVertexTraffic(benchmark::State& bench) {
  auto offscreen = offscreen::OffscreenCanvas::create(width, height);
  if (!offscreen) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  gpu::Device device = offscreen->device();
  // The second frame: the first also loads the fonts.
  RecordingCanvas recording{plenvas::Void{}};
  recording.set_size(width, height, 1.0f);
  Game& game = race(four_seats);
  frame::render_frame(game, recording);
  recording.discard_frame();
  frame::render_frame(game, recording);
  const std::size_t count = recording.verts().size();

  gpu::Queue& queue = offscreen->queue();
  const auto buffer = [&](const char* label, std::size_t bytes) {
    return device.create_buffer({label, bytes, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  };
  const gpu::Buffer vertex_buffer = buffer("Vertices", count * sizeof(plenvas::Vertex));
  const gpu::Buffer slot_buffer = buffer("Parameter Slots", count * sizeof(float));
  plenvas::VertexArray verts;
  std::vector<float> slots;
  verts.reserve(count);
  slots.reserve(count);
  const auto bytes_of = [](const auto& values) {
    return std::span(reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(values[0]));
  };
  for (auto _ : bench) {
    verts.clear();
    slots.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const float x = static_cast<float>(i & 1023u);
      verts.emplace_back(x, static_cast<float>(i >> 10), 0.5f, 1.0f);
      slots.push_back(static_cast<float>(i >> 9));
    }
    queue.write_buffer(vertex_buffer, 0, bytes_of(verts));
    queue.write_buffer(slot_buffer, 0, bytes_of(slots));
    benchmark::ClobberMemory();
  }
  bench.counters["vertices"] = static_cast<double>(count);
  bench.counters["bytes_uploaded"] = static_cast<double>(count * (sizeof(plenvas::Vertex) + sizeof(float)));
}

BENCHMARK_CAPTURE(BM_FrameRecord, four_seats, four_seats)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameRecord, one_seat, one_seat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSeatDisplaysRecord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameRecordOnGpuCanvas, four_seats, four_seats)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameFlush, four_seats, four_seats)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameFlush, one_seat, one_seat)->Unit(benchmark::kMillisecond);
// On the wall clock, with the CPU time of the whole process: the views are recorded on threads.
BENCHMARK_CAPTURE(BM_FrameRecordAndFlush, four_seats, four_seats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_FrameRecordAndFlush, one_seat, one_seat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_FrameToPixels, four_seats, four_seats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FrameVertexTraffic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameToPixels, one_seat, one_seat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_FrameToPixels, course_page, course_page)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_FrameToPixels, main_menu, main_menu)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace rallox::game
