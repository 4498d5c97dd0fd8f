#include "app/post_process.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rallox::post_process {

namespace {

// One triangle over the whole target without a vertex buffer: (-1,-1), (3,-1), (-1,3) in clip
// space, with uv (0,0) at the target's top-left corner.
constexpr const char* vertex_stage = R"(
out vec2 uv;

void vs_main() {
  float x = float(4 * (gl_VertexID & 1) - 1);
  float y = float(2 * (gl_VertexID & 2) - 1);
  uv = vec2((x + 1.0) * 0.5, (1.0 - y) * 0.5);
  gl_Position = vec4(x, y, 0.0, 1.0);
}
)";

// The grain has no time input: its pattern depends on the pixel only and stays still from frame
// to frame. Nothing is clamped; the target format decides what values above 1 become.
constexpr const char* fragment_stage = R"(
layout(std140) uniform PostUniforms {
  vec2 resolution;
  float grain;
  float vignette;
  vec4 tint;
};
uniform sampler2D scene;
in vec2 uv;
layout(location = 0) out vec4 out_color;

float hash(vec2 p) {
  vec2 q = fract(p * vec2(123.34, 456.21));
  q = q + dot(q, q + 45.32);
  return fract(q.x * q.y);
}

float lerp(float u, float v, float t) { return u + (v - u) * t; }

float noise(vec2 p) {
  vec2 cell = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = hash(cell);
  float b = hash(cell + vec2(1.0, 0.0));
  float c = hash(cell + vec2(0.0, 1.0));
  float d = hash(cell + vec2(1.0, 1.0));
  return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

void fs_main() {
  vec2 pixel = uv * resolution;
  vec3 color = textureLod(scene, uv, 0.0).rgb;
  float g = 0.6 * noise(0.7 * pixel) + 0.4 * noise(0.3 * pixel + vec2(13.7, 71.3));
  color = color * (1.0 - 0.5 * grain + g * grain);
  color = color + (color * tint.rgb - color) * tint.a;
  vec2 c = uv - vec2(0.5, 0.5);
  color = color * (1.0 - (c.x * c.x + c.y * c.y) * vignette);
  out_color = vec4(color, 1.0);
}
)";

constexpr std::uint32_t scene_binding = 0;
constexpr std::uint32_t sampler_binding = 1;
constexpr std::uint32_t uniforms_binding = 2;

gpu::ShaderModule make_shader(gpu::Device& device) {
  gpu::ShaderModuleDescriptor d;
  d.label = "post process";
  d.entry_points = {{"vs_main", gpu::ShaderStage::Vertex, vertex_stage},
                    {"fs_main", gpu::ShaderStage::Fragment, fragment_stage}};
  d.bindings = {{"scene", 0, scene_binding, sampler_binding}, {"PostUniforms", 0, uniforms_binding, std::nullopt}};
  return device.create_shader_module(d);
}

gpu::BindGroupLayout make_layout(gpu::Device& device) {
  gpu::BindGroupLayoutDescriptor d;
  d.label = "post process";
  d.entries = {{scene_binding, gpu::ShaderStage::Fragment, gpu::BindingType::Texture},
               {sampler_binding, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler},
               {uniforms_binding, gpu::ShaderStage::Fragment, gpu::BindingType::UniformBuffer}};
  return device.create_bind_group_layout(d);
}

gpu::RenderPipeline make_pipeline(gpu::Device& device, const gpu::BindGroupLayout& layout,
                                  gpu::TextureFormat surface_format) {
  const gpu::ShaderModule module = make_shader(device);
  gpu::RenderPipelineDescriptor d;
  d.label = "post process";
  d.layout = device.create_pipeline_layout({"post process", {layout}});
  d.vertex = {module, "vs_main", {}};
  d.fragment = gpu::FragmentState{module, "fs_main", {{surface_format, std::nullopt, gpu::color_write_all}}};
  return device.create_render_pipeline(d);
}

gpu::Sampler make_sampler(gpu::Device& device) {
  gpu::SamplerDescriptor d;
  d.label = "post process";
  d.mag_filter = gpu::FilterMode::Linear;
  d.min_filter = gpu::FilterMode::Linear;
  d.mipmap_filter = gpu::FilterMode::Nearest;
  return device.create_sampler(d);
}

}  // namespace

std::array<std::uint8_t, 32> PostUniforms::bytes() const {
  static_assert(std::endian::native == std::endian::little, "the uniform record is little-endian");
  const std::array<float, 8> values = {resolution[0], resolution[1], grain,   vignette,
                                       tint[0],       tint[1],       tint[2], tint[3]};
  std::array<std::uint8_t, 32> out;
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

PostProcess::PostProcess(const gpu::Device& device, gpu::TextureFormat surface_format) {
  gpu::Device owner = device;
  layout_ = make_layout(owner);
  pipeline_ = make_pipeline(owner, layout_, surface_format);
  sampler_ = make_sampler(owner);
  uniforms_ = owner.create_buffer({"post process", 32, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
}

gpu::Texture PostProcess::scene_texture(const gpu::Device& device, gpu::TextureFormat surface_format,
                                        std::uint32_t width, std::uint32_t height) {
  if (target_ && target_->width == width && target_->height == height) return target_->texture;
  gpu::Device owner = device;
  gpu::TextureDescriptor d;
  d.label = "post process scene";
  d.size = {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1), 1};
  d.format = surface_format;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
  gpu::Texture texture = owner.create_texture(d);
  gpu::BindGroup bind_group =
      owner.create_bind_group({"post process",
                               layout_,
                               {{scene_binding, texture.create_view()},
                                {sampler_binding, sampler_},
                                {uniforms_binding, gpu::BufferBinding{uniforms_, 0, std::nullopt}}}});
  target_ = SceneTarget{width, height, std::move(bind_group), texture};
  return texture;
}

void PostProcess::run(const gpu::Device& device, gpu::Queue& queue, const gpu::Texture& output,
                      std::array<float, 4> tint, float grain, float vignette) {
  if (!target_) return;
  const PostUniforms uniforms{
      {static_cast<float>(target_->width), static_cast<float>(target_->height)}, grain, vignette, tint};
  queue.write_buffer(uniforms_, 0, uniforms.bytes());

  gpu::Device owner = device;
  gpu::CommandEncoder encoder = owner.create_command_encoder("post process");
  gpu::RenderPassDescriptor pass_descriptor;
  pass_descriptor.label = "post process";
  pass_descriptor.color_attachments = {
      {output.create_view(), gpu::LoadOp::Clear, gpu::Color{0, 0, 0, 1}, gpu::StoreOp::Store}};
  gpu::RenderPass pass = encoder.begin_render_pass(pass_descriptor);
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, target_->bind_group);
  pass.draw(3, 1);
  pass.end();
  queue.submit({encoder.finish()});
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PostProcess::scene_size() const {
  if (!target_) return std::nullopt;
  return std::pair{target_->width, target_->height};
}

}  // namespace rallox::post_process
