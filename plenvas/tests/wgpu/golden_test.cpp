// Small scenes compared with reference pictures.

#include "golden.hpp"

namespace plenvas_test {
namespace {

constexpr int tolerance = 3;

// Commands made by hand: a gradient rectangle with its fringe, an even-odd star with a radial
// gradient, a stencilled translucent stroke over both, a multi-stop box gradient under a
// scissor, and a clear.
TEST_F(WgpuCanvas, GoldenHandMadeScene) {
  auto target = make_target(96, 64);
  clear(0, 0, 96, 64, Color{0.12f, 0.14f, 0.2f, 1});

  convex_fill(rect_triangles(5, 5, 43, 27), rect_fringe(4.5f, 4.5f, 43.5f, 27.5f),
              paint_params(PaintFlavor{PaintFlavor::LinearGradient{
                  {4, 4}, {44, 28}, TwoStop{Color{0.9f, 0.3f, 0.1f, 1}, Color{0.2f, 0.6f, 0.9f, 1}}}}));

  concave_fill(fan(star_points(70, 32, 26)), {}, rect_strip(43, 5, 97, 59),
               paint_params(PaintFlavor{PaintFlavor::RadialGradient{
                   {70, 32}, 4, 26, TwoStop{Color{1, 1, 0.6f, 1}, Color{0.8f, 0.1f, 0.4f, 1}}}}),
               FillRule::EvenOdd);

  const Color yellow{1, 0.85f, 0.1f, 0.6f};
  const auto strip = join_strips({band(10, 40, 86, 40, 3.5f), band(48, 8, 48, 60, 3.5f), band(10, 44, 86, 44, 3.5f)});
  stencil_stroke(strip, paint_params(PaintFlavor{PaintFlavor::Color{yellow}}, {}, 6.0f),
                 paint_params(PaintFlavor{PaintFlavor::Color{yellow}}, {}, 6.0f, 1.0f - 0.5f / 255.0f));

  const PaintFlavor box{PaintFlavor::BoxGradient{
      6, 34, 30, 24, 6, 8,
      MultiStopGradient{
          {0.0f, Color{0.1f, 0.9f, 0.4f, 1}}, {0.5f, Color{1, 1, 1, 1}}, {1.0f, Color{0.3f, 0.2f, 0.9f, 0.5f}}}}};
  const Scissor scissor{Transform2D::translation(18, 48), Float2{11.5f, 13.5f}};
  Command& boxed = convex_fill(rect_triangles(2, 30, 40, 62), {}, paint_params(box, scissor));
  boxed.image = canvas->paint_image(box);

  clear(90, 2, 4, 4, Color{1, 1, 1, 0.5f});
  EXPECT_TRUE(matches_golden(flush(target), "hand_made_scene", tolerance));
}

}  // namespace
}  // namespace plenvas_test
