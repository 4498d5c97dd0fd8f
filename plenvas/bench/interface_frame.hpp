#pragma once
// A synthetic interface frame shared by the benchmarks: about 2 000 anti-aliased fills and
// strokes (rounded rectangles, ellipses, polylines) laid out like a busy 1280×720 menu page.

#include "plenvas/canvas/canvas.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace plenvas::bench {

struct Shape {
  Path2 path;
  bool fill = false;
  bool stroke = false;
  int paint = 0;
};

// A grid of panels and buttons with icons and graph lines, like a busy menu page.
inline std::vector<Shape> interface_shapes() {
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

// The shapes with their paints and stroke settings; `record` draws them all into a canvas.
class InterfaceFrame {
 public:
  InterfaceFrame()
      : shapes_(interface_shapes()),
        paints_{
            PaintFlavor{PaintFlavor::Color{{0.2f, 0.3f, 0.8f, 0.9f}}},
            PaintFlavor{PaintFlavor::Color{{1.0f, 1.0f, 1.0f, 1.0f}}},
            PaintFlavor{PaintFlavor::LinearGradient{
                {0, 0},
                {0, 720},
                MultiStopGradient({{0, {0.1f, 0.1f, 0.1f, 1}}, {0.5f, {0.3f, 0.3f, 0.5f, 1}}, {1, {0, 0, 0, 1}}})}},
        } {
    outline_.line_width = 1.5f;
    graph_line_.line_width = 2.0f;
    graph_line_.line_join = LineJoin::Round;
    graph_line_.line_cap_start = graph_line_.line_cap_end = LineCap::Round;
  }

  // The canvas is expected at 1280×720 with the menu viewport's transform. Returns the number
  // of fills and strokes recorded.
  template <Renderer R>
  std::size_t record(Canvas<R>& canvas) {
    std::size_t draws = 0;
    for (Shape& shape : shapes_) {
      if (shape.fill) {
        canvas.fill_path_internal(shape.path, paints_[shape.paint], true, FillRule::NonZero);
        ++draws;
      }
      if (shape.stroke) {
        canvas.stroke_path_internal(shape.path, stroke_paint(), true, stroke_of(shape));
        ++draws;
      }
    }
    return draws;
  }

  // The menu viewport: a half-pixel horizontal offset, as the game's letterboxing gives.
  static constexpr Transform2D viewport{1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f};

  // What `record` draws, for peers that draw the same frame another way.
  const std::vector<Shape>& shapes() const { return shapes_; }
  const PaintFlavor& paint(int index) const { return paints_[index]; }
  const PaintFlavor& stroke_paint() const { return paints_[1]; }
  const StrokeSettings& stroke_of(const Shape& shape) const { return shape.fill ? outline_ : graph_line_; }

 private:
  std::vector<Shape> shapes_;
  PaintFlavor paints_[3];
  StrokeSettings outline_;
  StrokeSettings graph_line_;
};

}  // namespace plenvas::bench
