// The synthetic interface frame rendered by the GPU back end at 1280×720 on the headless device,
// with draws merged and without: the time of recording and flushing, of the flush alone
// (commands to command buffer), of the flush with its submission, and of a whole frame from
// recording to pixels read back; with the draw calls, state changes and bytes uploaded per frame.
// Where cairo is installed, cairo_peer.cpp adds the same frame drawn by cairo.

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/wgpu.hpp"

#include "interface_frame.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

namespace plenvas {
namespace {

struct Setup {
  gpu::Device device;
  gpu::Queue queue;
  gpu::Texture target;
};

std::optional<Setup> make_setup() {
  gpu::InstanceDescriptor descriptor = gpu::InstanceDescriptor::from_environment(gpu::Backend::Headless);
  descriptor.backend = gpu::Backend::Headless;
  auto instance = gpu::Instance::create(descriptor);
  if (!instance) return std::nullopt;
  auto adapter = instance->request_adapter({});
  if (!adapter) return std::nullopt;
  auto device = adapter->request_device({});
  if (!device) return std::nullopt;
  gpu::TextureDescriptor d;
  d.label = "frame";
  d.size = {1280, 720, 1};
  d.format = gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
  Setup setup{*device, device->queue(), {}};
  setup.target = setup.device.create_texture(d);
  return setup;
}

// RecordAndFlush and FrameToPixels time the recording too; Flush and FlushAndSubmit leave it out.
enum class Until { RecordAndFlush, Flush, Submit, Pixels };

void run(benchmark::State& bench, Until until) {
  const bool batching = bench.range(0) != 0;
  auto setup = make_setup();
  if (!setup) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  Canvas<WGPURenderer> canvas{WGPURenderer(setup->device, setup->queue)};
  canvas.renderer().set_batching(batching);
  canvas.set_size(1280, 720, 1.0f);
  canvas.state().transform = bench::InterfaceFrame::viewport;
  bench::InterfaceFrame frame;

  // One frame to build the pipelines and grow the buffers, finished before timing starts.
  frame.record(canvas);
  if (auto buffer = canvas.flush_to_output(setup->target)) setup->queue.submit({*buffer});
  benchmark::DoNotOptimize(setup->queue.read_rgba(setup->target));

  const bool time_recording = until == Until::RecordAndFlush || until == Until::Pixels;
  std::size_t draws = 0;
  gpu::DeviceCounters submitted;
  for (auto _ : bench) {
    if (!time_recording) bench.PauseTiming();
    canvas.clear_rect({0, 0}, {1280, 720}, Color{0.1f, 0.1f, 0.12f, 1});
    draws = frame.record(canvas);
    if (!time_recording) bench.ResumeTiming();
    auto buffer = canvas.flush_to_output(setup->target);
    if (until == Until::Flush || until == Until::RecordAndFlush || !buffer) continue;
    const gpu::DeviceCounters before = setup->device.counters();
    setup->queue.submit({*buffer});
    submitted = setup->device.counters() - before;
    if (until == Until::Pixels) benchmark::DoNotOptimize(setup->queue.read_rgba(setup->target));
  }
  // Submitted frames still queued in the driver are not left to the next benchmark.
  benchmark::DoNotOptimize(setup->queue.read_rgba(setup->target));
  const WGPUFrameStats& s = canvas.renderer().last_frame_stats();
  bench.counters["canvas_draws"] = static_cast<double>(draws);
  bench.counters["draw_calls"] = static_cast<double>(s.draw_calls);
  bench.counters["merged_draws"] = static_cast<double>(s.merged_draws);
  bench.counters["passes"] = static_cast<double>(s.passes);
  bench.counters["pipeline_sets"] = static_cast<double>(s.pipeline_sets);
  bench.counters["bind_group_sets"] = static_cast<double>(s.bind_group_sets);
  bench.counters["uniform_records"] = static_cast<double>(s.uniform_records);
  bench.counters["bytes_uploaded"] = static_cast<double>(s.bytes_uploaded());
  bench.counters["gpu_errors"] = static_cast<double>(setup->device.error_count());
  if (until == Until::Submit || until == Until::Pixels) {
    // What reached GL in the last frame, after the gpu layer dropped what was already set.
    bench.counters["gl_draws"] = static_cast<double>(submitted.draw_calls);
    bench.counters["gl_pipelines"] = static_cast<double>(submitted.pipeline_changes);
    bench.counters["gl_bind_groups"] = static_cast<double>(submitted.bind_group_changes);
    bench.counters["gl_programs"] = static_cast<double>(submitted.program_switches);
    bench.counters["gl_fixed_function"] = static_cast<double>(submitted.fixed_function_changes);
  }
}

void BM_WgpuRecordAndFlush(benchmark::State& bench) { run(bench, Until::RecordAndFlush); }
void BM_WgpuFlush(benchmark::State& bench) { run(bench, Until::Flush); }
void BM_WgpuFlushAndSubmit(benchmark::State& bench) { run(bench, Until::Submit); }
void BM_WgpuFrameToPixels(benchmark::State& bench) { run(bench, Until::Pixels); }

// The fastest repetition: on a machine shared with other work it is the figure least disturbed
// (run with --benchmark_repetitions=N).
double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// batching:0 draws every command pass by itself, as the back end did before merging draws;
// batching:1 merges them. Both give the same picture.
BENCHMARK(BM_WgpuRecordAndFlush)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_WgpuFlush)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_WgpuFlushAndSubmit)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_WgpuFrameToPixels)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace plenvas
