/*
 * Checks the OpenGL back end by drawing small scenes and comparing the bytes read back with values
 * worked out by hand. The fixture makes a context, a canvas and an offscreen screen; a test
 * records commands on the canvas, and flush() executes them and returns a screenshot of the
 * current target. Some tests append raw commands and vertices, or drive the back end without a
 * canvas, to reach paths directly. Others swap a function pointer in a copy of the GlContext to
 * break or count GL calls. The plain TESTs check shader source prefixes, uniform layout and status
 * messages and need no context.
 */
#include "plenvas/renderer/opengl/opengl.hpp"
#include "plenvas/canvas/canvas.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "egl_context.hpp"

namespace plenvas::opengl {
namespace {

// Stops the build, rather than a test, when OpenGl no longer meets the Renderer concept.
static_assert(Renderer<OpenGl>);

using GlCanvas = Canvas<OpenGl>;
using Rgba = std::array<int, 4>;

// Rows are tightly packed with four bytes per pixel and row 0 at the top. In a 64 pixel wide
// image, (20, 15) starts at byte (15 * 64 + 20) * 4 = 3920. Coordinates are not checked, so they
// must lie inside the image.
Rgba pixel(const RgbaImage& image, std::size_t x, std::size_t y) {
  const std::size_t i = (y * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance) {
  for (std::size_t c = 0; c < 4; ++c) {
    // The tolerance is inclusive and applies to each channel by itself. The first channel outside
    // it ends the comparison, but the message prints all four.
    if (std::abs(actual[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3] << ") expected ("
             << expected[0] << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ") ±" << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

// Rounds halves away from zero, so 0.5 gives 127.5 and then 128. Values outside 0 to 1 are not
// clamped.
int to_byte(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

// Owns the context, the screen and the canvas of one test. GL objects can only be deleted while
// their context is current, so egl_ has to outlive the other two; both TearDown and the order of
// the members see to that.
class GlBackend : public ::testing::Test {
 protected:
  // Width and height differ, so a mix-up of the axes changes the results.
  static constexpr int width = 64;
  static constexpr int height = 48;

  void SetUp() override {
    std::string error;
    egl_ = testing::EglContext::make_gles2(error);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use egl_
    // without checking it. TearDown still runs, and resetting the empty pointers does nothing.
    ASSERT_TRUE(egl_) << error;
  }

  void TearDown() override {
    // The canvas goes first because its back end deletes the framebuffer; the context goes last
    // because the two resets before it still make GL calls.
    canvas_.reset();
    screen_.reset();
    egl_.reset();
  }

  const GlContext& gl() const { return egl_->gl(); }

  // A canvas drawing into an offscreen screen of width × height pixels.
  GlCanvas& make_canvas(GlContext context, bool depth_buffer = false) {
    // The context comes in by value, so a test can pass a copy with a replaced function pointer.
    // The screen below is still built through the fixture's own unmodified context.
    auto backend = OpenGl::new_from_context(context, true);
    EXPECT_TRUE(backend.has_value());
    screen_ = std::make_unique<testing::OffscreenScreen>(gl(), width, height);
    EXPECT_TRUE(screen_->complete());
    // The context has no surface, so without this target the back end would have no framebuffer to
    // draw the screen into.
    backend->set_screen_target(screen_->framebuffer());
    canvas_ = std::make_unique<GlCanvas>(depth_buffer ? std::move(*backend).with_depth_buffer() : std::move(*backend));
    // At a ratio of 1.0 one canvas unit is one pixel, which lets the tests use the same numbers
    // for shapes and for the pixels they check.
    canvas_->set_size(width, height, 1.0f);
    return *canvas_;
  }
  GlCanvas& make_canvas() { return make_canvas(gl()); }

  // Executes what the canvas has recorded and reads back the current target, which is an image if
  // the test switched to one. GetError also clears the error it returns, so a test that wants to
  // inspect the error itself passes false. A failed screenshot is reported as a test failure and
  // gives a default RgbaImage.
  RgbaImage flush(bool expect_no_gl_error = true) {
    OpenGl::Output output;
    canvas_->flush_to_output(output);
    auto shot = canvas_->renderer().screenshot();
    EXPECT_TRUE(shot.has_value());
    if (expect_no_gl_error) {
      EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    return shot ? std::move(*shot) : RgbaImage{};
  }

  std::unique_ptr<testing::EglContext> egl_;
  std::unique_ptr<testing::OffscreenScreen> screen_;
  std::unique_ptr<GlCanvas> canvas_;
};

Path2 rect_path(float x, float y, float w, float h) {
  Path2 path;
  path.rect({x, y}, {w, h});
  return path;
}

PaintFlavor solid(Color color) { return PaintFlavor{PaintFlavor::Color{color}}; }

TEST_F(GlBackend, ConvexFillCoversItsInteriorExactlyAndFadesAtTheEdge) {
  GlCanvas& canvas = make_canvas();
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 1});
  // Spans x 10 to 30.5 and y 8 to 24. Three edges lie on pixel borders and only the right one cuts
  // through a pixel.
  Path2 path = rect_path(10, 8, 20.5f, 16);
  canvas.fill_path_internal(path, solid(Color{1.0f, 0.5f, 0.25f, 1.0f}), true, FillRule::NonZero);
  // The tag shows which drawing path the canvas chose. Without this check the pixels could match
  // while another path was being tested.
  ASSERT_EQ(canvas.commands().back().cmd_type.tag(), 2);  // convex fill
  const RgbaImage shot = flush();
  ASSERT_EQ(shot.width, static_cast<std::size_t>(width));

  // The colour becomes 255, 127.5 and 63.75, hence 128 and 64 with a tolerance of 1. Pixels (10,
  // 8) and (29, 23) are the first and last fully covered ones, and pixel 9 next to the left edge
  // must stay untouched.
  EXPECT_TRUE(near(pixel(shot, 20, 15), {255, 128, 64, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 10, 8), {255, 128, 64, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 29, 23), {255, 128, 64, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 5, 5), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(shot, 31, 25), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(shot, 9, 15), {0, 0, 0, 255}, 0));
  // The right edge at x = 30.5 halves the coverage of pixel 30.
  const Rgba edge = pixel(shot, 30, 15);
  // Half coverage puts red near 128. The wide range leaves room for how the edge fade is computed,
  // yet rules out a hard edge, which would give 0 or 255.
  EXPECT_GT(edge[0], 64);
  EXPECT_LT(edge[0], 192);
}

TEST_F(GlBackend, ConcaveFillHonoursTheFillRule) {
  // Two squares wound the same way: their overlap is wound twice.
  for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    SCOPED_TRACE(rule == FillRule::NonZero ? "NonZero" : "EvenOdd");
    GlCanvas& canvas = make_canvas();
    canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
    // The squares cover 4 to 34 in both axes, and x 20 to 50 with y 14 to 44. They overlap in x 20
    // to 34 and y 14 to 34, where the winding number is 2: NonZero fills it, EvenOdd leaves it
    // empty.
    Path2 path = rect_path(4, 4, 30, 30);
    path.rect({20, 14}, {30, 30});
    canvas.fill_path_internal(path, solid(Color{0, 1, 0, 1}), true, rule);
    ASSERT_EQ(canvas.commands().back().cmd_type.tag(), 3);  // concave fill
    const RgbaImage shot = flush();
    // One point in each square alone, then (27, 24) in the overlap, the only one whose result
    // depends on the rule, then one outside both.
    EXPECT_TRUE(near(pixel(shot, 8, 8), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(near(pixel(shot, 45, 40), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(near(pixel(shot, 27, 24), rule == FillRule::NonZero ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 0}, 1));
    EXPECT_TRUE(near(pixel(shot, 60, 4), {0, 0, 0, 0}, 0));
    // The next pass builds its own pair. The screen frees the texture and the renderbuffer, the
    // canvas the framebuffer, and the context stays alive across both.
    screen_.reset();
    canvas_.reset();
  }
}

TEST_F(GlBackend, ConcaveFillLeavesTheStencilClean) {
  // A second fill over the same place must not see the first one's stencil values.
  GlCanvas& canvas = make_canvas();
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
  Path2 path = rect_path(4, 4, 30, 30);
  path.rect({20, 14}, {30, 30});
  canvas.fill_path_internal(path, solid(Color{0, 1, 0, 1}), true, FillRule::EvenOdd);
  // Covers x 2 to 52 and y 2 to 42, so it lies over the area of the first fill that is sampled
  // below.
  Path2 cover = rect_path(2, 2, 50, 40);
  cover.rect({60, 0}, {2, 2});  // two contours: drawn as a concave fill
  canvas.fill_path_internal(cover, solid(Color{0, 0, 1, 1}), true, FillRule::EvenOdd);
  const RgbaImage shot = flush();
  // The first fill wound these points once, twice, once and not at all; (50, 40) is just past its
  // right edge. Stencil values left behind would make the blue cover differ between them.
  for (const auto& [x, y] : std::vector<std::array<int, 2>>{{8, 8}, {27, 24}, {45, 38}, {50, 40}}) {
    EXPECT_TRUE(near(pixel(shot, x, y), {0, 0, 255, 255}, 1)) << x << "," << y;
  }
}

// Draws one self-crossing path both ways. The plain stroke blends each piece as it comes, so the
// crossing is painted twice; the stencil stroke lets each pixel through once.
TEST_F(GlBackend, StrokesAndStencilStrokesCoverOverlapsOnce) {
  for (const bool stencil : {false, true}) {
    SCOPED_TRACE(stencil ? "stencil stroke" : "stroke");
    GlCanvas& canvas = make_canvas();
    canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
    // A path crossing itself at (30, 20).
    Path2 path;
    path.move_to(10, 20);
    path.line_to(50, 20);
    path.line_to(50, 40);
    path.line_to(30, 40);
    path.line_to(30, 5);
    StrokeSettings settings;
    // Each segment is a band reaching 3 units to either side, so the two that cross overlap in x
    // 27 to 33 and y 17 to 23.
    settings.line_width = 6.0f;
    settings.stencil_strokes = stencil;
    canvas.stroke_path_internal(path, solid(Color{1, 1, 1, 0.5f}), true, settings);
    // Tag 5 is the stencil stroke and tag 4 the plain one.
    ASSERT_EQ(canvas.commands().back().cmd_type.tag(), stencil ? 5 : 4);
    const RgbaImage shot = flush();
    // Half-transparent white blended over transparent black once gives 128; twice 191.
    EXPECT_TRUE(near(pixel(shot, 20, 20), {128, 128, 128, 128}, 1));
    EXPECT_TRUE(near(pixel(shot, 50, 30), {128, 128, 128, 128}, 1));
    // A second blend adds half of what is left: 0.5 + 0.5 * 0.5 = 0.75, and 0.75 * 255 is about
    // 191. All four channels are equal because the colour is stored premultiplied.
    EXPECT_TRUE(near(pixel(shot, 30, 20), stencil ? Rgba{128, 128, 128, 128} : Rgba{191, 191, 191, 191}, 1));
    EXPECT_TRUE(near(pixel(shot, 20, 30), {0, 0, 0, 0}, 0));
    screen_.reset();
    canvas_.reset();
  }
}

TEST_F(GlBackend, LinearGradientRunsFromStartToEndColour) {
  GlCanvas& canvas = make_canvas();
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
  Path2 path = rect_path(0, 0, width, height);
  const Paint paint = Paint::linear_gradient({0, 0}, {64, 0}, Color{1, 0, 0, 1}, Color{0, 0, 1, 1});
  canvas.fill_path_internal(path, paint.flavor, false, FillRule::NonZero);
  const RgbaImage shot = flush();
  for (const int x : {0, 8, 31, 50, 63}) {
    // The gradient is evaluated at pixel centres. For x = 31, t = 31.5 / 64 = 0.492, so red is 129
    // and blue 126. Leaving out the half pixel would shift each value by about 2, more than the
    // tolerance.
    const float t = (static_cast<float>(x) + 0.5f) / 64.0f;
    EXPECT_TRUE(near(pixel(shot, x, 20), {to_byte(1.0f - t), 0, to_byte(t), 255}, 1)) << "x " << x;
  }
}

TEST_F(GlBackend, ImagePaintSamplesTheImageTopRowFirst) {
  GlCanvas& canvas = make_canvas();
  // NEAREST keeps the four texels as flat blocks, so the samples below see pure colours instead of
  // mixtures.
  auto id = canvas.images().alloc(canvas.renderer(), ImageInfo{2, 2, ImageFlags::NEAREST, PixelFormat::Rgba8});
  ASSERT_TRUE(id.has_value());
  const std::vector<std::uint8_t> pixels{255, 0, 0,   255, 0,   255, 0,   255,   // top: red, green
                                         0,   0, 255, 255, 255, 255, 255, 255};  // bottom: blue, white
  // The last size argument of the source is the row length in pixels, not bytes.
  ASSERT_TRUE(canvas.images().update(canvas.renderer(), *id, ImageSource::rgba(pixels, 2, 2, 2), 0, 0).has_value());
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
  Path2 path = rect_path(8, 8, 32, 32);
  // Stretches the 2 by 2 image over 32 by 32 units from (8, 8), so each texel covers 16 units and
  // the colours meet at 24. Points at 12 and 36 fall well inside a block, and a vertical flip
  // would swap red with blue.
  const Paint paint = Paint::image_tint(*id, {8, 8}, {32, 32}, 0.0f, Color{1, 1, 1, 1});
  canvas.fill_path_internal(path, paint.flavor, true, FillRule::NonZero);
  const RgbaImage shot = flush();
  EXPECT_TRUE(near(pixel(shot, 12, 12), {255, 0, 0, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 36, 12), {0, 255, 0, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 12, 36), {0, 0, 255, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 36, 36), {255, 255, 255, 255}, 1));
}

TEST_F(GlBackend, ClearRectClearsOnlyItsRectangleWithYPointingDown) {
  GlCanvas& canvas = make_canvas();
  canvas.clear_rect({0, 0}, {width, height}, Color{1, 0, 0, 1});
  // Covers x 10 to 15 and y 4 to 6. With y pointing up, the same call would land on rows 41 to 43
  // of the 48.
  canvas.clear_rect({10, 4}, {6, 3}, Color{0, 0, 1, 1});
  // A translucent clear leaves premultiplied colour, like every draw.
  canvas.clear_rect({40, 30}, {2, 2}, Color{0.2f, 0.4f, 1.0f, 0.5f});
  const RgbaImage shot = flush();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= 10 && x < 16 && y >= 4 && y < 7;
      const bool translucent = x >= 40 && x < 42 && y >= 30 && y < 32;
      // The translucent colour is multiplied by its alpha: 0.2 * 0.5 * 255 = 25.5, 0.4 * 0.5 * 255
      // = 51 and 0.5 * 255 = 127.5. Two of these are halves that may round either way, so this
      // block gets a tolerance of 1 and the rest must match exactly.
      const Rgba expected = inside ? Rgba{0, 0, 255, 255} : translucent ? Rgba{26, 51, 128, 128} : Rgba{255, 0, 0, 255};
      // ASSERT ends the test at the first wrong pixel; EXPECT could print thousands of messages.
      ASSERT_TRUE(near(pixel(shot, x, y), expected, translucent ? 1 : 0)) << x << "," << y;
    }
  }
}

// Feeds hand-written commands straight to the back end, so the row order is checked without the
// canvas in between.
TEST_F(GlBackend, ScreenshotRowsRunTopToBottom) {
  std::string unused;
  auto backend = OpenGl::new_from_context(gl(), true);
  ASSERT_TRUE(backend.has_value());
  testing::OffscreenScreen screen(gl(), 2, 2);
  backend->set_screen_target(screen.framebuffer());
  backend->set_size(2, 2, 1.0f);
  ImageStore<GlTexture> images;
  // Each clear takes two vertices as opposite corners: (0, 0) to (2, 2) is the whole screen, (0,
  // 1) to (2, 2) its lower row.
  const VertexArray verts{Vertex(0, 0, 0, 0), Vertex(2, 2, 0, 0), Vertex(0, 1, 0, 0), Vertex(2, 2, 0, 0)};
  std::vector<Command> commands;
  commands.emplace_back(CommandType{CommandType::SetRenderTarget{RenderTarget::screen()}});
  commands.emplace_back(CommandType{CommandType::ClearRect{Color{0, 1, 0, 1}}});
  commands.back().triangles_verts = VertexRange{0, 2};
  commands.emplace_back(CommandType{CommandType::ClearRect{Color{1, 0, 0, 1}}});  // the bottom row
  // A VertexRange is a start and a count, so this one takes vertices 2 and 3.
  commands.back().triangles_verts = VertexRange{2, 2};
  backend->render_surfaceless(images, verts, std::move(commands));
  const auto shot = backend->screenshot();
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, 2u);
  ASSERT_EQ(shot->height, 2u);
  EXPECT_TRUE(near(pixel(*shot, 0, 0), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(*shot, 1, 0), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(*shot, 0, 1), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(*shot, 1, 1), {255, 0, 0, 255}, 0));

  // With no pixels to read, a screenshot has to report an error rather than return an empty image.
  backend->set_size(0, 0, 1.0f);
  EXPECT_EQ(backend->screenshot().error().kind(), ErrorKind::GeneralError);
}

TEST_F(GlBackend, ImageTargetsDrawIntoTheirTexture) {
  GlCanvas& canvas = make_canvas();
  auto id = canvas.images().alloc(canvas.renderer(), ImageInfo{16, 8, ImageFlags::NEAREST, PixelFormat::Rgba8});
  ASSERT_TRUE(id.has_value());
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 1});
  // Commands recorded from here on go to the image. The target is not switched back, so flush()
  // reads the image too.
  canvas.set_render_target(RenderTarget::of_image(*id));
  canvas.clear_rect({0, 0}, {16, 8}, Color{0, 0, 0, 0});
  Path2 path = rect_path(0, 0, 8, 8);
  canvas.fill_path_internal(path, solid(Color{1, 1, 0, 1}), false, FillRule::NonZero);
  const RgbaImage shot = flush();  // reads the image: it is the current target
  // The result has three states: null when there is no framebuffer for the image, a value when it
  // was built, and an error when building it failed.
  const auto* framebuffer = canvas.renderer().framebuffer_of(*id);
  ASSERT_NE(framebuffer, nullptr);
  ASSERT_TRUE(framebuffer->has_value());
  // The width is that of the image, not the 64 of the screen, which shows where the screenshot was
  // read from.
  ASSERT_EQ(shot.width, 16u);
  EXPECT_TRUE(near(pixel(shot, 3, 3), {255, 255, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(shot, 12, 3), {0, 0, 0, 0}, 0));

  canvas.images().remove(canvas.renderer(), *id);
  // Removing the image has to drop its framebuffer as well, and looking up the old id then gives
  // null.
  EXPECT_EQ(canvas.renderer().framebuffer_of(*id), nullptr);
}

TEST_F(GlBackend, AFailedImageTargetIsRememberedAndDrawingStaysOnThePreviousTarget) {
  GlCanvas& canvas = make_canvas();
  // A luminance texture cannot be rendered into on ES 2.0.
  auto id = canvas.images().alloc(canvas.renderer(), ImageInfo{8, 8, ImageFlags{}, PixelFormat::Gray8});
  ASSERT_TRUE(id.has_value());
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 1});
  // Selecting the target only records a command; the failure shows up when the flush tries to
  // build the framebuffer.
  canvas.set_render_target(RenderTarget::of_image(*id));
  Path2 path = rect_path(0, 0, 8, 8);
  canvas.fill_path_internal(path, solid(Color{1, 0, 0, 1}), false, FillRule::NonZero);
  const RgbaImage shot = flush();
  const auto* framebuffer = canvas.renderer().framebuffer_of(*id);
  // A stored error, not null: the failed attempt is kept.
  ASSERT_NE(framebuffer, nullptr);
  ASSERT_FALSE(framebuffer->has_value());
  EXPECT_EQ(framebuffer->error().kind(), ErrorKind::FramebufferError);
  EXPECT_EQ(framebuffer->error().detail(), "(36054) Framebuffer incomplete attachment");
  // The red square meant for the image ends up on the screen, so the screenshot has the screen's
  // width and holds red at (3, 3).
  ASSERT_EQ(shot.width, static_cast<std::size_t>(width));
  EXPECT_TRUE(near(pixel(shot, 3, 3), {255, 0, 0, 255}, 0));
}

TEST(FramebufferStatus, MessagesNameTheStatus) {
  struct Case {
    GLenum status;
    const char* message;
  };
  // The number in the text is the status in decimal: 0x8CD6 is 36054. The last case expects the
  // wording that gives no particular cause.
  for (const Case& c :
       {Case{0x8CD6, "(36054) Framebuffer incomplete attachment"},
        Case{0x8CD7, "(36055) Framebuffer incomplete missing attachment"},
        Case{0x8CDD, "(36061) Framebuffer unsupported"}, Case{0x8D56, "(36182) Framebuffer incomplete multisample"},
        Case{0x8CD9, "(36057) Framebuffer not complete!"}}) {
    EXPECT_EQ(framebuffer_status_message(c.status), c.message);
  }
}

// The nearer rectangle is drawn first and the farther one second. Plain drawing order would put
// the second on top, so the overlap tells whether the depth test ran.
TEST_F(GlBackend, DepthModesHideWhatLiesBehindOnImageTargets) {
  for (const bool depth_buffer : {false, true}) {
    SCOPED_TRACE(depth_buffer ? "depth buffer" : "no depth buffer");
    GlCanvas& canvas = make_canvas(gl(), depth_buffer);
    auto id = canvas.images().alloc(canvas.renderer(), ImageInfo{32, 8, ImageFlags{}, PixelFormat::Rgba8});
    ASSERT_TRUE(id.has_value());
    canvas.set_render_target(RenderTarget::of_image(*id));
    canvas.clear_rect({0, 0}, {32, 8}, Color{0, 0, 0, 0});
    // The smaller value is nearer: 0.25 is written to the depth buffer and the later 0.5 is tested
    // against it.
    canvas.state().depth = 0.25f;
    canvas.state().depth_mode = DepthMode::TestAndWrite;
    Path2 near_rect = rect_path(0, 0, 20, 8);
    canvas.fill_path_internal(near_rect, solid(Color{1, 0, 0, 1}), false, FillRule::NonZero);
    canvas.state().depth = 0.5f;
    canvas.state().depth_mode = DepthMode::Test;
    // Covers x 10 to 32 and shares x 10 to 20 with the near rectangle.
    Path2 far_rect = rect_path(10, 0, 22, 8);
    canvas.fill_path_internal(far_rect, solid(Color{0, 1, 0, 1}), false, FillRule::NonZero);
    const RgbaImage shot = flush();
    ASSERT_EQ(shot.width, 32u);
    EXPECT_TRUE(near(pixel(shot, 5, 4), {255, 0, 0, 255}, 0));
    // Pixel 15 lies in the overlap. It stays red only with a depth buffer; without one the depth
    // modes have no effect and green is painted over it. Pixels 5 and 25 belong to a single
    // rectangle each.
    EXPECT_TRUE(near(pixel(shot, 15, 4), depth_buffer ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(shot, 25, 4), {0, 255, 0, 255}, 0));
    canvas_.reset();
    screen_.reset();
  }
}

TEST_F(GlBackend, ImageUpdatesCheckFormatAndBounds) {
  GlCanvas& canvas = make_canvas();
  OpenGl& backend = canvas.renderer();
  auto id = canvas.images().alloc(backend, ImageInfo{16, 16, ImageFlags::NEAREST, PixelFormat::Gray8});
  ASSERT_TRUE(id.has_value());
  const std::vector<std::uint8_t> gray(16 * 16, 200);
  ASSERT_TRUE(canvas.images().update(backend, *id, ImageSource::gray(gray, 16, 16, 16), 0, 0).has_value());

  const std::vector<std::uint8_t> rgba(16 * 16 * 4, 10);
  // Four bytes per pixel offered to a one byte image: the update is refused even though the size
  // fits exactly.
  auto wrong_format = canvas.images().update(backend, *id, ImageSource::rgba(rgba, 16, 16, 16), 0, 0);
  ASSERT_FALSE(wrong_format.has_value());
  EXPECT_EQ(wrong_format.error().kind(), ErrorKind::ImageUpdateWithDifferentFormat);
  // 13 + 4 = 17 goes one pixel past the 16 wide image. The source itself is large enough, so only
  // the destination can be at fault; the next call does the same for y.
  auto past_edge = canvas.images().update(backend, *id, ImageSource::gray(gray, 4, 4, 4), 13, 0);
  ASSERT_FALSE(past_edge.has_value());
  EXPECT_EQ(past_edge.error().kind(), ErrorKind::ImageUpdateOutOfBounds);
  auto past_bottom = canvas.images().update(backend, *id, ImageSource::gray(gray, 4, 4, 4), 0, 13);
  EXPECT_EQ(past_bottom.error().kind(), ErrorKind::ImageUpdateOutOfBounds);

  // A source with padding at the end of its rows lands without it.
  const std::vector<std::uint8_t> padded{50, 60, 0, 0, 70, 80, 0, 0};
  // Two pixels are used from each row of four, so the rows are 50, 60 and 70, 80, and the zeros
  // must not reach the texture.
  ASSERT_TRUE(canvas.images().update(backend, *id, ImageSource::gray(padded, 2, 2, 4), 0, 0).has_value());

  // The grey image drawn as a paint: still 200 everywhere the rejected updates would have written.
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
  Path2 path = rect_path(0, 0, 16, 16);
  canvas.fill_path_internal(path, Paint::image_tint(*id, {0, 0}, {16, 16}, 0.0f, Color{1, 1, 1, 1}).flavor, false,
                            FillRule::NonZero);
  const RgbaImage shot = flush();
  // A grey texel comes back in all four channels, alpha included.
  EXPECT_TRUE(near(pixel(shot, 0, 0), {50, 50, 50, 50}, 1));
  EXPECT_TRUE(near(pixel(shot, 1, 0), {60, 60, 60, 60}, 1));
  EXPECT_TRUE(near(pixel(shot, 0, 1), {70, 70, 70, 70}, 1));
  EXPECT_TRUE(near(pixel(shot, 1, 1), {80, 80, 80, 80}, 1));
  for (const auto& [x, y] : std::vector<std::array<int, 2>>{{14, 0}, {15, 3}, {0, 14}, {8, 8}}) {
    EXPECT_TRUE(near(pixel(shot, x, y), {200, 200, 200, 200}, 1)) << x << "," << y;
  }
}

TEST_F(GlBackend, TextureFiltersFollowTheImageFlags) {
  struct Case {
    ImageFlags flags;
    GLint min, mag, wrap_s, wrap_t;
  };
  const ImageFlags none{};
  // GENERATE_MIPMAPS changes only the minifying filter, as GL has no mipmap modes for
  // magnification. Each REPEAT flag affects its own axis and leaves the other clamped.
  const Case cases[] = {
      {none, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {ImageFlags::NEAREST, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {ImageFlags::GENERATE_MIPMAPS, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {ImageFlags::NEAREST | ImageFlags::GENERATE_MIPMAPS, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
       GL_CLAMP_TO_EDGE},
      {ImageFlags::REPEAT_X, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE},
      {ImageFlags::REPEAT_Y, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT},
  };
  auto shared = std::make_shared<const GlContext>(gl());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.debug_string());
    // ES 2.0 asks for power of two sizes for both mipmaps and repeat, so 8 by 8 suits each case.
    GlTexture texture(shared, ImageInfo{8, 8, c.flags, PixelFormat::Rgba8}, true);
    gl().BindTexture(GL_TEXTURE_2D, texture.id());
    // None of the expected constants is zero, so a query that writes nothing fails the comparison.
    GLint min = 0, mag = 0, wrap_s = 0, wrap_t = 0;
    gl().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    gl().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    gl().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    gl().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    gl().BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(mag, c.mag);
    EXPECT_EQ(wrap_s, c.wrap_s);
    EXPECT_EQ(wrap_t, c.wrap_t);
  }
  EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The compiler sees a broken fragment program for one shader type.
void (*real_shader_source)(GLuint, GLsizei, const GLchar* const*, const GLint*) = nullptr;
// Stands in for glShaderSource. A plain function pointer cannot carry state, so the real entry
// point sits in a global that must be set before the hook is installed. Sources without the chosen
// define pass through unchanged, which lets the other shaders compile.
void breaking_shader_source(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length) {
  // Relies on the caller passing the whole source as the first string together with its length.
  const std::string source(text[0], static_cast<std::size_t>(length[0]));
  // The newline is part of the search, so a number that merely begins with 3 does not match.
  if (source.find("#define SELECT_SHADER 3\n") != std::string::npos) {
    const std::string broken = source + "\nthis is not glsl;\n";
    const GLchar* broken_text = broken.c_str();
    const GLint broken_length = static_cast<GLint>(broken.size());
    real_shader_source(shader, 1, &broken_text, &broken_length);
    return;
  }
  real_shader_source(shader, count, text, length);
}

TEST_F(GlBackend, AShaderThatDoesNotCompileGivesNoBackEnd) {
  // Only this copy gets the hook; the fixture's own context keeps the real function.
  GlContext broken = gl();
  real_shader_source = broken.ShaderSource;
  broken.ShaderSource = breaking_shader_source;
  auto backend = OpenGl::new_from_context(broken, true);
  ASSERT_FALSE(backend.has_value());
  EXPECT_EQ(backend.error().kind(), ErrorKind::ShaderCompileError);
  // rfind with position 0 is a starts-with test. The text after the prefix differs between
  // drivers, so the next line only checks that there is some.
  EXPECT_EQ(backend.error().detail().rfind("Fragment stage: ", 0), 0u) << backend.error().detail();
  EXPECT_GT(backend.error().detail().size(), std::string("Fragment stage: ").size());
}

// The prefix has to begin with #version, which GLSL accepts only ahead of other code. A switch
// that is off leaves an empty line in its place, so the prefix has the same number of lines either
// way.
TEST(GlSources, CarryTheSwitchesInFront) {
  EXPECT_EQ(vertex_source(true).rfind("#version 100\n#define EDGE_AA 1\n", 0), 0u);
  EXPECT_EQ(vertex_source(false).rfind("#version 100\n\n", 0), 0u);
  EXPECT_EQ(fragment_source(true, ShaderType::FillImage, true)
                .rfind("#version 100\n#define EDGE_AA 1\n#define SELECT_SHADER 1\n#define ENABLE_GLYPH_TEXTURE\n", 0),
            0u);
  EXPECT_EQ(fragment_source(false, ShaderType::FillGradientConic, false)
                .rfind("#version 100\n\n#define SELECT_SHADER 8\n\n", 0),
            0u);
}

TEST(GlUniforms, GroupElevenHoldsGlyphTypeDirectionAndSigma) {
  // Nearly all fields get distinct values, so two swapped fields would show up.
  Params p;
  p.scissor_mat[0] = 1.5f;
  p.paint_mat[8] = 7.0f;
  p.inner_col = {0.1f, 0.2f, 0.3f, 0.4f};
  p.outer_col = {0.5f, 0.6f, 0.7f, 0.8f};
  p.scissor_ext = {2, 3};
  p.scissor_scale = {4, 5};
  p.extent = {6, 7};
  p.radius = 8;
  p.feather = 9;
  p.stroke_mult = 10;
  p.stroke_thr = 11;
  p.tex_type = 2;
  p.shader_type = ShaderType::FillImageGradientConic;
  p.glyph_texture_type = 2;
  p.image_blur_filter_direction = {0, 1};
  p.image_blur_filter_sigma = 3.5f;
  p.image_blur_filter_coeff = {0.25f, 0.5f, 0.75f};
  const GlUniformArray u = GlUniformArray::from(p);
  EXPECT_EQ(u.values[0], 1.5f);
  // The scissor matrix takes floats 0 to 11 and the paint matrix 12 to 23, so paint_mat[8] lands
  // at 12 + 8 = 20.
  EXPECT_EQ(u.values[20], 7.0f);
  EXPECT_EQ((std::array<float, 4>{u.values[24], u.values[25], u.values[26], u.values[27]}), p.inner_col);
  EXPECT_EQ((std::array<float, 4>{u.values[28], u.values[29], u.values[30], u.values[31]}), p.outer_col);
  EXPECT_EQ((std::array<float, 8>{u.values[32], u.values[33], u.values[34], u.values[35], u.values[36], u.values[37],
                                  u.values[38], u.values[39]}),
            (std::array<float, 8>{2, 3, 4, 5, 6, 7, 8, 9}));
  // The texture type and the shader type travel as floats; 9 is the number of
  // FillImageGradientConic.
  EXPECT_EQ((std::array<float, 4>{u.values[40], u.values[41], u.values[42], u.values[43]}),
            (std::array<float, 4>{10, 11, 2, 9}));
  // Byte 176: glyph type, 180: direction, 188: sigma.
  EXPECT_EQ((std::array<float, 4>{u.values[44], u.values[45], u.values[46], u.values[47]}),
            (std::array<float, 4>{2, 0, 1, 3.5f}));
  // Three coefficients fill the start of group twelve; the rest, up to float 55, has to be zero.
  EXPECT_EQ((std::array<float, 8>{u.values[48], u.values[49], u.values[50], u.values[51], u.values[52], u.values[53],
                                  u.values[54], u.values[55]}),
            (std::array<float, 8>{0.25f, 0.5f, 0.75f, 0, 0, 0, 0, 0}));
}

TEST_F(GlBackend, ShaderTypeSevenDrawsWithTheTypeZeroProgram) {
  GlCanvas& canvas = make_canvas();
  const OpenGl& backend = canvas.renderer();
  EXPECT_EQ(backend.program_id(ShaderType::FillColorUnclipped, false),
            backend.program_id(ShaderType::FillGradient, false));
  EXPECT_EQ(backend.program_id(ShaderType::FillColorUnclipped, true),
            backend.program_id(ShaderType::FillGradient, true));
  // With the second argument true, Stencil has no program of its own and gets the one for type 0;
  // with false it has its own. FillColor has a separate program for each value.
  EXPECT_EQ(backend.program_id(ShaderType::Stencil, true), backend.program_id(ShaderType::FillGradient, true));
  EXPECT_NE(backend.program_id(ShaderType::Stencil, false), backend.program_id(ShaderType::FillGradient, false));
  EXPECT_NE(backend.program_id(ShaderType::FillColor, true), backend.program_id(ShaderType::FillColor, false));

  // Type 0 reads the gradient fields: a box gradient from inner (red) to outer (blue) colour.
  Params params;
  params.shader_type = ShaderType::FillColorUnclipped;
  // Moves the origin of the gradient box to (32, 24), the middle of the screen. The centre should
  // be the inner colour and the far corner at (2, 2) the outer one.
  params.paint_mat = to_param_matrix(Transform2D::translation(-32, -24));
  params.scissor_ext = {1, 1};
  params.scissor_scale = {1, 1};
  params.extent = {8, 8};
  params.radius = 0;
  params.feather = 1;
  params.stroke_mult = 1;
  params.stroke_thr = -1;
  params.inner_col = {1, 0, 0, 1};
  params.outer_col = {0, 0, 1, 1};
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
  Command cmd(CommandType{CommandType::Triangles{params}});
  // The range starts at the current end of the vertex list, so it has to be taken before the six
  // vertices are appended.
  cmd.triangles_verts = VertexRange{canvas.verts().size(), 6};
  canvas.commands().push_back(cmd);
  for (const auto& [x, y] : std::vector<std::array<float, 2>>{{0, 0}, {64, 48}, {64, 0}, {0, 0}, {0, 48}, {64, 48}}) {
    canvas.verts().push_back(Vertex(x, y, 0.5f, 1.0f));
  }
  const RgbaImage shot = flush();
  EXPECT_TRUE(near(pixel(shot, 32, 24), {255, 0, 0, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 2, 2), {0, 0, 255, 255}, 1));
}

TEST_F(GlBackend, GlyphMaskMultipliesThePaintColour) {
  GlCanvas& canvas = make_canvas();
  auto mask = canvas.images().alloc(canvas.renderer(), ImageInfo{2, 1, ImageFlags::NEAREST, PixelFormat::Gray8});
  ASSERT_TRUE(mask.has_value());
  // Full coverage on the left and 102 / 255 = 0.4 on the right.
  const std::vector<std::uint8_t> coverage{255, 102};
  ASSERT_TRUE(canvas.images().update(canvas.renderer(), *mask, ImageSource::gray(coverage, 2, 1, 2), 0, 0));
  canvas.clear_rect({0, 0}, {width, height}, Color{0, 0, 0, 0});
  // Two triangles covering 20 by 10 units with texture coordinates from 0 to 1, so the two texels
  // meet at x = 10.
  const VertexArray quad{Vertex(0, 0, 0, 0), Vertex(20, 10, 1, 1), Vertex(20, 0, 1, 0),
                         Vertex(0, 0, 0, 0), Vertex(0, 10, 0, 1),  Vertex(20, 10, 1, 1)};
  canvas.render_triangles(quad, Transform2D::identity(), solid(Color{0, 1, 1, 1}), GlyphTexture::alpha_mask(*mask));
  const RgbaImage shot = flush();
  EXPECT_TRUE(near(pixel(shot, 4, 5), {0, 255, 255, 255}, 1));
  // Coverage scales colour and alpha together: 0.4 * 255 = 102 in green, blue and alpha.
  EXPECT_TRUE(near(pixel(shot, 15, 5), {0, 102, 102, 102}, 1));
  EXPECT_TRUE(near(pixel(shot, 30, 5), {0, 0, 0, 0}, 0));
}

// Counts program switches to check that equal shader types share the program in use.
void (*real_use_program)(GLuint) = nullptr;
int use_program_calls = 0;
// Counts every call, including those that select program 0, and passes it on so that drawing still
// works.
void counting_use_program(GLuint program) {
  ++use_program_calls;
  real_use_program(program);
}

TEST_F(GlBackend, ProgramsSwitchOnlyWhenTheShaderTypeChanges) {
  GlContext counting = gl();
  // Both pointers are set before make_canvas, because the back end is built from this copy and
  // calls through the hook.
  real_use_program = counting.UseProgram;
  counting.UseProgram = counting_use_program;
  GlCanvas& canvas = make_canvas(counting);
  for (int i = 0; i < 5; ++i) {
    Path2 path = rect_path(static_cast<float>(2 + 10 * i), 2, 6, 6);
    canvas.fill_path_internal(path, solid(Color{1, 1, 1, 1}), true, FillRule::NonZero);
  }
  // Reset after recording, so calls made while the back end was built are not counted.
  use_program_calls = 0;
  flush();
  // Start of frame (type 0), one switch to the colour program (0 then the program), end of frame.
  EXPECT_EQ(use_program_calls, 4);
}

TEST_F(GlBackend, DebugSwitchPrintsGlErrorsOnStandardError) {
  GlCanvas& canvas = make_canvas();
  Path2 path = rect_path(2, 2, 6, 6);

  canvas.fill_path_internal(path, solid(Color{1, 1, 1, 1}), true, FillRule::NonZero);
  gl().Enable(0x1234);  // leaves GL_INVALID_ENUM for the next check
  ::testing::internal::CaptureStderr();
  // flush() must not check for errors here, since its own GetError would consume the one left on
  // purpose.
  flush(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // With debugging off the error is still pending. Reading it also clears it, so the second half
  // starts without one.
  EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_INVALID_ENUM));  // nobody read it

  canvas.renderer().set_debug(true);
  canvas.fill_path_internal(path, solid(Color{1, 1, 1, 1}), true, FillRule::NonZero);
  gl().Enable(0x1234);
  ::testing::internal::CaptureStderr();
  // The default check holds this time: the debug code reads the error in order to print it, which
  // clears it before flush() looks. That also explains the single line of output; 1280 is
  // GL_INVALID_ENUM.
  flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "(1280) Error on render prepare - Invalid enum\n");
}

TEST_F(GlBackend, BlurSpreadsAnEdgeSymmetrically) {
  GlCanvas& canvas = make_canvas();
  OpenGl& backend = canvas.renderer();
  const ImageInfo info{32, 8, ImageFlags::NEAREST, PixelFormat::Rgba8};
  auto source = canvas.images().alloc(backend, info);
  auto target = canvas.images().alloc(backend, info);
  ASSERT_TRUE(source && target);
  std::vector<std::uint8_t> pixels(32 * 8 * 4, 0);
  for (std::size_t y = 0; y < 8; ++y) {
    // The left 16 columns are opaque white and the rest transparent, which puts a sharp edge at x
    // = 16.
    for (std::size_t x = 0; x < 16; ++x) {
      for (std::size_t c = 0; c < 4; ++c) pixels[(y * 32 + x) * 4 + c] = 255;
    }
  }
  ASSERT_TRUE(canvas.images().update(backend, *source, ImageSource::rgba(pixels, 32, 8, 32), 0, 0));

  // The command names the image to write; the image to read goes in its image field.
  Command blur(CommandType{CommandType::RenderFilteredImage{*target, ImageFilter{2.0f}}});
  blur.image = *source;
  blur.triangles_verts = VertexRange{canvas.verts().size(), 6};
  canvas.commands().push_back(blur);
  for (const auto& [x, y] : std::vector<std::array<float, 2>>{{0, 0}, {32, 8}, {32, 0}, {0, 0}, {0, 8}, {32, 8}}) {
    canvas.verts().push_back(Vertex(x, y, x / 32.0f, y / 8.0f));
  }
  // Selected last, so the screenshot in flush() reads the blurred image and not the screen.
  canvas.set_render_target(RenderTarget::of_image(*target));
  // Taken before the flush, as the temporary image is allocated and released while the commands
  // run.
  const std::size_t images_before = canvas.images().size();
  const RgbaImage shot = flush();
  EXPECT_EQ(canvas.images().size(), images_before);  // the intermediate is gone again
  ASSERT_EQ(shot.width, 32u);
  // Both points are 13 or more pixels from the edge, too far for the blur to change them
  // noticeably.
  EXPECT_TRUE(near(pixel(shot, 2, 4), {255, 255, 255, 255}, 1));
  EXPECT_TRUE(near(pixel(shot, 29, 4), {0, 0, 0, 0}, 1));
  // Pixels 15 and 16 have their centres half a pixel to either side of the edge. What one loses
  // the other gains, so their alphas add up to 255, give or take rounding.
  const int left = pixel(shot, 15, 4)[3];
  const int right = pixel(shot, 16, 4)[3];
  EXPECT_GT(left, 128);
  EXPECT_LT(left, 255);
  EXPECT_NEAR(left + right, 255, 2);  // symmetric about the edge
  // Alpha may only fall or stay level from left to right; a rise would mean a wrong weight or
  // offset.
  for (int x = 10; x < 22; ++x) EXPECT_GE(pixel(shot, x, 4)[3], pixel(shot, x + 1, 4)[3]) << x;
}

}  // namespace
}  // namespace plenvas::opengl
