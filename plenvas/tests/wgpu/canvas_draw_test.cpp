// The canvas's own fills and strokes rendered by the GPU back end.

#include "golden.hpp"

namespace plenvas_test {
namespace {

constexpr std::uint32_t size = 64;
const Color black{0, 0, 0, 1};
const Color red{1, 0, 0, 1};
const Color green{0, 1, 0, 1};

class CanvasDraw : public WgpuCanvas {
 protected:
  void SetUp() override {
    WgpuCanvas::SetUp();
    if (canvas) canvas->set_size(size, size, 1.0f);
  }

  void fill(Path2& path, Color color, FillRule rule = FillRule::NonZero) {
    canvas->fill_path_internal(path, PaintFlavor{PaintFlavor::Color{color}}, true, rule);
  }

  static Path2 polygon(const std::vector<std::array<float, 2>>& points) {
    Path2 path;
    path.move_to(points[0][0], points[0][1]);
    for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i][0], points[i][1]);
    path.close();
    return path;
  }

  const Command& last_command() const { return canvas->commands().back(); }
};

TEST_F(CanvasDraw, AntiAliasedRect) {
  auto target = make_target(size, size);
  canvas->clear_rect({0, 0}, {64, 64}, black);
  Path2 rect;
  rect.rect({16.5f, 16.5f}, {31, 31});
  fill(rect, Color{1, 1, 1, 1});
  ASSERT_TRUE(std::holds_alternative<CommandType::ConvexFill>(last_command().cmd_type.value));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(32, 32), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(17, 40), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(15, 40), {0, 0, 0, 255}, 0));
  for (auto [x, y] : {std::pair{16, 30}, {47, 30}, {30, 16}, {30, 47}}) {
    EXPECT_TRUE(near_pixel(p.at(x, y), {128, 128, 128, 255}, 3)) << x << ", " << y;
  }
}

// A star filled by each rule, then a U shape whose bounds take in the star's centre but whose
// area does not: a stencil left non-zero by the star would let the U's cover paint the centre.
TEST_F(CanvasDraw, StarByRuleLeavesNoStencilBehind) {
  for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    SCOPED_TRACE(rule == FillRule::NonZero ? "NonZero" : "EvenOdd");
    auto target = make_target(size, size);
    canvas->clear_rect({0, 0}, {64, 64}, black);
    Path2 star = polygon(star_points(32, 32, 30));
    fill(star, red, rule);
    ASSERT_TRUE(std::holds_alternative<CommandType::ConcaveFill>(last_command().cmd_type.value));
    const Picture p = flush(target);
    EXPECT_TRUE(near_pixel(p.at(32, 32), rule == FillRule::NonZero ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(p.at(32, 8), {255, 0, 0, 255}, 0));

    canvas->clear_rect({0, 0}, {64, 64}, black);
    fill(star, red, rule);
    Path2 u = polygon({{20, 20}, {20, 44}, {44, 44}, {44, 20}, {40, 20}, {40, 40}, {24, 40}, {24, 20}});
    fill(u, green);
    const Picture q = flush(target);
    EXPECT_TRUE(near_pixel(q.at(32, 32), rule == FillRule::NonZero ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(q.at(22, 30), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(q.at(32, 42), {0, 255, 0, 255}, 0));
  }
}

// A translucent polyline that crosses itself is blended once where it overlaps.
TEST_F(CanvasDraw, SelfOverlappingStencilStrokeBlendsOnce) {
  auto target = make_target(size, size);
  canvas->clear_rect({0, 0}, {64, 64}, black);
  Path2 zigzag;
  zigzag.move_to(8, 32);
  zigzag.line_to(56, 32);
  zigzag.line_to(32, 8);
  zigzag.line_to(32, 56);
  StrokeSettings settings;
  settings.line_width = 6.0f;
  settings.stencil_strokes = true;
  canvas->stroke_path_internal(zigzag, PaintFlavor{PaintFlavor::Color{Color{1, 1, 1, 0.5f}}}, true, settings);
  ASSERT_TRUE(std::holds_alternative<CommandType::StencilStroke>(last_command().cmd_type.value));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(16, 32), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(near_pixel(p.at(32, 32), {128, 128, 128, 255}, 1));  // crossed twice, blended once
  EXPECT_TRUE(near_pixel(p.at(32, 48), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(near_pixel(p.at(8, 8), {0, 0, 0, 255}, 0));
}

// Round caps and joins drawn left to right and mirrored give mirror images: the fans of their
// rings fade at the rim at either end of a line and on either side of a turn.
TEST_F(CanvasDraw, RoundCapsAndJoinsAreMirrorImages) {
  auto target = make_target(size, size);
  using Points = std::vector<std::array<float, 2>>;
  const Points shapes[] = {
      {{10, 32}, {54, 32}},           // caps alone
      {{6, 44}, {32, 20}, {58, 44}},  // a right angle: a ring with steps between
      {{6, 20}, {32, 44}, {58, 20}},  // the same turning the other way
      {{4, 36}, {32, 30}, {60, 36}},  // a slight turn: two steps
  };
  for (const Points& points : shapes) {
    SCOPED_TRACE(points[1][1]);
    canvas->clear_rect({0, 0}, {64, 64}, black);
    Path2 path;
    path.move_to(points[0][0], points[0][1]);
    for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i][0], points[i][1]);
    StrokeSettings settings;
    settings.line_width = 9.0f;
    settings.line_join = LineJoin::Round;
    settings.line_cap_start = settings.line_cap_end = LineCap::Round;
    canvas->stroke_path_internal(path, PaintFlavor{PaintFlavor::Color{Color{1, 1, 1, 0.5f}}}, true, settings);
    const Picture p = flush(target);
    int largest = 0;
    for (std::uint32_t y = 0; y < size; ++y) {
      for (std::uint32_t x = 0; x < size / 2; ++x) {
        largest = std::max(largest, std::abs(p.at(x, y)[0] - p.at(size - 1 - x, y)[0]));
      }
    }
    EXPECT_LE(largest, 2);
    EXPECT_TRUE(near_pixel(p.at(32, static_cast<std::uint32_t>(points[1][1])), {128, 128, 128, 255}, 1));
  }
}

// A stroke whose band cannot overlap itself is recorded without the stencil; drawn in one pass
// it gives exactly the pixels the stencilled passes give: graph lines with round and miter
// joins, outlines of a rounded rectangle and a circle, translucent over a gradient.
TEST_F(CanvasDraw, StrokesWithoutTheStencilGiveTheStencilledPicture) {
  auto target = make_target(size, size);
  const auto draw = [&] {
    Path2 backdrop;
    backdrop.rect({0, 0}, {64, 64});
    canvas->fill_path_internal(backdrop,
                               PaintFlavor{PaintFlavor::LinearGradient{{0, 0}, {64, 64}, TwoStop{red, green}}}, false,
                               FillRule::NonZero);
    StrokeSettings settings;
    settings.stencil_strokes = true;
    for (int k = 0; k < 6; ++k) {
      Path2 line;
      line.move_to({2, 6.0f + 9.0f * static_cast<float>(k)});
      for (int i = 1; i <= 10; ++i) {
        line.line_to({2.0f + 6.0f * static_cast<float>(i),
                      6.0f + 9.0f * static_cast<float>(k) + 3.0f * std::sin(1.1f * static_cast<float>(i + k))});
      }
      settings.line_width = 1.0f + 0.4f * static_cast<float>(k);
      settings.line_join = k % 2 == 0 ? LineJoin::Round : LineJoin::Miter;
      settings.line_cap_start = settings.line_cap_end = k % 2 == 0 ? LineCap::Round : LineCap::Square;
      canvas->stroke_path_internal(line, PaintFlavor{PaintFlavor::Color{Color{1, 1, 1, 0.5f}}}, true, settings);
    }
    settings.line_width = 1.5f;
    Path2 button;
    button.rounded_rect({8.3f, 10.6f}, {40, 20}, 5);
    canvas->stroke_path_internal(button, PaintFlavor{PaintFlavor::Color{Color{0, 0, 1, 0.6f}}}, true, settings);
    Path2 icon;
    icon.ellipse({44.5f, 44.2f}, {9, 9});
    canvas->stroke_path_internal(icon, PaintFlavor{PaintFlavor::Color{Color{1, 1, 0, 0.7f}}}, true, settings);
  };

  draw();
  std::size_t plain = 0;
  for (const Command& cmd : canvas->commands())
    plain += std::holds_alternative<CommandType::Stroke>(cmd.cmd_type.value);
  ASSERT_EQ(plain, 8u);
  const Picture one_pass = flush(target);

  draw();
  for (Command& cmd : canvas->commands()) {
    if (const auto* stroke = std::get_if<CommandType::Stroke>(&cmd.cmd_type.value)) {
      Params second = stroke->params;
      second.stroke_thr = 1.0f - 0.5f / 255.0f;
      cmd.cmd_type = CommandType{CommandType::StencilStroke{stroke->params, second}};
    }
  }
  const Picture stencilled = flush(target);
  ASSERT_EQ(one_pass.rgba.size(), stencilled.rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < one_pass.rgba.size(); ++i) differing += one_pass.rgba[i] != stencilled.rgba[i];
  EXPECT_EQ(differing, 0u);
}

// Fills of many parts in one opaque colour (cells that share edges, squares that touch at a
// corner, parts apart, all wound one way, anti-aliased over a gradient) are painted without the
// stencil; the
// picture is the stencilled one byte for byte. Even-odd fills, the same for parts that do not
// overlap, always take the stencil.
TEST_F(CanvasDraw, OpaqueFillsOfManyPartsWithoutTheStencilGiveTheStencilledPicture) {
  auto target = make_target(size, size);
  const auto draw = [&](FillRule rule) {
    Path2 backdrop;
    backdrop.rect({0, 0}, {64, 64});
    canvas->fill_path_internal(backdrop,
                               PaintFlavor{PaintFlavor::LinearGradient{{0, 0}, {64, 64}, TwoStop{black, green}}}, false,
                               FillRule::NonZero);
    Path2 chequer;
    for (int row = 0; row < 4; ++row) {
      for (int column = row % 2; column < 4; column += 2) {
        chequer.rect({3.2f + 7.3f * static_cast<float>(column), 4.7f + 7.3f * static_cast<float>(row)}, {7.3f, 7.3f});
      }
    }
    fill(chequer, red, rule);
    Path2 cells;
    const std::array<std::array<float, 2>, 6> top = {{{34.1f, 40.3f}, {41.7f, 38.2f}, {49.9f, 40.8f}, {57.2f, 39.1f}}};
    const std::array<std::array<float, 2>, 6> bottom = {
        {{35.4f, 55.6f}, {42.2f, 57.9f}, {50.3f, 54.4f}, {58.8f, 56.7f}}};
    for (std::size_t i = 0; i + 1 < 4; ++i) {
      cells.move_to(top[i][0], top[i][1]);
      cells.line_to(bottom[i][0], bottom[i][1]);
      cells.line_to(bottom[i + 1][0], bottom[i + 1][1]);
      cells.close();
      cells.move_to(top[i][0], top[i][1]);
      cells.line_to(bottom[i + 1][0], bottom[i + 1][1]);
      cells.line_to(top[i + 1][0], top[i + 1][1]);
      cells.close();
    }
    cells.move_to(8.5f, 50.2f);
    cells.line_to(26.6f, 58.9f);
    cells.line_to(20.3f, 44.1f);
    cells.close();
    fill(cells, Color{0.2f, 0.4f, 1.0f, 1.0f}, rule);
  };

  draw(FillRule::NonZero);
  const Picture without = flush(target);
  EXPECT_EQ(renderer().last_frame_stats().stencil_free_fills, 2u);
  draw(FillRule::EvenOdd);
  const Picture stencilled = flush(target);
  EXPECT_EQ(renderer().last_frame_stats().stencil_free_fills, 0u);
  ASSERT_EQ(without.rgba.size(), stencilled.rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < without.rgba.size(); ++i) differing += without.rgba[i] != stencilled.rgba[i];
  EXPECT_EQ(differing, 0u);
}

// Parts that overlap are painted once where they overlap, translucent or opaque; a translucent
// fill keeps the stencil, which the overlap would otherwise show.
TEST_F(CanvasDraw, OverlappingPartsArePaintedOnce) {
  struct Case {
    float alpha;
    std::size_t stencil_free;
    Pixel overlap;
  };
  for (const Case& c : {Case{0.5f, 0, {128, 0, 0, 255}}, Case{1.0f, 1, {255, 0, 0, 255}}}) {
    SCOPED_TRACE(c.alpha);
    auto target = make_target(size, size);
    canvas->clear_rect({0, 0}, {64, 64}, black);
    Path2 two;
    two.rect({8, 8}, {30, 30});
    two.rect({20, 20}, {30, 30});
    fill(two, Color{1, 0, 0, c.alpha});
    const Picture p = flush(target);
    EXPECT_EQ(renderer().last_frame_stats().stencil_free_fills, c.stencil_free);
    EXPECT_TRUE(near_pixel(p.at(30, 30), c.overlap, 1));
    EXPECT_TRUE(near_pixel(p.at(12, 12), c.overlap, 1));
    EXPECT_TRUE(near_pixel(p.at(45, 12), {0, 0, 0, 255}, 0));
  }
}

// Fills, strokes (joins, caps, dashes), gradients, an image and a scissor through the canvas.
TEST_F(CanvasDraw, GoldenCanvasScene) {
  auto target = make_target(128, 96);
  canvas->set_size(128, 96, 1.0f);
  canvas->clear_rect({0, 0}, {128, 96}, Color{0.1f, 0.1f, 0.14f, 1});

  Path2 panel;
  panel.rounded_rect({6, 6}, {72, 40}, 8);
  canvas->fill_path_internal(
      panel,
      PaintFlavor{PaintFlavor::LinearGradient{{6, 6},
                                              {6, 46},
                                              MultiStopGradient{{0.0f, Color{0.3f, 0.5f, 0.9f, 1}},
                                                                {0.6f, Color{0.1f, 0.2f, 0.5f, 1}},
                                                                {1.0f, Color{0.05f, 0.05f, 0.2f, 1}}}}},
      true, FillRule::NonZero);
  StrokeSettings outline;
  outline.line_width = 2.0f;
  canvas->stroke_path_internal(panel, PaintFlavor{PaintFlavor::Color{Color{1, 1, 1, 0.8f}}}, true, outline);

  Path2 disc;
  disc.ellipse({100, 26}, {20, 16});
  canvas->fill_path_internal(disc,
                             PaintFlavor{PaintFlavor::RadialGradient{
                                 {96, 22}, 2, 20, TwoStop{Color{1, 0.9f, 0.5f, 1}, Color{0.9f, 0.2f, 0.1f, 1}}}},
                             true, FillRule::NonZero);

  Path2 graph;
  graph.move_to(8, 80);
  for (int k = 1; k <= 11; ++k) {
    graph.line_to(8.0f + 10.0f * static_cast<float>(k), 70.0f + 12.0f * std::sin(static_cast<float>(k) * 0.9f));
  }
  StrokeSettings line;
  line.line_width = 3.0f;
  line.line_join = LineJoin::Round;
  line.line_cap_start = line.line_cap_end = LineCap::Round;
  canvas->stroke_path_internal(graph, PaintFlavor{PaintFlavor::Color{Color{0.3f, 1, 0.5f, 0.7f}}}, true, line);

  StrokeSettings dashed;
  dashed.line_width = 1.5f;
  dashed.dashes = {6, 3};
  Path2 frame;
  frame.rect({4, 52}, {120, 40});
  canvas->stroke_path_internal(frame, PaintFlavor{PaintFlavor::Color{Color{1, 1, 1, 1}}}, true, dashed);

  canvas->save();
  canvas->scissor({20, 50}, {40, 30});
  canvas->state().alpha = 0.6f;
  Path2 clipped;
  clipped.ellipse({40, 62}, {30, 14});
  canvas->fill_path_internal(
      clipped, PaintFlavor{PaintFlavor::ConicGradient{{40, 62}, TwoStop{Color{1, 0, 1, 1}, Color{0, 1, 1, 1}}}}, true,
      FillRule::NonZero);
  canvas->restore();

  EXPECT_TRUE(matches_golden(flush(target), "canvas_scene", 3));
}

}  // namespace
}  // namespace plenvas_test
