// Merged draws change no pixel: a busy scene through the canvas, drawn with batching and
// without, gives the same picture to the last bit, and leaves the stencil at zero.

#include "wgpu_fixture.hpp"

#include <cmath>

namespace plenvas_test {
namespace {

constexpr std::uint32_t width = 160;
constexpr std::uint32_t height = 120;

PaintFlavor solid(Color c) { return PaintFlavor{PaintFlavor::Color{c}}; }

StrokeSettings stroke_of(float line_width, LineJoin join, bool stencil) {
  StrokeSettings s;
  s.line_width = line_width;
  s.line_join = join;
  s.line_cap_start = s.line_cap_end = join == LineJoin::Round ? LineCap::Round : LineCap::Butt;
  s.stencil_strokes = stencil;
  return s;
}

// A short stroke through (x, y) at angle a that runs back over half of itself, so that its band
// overlaps itself and it keeps the stencil.
Path2 tick_back(float x, float y, float a) {
  Path2 tick;
  tick.move_to({x + 10 * std::cos(a), y + 10 * std::sin(a)});
  tick.line_to({x - 10 * std::cos(a), y - 10 * std::sin(a)});
  tick.line_to({x, y});
  return tick;
}

// Buttons with outlines and icons in a grid (draws that merge across cells), an image drawn
// into first and painted from, translucent polylines crossing everything (each must blend once
// per pixel), a concave star between them, plain strokes, translucent fills over each other,
// and more stencilled strokes over one spot than the stencil has values.
void draw_scene(Canvas<WGPURenderer>& canvas, ImageId offscreen) {
  canvas.clear_rect({0, 0}, {width, height}, Color{0.1f, 0.1f, 0.12f, 1});

  canvas.set_render_target(RenderTarget::of_image(offscreen));
  canvas.clear_rect({0, 0}, {32, 32}, Color{0, 0, 0, 0});
  Path2 dot;
  dot.ellipse({16, 16}, {12, 9});
  canvas.fill_path_internal(dot, solid(Color{1, 0.6f, 0.1f, 1}), true, FillRule::NonZero);
  canvas.set_render_target(RenderTarget::screen());

  const PaintFlavor paints[3] = {
      solid(Color{0.2f, 0.3f, 0.8f, 0.9f}),
      PaintFlavor{PaintFlavor::LinearGradient{
          {0, 0},
          {0, height},
          MultiStopGradient({{0, {0.9f, 0.1f, 0.1f, 1}}, {0.5f, {0.3f, 0.9f, 0.5f, 1}}, {1, {0, 0, 0.4f, 1}}})}},
      PaintFlavor{PaintFlavor::Image{offscreen, {0, 0}, {32, 0}, {0, 32}, Color{1, 1, 1, 1}}},
  };
  const StrokeSettings outline = stroke_of(1.5f, LineJoin::Miter, true);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 6; ++col) {
      const float x = 4.0f + static_cast<float>(col) * 26.0f;
      const float y = 4.0f + static_cast<float>(row) * 20.0f;
      Path2 button;
      button.rounded_rect({x, y}, {22, 16}, 4);
      canvas.fill_path_internal(button, paints[(row + col) % 3], true, FillRule::NonZero);
      canvas.stroke_path_internal(button, solid(Color{1, 1, 1, 0.8f}), true, outline);
      Path2 icon;
      icon.ellipse({x + 7, y + 8}, {4, 4});
      canvas.fill_path_internal(icon, solid(Color{1, 1, 1, 0.7f}), true, FillRule::NonZero);
      if (col % 2 == 0) canvas.stroke_path_internal(icon, solid(Color{0, 0, 0, 0.6f}), true, outline);
    }
  }

  const StrokeSettings graph = stroke_of(2.0f, LineJoin::Round, true);
  auto polyline = [&](int k) {
    Path2 line;
    const float y = 6.0f + static_cast<float>(k) * 7.0f;
    line.move_to({4, y});
    for (int i = 1; i <= 12; ++i) {
      line.line_to({4.0f + static_cast<float>(i) * 12.5f, y + 14.0f * std::sin(static_cast<float>(i + 2 * k))});
    }
    canvas.stroke_path_internal(line, solid(Color{0.3f, 1, 0.5f, 0.5f}), true, graph);
  };
  for (int k = 0; k < 8; ++k) polyline(k);
  Path2 star;
  const auto points = star_points(80, 60, 40);
  star.move_to({points[0][0], points[0][1]});
  for (std::size_t i = 1; i < points.size(); ++i) star.line_to({points[i][0], points[i][1]});
  star.close();
  canvas.fill_path_internal(star, solid(Color{0.9f, 0.2f, 0.6f, 0.5f}), true, FillRule::EvenOdd);
  for (int k = 8; k < 16; ++k) polyline(k);

  const StrokeSettings plain = stroke_of(3.0f, LineJoin::Bevel, false);
  for (int k = 0; k < 4; ++k) {
    Path2 line;
    line.move_to({10.0f + 30.0f * static_cast<float>(k), 110});
    line.line_to({40.0f + 30.0f * static_cast<float>(k), 10});
    line.line_to({20.0f + 30.0f * static_cast<float>(k), 60});
    canvas.stroke_path_internal(line, solid(Color{1, 1, 0, 0.4f}), true, plain);
  }
  for (int k = 0; k < 5; ++k) {
    Path2 square;
    square.rect({100.0f + 4.0f * static_cast<float>(k), 70.0f + 3.0f * static_cast<float>(k)}, {20, 20});
    canvas.fill_path_internal(square, solid(Color{0.2f, 0.6f, 1, 0.3f}), true, FillRule::NonZero);
  }
  // 300 faint strokes over one spot: more than the 255 marks the stencil can tell apart.
  for (int k = 0; k < 300; ++k) {
    Path2 tick = tick_back(140, 100, static_cast<float>(k) * 0.05f);
    canvas.stroke_path_internal(tick, solid(Color{1, 1, 1, 0.02f}), true, stroke_of(3.0f, LineJoin::Miter, true));
  }
}

struct Frame {
  Picture picture;
  std::size_t draw_calls = 0;
};

class BatchingScene : public WgpuCanvas {
 protected:
  Frame render(bool batching) {
    canvas.emplace(WGPURenderer(device, queue));
    canvas->set_size(width, height, 1.0f);
    renderer().set_batching(batching);
    const ImageId offscreen = alloc_image(32, 32);
    draw_scene(*canvas, offscreen);
    Frame frame;
    frame.picture = flush(target);
    frame.draw_calls = renderer().last_frame_stats().draw_calls;
    return frame;
  }

  gpu::Texture target;
};

TEST_F(BatchingScene, MergedDrawsGiveTheSamePicture) {
  target = make_target(width, height);
  const Frame merged = render(true);
  const Frame single = render(false);
  // Most of the scene's draw calls go to the 300 ticks over one spot, which cannot merge.
  EXPECT_LT(merged.draw_calls + 100, single.draw_calls);
  ASSERT_EQ(merged.picture.rgba.size(), single.picture.rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < merged.picture.rgba.size(); ++i)
    differing += merged.picture.rgba[i] != single.picture.rgba[i];
  EXPECT_EQ(differing, 0u);
  // The scene drew something where every part lies.
  for (auto [x, y] : {std::pair{10, 10}, {80, 60}, {140, 100}, {110, 80}}) {
    EXPECT_NE(merged.picture.at(x, y), (Pixel{26, 26, 31, 255})) << x << ", " << y;
  }

  canvas.emplace(WGPURenderer(device, queue));
  renderer().set_batching(true);
  canvas->set_size(width, height, 1.0f);
  draw_scene(*canvas, alloc_image(32, 32));
  paint_where_stencil_zero(width, height, Color{0, 1, 0, 1});
  const Picture after = flush(target);
  for (std::uint32_t y = 0; y < height; y += 2) {
    for (std::uint32_t x = 0; x < width; x += 2) {
      ASSERT_TRUE(near_pixel(after.at(x, y), {0, 255, 0, 255}, 0)) << x << ", " << y;
    }
  }
}

// Stencilled strokes that cross each blend once at the crossing: a later stroke is not held off
// by the marks of an earlier one, also past the 255 marks the stencil can tell apart.
TEST_F(BatchingScene, CrossingStencilledStrokesEachBlendOnce) {
  target = make_target(width, height);
  for (bool batching : {true, false}) {
    SCOPED_TRACE(batching ? "merged" : "single");
    canvas.emplace(WGPURenderer(device, queue));
    canvas->set_size(width, height, 1.0f);
    renderer().set_batching(batching);
    canvas->clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 1});
    const StrokeSettings wide = stroke_of(8.0f, LineJoin::Miter, true);
    // Each line runs back over its last part, which the stencil blends once too.
    for (auto [from, to] : {std::pair{std::array<float, 2>{10, 40}, std::array<float, 2>{70, 40}},
                            {std::array<float, 2>{40, 10}, std::array<float, 2>{40, 70}}}) {
      Path2 line;
      line.move_to(from);
      line.line_to(to);
      line.line_to({to[0] - (to[0] - from[0]) / 6, to[1] - (to[1] - from[1]) / 6});
      canvas->stroke_path_internal(line, solid(Color{1, 1, 1, 0.5f}), true, wide);
      ASSERT_TRUE(std::holds_alternative<CommandType::StencilStroke>(canvas->commands().back().cmd_type.value));
    }
    // Opaque strokes over one spot, the last one red.
    for (int k = 0; k < 300; ++k) {
      Path2 tick = tick_back(120, 60, static_cast<float>(k) * 0.05f);
      const Color c = k == 299 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
      canvas->stroke_path_internal(tick, solid(c), true, wide);
      ASSERT_TRUE(std::holds_alternative<CommandType::StencilStroke>(canvas->commands().back().cmd_type.value));
    }
    const Picture p = flush(target);
    EXPECT_TRUE(near_pixel(p.at(20, 40), {128, 128, 128, 255}, 1));
    EXPECT_TRUE(near_pixel(p.at(40, 40), {191, 191, 191, 255}, 1));  // 0.5 + 0.5 × 0.5
    EXPECT_TRUE(near_pixel(p.at(120, 60), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(p.at(66, 40), {128, 128, 128, 255}, 1));  // run over twice, blended once
  }
}

}  // namespace
}  // namespace plenvas_test
