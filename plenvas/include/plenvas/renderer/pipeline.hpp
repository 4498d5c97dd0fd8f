#pragma once
// What the GPU back end builds once per key and keeps across frames: the uniform record of one
// draw, the key of a render pipeline, and the cache that ages pipelines out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "gpu/gpu.hpp"

#include "plenvas/canvas/state.hpp"
#include "plenvas/renderer/params.hpp"

namespace plenvas {

// The fragment program's parameter record: 56 floats = 224 bytes; the program reads a page of
// them as one array, indexed by the slot each vertex carries.
//   0 scissor_mat (3 × vec4)   48 paint_mat (3 × vec4)   96 inner_col   112 outer_col
// 128 scissor_ext  136 scissor_scale  144 extent  152 radius  156 feather  160 stroke_mult
// 164 stroke_thr   168 tex_type  172 shader_type  176 glyph_texture_type  180 blur sigma
// 184 blur direction (2)  192 blur coefficients (3)  204..223 zero
struct UniformArray {
  static constexpr std::size_t floats = 56;
  static constexpr std::size_t bytes = floats * 4;

  std::array<float, floats> values{};

  static UniformArray from(const Params& params);
  // The same bytes as words: identical records share one uniform slot.
  std::array<std::uint32_t, floats> bits() const;
};

struct UniformBitsHash {
  std::size_t operator()(const std::array<std::uint32_t, UniformArray::floats>& words) const noexcept;
};

// The stencil part of a pipeline key; the reference value is pass state, not pipeline state.
struct StencilKey {
  gpu::StencilFaceState front;
  gpu::StencilFaceState back;
  std::uint32_t read_mask = 0xFFFFFFFF;
  std::uint32_t write_mask = 0xFFFFFFFF;

  friend bool operator==(const StencilKey&, const StencilKey&) = default;
};

// Passes every fragment and changes nothing: the stencil of draws that ask for no test on a
// target that has a stencil attachment.
inline constexpr StencilKey no_stencil_test{};

struct PipelineState {
  gpu::CullMode cull_mode = gpu::CullMode::None;
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  std::optional<gpu::BlendState> blend;
  gpu::Flags<gpu::ColorWrite> write_mask = gpu::color_write_all;
  std::optional<StencilKey> stencil;  // none: the target has no stencil attachment
  bool glyph_texture = false;
  bool target_is_texture = false;
  bool depth_buffer = false;
  DepthMode depth_mode = DepthMode::Off;
  ShaderType shader_type = ShaderType::FillGradient;
  // Which record of its command a vertex reads: commands with two parameter records keep them
  // in consecutive slots, and each vertex carries the slot of the first.
  std::uint8_t param_role = 0;
  // False where the stroke threshold can never be reached: the fragment program then has no
  // discard, and the stencil can be tested before shading.
  bool may_discard = true;
  // False where the record's scissor lets every pixel through: the fragment program then skips it.
  bool scissored = true;

  friend bool operator==(const PipelineState&, const PipelineState&) = default;
};

struct PipelineStateHash {
  std::size_t operator()(const PipelineState& key) const noexcept;
};

struct CachedPipeline {
  gpu::RenderPipeline pipeline;
  std::uint32_t frames_unused = 0;
};

// Objects every pipeline is built from.
struct PipelineBase {
  gpu::Device device;
  gpu::ShaderModule module;
  gpu::PipelineLayout layout;
};

gpu::RenderPipeline build_pipeline(const PipelineBase& base, const PipelineState& key);

// Render pipelines by key. Shared by the renderer and its per-frame mapper on one thread; a
// second borrow while one is active is a bug and stops the program.
class PipelineCache {
 public:
  // A pipeline not used in this many consecutive frames is dropped at the end of the last one.
  static constexpr std::uint32_t max_unused_frames = 256;

  class Borrow {
   public:
    explicit Borrow(PipelineCache& cache) : cache_(&cache) {
      if (cache.borrowed_) {
        std::fprintf(stderr, "PipelineCache: already borrowed\n");
        std::abort();
      }
      cache.borrowed_ = true;
    }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() { cache_->borrowed_ = false; }

    // Finds or builds the pipeline and marks it used in this frame.
    const gpu::RenderPipeline& get(const PipelineBase& base, const PipelineState& key);

   private:
    PipelineCache* cache_;
  };

  Borrow borrow() { return Borrow(*this); }

  // Counts one more frame for every pipeline and drops those that went unused too long.
  void end_frame();

  std::size_t size() const { return entries_.size(); }
  bool contains(const PipelineState& key) const { return entries_.contains(key); }
  std::optional<std::uint32_t> frames_unused(const PipelineState& key) const;
  // Pipelines built since the cache was made.
  std::size_t builds() const { return builds_; }

 private:
  std::unordered_map<PipelineState, CachedPipeline, PipelineStateHash> entries_;
  std::size_t builds_ = 0;
  bool borrowed_ = false;
};

// The canvas's blend factors as the GPU names them; colour and alpha both add.
gpu::BlendState blend_state(const CompositeOperationState& op);

}  // namespace plenvas
