// Records a synthetic interface frame of about 2 000 anti-aliased fills and strokes (rounded
// rectangles, ellipses, polylines) under unchanged transforms, so flattenings come from the
// paths' caches, and hands it to a back end that draws nothing. Reports the time per frame, and
// the vertex storage and image store after the first and the last frame.

#include "plenvas/canvas/canvas.hpp"

#include "interface_frame.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace plenvas {
namespace {

struct NullBackend {
  using Image = int;
  struct Output {};
  using CommandBuffer = std::size_t;

  std::optional<std::size_t> render(Output&, ImageStore<int>&, std::span<const Vertex> verts,
                                    std::vector<Command> commands) {
    benchmark::DoNotOptimize(verts.data());
    return commands.size();
  }
  std::expected<int, ErrorKind> alloc_image(const ImageInfo&) { return 1; }
  std::expected<void, ErrorKind> update_image(int&, const ImageSource&, std::size_t, std::size_t) { return {}; }
  void delete_image(int, ImageId) {}
  std::size_t max_image_size() const { return 4096; }
  void set_size(std::uint32_t, std::uint32_t, float) {}
  std::expected<RgbaImage, ErrorKind> screenshot() { return RgbaImage{}; }
};

void BM_InterfaceFrame(benchmark::State& bench) {
  Canvas<NullBackend> canvas{NullBackend{}};
  canvas.set_size(1280, 720, 1.0f);
  canvas.state().transform = bench::InterfaceFrame::viewport;
  bench::InterfaceFrame frame;
  NullBackend::Output output;

  std::size_t draws = 0;
  std::size_t verts = 0;
  std::size_t first_capacity = 0;
  std::size_t first_images = 0;
  std::size_t min_capacity = SIZE_MAX, max_capacity = 0, min_images = SIZE_MAX, max_images = 0;
  for (auto _ : bench) {
    draws = frame.record(canvas);
    verts = canvas.verts().size();
    benchmark::DoNotOptimize(canvas.flush_to_output(output));

    const std::size_t capacity = canvas.verts().capacity();
    const std::size_t images = canvas.images().size();
    if (first_capacity == 0) {
      first_capacity = capacity;
      first_images = images;
    }
    min_capacity = std::min(min_capacity, capacity);
    max_capacity = std::max(max_capacity, capacity);
    min_images = std::min(min_images, images);
    max_images = std::max(max_images, images);
  }
  bench.counters["draws"] = static_cast<double>(draws);
  bench.counters["verts"] = static_cast<double>(verts);
  bench.counters["capacity_first"] = static_cast<double>(first_capacity);
  bench.counters["capacity_min"] = static_cast<double>(min_capacity);
  bench.counters["capacity_max"] = static_cast<double>(max_capacity);
  bench.counters["images_min"] = static_cast<double>(min_images);
  bench.counters["images_max"] = static_cast<double>(max_images);
  bench.counters["images_first"] = static_cast<double>(first_images);
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Name("BM_InterfaceFrame/1000frames");

// One view of a split-screen race frame, its paths built anew as a race view builds them: a
// chequer of 300 squares, a mesh of 1 200 triangles, 40 stroked polylines, in its quarter.
template <class R>
void draw_race_like_view(Canvas<R>& canvas, int view) {
  const float x0 = static_cast<float>((view % 2) * 640);
  const float y0 = static_cast<float>((view / 2) * 360);
  canvas.save();
  canvas.scissor({x0, y0}, {640, 360});
  canvas.translate({x0, y0});
  Path2 chequer;
  for (int row = 0; row < 20; ++row) {
    for (int column = row % 2; column < 30; column += 2) {
      chequer.rect({21.3f * static_cast<float>(column), 18.1f * static_cast<float>(row)}, {21.3f, 18.1f});
    }
  }
  canvas.fill_path_internal(chequer, PaintFlavor{PaintFlavor::Color{{0.3f, 0.6f, 0.3f, 1}}}, true, FillRule::NonZero);
  Path2 mesh;
  for (int i = 0; i < 600; ++i) {
    const float a = 0.0105f * static_cast<float>(i) + 0.2f * static_cast<float>(view);
    const float r0 = 120.0f, r1 = 160.0f;
    const Float2 p0{320 + r0 * std::cos(a), 180 + 0.8f * r0 * std::sin(a)};
    const Float2 p1{320 + r1 * std::cos(a), 180 + 0.8f * r1 * std::sin(a)};
    const Float2 p2{320 + r1 * std::cos(a + 0.0105f), 180 + 0.8f * r1 * std::sin(a + 0.0105f)};
    const Float2 p3{320 + r0 * std::cos(a + 0.0105f), 180 + 0.8f * r0 * std::sin(a + 0.0105f)};
    mesh.move_to(p0);
    mesh.line_to(p1);
    mesh.line_to(p2);
    mesh.close();
    mesh.move_to(p0);
    mesh.line_to(p2);
    mesh.line_to(p3);
    mesh.close();
  }
  canvas.fill_path_internal(mesh, PaintFlavor{PaintFlavor::Color{{0.4f, 0.4f, 0.45f, 1}}}, true, FillRule::NonZero);
  StrokeSettings settings;
  settings.line_width = 2.0f;
  settings.stencil_strokes = true;
  for (int k = 0; k < 40; ++k) {
    Path2 line;
    line.move_to({10, 9.0f * static_cast<float>(k)});
    for (int i = 1; i <= 30; ++i) {
      line.line_to({10.0f + 20.0f * static_cast<float>(i),
                    9.0f * static_cast<float>(k) + 4.0f * std::sin(0.5f * static_cast<float>(i + k))});
    }
    canvas.stroke_path_internal(line, PaintFlavor{PaintFlavor::Color{{1, 1, 1, 0.5f}}}, true, settings);
  }
  canvas.restore();
}

// Four such views recorded one after another on the canvas, or each by a worker thread of its
// own (kept from frame to frame, as their per-thread path storage is) into a canvas part,
// appended in order: the wall time of the whole frame's recording.
void BM_FourViews(benchmark::State& bench) {
  const bool in_parts = bench.range(0) != 0;
  Canvas<NullBackend> canvas{NullBackend{}};
  canvas.set_size(1280, 720, 1.0f);
  NullBackend::Output output;
  std::vector<CanvasPart> parts;
  for (int i = 0; i < 4; ++i) parts.emplace_back(PartBackend{});
  std::barrier start(5);
  std::barrier done(5);
  std::atomic<bool> stop = false;
  std::vector<std::jthread> workers;
  if (in_parts) {
    for (int view = 0; view < 4; ++view) {
      workers.emplace_back([&, view] {
        for (;;) {
          start.arrive_and_wait();
          if (stop.load(std::memory_order_acquire)) return;
          draw_race_like_view(parts[view], view);
          done.arrive_and_wait();
        }
      });
    }
  }
  std::size_t verts = 0;
  for (auto _ : bench) {
    if (in_parts) {
      for (CanvasPart& part : parts) canvas.start_part(part);
      start.arrive_and_wait();
      done.arrive_and_wait();
      for (CanvasPart& part : parts) canvas.append_part(part);
    } else {
      for (int view = 0; view < 4; ++view) draw_race_like_view(canvas, view);
    }
    verts = canvas.verts().size();
    benchmark::DoNotOptimize(canvas.flush_to_output(output));
  }
  if (in_parts) {
    stop.store(true, std::memory_order_release);
    start.arrive_and_wait();
  }
  bench.counters["verts"] = static_cast<double>(verts);
}
BENCHMARK(BM_FourViews)->ArgName("in_parts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace plenvas
