// One frame of the GPU back end: vertex upload, render passes per target, a pipeline and a bind
// group per draw, the stencil recipes of every command kind, and the uniform upload at the end.

#include <plenvas/renderer/wgpu.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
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
  const gpu::FilterMode filter = flags.contains(ImageFlags::NEAREST) ? gpu::FilterMode::Nearest : gpu::FilterMode::Linear;
  s.mag_filter = filter;
  s.min_filter = filter;
  s.mipmap_filter = gpu::FilterMode::Nearest;
  s.lod_min_clamp = 0.0f;
  s.lod_max_clamp = 32.0f;
  return {texture.create_view(), device.create_sampler(s)};
}

class RenderPassBuilder {
 public:
  RenderPassBuilder(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                    const WGPURenderOutput& output, std::optional<gpu::Texture> output_stencil,
                    const gpu::BindGroupLayout& viewport_layout,
                    std::unordered_map<gpu::Texture, gpu::Texture>& image_stencils, const gpu::Buffer& vertex_buffer,
                    bool depth_buffer, WGPUFrameStats& stats)
      : device_(device),
        queue_(queue),
        encoder_(encoder),
        viewport_layout_(viewport_layout),
        image_stencils_(image_stencils),
        vertex_buffer_(vertex_buffer),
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
      it = image_stencils_.emplace(texture, make_stencil_texture(device_, texture.width(), texture.height(), depth_buffer_))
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
    pass_->set_vertex_buffer(0, vertex_buffer_);
    pass_->set_viewport(0.0f, 0.0f, current_size_[0], current_size_[1], 0.0f, 1.0f);
    pass_->set_bind_group(0, viewport_group_);
    current_bind_group_.reset();
    current_stencil_reference_.reset();
    current_pipeline_.reset();
  }

  void end() {
    if (pass_) pass_->end();
    pass_.reset();
  }

  bool can_draw() const { return target_live_ && pass_.has_value(); }
  gpu::RenderPass& pass() { return *pass_; }
  bool has_stencil() const { return current_stencil_.has_value(); }
  gpu::TextureFormat format() const { return current_format_; }
  bool target_is_texture() const { return target_is_texture_; }
  bool depth_buffer() const { return depth_buffer_; }
  WGPUFrameStats& stats() { return stats_; }

  std::optional<std::pair<std::size_t, std::uint32_t>> current_bind_group_;
  std::optional<std::uint32_t> current_stencil_reference_;
  std::optional<PipelineState> current_pipeline_;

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
  const gpu::Buffer& vertex_buffer_;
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

// The frame's uniform records: one slot per distinct record, `slots_per_buffer` slots per buffer.
class UniformStorage {
 public:
  UniformStorage(gpu::Device& device, std::uint32_t stride) : device_(device), stride_(stride) {}

  std::uint32_t slot_for(const Params& params) {
    const UniformArray record = UniformArray::from(params);
    auto [it, inserted] = slots_.try_emplace(record.bits(), 0);
    if (!inserted) return it->second;
    const auto slot = static_cast<std::uint32_t>(staging_.size() / stride_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.values.data());
    staging_.insert(staging_.end(), bytes, bytes + UniformArray::bytes);
    staging_.resize(std::size_t{slot + 1} * stride_, 0);
    it->second = slot;
    return slot;
  }

  const gpu::Buffer& buffer(std::uint32_t number) {
    while (buffers_.size() <= number) {
      buffers_.push_back(device_.create_buffer({"Fragment Uniform Buffer",
                                                std::uint64_t{stride_} * WGPURenderer::uniform_slots_per_buffer,
                                                gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst}));
    }
    return buffers_[number];
  }

  std::uint32_t stride() const { return stride_; }

  void upload(gpu::Queue& queue, WGPUFrameStats& stats) {
    const std::size_t chunk = std::size_t{stride_} * WGPURenderer::uniform_slots_per_buffer;
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
      const std::size_t begin = i * chunk;
      if (begin >= staging_.size()) break;
      const std::size_t size = std::min(chunk, staging_.size() - begin);
      queue.write_buffer(buffers_[i], 0, std::span<const std::uint8_t>(staging_.data() + begin, size));
      stats.uniform_bytes += size;
    }
    stats.uniform_records += slots_.size();
    stats.uniform_buffers = buffers_.size();
    staging_.clear();
    slots_.clear();
  }

 private:
  gpu::Device& device_;
  std::uint32_t stride_;
  std::vector<gpu::Buffer> buffers_;
  std::vector<std::uint8_t> staging_;
  std::unordered_map<std::array<std::uint32_t, UniformArray::floats>, std::uint32_t, UniformBitsHash> slots_;
};

struct DrawSetup {
  std::optional<gpu::BlendState> blend;
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
  std::optional<StencilSetting> stencil;
  gpu::CullMode cull = gpu::CullMode::None;
  const Params* params = nullptr;
  ImageBinding image;
  GlyphTexture glyph;
};

class CommandToPipelineAndBindGroupMapper {
 public:
  CommandToPipelineAndBindGroupMapper(gpu::Device& device, const gpu::Texture& empty, PipelineBase base,
                                      const gpu::BindGroupLayout& params_layout, PipelineCache& cache,
                                      std::uint32_t stride)
      : device_(device), empty_(empty), base_(std::move(base)), params_layout_(params_layout), cache_(cache),
        uniforms_(device, stride) {}

  void update_renderpass(RenderPassBuilder& builder, const DrawSetup& setup, const ImageStoreT& images) {
    gpu::RenderPass& pass = builder.pass();
    WGPUFrameStats& stats = builder.stats();

    const std::uint32_t reference = setup.stencil ? setup.stencil->reference : 0;
    if (builder.current_stencil_reference_ != reference) {
      pass.set_stencil_reference(reference);
      builder.current_stencil_reference_ = reference;
      ++stats.stencil_reference_sets;
    }

    const std::uint32_t slot = uniforms_.slot_for(*setup.params);
    const std::uint32_t buffer_number = slot / WGPURenderer::uniform_slots_per_buffer;
    const gpu::Buffer& buffer = uniforms_.buffer(buffer_number);
    const std::uint32_t offset = (slot % WGPURenderer::uniform_slots_per_buffer) * uniforms_.stride();

    const TextureBinding binding{setup.image, setup.glyph};
    std::size_t index = 0;
    while (index < groups_.size() && !(groups_[index].buffer == buffer_number && groups_[index].binding == binding)) {
      ++index;
    }
    if (index == groups_.size()) {
      auto [image_view, image_sampler] = create_texture_view_and_sampler(device_, images, empty_, setup.image);
      ImageBinding glyph_image;
      if (auto id = setup.glyph.image_id()) glyph_image = *id;
      auto [glyph_view, glyph_sampler] = create_texture_view_and_sampler(device_, images, empty_, glyph_image);
      gpu::BindGroupDescriptor d;
      d.layout = params_layout_;
      d.entries = {{0, gpu::BufferBinding{buffer, 0, UniformArray::bytes}},
                   {1, image_view},
                   {2, image_sampler},
                   {3, glyph_view},
                   {4, glyph_sampler}};
      groups_.push_back({binding, buffer_number, device_.create_bind_group(d)});
      ++stats.bind_groups_created;
    }
    const std::pair<std::size_t, std::uint32_t> current{index, offset};
    if (builder.current_bind_group_ != current) {
      pass.set_bind_group(1, groups_[index].group, std::span<const std::uint32_t>(&offset, 1));
      builder.current_bind_group_ = current;
      ++stats.bind_group_sets;
    }

    PipelineState key;
    key.cull_mode = setup.cull;
    key.topology = setup.topology;
    key.format = builder.format();
    key.blend = setup.blend;
    key.write_mask = !setup.blend && setup.stencil ? gpu::color_write_none : gpu::color_write_all;
    if (builder.has_stencil()) key.stencil = setup.stencil ? setup.stencil->state : no_stencil_test;
    key.glyph_texture = setup.params->glyph_texture_type != 0;
    key.target_is_texture = builder.target_is_texture();
    key.depth_buffer = builder.depth_buffer();
    key.depth_mode = builder.depth_buffer() ? depth_mode : DepthMode::Off;
    key.shader_type = setup.params->shader_type;
    if (builder.current_pipeline_ != key) {
      auto borrow = cache_.borrow();
      pass.set_pipeline(borrow.get(base_, key));
      builder.current_pipeline_ = key;
      ++stats.pipeline_sets;
    }
  }

  void upload_uniforms(gpu::Queue& queue, WGPUFrameStats& stats) { uniforms_.upload(queue, stats); }

  DepthMode depth_mode = DepthMode::Off;

 private:
  struct Group {
    TextureBinding binding;
    std::uint32_t buffer = 0;
    gpu::BindGroup group;
  };

  gpu::Device& device_;
  const gpu::Texture& empty_;
  PipelineBase base_;
  const gpu::BindGroupLayout& params_layout_;
  PipelineCache& cache_;
  UniformStorage uniforms_;
  std::vector<Group> groups_;
};

DepthMode depth_test_of(DepthMode mode) {
  return mode == DepthMode::Test || mode == DepthMode::TestAndWrite ? DepthMode::Test : DepthMode::Off;
}

ImageBinding image_of(const Command& cmd) {
  if (cmd.image) return *cmd.image;
  return std::nullopt;
}

}  // namespace

// Everything one `render` call needs, with the draw function of every command kind.
class WGPUFrame {
 public:
  WGPUFrame(WGPURenderer& renderer, ImageStoreT& images, gpu::CommandEncoder& encoder,
            const WGPURenderOutput& output)
      : renderer_(renderer),
        images_(images),
        builder_(renderer.device_, renderer.queue_, encoder, output, renderer.screen_stencil_,
                 renderer.viewport_layout_, renderer.image_stencils_, renderer.vertex_buffer_, renderer.depth_buffer_,
                 renderer.stats_),
        mapper_(renderer.device_, renderer.empty_texture_,
                PipelineBase{renderer.device_, renderer.module_, renderer.pipeline_layout_}, renderer.params_layout_,
                *renderer.pipeline_cache_, renderer.uniform_stride_) {
    builder_.set_render_target_screen();
  }

  void run(const std::vector<Command>& commands) {
    for (const Command& cmd : commands) {
      std::visit([&](const auto& kind) { draw(cmd, kind); }, cmd.cmd_type.value);
    }
    builder_.end();
    mapper_.upload_uniforms(renderer_.queue_, renderer_.stats_);
  }

 private:
  void draw_range(const DrawSetup& setup, const std::optional<VertexRange>& range) {
    if (!range || range->count == 0 || !builder_.can_draw()) return;
    mapper_.update_renderpass(builder_, setup, images_);
    builder_.pass().draw(static_cast<std::uint32_t>(range->count), 1, static_cast<std::uint32_t>(range->offset));
    ++renderer_.stats_.draw_calls;
  }

  void draw_fills(const DrawSetup& setup, const Command& cmd) {
    for (const Drawable& d : cmd.drawables) draw_range(setup, d.fill_verts);
  }
  void draw_strokes(const DrawSetup& setup, const Command& cmd) {
    for (const Drawable& d : cmd.drawables) draw_range(setup, d.stroke_verts);
  }

  void draw(const Command&, const CommandType::SetRenderTarget& set) {
    target_ = set.target;
    if (set.target.is_screen()) {
      builder_.set_render_target_screen();
    } else {
      builder_.set_render_target_image(images_, *set.target.image, std::nullopt);
    }
  }

  void draw(const Command& cmd, const CommandType::ClearRect& clear) {
    Params params = Params::make_with_image(nullptr, Transform2D::identity(), PaintFlavor{PaintFlavor::Color{clear.color}},
                                            0, Scissor{}, 0.0f, 0.0f, 0.0f);
    params.shader_type = ShaderType::FillColorUnclipped;
    constexpr gpu::BlendComponent replace{gpu::BlendFactor::One, gpu::BlendFactor::Zero, gpu::BlendOperation::Add};
    mapper_.depth_mode = cmd.depth_mode;
    draw_range({gpu::BlendState{replace, replace}, gpu::PrimitiveTopology::TriangleList, std::nullopt,
                gpu::CullMode::None, &params, std::nullopt, GlyphTexture::none()},
               cmd.triangles_verts);
  }

  void draw(const Command& cmd, const CommandType::ConvexFill& fill) {
    auto setup = [&](gpu::PrimitiveTopology topology) {
      return DrawSetup{blend_state(cmd.composite_operation), topology, std::nullopt, gpu::CullMode::Back,
                       &fill.params, image_of(cmd), cmd.glyph_texture};
    };
    const DrawSetup fills = setup(gpu::PrimitiveTopology::TriangleList);
    const DrawSetup fringes = setup(gpu::PrimitiveTopology::TriangleStrip);
    for (const Drawable& d : cmd.drawables) {
      mapper_.depth_mode = cmd.depth_mode;
      draw_range(fills, d.fill_verts);
      mapper_.depth_mode = depth_test_of(cmd.depth_mode);
      draw_range(fringes, d.stroke_verts);
    }
  }

  void draw(const Command& cmd, const CommandType::ConcaveFill& fill) {
    using gpu::CompareFunction;
    using Op = gpu::StencilOperation;
    const std::uint32_t m = cmd.fill_rule == FillRule::NonZero ? 0xFF : 0x01;
    const auto blend = blend_state(cmd.composite_operation);

    // Winding numbers into the stencil: front faces count up, back faces down.
    mapper_.depth_mode = DepthMode::Off;
    const StencilSetting winding{{face(CompareFunction::Always, Op::Keep, Op::Keep, Op::IncrementWrap),
                                  face(CompareFunction::Always, Op::Keep, Op::Keep, Op::DecrementWrap), all_ones,
                                  all_ones},
                                 0};
    draw_fills({std::nullopt, gpu::PrimitiveTopology::TriangleList, winding, gpu::CullMode::None,
                &fill.stencil_params, std::nullopt, GlyphTexture::none()},
               cmd);

    // The anti-aliased fringe, only outside the filled area.
    mapper_.depth_mode = depth_test_of(cmd.depth_mode);
    const gpu::StencilFaceState outside = face(CompareFunction::Equal, Op::Keep, Op::Keep, Op::Keep);
    draw_strokes({blend, gpu::PrimitiveTopology::TriangleStrip, StencilSetting{{outside, outside, m, m}, 0},
                  gpu::CullMode::Back, &fill.fill_params, image_of(cmd), cmd.glyph_texture},
                 cmd);

    // Cover where the rule says inside, zeroing every stencil value it passes over. The write
    // mask is all eight bits even for even-odd: a region wound twice holds 2, which the odd test
    // skips but which must not survive into the next fill on this target.
    mapper_.depth_mode = cmd.depth_mode;
    const gpu::StencilFaceState cover = face(CompareFunction::NotEqual, Op::Zero, Op::Zero, Op::Zero);
    const StencilSetting covering{{cover, cover, m, 0xFF}, 0};
    if (cmd.triangles_verts && cmd.triangles_verts->count > 0) {
      draw_range({blend, gpu::PrimitiveTopology::TriangleStrip, covering, gpu::CullMode::Back, &fill.fill_params,
                  image_of(cmd), cmd.glyph_texture},
                 cmd.triangles_verts);
    } else if (cmd.depth_mode != DepthMode::Off) {
      draw_fills({blend, gpu::PrimitiveTopology::TriangleList, covering, gpu::CullMode::None, &fill.fill_params,
                  image_of(cmd), cmd.glyph_texture},
                 cmd);
    }
  }

  void draw(const Command& cmd, const CommandType::Stroke& stroke) {
    mapper_.depth_mode = cmd.depth_mode;
    draw_strokes({blend_state(cmd.composite_operation), gpu::PrimitiveTopology::TriangleStrip, std::nullopt,
                  gpu::CullMode::Back, &stroke.params, image_of(cmd), cmd.glyph_texture},
                 cmd);
  }

  void draw(const Command& cmd, const CommandType::StencilStroke& stroke) {
    using gpu::CompareFunction;
    using Op = gpu::StencilOperation;
    const auto blend = blend_state(cmd.composite_operation);
    DrawSetup setup{blend, gpu::PrimitiveTopology::TriangleStrip, std::nullopt, gpu::CullMode::Back,
                    &stroke.params2, image_of(cmd), cmd.glyph_texture};

    // The solid core once per pixel, marking what it drew.
    mapper_.depth_mode = cmd.depth_mode;
    const gpu::StencilFaceState core = face(CompareFunction::Equal, Op::Keep, Op::Keep, Op::IncrementClamp);
    setup.stencil = StencilSetting{{core, core, all_ones, all_ones}, 0};
    draw_strokes(setup, cmd);

    // The anti-aliased fringe where the core drew nothing.
    mapper_.depth_mode = depth_test_of(cmd.depth_mode);
    const gpu::StencilFaceState fringe = face(CompareFunction::Equal, Op::Keep, Op::Keep, Op::Keep);
    setup.stencil = StencilSetting{{fringe, fringe, all_ones, all_ones}, 0};
    setup.params = &stroke.params1;
    draw_strokes(setup, cmd);

    // Back to zero for the next stencilled draw.
    mapper_.depth_mode = DepthMode::Off;
    const gpu::StencilFaceState clear = face(CompareFunction::Always, Op::Zero, Op::Zero, Op::Zero);
    setup.blend.reset();
    setup.stencil = StencilSetting{{clear, clear, all_ones, all_ones}, 0};
    setup.params = &stroke.params2;
    draw_strokes(setup, cmd);
  }

  void draw(const Command& cmd, const CommandType::Triangles& triangles) {
    mapper_.depth_mode = cmd.depth_mode;
    draw_range({blend_state(cmd.composite_operation), gpu::PrimitiveTopology::TriangleList, std::nullopt,
                gpu::CullMode::Back, &triangles.params, image_of(cmd), cmd.glyph_texture},
               cmd.triangles_verts);
  }

  // A separable Gaussian blur: horizontally into an intermediate texture, then vertically into
  // the target image.
  void draw(const Command& cmd, const CommandType::RenderFilteredImage& filter) {
    // A command without a live source or target has nothing to blur or nowhere to put it.
    if (!cmd.image) return;
    const auto* source = images_.get(*cmd.image);
    if (source == nullptr || images_.get(filter.target_image) == nullptr) return;

    const float sigma = filter.filter.gaussian_blur_sigma;
    const ImageInfo& info = source->info;
    const float width = static_cast<float>(info.width);
    const float height = static_cast<float>(info.height);
    Params params = Params::make_with_image(
        &info, Transform2D::identity(),
        PaintFlavor{PaintFlavor::Image{*cmd.image, {0.0f, 0.0f}, {width, 0.0f}, {0.0f, height}, Color{1, 1, 1, 1}}}, 0,
        Scissor{}, 0.0f, 0.0f, 0.0f);
    params.shader_type = ShaderType::FilterImage;
    params.extent = {width, height};
    params.image_blur_filter_direction = {1.0f, 0.0f};
    const float e = std::exp(-0.5f / (sigma * sigma));
    params.image_blur_filter_coeff = {1.0f / (std::sqrt(2.0f * std::numbers::pi_v<float>) * sigma), e, e * e};
    params.image_blur_filter_sigma = std::fmin(sigma, 8.0f);

    gpu::TextureDescriptor d;
    d.label = "blur horizontal";
    d.size = {source->texture.texture.width(), source->texture.texture.height(), 1};
    d.format = source->texture.texture.format();
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
    const gpu::Texture intermediate = renderer_.device_.create_texture(d);

    mapper_.depth_mode = cmd.depth_mode;
    const auto blend = blend_state(cmd.composite_operation);
    builder_.set_render_target_texture(intermediate, std::nullopt, gpu::Color{0, 0, 0, 0});
    draw_range({blend, gpu::PrimitiveTopology::TriangleList, std::nullopt, gpu::CullMode::Back, &params, *cmd.image,
                cmd.glyph_texture},
               cmd.triangles_verts);

    builder_.set_render_target_image(images_, filter.target_image, gpu::Color{0, 0, 0, 0});
    params.image_blur_filter_direction = {0.0f, 1.0f};
    params.tex_type = 0.0f;
    draw_range({blend, gpu::PrimitiveTopology::TriangleList, std::nullopt, gpu::CullMode::Back, &params, intermediate,
                cmd.glyph_texture},
               cmd.triangles_verts);

    if (target_.is_screen()) {
      builder_.set_render_target_screen();
    } else {
      builder_.set_render_target_image(images_, *target_.image, std::nullopt);
    }
  }

  WGPURenderer& renderer_;
  ImageStoreT& images_;
  RenderPassBuilder builder_;
  CommandToPipelineAndBindGroupMapper mapper_;
  RenderTarget target_ = RenderTarget::screen();
};

std::optional<WGPURenderer::CommandBuffer> WGPURenderer::render(Output& output, ImageStore<Image>& images,
                                                                 std::span<const Vertex> verts,
                                                                 std::vector<Command> commands) {
  stats_ = {};
  if (commands.empty()) return std::nullopt;

  const WGPURenderOutput out = WGPURenderOutput::from(output);
  view_size_ = {static_cast<float>(out.width), static_cast<float>(out.height)};

  const std::uint64_t bytes = verts.size() * sizeof(Vertex);
  if (bytes > vertex_capacity_) {
    vertex_capacity_ = std::bit_ceil(bytes);
    vertex_buffer_ = device_.create_buffer(
        {"Main Vertex Buffer", vertex_capacity_, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  }
  if (bytes > 0) {
    queue_.write_buffer(vertex_buffer_, 0,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verts.data()), bytes));
    stats_.vertex_bytes = bytes;
  }

  if (!screen_stencil_ || screen_stencil_->width() != out.width || screen_stencil_->height() != out.height) {
    screen_stencil_ = make_stencil_texture(device_, out.width, out.height, depth_buffer_);
  }

  gpu::CommandEncoder encoder = device_.create_command_encoder();
  {
    WGPUFrame frame(*this, images, encoder, out);
    frame.run(commands);
  }
  gpu::CommandBuffer buffer = encoder.finish();
  pipeline_cache_->end_frame();
  last_output_ = output;
  return buffer;
}

}  // namespace plenvas
