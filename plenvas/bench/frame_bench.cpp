// Records a synthetic interface frame of about 2 000 anti-aliased fills and strokes (rounded
// rectangles, ellipses, polylines) under unchanged transforms, so flattenings come from the
// paths' caches, and hands it to a back end that draws nothing. Reports the time per frame, and
// the vertex storage and image store after the first and the last frame.

#include "plenvas/canvas/canvas.hpp"

#include "interface_frame.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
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

}  // namespace
}  // namespace plenvas
