// Records a synthetic interface frame of about 2 000 anti-aliased fills and strokes (rounded
// rectangles, ellipses, polylines) under unchanged transforms, so flattenings come from the
// paths' caches, and hands it to a back end that draws nothing. Reports the time per frame, and
// the vertex storage and image store after the first and the last frame.

#include <plenvas/canvas/canvas.hpp>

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

struct Shape {
  Path2 path;
  bool fill = false;
  bool stroke = false;
  int paint = 0;
};

// A grid of panels and buttons with icons and graph lines, like a busy menu page.
std::vector<Shape> interface_shapes() {
  std::vector<Shape> shapes;
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 20; ++col) {
      const float x = 10.0f + static_cast<float>(col) * 63.0f;
      const float y = 4.0f + static_cast<float>(row) * 30.0f;
      Shape button;
      button.path.rounded_rect({x, y}, {58, 26}, 6);
      button.fill = button.stroke = true;
      button.paint = (row + col) % 3;
      shapes.push_back(std::move(button));

      Shape icon;
      icon.path.ellipse({x + 14, y + 13}, {8, 8});
      icon.fill = true;
      icon.stroke = (col % 2) == 0;
      icon.paint = 1;
      shapes.push_back(std::move(icon));
    }
  }
  for (int graph = 0; graph < 320; ++graph) {
    Shape line;
    const float y = 10.0f + static_cast<float>(graph) * 2.2f;
    line.path.move_to({20, y});
    for (int k = 1; k <= 24; ++k) {
      line.path.line_to({20.0f + static_cast<float>(k) * 50.0f, y + 12.0f * std::sin(static_cast<float>(k + graph))});
    }
    line.stroke = true;
    shapes.push_back(std::move(line));
  }
  return shapes;
}

void BM_InterfaceFrame(benchmark::State& bench) {
  Canvas<NullBackend> canvas{NullBackend{}};
  canvas.set_size(1280, 720, 1.0f);
  canvas.state().transform = Transform2D{1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f};  // the menu viewport
  std::vector<Shape> shapes = interface_shapes();
  const PaintFlavor paints[] = {
      {PaintFlavor::Color{{0.2f, 0.3f, 0.8f, 0.9f}}},
      {PaintFlavor::Color{{1.0f, 1.0f, 1.0f, 1.0f}}},
      {PaintFlavor::LinearGradient{
          {0, 0}, {0, 720}, MultiStopGradient({{0, {0.1f, 0.1f, 0.1f, 1}}, {0.5f, {0.3f, 0.3f, 0.5f, 1}}, {1, {0, 0, 0, 1}}})}},
  };
  StrokeSettings outline;
  outline.line_width = 1.5f;
  StrokeSettings graph_line;
  graph_line.line_width = 2.0f;
  graph_line.line_join = LineJoin::Round;
  graph_line.line_cap_start = graph_line.line_cap_end = LineCap::Round;
  NullBackend::Output output;

  std::size_t draws = 0;
  std::size_t verts = 0;
  std::size_t first_capacity = 0;
  std::size_t first_images = 0;
  std::size_t min_capacity = SIZE_MAX, max_capacity = 0, min_images = SIZE_MAX, max_images = 0;
  for (auto _ : bench) {
    draws = 0;
    for (Shape& shape : shapes) {
      if (shape.fill) {
        canvas.fill_path_internal(shape.path, paints[shape.paint], true, FillRule::NonZero);
        ++draws;
      }
      if (shape.stroke) {
        canvas.stroke_path_internal(shape.path, paints[1], true, shape.fill ? outline : graph_line);
        ++draws;
      }
    }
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
