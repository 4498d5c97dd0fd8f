// Pixel checks of the GPU back end on small offscreen targets, with hand-made commands.

#include "wgpu_fixture.hpp"

#include <numeric>

namespace plenvas_test {
namespace {

constexpr std::uint32_t size = 64;
const Color red{1, 0, 0, 1};
const Color green{0, 1, 0, 1};
const Color blue{0, 0, 1, 1};
const Color black{0, 0, 0, 1};

TEST_F(WgpuCanvas, AntiAliasedConvexRect) {
  auto target = make_target(size, size);
  clear(0, 0, size, size, black);
  // Edges on pixel centres: the edge pixels are half covered. The interior stops where the
  // fringe's full coverage begins, half a pixel inside the edge.
  convex_fill(rect_triangles(17, 17, 47, 47), rect_fringe(16.5f, 16.5f, 47.5f, 47.5f), color_params(Color{1, 1, 1, 1}));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(32, 32), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(17, 30), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(46, 46), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(15, 30), {0, 0, 0, 255}, 0));
  for (auto [x, y] : {std::pair{16, 30}, {47, 30}, {30, 16}, {30, 47}}) {
    EXPECT_TRUE(near_pixel(p.at(x, y), {128, 128, 128, 255}, 3)) << x << ", " << y;
  }
  // The mitred fringe gives the corner pixel, on its diagonal, the same half coverage.
  EXPECT_TRUE(near_pixel(p.at(16, 16), {128, 128, 128, 255}, 3));
  EXPECT_TRUE(near_pixel(p.at(15, 15), {0, 0, 0, 255}, 0));
}

struct RuleCase {
  FillRule rule;
  bool centre_filled;
};

class StarFill : public WgpuCanvas, public ::testing::WithParamInterface<RuleCase> {};

// The star's centre is wound twice: NonZero fills it, EvenOdd leaves it. Either way the
// stencil is back at 0 everywhere afterwards, which a later "equal 0" draw shows by covering
// the whole target.
TEST_P(StarFill, FillsByRuleAndLeavesTheStencilAtZero) {
  const auto [rule, centre_filled] = GetParam();
  auto target = make_target(size, size);
  const auto points = star_points(32, 32, 30);
  clear(0, 0, size, size, black);
  concave_fill(fan(points), {}, rect_strip(2, 2, 62, 62), color_params(red), rule);
  const Picture star = flush(target);
  EXPECT_TRUE(near_pixel(star.at(32, 32), centre_filled ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(star.at(32, 8), {255, 0, 0, 255}, 0));  // inside the top point
  EXPECT_TRUE(near_pixel(star.at(4, 60), {0, 0, 0, 255}, 0));    // outside

  // The same fill again, then a draw wherever the stencil is 0.
  concave_fill(fan(points), {}, rect_strip(2, 2, 62, 62), color_params(red), rule);
  paint_where_stencil_zero(size, size, green);
  const Picture after = flush(target);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      ASSERT_TRUE(near_pixel(after.at(x, y), {0, 255, 0, 255}, 0)) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, StarFill,
                         ::testing::Values(RuleCase{FillRule::NonZero, true}, RuleCase{FillRule::EvenOdd, false}),
                         [](const auto& info) { return info.param.rule == FillRule::NonZero ? "NonZero" : "EvenOdd"; });

// Two stencilled strokes crossing each other and themselves: every pixel is blended once, and
// the stencil is 0 afterwards.
TEST_F(WgpuCanvas, StencilStrokeBlendsOverlapsOnceAndClearsTheStencil) {
  auto target = make_target(size, size);
  clear(0, 0, size, size, black);
  const Color half_white{1, 1, 1, 0.5f};
  // Width 8 plus the fringe: the core spans ±4 around the centre line.
  const auto strip = join_strips({band(8, 32, 56, 32, 4.5f), band(32, 8, 32, 56, 4.5f), band(8, 30, 56, 30, 4.5f)});
  const Params first = paint_params(PaintFlavor{PaintFlavor::Color{half_white}}, {}, 8.0f, no_threshold);
  const Params second = paint_params(PaintFlavor{PaintFlavor::Color{half_white}}, {}, 8.0f, 1.0f - 0.5f / 255.0f);
  stencil_stroke(strip, first, second);
  const Picture p = flush(target);
  // Half white over black, once: 128 everywhere in the core, at the crossing too.
  for (auto [x, y] : {std::pair{12, 32}, {32, 32}, {32, 12}, {31, 30}, {50, 31}}) {
    EXPECT_TRUE(near_pixel(p.at(x, y), {128, 128, 128, 255}, 1)) << x << ", " << y;
  }
  EXPECT_TRUE(near_pixel(p.at(4, 4), {0, 0, 0, 255}, 0));

  paint_where_stencil_zero(size, size, green);
  const Picture after = flush(target);
  for (std::uint32_t y = 0; y < size; y += 3) {
    for (std::uint32_t x = 0; x < size; x += 3) {
      ASSERT_TRUE(near_pixel(after.at(x, y), {0, 255, 0, 255}, 0)) << x << ", " << y;
    }
  }
}

// The same geometry without the stencil blends twice where it overlaps.
TEST_F(WgpuCanvas, PlainStrokeBlendsOverlapsTwice) {
  auto target = make_target(size, size);
  clear(0, 0, size, size, black);
  const auto strip = join_strips({band(8, 32, 56, 32, 4.5f), band(32, 8, 32, 56, 4.5f)});
  stroke(strip, paint_params(PaintFlavor{PaintFlavor::Color{Color{1, 1, 1, 0.5f}}}, {}, 8.0f));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(12, 32), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(near_pixel(p.at(32, 32), {191, 191, 191, 255}, 1));
}

// ClearRect writes colour and alpha as given, whatever the blend, and only inside its rectangle.
TEST_F(WgpuCanvas, ClearRectReplacesColourAndAlpha) {
  auto target = make_target(size, size);
  clear(0, 0, size, size, red);
  canvas->state().scissor = Scissor{Transform2D::translation(2, 2), Float2{1, 1}};  // must not apply
  clear(8, 8, 16, 16, Color{0, 0, 1, 0.25f});
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(12, 12), {0, 0, 64, 64}, 1));
  EXPECT_TRUE(near_pixel(p.at(23, 23), {0, 0, 64, 64}, 1));
  EXPECT_TRUE(near_pixel(p.at(24, 24), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(4, 4), {255, 0, 0, 255}, 0));
}

// The scissor has a one-pixel soft edge: an edge through a pixel centre gives half coverage.
// Shader type 7 ignores the scissor and the stroke mask; type 5 honours both.
TEST_F(WgpuCanvas, ScissorSoftEdgeAndUnclippedColour) {
  auto target = make_target(size, size);
  clear(0, 0, size, size, black);
  const Scissor scissor{Transform2D::translation(32, 32), Float2{15.5f, 15.5f}};
  convex_fill(rect_triangles(0, 0, size, 32), {}, color_params(Color{1, 1, 1, 1}, scissor));
  Params unclipped = color_params(Color{0, 1, 0, 1}, scissor);
  unclipped.shader_type = ShaderType::FillColorUnclipped;
  // Coverage u = 0 would zero the stroke mask of any other type.
  convex_fill({Vertex(0, 32, 0, 0), Vertex(0, 64, 0, 0), Vertex(64, 64, 0, 0)}, {}, unclipped);
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(15, 20), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(16, 20), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(near_pixel(p.at(17, 20), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(46, 20), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(47, 20), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(near_pixel(p.at(48, 20), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(32, 16), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(near_pixel(p.at(32, 15), {0, 0, 0, 255}, 0));
  // Far outside the scissor, with zero coverage coordinates: still drawn.
  EXPECT_TRUE(near_pixel(p.at(2, 60), {0, 255, 0, 255}, 0));
}

// A scissor whose edges lie on pixel edges passes every pixel centre inside it whole and none
// outside, so the back end clips such draws to those pixels instead of asking the program: the
// picture is the soft scissor's, and a concave fill reaching past the edge still leaves the
// stencil at 0 outside it, where its cover cannot reach.
TEST_F(WgpuCanvas, PixelAlignedScissorClipsToItsPixels) {
  auto target = make_target(size, size);
  clear(0, 0, size, size, black);
  const Scissor scissor{Transform2D::translation(24, 30), Float2{12, 20}};  // pixels 12..35 × 10..49
  concave_fill(fan(star_points(32, 32, 30)), {}, rect_strip(2, 2, 62, 62), color_params(red, scissor),
               FillRule::NonZero);
  convex_fill(rect_triangles(0, 40, size, size), {}, color_params(blue, scissor));
  const Picture p = flush(target);
  EXPECT_GE(renderer().last_frame_stats().scissor_rect_sets, 1u);
  struct Probe {
    std::uint32_t x, y;
    Pixel expected;
  };
  const Pixel none{0, 0, 0, 255};
  const Pixel star{255, 0, 0, 255};
  const Pixel rect{0, 0, 255, 255};
  for (const Probe& probe : {Probe{32, 30, star},
                             {40, 30, none},
                             {32, 10, star},
                             {32, 9, none},
                             {11, 45, none},
                             {12, 45, rect},
                             {35, 45, rect},
                             {36, 45, none},
                             {14, 49, rect},
                             {14, 50, none}}) {
    EXPECT_TRUE(near_pixel(p.at(probe.x, probe.y), probe.expected, 0)) << probe.x << ", " << probe.y;
  }

  paint_where_stencil_zero(size, size, green);
  const Picture after = flush(target);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      ASSERT_TRUE(near_pixel(after.at(x, y), {0, 255, 0, 255}, 0)) << x << ", " << y;
    }
  }
}

TEST_F(WgpuCanvas, TwoStopLinearGradient) {
  auto target = make_target(size, size);
  const PaintFlavor gradient{PaintFlavor::LinearGradient{{0, 0}, {64, 0}, TwoStop{black, Color{1, 1, 1, 1}}}};
  convex_fill(rect_triangles(0, 0, size, size), {}, paint_params(gradient));
  const Picture p = flush(target);
  for (std::uint32_t x : {0u, 10u, 31u, 50u, 63u}) {
    const int v = static_cast<int>(std::lround((x + 0.5) / 64.0 * 255.0));
    EXPECT_TRUE(near_pixel(p.at(x, 20), {v, v, v, 255}, 1)) << x;
  }
}

// A radial gradient: inner colour inside the inner radius, outer beyond the outer one.
TEST_F(WgpuCanvas, TwoStopRadialGradient) {
  auto target = make_target(size, size);
  const PaintFlavor gradient{PaintFlavor::RadialGradient{{32, 32}, 8, 24, TwoStop{red, blue}}};
  convex_fill(rect_triangles(0, 0, size, size), {}, paint_params(gradient));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(32, 32), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(2, 2), {0, 0, 255, 255}, 0));
  // Halfway between the radii: half and half.
  EXPECT_TRUE(near_pixel(p.at(47, 31), {128, 0, 128, 255}, 8));
}

// A multi-stop gradient samples its strip image: red → green → blue along x.
TEST_F(WgpuCanvas, MultiStopGradient) {
  auto target = make_target(size, size);
  const PaintFlavor gradient{
      PaintFlavor::LinearGradient{{0, 0}, {64, 0}, MultiStopGradient{{0.0f, red}, {0.5f, green}, {1.0f, blue}}}};
  Command& cmd = convex_fill(rect_triangles(0, 0, size, size), {}, paint_params(gradient));
  cmd.image = canvas->paint_image(gradient);
  ASSERT_TRUE(cmd.image);
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(1, 10), {247, 8, 0, 255}, 8));
  EXPECT_TRUE(near_pixel(p.at(16, 10), {124, 131, 0, 255}, 8));
  EXPECT_TRUE(near_pixel(p.at(32, 10), {0, 255, 0, 255}, 8));
  EXPECT_TRUE(near_pixel(p.at(48, 10), {0, 124, 131, 255}, 8));
  EXPECT_TRUE(near_pixel(p.at(62, 10), {0, 12, 243, 255}, 12));
}

// Conic gradients start at the top and run clockwise.
TEST_F(WgpuCanvas, ConicGradient) {
  auto target = make_target(size, size);
  const PaintFlavor gradient{PaintFlavor::ConicGradient{{32, 32}, TwoStop{black, Color{1, 1, 1, 1}}}};
  convex_fill(rect_triangles(0, 0, size, size), {}, paint_params(gradient));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(60, 31), {64, 64, 64, 255}, 4));     // right: a quarter turn
  EXPECT_TRUE(near_pixel(p.at(31, 60), {128, 128, 128, 255}, 4));  // bottom: half a turn
  EXPECT_TRUE(near_pixel(p.at(3, 31), {191, 191, 191, 255}, 4));   // left: three quarters
}

// A 2×2 image stretched over the target, nearest sampling: four exact quadrants. After the
// image is deleted, the same draw samples the red placeholder.
TEST_F(WgpuCanvas, ImagePaintAndStaleImage) {
  auto target = make_target(size, size);
  const ImageId id = alloc_image(2, 2, PixelFormat::Rgba8, ImageFlags::NEAREST);
  const std::vector<std::uint8_t> texels = {0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  ASSERT_TRUE(canvas->images().update(renderer(), id, ImageSource::rgba(texels, 2, 2, 2), 0, 0));
  const Paint paint = Paint::image_tint(id, {0, 0}, {64, 64}, 0.0f, Color{1, 1, 1, 1});
  const Params params = paint_params(paint.flavor);
  Command& cmd = convex_fill(rect_triangles(0, 0, size, size), {}, params);
  cmd.image = id;
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(10, 10), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(50, 10), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(10, 50), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(50, 50), {0, 0, 0, 255}, 0));

  canvas->images().remove(renderer(), id);
  Command& stale = convex_fill(rect_triangles(0, 0, size, size), {}, params);
  stale.image = id;
  const Picture q = flush(target);
  EXPECT_TRUE(near_pixel(q.at(10, 10), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(q.at(50, 50), {255, 0, 0, 255}, 0));
}

// The unclipped image blit samples at its vertices' texture coordinates. Its record is made with
// stroke width and fringe 0, so its stroke factor is NaN and its scissor scale infinite under a
// scissor: neither may reach the colour.
TEST_F(WgpuCanvas, UnclippedImageBlitIgnoresItsNaNStrokeFactor) {
  auto target = make_target(size, size);
  const ImageId id = alloc_image(2, 1, PixelFormat::Rgba8, ImageFlags::NEAREST);
  const std::vector<std::uint8_t> texels = {0, 0, 255, 255, 255, 255, 0, 128};
  ASSERT_TRUE(canvas->images().update(renderer(), id, ImageSource::rgba(texels, 2, 1, 2), 0, 0));
  clear(0, 0, size, size, black);
  const Scissor scissor{Transform2D::translation(4, 4), Float2{2, 2}};
  Params params = Params::make(canvas->images(), Transform2D::identity(),
                               Paint::image_tint(id, {0, 0}, {64, 64}, 0.0f, Color{1, 1, 1, 1}).flavor, 0, scissor,
                               0.0f, 0.0f, no_threshold);
  ASSERT_TRUE(std::isnan(params.stroke_mult));
  params.shader_type = ShaderType::TextureCopyUnclipped;
  Command& cmd = triangles({Vertex(0, 0, 0, 0), Vertex(0, 64, 0, 1), Vertex(64, 64, 1, 1), Vertex(0, 0, 0, 0),
                            Vertex(64, 64, 1, 1), Vertex(64, 0, 1, 0)},
                           params);
  cmd.image = id;
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(10, 40), {0, 0, 255, 255}, 0));
  // Straight alpha 128 premultiplied, then blended over black.
  EXPECT_TRUE(near_pixel(p.at(50, 40), {128, 128, 0, 255}, 1));
}

// Images are drawn into with y up from their bottom edge, and keep their contents across
// target switches. A concave fill there (stencil and clockwise front faces) works as on screen.
TEST_F(WgpuCanvas, RenderIntoImageThenSampleIt) {
  auto target = make_target(size, size);
  const ImageId id = alloc_image(32, 32, PixelFormat::Rgba8, ImageFlags::NEAREST);
  set_target(RenderTarget::of_image(id));
  clear(0, 0, 32, 32, blue);
  convex_fill(rect_triangles(0, 0, 16, 16), rect_fringe(0, 0, 16, 16), color_params(red));
  set_target(RenderTarget::screen());
  clear(0, 0, size, size, black);
  set_target(RenderTarget::of_image(id));  // keeps what the image holds
  concave_fill(fan(star_points(24, 24, 7)), {}, rect_strip(16, 16, 32, 32), color_params(green), FillRule::EvenOdd);
  set_target(RenderTarget::screen());
  Command& blit = convex_fill(rect_triangles(0, 0, 32, 32), {},
                              paint_params(Paint::image_tint(id, {0, 0}, {32, 32}, 0.0f, Color{1, 1, 1, 1}).flavor));
  blit.image = id;
  const Picture screen = flush(target);
  const Picture image = read_image(id);

  // Canvas (4, 4) in the image is texture row 32 − 4 − 1.
  EXPECT_TRUE(near_pixel(image.at(4, 27), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(image.at(4, 4), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(image.at(24, 32 - 24 - 1), {0, 0, 255, 255}, 0));  // the star's centre, wound twice
  EXPECT_TRUE(near_pixel(image.at(24, 32 - 19 - 1), {0, 255, 0, 255}, 0));  // its top point
  EXPECT_TRUE(near_pixel(image.at(28, 1), {0, 0, 255, 255}, 0));
  // Sampled as stored: the red square shows at the bottom left.
  EXPECT_TRUE(near_pixel(screen.at(4, 28), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(screen.at(4, 4), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(near_pixel(screen.at(50, 50), {0, 0, 0, 255}, 0));
}

// A square blurred into a second image: spread out, total coverage kept, centre not moved, and
// the result the same way up as the source.
TEST_F(WgpuCanvas, GaussianBlurFilter) {
  auto target = make_target(size, size);
  const ImageId source = alloc_image(32, 32, PixelFormat::Rgba8, ImageFlags::PREMULTIPLIED);
  const ImageId blurred = alloc_image(32, 32);
  std::vector<std::uint8_t> texels(32 * 32 * 4, 0);
  for (int y = 4; y < 12; ++y) {
    for (int x = 8; x < 16; ++x) std::fill_n(texels.begin() + (y * 32 + x) * 4, 4, 255);
  }
  ASSERT_TRUE(canvas->images().update(renderer(), source, ImageSource::rgba(texels, 32, 32, 32), 0, 0));
  Command& cmd = push(CommandType{CommandType::RenderFilteredImage{blurred, ImageFilter{2.0f}}});
  cmd.image = source;
  cmd.triangles_verts = add(rect_triangles(0, 0, 32, 32));
  flush(target);
  const Picture p = read_image(blurred);
  double total = 0;
  double cx = 0;
  double cy = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const int a = p.at(x, y)[3];
      total += a;
      cx += a * (x + 0.5);
      cy += a * (y + 0.5);
    }
  }
  EXPECT_NEAR(total, 64 * 255.0, 64 * 255.0 * 0.03);
  EXPECT_NEAR(cx / total, 12.0, 0.1);
  EXPECT_NEAR(cy / total, 8.0, 0.1);
  // The kernel reaches ceil(1.5 σ) − 1 = 2 pixels: the middle keeps everything, the edge
  // loses some.
  EXPECT_EQ(p.at(12, 8)[3], 255);
  EXPECT_LT(p.at(15, 8)[3], 250);
  EXPECT_GT(p.at(15, 8)[3], 150);
  EXPECT_EQ(p.at(19, 8)[3], 0);
  EXPECT_GT(p.at(17, 8)[3], 10);  // the outside gained some
  EXPECT_EQ(p.at(30, 30)[3], 0);
  // Premultiplied white stays grey-free.
  EXPECT_EQ(p.at(17, 8)[0], p.at(17, 8)[3]);
}

// Bytes per pixel of the images' textures and what Rgb uploads become.
TEST_F(WgpuCanvas, ImageFormatsAndUploads) {
  const ImageId gray = alloc_image(3, 2, PixelFormat::Gray8);
  const ImageId rgb = alloc_image(2, 2, PixelFormat::Rgb8);
  EXPECT_EQ(canvas->images().get(gray)->texture.texture.format(), gpu::TextureFormat::R8Unorm);
  EXPECT_EQ(canvas->images().get(rgb)->texture.texture.format(), gpu::TextureFormat::Rgba8Unorm);

  // A view of 2×2 pixels into rows of 3: the third pixel of each row is padding.
  const std::vector<std::uint8_t> rgb_bytes = {1, 2, 3, 4, 5, 6, 99, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99, 99};
  ASSERT_TRUE(canvas->images().update(renderer(), rgb, ImageSource::rgb(rgb_bytes, 2, 2, 3), 0, 0));
  EXPECT_EQ(read_image(rgb).rgba,
            (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));

  const std::vector<std::uint8_t> gray_bytes = {10, 20, 0, 30, 40, 0};
  ASSERT_TRUE(canvas->images().update(renderer(), gray, ImageSource::gray(gray_bytes, 2, 2, 3), 1, 0));
  const Picture g = read_image(gray);
  EXPECT_EQ(g.at(0, 0)[0], 0);
  EXPECT_EQ(g.at(1, 0)[0], 10);
  EXPECT_EQ(g.at(2, 0)[0], 20);
  EXPECT_EQ(g.at(2, 1)[0], 40);

  // Refused up front instead of left to the GPU's validation.
  EXPECT_EQ(canvas->images().update(renderer(), gray, ImageSource::rgb(rgb_bytes, 2, 2, 3), 0, 0).error().kind(),
            ErrorKind::ImageUpdateWithDifferentFormat);
  EXPECT_EQ(canvas->images().update(renderer(), gray, ImageSource::gray(gray_bytes, 2, 2, 3), 2, 0).error().kind(),
            ErrorKind::ImageUpdateOutOfBounds);
  EXPECT_EQ(canvas->images()
                .update(renderer(), rgb, ImageSource::rgba(std::vector<std::uint8_t>(16), 2, 2, 2), 0, 1)
                .error()
                .kind(),
            ErrorKind::ImageUpdateOutOfBounds);
}

// Glyph quads: an alpha mask multiplies the paint; a colour texture replaces it.
TEST_F(WgpuCanvas, GlyphTextures) {
  auto target = make_target(size, size);
  const ImageId mask = alloc_image(2, 1, PixelFormat::Gray8, ImageFlags::NEAREST);
  ASSERT_TRUE(
      canvas->images().update(renderer(), mask, ImageSource::gray(std::vector<std::uint8_t>{255, 64}, 2, 1, 2), 0, 0));
  const ImageId colour = alloc_image(1, 1, PixelFormat::Rgba8, ImageFlags::NEAREST);
  ASSERT_TRUE(canvas->images().update(renderer(), colour,
                                      ImageSource::rgba(std::vector<std::uint8_t>{0, 255, 0, 128}, 1, 1, 1), 0, 0));
  clear(0, 0, size, size, black);
  auto quad = [](float x0, float y0, float x1, float y1) {
    return VertexArray{Vertex(x0, y0, 0, 0), Vertex(x0, y1, 0, 1), Vertex(x1, y1, 1, 1),
                       Vertex(x0, y0, 0, 0), Vertex(x1, y1, 1, 1), Vertex(x1, y0, 1, 0)};
  };
  canvas->render_triangles(quad(0, 0, 32, 32), Transform2D::identity(), PaintFlavor{PaintFlavor::Color{red}},
                           GlyphTexture::alpha_mask(mask));
  canvas->render_triangles(quad(32, 32, 64, 64), Transform2D::identity(), PaintFlavor{PaintFlavor::Color{red}},
                           GlyphTexture::color_texture(colour));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(8, 8), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(24, 8), {64, 0, 0, 255}, 1));
  // (0, 1, 0) at alpha 128 premultiplied, over black.
  EXPECT_TRUE(near_pixel(p.at(48, 48), {0, 128, 0, 255}, 1));
}

}  // namespace
}  // namespace plenvas_test
