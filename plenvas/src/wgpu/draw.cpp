// One frame of the GPU back end, in three steps:
//   plan    every command becomes draws by the stencil recipe of its kind; each draw is a
//           vertex range with the GPU state it needs, and the batcher files it into a batch of
//           draws that share one draw call (batching.hpp); parameter records go into pages and
//           every vertex gets the slot of its command's record
//   upload  vertices, their slots, the indices of merged batches and the parameter pages
//   record  render passes per target, and per batch a pipeline, a bind group and one draw

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/batching.hpp"
#include "plenvas/renderer/wgpu.hpp"

#include "vertex_memory.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <variant>

namespace plenvas {
namespace {

using ImageStoreT = ImageStore<WGPUImage>;

// What one draw samples as its image: nothing, a canvas image, or a texture of the frame itself
// (the blur's intermediate).
using ImageBinding = std::optional<std::variant<ImageId, gpu::Texture>>;

struct TextureBinding {
  ImageBinding image;
  GlyphTexture glyph;

  friend bool operator==(const TextureBinding&, const TextureBinding&) = default;
};

struct StencilSetting {
  StencilKey state;
  std::uint32_t reference = 0;

  friend bool operator==(const StencilSetting&, const StencilSetting&) = default;
};

// The pixels a draw may change, in target pixels from the top-left corner.
struct ClipRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// Clear to a colour, or keep the target's contents.
using LoadOp = std::optional<gpu::Color>;

constexpr std::uint32_t all_ones = 0xFFFFFFFF;

constexpr gpu::StencilFaceState face(gpu::CompareFunction compare, gpu::StencilOperation fail,
                                     gpu::StencilOperation depth_fail, gpu::StencilOperation pass) {
  return {compare, fail, depth_fail, pass};
}

gpu::Texture make_stencil_texture(gpu::Device& device, std::uint32_t width, std::uint32_t height, bool depth) {
  gpu::TextureDescriptor d;
  d.label = "Stencil buffer";
  d.size = {width, height, 1};
  d.format = depth ? gpu::TextureFormat::Depth24PlusStencil8 : gpu::TextureFormat::Stencil8;
  d.usage = gpu::TextureUsage::RenderAttachment;
  return device.create_texture(d);
}

// The view and sampler an image binding samples through; stale ids and absent bindings sample
// the renderer's red placeholder with the settings of an image without flags.
std::pair<gpu::TextureView, gpu::Sampler> create_texture_view_and_sampler(gpu::Device& device,
                                                                          const ImageStoreT& images,
                                                                          const gpu::Texture& empty,
                                                                          const ImageBinding& binding) {
  gpu::Texture texture = empty;
  ImageFlags flags;
  if (binding) {
    if (const auto* id = std::get_if<ImageId>(&*binding)) {
      if (const auto* entry = images.get(*id)) {
        texture = entry->texture.texture;
        flags = entry->info.flags;
      }
    } else {
      texture = std::get<gpu::Texture>(*binding);
    }
  }
  gpu::SamplerDescriptor s;
  s.address_mode_u = flags.contains(ImageFlags::REPEAT_X) ? gpu::AddressMode::Repeat : gpu::AddressMode::ClampToEdge;
  s.address_mode_v = flags.contains(ImageFlags::REPEAT_Y) ? gpu::AddressMode::Repeat : gpu::AddressMode::ClampToEdge;
  s.address_mode_w = gpu::AddressMode::ClampToEdge;
  const gpu::FilterMode filter =
      flags.contains(ImageFlags::NEAREST) ? gpu::FilterMode::Nearest : gpu::FilterMode::Linear;
  s.mag_filter = filter;
  s.min_filter = filter;
  s.mipmap_filter = gpu::FilterMode::Nearest;
  s.lod_min_clamp = 0.0f;
  s.lod_max_clamp = 32.0f;
  return {texture.create_view(), device.create_sampler(s)};
}

// The buffers every pass of a frame draws from.
struct FrameBuffers {
  gpu::Buffer vertices;
  gpu::Buffer slots;
  gpu::Buffer indices;
  gpu::Buffer params;  // every page of the frame
};

class RenderPassBuilder {
 public:
  RenderPassBuilder(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                    const WGPURenderOutput& output, std::optional<gpu::Texture> output_stencil,
                    const gpu::BindGroupLayout& viewport_layout,
                    std::unordered_map<gpu::Texture, gpu::Texture>& image_stencils, const FrameBuffers& buffers,
                    bool depth_buffer, WGPUFrameStats& stats)
      : device_(device),
        queue_(queue),
        encoder_(encoder),
        viewport_layout_(viewport_layout),
        image_stencils_(image_stencils),
        buffers_(buffers),
        stats_(stats),
        output_stencil_(std::move(output_stencil)),
        output_view_(output.view),
        output_format_(output.format),
        output_size_{static_cast<float>(output.width), static_cast<float>(output.height)},
        current_view_(output.view),
        current_stencil_(output_stencil_),
        current_format_(output.format),
        current_size_(output_size_),
        depth_buffer_(depth_buffer) {
    viewport_group_ = create_viewport_bind_group(current_size_[0], current_size_[1]);
  }

  void set_render_target_screen() {
    target_live_ = true;
    current_view_ = output_view_;
    current_stencil_ = output_stencil_;
    current_format_ = output_format_;
    target_is_texture_ = false;
    update_view_size(output_size_);
    recreate_render_pass(std::nullopt);
  }

  void set_render_target_texture(const gpu::Texture& texture, std::optional<gpu::Texture> stencil, LoadOp load) {
    target_live_ = true;
    current_view_ = texture.create_view();
    current_stencil_ = std::move(stencil);
    current_format_ = texture.format();
    target_is_texture_ = true;
    update_view_size({static_cast<float>(texture.width()), static_cast<float>(texture.height())});
    recreate_render_pass(load);
  }

  // An image that is gone leaves the frame without a target: draws are dropped until the next
  // switch, rather than landing on whatever was drawn to before.
  void set_render_target_image(const ImageStoreT& images, ImageId id, LoadOp load) {
    const auto* entry = images.get(id);
    if (entry == nullptr) {
      end();
      target_live_ = false;
      return;
    }
    const gpu::Texture& texture = entry->texture.texture;
    auto it = image_stencils_.find(texture);
    if (it == image_stencils_.end()) {
      it = image_stencils_
               .emplace(texture, make_stencil_texture(device_, texture.width(), texture.height(), depth_buffer_))
               .first;
    }
    set_render_target_texture(texture, it->second, load);
  }

  void recreate_render_pass(LoadOp load) {
    end();
    gpu::RenderPassDescriptor d;
    gpu::RenderPassColorAttachment color;
    color.view = current_view_;
    color.load_op = load ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
    if (load) color.clear_value = *load;
    color.store_op = gpu::StoreOp::Store;
    d.color_attachments = {color};
    if (current_stencil_) {
      gpu::RenderPassDepthStencilAttachment ds;
      ds.view = current_stencil_->create_view();
      ds.stencil_load_op = gpu::LoadOp::Load;
      ds.stencil_store_op = gpu::StoreOp::Store;
      ds.depth_load_op = load ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
      ds.depth_clear_value = 1.0f;
      ds.depth_store_op = gpu::StoreOp::Store;
      d.depth_stencil_attachment = ds;
    }
    pass_ = encoder_.begin_render_pass(d);
    ++stats_.passes;
    pass_->set_vertex_buffer(0, buffers_.vertices);
    pass_->set_vertex_buffer(1, buffers_.slots);
    pass_->set_index_buffer(buffers_.indices, gpu::IndexFormat::Uint32);
    pass_->set_viewport(0.0f, 0.0f, current_size_[0], current_size_[1], 0.0f, 1.0f);
    pass_->set_bind_group(0, viewport_group_);
    current_bind_group_.reset();
    current_stencil_reference_.reset();
    current_pipeline_.reset();
    current_clip_ = whole_target();
  }

  void end() {
    if (pass_) pass_->end();
    pass_.reset();
  }

  bool can_draw() const { return target_live_ && pass_.has_value(); }
  // Every pixel of the current target.
  ClipRect whole_target() const {
    return {0, 0, static_cast<std::uint32_t>(current_size_[0]), static_cast<std::uint32_t>(current_size_[1])};
  }
  gpu::RenderPass& pass() { return *pass_; }
  bool has_stencil() const { return current_stencil_.has_value(); }
  gpu::TextureFormat format() const { return current_format_; }
  bool target_is_texture() const { return target_is_texture_; }
  bool depth_buffer() const { return depth_buffer_; }
  WGPUFrameStats& stats() { return stats_; }

  std::optional<std::pair<std::size_t, std::uint32_t>> current_bind_group_;
  std::optional<std::uint32_t> current_stencil_reference_;
  std::optional<PipelineState> current_pipeline_;
  ClipRect current_clip_;

 private:
  void update_view_size(std::array<float, 2> size) {
    if (size != current_size_) {
      current_size_ = size;
      viewport_group_ = create_viewport_bind_group(size[0], size[1]);
    }
  }

  gpu::BindGroup create_viewport_bind_group(float width, float height) {
    auto buffer = device_.create_buffer(
        {"Vertex Uniform Buffer for Viewport", 16, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    const float values[4] = {width, height, 0.0f, 0.0f};
    std::uint8_t bytes[16];
    std::memcpy(bytes, values, sizeof bytes);
    queue_.write_buffer(buffer, 0, bytes);
    stats_.uniform_bytes += sizeof bytes;
    gpu::BindGroupDescriptor d;
    d.layout = viewport_layout_;
    d.entries = {{0, gpu::BufferBinding{buffer, 0, std::nullopt}}};
    return device_.create_bind_group(d);
  }

  gpu::Device& device_;
  gpu::Queue& queue_;
  gpu::CommandEncoder& encoder_;
  const gpu::BindGroupLayout& viewport_layout_;
  std::unordered_map<gpu::Texture, gpu::Texture>& image_stencils_;
  const FrameBuffers& buffers_;
  WGPUFrameStats& stats_;

  std::optional<gpu::RenderPass> pass_;
  std::optional<gpu::Texture> output_stencil_;
  gpu::TextureView output_view_;
  gpu::TextureFormat output_format_;
  std::array<float, 2> output_size_;
  gpu::TextureView current_view_;
  std::optional<gpu::Texture> current_stencil_;
  gpu::TextureFormat current_format_;
  std::array<float, 2> current_size_;
  bool target_is_texture_ = false;
  bool target_live_ = true;
  bool depth_buffer_ = false;
  gpu::BindGroup viewport_group_;
};

// Records with the same bits pack to the same bytes; unlike ==, −0 and +0 differ and a NaN
// equals itself.
template <std::size_t N>
bool same_bits(const std::array<float, N>& a, const std::array<float, N>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
// Every field that UniformArray::from packs.
bool same_bits(const Params& a, const Params& b) {
  return same_bits(a.scissor_mat, b.scissor_mat) && same_bits(a.paint_mat, b.paint_mat) &&
         same_bits(a.inner_col, b.inner_col) && same_bits(a.outer_col, b.outer_col) &&
         same_bits(a.scissor_ext, b.scissor_ext) && same_bits(a.scissor_scale, b.scissor_scale) &&
         same_bits(a.extent, b.extent) && same_bits(a.radius, b.radius) && same_bits(a.feather, b.feather) &&
         same_bits(a.stroke_mult, b.stroke_mult) && same_bits(a.stroke_thr, b.stroke_thr) &&
         same_bits(a.tex_type, b.tex_type) && a.shader_type == b.shader_type &&
         a.glyph_texture_type == b.glyph_texture_type &&
         same_bits(a.image_blur_filter_sigma, b.image_blur_filter_sigma) &&
         same_bits(a.image_blur_filter_direction, b.image_blur_filter_direction) &&
         same_bits(a.image_blur_filter_coeff, b.image_blur_filter_coeff);
}

// One step of the hashes of the frame's lookup tables: cheap, as they run for every draw.
void mix_hash(std::uint64_t& h, std::uint64_t v) { h = (h ^ v) * 0x9E3779B97F4A7C15ull; }

// Where a command's parameter records are: a page, and the slot of its first record there; a
// second record follows in the next slot.
struct ParamSlot {
  std::uint32_t page = 0;
  std::uint32_t slot = 0;
};

// The frame's parameter records, `records_per_page` to a page; identical records (or identical
// pairs) share their slots. The index of the records filed so far keeps its storage from frame
// to frame.
class ParamPages {
 public:
  ParamPages(std::uint32_t records_per_page, std::uint32_t page_stride)
      : records_per_page_(records_per_page), page_stride_(page_stride) {}

  ParamSlot add(const Params& first, const Params* second) {
    // A frame mostly repeats a few records: those met lately are compared before any packing,
    // each whole only when its sketch matches.
    const std::uint64_t sketch = second ? sketch_of(first) ^ std::rotl(sketch_of(*second), 1) : sketch_of(first);
    for (const Recent& r : recent_) {
      if (r.used && r.sketch == sketch && same_bits(r.first, first) && (second != nullptr) == r.second.has_value() &&
          (second == nullptr || same_bits(*r.second, *second))) {
        return r.slot;
      }
    }
    Group group;
    group.words[0] = UniformArray::from(first).bits();
    if (second) group.words[1] = UniformArray::from(*second).bits();
    group.count = second ? 2 : 1;
    const ParamSlot slot = find_or_allocate(group);
    // Field by field: a whole Recent built aside would be two records copied twice.
    Recent& recent = recent_[next_recent_];
    recent.used = true;
    recent.sketch = sketch;
    recent.first = first;
    if (second) {
      recent.second = *second;
    } else {
      recent.second.reset();
    }
    recent.slot = slot;
    next_recent_ = (next_recent_ + 1) % recent_.size();
    return slot;
  }

  // Empties the pages for the next frame, keeping their storage.
  void reset() {
    page_ = 0;
    used_ = 0;
    records_ = 0;
    staging_.clear();
    std::fill(index_.begin(), index_.end(), Filed{});
    filed_ = 0;
    recent_ = {};
  }

  std::uint32_t pages() const { return static_cast<std::uint32_t>(staging_.size() / page_stride_); }
  std::size_t records() const { return records_; }
  std::span<const std::uint8_t> bytes() const { return staging_; }

 private:
  struct Group {
    std::array<std::array<std::uint32_t, UniformArray::floats>, 2> words{};
    std::uint8_t count = 0;

    std::size_t bytes() const { return std::size_t{count} * UniformArray::bytes; }
    // Four independent lanes: a single chain of multiplies over every word would be the
    // longest part of filing a record.
    std::uint64_t hash() const {
      std::uint64_t lanes[4] = {count, 1, 2, 3};
      const std::uint32_t* w = words[0].data();
      for (std::size_t i = 0; i < std::size_t{count} * UniformArray::floats; i += 8) {
        for (std::size_t l = 0; l < 4; ++l) mix_hash(lanes[l], w[i + 2 * l] | std::uint64_t{w[i + 2 * l + 1]} << 32);
      }
      std::uint64_t h = lanes[0];
      for (std::size_t l = 1; l < 4; ++l) mix_hash(h, lanes[l]);
      return h ^ (h >> 29);
    }
  };
  static_assert(UniformArray::floats % 8 == 0);
  static_assert(sizeof(Group::words) == 2 * UniformArray::bytes, "a pair's words follow each other");

  // A group filed in the pages; its records sit in consecutive slots of one page. Count 0 marks
  // an empty place.
  struct Filed {
    std::uint64_t hash = 0;
    ParamSlot slot;
    std::uint8_t count = 0;
  };

  const std::uint8_t* staged(const ParamSlot& at) const {
    return staging_.data() + std::size_t{at.page} * page_stride_ + std::size_t{at.slot} * UniformArray::bytes;
  }

  ParamSlot find_or_allocate(const Group& group) {
    if (2 * (filed_ + 1) > index_.size()) grow_index();
    const std::uint64_t hash = group.hash();
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      Filed& place = index_[i];
      if (place.count == 0) {
        place = Filed{hash, allocate(group), group.count};
        ++filed_;
        return place.slot;
      }
      if (place.hash == hash && place.count == group.count &&
          std::memcmp(staged(place.slot), group.words.data(), group.bytes()) == 0) {
        return place.slot;
      }
    }
  }

  void grow_index() {
    std::vector<Filed> old = std::exchange(index_, std::vector<Filed>(std::max<std::size_t>(2 * index_.size(), 256)));
    const std::size_t mask = index_.size() - 1;
    for (const Filed& f : old) {
      if (f.count == 0) continue;
      std::size_t i = static_cast<std::size_t>(f.hash) & mask;
      while (index_[i].count != 0) i = (i + 1) & mask;
      index_[i] = f;
    }
  }

  ParamSlot allocate(const Group& group) {
    if (staging_.empty() || used_ + group.count > records_per_page_) {
      if (!staging_.empty()) ++page_;
      used_ = 0;
      staging_.resize(std::size_t{page_ + 1} * page_stride_, 0);
    }
    const ParamSlot at{page_, used_};
    std::memcpy(staging_.data() + std::size_t{page_} * page_stride_ + std::size_t{used_} * UniformArray::bytes,
                group.words.data(), group.bytes());
    used_ += group.count;
    records_ += group.count;
    return at;
  }

  std::uint32_t records_per_page_;
  std::uint32_t page_stride_;
  std::uint32_t page_ = 0;
  std::uint32_t used_ = 0;
  std::size_t records_ = 0;
  std::vector<std::uint8_t> staging_;
  std::vector<Filed> index_;  // open addressing, a power of two in size, at most half full
  std::size_t filed_ = 0;
  // Fields that tell most records apart, folded into one word: records with the same bits have
  // the same sketch.
  static std::uint64_t sketch_of(const Params& p) {
    const auto bits = [](float v) { return std::uint64_t{std::bit_cast<std::uint32_t>(v)}; };
    const std::uint64_t low = bits(p.inner_col[0]) ^ bits(p.inner_col[2]) ^ bits(p.paint_mat[8]) ^ bits(p.stroke_thr);
    const std::uint64_t high = bits(p.inner_col[1]) ^ bits(p.inner_col[3]) ^ bits(p.paint_mat[9]) ^ bits(p.stroke_mult);
    return (low | high << 32) ^ std::uint64_t(p.shader_type) << 24;
  }

  struct Recent {
    bool used = false;
    std::uint64_t sketch = 0;
    Params first;
    std::optional<Params> second;
    ParamSlot slot;
  };
  std::array<Recent, 8> recent_{};
  std::size_t next_recent_ = 0;
};

// Everything draws must have in common to share a draw call.
struct DrawKind {
  std::optional<gpu::BlendState> blend;
  std::optional<StencilSetting> stencil;
  gpu::CullMode cull = gpu::CullMode::None;
  std::uint32_t page = 0;
  std::uint8_t role = 0;  // which record of its command a draw reads
  ShaderType shader_type = ShaderType::FillGradient;
  bool glyph_flag = false;
  ImageBinding image;
  GlyphTexture glyph;
  DepthMode depth_mode = DepthMode::Off;
  bool may_discard = true;
  bool scissored = true;
  // None: the whole target.
  std::optional<ClipRect> clip;

  friend bool operator==(const DrawKind&, const DrawKind&) = default;
};

struct DrawKindHash {
  std::size_t operator()(const DrawKind& k) const noexcept {
    std::uint64_t h = 0;
    const auto mix = [&h](std::uint64_t v) { mix_hash(h, v); };
    if (k.blend) {
      mix(1 + (std::uint64_t(k.blend->color.src_factor) | std::uint64_t(k.blend->color.dst_factor) << 8 |
               std::uint64_t(k.blend->alpha.src_factor) << 16 | std::uint64_t(k.blend->alpha.dst_factor) << 24));
    }
    if (k.stencil) {
      const gpu::StencilFaceState& f = k.stencil->state.front;
      mix(2 + (std::uint64_t(f.compare) | std::uint64_t(f.pass_op) << 8 | std::uint64_t(f.fail_op) << 16 |
               std::uint64_t(k.stencil->reference) << 32));
    }
    mix(std::uint64_t(k.cull) | std::uint64_t(k.role) << 8 | std::uint64_t(k.shader_type) << 16 |
        std::uint64_t(k.glyph_flag) << 24 | std::uint64_t(k.depth_mode) << 32 | std::uint64_t(k.glyph.kind) << 40 |
        std::uint64_t(k.may_discard) << 48 | std::uint64_t(k.scissored) << 49);
    mix(k.page);
    if (k.clip)
      mix(std::uint64_t(k.clip->x) | std::uint64_t(k.clip->y) << 16 | std::uint64_t(k.clip->width) << 32 |
          std::uint64_t(k.clip->height) << 48);
    if (k.image) {
      if (const auto* id = std::get_if<ImageId>(&*k.image)) {
        mix(std::uint64_t(id->index) << 32 | id->version);
      } else {
        mix(reinterpret_cast<std::uintptr_t>(std::get<gpu::Texture>(*k.image).state_.get()));
      }
    }
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

struct Piece {
  VertexRange range;
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
};

// Draws that share one draw call: one piece drawn as it is, or several through indices.
struct Batch {
  std::uint32_t kind = 0;
  std::vector<Piece> pieces;
  std::optional<Piece> direct;  // set when no indices are needed
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  // Strips between restart indices when every piece is a strip, else a list of triangles.
  gpu::PrimitiveTopology indexed_topology = gpu::PrimitiveTopology::TriangleStrip;
};

// What the frame does, in order: switch the target, or draw a batch.
struct Step {
  enum class Kind : std::uint8_t { Screen, Image, Texture, Draw };
  Kind kind = Kind::Draw;
  ImageId image;
  gpu::Texture texture;
  LoadOp load;
  std::size_t batch = 0;
};

class CommandToPipelineAndBindGroupMapper {
 public:
  CommandToPipelineAndBindGroupMapper(gpu::Device& device, const gpu::Texture& empty, PipelineBase base,
                                      const gpu::BindGroupLayout& params_layout, PipelineCache& cache,
                                      const gpu::Buffer& params, std::uint32_t page_bytes, std::uint32_t page_stride)
      : device_(device),
        empty_(empty),
        base_(std::move(base)),
        params_layout_(params_layout),
        cache_(cache),
        params_(params),
        page_bytes_(page_bytes),
        page_stride_(page_stride) {}

  void update_renderpass(RenderPassBuilder& builder, const DrawKind& kind, gpu::PrimitiveTopology topology,
                         const ImageStoreT& images) {
    gpu::RenderPass& pass = builder.pass();
    WGPUFrameStats& stats = builder.stats();

    const std::uint32_t reference = kind.stencil ? kind.stencil->reference : 0;
    if (builder.current_stencil_reference_ != reference) {
      pass.set_stencil_reference(reference);
      builder.current_stencil_reference_ = reference;
      ++stats.stencil_reference_sets;
    }

    const ClipRect clip = kind.clip.value_or(builder.whole_target());
    if (builder.current_clip_ != clip) {
      pass.set_scissor_rect(clip.x, clip.y, clip.width, clip.height);
      builder.current_clip_ = clip;
      ++stats.scissor_rect_sets;
    }

    const TextureBinding binding{kind.image, kind.glyph};
    std::size_t index = 0;
    while (index < groups_.size() && !(groups_[index].page == kind.page && groups_[index].binding == binding)) {
      ++index;
    }
    if (index == groups_.size()) {
      auto [image_view, image_sampler] = create_texture_view_and_sampler(device_, images, empty_, kind.image);
      ImageBinding glyph_image;
      if (auto id = kind.glyph.image_id()) glyph_image = *id;
      auto [glyph_view, glyph_sampler] = create_texture_view_and_sampler(device_, images, empty_, glyph_image);
      gpu::BindGroupDescriptor d;
      d.layout = params_layout_;
      d.entries = {{0, gpu::BufferBinding{params_, 0, page_bytes_}},
                   {1, image_view},
                   {2, image_sampler},
                   {3, glyph_view},
                   {4, glyph_sampler}};
      groups_.push_back({binding, kind.page, device_.create_bind_group(d)});
      ++stats.bind_groups_created;
    }
    const std::uint32_t offset = kind.page * page_stride_;
    const std::pair<std::size_t, std::uint32_t> current{index, offset};
    if (builder.current_bind_group_ != current) {
      pass.set_bind_group(1, groups_[index].group, std::span<const std::uint32_t>(&offset, 1));
      builder.current_bind_group_ = current;
      ++stats.bind_group_sets;
    }

    PipelineState key;
    key.cull_mode = kind.cull;
    key.topology = topology;
    key.format = builder.format();
    key.blend = kind.blend;
    key.write_mask = !kind.blend && kind.stencil ? gpu::color_write_none : gpu::color_write_all;
    if (builder.has_stencil()) key.stencil = kind.stencil ? kind.stencil->state : no_stencil_test;
    key.glyph_texture = kind.glyph_flag;
    key.target_is_texture = builder.target_is_texture();
    key.depth_buffer = builder.depth_buffer();
    key.depth_mode = builder.depth_buffer() ? kind.depth_mode : DepthMode::Off;
    key.shader_type = kind.shader_type;
    key.param_role = kind.role;
    key.may_discard = kind.may_discard;
    key.scissored = kind.scissored;
    if (builder.current_pipeline_ != key) {
      auto borrow = cache_.borrow();
      pass.set_pipeline(borrow.get(base_, key));
      builder.current_pipeline_ = key;
      ++stats.pipeline_sets;
    }
  }

 private:
  struct Group {
    TextureBinding binding;
    std::uint32_t page = 0;
    gpu::BindGroup group;
  };

  gpu::Device& device_;
  const gpu::Texture& empty_;
  PipelineBase base_;
  const gpu::BindGroupLayout& params_layout_;
  PipelineCache& cache_;
  const gpu::Buffer& params_;
  std::uint32_t page_bytes_;
  std::uint32_t page_stride_;
  std::vector<Group> groups_;
};

// The record's scissor maps every point to the origin, where the program's factor
// clamp(0.5 + extent × scale) is 1 whenever extent and scale are at least 1 (a record without a
// scissor holds 1 and 1): multiplying by it changes no colour.
bool scissor_passes_everything(const Params& params) {
  const auto zero = [](float v) { return v == 0.0f; };
  const auto at_least_one = [](float v) { return v >= 1.0f; };
  return std::ranges::all_of(params.scissor_mat, zero) && std::ranges::all_of(params.scissor_ext, at_least_one) &&
         std::ranges::all_of(params.scissor_scale, at_least_one);
}

// Whether the program multiplies the colour by the record's scissor.
bool honours_scissor(ShaderType type) {
  return type != ShaderType::Stencil && type != ShaderType::FilterImage && type != ShaderType::TextureCopyUnclipped &&
         type != ShaderType::FillColorUnclipped;
}

// An unrotated, unscaled scissor whose edges lie on pixel edges, at least one fringe sharp,
// passes every pixel centre inside it whole and none outside: the same as a clip rectangle of
// those pixels, which spares the program its scissor and the rasteriser every pixel outside.
std::optional<ClipRect> pixel_aligned_clip(const Params& params, float target_width, float target_height) {
  const ParamMatrix& m = params.scissor_mat;
  if (m[0] != 1.0f || m[1] != 0.0f || m[4] != 0.0f || m[5] != 1.0f) return std::nullopt;
  if (!(params.scissor_scale[0] >= 1.0f && params.scissor_scale[1] >= 1.0f)) return std::nullopt;
  const float x0 = -m[8] - params.scissor_ext[0];
  const float x1 = -m[8] + params.scissor_ext[0];
  const float y0 = -m[9] - params.scissor_ext[1];
  const float y1 = -m[9] + params.scissor_ext[1];
  for (float edge : {x0, x1, y0, y1}) {
    if (!(std::floor(edge) == edge)) return std::nullopt;
  }
  const auto pixel = [](float edge, float size) { return static_cast<std::uint32_t>(std::clamp(edge, 0.0f, size)); };
  const std::uint32_t left = pixel(x0, target_width);
  const std::uint32_t top = pixel(y0, target_height);
  const std::uint32_t right = std::max(left, pixel(x1, target_width));
  const std::uint32_t bottom = std::max(top, pixel(y1, target_height));
  return ClipRect{left, top, right - left, bottom - top};
}

// The cover of a concave fill paints, once, every pixel its fill triangles wind around; fills
// whose triangles all turn the same way wind around exactly the pixels they cover. When such a
// fill is one opaque colour, painting its triangles directly, after its fringe, gives every
// pixel the colour the cover would: pixels in the fill get the colour over whatever the fringe
// left there, and those outside get the fringe alone, as under the stencil. True for fill
// triangles of full coverage within a cover of exactly its bounding rectangle.
bool fill_triangles_paint_like_the_cover(std::span<const Vertex> verts, std::span<const Drawable> drawables,
                                         const VertexRange& cover) {
  if (cover.count != 4 || !cover.fits_in(verts.size())) return false;
  const std::span<const Vertex> quad = verts.subspan(cover.offset, 4);
  Bounds box{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
  for (const Vertex& v : quad) box = bounds_union(box, Bounds{v.x, v.y, v.x, v.y});
  for (const Vertex& v : quad) {
    if ((v.x != box.minx && v.x != box.maxx) || (v.y != box.miny && v.y != box.maxy) || v.u != 0.5f || v.v != 1.0f) {
      return false;
    }
  }
  // Four corners that are not all on one side: the strip's two triangles share the diagonal.
  if (quad[0].x == quad[1].x && quad[0].x == quad[2].x) return false;
  if (quad[0].y == quad[1].y && quad[0].y == quad[2].y) return false;
  bool clockwise = false;
  bool counter_clockwise = false;
  for (const Drawable& d : drawables) {
    if (!d.fill_verts) continue;
    const VertexRange& range = *d.fill_verts;
    if (!range.fits_in(verts.size()) || range.count % 3 != 0) return false;
    const Vertex* v = verts.data() + range.offset;
    for (std::size_t i = 0; i < range.count; i += 3, v += 3) {
      for (int k = 0; k < 3; ++k) {
        // Written as "not inside" so that a NaN coordinate counts as outside.
        if (!(v[k].x >= box.minx && v[k].x <= box.maxx && v[k].y >= box.miny && v[k].y <= box.maxy) || v[k].u != 0.5f ||
            v[k].v != 1.0f) {
          return false;
        }
      }
      const float cross = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
      clockwise = clockwise || cross < 0.0f;
      counter_clockwise = counter_clockwise || cross > 0.0f;
    }
    if (clockwise && counter_clockwise) return false;
  }
  return true;
}

DepthMode depth_test_of(DepthMode mode) {
  return mode == DepthMode::Test || mode == DepthMode::TestAndWrite ? DepthMode::Test : DepthMode::Off;
}

ImageBinding image_of(const Command& cmd) {
  if (cmd.image) return *cmd.image;
  return std::nullopt;
}

// A buffer that grows to the next power of two when a frame needs more, and never shrinks.
void ensure_capacity(gpu::Device& device, gpu::Buffer& buffer, std::uint64_t bytes, const char* label,
                     gpu::BufferUsage usage) {
  if (bytes <= buffer.size()) return;
  buffer = device.create_buffer({label, std::bit_ceil(bytes), usage | gpu::BufferUsage::CopyDst});
}

template <class T>
std::span<const std::uint8_t> as_bytes(std::span<const T> values) {
  return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

// Sixteen slots a step: a command's run of vertices is mostly hundreds long, and a loop of one
// store a step spends as many instructions on counting as on storing.
void fill_slots(float* out, std::size_t count, float slot) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    for (std::size_t k = 0; k < 16; ++k) out[i + k] = slot;
  }
  for (; i < count; ++i) out[i] = slot;
}

// The command's vertex ranges with its parameter slot.
struct Geometry {
  std::vector<Drawable> drawables;
  std::optional<VertexRange> triangles;
};

}  // namespace

// What a frame builds and throws away, kept by the renderer so that the next frame reuses the
// storage instead of allocating it again.
struct WGPUFrameScratch {
  WGPUFrameScratch(std::uint32_t records_per_page, std::uint32_t page_stride) : pages(records_per_page, page_stride) {}

  ParamPages pages;
  std::vector<float> slots;  // per vertex, then per copied vertex
  VertexArray extra;         // copies of vertices that two commands with other parameters share, and quads
  DrawBatcher batcher;
  BoundsGrid stroke_layers;
  std::vector<DrawKind> kinds;
  std::unordered_map<DrawKind, std::uint32_t, DrawKindHash> kind_ids;
  std::vector<Batch> batches;  // the first `batch_count` are this frame's
  std::vector<Step> steps;
  std::vector<std::uint32_t> indices;
  Geometry geometry;  // of the command being planned
};

// Everything one `render` call needs, with the draw recipe of every command kind.
class WGPUFrame {
 public:
  WGPUFrame(WGPURenderer& renderer, WGPUFrameScratch& scratch, ImageStoreT& images, std::span<const Vertex> verts,
            MappedVertexMemory::Storage* in_place, const WGPURenderOutput& output)
      : renderer_(renderer),
        images_(images),
        verts_(verts),
        in_place_(in_place),
        output_(output),
        pages_(scratch.pages),
        slots_(scratch.slots),
        extra_(scratch.extra),
        geometry_(scratch.geometry),
        batcher_(scratch.batcher),
        stroke_layers_(scratch.stroke_layers),
        kinds_(scratch.kinds),
        kind_ids_(scratch.kind_ids),
        batches_(scratch.batches),
        steps_(scratch.steps),
        indices_(scratch.indices) {
    pages_.reset();
    // Vertices no command claims are never drawn; their slots may hold anything.
    slots_.resize(verts.size());
    extra_.clear();
    kinds_.clear();
    kind_ids_.clear();
    steps_.clear();
    indices_.clear();
    start_segment(static_cast<float>(output.width), static_cast<float>(output.height));
  }

  // Every command becomes draws filed into batches, target by target.
  void plan(const std::vector<Command>& commands) {
    make_room_for_canvas_vertices();
    for (const Command& cmd : commands) {
      std::visit([&](const auto& kind) { plan(cmd, kind); }, cmd.cmd_type.value);
    }
    close_segment();
    for (std::size_t i = 0; i < batch_count_; ++i) finish(batches_[i]);
  }

  FrameBuffers upload() {
    WGPURenderer& r = renderer_;
    WGPUFrameStats& stats = r.stats_;
    upload_claimed(verts_.size());
    // The copies and quads follow the canvas's vertices; a frame with more of them than room
    // left moves everything to a larger buffer.
    const std::uint64_t vertex_bytes = (verts_.size() + extra_.size()) * sizeof(Vertex);
    gpu::Buffer vertices;  // the vertex buffer only once it has grown, if it must
    if (in_place_ && verts_.size() + extra_.size() <= in_place_->room) {
      // Written where the draws read them: only the copies and quads are added, after them.
      std::ranges::copy(extra_, in_place_->data + verts_.size());
      vertices = in_place_->buffer;
      stats.vertex_bytes = extra_.size() * sizeof(Vertex);
      stats.vertices_in_place = true;
    } else {
      // The canvas's own vertices were not sent with their slots when they were to stay in place.
      if (grow_vertex_buffer(vertex_bytes) || in_place_) r.queue_.write_buffer(r.vertex_buffer_, 0, as_bytes(verts_));
      r.queue_.write_buffer(r.vertex_buffer_, verts_.size() * sizeof(Vertex),
                            as_bytes(std::span<const Vertex>(extra_)));
      vertices = r.vertex_buffer_;
      stats.vertex_bytes = vertex_bytes;
    }

    const std::span<const float> slots(slots_);
    if (slots.size_bytes() > r.slot_buffer_.size()) {
      ensure_capacity(r.device_, r.slot_buffer_, slots.size_bytes(), "Parameter Slots", gpu::BufferUsage::Vertex);
      r.queue_.write_buffer(r.slot_buffer_, 0, as_bytes(slots));
    } else {
      r.queue_.write_buffer(r.slot_buffer_, verts_.size() * sizeof(float), as_bytes(slots.subspan(verts_.size())));
    }
    stats.slot_bytes = slots.size_bytes();

    ensure_capacity(r.device_, r.index_buffer_, indices_.size() * sizeof(std::uint32_t), "Index Buffer",
                    gpu::BufferUsage::Index);
    r.queue_.write_buffer(r.index_buffer_, 0, as_bytes(std::span<const std::uint32_t>(indices_)));
    stats.index_bytes = indices_.size() * sizeof(std::uint32_t);

    const std::uint32_t pages = std::max<std::uint32_t>(pages_.pages(), 1);
    gpu::Buffer params = r.device_.create_buffer({"Fragment Uniform Buffer", std::uint64_t{pages} * r.page_stride_,
                                                  gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    r.queue_.write_buffer(params, 0, pages_.bytes());
    stats.uniform_bytes += pages_.bytes().size();
    stats.uniform_records = pages_.records();
    stats.uniform_pages = pages_.pages();
    return {vertices, r.slot_buffer_, r.index_buffer_, params};
  }

  void record(gpu::CommandEncoder& encoder, const FrameBuffers& buffers) {
    WGPURenderer& r = renderer_;
    RenderPassBuilder builder(r.device_, r.queue_, encoder, output_, r.screen_stencil_, r.viewport_layout_,
                              r.image_stencils_, buffers, r.depth_buffer_, r.stats_);
    CommandToPipelineAndBindGroupMapper mapper(
        r.device_, r.empty_texture_, PipelineBase{r.device_, r.module_, r.pipeline_layout_}, r.params_layout_,
        *r.pipeline_cache_, buffers.params, r.records_per_page_ * static_cast<std::uint32_t>(UniformArray::bytes),
        r.page_stride_);
    builder.set_render_target_screen();
    for (const Step& step : steps_) {
      switch (step.kind) {
        case Step::Kind::Screen:
          builder.set_render_target_screen();
          break;
        case Step::Kind::Image:
          builder.set_render_target_image(images_, step.image, step.load);
          break;
        case Step::Kind::Texture:
          builder.set_render_target_texture(step.texture, std::nullopt, step.load);
          break;
        case Step::Kind::Draw:
          draw(builder, mapper, batches_[step.batch]);
          break;
      }
    }
    builder.end();
  }

 private:
  void draw(RenderPassBuilder& builder, CommandToPipelineAndBindGroupMapper& mapper, const Batch& batch) {
    if (!builder.can_draw()) return;
    if (!batch.direct && batch.index_count == 0) return;
    const gpu::PrimitiveTopology topology = batch.direct ? batch.direct->topology : batch.indexed_topology;
    mapper.update_renderpass(builder, kinds_[batch.kind], topology, images_);
    if (batch.direct) {
      builder.pass().draw(static_cast<std::uint32_t>(batch.direct->range.count), 1,
                          static_cast<std::uint32_t>(batch.direct->range.offset));
    } else {
      builder.pass().draw_indexed(batch.index_count, 1, batch.first_index, 0);
    }
    ++renderer_.stats_.draw_calls;
  }

  // ---- targets and batches ----

  void start_segment(float width, float height) {
    segment_start_ = batch_count_;
    segment_size_ = {width, height};
    batcher_.reset(width, height, renderer_.batching_);
    stroke_layers_.reset(width, height);
  }

  // The stencil is left at zero for the next target and the next frame.
  void close_segment() {
    end_stroke_run();
    for (std::size_t i = segment_start_; i < batch_count_; ++i) {
      Step step;
      step.batch = i;
      steps_.push_back(step);
    }
    segment_start_ = batch_count_;
  }

  void switch_target(Step step, float width, float height) {
    close_segment();
    steps_.push_back(std::move(step));
    start_segment(width, height);
  }

  void switch_to(const RenderTarget& target, LoadOp load) {
    Step step;
    if (target.is_screen()) {
      step.kind = Step::Kind::Screen;
      switch_target(step, static_cast<float>(output_.width), static_cast<float>(output_.height));
      return;
    }
    step.kind = Step::Kind::Image;
    step.image = *target.image;
    step.load = load;
    const auto* entry = images_.get(*target.image);
    const float width = entry ? static_cast<float>(entry->info.width) : 0.0f;
    const float height = entry ? static_cast<float>(entry->info.height) : 0.0f;
    switch_target(step, width, height);
  }

  std::uint32_t kind_id(const DrawKind& kind) {
    if (last_kind_ < kinds_.size() && kinds_[last_kind_] == kind) return last_kind_;
    auto [it, inserted] = kind_ids_.try_emplace(kind, static_cast<std::uint32_t>(kinds_.size()));
    if (inserted) kinds_.push_back(kind);
    last_kind_ = it->second;
    return last_kind_;
  }

  // Files one draw of the current command.
  void add_draw(const DrawKind& kind, const std::optional<VertexRange>& range, gpu::PrimitiveTopology topology) {
    if (!range || range->count == 0) return;
    const std::uint32_t id = kind_id(kind);
    const std::size_t batch = segment_start_ + batcher_.place(id, command_bounds_);
    if (batch == batch_count_) {
      // A batch of an earlier frame lends its storage.
      if (batch_count_ == batches_.size()) batches_.emplace_back();
      Batch& fresh = batches_[batch_count_++];
      fresh.kind = id;
      fresh.pieces.clear();
      fresh.direct.reset();
      fresh.first_index = fresh.index_count = 0;
    }
    batches_[batch].pieces.push_back(Piece{*range, topology});
  }

  // Decides how a batch is drawn: a single piece, or lists that follow each other in the vertex
  // array, need no indices; other batches draw their pieces as strips between restart indices.
  void finish(Batch& batch) {
    renderer_.stats_.merged_draws += batch.pieces.size() - 1;
    const Piece& first = batch.pieces.front();
    if (batch.pieces.size() == 1) {
      batch.direct = first;
      return;
    }
    bool contiguous_lists = true;
    std::size_t end = first.range.offset;
    for (const Piece& piece : batch.pieces) {
      contiguous_lists = contiguous_lists && piece.topology == gpu::PrimitiveTopology::TriangleList &&
                         piece.range.offset == end && piece.range.count % 3 == 0;
      end = piece.range.offset + piece.range.count;
    }
    if (contiguous_lists) {
      batch.direct = Piece{{first.range.offset, end - first.range.offset}, gpu::PrimitiveTopology::TriangleList};
      return;
    }
    batch.first_index = static_cast<std::uint32_t>(indices_.size());
    batch.indexed_topology =
        std::ranges::all_of(batch.pieces,
                            [](const Piece& piece) { return piece.topology == gpu::PrimitiveTopology::TriangleStrip; })
            ? gpu::PrimitiveTopology::TriangleStrip
            : gpu::PrimitiveTopology::TriangleList;
    const bool strips = batch.indexed_topology == gpu::PrimitiveTopology::TriangleStrip;
    for (const Piece& piece : batch.pieces) {
      const auto begin = static_cast<std::uint32_t>(piece.range.offset);
      const auto count = static_cast<std::uint32_t>(piece.range.count);
      if (strips) {
        append_strip(indices_, begin, count);
      } else if (piece.topology == gpu::PrimitiveTopology::TriangleStrip) {
        append_strip_as_list(indices_, begin, count);
      } else {
        append_list(indices_, begin, count);
      }
    }
    batch.index_count = static_cast<std::uint32_t>(indices_.size()) - batch.first_index;
  }

  // ---- vertices and parameter slots ----

  // The canvas's vertices, and their slots, go to the GPU in pieces while the frame is planned:
  // the slots of each piece right after they were written, while they are still in the cache.
  static constexpr std::size_t upload_chunk = 16384;

  // Grows the vertex buffer to the next power of two when a frame needs more; true when it did,
  // leaving the new buffer without contents.
  bool grow_vertex_buffer(std::uint64_t bytes) {
    WGPURenderer& r = renderer_;
    if (bytes <= r.vertex_capacity_) return false;
    r.vertex_capacity_ = std::bit_ceil(bytes);
    r.vertex_buffer_ = r.device_.create_buffer(
        {"Main Vertex Buffer", r.vertex_capacity_, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
    return true;
  }

  void make_room_for_canvas_vertices() {
    WGPURenderer& r = renderer_;
    if (!in_place_) grow_vertex_buffer(verts_.size() * sizeof(Vertex));
    ensure_capacity(r.device_, r.slot_buffer_, verts_.size() * sizeof(float), "Parameter Slots",
                    gpu::BufferUsage::Vertex);
  }

  // Sends the canvas's vertices and slots up to `end`; those after the last claimed range have
  // their slots of earlier frames, as nothing draws them.
  void upload_claimed(std::size_t end) {
    WGPURenderer& r = renderer_;
    if (end <= uploaded_end_) return;
    const std::size_t count = end - uploaded_end_;
    if (!in_place_) {
      r.queue_.write_buffer(r.vertex_buffer_, uploaded_end_ * sizeof(Vertex),
                            as_bytes(verts_.subspan(uploaded_end_, count)));
    }
    r.queue_.write_buffer(r.slot_buffer_, uploaded_end_ * sizeof(float),
                          as_bytes(std::span<const float>(slots_).subspan(uploaded_end_, count)));
    uploaded_end_ = end;
  }

  // Gives the range's vertices the command's slot. The canvas gives every command vertices of its
  // own, after those of the commands before; a range reaching back into vertices already given
  // out is drawn from a copy, so that each command keeps its own parameters. A range reaching
  // past the vertices is not drawn, and clears `whole`.
  std::optional<VertexRange> claim(const std::optional<VertexRange>& range, float slot, bool& whole) {
    if (!range || range->count == 0) return range;
    if (!range->fits_in(verts_.size())) {
      whole = false;
      return std::nullopt;
    }
    if (range->offset >= claimed_end_) {
      fill_slots(slots_.data() + range->offset, range->count, slot);
      claimed_end_ = range->offset + range->count;
      if (claimed_end_ - uploaded_end_ >= upload_chunk) upload_claimed(claimed_end_);
      return range;
    }
    const VertexRange copy{verts_.size() + extra_.size(), range->count};
    const auto source = verts_.subspan(range->offset, range->count);
    extra_.insert(extra_.end(), source.begin(), source.end());
    slots_.insert(slots_.end(), range->count, slot);
    return copy;
  }

  const Geometry& claim_geometry(const Command& cmd, const ParamSlot& at) {
    const float slot = static_cast<float>(at.slot);
    Geometry& g = geometry_;
    g.drawables.clear();
    bool whole = true;
    for (const Drawable& d : cmd.drawables) {
      g.drawables.push_back({claim(d.fill_verts, slot, whole), claim(d.stroke_verts, slot, whole)});
    }
    g.triangles = claim(cmd.triangles_verts, slot, whole);
    // Bounds recorded with ranges that no longer fit the vertices are not those of what is drawn.
    command_bounds_ = cmd.bounds && whole ? *cmd.bounds : command_bounds(verts_, cmd);
    return g;
  }

  DrawKind kind_for(const ParamSlot& at, const Params& params, std::uint8_t role, ImageBinding image,
                    GlyphTexture glyph, DepthMode depth_mode) const {
    DrawKind kind;
    kind.page = at.page;
    kind.role = role;
    kind.shader_type = params.shader_type;
    kind.glyph_flag = params.glyph_texture_type != 0;
    kind.image = std::move(image);
    kind.glyph = glyph;
    kind.depth_mode = depth_mode;
    // The canvas's fills and strokes carry coverage coordinates within [0, 1], whose coverage
    // is never below −1: a threshold of −1 keeps every fragment.
    kind.may_discard = !(params.stroke_thr <= -1.0f);
    kind.scissored = !scissor_passes_everything(params);
    if (kind.scissored && honours_scissor(params.shader_type)) {
      kind.clip = pixel_aligned_clip(params, segment_size_[0], segment_size_[1]);
      if (kind.clip) kind.scissored = false;
    }
    return kind;
  }

  // A draw that blends the command's paint over the target, culling back faces.
  DrawKind painted(const Command& cmd, const ParamSlot& at, const Params& params, std::uint8_t role,
                   DepthMode depth_mode) const {
    DrawKind kind = kind_for(at, params, role, image_of(cmd), cmd.glyph_texture, depth_mode);
    kind.blend = blend_state(cmd.composite_operation);
    kind.cull = gpu::CullMode::Back;
    return kind;
  }

  // ---- the recipe of every command kind ----

  void plan(const Command&, const CommandType::SetRenderTarget& set) {
    target_ = set.target;
    switch_to(set.target, std::nullopt);
  }

  void plan(const Command& cmd, const CommandType::ClearRect& clear) {
    Params params = Params::make_with_image(
        nullptr, Transform2D::identity(), PaintFlavor{PaintFlavor::Color{clear.color}}, 0, Scissor{}, 0.0f, 0.0f, 0.0f);
    params.shader_type = ShaderType::FillColorUnclipped;
    const ParamSlot at = pages_.add(params, nullptr);
    const Geometry& g = claim_geometry(cmd, at);
    constexpr gpu::BlendComponent replace{gpu::BlendFactor::One, gpu::BlendFactor::Zero, gpu::BlendOperation::Add};
    DrawKind kind = kind_for(at, params, 0, std::nullopt, GlyphTexture::none(), cmd.depth_mode);
    kind.blend = gpu::BlendState{replace, replace};
    add_draw(kind, g.triangles, gpu::PrimitiveTopology::TriangleList);
  }

  void plan(const Command& cmd, const CommandType::ConvexFill& fill) {
    const ParamSlot at = pages_.add(fill.params, nullptr);
    const Geometry& g = claim_geometry(cmd, at);
    const DrawKind kind = painted(cmd, at, fill.params, 0, cmd.depth_mode);
    DrawKind fringe = kind;
    fringe.depth_mode = depth_test_of(cmd.depth_mode);
    for (const Drawable& d : g.drawables) {
      add_draw(kind, d.fill_verts, gpu::PrimitiveTopology::TriangleList);
      add_draw(fringe, d.stroke_verts, gpu::PrimitiveTopology::TriangleStrip);
    }
  }

  // A fill of one opaque colour that the stencil would cover exactly where its triangles are
  // (fill_triangles_paint_like_the_cover) is painted without it: its fringe, then its triangles.
  bool opaque_without_stencil(const Command& cmd, const CommandType::ConcaveFill& fill, const Geometry& g,
                              const DrawKind& body) const {
    const Params& p = fill.fill_params;
    return cmd.fill_rule == FillRule::NonZero && cmd.depth_mode == DepthMode::Off &&
           cmd.composite_operation == CompositeOperationState{} && cmd.glyph_texture.kind == GlyphTexture::Kind::None &&
           p.shader_type == ShaderType::FillColor && p.glyph_texture_type == 0 && p.inner_col[3] == 1.0f &&
           p.stroke_mult >= 1.0f && !body.scissored && g.triangles &&
           fill_triangles_paint_like_the_cover(verts_, g.drawables, *g.triangles);
  }

  void plan(const Command& cmd, const CommandType::ConcaveFill& fill) {
    using gpu::CompareFunction;
    using Op = gpu::StencilOperation;
    // The stencil pass reads the first record, the fringe and cover the second.
    const ParamSlot at = pages_.add(fill.stencil_params, &fill.fill_params);
    const Geometry& g = claim_geometry(cmd, at);
    if (DrawKind body = painted(cmd, at, fill.fill_params, 1, cmd.depth_mode);
        opaque_without_stencil(cmd, fill, g, body)) {
      for (const Drawable& d : g.drawables) add_draw(body, d.stroke_verts, gpu::PrimitiveTopology::TriangleStrip);
      // Wound either way.
      body.cull = gpu::CullMode::None;
      for (const Drawable& d : g.drawables) add_draw(body, d.fill_verts, gpu::PrimitiveTopology::TriangleList);
      ++renderer_.stats_.stencil_free_fills;
      return;
    }
    // Its passes expect a stencil of zeros.
    end_stroke_run();
    const std::uint32_t m = cmd.fill_rule == FillRule::NonZero ? 0xFF : 0x01;

    // Winding numbers into the stencil: front faces count up, back faces down.
    DrawKind winding = kind_for(at, fill.stencil_params, 0, std::nullopt, GlyphTexture::none(), DepthMode::Off);
    winding.stencil =
        StencilSetting{{face(CompareFunction::Always, Op::Keep, Op::Keep, Op::IncrementWrap),
                        face(CompareFunction::Always, Op::Keep, Op::Keep, Op::DecrementWrap), all_ones, all_ones},
                       0};

    // The anti-aliased fringe, only outside the filled area.
    DrawKind fringe = painted(cmd, at, fill.fill_params, 1, depth_test_of(cmd.depth_mode));
    // Winding counted outside the cover's clip would never be reset to zero.
    winding.clip = fringe.clip;
    for (const Drawable& d : g.drawables) add_draw(winding, d.fill_verts, gpu::PrimitiveTopology::TriangleList);
    const gpu::StencilFaceState outside = face(CompareFunction::Equal, Op::Keep, Op::Keep, Op::Keep);
    fringe.stencil = StencilSetting{{outside, outside, m, m}, 0};
    for (const Drawable& d : g.drawables) add_draw(fringe, d.stroke_verts, gpu::PrimitiveTopology::TriangleStrip);

    // Cover where the rule says inside, zeroing every stencil value it passes over. The write
    // mask is all eight bits even for even-odd: a region wound twice holds 2, which the odd test
    // skips but which must not survive into the next fill on this target.
    DrawKind cover = painted(cmd, at, fill.fill_params, 1, cmd.depth_mode);
    const gpu::StencilFaceState covering = face(CompareFunction::NotEqual, Op::Zero, Op::Zero, Op::Zero);
    cover.stencil = StencilSetting{{covering, covering, m, 0xFF}, 0};
    if (g.triangles && g.triangles->count > 0) {
      add_draw(cover, g.triangles, gpu::PrimitiveTopology::TriangleStrip);
    } else if (cmd.depth_mode != DepthMode::Off) {
      // The fill triangles are wound both ways.
      cover.cull = gpu::CullMode::None;
      for (const Drawable& d : g.drawables) add_draw(cover, d.fill_verts, gpu::PrimitiveTopology::TriangleList);
    }
  }

  void plan(const Command& cmd, const CommandType::Stroke& stroke) {
    const ParamSlot at = pages_.add(stroke.params, nullptr);
    const Geometry& g = claim_geometry(cmd, at);
    const DrawKind kind = painted(cmd, at, stroke.params, 0, cmd.depth_mode);
    for (const Drawable& d : g.drawables) add_draw(kind, d.stroke_verts, gpu::PrimitiveTopology::TriangleStrip);
  }

  // Stencil strokes mark the pixels their core drew so that their fringe, and their core a
  // second time, leave them alone. Each stroke of a run marks with a reference above those of
  // the earlier strokes it touches: a pixel holds a smaller value exactly where this stroke's
  // core has not drawn yet, so no pass has to reset the marks between strokes, and strokes
  // that do not touch share a reference and with it their draw calls. The run resets every
  // mark with one quad over all its strokes when it ends.
  void plan(const Command& cmd, const CommandType::StencilStroke& stroke) {
    using gpu::CompareFunction;
    using Op = gpu::StencilOperation;
    // The fringe pass reads the first record (no threshold), the core the second.
    const ParamSlot at = pages_.add(stroke.params1, &stroke.params2);
    const Geometry& g = claim_geometry(cmd, at);
    if (command_bounds_.minx > command_bounds_.maxx) return;  // nothing to draw
    std::size_t reference = stroke_layers_.largest_touching(command_bounds_).value_or(0) + 1;
    if (reference > max_stroke_reference) {
      end_stroke_run();
      reference = 1;
    }
    stroke_layers_.file(command_bounds_, reference);
    run_bounds_ = run_open_ ? bounds_union(run_bounds_, command_bounds_) : command_bounds_;
    run_open_ = true;

    auto pass = [&](std::uint8_t role, DepthMode depth, Op on_pass) {
      DrawKind kind = painted(cmd, at, role == 0 ? stroke.params1 : stroke.params2, role, depth);
      const gpu::StencilFaceState below = face(CompareFunction::Greater, Op::Keep, Op::Keep, on_pass);
      kind.stencil = StencilSetting{{below, below, all_ones, all_ones}, static_cast<std::uint32_t>(reference)};
      for (const Drawable& d : g.drawables) add_draw(kind, d.stroke_verts, gpu::PrimitiveTopology::TriangleStrip);
    };
    // The solid core once per pixel, marking what it drew.
    pass(1, cmd.depth_mode, Op::Replace);
    // The anti-aliased fringe where the core drew nothing.
    pass(0, depth_test_of(cmd.depth_mode), Op::Keep);
  }

  // Back to zero for the next stencilled draw: a quad over the run's strokes that writes zero
  // and no colour.
  void end_stroke_run() {
    if (!run_open_) return;
    run_open_ = false;
    stroke_layers_.reset(segment_size_[0], segment_size_[1]);
    const float x0 = std::clamp(run_bounds_.minx, 0.0f, segment_size_[0]);
    const float y0 = std::clamp(run_bounds_.miny, 0.0f, segment_size_[1]);
    const float x1 = std::clamp(run_bounds_.maxx, 0.0f, segment_size_[0]);
    const float y1 = std::clamp(run_bounds_.maxy, 0.0f, segment_size_[1]);
    const Params params = recording::stencil_params();
    const ParamSlot at = pages_.add(params, nullptr);
    const VertexRange quad{verts_.size() + extra_.size(), 6};
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}, {x1, y1}}) {
      extra_.push_back(Vertex(x, y, 0.5f, 1.0f));
    }
    slots_.insert(slots_.end(), 6, static_cast<float>(at.slot));
    // The quad is a draw of its own between two commands.
    const Bounds command_bounds = std::exchange(command_bounds_, Bounds{x0, y0, x1, y1});
    DrawKind kind = kind_for(at, params, 0, std::nullopt, GlyphTexture::none(), DepthMode::Off);
    const gpu::StencilFaceState clear = face(gpu::CompareFunction::Always, gpu::StencilOperation::Zero,
                                             gpu::StencilOperation::Zero, gpu::StencilOperation::Zero);
    kind.stencil = StencilSetting{{clear, clear, all_ones, all_ones}, 0};
    add_draw(kind, quad, gpu::PrimitiveTopology::TriangleList);
    command_bounds_ = command_bounds;
  }

  void plan(const Command& cmd, const CommandType::Triangles& triangles) {
    const ParamSlot at = pages_.add(triangles.params, nullptr);
    const Geometry& g = claim_geometry(cmd, at);
    // Triangle lists come with the caller's texture coordinates, whose coverage may be anything.
    DrawKind kind = painted(cmd, at, triangles.params, 0, cmd.depth_mode);
    kind.may_discard = true;
    add_draw(kind, g.triangles, gpu::PrimitiveTopology::TriangleList);
  }

  // A separable Gaussian blur: horizontally into an intermediate texture, then vertically into
  // the target image.
  void plan(const Command& cmd, const CommandType::RenderFilteredImage& filter) {
    // A command without a live source or target has nothing to blur or nowhere to put it.
    if (!cmd.image) return;
    const auto* source = images_.get(*cmd.image);
    const auto* target = images_.get(filter.target_image);
    if (source == nullptr || target == nullptr) return;

    const float sigma = filter.filter.gaussian_blur_sigma;
    const ImageInfo& info = source->info;
    const float width = static_cast<float>(info.width);
    const float height = static_cast<float>(info.height);
    Params horizontal = Params::make_with_image(
        &info, Transform2D::identity(),
        PaintFlavor{PaintFlavor::Image{*cmd.image, {0.0f, 0.0f}, {width, 0.0f}, {0.0f, height}, Color{1, 1, 1, 1}}}, 0,
        Scissor{}, 0.0f, 0.0f, 0.0f);
    horizontal.shader_type = ShaderType::FilterImage;
    horizontal.extent = {width, height};
    horizontal.image_blur_filter_direction = {1.0f, 0.0f};
    const float e = std::exp(-0.5f / (sigma * sigma));
    horizontal.image_blur_filter_coeff = {1.0f / (std::sqrt(2.0f * std::numbers::pi_v<float>) * sigma), e, e * e};
    horizontal.image_blur_filter_sigma = std::fmin(sigma, 8.0f);
    Params vertical = horizontal;
    vertical.image_blur_filter_direction = {0.0f, 1.0f};
    vertical.tex_type = 0.0f;
    const ParamSlot at = pages_.add(horizontal, &vertical);
    const Geometry& g = claim_geometry(cmd, at);

    gpu::TextureDescriptor d;
    d.label = "blur horizontal";
    d.size = {source->texture.texture.width(), source->texture.texture.height(), 1};
    d.format = source->texture.texture.format();
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
    const gpu::Texture intermediate = renderer_.device_.create_texture(d);

    Step into_intermediate;
    into_intermediate.kind = Step::Kind::Texture;
    into_intermediate.texture = intermediate;
    into_intermediate.load = gpu::Color{0, 0, 0, 0};
    switch_target(into_intermediate, width, height);
    add_draw(painted(cmd, at, horizontal, 0, cmd.depth_mode), g.triangles, gpu::PrimitiveTopology::TriangleList);

    switch_to(RenderTarget::of_image(filter.target_image), gpu::Color{0, 0, 0, 0});
    // The second pass samples the intermediate texture instead.
    DrawKind second = painted(cmd, at, vertical, 1, cmd.depth_mode);
    second.image = intermediate;
    add_draw(second, g.triangles, gpu::PrimitiveTopology::TriangleList);

    switch_to(target_, std::nullopt);
  }

  WGPURenderer& renderer_;
  ImageStoreT& images_;
  std::span<const Vertex> verts_;
  // The mapped storage the canvas wrote its vertices into, when they are to be drawn there.
  MappedVertexMemory::Storage* in_place_;
  const WGPURenderOutput& output_;
  RenderTarget target_ = RenderTarget::screen();

  ParamPages& pages_;
  std::vector<float>& slots_;
  VertexArray& extra_;
  std::size_t claimed_end_ = 0;   // the end of the last range given a slot
  std::size_t uploaded_end_ = 0;  // the canvas's vertices before this are on the GPU
  Geometry& geometry_;
  Bounds command_bounds_;

  DrawBatcher& batcher_;
  std::size_t segment_start_ = 0;
  std::array<float, 2> segment_size_{0.0f, 0.0f};
  // The stencil strokes since the stencil was last all zero, by the reference they mark with.
  static constexpr std::size_t max_stroke_reference = 255;
  BoundsGrid& stroke_layers_;
  Bounds run_bounds_;
  bool run_open_ = false;
  std::vector<DrawKind>& kinds_;
  std::unordered_map<DrawKind, std::uint32_t, DrawKindHash>& kind_ids_;
  std::uint32_t last_kind_ = 0;
  std::vector<Batch>& batches_;
  std::size_t batch_count_ = 0;
  std::vector<Step>& steps_;
  std::vector<std::uint32_t>& indices_;
};

std::optional<WGPURenderer::CommandBuffer> WGPURenderer::render(Output& output, ImageStore<Image>& images,
                                                                std::span<const Vertex> verts,
                                                                std::vector<Command> commands) {
  stats_ = {};
  if (commands.empty()) return std::nullopt;

  const WGPURenderOutput out = WGPURenderOutput::from(output);
  view_size_ = {static_cast<float>(out.width), static_cast<float>(out.height)};
  if (!screen_stencil_ || screen_stencil_->width() != out.width || screen_stencil_->height() != out.height) {
    screen_stencil_ = make_stencil_texture(device_, out.width, out.height, depth_buffer_);
  }

  // Every storage but the one this frame is drawn from was last drawn from by work already
  // submitted, which this fence covers.
  MappedVertexMemory::Storage* drawn = nullptr;
  if (vertex_memory_) {
    drawn = vertex_memory_->find(verts.data());
    vertex_memory_->mark_in_use(drawn, queue_.fence());
  }
  gpu::CommandEncoder encoder = device_.create_command_encoder();
  if (!scratch_) scratch_ = std::make_shared<WGPUFrameScratch>(records_per_page_, page_stride_);
  {
    WGPUFrame frame(*this, *scratch_, images, verts, vertices_in_place_ ? drawn : nullptr, out);
    frame.plan(commands);
    const FrameBuffers buffers = frame.upload();
    frame.record(encoder, buffers);
  }
  gpu::CommandBuffer buffer = encoder.finish();
  pipeline_cache_->end_frame();
  last_output_ = output;
  return buffer;
}

}  // namespace plenvas
