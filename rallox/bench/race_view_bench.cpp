// One full-window race view at 1280×720: course 0 with eight cars spread over the course after
// four seconds of racing, in the rain. The time of recording the view (on a canvas that only
// records), of recording and flushing it into a GPU command buffer, of submitting it too, and of
// the whole frame up to its pixels on the headless device; with what one frame costs the back
// end: vertices, canvas commands, draw calls and bytes uploaded.

#include <optional>

#include <benchmark/benchmark.h>

#include "rallox_logic/race_session.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "offscreen.hpp"
#include "race/view/scene.hpp"

namespace rallox::game::rendering {
namespace {

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;
constexpr Viewport window{0, 0, width, height};
constexpr float zoom = 12.0f;

struct RainyRace {
  rallox_logic::RaceSession session;
  rallox_logic::RaceState state;

  RainyRace() {
    rallox_logic::RaceSetup setup;
    setup.track = rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal);
    setup.cars = {rallox_logic::CarVariant::Racer};
    setup.bot_count = 7;
    setup.countdown = 0.0f;
    auto [made_session, made_state] = rallox_logic::RaceSession::create(setup);
    session = std::move(made_session);
    state = std::move(made_state);
    for (int i = 0; i < 240; ++i) session.tick(state, rallox_logic::game_step);
  }

  // The view of the first computer driver, out on the course among the others.
  SceneView view() const { return {state.track, state.players, {}, {}, nullptr, 4.0f, rallox_profile::Weather::Rain}; }
};

template <class R>
void record(plenvas::Canvas<R>& canvas, const RainyRace& race) {
  canvas.clear_rect({0, 0}, {static_cast<float>(width), static_cast<float>(height)}, rgba(12, 14, 20));
  render_scene(canvas, race.view(), 1, window, zoom, {0, 0});
}

void BM_RaceViewRecord(benchmark::State& bench) {
  const RainyRace race;
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.set_size(width, height, 1.0f);
  std::size_t commands = 0;
  std::size_t vertices = 0;
  for (auto _ : bench) {
    record(canvas, race);
    commands = canvas.commands().size();
    vertices = canvas.verts().size();
    canvas.commands().clear();
    canvas.verts().clear();
  }
  bench.counters["commands"] = static_cast<double>(commands);
  bench.counters["vertices"] = static_cast<double>(vertices);
}

enum class Until { Flush, Submit, Pixels };

void run_on_gpu(benchmark::State& bench, Until until) {
  auto made = offscreen::OffscreenCanvas::create(width, height);
  if (!made) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  offscreen::OffscreenCanvas& offscreen = *made;
  const RainyRace race;
  // One frame to build the pipelines and grow the vertex buffer.
  record(offscreen.canvas(), race);
  offscreen.submit();

  std::size_t commands = 0;
  std::size_t vertices = 0;
  for (auto _ : bench) {
    record(offscreen.canvas(), race);
    commands = offscreen.canvas().commands().size();
    vertices = offscreen.canvas().verts().size();
    if (until == Until::Flush) {
      benchmark::DoNotOptimize(offscreen.flush());
    } else {
      offscreen.submit();
    }
    if (until == Until::Pixels) benchmark::DoNotOptimize(offscreen.read());
  }
  const plenvas::WGPUFrameStats& stats = offscreen.last_frame_stats();
  bench.counters["commands"] = static_cast<double>(commands);
  bench.counters["vertices"] = static_cast<double>(vertices);
  bench.counters["draw_calls"] = static_cast<double>(stats.draw_calls);
  bench.counters["passes"] = static_cast<double>(stats.passes);
  bench.counters["bytes_uploaded"] = static_cast<double>(stats.bytes_uploaded());
  bench.counters["gpu_errors"] = static_cast<double>(offscreen.gpu_error_count());
}

void BM_RaceViewRecordAndFlush(benchmark::State& bench) { run_on_gpu(bench, Until::Flush); }
void BM_RaceViewRecordFlushAndSubmit(benchmark::State& bench) { run_on_gpu(bench, Until::Submit); }
void BM_RaceViewFrameToPixels(benchmark::State& bench) { run_on_gpu(bench, Until::Pixels); }

BENCHMARK(BM_RaceViewRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaceViewRecordAndFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaceViewRecordFlushAndSubmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaceViewFrameToPixels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rallox::game::rendering
