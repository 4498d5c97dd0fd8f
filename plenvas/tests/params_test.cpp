/*
 * Checks how a transform, a paint and a scissor become the block of parameters that the shaders
 * read. Most tests go through fill_params, which fixes the stroke arguments, and compare matrices
 * with expect_matrix against a transform composed by hand. Two rules run through the expected
 * values: colours are premultiplied by their alpha, and matrices are inverses, leading from canvas
 * space back to paint or scissor space. Image paints also depend on the image store, which
 * supplies the format and flags behind an id.
 */
#include "plenvas/renderer/params.hpp"
#include "plenvas/renderer/void.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

const Scissor no_scissor{};

// Supplies what a plain fill needs: glyph texture type 0, width and fringe of 1, and a stroke
// threshold of −1. Tests that care about those values call Params::make themselves.
Params fill_params(const ImageStore<VoidTexture>& images, const Transform2D& t, const PaintFlavor& paint,
                   const Scissor& scissor = no_scissor) {
  return Params::make(images, t, paint, 0, scissor, 1.0f, 1.0f, -1.0f);
}

// Both sides use the same 12-float layout, so padding is compared too. The tolerance absorbs
// rounding from composing and inverting transforms.
void expect_matrix(const ParamMatrix& got, const Transform2D& want) {
  const ParamMatrix m = to_param_matrix(want);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(got[i], m[i], 1e-4f) << "element " << i;
}

class ParamsTest : public ::testing::Test {
 protected:
  Void backend;
  ImageStore<VoidTexture> images;
  // Scales first and translates second, so (x, y) goes to (2x + 10, 2y + 20). Having both parts
  // exposes a wrong order of composition.
  const Transform2D transform = Transform2D::scaling(2.0f, 2.0f).then(Transform2D::translation(10.0f, 20.0f));
};

TEST_F(ParamsTest, SolidColour) {
  const Params p = fill_params(images, transform, {PaintFlavor::Color{{1, 0, 0, 0.5f}}});
  EXPECT_EQ(p.shader_type, ShaderType::FillColor);
  // Red 1 at alpha 0.5 is stored premultiplied as 0.5. Both ends of the ramp get the same colour,
  // so the result is flat.
  EXPECT_EQ(p.inner_col, (std::array<float, 4>{0.5f, 0, 0, 0.5f}));
  EXPECT_EQ(p.outer_col, p.inner_col);
  expect_matrix(p.paint_mat, transform.inverse());
  // Without a scissor the zero matrix sends every point to the origin, which lies inside an extent
  // of 1, so nothing is cut off.
  EXPECT_EQ(p.scissor_mat, ParamMatrix{});
  EXPECT_EQ(p.scissor_ext, (std::array<float, 2>{1, 1}));
  EXPECT_EQ(p.scissor_scale, (std::array<float, 2>{1, 1}));
  EXPECT_EQ(p.stroke_mult, 1.0f);
  EXPECT_EQ(p.stroke_thr, -1.0f);
  EXPECT_EQ(p.image_blur_filter_sigma, 0.0f);
}

TEST_F(ParamsTest, StrokeMultAndThreshold) {
  const Params p = Params::make(images, transform, {PaintFlavor::Color{}}, 2, no_scissor, 3.0f, 1.0f, 0.5f);
  // Width 3 and fringe 1 give (1.5 + 0.5) / 1 = 2: half of each, measured in fringes.
  EXPECT_EQ(p.stroke_mult, 2.0f);
  EXPECT_EQ(p.stroke_thr, 0.5f);
  EXPECT_EQ(p.glyph_texture_type, 2);
}

TEST_F(ParamsTest, Scissor) {
  Scissor scissor{Transform2D::translation(50, 60), Float2{20, 10}};
  const Params p = Params::make(images, transform, {PaintFlavor::Color{}}, 0, scissor, 0.5f, 0.5f, -1.0f);
  // The scissor's transform places its centre, so the inverse moves (50, 60) back to the origin.
  // The extents are half sizes and pass through unchanged.
  expect_matrix(p.scissor_mat, Transform2D::translation(-50, -60));
  EXPECT_EQ(p.scissor_ext, (std::array<float, 2>{20, 10}));
  EXPECT_EQ(p.scissor_scale, (std::array<float, 2>{2, 2}));  // sharpness per fringe

  scissor.extent = Float2{-0.6f, 10};  // below −0.5: no scissor
  const Params none = fill_params(images, transform, {PaintFlavor::Color{}}, scissor);
  EXPECT_EQ(none.scissor_mat, ParamMatrix{});
  EXPECT_EQ(none.scissor_ext, (std::array<float, 2>{1, 1}));
}

TEST_F(ParamsTest, SingularTransformGivesIdentityPaintMatrix) {
  // Scaling by zero has no inverse; the identity stands in, so no division by zero reaches the
  // matrix.
  const Params p = fill_params(images, Transform2D::scaling(0, 0), {PaintFlavor::Color{{0, 1, 0, 1}}});
  expect_matrix(p.paint_mat, Transform2D::identity());
}

TEST_F(ParamsTest, LinearGradient) {
  const PaintFlavor paint{PaintFlavor::LinearGradient{{0, 0}, {0, 10}, TwoStop{{1, 0, 0, 1}, {0, 0, 1, 0.5f}}}};
  const Params p = fill_params(images, Transform2D::identity(), paint);
  EXPECT_EQ(p.shader_type, ShaderType::FillGradient);
  EXPECT_EQ(p.inner_col, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(p.outer_col, (std::array<float, 4>{0, 0, 0.5f, 0.5f}));
  // A linear gradient is drawn as one edge of a huge box. The length of 10 adds half of itself to
  // the 100000 half height and becomes the feather, so the ramp spans exactly start to end.
  EXPECT_EQ(p.extent, (std::array<float, 2>{100000, 100005}));
  EXPECT_EQ(p.radius, 0.0f);
  EXPECT_EQ(p.feather, 10.0f);
  // Direction (0, 1): G = [1, 0, 0, 1, 0, −100000].
  expect_matrix(p.paint_mat, Transform2D{1, 0, 0, 1, 0, -100000}.inverse());

  // A point on the gradient's start maps to the box's edge.
  const PaintFlavor degenerate{PaintFlavor::LinearGradient{{3, 4}, {3, 4}, TwoStop{}}};
  // Start and end coincide, so there is no direction to normalise. The result falls back to
  // direction (0, 1), and the feather is raised from 0 to 1.
  const Params d = fill_params(images, Transform2D::identity(), degenerate);
  EXPECT_EQ(d.feather, 1.0f);
  expect_matrix(d.paint_mat, Transform2D{1, 0, 0, 1, 3, 4 - 100000}.inverse());
}

TEST_F(ParamsTest, BoxRadialAndConicGradients) {
  // The box is described by its corner and size but stored by half sizes and centre: 40 × 30 at
  // (10, 20) gives (20, 15) around (30, 35).
  const Params box = fill_params(images, transform, {PaintFlavor::BoxGradient{10, 20, 40, 30, 5, -2, TwoStop{}}});
  EXPECT_EQ(box.shader_type, ShaderType::FillGradient);
  EXPECT_EQ(box.extent, (std::array<float, 2>{20, 15}));
  EXPECT_EQ(box.radius, 5.0f);
  EXPECT_EQ(box.feather, -2.0f);  // not clamped
  expect_matrix(box.paint_mat, Transform2D::translation(30, 35).then(transform).inverse());

  // Radii 2 and 6 become a circle at their mean, (2 + 6) / 2 = 4, blurred over their difference, 6
  // − 2 = 4.
  const Params radial = fill_params(images, transform, {PaintFlavor::RadialGradient{{5, 5}, 2, 6, TwoStop{}}});
  EXPECT_EQ(radial.extent, (std::array<float, 2>{4, 4}));
  EXPECT_EQ(radial.radius, 4.0f);
  EXPECT_EQ(radial.feather, 4.0f);
  // The radii differ by only 0.5, so the feather is raised to its minimum of 1.
  const Params thin = fill_params(images, transform, {PaintFlavor::RadialGradient{{5, 5}, 6, 6.5f, TwoStop{}}});
  EXPECT_EQ(thin.feather, 1.0f);

  // A conic gradient varies by angle alone, so only its centre matters and the box values stay
  // zero.
  const Params conic = fill_params(images, transform, {PaintFlavor::ConicGradient{{7, 8}, TwoStop{}}});
  EXPECT_EQ(conic.shader_type, ShaderType::FillGradientConic);
  EXPECT_EQ(conic.extent, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(conic.feather, 0.0f);
  expect_matrix(conic.paint_mat, Transform2D::translation(7, 8).then(transform).inverse());

  // More general stops do not fit in two colours. The shader type switches to an image variant and
  // the inner colour stays zero.
  const MultiStopGradient stops({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}});
  const Params multi = fill_params(images, transform, {PaintFlavor::ConicGradient{{7, 8}, stops}});
  EXPECT_EQ(multi.shader_type, ShaderType::FillImageGradientConic);
  EXPECT_EQ(multi.inner_col, (std::array<float, 4>{}));
  const Params multi_linear = fill_params(images, transform, {PaintFlavor::LinearGradient{{0, 0}, {1, 0}, stops}});
  EXPECT_EQ(multi_linear.shader_type, ShaderType::FillImageGradient);
}

TEST_F(ParamsTest, ImagePaints) {
  struct Case {
    ImageInfo info;
    float tex_type;
  };
  // Type 1 marks colours that still need multiplying by alpha, so only the RGBA image without the
  // premultiplied flag gets it. Gray has its own type, 2.
  const Case cases[] = {
      {{8, 8, {}, PixelFormat::Rgb8}, 0.0f},
      {{8, 8, {}, PixelFormat::Gray8}, 2.0f},
      {{8, 8, {}, PixelFormat::Rgba8}, 1.0f},
      {{8, 8, ImageFlags::PREMULTIPLIED, PixelFormat::Rgba8}, 0.0f},
  };
  for (const Case& c : cases) {
    const ImageId id = *images.alloc(backend, c.info);
    const Paint paint = Paint::image_tint(id, {10, 20}, {40, 30}, 0.0f, {1, 1, 1, 0.5f});
    const Params p = fill_params(images, transform, paint.flavor);
    EXPECT_EQ(p.shader_type, ShaderType::FillImage);
    EXPECT_EQ(p.tex_type, c.tex_type);
    EXPECT_EQ(p.extent, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(p.inner_col, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    // The inverse takes the 40 × 30 rectangle at (10, 20) to the unit square, which is why the
    // extent is 1 × 1.
    expect_matrix(p.paint_mat, Transform2D{40, 0, 0, 30, 10, 20}.then(transform).inverse());
  }

  // Flipped: (u, v) lands where the unflipped mapping puts (u, 1 − v).
  const ImageId flipped = *images.alloc(backend, {8, 8, ImageFlags::FLIP_Y, PixelFormat::Rgba8});
  const Paint paint = Paint::image_tint(flipped, {10, 20}, {40, 30}, 0.0f, {1, 1, 1, 1});
  const Params p = fill_params(images, Transform2D::identity(), paint.flavor);
  // Picks the six transform values out of the 12 floats; the skipped slots are the padding of each
  // column.
  const Transform2D to_paint{p.paint_mat[0], p.paint_mat[1], p.paint_mat[4],
                             p.paint_mat[5], p.paint_mat[8], p.paint_mat[9]};
  // Here u = (20 − 10) / 40 and v = (26 − 20) / 30; flipping turns 0.2 into 1 − 0.2 = 0.8.
  const Float2 uv = to_paint.transform_point({20, 26});  // u = 0.25, v = 0.2 unflipped
  EXPECT_NEAR(uv[0], 0.25f, 1e-6f);
  EXPECT_NEAR(uv[1], 0.8f, 1e-6f);

  // A removed image: shader type 0, zero colours, zero paint matrix.
  images.remove(backend, flipped);
  // The paint still holds the removed id. The failed lookup must yield this blank result, not stop
  // the program.
  const Params gone = fill_params(images, transform, paint.flavor);
  EXPECT_EQ(gone.shader_type, ShaderType::FillGradient);
  EXPECT_EQ(gone.inner_col, (std::array<float, 4>{}));
  EXPECT_EQ(gone.paint_mat, ParamMatrix{});
}

}  // namespace
}  // namespace plenvas
