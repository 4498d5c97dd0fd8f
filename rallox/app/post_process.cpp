/*
 * Draws the canvas's finished scene onto an output texture, with a pass before it to make the
 * grain factors when the kept ones no longer fit. The constructor builds the pipelines, sampler
 * and uniform buffer once. Each frame scene_texture has to come before run, because run reads the
 * texture it keeps. The two share the kept grain as well: its bind group holds a view of the scene
 * texture, so a new scene texture drops it and the next run makes both again.
 */
#include "app/post_process.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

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
// to frame. So its factor is worked out once per size and strength, by its own pass into a kept
// texture whose four bytes per pixel hold the factor's bits, and the frame's pass reads it back
// bit for bit. Nothing is clamped; the target format decides what values above 1 become.
constexpr const char* grain_functions = R"(
layout(std140) uniform PostUniforms {
  vec2 resolution;
  float grain;
  float vignette;
  vec4 tint;
};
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
)";

// The two noise weights add up to 1, so g stays within 0 and 1 and the factor is 1 + (g - 0.5) *
// grain: with a grain of 0.09, from 0.955 to 1.045. Values above 1 don't fit an 8-bit channel,
// hence the split into bytes, lowest in red. A factor of exactly 1.0 has the bits 0x3F800000 and
// is stored as 0, 0, 128, 63.
constexpr const char* grain_stage = R"(
void fs_grain() {
  vec2 pixel = uv * resolution;
  float g = 0.6 * noise(0.7 * pixel) + 0.4 * noise(0.3 * pixel + vec2(13.7, 71.3));
  uint bits = floatBitsToUint(1.0 - 0.5 * grain + g * grain);
  out_color = vec4(uvec4(bits, bits >> 8u, bits >> 16u, bits >> 24u) & 0xFFu) / 255.0;
}
)";

constexpr const char* fragment_stage = R"(
uniform sampler2D scene;
uniform sampler2D grain_factor;

float kept_grain() {
  uvec4 b = uvec4(round(texelFetch(grain_factor, ivec2(gl_FragCoord.xy), 0) * 255.0));
  return uintBitsToFloat(b.x | (b.y << 8u) | (b.z << 16u) | (b.w << 24u));
}

vec3 scene_colour();

void fs_main() {
  vec3 color = scene_colour();
  color = color * kept_grain();
  color = color + (color * tint.rgb - color) * tint.a;
  vec2 c = uv - vec2(0.5, 0.5);
  color = color * (1.0 - (c.x * c.x + c.y * c.y) * vignette);
  out_color = vec4(color, 1.0);
}
)";

// Where the output has the scene's size its pixels are the scene's texels, which filtering at
// their centres would only give back.
constexpr const char* scene_texel = R"(
vec3 scene_colour() { return texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb; }
)";
// uv spans the whole scene whatever the output's size, and the sampler blends between texels.
constexpr const char* scene_filtered = R"(
vec3 scene_colour() { return textureLod(scene, uv, 0.0).rgb; }
)";

// The shader's binding table, the layouts and the bind groups all use these numbers, so they must
// agree and stay distinct. Each texture has its own sampler slot: 0 with 1, and 3 with 4.
constexpr std::uint32_t scene_binding = 0;
constexpr std::uint32_t sampler_binding = 1;
constexpr std::uint32_t uniforms_binding = 2;
constexpr std::uint32_t grain_binding = 3;
constexpr std::uint32_t grain_sampler_binding = 4;

// The sources are joined from parts, and grain_functions comes first because the others use its
// uniforms, uv and out_color. The define renames fs_main, so one text yields a second entry point
// that differs only in how it reads the scene.
gpu::ShaderModule make_shader(gpu::Device& device) {
  gpu::ShaderModuleDescriptor d;
  d.label = "post process";
  d.entry_points = {
      {"vs_main", gpu::ShaderStage::Vertex, vertex_stage},
      {"fs_main", gpu::ShaderStage::Fragment, std::string(grain_functions) + fragment_stage + scene_texel},
      {"fs_main_scaled", gpu::ShaderStage::Fragment,
       std::string("#define fs_main fs_main_scaled\n") + grain_functions + fragment_stage + scene_filtered},
      {"fs_grain", gpu::ShaderStage::Fragment, std::string(grain_functions) + grain_stage}};
  // The names must match those in the shader text. The uniform record has no sampler to pair with.
  d.bindings = {{"scene", 0, scene_binding, sampler_binding},
                {"grain_factor", 0, grain_binding, grain_sampler_binding},
                {"PostUniforms", 0, uniforms_binding, std::nullopt}};
  return device.create_shader_module(d);
}

// Both frame pipelines are built on this layout, so one bind group serves whichever of them run
// picks.
gpu::BindGroupLayout make_layout(gpu::Device& device) {
  gpu::BindGroupLayoutDescriptor d;
  d.label = "post process";
  d.entries = {{scene_binding, gpu::ShaderStage::Fragment, gpu::BindingType::Texture},
               {sampler_binding, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler},
               {uniforms_binding, gpu::ShaderStage::Fragment, gpu::BindingType::UniformBuffer},
               {grain_binding, gpu::ShaderStage::Fragment, gpu::BindingType::Texture},
               {grain_sampler_binding, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler}};
  return device.create_bind_group_layout(d);
}

// The grain pass reads the uniforms only; the texture it draws into isn't bound for reading.
gpu::BindGroupLayout make_grain_layout(gpu::Device& device) {
  gpu::BindGroupLayoutDescriptor d;
  d.label = "post process grain";
  d.entries = {{uniforms_binding, gpu::ShaderStage::Fragment, gpu::BindingType::UniformBuffer}};
  return device.create_bind_group_layout(d);
}

// The format must be that of the texture the pipeline will draw into: the surface's for the frame,
// grain_format for the grain.
gpu::RenderPipeline make_pipeline(gpu::Device& device, const gpu::ShaderModule& module,
                                  const gpu::BindGroupLayout& layout, const char* entry, gpu::TextureFormat format) {
  gpu::RenderPipelineDescriptor d;
  d.label = "post process";
  d.layout = device.create_pipeline_layout({"post process", {layout}});
  d.vertex = {module, "vs_main", {}};
  d.fragment = gpu::FragmentState{module, entry, {{format, std::nullopt, gpu::color_write_all}}};
  return device.create_render_pipeline(d);
}

// Plain unorm gives every byte back exactly after the division by 255; an sRGB format would bend
// the values and spoil the stored bits.
constexpr gpu::TextureFormat grain_format = gpu::TextureFormat::Rgba8Unorm;

gpu::Sampler make_sampler(gpu::Device& device) {
  gpu::SamplerDescriptor d;
  d.label = "post process";
  d.mag_filter = gpu::FilterMode::Linear;
  d.min_filter = gpu::FilterMode::Linear;
  d.mipmap_filter = gpu::FilterMode::Nearest;
  return device.create_sampler(d);
}

}  // namespace

// The order is that of the shader's std140 block: resolution at byte 0, grain at 8, vignette at
// 12, tint at 16. Nothing needs padding, so eight floats fill the 32 bytes; a new field must keep
// both sides in step.
std::array<std::uint8_t, 32> PostUniforms::bytes() const {
  static_assert(std::endian::native == std::endian::little, "the uniform record is little-endian");
  const std::array<float, 8> values = {resolution[0], resolution[1], grain,   vignette,
                                       tint[0],       tint[1],       tint[2], tint[3]};
  std::array<std::uint8_t, 32> out;
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

PostProcess::PostProcess(const gpu::Device& device, gpu::TextureFormat surface_format) {
  // The helpers take the device by non-const reference, so they work on a copy.
  gpu::Device owner = device;
  const gpu::ShaderModule module = make_shader(owner);
  layout_ = make_layout(owner);
  pipeline_ = make_pipeline(owner, module, layout_, "fs_main", surface_format);
  scaled_pipeline_ = make_pipeline(owner, module, layout_, "fs_main_scaled", surface_format);
  const gpu::BindGroupLayout grain_layout = make_grain_layout(owner);
  grain_pipeline_ = make_pipeline(owner, module, grain_layout, "fs_grain", grain_format);
  sampler_ = make_sampler(owner);
  // 32 is the length of PostUniforms::bytes, and CopyDst is what allows run to write the buffer.
  uniforms_ = owner.create_buffer({"post process", 32, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  grain_group_ = owner.create_bind_group(
      {"post process grain", grain_layout, {{uniforms_binding, gpu::BufferBinding{uniforms_, 0, std::nullopt}}}});
}

// Only the size is compared, so the format has to stay the one the pipelines were built for. The
// size is kept as asked, not as raised: a request for 0 by 0 gets a 1 by 1 texture, and the next
// such request matches it instead of making another.
gpu::Texture PostProcess::scene_texture(const gpu::Device& device, gpu::TextureFormat surface_format,
                                        std::uint32_t width, std::uint32_t height) {
  if (target_ && target_->width == width && target_->height == height) return target_->texture;
  gpu::Device owner = device;
  gpu::TextureDescriptor d;
  d.label = "post process scene";
  d.size = {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1), 1};
  d.format = surface_format;
  // The canvas draws into it, then run samples it.
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
  gpu::Texture texture = owner.create_texture(d);
  target_ = SceneTarget{width, height, texture};
  // The old bind group still views the replaced texture.
  grain_.reset();
  return texture;
}

void PostProcess::run(const gpu::Device& device, gpu::Queue& queue, const gpu::Texture& output,
                      std::array<float, 4> tint, float grain, float vignette) {
  if (!target_) return;
  const PostUniforms uniforms{
      {static_cast<float>(target_->width), static_cast<float>(target_->height)}, grain, vignette, tint};
  // Written before the submit at the end, so both passes read this frame's values.
  queue.write_buffer(uniforms_, 0, uniforms.bytes());

  gpu::Device owner = device;
  gpu::CommandEncoder encoder = owner.create_command_encoder("post process");
  // The factor follows the output's pixels, the scene's size and the strength; anything else
  // leaves it as it was.
  const auto strength = std::bit_cast<std::uint32_t>(grain);
  // The strength is compared as bits, so even a NaN equals itself and doesn't cause a new texture
  // every frame. The scene's size needs no test here, since scene_texture has already dropped the
  // grain when it changed.
  if (!grain_ || grain_->width != output.width() || grain_->height != output.height() || grain_->strength != strength) {
    gpu::TextureDescriptor d;
    d.label = "post process grain";
    d.size = {output.width(), output.height(), 1};
    d.format = grain_format;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
    gpu::Texture factors = owner.create_texture(d);
    gpu::RenderPassDescriptor grain_pass;
    grain_pass.label = "post process grain";
    grain_pass.color_attachments = {
        {factors.create_view(), gpu::LoadOp::Clear, gpu::Color{0, 0, 0, 0}, gpu::StoreOp::Store}};
    // Recorded in the same encoder ahead of the frame's pass, which reads the result.
    gpu::RenderPass pass = encoder.begin_render_pass(grain_pass);
    pass.set_pipeline(grain_pipeline_);
    pass.set_bind_group(0, grain_group_);
    pass.draw(3, 1);
    pass.end();
    gpu::BindGroup bind_group =
        owner.create_bind_group({"post process",
                                 layout_,
                                 {{scene_binding, target_->texture.create_view()},
                                  {sampler_binding, sampler_},
                                  {uniforms_binding, gpu::BufferBinding{uniforms_, 0, std::nullopt}},
                                  {grain_binding, factors.create_view()},
                                  {grain_sampler_binding, sampler_}}});
    // The factor texture is held only through its view in this bind group.
    grain_ = KeptGrain{output.width(), output.height(), strength, std::move(bind_group)};
  }

  gpu::RenderPassDescriptor pass_descriptor;
  pass_descriptor.label = "post process";
  pass_descriptor.color_attachments = {
      {output.create_view(), gpu::LoadOp::Clear, gpu::Color{0, 0, 0, 1}, gpu::StoreOp::Store}};
  gpu::RenderPass pass = encoder.begin_render_pass(pass_descriptor);
  // Compares the texture's real size, at least 1 a side, because fs_main fetches texel by texel
  // and needs the two grids to match.
  const bool same_size = output.width() == target_->texture.width() && output.height() == target_->texture.height();
  pass.set_pipeline(same_size ? pipeline_ : scaled_pipeline_);
  pass.set_bind_group(0, grain_->bind_group);
  pass.draw(3, 1);
  pass.end();
  queue.submit({encoder.finish()});
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PostProcess::scene_size() const {
  if (!target_) return std::nullopt;
  return std::pair{target_->width, target_->height};
}

}  // namespace rallox::post_process
