/*
 * Gives each test its own headless device, with shaders, bind group layouts and small helpers for
 * making resources, drawing and comparing pixels. SetUp builds the chain from instance to queue
 * and routes device errors into a list. Tests then make a target, build a pipeline and a bind
 * group, submit a pass and compare bytes read back from the queue. TearDown compares the device's
 * error count with expected_errors, so a test that misuses the device on purpose must raise that
 * number itself.
 */
#pragma once
// A headless device and the few pipelines the gpu tests draw with.

#include "gpu/gpu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gpu_test {

using Pixel = std::array<int, 4>;

// Expects tightly packed rows with the top row first and does no bounds check. For width 64, pixel
// (2, 1) starts at byte (64 + 2) * 4 = 264. Widening to int lets near_pixel subtract without
// wrapping.
inline Pixel pixel_at(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Rounds to the nearest byte after clamping: 0.5 gives 127.5, which becomes 128, and 1.3 gives
// 255.
inline int to_byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The tolerance applies to each channel by itself. The default of 1 allows for rounding, so 127
// passes for 128; tests with exact values pass 0.
inline ::testing::AssertionResult near_pixel(const Pixel& actual, const Pixel& expected, int tolerance = 1) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(actual[c] - expected[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3] << ") expected ("
             << expected[0] << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
  }
  return ::testing::AssertionSuccess();
}

// Position in clip space (y up) at location 0; a uniform colour; a full-screen triangle that
// samples a texture with uv (0, 0) at the top left.
inline const char* const vs_solid = R"(
layout(location = 0) in vec2 position;
void vs_solid() { gl_Position = vec4(position, 0.0, 1.0); }
)";
// The block name has to match the "Params" binding in SetUp. One std140 vec4 takes 16 bytes, the
// minimum binding size of the uniform layouts.
inline const char* const fs_solid = R"(
layout(std140) uniform Params { vec4 color; };
layout(location = 0) out vec4 frag_color;
void fs_solid() { frag_color = color; }
)";
// Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), a triangle that contains the whole
// clip square. Their uv values are (0, 1), (2, 1) and (0, -1), so inside the viewport uv runs from
// 0 to 1 downwards.
inline const char* const vs_fullscreen = R"(
out vec2 uv;
void vs_fullscreen() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";
// An explicit level of 0 keeps the choice of mip level out of the result.
inline const char* const fs_texture = R"(
in vec2 uv;
uniform sampler2D image;
layout(location = 0) out vec4 frag_color;
void fs_texture() { frag_color = textureLod(image, uv, 0.0); }
)";

struct SolidOptions {
  gpu::PrimitiveState primitive;
  std::optional<gpu::BlendState> blend;
  gpu::Flags<gpu::ColorWrite> write_mask = gpu::color_write_all;
  std::optional<gpu::DepthStencilState> depth_stencil;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  // Selects the layout with a dynamic offset; the group must then come from color_group with
  // dynamic set, and set_bind_group needs an offset.
  bool dynamic = false;
  bool fullscreen = false;  // no vertex buffer: one triangle over the whole viewport
};

class Gpu : public ::testing::Test {
 protected:
  // A machine on which no headless instance can be made skips the test, while a missing adapter or
  // device after that fails it. Both macros return from SetUp at once, leaving the device empty.
  void SetUp() override {
    gpu::InstanceDescriptor descriptor;
    descriptor.backend = gpu::Backend::Headless;
    descriptor.validation = true;
    auto created = gpu::Instance::create(descriptor);
    if (!created) GTEST_SKIP() << created.error().message;
    instance = *created;
    auto found = instance.request_adapter({});
    ASSERT_TRUE(found) << found.error().message;
    adapter = *found;
    auto made = adapter.request_device({});
    ASSERT_TRUE(made) << made.error().message;
    device = *made;
    queue = device.queue();
    device.on_uncaptured_error([this](gpu::ErrorKind, std::string_view message) { errors.emplace_back(message); });

    gpu::ShaderModuleDescriptor shaders;
    shaders.label = "test shaders";
    shaders.entry_points = {{"vs_solid", gpu::ShaderStage::Vertex, vs_solid},
                            {"fs_solid", gpu::ShaderStage::Fragment, fs_solid},
                            {"vs_fullscreen", gpu::ShaderStage::Vertex, vs_fullscreen},
                            {"fs_texture", gpu::ShaderStage::Fragment, fs_texture}};
    // The numbers are group and binding. The sampler2D "image" joins two entries of the texture
    // layout below: texture 1 and sampler 2.
    shaders.bindings = {{"Params", 0, 0, std::nullopt}, {"image", 0, 1, 2u}};
    module = device.create_shader_module(shaders);

    // The two uniform layouts differ only in whether the offset is given at bind time.
    auto uniform_layout = [&](bool dynamic) {
      gpu::BindGroupLayoutEntry entry;
      entry.binding = 0;
      entry.visibility = gpu::ShaderStage::Fragment;
      entry.type = gpu::BindingType::UniformBuffer;
      entry.has_dynamic_offset = dynamic;
      entry.min_binding_size = 16;
      return device.create_bind_group_layout({"uniform", {entry}});
    };
    solid_layout = uniform_layout(false);
    dynamic_layout = uniform_layout(true);
    gpu::BindGroupLayoutEntry texture{1, gpu::ShaderStage::Fragment, gpu::BindingType::Texture};
    gpu::BindGroupLayoutEntry sampler{2, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler};
    texture_layout = device.create_bind_group_layout({"texture", {texture, sampler}});
  }

  // Googletest runs this even when SetUp skipped or failed, hence the test for a device. The
  // collected messages are printed with a wrong count, to show which errors came unasked.
  void TearDown() override {
    if (!device) return;
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    EXPECT_EQ(device.error_count(), expected_errors) << all;
  }

  gpu::Texture make_texture(std::uint32_t width, std::uint32_t height,
                            gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm) {
    gpu::TextureDescriptor d;
    d.label = "test texture";
    d.size = {width, height, 1};
    d.format = format;
    // Depth and stencil textures can only be attached. Tests learn their contents by drawing
    // against them, as stencil_values does.
    d.usage = gpu::is_depth_stencil(format) ? gpu::Flags<gpu::TextureUsage>(gpu::TextureUsage::RenderAttachment)
                                            : gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
                                                  gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
    return device.create_texture(d);
  }

  gpu::Buffer make_buffer(std::uint64_t size, gpu::Flags<gpu::BufferUsage> usage) {
    return device.create_buffer({"test buffer", size, usage});
  }

  // Takes x, y pairs. Two floats make 8 bytes a vertex, the stride that solid_pipeline declares.
  gpu::Buffer vertices(const std::vector<float>& xy) {
    auto b = make_buffer(xy.size() * sizeof(float), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst);
    write_floats(b, 0, xy);
    return b;
  }

  void write_floats(const gpu::Buffer& b, std::uint64_t offset, const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    queue.write_buffer(b, offset, bytes);
  }

  gpu::Buffer color_buffer(gpu::Color c) {
    // The colour fills the first 16 of the 256 bytes.
    auto b = make_buffer(256, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
    write_floats(b, 0, {float(c.r), float(c.g), float(c.b), float(c.a)});
    return b;
  }

  // A dynamic group binds a window of 16 bytes, which the offset given to set_bind_group moves
  // through the buffer. The flag must match the layout of the pipeline in use.
  gpu::BindGroup color_group(const gpu::Buffer& b, bool dynamic = false) {
    gpu::BindGroupDescriptor d;
    d.label = "color";
    d.layout = dynamic ? dynamic_layout : solid_layout;
    d.entries = {{0, gpu::BufferBinding{b, 0, dynamic ? std::optional<std::uint64_t>(16) : std::nullopt}}};
    return device.create_bind_group(d);
  }

  // The buffer handle is dropped on return, so the group is what keeps the buffer alive.
  gpu::BindGroup color_group(gpu::Color c) { return color_group(color_buffer(c)); }

  gpu::BindGroup texture_group(const gpu::Texture& t, gpu::FilterMode filter = gpu::FilterMode::Nearest) {
    gpu::SamplerDescriptor s;
    s.mag_filter = s.min_filter = filter;
    gpu::BindGroupDescriptor d;
    d.label = "texture";
    d.layout = texture_layout;
    d.entries = {{1, t.create_view()}, {2, device.create_sampler(s)}};
    return device.create_bind_group(d);
  }

  // The layout, the vertex entry point and the vertex buffers follow the options together. A
  // full-screen pipeline has no vertex buffer and is drawn with 3 vertices.
  gpu::RenderPipeline solid_pipeline(const SolidOptions& o = {}) {
    gpu::RenderPipelineDescriptor d;
    d.label = "solid";
    d.layout = device.create_pipeline_layout({"solid", {o.dynamic ? dynamic_layout : solid_layout}});
    d.vertex.module = module;
    if (o.fullscreen) {
      d.vertex.entry_point = "vs_fullscreen";
    } else {
      d.vertex.entry_point = "vs_solid";
      d.vertex.buffers = {{8, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x2, 0, 0}}}};
    }
    d.primitive = o.primitive;
    d.depth_stencil = o.depth_stencil;
    d.fragment = gpu::FragmentState{module, "fs_solid", {{o.format, o.blend, o.write_mask}}};
    return device.create_render_pipeline(d);
  }

  gpu::RenderPipeline texture_pipeline(gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm) {
    gpu::RenderPipelineDescriptor d;
    d.label = "texture";
    d.layout = device.create_pipeline_layout({"texture", {texture_layout}});
    d.vertex.module = module;
    d.vertex.entry_point = "vs_fullscreen";
    d.fragment = gpu::FragmentState{module, "fs_texture", {{format, std::nullopt, gpu::color_write_all}}};
    return device.create_render_pipeline(d);
  }

  // Loads by default, so a draw adds to what the target holds. The clear colour matters only with
  // LoadOp::Clear.
  static gpu::RenderPassDescriptor pass_on(const gpu::Texture& target, gpu::LoadOp load = gpu::LoadOp::Load,
                                           gpu::Color clear = {}) {
    gpu::RenderPassDescriptor d;
    d.color_attachments = {{target.create_view(), load, clear, gpu::StoreOp::Store}};
    return d;
  }

  // A pass without draws is enough, since the load operation does the clearing.
  void clear(const gpu::Texture& target, gpu::Color c) {
    auto encoder = device.create_command_encoder();
    encoder.begin_render_pass(pass_on(target, gpu::LoadOp::Clear, c)).end();
    queue.submit({encoder.finish()});
  }

  // One pass on `target` (keeping its contents) that draws `count` vertices of `xy`.
  void draw_solid(const gpu::Texture& target, const gpu::RenderPipeline& pipeline, const gpu::BindGroup& group,
                  const std::vector<float>& xy, std::uint32_t count) {
    auto encoder = device.create_command_encoder();
    {
      // The inner scope ends the pass before the encoder is finished. The vertex buffer handle
      // goes with it, so the recorded commands must hold the buffer until submit.
      auto pass = encoder.begin_render_pass(pass_on(target));
      auto buffer = vertices(xy);
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, buffer);
      pass.draw(count);
    }
    queue.submit({encoder.finish()});
  }

  gpu::Instance instance;
  gpu::Adapter adapter;
  gpu::Device device;
  gpu::Queue queue;
  gpu::ShaderModule module;
  gpu::BindGroupLayout solid_layout, dynamic_layout, texture_layout;
  std::vector<std::string> errors;
  // Raised by tests that provoke errors; TearDown requires an exact match, so a missing error
  // fails as well as an extra one.
  std::uint64_t expected_errors = 0;
};

// Two triangles covering the whole target.
inline const std::vector<float> full_quad = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};

}  // namespace gpu_test
