/*
 * Turns a draw's parameters into the record and the render pipeline the GPU needs.
 * UniformArray::from lays a record out at the byte offsets the shader reads. A PipelineState names
 * one pipeline variant: the cache looks it up by key, build_pipeline creates it on a miss, and
 * PipelineStateHash covers the same fields that build_pipeline reads. end_frame ages the entries
 * that get resets, so it belongs once at the end of a frame, after the lookups.
 */
#include "plenvas/renderer/pipeline.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "basis/hash.hpp"

#include "shader.hpp"

namespace plenvas {
namespace {

template <std::size_t N>
void put(std::array<float, UniformArray::floats>& out, std::size_t offset_bytes, const std::array<float, N>& in) {
  // Offsets are in bytes and multiples of 4. The caller keeps offset_bytes / 4 + N within the
  // array's float count.
  for (std::size_t i = 0; i < N; ++i) out[offset_bytes / 4 + i] = in[i];
}

void put(std::array<float, UniformArray::floats>& out, std::size_t offset_bytes, float v) { out[offset_bytes / 4] = v; }

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  // FNV-1a over the eight bytes of v.
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= basis::fnv1a64_prime;
  }
  return h;
}

std::uint64_t face_bits(const gpu::StencilFaceState& f) {
  // One byte per field makes 32 bits, so PipelineStateHash can put the front and back faces into
  // one word.
  return std::uint64_t(f.compare) | std::uint64_t(f.fail_op) << 8 | std::uint64_t(f.depth_fail_op) << 16 |
         std::uint64_t(f.pass_op) << 24;
}

std::uint64_t blend_bits(const gpu::BlendComponent& c) {
  return std::uint64_t(c.src_factor) | std::uint64_t(c.dst_factor) << 8 | std::uint64_t(c.operation) << 16;
}

gpu::BlendFactor factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return gpu::BlendFactor::Zero;
    case BlendFactor::One:
      return gpu::BlendFactor::One;
    case BlendFactor::SrcColor:
      return gpu::BlendFactor::Src;
    case BlendFactor::OneMinusSrcColor:
      return gpu::BlendFactor::OneMinusSrc;
    case BlendFactor::DstColor:
      return gpu::BlendFactor::Dst;
    case BlendFactor::OneMinusDstColor:
      return gpu::BlendFactor::OneMinusDst;
    case BlendFactor::SrcAlpha:
      return gpu::BlendFactor::SrcAlpha;
    case BlendFactor::OneMinusSrcAlpha:
      return gpu::BlendFactor::OneMinusSrcAlpha;
    case BlendFactor::DstAlpha:
      return gpu::BlendFactor::DstAlpha;
    case BlendFactor::OneMinusDstAlpha:
      return gpu::BlendFactor::OneMinusDstAlpha;
    case BlendFactor::SrcAlphaSaturate:
      return gpu::BlendFactor::SrcAlphaSaturated;
  }
  return gpu::BlendFactor::One;
}

}  // namespace

// An offset divided by 16 is the vec4 index in the shader's record, and the remainder picks the
// component. inner_col at byte 96 is vec4 6, read there as u[fparam * 14 + 6]; feather at 156 is
// vec4 9 with 12 bytes over, its w. A change here needs the same change in the shader.
UniformArray UniformArray::from(const Params& p) {
  UniformArray u;
  put(u.values, 0, p.scissor_mat);
  put(u.values, 48, p.paint_mat);
  put(u.values, 96, p.inner_col);
  put(u.values, 112, p.outer_col);
  put(u.values, 128, p.scissor_ext);
  put(u.values, 136, p.scissor_scale);
  put(u.values, 144, p.extent);
  put(u.values, 152, p.radius);
  put(u.values, 156, p.feather);
  put(u.values, 160, p.stroke_mult);
  put(u.values, 164, p.stroke_thr);
  put(u.values, 168, p.tex_type);
  put(u.values, 172, static_cast<float>(static_cast<std::uint8_t>(p.shader_type)));
  put(u.values, 176, static_cast<float>(p.glyph_texture_type));
  put(u.values, 180, p.image_blur_filter_sigma);
  put(u.values, 184, p.image_blur_filter_direction);
  put(u.values, 192, p.image_blur_filter_coeff);
  return u;
}

std::array<std::uint32_t, UniformArray::floats> UniformArray::bits() const {
  // Comparing words rather than floats makes a record holding NaN equal to itself, and tells 0.0
  // from -0.0.
  return std::bit_cast<std::array<std::uint32_t, floats>>(values);
}

std::size_t UniformBitsHash::operator()(const std::array<std::uint32_t, UniformArray::floats>& words) const noexcept {
  std::uint64_t h = basis::fnv1a64_offset_basis;
  for (std::uint32_t w : words) h = mix(h, w);
  return static_cast<std::size_t>(h);
}

std::size_t PipelineStateHash::operator()(const PipelineState& k) const noexcept {
  std::uint64_t h = basis::fnv1a64_offset_basis;
  // Each field has its own bit range in the word. A field added to the key needs a free range,
  // such as bits 35 to 39.
  h = mix(h, std::uint64_t(k.cull_mode) | std::uint64_t(k.topology) << 8 | std::uint64_t(k.format) << 16 |
                 std::uint64_t(k.write_mask.bits) << 24 | std::uint64_t(k.glyph_texture) << 32 |
                 std::uint64_t(k.target_is_texture) << 33 | std::uint64_t(k.depth_buffer) << 34 |
                 std::uint64_t(k.depth_mode) << 40 | std::uint64_t(k.shader_type) << 48 |
                 std::uint64_t(k.param_role) << 56 | std::uint64_t(k.may_discard) << 60 |
                 std::uint64_t(k.scissored) << 61);
  if (k.blend) h = mix(h, blend_bits(k.blend->color) | blend_bits(k.blend->alpha) << 24 | 1ull << 63);
  if (k.stencil) {
    h = mix(h, face_bits(k.stencil->front) | face_bits(k.stencil->back) << 32);
    h = mix(h, std::uint64_t(k.stencil->read_mask) | std::uint64_t(k.stencil->write_mask) << 32);
  }
  return static_cast<std::size_t>(h);
}

gpu::RenderPipeline build_pipeline(const PipelineBase& base, const PipelineState& key) {
  gpu::RenderPipelineDescriptor d;
  d.layout = base.layout;
  d.vertex.module = base.module;
  // Both entry point names come from the functions that canvas_shader used to name them, so they
  // match the module.
  d.vertex.entry_point = wgpu_detail::vertex_entry_point(key.target_is_texture, key.param_role);
  d.vertex.buffers = {
      {20, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x3, 0, 0}, {gpu::VertexFormat::Float32x2, 12, 1}}},
      {4, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32, 0, 2}}}};
  d.primitive.topology = key.topology;
  // Merged draws are strips joined by restart indices.
  if (key.topology == gpu::PrimitiveTopology::TriangleStrip) d.primitive.strip_index_format = gpu::IndexFormat::Uint32;
  // The texture entry point does not flip y, which reverses the winding on screen.
  d.primitive.front_face = key.target_is_texture ? gpu::FrontFace::Cw : gpu::FrontFace::Ccw;
  d.primitive.cull_mode = key.cull_mode;
  if (key.stencil) {
    gpu::DepthStencilState ds;
    ds.format = key.depth_buffer ? gpu::TextureFormat::Depth24PlusStencil8 : gpu::TextureFormat::Stencil8;
    ds.stencil_front = key.stencil->front;
    ds.stencil_back = key.stencil->back;
    ds.stencil_read_mask = key.stencil->read_mask;
    ds.stencil_write_mask = key.stencil->write_mask;
    if (key.depth_buffer) {
      switch (key.depth_mode) {
        case DepthMode::Off:
          ds.depth_compare = gpu::CompareFunction::Always;
          break;
        case DepthMode::Test:
          // LessEqual lets a later draw at the same depth pass, so draws that share a depth still
          // cover each other in order.
          ds.depth_compare = gpu::CompareFunction::LessEqual;
          break;
        case DepthMode::TestAndWrite:
          ds.depth_compare = gpu::CompareFunction::LessEqual;
          ds.depth_write_enabled = true;
          break;
        case DepthMode::Overwrite:
          ds.depth_compare = gpu::CompareFunction::Always;
          ds.depth_write_enabled = true;
          break;
      }
    }
    d.depth_stencil = ds;
  }
  d.fragment = gpu::FragmentState{
      base.module,
      wgpu_detail::fragment_entry_point(key.shader_type, key.glyph_texture, key.may_discard, key.scissored),
      {{key.format, key.blend, key.write_mask}}};
  gpu::Device device = base.device;
  return device.create_render_pipeline(d);
}

const gpu::RenderPipeline& PipelineCache::Borrow::get(const PipelineBase& base, const PipelineState& key) {
  // try_emplace adds an entry only if the key is missing, so one lookup serves both hit and miss.
  // The returned reference points into that entry and must not be used once end_frame has erased
  // it.
  auto [it, inserted] = cache_->entries_.try_emplace(key);
  if (inserted) {
    it->second.pipeline = build_pipeline(base, key);
    ++cache_->builds_;
  }
  it->second.frames_unused = 0;
  return it->second.pipeline;
}

void PipelineCache::end_frame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Counts up before comparing: with a limit of 1, a pipeline used in this frame goes to 1 and
    // stays, then reaches 2 at the end of the next frame and is erased.
    if (++it->second.frames_unused > max_unused_frames) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<std::uint32_t> PipelineCache::frames_unused(const PipelineState& key) const {
  // A plain find, so that asking neither adds an entry nor resets its count.
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.frames_unused;
}

gpu::BlendState blend_state(const CompositeOperationState& op) {
  // Each channel is source times its factor plus destination times its factor. With One and
  // OneMinusSrcAlpha, an alpha of 0.25 over 0.8 gives 0.25 + 0.75 * 0.8 = 0.85.
  return {{factor(op.src_rgb), factor(op.dst_rgb), gpu::BlendOperation::Add},
          {factor(op.src_alpha), factor(op.dst_alpha), gpu::BlendOperation::Add}};
}

}  // namespace plenvas
