// The same canvas drawing rendered through the OpenGL ES 2 back end and through the GPU back end
// must agree pixel by pixel within a small tolerance. Each back end gets its own GL context, one
// after the other: the GPU layer keeps its own idea of which context is current.

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/opengl/opengl.hpp"
#include "plenvas/renderer/wgpu.hpp"

#include "gpu/gpu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "egl_context.hpp"

namespace plenvas::opengl {
namespace {

// Shared by both targets, the clear and the report of a pixel's position: 64 × 64 pixels, 16384
// bytes of RGBA.
constexpr std::uint32_t size = 64;

// Owns its bytes, so it can be compared after the context and canvas that produced it are gone.
struct Picture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The images a scene paints with, uploaded the same way into either canvas.
template <class R>
struct SceneImages {
  ImageId checker;  // 4 × 4 RGBA, nearest
  ImageId ramp;     // 8 × 8 RGBA, linear, straight alpha
  ImageId mask;     // 8 × 8 grey coverage, a glyph mask

  // The ids belong to the store of this one canvas, so each back end builds its own set. The
  // canvas needs a working renderer by now, because the uploads go straight to it.
  explicit SceneImages(Canvas<R>& canvas) {
    std::vector<std::uint8_t> checker_pixels;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // Even squares are (255, 40, 90) and odd ones (20, 200, 30), so a picture shifted by one
        // texel or flipped in one direction differs in each colour channel.
        const bool on = (x + y) % 2 == 0;
        for (const int c : {on ? 255 : 20, on ? 40 : 200, on ? 90 : 30, 255})
          checker_pixels.push_back(static_cast<std::uint8_t>(c));
      }
    }
    std::vector<std::uint8_t> ramp_pixels;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // All four formulas stay within a byte: at x = y = 7 they give 224, 224, 143 and 240.
        // Alpha starts at 128, so blending is exercised all over the image.
        for (const int c : {x * 32, y * 32, 255 - x * 16, 128 + y * 16})
          ramp_pixels.push_back(static_cast<std::uint8_t>(c));
      }
    }
    std::vector<std::uint8_t> mask_pixels;
    for (int y = 0; y < 8; ++y) {
      // The cap matters in the last corner, where (7 + 7) * 20 = 280 would wrap to 24 and punch a
      // faint spot into the mask.
      for (int x = 0; x < 8; ++x) mask_pixels.push_back(static_cast<std::uint8_t>(std::min(255, (x + y) * 20)));
    }
    checker = upload(canvas, ImageInfo{4, 4, ImageFlags::NEAREST, PixelFormat::Rgba8},
                     ImageSource::rgba(checker_pixels, 4, 4, 4));
    ramp = upload(canvas, ImageInfo{8, 8, ImageFlags{}, PixelFormat::Rgba8}, ImageSource::rgba(ramp_pixels, 8, 8, 8));
    mask = upload(canvas, ImageInfo{8, 8, ImageFlags::NEAREST, PixelFormat::Gray8},
                  ImageSource::gray(mask_pixels, 8, 8, 8));
  }

  // alloc creates the texture and its id, then update fills it from the corner (0, 0); the source
  // has the same size as the info, so the whole image is covered.
  static ImageId upload(Canvas<R>& canvas, const ImageInfo& info, const ImageSource& source) {
    auto id = canvas.images().alloc(canvas.renderer(), info);
    EXPECT_TRUE(id.has_value());
    EXPECT_TRUE(canvas.images().update(canvas.renderer(), *id, source, 0, 0).has_value());
    return *id;
  }
};

// Needs at least one point, since the first is read unchecked. close adds the edge from the last
// point back to the first.
Path2 polygon(const std::vector<std::array<float, 2>>& points) {
  Path2 path;
  path.move_to(points[0][0], points[0][1]);
  for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i][0], points[i][1]);
  path.close();
  return path;
}

// Steps of 144° from -90° visit every second corner of a pentagon, so the edges cross. The outline
// winds twice around the centre: the nonzero rule fills it, the even-odd rule leaves it open.
std::vector<std::array<float, 2>> star(float cx, float cy, float radius) {
  std::vector<std::array<float, 2>> points;
  for (int k = 0; k < 5; ++k) {
    const float angle = -1.5707964f - 2.5132742f * static_cast<float>(k);
    points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return points;
}

PaintFlavor solid(Color c) { return PaintFlavor{PaintFlavor::Color{c}}; }

// Both back ends run on the same rasteriser: one step per channel covers their rounding.
constexpr int tolerance = 1;

// Holds one drawing as two plain function pointers, one for each canvas type. The lambdas behind
// them therefore cannot capture anything, and a scene gets all it needs from the canvas and the
// images.
struct Scene {
  const char* name;
  // Draws after the canvas has been cleared to opaque dark grey.
  template <class R>
  using Draw = void (*)(Canvas<R>&, const SceneImages<R>&);
  // The macro below takes the scene body as variable arguments, because the preprocessor would
  // otherwise split it at commas outside parentheses. Both lambdas use the same parameter names,
  // which lets one body compile for either.
  Draw<OpenGl> gl;
  Draw<WGPURenderer> wgpu;
};

// The body is written once and compiled for each back end.
#define PLENVAS_SCENE(name, ...)                                                               \
  Scene {                                                                                      \
    name, [](Canvas<OpenGl> & canvas, const SceneImages<OpenGl>& images) __VA_ARGS__,          \
        [](Canvas<WGPURenderer> & canvas, const SceneImages<WGPURenderer>& images) __VA_ARGS__ \
  }

// Built on the first call and kept, so the references handed out stay valid for the whole run. The
// position in the list is the test parameter, and the count has to match the range at the end.
const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all{
      PLENVAS_SCENE("convex_fill",
                    {
                      (void)images;
                      Path2 rect;
                      rect.rect({6.5f, 5.25f}, {30.0f, 20.5f});
                      canvas.fill_path_internal(rect, solid(Color{1.0f, 0.6f, 0.2f, 1.0f}), true, FillRule::NonZero);
                      Path2 ellipse;
                      ellipse.ellipse({44.0f, 42.0f}, {15.0f, 10.0f});
                      canvas.fill_path_internal(ellipse, solid(Color{0.2f, 0.4f, 1.0f, 0.7f}), true, FillRule::NonZero);
                    }),
      PLENVAS_SCENE("concave_fill_nonzero",
                    {
                      (void)images;
                      Path2 path = polygon(star(32, 32, 28));
                      canvas.fill_path_internal(path, solid(Color{0.9f, 0.1f, 0.3f, 1.0f}), true, FillRule::NonZero);
                    }),
      PLENVAS_SCENE("concave_fill_evenodd",
                    {
                      (void)images;
                      Path2 path = polygon(star(32, 32, 28));
                      path.ellipse({32.0f, 32.0f}, {6.0f, 6.0f});
                      canvas.fill_path_internal(path, solid(Color{0.1f, 0.9f, 0.3f, 0.8f}), true, FillRule::EvenOdd);
                    }),
      PLENVAS_SCENE("stroke",
                    {
                      (void)images;
                      Path2 path;
                      path.move_to(6, 10);
                      path.line_to(56, 14);
                      path.quad_to(60, 50, 20, 54);
                      path.line_to(10, 30);
                      StrokeSettings settings;
                      settings.line_width = 4.5f;
                      settings.stencil_strokes = false;
                      settings.line_join = LineJoin::Round;
                      settings.line_cap_start = LineCap::Round;
                      settings.line_cap_end = LineCap::Square;
                      canvas.stroke_path_internal(path, solid(Color{1.0f, 1.0f, 0.3f, 0.6f}), true, settings);
                    }),
      PLENVAS_SCENE(
          "stencil_stroke",
          {
            (void)images;
            Path2 path;
            path.move_to(8, 20);
            path.line_to(56, 24);
            path.line_to(40, 58);
            path.line_to(30, 4);
            path.line_to(12, 50);
            StrokeSettings settings;
            settings.line_width = 6.0f;
            settings.line_join = LineJoin::Bevel;
            const float dashes[] = {9.0f, 3.0f};
            canvas.stroke_path_internal(path, solid(Color{0.3f, 0.8f, 1.0f, 0.5f}), true, settings.with_dash(dashes));
            Path2 thin;
            thin.move_to(4, 60);
            thin.line_to(60, 40);
            settings.line_width = 0.5f;  // thinner than the fringe: faded instead
            canvas.stroke_path_internal(thin, solid(Color{1, 1, 1, 1}), true, settings);
          }),
      PLENVAS_SCENE(
          "gradients",
          {
            (void)images;
            Path2 a;
            a.rect({2, 2}, {28, 28});
            canvas.fill_path_internal(
                a, Paint::linear_gradient({2, 2}, {30, 20}, Color{1, 0, 0, 1}, Color{0, 0, 1, 0.5f}).flavor, true,
                FillRule::NonZero);
            Path2 b;
            b.ellipse({48, 16}, {14, 14});
            canvas.fill_path_internal(
                b, Paint::radial_gradient({46, 14}, 2, 14, Color{1, 1, 1, 1}, Color{0, 0.5f, 0, 1}).flavor, true,
                FillRule::NonZero);
            Path2 c;
            c.rounded_rect({4, 36}, {26, 24}, 5);
            canvas.fill_path_internal(c,
                                      PaintFlavor{PaintFlavor::BoxGradient{
                                          6, 38, 22, 20, 4, 6, TwoStop{Color{1, 0.8f, 0, 1}, Color{0.2f, 0, 0.4f, 1}}}},
                                      true, FillRule::NonZero);
            Path2 d;
            d.rect({34, 34}, {28, 28});
            canvas.fill_path_internal(
                d, PaintFlavor{PaintFlavor::ConicGradient{{48, 48}, TwoStop{Color{0, 1, 1, 1}, Color{1, 0, 1, 1}}}},
                true, FillRule::NonZero);
          }),
      PLENVAS_SCENE("multi_stop_gradients",
                    {
                      (void)images;
                      const MultiStopGradient stops{
                          {0.0f, Color{1, 0, 0, 1}}, {0.4f, Color{0, 1, 0, 1}}, {1.0f, Color{0, 0, 1, 1}}};
                      Path2 a;
                      a.rect({2, 2}, {60, 28});
                      canvas.fill_path_internal(a, PaintFlavor{PaintFlavor::LinearGradient{{2, 0}, {62, 0}, stops}},
                                                true, FillRule::NonZero);
                      Path2 b;
                      b.rect({2, 34}, {60, 28});
                      canvas.fill_path_internal(b, PaintFlavor{PaintFlavor::ConicGradient{{32, 48}, stops}}, true,
                                                FillRule::NonZero);
                    }),
      PLENVAS_SCENE("images",
                    {
                      Path2 a;
                      a.rect({4, 4}, {24, 24});
                      canvas.fill_path_internal(
                          a, Paint::image_tint(images.checker, {4, 4}, {24, 24}, 0.0f, Color{1, 1, 1, 1}).flavor, true,
                          FillRule::NonZero);
                      Path2 b;
                      b.rect({36, 4}, {24, 24});
                      canvas.fill_path_internal(
                          b, Paint::image_tint(images.ramp, {36, 4}, {24, 24}, 0.0f, Color{1, 1, 1, 0.8f}).flavor, true,
                          FillRule::NonZero);
                      Path2 c;
                      c.ellipse({20, 46}, {14, 14});
                      canvas.fill_path_internal(
                          c, Paint::image_tint(images.ramp, {10, 32}, {20, 20}, 0.5f, Color{1, 0.5f, 1, 1}).flavor,
                          true, FillRule::NonZero);
                      Path2 d;
                      d.rect({36, 36}, {24, 24});
                      canvas.fill_path_internal(
                          d, Paint::image_tint(images.mask, {36, 36}, {24, 24}, 0.0f, Color{1, 1, 1, 1}).flavor, true,
                          FillRule::NonZero);
                    }),
      PLENVAS_SCENE("glyph_mask_and_scissor",
                    {
                      // Glyph quads over a coverage mask, as text through an atlas draws them.
                      VertexArray quads;
                      for (int i = 0; i < 3; ++i) {
                        // The quads start at 4, 24 and 44 and are 16 wide, so they leave gaps of 4
                        // and the last ends at 60, inside the target.
                        const float x = 4.0f + 20.0f * static_cast<float>(i);
                        // Two triangles make one quad, so the corners on the shared diagonal, (x,
                        // 8) and (x + 16, 24), appear twice. Texture coordinates from 0 to 1
                        // stretch the 8 × 8 mask over 16 pixels, two for each texel.
                        for (const auto& [px, py, u, v] : std::vector<std::array<float, 4>>{{x, 8, 0, 0},
                                                                                            {x + 16, 24, 1, 1},
                                                                                            {x + 16, 8, 1, 0},
                                                                                            {x, 8, 0, 0},
                                                                                            {x, 24, 0, 1},
                                                                                            {x + 16, 24, 1, 1}}) {
                          // All three quads gather in one array of 18 vertices and go out in a
                          // single render_triangles call.
                          quads.push_back(Vertex(px, py, u, v));
                        }
                      }
                      canvas.render_triangles(quads, Transform2D::identity(), solid(Color{1.0f, 0.9f, 0.6f, 1.0f}),
                                              GlyphTexture::alpha_mask(images.mask));
                      canvas.save();
                      canvas.scissor({10.5f, 30}, {40, 20});
                      Path2 big;
                      big.ellipse({32, 44}, {30, 18});
                      canvas.fill_path_internal(big, solid(Color{0.5f, 1.0f, 0.5f, 1.0f}), true, FillRule::NonZero);
                      canvas.restore();
                      canvas.clear_rect({50, 2}, {10, 6}, Color{0.2f, 0.3f, 0.4f, 0.5f});
                    }),
  };
  return all;
}

template <class R>
void draw(Canvas<R>& canvas, void (*scene)(Canvas<R>&, const SceneImages<R>&)) {
  // Only ids live in this object, so it may end with the function while the textures stay in the
  // canvas's store for the flush that follows.
  const SceneImages<R> images(canvas);
  // 0.1 · 255 = 25.5 is stored as 26, the red value by which the comparison recognises background.
  // Changing this colour means changing that number too.
  canvas.clear_rect({0, 0}, {static_cast<float>(size), static_cast<float>(size)}, Color{0.1f, 0.1f, 0.1f, 1.0f});
  scene(canvas, images);
}

// Everything of the GPU layer lives inside this call, so its context is gone before the next.
std::optional<Picture> render_wgpu(const Scene& scene, std::string& error) {
  gpu::InstanceDescriptor descriptor;
  descriptor.backend = gpu::Backend::Headless;
  // Validation lets the device count misuse, which is read after drawing through error_count.
  descriptor.validation = true;
  auto instance = gpu::Instance::create(descriptor);
  if (!instance) {
    error = instance.error().message;
    return std::nullopt;
  }
  auto adapter = instance->request_adapter({});
  if (!adapter) {
    error = adapter.error().message;
    return std::nullopt;
  }
  auto device = adapter->request_device({});
  if (!device) {
    error = device.error().message;
    return std::nullopt;
  }
  gpu::Queue queue = device->queue();
  gpu::TextureDescriptor d;
  d.label = "comparison target";
  d.size = {size, size, 1};
  // The format stores plain bytes without an sRGB curve, so they compare directly with those read
  // from the other back end.
  d.format = gpu::TextureFormat::Rgba8Unorm;
  // RenderAttachment lets the canvas draw into the target and CopySrc lets the queue read it back.
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
  gpu::Texture target = device->create_texture(d);
  // Declared outside the block so that the pixels outlast the canvas.
  Picture picture;
  {
    Canvas<WGPURenderer> canvas(WGPURenderer(*device, queue));
    // A ratio of 1 makes one canvas unit one pixel, so scene coordinates up to 64 fill the target.
    canvas.set_size(size, size, 1.0f);
    draw(canvas, scene.wgpu);
    // Drawing has only been recorded so far. The flush turns it into a command buffer, and that
    // has to be submitted before read_rgba, or the target would be read without the scene.
    auto buffer = canvas.flush_to_output(target);
    if (buffer) queue.submit({*buffer});
    picture = Picture{size, size, queue.read_rgba(target)};
  }
  // Checked after the block, so errors raised while the canvas is torn down count as well. A
  // picture made with errors is thrown away even if it looks right.
  if (device->error_count() != 0) {
    error = "the GPU layer reported errors";
    return std::nullopt;
  }
  return picture;
}

std::optional<Picture> render_gl(const Scene& scene, std::string& error) {
  // The context is declared first and so destroyed last: the back end, the screen and the final
  // error query all call through it.
  auto egl = testing::EglContext::make_gles2(error);
  if (!egl) return std::nullopt;
  Picture picture;
  {
    auto backend = OpenGl::new_from_context(egl->gl(), true);
    if (!backend) {
      error = backend.error().detail();
      return std::nullopt;
    }
    // Declared before the canvas and so destroyed after it, which keeps the framebuffer alive as
    // long as something may draw into it.
    testing::OffscreenScreen screen(egl->gl(), size, size);
    // Set before the move below, while the back end can still be reached directly; the flush then
    // draws into this framebuffer.
    backend->set_screen_target(screen.framebuffer());
    // The canvas takes the back end over. From here on it is reached through canvas.renderer(),
    // not through backend.
    Canvas<OpenGl> canvas(std::move(*backend));
    canvas.set_size(size, size, 1.0f);
    draw(canvas, scene.gl);
    OpenGl::Output output;
    canvas.flush_to_output(output);
    // Has to come after the flush, which does the drawing, and before the block ends and takes the
    // screen with it.
    auto shot = canvas.renderer().screenshot();
    if (!shot) {
      error = "no screenshot";
      return std::nullopt;
    }
    // The size comes from the screenshot and not from the constant, so a wrong size is noticed
    // when the pictures are compared.
    picture = Picture{shot->width, shot->height, std::move(shot->pixels)};
  }
  // GL keeps an error until it is asked for, so one query here catches failures from drawing and
  // from teardown, while the context still exists.
  if (const GLenum e = egl->gl().GetError(); e != GL_NO_ERROR) {
    error = "GL error " + std::to_string(e);
    return std::nullopt;
  }
  return picture;
}

class CrossBackend : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CrossBackend, AgreesWithTheGpuBackEnd) {
  const Scene& scene = scenes()[GetParam()];
  std::string error;
  // Runs to its end before the GL context is made, so the two never overlap.
  const auto wgpu = render_wgpu(scene, error);
  ASSERT_TRUE(wgpu.has_value()) << error;
  const auto gl = render_gl(scene, error);
  ASSERT_TRUE(gl.has_value()) << error;
  ASSERT_EQ(gl->width, wgpu->width);
  ASSERT_EQ(gl->height, wgpu->height);
  // The loop reads both buffers with one index, so unequal lengths have to stop the test here.
  ASSERT_EQ(gl->rgba.size(), wgpu->rgba.size());

  std::size_t differing = 0;
  int worst = 0;
  std::size_t worst_at = 0;
  std::size_t painted = 0;
  for (std::size_t i = 0; i < gl->rgba.size(); ++i) {
    // The difference is taken as a signed int: 10 against 12 gives -2 and then 2, where bytes
    // would wrap to 254.
    const int d = std::abs(int{gl->rgba[i]} - int{wgpu->rgba[i]});
    if (d > worst) {
      worst = d;
      // Four bytes make a pixel: byte 1030 belongs to pixel 257, which is reported as (1, 4) at a
      // width of 64.
      worst_at = i / 4;
    }
    // Counts channels, not pixels, so one wrong pixel can add up to 4.
    if (d > tolerance) ++differing;
    // Anything but the background shows that the scene drew.
    if (i % 4 == 0 && gl->rgba[i] != 26) ++painted;
  }
  // Two blank pictures would agree perfectly, so more than 100 of the 4096 pixels must differ from
  // the background in red.
  EXPECT_GT(painted, std::size_t{100});
  EXPECT_EQ(differing, 0u) << "worst difference " << worst << " at (" << worst_at % size << ", " << worst_at / size
                           << ")";
}

// The end of the range is exclusive: 0 to 8 covers the nine scenes. A scene added to the list runs
// only once this 9 is raised.
INSTANTIATE_TEST_SUITE_P(Scenes, CrossBackend, ::testing::Range<std::size_t>(0, 9),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // The scene name becomes part of the test name, so it must be unique
                           // and keep to letters, digits and underscores.
                           return std::string(scenes()[info.param].name);
                         });

}  // namespace
}  // namespace plenvas::opengl
