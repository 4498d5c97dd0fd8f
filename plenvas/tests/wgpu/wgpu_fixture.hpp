/*
 * Gives each GPU test a device of its own, with validation on, and records frames straight into
 * the canvas's lists. The geometry builders return plain vertex arrays; the command helpers append
 * these to the canvas's vertex array and push a command that refers to them by range, so a test
 * chooses exact vertices and parameters without tessellating a path. Recorded commands are drawn
 * at flush, which submits the frame and returns the target's pixels as a Picture to compare with
 * near_pixel. Errors the device reports are gathered along the way and fail the test at tear-down.
 */
#pragma once
// A headless device with a canvas on the GPU back end, and hand-made geometry wound the way the
// tessellation hands it over (counter-clockwise as the canvas shows it).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/wgpu.hpp"

namespace plenvas_test {

using namespace plenvas;

using Pixel = std::array<int, 4>;

// The tolerance is inclusive and applies to each channel alone: with 3, a channel of 250 matches
// 253 but not 254. Channels are ints, so the difference can go below zero without wrapping.
inline ::testing::AssertionResult near_pixel(const Pixel& actual, const Pixel& expected, int tolerance = 1) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(actual[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3] << ") expected ("
             << expected[0] << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ") ±" << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  Pixel at(std::uint32_t x, std::uint32_t y) const {
    // Rows are tightly packed, four bytes a pixel: (5, 2) in a picture 6 wide starts at byte (2 *
    // 6 + 5) * 4 = 68. There is no range check, so x and y must lie inside the picture.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

inline constexpr float no_threshold = -1.0f;

// Fill vertices carry the coverage coordinates (0.5, 1): the stroke mask is 1 there.
inline Vertex fill_vertex(float x, float y) { return Vertex(x, y, 0.5f, 1.0f); }

class WgpuCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::InstanceDescriptor descriptor;
    descriptor.backend = gpu::Backend::Headless;
    descriptor.validation = true;
    auto instance = gpu::Instance::create(descriptor);
    // Without a headless instance the test is skipped, not failed; once there is one, a missing
    // adapter or device is a failure.
    if (!instance) GTEST_SKIP() << instance.error().message;
    auto adapter = instance->request_adapter({});
    ASSERT_TRUE(adapter) << adapter.error().message;
    auto made = adapter->request_device({});
    ASSERT_TRUE(made) << made.error().message;
    device = *made;
    queue = device.queue();
    device.on_uncaptured_error([this](gpu::ErrorKind, std::string_view message) { errors.emplace_back(message); });
    canvas.emplace(WGPURenderer(device, queue));
  }

  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp skipped or failed, when there may be no device to
    // ask.
    if (!device) return;
    // The canvas goes first, so that errors raised while its resources are released are still
    // counted below.
    canvas.reset();
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    EXPECT_EQ(device.error_count(), 0u) << all;
  }

  WGPURenderer& renderer() { return canvas->renderer(); }

  gpu::Texture make_target(std::uint32_t width, std::uint32_t height,
                           gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm) {
    gpu::TextureDescriptor d;
    d.label = "test target";
    d.size = {width, height, 1};
    d.format = format;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
    return device.create_texture(d);
  }

  // Renders the recorded frame into `target`, submits it and reads the target back.
  Picture flush(gpu::Texture& target) {
    auto buffer = canvas->flush_to_output(target);
    // A frame without commands yields no buffer; nothing is submitted then, and the target is read
    // as it stands.
    if (buffer) queue.submit({*buffer});
    return read(target);
  }

  Picture read(const gpu::Texture& texture) { return {texture.width(), texture.height(), queue.read_rgba(texture)}; }

  // The image must still exist: the store returns null for one that was removed.
  Picture read_image(ImageId id) { return read(canvas->images().get(id)->texture.texture); }

  ImageId alloc_image(std::size_t width, std::size_t height, PixelFormat format = PixelFormat::Rgba8,
                      ImageFlags flags = {}) {
    auto id = canvas->images().alloc(renderer(), ImageInfo{width, height, flags, format});
    EXPECT_TRUE(id);
    return *id;
  }

  // ---- parameters ----

  Params paint_params(const PaintFlavor& paint, const Scissor& scissor = {}, float stroke_width = 1.0f,
                      float threshold = no_threshold) {
    return Params::make(canvas->images(), Transform2D::identity(), paint, 0, scissor, stroke_width, 1.0f, threshold);
  }
  Params color_params(Color color, const Scissor& scissor = {}) {
    return paint_params(PaintFlavor{PaintFlavor::Color{color}}, scissor);
  }

  // ---- vertices ----

  VertexRange add(const VertexArray& verts) {
    auto& all = canvas->verts();
    // The start is taken before the insertion, so it is the index of the first appended vertex.
    // Ranges are indices, not pointers, and stay right when the array grows.
    VertexRange range{all.size(), verts.size()};
    all.insert(all.end(), verts.begin(), verts.end());
    return range;
  }

  // Two triangles of a rectangle.
  static VertexArray rect_triangles(float x0, float y0, float x1, float y1) {
    // Both triangles go round the same way, counter-clockwise with y pointing down; swapping two
    // corners would turn one into a back face, which pipelines with back-face culling drop.
    return {fill_vertex(x0, y0), fill_vertex(x0, y1), fill_vertex(x1, y1),
            fill_vertex(x0, y0), fill_vertex(x1, y1), fill_vertex(x1, y0)};
  }

  // The rectangle as a strip of four vertices.
  static VertexArray rect_strip(float x0, float y0, float x1, float y1, float u0 = 0.5f, float u1 = 0.5f) {
    // u0 belongs to the y0 edge and u1 to the y1 edge, so different values make a ramp down the
    // rectangle, not across it.
    return {Vertex(x0, y0, u0, 1.0f), Vertex(x0, y1, u1, 1.0f), Vertex(x1, y0, u0, 1.0f), Vertex(x1, y1, u1, 1.0f)};
  }

  // A one-pixel anti-aliasing fringe around the rectangle as one strip: full coverage half a
  // pixel inside the edge, none half a pixel outside.
  static VertexArray rect_fringe(float x0, float y0, float x1, float y1) {
    // The first corner is repeated at the end to close the ring, which makes ten vertices.
    const std::array<std::array<float, 2>, 5> corners = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
    const std::array<std::array<float, 2>, 5> outward = {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}}};
    VertexArray strip;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const auto [x, y] = corners[i];
      const auto [dx, dy] = outward[i];
      // The corner at (4.5, 4.5) gives an inner vertex at (5, 5) and an outer one at (4, 4), so a
      // fill starting at 5 meets the fringe without a gap.
      strip.emplace_back(x - 0.5f * dx, y - 0.5f * dy, 0.5f, 1.0f);
      strip.emplace_back(x + 0.5f * dx, y + 0.5f * dy, 0.0f, 1.0f);
    }
    return strip;
  }

  // A stroke band along an axis-aligned segment: coverage u runs 0 → 1 across the band.
  static VertexArray band(float x0, float y0, float x1, float y1, float half_width) {
    // Any segment that is not exactly horizontal is taken as vertical. Pass the end with the
    // smaller coordinate first, or the winding turns over.
    if (y0 == y1) {
      return {Vertex(x0, y0 - half_width, 0.0f, 1.0f), Vertex(x0, y0 + half_width, 1.0f, 1.0f),
              Vertex(x1, y0 - half_width, 0.0f, 1.0f), Vertex(x1, y0 + half_width, 1.0f, 1.0f)};
    }
    // The right side comes first here to keep the band counter-clockwise: x = 48 with half width
    // 3.5 starts at 51.5, then 44.5.
    return {Vertex(x0 + half_width, y0, 1.0f, 1.0f), Vertex(x0 - half_width, y0, 0.0f, 1.0f),
            Vertex(x1 + half_width, y1, 1.0f, 1.0f), Vertex(x1 - half_width, y1, 0.0f, 1.0f)};
  }

  // Strips joined by repeating the last vertex of one and the first of the next.
  static VertexArray join_strips(const std::vector<VertexArray>& strips) {
    VertexArray out;
    for (const auto& s : strips) {
      // The two repeated vertices make only triangles without area. They also keep the count even
      // when each strip has an even count, so the next strip keeps its winding: three bands of
      // four give 4 + 2 + 4 + 2 + 4 = 16. Strips after the first must not be empty.
      if (!out.empty()) {
        out.push_back(out.back());
        out.push_back(s.front());
      }
      out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  }

  // ---- commands ----

  Command& push(CommandType type) { return canvas->commands().emplace_back(std::move(type)); }

  void set_target(RenderTarget target) { push(CommandType{CommandType::SetRenderTarget{target}}); }

  void clear(float x, float y, float w, float h, Color color) { canvas->clear_rect({x, y}, {w, h}, color); }

  Command& convex_fill(const VertexArray& fill, const VertexArray& fringe, const Params& params) {
    Drawable d;
    // An empty list leaves its range unset instead of recording a range of length zero.
    if (!fill.empty()) d.fill_verts = add(fill);
    if (!fringe.empty()) d.stroke_verts = add(fringe);
    Command& cmd = push(CommandType{CommandType::ConvexFill{params}});
    cmd.drawables.push_back(d);
    return cmd;
  }

  Command& concave_fill(const VertexArray& fill, const VertexArray& fringe, const VertexArray& cover,
                        const Params& params, FillRule rule) {
    Drawable d;
    if (!fill.empty()) d.fill_verts = add(fill);
    if (!fringe.empty()) d.stroke_verts = add(fringe);
    // The stencil pass takes a copy of the paint's record with only the shader type changed, so
    // scissor and stroke settings agree in both.
    Params stencil = params;
    stencil.shader_type = ShaderType::Stencil;
    Command& cmd = push(CommandType{CommandType::ConcaveFill{stencil, params}});
    cmd.drawables.push_back(d);
    cmd.fill_rule = rule;
    if (!cover.empty()) cmd.triangles_verts = add(cover);
    return cmd;
  }

  Command& stroke(const VertexArray& strip, const Params& params) {
    Command& cmd = push(CommandType{CommandType::Stroke{params}});
    cmd.drawables.push_back(Drawable{std::nullopt, add(strip)});
    return cmd;
  }

  Command& stencil_stroke(const VertexArray& strip, const Params& first, const Params& second) {
    Command& cmd = push(CommandType{CommandType::StencilStroke{first, second}});
    cmd.drawables.push_back(Drawable{std::nullopt, add(strip)});
    return cmd;
  }

  Command& triangles(const VertexArray& verts, const Params& params) {
    Command& cmd = push(CommandType{CommandType::Triangles{params}});
    // Adding vertices after the push is fine, as add leaves the command list alone and the
    // reference stays valid.
    cmd.triangles_verts = add(verts);
    return cmd;
  }

  // Paints `color` wherever the stencil is 0: a concave fill whose fringe pass covers the target.
  void paint_where_stencil_zero(float width, float height, Color color) {
    concave_fill({}, rect_strip(0, 0, width, height), {}, color_params(color), FillRule::NonZero);
  }

  gpu::Device device;
  gpu::Queue queue;
  // Optional so that SetUp can build it late, a test can replace it with one on another renderer,
  // and TearDown can destroy it before the error check.
  std::optional<Canvas<WGPURenderer>> canvas;
  std::vector<std::string> errors;
};

// A five-pointed star drawn as one self-crossing contour: its centre is wound twice.
inline std::vector<std::array<float, 2>> star_points(float cx, float cy, float radius) {
  std::vector<std::array<float, 2>> points;
  for (int k = 0; k < 5; ++k) {
    // Each step skips a point, and five steps of 144° make 720°, two full turns. Around (70, 32)
    // with radius 26 the first point is the top one, (70, 6), and the second lies at the lower
    // left, near (54.7, 53).
    const float angle = -1.5707964f - 2.5132742f * static_cast<float>(k);  // −90° − 144°·k: on screen, anticlockwise
    points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return points;
}

// Fan triangles of a contour as a list, the way concave fills hand their contour over.
inline VertexArray fan(const std::vector<std::array<float, 2>>& points) {
  VertexArray out;
  // n points give n − 2 triangles, all sharing the first point: the star's five make three, or
  // nine vertices. Writing the test as i + 1 < size keeps it right for an empty contour, where
  // size − 2 would wrap.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    for (const auto& p : {points[0], points[i], points[i + 1]}) out.push_back(fill_vertex(p[0], p[1]));
  }
  return out;
}

}  // namespace plenvas_test
