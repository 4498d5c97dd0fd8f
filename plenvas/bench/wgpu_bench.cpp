// The synthetic interface frame rendered by the GPU back end at 1280×720 on the headless device:
// the time of the flush (commands to command buffer), of the flush with its submission, and of
// a whole frame up to pixels read back; with the draw calls and bytes uploaded per frame.

#include <plenvas/canvas/canvas.hpp>
#include <plenvas/renderer/wgpu.hpp>

#include "interface_frame.hpp"

#include <cstdio>
#include <optional>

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

enum class Until { Flush, Submit, Pixels };

void run(benchmark::State& bench, Until until) {
  auto setup = make_setup();
  if (!setup) {
    bench.SkipWithError("no headless GPU device");
    return;
  }
  Canvas<WGPURenderer> canvas{WGPURenderer(setup->device, setup->queue)};
  canvas.set_size(1280, 720, 1.0f);
  canvas.state().transform = bench::InterfaceFrame::viewport;
  bench::InterfaceFrame frame;

  // One frame to build the pipelines and grow the vertex buffer.
  frame.record(canvas);
  if (auto buffer = canvas.flush_to_output(setup->target)) setup->queue.submit({*buffer});

  std::size_t draws = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    canvas.clear_rect({0, 0}, {1280, 720}, Color{0.1f, 0.1f, 0.12f, 1});
    draws = frame.record(canvas);
    bench.ResumeTiming();
    auto buffer = canvas.flush_to_output(setup->target);
    if (until != Until::Flush && buffer) setup->queue.submit({*buffer});
    if (until == Until::Pixels) benchmark::DoNotOptimize(setup->queue.read_rgba(setup->target));
  }
  const WGPUFrameStats& s = canvas.renderer().last_frame_stats();
  bench.counters["canvas_draws"] = static_cast<double>(draws);
  bench.counters["draw_calls"] = static_cast<double>(s.draw_calls);
  bench.counters["passes"] = static_cast<double>(s.passes);
  bench.counters["pipeline_sets"] = static_cast<double>(s.pipeline_sets);
  bench.counters["bind_group_sets"] = static_cast<double>(s.bind_group_sets);
  bench.counters["uniform_records"] = static_cast<double>(s.uniform_records);
  bench.counters["vertex_bytes"] = static_cast<double>(s.vertex_bytes);
  bench.counters["uniform_bytes"] = static_cast<double>(s.uniform_bytes);
  bench.counters["bytes_uploaded"] = static_cast<double>(s.bytes_uploaded());
  bench.counters["gpu_errors"] = static_cast<double>(setup->device.error_count());
}

void BM_WgpuFlush(benchmark::State& bench) { run(bench, Until::Flush); }
void BM_WgpuFlushAndSubmit(benchmark::State& bench) { run(bench, Until::Submit); }
void BM_WgpuFrameToPixels(benchmark::State& bench) { run(bench, Until::Pixels); }

BENCHMARK(BM_WgpuFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WgpuFlushAndSubmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WgpuFrameToPixels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plenvas
