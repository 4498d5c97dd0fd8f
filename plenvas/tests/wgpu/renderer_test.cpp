// The GPU back end's resources and frame bookkeeping, seen through its counters.

#include "wgpu_fixture.hpp"

namespace plenvas_test {
namespace {

static_assert(Renderer<WGPURenderer>);

const Color red{1, 0, 0, 1};

TEST_F(WgpuCanvas, FreshRenderer) {
  EXPECT_EQ(renderer().vertex_buffer_capacity(), 1024u);
  EXPECT_EQ(renderer().vertex_buffer().size(), 1024u);
  EXPECT_EQ(renderer().pipeline_cache().size(), 0u);
  EXPECT_FALSE(renderer().screen_stencil_texture());
  EXPECT_EQ(renderer().image_stencil_texture_count(), 0u);
  EXPECT_EQ(renderer().max_image_size(), device.limits().max_texture_dimension_2d);
  EXPECT_FALSE(renderer().screenshot());
}

TEST_F(WgpuCanvas, EmptyFrameDoesNothing) {
  auto target = make_target(8, 8);
  EXPECT_FALSE(canvas->flush_to_output(target));
  EXPECT_EQ(renderer().last_frame_stats().passes, 0u);
  EXPECT_EQ(renderer().last_frame_stats().bytes_uploaded(), 0u);
  EXPECT_FALSE(renderer().screen_stencil_texture());
}

// Vertices copied into the vertex buffer: 51 fit 1,024 bytes; 52 need the next power of two.
// Drawn in place, where the device can, the canvas's vertices are not copied and the vertex
// buffer is not needed for them.
TEST_F(WgpuCanvas, VertexBufferGrowsToPowersOfTwo) {
  auto target = make_target(8, 8);
  renderer().set_vertices_in_place(false);
  for (const auto& [count, capacity] : {std::pair{51u, 1024u}, {52u, 2048u}, {51u, 2048u}, {103u, 4096u}}) {
    VertexArray verts(count, fill_vertex(0, 0));
    triangles(verts, color_params(red));
    flush(target);
    EXPECT_EQ(renderer().vertex_buffer_capacity(), capacity) << count;
    EXPECT_EQ(renderer().vertex_buffer().size(), capacity) << count;
    EXPECT_EQ(renderer().last_frame_stats().vertex_bytes, count * 20u);
    EXPECT_FALSE(renderer().last_frame_stats().vertices_in_place);
  }

  if (!device.supports_persistent_mapping()) return;
  renderer().set_vertices_in_place(true);
  triangles(VertexArray(300, fill_vertex(0, 0)), color_params(red));
  flush(target);
  EXPECT_TRUE(renderer().last_frame_stats().vertices_in_place);
  EXPECT_EQ(renderer().last_frame_stats().vertex_bytes, 0u);
  EXPECT_EQ(renderer().vertex_buffer_capacity(), 4096u);
}

// Draws that differ only in their parameter records share a page, a bind group and a pipeline;
// with batching they share one draw call too, identical records share a slot, and nothing is
// set twice in a pass.
TEST_F(WgpuCanvas, DrawsWithTheSameStateShareOneDrawCall) {
  struct Case {
    bool batching;
    std::size_t draw_calls;
    std::size_t merged_draws;
  };
  for (const Case& c : {Case{true, 1, 2}, Case{false, 3, 0}}) {
    renderer().set_batching(c.batching);
    auto target = make_target(16, 16);
    const Params params = color_params(red);
    triangles(rect_triangles(0, 0, 8, 8), params);
    triangles(rect_triangles(8, 8, 16, 16), color_params(Color{0, 1, 0, 1}));
    triangles(rect_triangles(0, 8, 8, 16), params);
    const Picture p = flush(target);
    const WGPUFrameStats& s = renderer().last_frame_stats();
    EXPECT_EQ(s.draw_calls, c.draw_calls) << c.batching;
    EXPECT_EQ(s.merged_draws, c.merged_draws) << c.batching;
    EXPECT_EQ(s.uniform_records, 2u);
    EXPECT_EQ(s.uniform_pages, 1u);
    EXPECT_EQ(s.bind_groups_created, 1u);
    EXPECT_EQ(s.bind_group_sets, 1u);
    EXPECT_EQ(s.pipeline_sets, 1u);
    EXPECT_EQ(s.stencil_reference_sets, 1u);
    EXPECT_EQ(s.passes, 1u);
    EXPECT_EQ(s.uniform_bytes, renderer().page_stride() + 16u);
    EXPECT_TRUE(near_pixel(p.at(4, 4), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(p.at(12, 12), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(p.at(4, 12), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near_pixel(p.at(12, 4), {0, 0, 0, 0}, 0));
  }
}

// The bounds a command was recorded with stand for its vertices when the back end batches: a
// draw may not move ahead of a draw whose recorded bounds reach it, even where its vertices do
// not, unless one of that command's ranges no longer fits the vertex array. The picture is the
// same either way.
TEST_F(WgpuCanvas, BatchingGoesByTheBoundsACommandWasRecordedWith) {
  struct Case {
    const char* name;
    bool recorded;
    bool range_past_the_end;
    std::size_t draw_calls;
  };
  constexpr float inf = std::numeric_limits<float>::infinity();
  CompositeOperationState additive;
  additive.dst_rgb = additive.dst_alpha = BlendFactor::One;
  std::optional<Picture> first;
  for (const Case& c : {Case{"taken from the vertices", false, false, 2}, Case{"recorded", true, false, 3},
                        Case{"recorded, a range past the end", true, true, 2}}) {
    auto target = make_target(16, 16);
    triangles(rect_triangles(0, 0, 4, 4), color_params(red));
    Command& between = triangles(rect_triangles(8, 8, 12, 12), color_params(Color{0, 0, 1, 1}));
    between.composite_operation = additive;
    if (c.recorded) between.bounds = Bounds{-inf, -inf, inf, inf};
    if (c.range_past_the_end) between.drawables.push_back(Drawable{std::nullopt, VertexRange{1u << 20, 4}});
    triangles(rect_triangles(12, 0, 16, 4), color_params(red));
    const Picture p = flush(target);
    EXPECT_EQ(renderer().last_frame_stats().draw_calls, c.draw_calls) << c.name;
    if (!first) first = p;
    EXPECT_EQ(p.rgba, first->rgba) << c.name;
  }
}

// Records past the first page go to a second page at the next page offset, with a bind group
// of their own; the draws on one page share a draw call even where they overlap, in order.
TEST_F(WgpuCanvas, ParameterRecordsSpillIntoASecondPage) {
  auto target = make_target(4, 4);
  const std::uint32_t records = renderer().records_per_page() + 1;
  for (std::uint32_t i = 0; i < records; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(records - 1);
    triangles(rect_triangles(0, 0, 4, 4), color_params(Color{0, g, 1.0f - g, 1}));
  }
  const Picture p = flush(target);
  EXPECT_EQ(renderer().last_frame_stats().uniform_records, records);
  EXPECT_EQ(renderer().last_frame_stats().uniform_pages, 2u);
  EXPECT_EQ(renderer().last_frame_stats().bind_groups_created, 2u);
  EXPECT_EQ(renderer().last_frame_stats().draw_calls, 2u);
  EXPECT_TRUE(near_pixel(p.at(2, 2), {0, 255, 0, 255}, 0));
}

// Frames of tens of thousands of vertices, one pixel-sized rectangle per pixel in one of 300
// colours that come back far apart, then vertices no command draws, and last a command drawing
// the first rectangle's vertices again in white: every pixel shows its own colour, repeated
// colours share their record, and the reused vertices reach the GPU as a copy; the same whether
// the canvas's vertices are copied or drawn where the canvas wrote them, frame after frame. The vertex counts
// sit just below a power of two of the vertex buffer (first frame) and of the slot buffer
// (second frame), so the copy is what makes each grow.
TEST_F(WgpuCanvas, LargeFramesDrawEveryVertexWithItsOwnRecord) {
  constexpr int side = 64;
  constexpr std::size_t colours = 300;
  const auto colour_of = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(x * side + y) * 7 % colours;
    return Pixel{static_cast<int>(i % 256), static_cast<int>(i / 256 * 100 + 20), static_cast<int>(255 - i % 200), 255};
  };
  const auto params_of = [&](const Pixel& p) {
    return color_params(Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f});
  };
  const Pixel white{255, 255, 255, 255};
  struct Case {
    std::size_t canvas_vertices;
    bool in_place;
  };
  const bool mapped = device.supports_persistent_mapping();
  for (const auto [canvas_vertices, in_place] :
       {Case{26214, false}, {32766, false}, {26214, mapped}, {32766, mapped}, {26214, mapped}}) {
    SCOPED_TRACE(in_place ? "drawn in place" : "copied");
    renderer().set_vertices_in_place(in_place);
    auto target = make_target(side, side);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
        triangles(rect_triangles(fx, fy, fx + 1, fy + 1), params_of(colour_of(x, y)));
      }
    }
    add(VertexArray(canvas_vertices - canvas->verts().size(), fill_vertex(0, 0)));
    Command& again = push(CommandType{CommandType::Triangles{params_of(white)}});
    again.triangles_verts = VertexRange{0, 6};
    const Picture p = flush(target);

    const WGPUFrameStats& s = renderer().last_frame_stats();
    EXPECT_EQ(s.uniform_records, colours + 1) << canvas_vertices;
    // Drawn in place, only the copy is written out.
    EXPECT_EQ(s.vertices_in_place, in_place);
    EXPECT_EQ(s.vertex_bytes, (in_place ? 6 : canvas_vertices + 6) * sizeof(Vertex)) << canvas_vertices;
    EXPECT_EQ(s.slot_bytes, (canvas_vertices + 6) * sizeof(float)) << canvas_vertices;
    EXPECT_GE(renderer().vertex_buffer().size(), s.vertex_bytes);
    int wrong = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const Pixel expected = x == 0 && y == 0 ? white : colour_of(x, y);
        if (!near_pixel(p.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), expected, 0) &&
            ++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the frame of " << canvas_vertices << " vertices";
        }
      }
    }
    EXPECT_EQ(wrong, 0) << canvas_vertices;
  }
}

// A frame that adds more copies after the canvas's vertices than their mapped buffer has room
// for (a few thousand beyond what the canvas asked for) is drawn from a copy of all of them,
// with the same picture.
TEST_F(WgpuCanvas, InPlaceVerticesFallBackToACopyWhenAFrameAddsMore) {
  if (!device.supports_persistent_mapping()) GTEST_SKIP() << "no persistent mapping on this device";
  auto target = make_target(16, 16);
  for (const std::size_t reused : {std::size_t{3}, std::size_t{800}}) {
    clear(0, 0, 16, 16, Color{0, 0, 0, 1});
    triangles(rect_triangles(0, 0, 8, 16), color_params(red));
    // Each draws the rectangle's vertices again, from a copy of its own.
    for (std::size_t i = 0; i < reused; ++i) {
      Command& again = push(CommandType{CommandType::Triangles{color_params(Color{0, 0, 1, 1})}});
      again.triangles_verts = VertexRange{6, 6};
    }
    const Picture p = flush(target);
    EXPECT_EQ(renderer().last_frame_stats().vertices_in_place, reused == 3) << reused;
    EXPECT_TRUE(near_pixel(p.at(4, 8), {0, 0, 255, 255}, 0)) << reused;
    EXPECT_TRUE(near_pixel(p.at(12, 8), {0, 0, 0, 255}, 0)) << reused;
  }
}

// A pipeline used in frame F and never again is still cached after frame F + 255 and gone after
// frame F + 256.
TEST_F(WgpuCanvas, PipelinesAgeOutAfter256UnusedFrames) {
  auto target = make_target(4, 4);
  triangles(rect_triangles(0, 0, 4, 4), color_params(red));
  flush(target);
  ASSERT_EQ(renderer().pipeline_cache().size(), 1u);
  PipelineState key;
  key.cull_mode = gpu::CullMode::Back;
  key.blend = blend_state({});
  key.stencil = no_stencil_test;
  key.shader_type = ShaderType::FillColor;
  key.scissored = false;  // the paint has no scissor
  ASSERT_TRUE(renderer().pipeline_cache().contains(key));

  for (int frame = 1; frame <= 255; ++frame) {
    set_target(RenderTarget::screen());  // a frame without draws
    ASSERT_TRUE(canvas->flush_to_output(target));
  }
  // The count includes the end of frame F itself.
  EXPECT_EQ(renderer().pipeline_cache().frames_unused(key), 256u);
  set_target(RenderTarget::screen());
  canvas->flush_to_output(target);
  EXPECT_FALSE(renderer().pipeline_cache().contains(key));

  // Built again on demand.
  triangles(rect_triangles(0, 0, 4, 4), color_params(red));
  const Picture p = flush(target);
  EXPECT_TRUE(renderer().pipeline_cache().contains(key));
  EXPECT_EQ(renderer().pipeline_cache().builds(), 2u);
  EXPECT_TRUE(near_pixel(p.at(1, 1), {255, 0, 0, 255}, 0));
}

TEST_F(WgpuCanvas, ScreenStencilFollowsTheOutputSize) {
  auto small = make_target(8, 8);
  auto other_small = make_target(8, 8);
  auto large = make_target(16, 8);
  auto frame = [&](gpu::Texture& target) {
    clear(0, 0, 4, 4, red);
    flush(target);
    return *renderer().screen_stencil_texture();
  };
  const gpu::Texture first = frame(small);
  EXPECT_EQ(first.width(), 8u);
  EXPECT_EQ(first.format(), gpu::TextureFormat::Stencil8);
  EXPECT_EQ(frame(other_small), first);
  const gpu::Texture resized = frame(large);
  EXPECT_NE(resized, first);
  EXPECT_EQ(resized.width(), 16u);
  EXPECT_EQ(renderer().view_size(), (std::array<float, 2>{16, 8}));
}

// Images get a stencil attachment the first time they are a target; deleting the image drops
// it, and deleting an image that never was a target changes nothing.
TEST_F(WgpuCanvas, ImageStencilTexturesLiveWithTheirImages) {
  auto target = make_target(8, 8);
  const ImageId drawn = alloc_image(8, 4);
  const ImageId plain = alloc_image(8, 4);
  set_target(RenderTarget::of_image(drawn));
  clear(0, 0, 8, 4, red);
  set_target(RenderTarget::screen());
  flush(target);
  ASSERT_EQ(renderer().image_stencil_texture_count(), 1u);
  const gpu::Texture* stencil = renderer().image_stencil_texture(canvas->images().get(drawn)->texture.texture);
  ASSERT_NE(stencil, nullptr);
  EXPECT_EQ(stencil->width(), 8u);
  EXPECT_EQ(stencil->height(), 4u);
  canvas->images().remove(renderer(), plain);
  EXPECT_EQ(renderer().image_stencil_texture_count(), 1u);
  canvas->images().remove(renderer(), drawn);
  EXPECT_EQ(renderer().image_stencil_texture_count(), 0u);
}

// Draws after a switch to an image that is gone land nowhere, not on the previous target.
TEST_F(WgpuCanvas, DrawsForADeletedTargetImageAreDropped) {
  auto target = make_target(8, 8);
  const ImageId gone = alloc_image(8, 8);
  canvas->images().remove(renderer(), gone);
  clear(0, 0, 8, 8, red);
  set_target(RenderTarget::of_image(gone));
  clear(0, 0, 8, 8, Color{0, 0, 1, 1});
  Command& blur = push(CommandType{CommandType::RenderFilteredImage{gone, ImageFilter{1.0f}}});
  blur.image = gone;
  blur.triangles_verts = add(rect_triangles(0, 0, 8, 8));
  set_target(RenderTarget::screen());
  triangles(rect_triangles(0, 0, 4, 4), color_params(Color{0, 1, 0, 1}));
  const Picture p = flush(target);
  EXPECT_TRUE(near_pixel(p.at(6, 6), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near_pixel(p.at(1, 1), {0, 255, 0, 255}, 0));
  EXPECT_EQ(renderer().last_frame_stats().draw_calls, 2u);
}

// With the depth buffer, stencil attachments carry depth; mode 2 writes, mode 1 only tests.
TEST_F(WgpuCanvas, DepthBufferModes) {
  canvas.emplace(WGPURenderer(device, queue).with_depth_buffer());
  auto target = make_target(8, 8);
  auto at_depth = [](float z) {
    auto verts = rect_triangles(0, 0, 8, 8);
    for (auto& v : verts) v.z = z;
    return verts;
  };
  clear(0, 0, 8, 8, Color{0, 0, 0, 1});  // depth 1.0 everywhere
  triangles(at_depth(0.5f), color_params(red)).depth_mode = DepthMode::TestAndWrite;
  triangles(at_depth(0.7f), color_params(Color{0, 0, 1, 1})).depth_mode = DepthMode::Test;  // behind: hidden
  triangles(at_depth(0.3f), color_params(Color{0, 1, 0, 1})).depth_mode = DepthMode::Test;  // in front, not written
  const Picture first = flush(target);
  EXPECT_TRUE(near_pixel(first.at(4, 4), {0, 255, 0, 255}, 0));
  EXPECT_EQ(renderer().screen_stencil_texture()->format(), gpu::TextureFormat::Depth24PlusStencil8);

  // The depth is still 0.5: a draw at 0.4 passes the test, so 0.3 was not written.
  triangles(at_depth(0.4f), color_params(Color{1, 1, 1, 1})).depth_mode = DepthMode::Test;
  triangles(at_depth(0.6f), color_params(red)).depth_mode = DepthMode::Test;
  const Picture second = flush(target);
  EXPECT_TRUE(near_pixel(second.at(4, 4), {255, 255, 255, 255}, 0));
}

TEST_F(WgpuCanvas, ScreenshotReadsTheLastOutput) {
  auto target = make_target(6, 3);
  clear(0, 0, 6, 3, Color{0, 0, 1, 1});
  clear(0, 0, 2, 1, red);
  flush(target);
  auto shot = renderer().screenshot();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 6u);
  EXPECT_EQ(shot->height, 3u);
  ASSERT_EQ(shot->pixels.size(), 6u * 3u * 4u);
  EXPECT_EQ(shot->pixels[0], 255);
  EXPECT_EQ(shot->pixels[(2 * 6 + 5) * 4 + 2], 255);
}

TEST_F(WgpuCanvas, OutputDescription) {
  auto target = make_target(4, 2, gpu::TextureFormat::Bgra8Unorm);
  const WGPURenderOutput out = WGPURenderOutput::from(target);
  EXPECT_EQ(out.width, 4u);
  EXPECT_EQ(out.height, 2u);
  EXPECT_EQ(out.format, gpu::TextureFormat::Bgra8Unorm);
  EXPECT_EQ(out.debug_string(), "WGPURenderOutput { width: 4, height: 2, format: bgra8unorm, view: .. }");
}

}  // namespace
}  // namespace plenvas_test
