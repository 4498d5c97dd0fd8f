/*
 * Checks what a canvas records and what it keeps between frames, by running it on a back end that
 * logs what it is handed. Calls on the canvas append commands and vertices, a command names its
 * vertices by a range, and a flush moves both lists to the renderer, whose log the tests then
 * read. The state stack, the current render target and the image store outlast a flush, so several
 * tests depend on the order of their steps. A second, counting back end covers image deletion when
 * a canvas is destroyed or moved.
 */
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

// Fails at compile time, before the template errors of `Canvas` would, when `Void` no longer meets
// the concept.
static_assert(Renderer<Void>);

using TestCanvas = Canvas<Void>;

// Null for a command of any other type, so callers test the pointer before using it. It points
// into the command itself and is good only while that command stays in place, not across calls
// that may grow or clear the list.
const RenderTarget* target_of(const Command& cmd) {
  const auto* set = std::get_if<CommandType::SetRenderTarget>(&cmd.cmd_type.value);
  return set ? &set->target : nullptr;
}

TEST(Canvas, StartsEmpty) {
  TestCanvas canvas{Void{}};
  EXPECT_EQ(canvas.state_count(), 1u);
  EXPECT_EQ(canvas.state(), State{});
  EXPECT_TRUE(canvas.commands().empty());
  // Lower bounds, because a vector may reserve more than it was asked for.
  EXPECT_GE(canvas.commands().capacity(), 64u);
  EXPECT_GE(canvas.verts().capacity(), 256u);
  EXPECT_EQ(canvas.width(), 0u);
  EXPECT_EQ(canvas.fringe_width(), 1.0f);
  EXPECT_EQ(canvas.tess_tol(), 0.25f);
  EXPECT_EQ(canvas.dist_tol(), 0.01f);
}

TEST(Canvas, StateStack) {
  TestCanvas canvas{Void{}};
  canvas.translate({10, 20});
  canvas.state().alpha = 0.5f;
  canvas.save();
  EXPECT_EQ(canvas.state_count(), 2u);
  canvas.scale({2, 3});
  // The scale acts before the translation already there, so the offset stays (10, 20) instead of
  // becoming (20, 60).
  EXPECT_EQ(canvas.state().transform, (Transform2D{2, 0, 0, 3, 10, 20}));
  EXPECT_EQ(canvas.state().alpha, 0.5f);  // the copy keeps what was set
  canvas.restore();
  EXPECT_EQ(canvas.state().transform, Transform2D::translation(10, 20));

  // translate and scale apply before the current transform.
  canvas.scale({2, 2});
  canvas.translate({1, 1});
  // The point runs through the newest call first: (0, 0) moves to (1, 1), doubles to (2, 2), then
  // shifts by (10, 20) to (12, 22).
  EXPECT_EQ(canvas.state().transform.transform_point({0, 0}), (Float2{12, 22}));

  canvas.save();
  // Reset touches the top state only: the count stays at 2 and the restore below brings back the
  // saved alpha of 0.5.
  canvas.reset();
  EXPECT_EQ(canvas.state(), State{});
  EXPECT_EQ(canvas.state_count(), 2u);
  canvas.restore();
  EXPECT_EQ(canvas.state().alpha, 0.5f);

  // The last state is reset, not popped.
  canvas.scissor(
      {
          0,
          0,
      },
      {10, 10});
  // Only one state is left here, still carrying alpha, transform and scissor. Restoring must bring
  // back the defaults yet keep the stack non-empty, since `state()` needs an entry to return.
  canvas.restore();
  EXPECT_EQ(canvas.state_count(), 1u);
  EXPECT_EQ(canvas.state(), State{});
  canvas.restore();
  EXPECT_EQ(canvas.state_count(), 1u);
}

TEST(Canvas, Scissor) {
  TestCanvas canvas{Void{}};
  canvas.translate({100, 50});
  canvas.scissor({10, 20}, {-30, 40});
  const Scissor& s = canvas.state().scissor;
  // The extent is half the size, and a negative width counts as 0: (-30, 40) gives (0, 20). The
  // transform holds the centre, (10 + 0, 20 + 20) moved by (100, 50), which is (110, 90). Taking
  // the extent off again gives the rectangle's corner (110, 70).
  EXPECT_EQ(s.extent, (Float2{0, 20}));
  EXPECT_EQ(s.transform, Transform2D::translation(110, 90));
  EXPECT_EQ(s.as_rect(800, 600), (Rect{110, 70, 0, 40}));

  canvas.scissor({0, 0}, {8, 6});  // replaces, no intersection
  EXPECT_EQ(canvas.state().scissor.extent, (Float2{4, 3}));
  EXPECT_EQ(canvas.state().scissor.as_rect(800, 600), (Rect{100, 50, 8, 6}));

  canvas.reset();
  // With no scissor set, the rectangle is the whole area passed in.
  EXPECT_EQ(canvas.state().scissor.as_rect(800, 600), (Rect{0, 0, 800, 600}));
  canvas.state().transform = Transform2D::rotation(0.3f);
  canvas.scissor({0, 0}, {8, 6});
  // A rotated scissor is no axis-aligned rectangle, so there is none to return.
  EXPECT_FALSE(canvas.state().scissor.as_rect(800, 600).has_value());
}

TEST(Canvas, SetSizeAndRenderTargets) {
  TestCanvas canvas{Void{}};
  canvas.set_size(1280, 720, 2.0f);
  // Repeated on purpose: `set_size` records a screen target command even when nothing changed,
  // unlike `set_render_target` below, which skips a target that is already current.
  canvas.set_size(1280, 720, 2.0f);
  ASSERT_EQ(canvas.commands().size(), 2u);
  for (const Command& cmd : canvas.commands()) {
    ASSERT_TRUE(target_of(cmd) && target_of(cmd)->is_screen());
    EXPECT_EQ(cmd.cmd_type.tag(), 0);
  }
  // The fringe width and both tolerances are their starting values divided by the pixel ratio: 1 /
  // 2, 0.25 / 2 and 0.01 / 2.
  EXPECT_EQ(canvas.fringe_width(), 0.5f);
  EXPECT_EQ(canvas.tess_tol(), 0.125f);
  EXPECT_EQ(canvas.dist_tol(), 0.005f);
  EXPECT_EQ(canvas.width(), 1280u);
  EXPECT_EQ(canvas.renderer().log().sizes.size(), 2u);

  canvas.set_render_target(RenderTarget::screen());
  EXPECT_EQ(canvas.commands().size(), 2u);

  const ImageId image = *canvas.images().alloc(canvas.renderer(), {64, 32, {}, PixelFormat::Rgba8});
  canvas.set_render_target(RenderTarget::of_image(image));
  canvas.set_render_target(RenderTarget::of_image(image));
  ASSERT_EQ(canvas.commands().size(), 3u);
  EXPECT_EQ(*target_of(canvas.commands()[2]), RenderTarget::of_image(image));
  EXPECT_EQ(canvas.width(), 64u);
  EXPECT_EQ(canvas.height(), 32u);

  // A resize while drawing into an image switches to the screen, and the canvas knows it.
  canvas.set_size(640, 480, 1.0f);
  EXPECT_TRUE(canvas.current_render_target().is_screen());
  EXPECT_EQ(canvas.width(), 640u);
  canvas.set_render_target(RenderTarget::of_image(image));
  // Three commands before the resize, one from it and one for going back to the image. Had the
  // canvas still thought the image current, the last call would have been skipped and the count
  // would be 4.
  EXPECT_EQ(canvas.commands().size(), 5u);

  canvas.images().remove(canvas.renderer(), image);
  // The removed image is still the current target; its size then reads as 0 by 0 rather than the
  // last known 64 by 32.
  EXPECT_EQ(canvas.width(), 0u);
  EXPECT_EQ(canvas.height(), 0u);
}

// The new size is taken and the command recorded all the same; only the ratio and the values
// derived from it stay. The first call sets 2 so that a kept ratio can be told from a fall back to
// 1.
TEST(Canvas, SetSizeIgnoresUnusableRatios) {
  for (float dpr : {0.0f, -1.0f, NAN, INFINITY}) {
    TestCanvas canvas{Void{}};
    canvas.set_size(100, 100, 2.0f);
    canvas.set_size(200, 100, dpr);
    EXPECT_EQ(canvas.width(), 200u) << dpr;
    EXPECT_EQ(canvas.device_px_ratio(), 2.0f) << dpr;
    EXPECT_EQ(canvas.fringe_width(), 0.5f) << dpr;
    EXPECT_EQ(canvas.tess_tol(), 0.125f) << dpr;
    EXPECT_EQ(canvas.commands().size(), 2u) << dpr;
  }
}

TEST(Canvas, ClearRectIgnoresTransformAndScissor) {
  TestCanvas canvas{Void{}};
  canvas.state().transform = Transform2D::rotation(0.5f).then(Transform2D::translation(7, 9));
  canvas.scissor({0, 0}, {2, 2});
  canvas.translate({1, 1});  // leaves some vertices before the clear
  // One vertex ahead of the clear makes its range start at 1, which shows that ranges count from
  // the start of the shared vertex list.
  const VertexArray before{Vertex(1, 2, 0, 0)};
  canvas.render_triangles(before, Transform2D::identity(), {PaintFlavor::Color{}}, GlyphTexture::none());

  canvas.clear_rect({10, 20}, {30, 40}, {0.1f, 0.2f, 0.3f, 0.4f});
  ASSERT_EQ(canvas.commands().size(), 2u);
  const Command& cmd = canvas.commands()[1];
  EXPECT_EQ(std::get<CommandType::ClearRect>(cmd.cmd_type.value).color, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(cmd.cmd_type.tag(), 1);
  EXPECT_EQ(canvas.commands()[0].cmd_type.tag(), 6);
  EXPECT_EQ(cmd.depth_mode, DepthMode::Overwrite);
  EXPECT_EQ(cmd.triangles_verts, (VertexRange{1, 6}));
  // Two triangles over the rectangle from (10, 20) to (10 + 30, 20 + 40), in plain target
  // coordinates: the rotation and translation set above must not show in them.
  const std::vector<Float2> corners{{10, 20}, {40, 60}, {40, 20}, {10, 20}, {10, 60}, {40, 60}};
  ASSERT_EQ(canvas.verts().size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) {
    const Vertex& v = canvas.verts()[1 + i];
    EXPECT_EQ((Float2{v.x, v.y}), corners[i]) << i;
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 0.0f);
  }
}

TEST(Canvas, RenderTriangles) {
  TestCanvas canvas{Void{}};
  canvas.scissor({0, 0}, {100, 50});
  canvas.state().depth = 0.25f;
  canvas.state().depth_mode = DepthMode::Test;
  const ImageId atlas = *canvas.images().alloc(canvas.renderer(), {512, 512, ImageFlags::NEAREST, PixelFormat::Rgba8});
  const VertexArray quad{Vertex(0, 0, 0, 0), Vertex(4, 0, 1, 0), Vertex(4, 4, 1, 1)};
  canvas.render_triangles(quad, Transform2D::identity(), {PaintFlavor::Color{{1, 1, 1, 0.5f}}},
                          GlyphTexture::alpha_mask(atlas));
  ASSERT_EQ(canvas.commands().size(), 1u);
  const Command& cmd = canvas.commands()[0];
  const Params& p = std::get<CommandType::Triangles>(cmd.cmd_type.value).params;
  EXPECT_EQ(p.glyph_texture_type, 1);
  // The colour is premultiplied: white at alpha 0.5 becomes 0.5 in all four channels.
  EXPECT_EQ(p.inner_col, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));  // alpha not multiplied again
  EXPECT_EQ(p.scissor_ext, (std::array<float, 2>{50, 25}));
  EXPECT_EQ(p.stroke_mult, 1.0f);
  EXPECT_EQ(cmd.glyph_texture, GlyphTexture::alpha_mask(atlas));
  EXPECT_EQ(cmd.depth_mode, DepthMode::Test);
  EXPECT_FALSE(cmd.image.has_value());
  EXPECT_EQ(cmd.triangles_verts, (VertexRange{0, 3}));
  ASSERT_EQ(canvas.verts().size(), 3u);
  EXPECT_EQ(canvas.verts()[2].x, 4.0f);
  // The depth of the state is written into z of the copied vertices.
  for (const Vertex& v : canvas.verts()) EXPECT_EQ(v.z, 0.25f);

  // Image paints and multi-stop gradients attach their image.
  const Paint image = Paint::image_tint(atlas, {0, 0}, {4, 4}, 0.0f, {1, 1, 1, 1});
  canvas.render_triangles(quad, Transform2D::identity(), image.flavor, GlyphTexture::none());
  EXPECT_EQ(canvas.commands()[1].image, atlas);
  const PaintFlavor gradient{
      PaintFlavor::LinearGradient{{0, 0}, {4, 0}, MultiStopGradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}})}};
  canvas.render_triangles(quad, Transform2D::identity(), gradient, GlyphTexture::none());
  ASSERT_TRUE(canvas.commands()[2].image.has_value());
  // The gradient's colours are drawn from a strip image, made in the canvas's own store and 256
  // pixels wide.
  EXPECT_EQ(canvas.images().get(*canvas.commands()[2].image)->info.width, 256u);

  // A strip that cannot be made leaves the command without an image; it is still recorded.
  canvas.renderer().fail_next_alloc(ErrorKind(ErrorKind::GeneralError, "no memory"));
  // The stops must differ from those of the gradient above. The same stops would find the strip
  // already made, no allocation would happen and the prepared failure would go unused.
  const PaintFlavor other{PaintFlavor::LinearGradient{{0, 0}, {4, 0}, MultiStopGradient({{0, {0, 1, 0, 1}}})}};
  canvas.render_triangles(quad, Transform2D::identity(), other, GlyphTexture::none());
  ASSERT_EQ(canvas.commands().size(), 4u);
  EXPECT_FALSE(canvas.commands()[3].image.has_value());
}

TEST(Canvas, FlushHandsOverTheFrameAndStartsAnew) {
  TestCanvas canvas{Void{}};
  Void::Output output;
  canvas.set_size(100, 100, 1.0f);
  canvas.clear_rect({0, 0}, {100, 100}, {0, 0, 0, 1});
  const std::size_t capacity = canvas.verts().capacity();

  EXPECT_EQ(canvas.flush_to_output(output), std::optional<std::size_t>(2));
  // A reference to the log's list, so the second flush shows up in it as well.
  const auto& frames = canvas.renderer().log().frames;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].commands.size(), 2u);
  EXPECT_EQ(frames[0].verts.size(), 6u);
  EXPECT_TRUE(canvas.commands().empty());
  EXPECT_TRUE(canvas.verts().empty());
  // The vertex buffer keeps its memory, so the next frame can fill it without growing it again.
  EXPECT_EQ(canvas.verts().capacity(), capacity);

  // An empty frame yields no command buffer, but it still reaches the renderer and is logged.
  EXPECT_EQ(canvas.flush_to_output(output), std::nullopt);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[1].commands.empty());
}

// A strip lives on as long as each frame uses it. Four draws over two frames share one allocation,
// and the first flush of a frame without the gradient deletes it.
TEST(Canvas, GradientStripLifetimeOverFrames) {
  TestCanvas canvas{Void{}};
  Void::Output output;
  const VertexArray tri{Vertex(0, 0, 0, 0), Vertex(1, 0, 0, 0), Vertex(0, 1, 0, 0)};
  const PaintFlavor gradient{
      PaintFlavor::RadialGradient{{0, 0}, 0, 1, MultiStopGradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}})}};

  for (int frame = 1; frame <= 2; ++frame) {
    canvas.render_triangles(tri, Transform2D::identity(), gradient, GlyphTexture::none());
    canvas.render_triangles(tri, Transform2D::identity(), gradient, GlyphTexture::none());
    canvas.flush_to_output(output);
  }
  const Void::Log& log = canvas.renderer().log();
  EXPECT_EQ(log.allocs, 1u);
  EXPECT_TRUE(log.deleted.empty());
  EXPECT_EQ(log.frames[1].live_images, 1u);

  canvas.flush_to_output(output);  // frame 3 draws nothing with it
  EXPECT_EQ(log.deleted.size(), 1u);
  EXPECT_EQ(canvas.images().size(), 0u);
}

// A discarded frame reaches no back end, and leaves nothing behind that a shown frame would have
// cleared: many discarded frames keep one gradient strip at most and no vertices.
TEST(Canvas, DiscardedFramesDrawNothingAndLeaveNothing) {
  TestCanvas canvas{Void{}};
  const VertexArray tri{Vertex(0, 0, 0, 0), Vertex(1, 0, 0, 0), Vertex(0, 1, 0, 0)};
  const PaintFlavor gradient{
      PaintFlavor::RadialGradient{{0, 0}, 0, 1, MultiStopGradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}})}};
  canvas.set_size(100, 100, 1.0f);
  for (int frame = 0; frame < 100; ++frame) {
    canvas.clear_rect({0, 0}, {100, 100}, {0, 0, 0, 1});
    canvas.render_triangles(tri, Transform2D::identity(), gradient, GlyphTexture::none());
    canvas.discard_frame();
    EXPECT_TRUE(canvas.commands().empty());
    EXPECT_TRUE(canvas.verts().empty());
    // Ending a frame by discarding must age the strips just as a flush does; the draws of later
    // rounds then reuse the one strip instead of adding more.
    EXPECT_LE(canvas.images().size(), 1u);
  }
  EXPECT_TRUE(canvas.renderer().log().frames.empty());
  canvas.discard_frame();  // a frame without the gradient lets its strip go
  EXPECT_EQ(canvas.images().size(), 0u);
}

// A back end that only counts, to see what the canvas does when it goes away.
struct CountingBackend {
  using Image = int;
  struct Output {};
  using CommandBuffer = int;
  // Points at a counter outside the canvas, which owns its back end by value; the count can so be
  // read after both are gone. The counter must outlive the canvas.
  int* deletes;

  std::optional<int> render(Output&, ImageStore<int>&, std::span<const Vertex>, std::vector<Command>) { return 0; }
  // All images get the same handle, which is enough because the tests count deletions and never
  // compare handles.
  std::expected<int, ErrorKind> alloc_image(const ImageInfo&) { return 1; }
  std::expected<void, ErrorKind> update_image(int&, const ImageSource&, std::size_t, std::size_t) { return {}; }
  void delete_image(int, ImageId) { ++*deletes; }
  std::size_t max_image_size() const { return 1; }
  void set_size(std::uint32_t, std::uint32_t, float) {}
  std::expected<RgbaImage, ErrorKind> screenshot() { return RgbaImage{}; }
};

// The inner blocks end the canvas's life before the count is read, as the deletions happen in its
// destructor.
TEST(Canvas, DroppingDeletesEveryImage) {
  int deletes = 0;
  {
    Canvas<CountingBackend> canvas{CountingBackend{&deletes}};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(canvas.images().alloc(canvas.renderer(), {1, 1, {}, PixelFormat::Gray8}));
  }
  EXPECT_EQ(deletes, 3);

  deletes = 0;
  {
    Canvas<CountingBackend> first{CountingBackend{&deletes}};
    ASSERT_TRUE(first.images().alloc(first.renderer(), {1, 1, {}, PixelFormat::Gray8}));
    // Both canvases are destroyed at the end of the block. The moved-from one must no longer hold
    // the image, or the count would be 2 instead of 1.
    Canvas<CountingBackend> second = std::move(first);
    EXPECT_EQ(second.images().size(), 1u);
  }
  EXPECT_EQ(deletes, 1);
}

}  // namespace
}  // namespace plenvas
