#pragma once
// A small GPU API of the WebGPU model over OpenGL 3.3 core.
//
// Every object is a reference-counted handle: copies share the object, and whatever a recorded
// command buffer uses stays alive until the buffer is gone. Command buffers are recorded and
// replayed on the GL context at `Queue::submit`; `Queue::write_buffer` and `write_texture` act at
// once. Coordinates follow WebGPU: row 0 is the top row in uploads, sampling, rendering and
// readback. Misuse is reported to the device's error callback, counted, and the operation skipped.
//
// All objects of one instance belong to the thread that created it.

#include "gpu/types.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct SDL_Window;

namespace gpu {

namespace detail {
struct InstanceState;
struct SurfaceState;
struct AdapterState;
struct DeviceState;
struct BufferState;
struct FenceState;
struct TextureState;
struct SamplerState;
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct ShaderModuleState;
struct RenderPipelineState;
struct EncoderState;
struct CommandList;
}  // namespace detail

class Device;
class Adapter;
class Surface;

class Buffer {
 public:
  Buffer() = default;
  std::uint64_t size() const;
  Flags<BufferUsage> usage() const;
  // The contents of a MapRead buffer as the last submitted copy left them.
  std::span<const std::uint8_t> mapped_range() const;
  // The bytes of a persistently mapped buffer (empty for others), for as long as it lives: what
  // is written there is what draws submitted afterwards read. Bytes that submitted work still
  // reads are rewritten only after a fence taken after that work has been waited for.
  std::span<std::uint8_t> persistent_range() const;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const Buffer&, const Buffer&) = default;

  std::shared_ptr<detail::BufferState> state_;
};

class TextureView;

class Texture {
 public:
  Texture() = default;
  TextureView create_view() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  TextureFormat format() const;
  Flags<TextureUsage> usage() const;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const Texture&, const Texture&) = default;

  std::shared_ptr<detail::TextureState> state_;
};

// Views are always whole-texture views with the texture's format.
class TextureView {
 public:
  TextureView() = default;
  const Texture& texture() const { return texture_; }
  explicit operator bool() const { return static_cast<bool>(texture_); }

  Texture texture_;
};

class Sampler {
 public:
  Sampler() = default;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const Sampler&, const Sampler&) = default;

  std::shared_ptr<detail::SamplerState> state_;
};

class BindGroupLayout {
 public:
  BindGroupLayout() = default;
  explicit operator bool() const { return state_ != nullptr; }
  std::shared_ptr<detail::BindGroupLayoutState> state_;
};

struct BufferBinding {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size;  // absent: to the end of the buffer
};

struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::variant<BufferBinding, TextureView, Sampler> resource;
};

struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

class BindGroup {
 public:
  BindGroup() = default;
  explicit operator bool() const { return state_ != nullptr; }
  std::shared_ptr<detail::BindGroupState> state_;
};

struct PipelineLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
 public:
  PipelineLayout() = default;
  explicit operator bool() const { return state_ != nullptr; }
  std::shared_ptr<detail::PipelineLayoutState> state_;
};

// One entry point is one GLSL 330 core translation unit (without the #version line) that
// defines `void <name>()`; the layer adds `main`, which for vertex entry points also converts
// the position from WebGPU clip space to GL's.
struct ShaderEntryPoint {
  std::string name;
  ShaderStage stage = ShaderStage::Vertex;
  std::string glsl;
};

// GLSL 330 has no binding qualifiers, so the module says which GLSL name stands for which
// (group, binding). A uniform block is named by its block name; a sampled texture is one GLSL
// sampler uniform that combines a texture binding and a sampler binding of the same group.
struct ShaderBinding {
  std::string glsl_name;
  std::uint32_t group = 0;
  std::uint32_t binding = 0;
  std::optional<std::uint32_t> sampler_binding;  // present exactly for sampled textures
};

struct ShaderModuleDescriptor {
  std::string label;
  std::vector<ShaderEntryPoint> entry_points;
  std::vector<ShaderBinding> bindings;
};

class ShaderModule {
 public:
  ShaderModule() = default;
  explicit operator bool() const { return state_ != nullptr; }
  std::shared_ptr<detail::ShaderModuleState> state_;
};

struct VertexState {
  ShaderModule module;
  std::string entry_point;
  std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
  ShaderModule module;
  std::string entry_point;
  std::vector<ColorTargetState> targets;
};

struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  VertexState vertex;
  PrimitiveState primitive;
  std::optional<DepthStencilState> depth_stencil;
  std::optional<FragmentState> fragment;
};

class RenderPipeline {
 public:
  RenderPipeline() = default;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const RenderPipeline&, const RenderPipeline&) = default;
  std::shared_ptr<detail::RenderPipelineState> state_;
};

struct RenderPassColorAttachment {
  TextureView view;
  LoadOp load_op = LoadOp::Load;
  Color clear_value;
  StoreOp store_op = StoreOp::Store;
};

struct RenderPassDepthStencilAttachment {
  TextureView view;
  LoadOp depth_load_op = LoadOp::Load;
  StoreOp depth_store_op = StoreOp::Store;
  float depth_clear_value = 1.0f;
  LoadOp stencil_load_op = LoadOp::Load;
  StoreOp stencil_store_op = StoreOp::Store;
  std::uint32_t stencil_clear_value = 0;
};

struct RenderPassDescriptor {
  std::string label;
  std::vector<RenderPassColorAttachment> color_attachments;
  std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
};

struct TexelCopyTextureInfo {
  Texture texture;
  std::uint32_t mip_level = 0;
  Origin3D origin;
};

struct TexelCopyBufferLayout {
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> bytes_per_row;
  std::optional<std::uint32_t> rows_per_image;
};

struct TexelCopyBufferInfo {
  Buffer buffer;
  TexelCopyBufferLayout layout;
};

class CommandBuffer {
 public:
  CommandBuffer() = default;
  std::shared_ptr<detail::CommandList> list_;
};

// Records into its encoder. Ends when `end` is called or when it is destroyed.
class RenderPass {
 public:
  RenderPass() = default;
  RenderPass(RenderPass&& other) noexcept;
  RenderPass& operator=(RenderPass&& other) noexcept;
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;
  ~RenderPass();

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0,
                         std::optional<std::uint64_t> size = std::nullopt);
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void set_stencil_reference(std::uint32_t reference);
  // Draws leave the pixels outside the rectangle (framebuffer coordinates, row 0 at the top) as
  // they are; every pass starts with the whole attachment.
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0,
                        std::optional<std::uint64_t> size = std::nullopt);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0);
  // Vertices chosen by the bound index buffer; each index is offset by `base_vertex`.
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                    std::int32_t base_vertex = 0);
  void end();

  std::shared_ptr<detail::EncoderState> encoder_;
  std::uint64_t serial_ = 0;
};

class CommandEncoder {
 public:
  CommandEncoder() = default;
  // Only one pass may be open at a time; beginning a new one ends the open one first.
  RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
  void copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                              Extent3D size);
  CommandBuffer finish();

  std::shared_ptr<detail::EncoderState> state_;
};

// Completion of the work submitted before it was taken.
class Fence {
 public:
  Fence() = default;
  // Blocks until that work is done; false when it cannot tell (an invalid fence, a lost context).
  bool wait() const;
  explicit operator bool() const { return state_ != nullptr; }

  std::shared_ptr<detail::FenceState> state_;
};

class Queue {
 public:
  Queue() = default;
  Fence fence();
  void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> data);
  void write_texture(const TexelCopyTextureInfo& destination, std::span<const std::uint8_t> data,
                     const TexelCopyBufferLayout& layout, Extent3D size);
  void submit(std::vector<CommandBuffer> command_buffers);
  // The texture's pixels as top-down rows of RGBA bytes (bgra swizzled, r8 as (r, 0, 0, 255)),
  // after all submitted work; for tests and screenshots.
  std::vector<std::uint8_t> read_rgba(const Texture& texture);

  std::shared_ptr<detail::DeviceState> device_;
};

using ErrorCallback = std::function<void(ErrorKind, std::string_view message)>;

// What submitted command buffers asked of GL, summed since the device was made: benchmarks and
// tests read the difference over the work they submit. Setting the state that is already in
// place records nothing and is not counted.
struct DeviceCounters {
  std::uint64_t draw_calls = 0;
  std::uint64_t pipeline_changes = 0;
  std::uint64_t bind_group_changes = 0;
  std::uint64_t stencil_reference_changes = 0;
  // GL calls that switch the program or fixed-function state (cull, blend, colour mask,
  // stencil, depth) when a pipeline is set; pipelines that share some of it skip those calls.
  std::uint64_t program_switches = 0;
  std::uint64_t fixed_function_changes = 0;

  friend DeviceCounters operator-(const DeviceCounters& a, const DeviceCounters& b) {
    return {a.draw_calls - b.draw_calls,
            a.pipeline_changes - b.pipeline_changes,
            a.bind_group_changes - b.bind_group_changes,
            a.stencil_reference_changes - b.stencil_reference_changes,
            a.program_switches - b.program_switches,
            a.fixed_function_changes - b.fixed_function_changes};
  }
};

struct DeviceDescriptor {
  std::string label;
  Limits required_limits;
};

class Device {
 public:
  Device() = default;
  const Limits& limits() const;
  Queue queue() const;

  // New buffers read as zero.
  Buffer create_buffer(const BufferDescriptor& descriptor);
  bool supports_persistent_mapping() const;
  // New textures read as zero.
  Texture create_texture(const TextureDescriptor& descriptor);
  // Equal descriptors give the same sampler.
  Sampler create_sampler(const SamplerDescriptor& descriptor);
  BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor);
  BindGroup create_bind_group(const BindGroupDescriptor& descriptor);
  PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor);
  ShaderModule create_shader_module(const ShaderModuleDescriptor& descriptor);
  RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor);
  CommandEncoder create_command_encoder(std::string label = {});

  // Replaces the default handler, which prints one line on standard error.
  void on_uncaptured_error(ErrorCallback callback);
  // How many errors were reported since the device was made.
  std::uint64_t error_count() const;
  const DeviceCounters& counters() const;

  explicit operator bool() const { return state_ != nullptr; }
  std::shared_ptr<detail::DeviceState> state_;
};

class Adapter {
 public:
  Adapter() = default;
  AdapterInfo get_info() const;
  const Limits& limits() const;
  bool is_surface_supported(const Surface& surface) const;
  // Fails with a message when a required limit is better than the adapter's.
  std::expected<Device, Error> request_device(const DeviceDescriptor& descriptor) const;

  std::shared_ptr<detail::AdapterState> state_;
};

struct SurfaceTexture {
  Texture texture;
  SurfaceTextureStatus status = SurfaceTextureStatus::Lost;
};

class Surface {
 public:
  Surface() = default;
  SurfaceCapabilities get_capabilities(const Adapter& adapter) const;
  // Usage render attachment, the first format, the first present mode, automatic alpha; absent
  // when the adapter cannot draw into this surface.
  std::optional<SurfaceConfiguration> get_default_config(const Adapter& adapter, std::uint32_t width,
                                                         std::uint32_t height) const;
  void configure(const Device& device, const SurfaceConfiguration& config);
  SurfaceTexture get_current_texture();
  // Shows the current texture in the window: a flipped blit and a buffer swap.
  void present();
  // What the window shows after the last present, as top-down rows of RGBA bytes.
  std::vector<std::uint8_t> read_window_rgba() const;

  std::shared_ptr<detail::SurfaceState> state_;
};

struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::None;
  const Surface* compatible_surface = nullptr;
};

class Instance {
 public:
  static std::expected<Instance, Error> create(const InstanceDescriptor& descriptor);
  // The window must have been created with SDL_WINDOW_OPENGL after `prepare_window_attributes`.
  std::expected<Surface, Error> create_surface(SDL_Window* window) const;
  // GL offers one adapter per context, so the power preference has nothing to choose between: the
  // window back end makes the context for the compatible surface's window, the headless one a
  // surfaceless one. Fails when the instance's adapter name does not match the renderer.
  std::expected<Adapter, Error> request_adapter(const RequestAdapterOptions& options) const;

  std::shared_ptr<detail::InstanceState> state_;
};

// Sets SDL's GL attributes for a 3.3 core context; call before creating a window for a surface.
void prepare_window_attributes();

}  // namespace gpu

// Textures are keys by identity (for example, the stencil texture that belongs to an image).
template <>
struct std::hash<gpu::Texture> {
  std::size_t operator()(const gpu::Texture& t) const noexcept { return std::hash<const void*>{}(t.state_.get()); }
};
