#pragma once
// Private state behind the public handles.

#include "gl.hpp"

#include "gpu/gpu.hpp"

#include <fmt/format.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace gpu::detail {

// One GL context. Every GL object lives in exactly one context; objects keep their context alive
// and make it current before touching GL, so several devices can coexist on one thread.
struct Context {
  Backend backend = Backend::Headless;
  void* egl_display = nullptr;
  void* egl_context = nullptr;
  SDL_Window* window = nullptr;
  std::uint32_t window_id = 0;
  void* sdl_context = nullptr;
  GLuint vertex_array = 0;  // core profile draws need one bound, even without attributes
  GLuint scratch_framebuffer = 0;
  bool buffer_storage = false;  // buffers can stay mapped while GL draws from them

  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  // Makes the context current. False when its window is gone: GL calls then reach no context
  // and do nothing, which lets objects outliving the window be dropped safely.
  bool use();
  // Binds `texture` (colour or depth-stencil) as the only attachment of the scratch framebuffer.
  void attach_scratch(const TextureState& texture);
};

struct InstanceState {
  InstanceDescriptor descriptor;
  void* egl_display = nullptr;
};

struct AdapterState {
  std::shared_ptr<Context> context;
  AdapterInfo info;
  Limits limits;
  bool validation = false;
};

struct SamplerKey {
  AddressMode u, v, w;
  FilterMode mag, min, mip;
  float lod_min, lod_max;
  int compare;
  std::uint16_t anisotropy;
  auto tie() const { return std::tie(u, v, w, mag, min, mip, lod_min, lod_max, compare, anisotropy); }
  friend bool operator<(const SamplerKey& a, const SamplerKey& b) { return a.tie() < b.tie(); }
};

struct DeviceState {
  std::shared_ptr<Context> context;
  Limits limits;
  bool validation = false;
  ErrorCallback on_error;
  std::uint64_t error_count = 0;
  DeviceCounters counters;
  std::map<SamplerKey, Sampler> samplers;

  void report(ErrorKind kind, std::string message);
  template <class... Args>
  void invalid(fmt::format_string<Args...> text, Args&&... args) {
    report(ErrorKind::Validation, fmt::format(text, std::forward<Args>(args)...));
  }
  // With validation on, reports what GL says went wrong during `what`.
  void check_gl(const char* what);
};

struct BufferState {
  std::shared_ptr<Context> context;
  std::string label;
  std::uint64_t size = 0;
  Flags<BufferUsage> usage;
  GLuint id = 0;                   // GL buffer, absent for MapRead buffers
  std::vector<std::uint8_t> host;  // contents of MapRead buffers, which GL never reads
  std::uint8_t* mapped = nullptr;  // of a persistently mapped buffer, for its whole life
  ~BufferState();
};

struct FenceState {
  std::shared_ptr<Context> context;
  GLsync sync = nullptr;
  ~FenceState();
};

struct TextureState {
  std::shared_ptr<Context> context;
  TextureDescriptor descriptor;
  GLuint id = 0;
  bool renderbuffer = false;  // depth-stencil formats live in renderbuffers
  ~TextureState();
};

struct SamplerState {
  std::shared_ptr<Context> context;
  GLuint id = 0;
  ~SamplerState();
};

struct BindGroupLayoutState {
  std::vector<BindGroupLayoutEntry> entries;  // sorted by binding
  std::uint32_t dynamic_count = 0;
  const BindGroupLayoutEntry* find(std::uint32_t binding) const;
};

struct BindGroupState {
  std::shared_ptr<BindGroupLayoutState> layout;
  // One per layout entry, in the layout's order.
  struct Resource {
    std::uint32_t binding = 0;
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool dynamic = false;
    std::shared_ptr<TextureState> texture;
    std::shared_ptr<SamplerState> sampler;
  };
  std::vector<Resource> resources;
  bool valid = true;
  const Resource* find(std::uint32_t binding) const;
};

struct PipelineLayoutState {
  std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
};

struct Program {
  std::shared_ptr<Context> context;
  GLuint id = 0;
  ~Program();
};

struct ShaderModuleState {
  std::shared_ptr<Context> context;
  std::string label;
  std::vector<ShaderEntryPoint> entry_points;
  std::vector<ShaderBinding> bindings;
  // Linked programs by (vertex entry, fragment entry): pipelines that differ only in fixed
  // function state share one.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Program>> programs;
  const ShaderEntryPoint* find(const std::string& name) const;
};

struct RenderPipelineState {
  std::string label;
  std::shared_ptr<PipelineLayoutState> layout;
  std::shared_ptr<Program> program;  // null when the pipeline failed to build
  struct UniformSlot {
    std::uint32_t group, binding, point;
  };
  struct TextureSlot {
    std::uint32_t group, binding, sampler_binding, unit;
  };
  std::vector<UniformSlot> uniforms;
  std::vector<TextureSlot> textures;
  std::vector<VertexBufferLayout> vertex_buffers;
  PrimitiveState primitive;
  std::optional<DepthStencilState> depth_stencil;
  std::optional<ColorTargetState> color_target;
};

struct SurfaceState {
  SDL_Window* window = nullptr;
  std::optional<std::vector<TextureFormat>> offered_formats;  // the instance's override
  std::shared_ptr<DeviceState> device;                        // set by configure
  SurfaceConfiguration config;
  Texture texture;  // the one surface texture, made by configure
  bool acquired = false;
};

// ---- recorded commands ----

struct BeginPass {
  std::shared_ptr<TextureState> color;
  LoadOp color_load = LoadOp::Load;
  Color clear_color;
  std::shared_ptr<TextureState> depth_stencil;
  LoadOp depth_load = LoadOp::Load;
  float clear_depth = 1.0f;
  LoadOp stencil_load = LoadOp::Load;
  std::uint32_t clear_stencil = 0;
};
struct EndPass {};
struct SetPipeline {
  std::shared_ptr<RenderPipelineState> pipeline;
};
struct SetBindGroup {
  std::uint32_t index = 0;
  std::shared_ptr<BindGroupState> group;
  std::vector<std::uint32_t> dynamic_offsets;
};
struct SetVertexBuffer {
  std::uint32_t slot = 0;
  std::shared_ptr<BufferState> buffer;
  std::uint64_t offset = 0;
};
struct SetViewport {
  float x, y, width, height, min_depth, max_depth;
};
struct SetStencilReference {
  std::uint32_t reference = 0;
};
struct SetScissorRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
struct SetIndexBuffer {
  std::shared_ptr<BufferState> buffer;
  IndexFormat format = IndexFormat::Uint32;
  std::uint64_t offset = 0;
};
struct Draw {
  std::uint32_t vertex_count = 0, instance_count = 1, first_vertex = 0;
};
struct DrawIndexed {
  std::uint32_t index_count = 0, instance_count = 1, first_index = 0;
  std::int32_t base_vertex = 0;
};
struct CopyTextureToBuffer {
  std::shared_ptr<TextureState> texture;
  Origin3D origin;
  std::shared_ptr<BufferState> buffer;
  std::uint64_t offset = 0;
  std::uint32_t bytes_per_row = 0;
  Extent3D size;
};

using Command =
    std::variant<BeginPass, EndPass, SetPipeline, SetBindGroup, SetVertexBuffer, SetViewport, SetStencilReference,
                 SetScissorRect, SetIndexBuffer, Draw, DrawIndexed, CopyTextureToBuffer>;

struct CommandList {
  std::shared_ptr<DeviceState> device;
  std::vector<Command> commands;
  bool submitted = false;
};

// Recording state, kept so that misuse is caught when it is recorded, like WebGPU does.
struct EncoderState {
  std::shared_ptr<DeviceState> device;
  std::shared_ptr<CommandList> list;
  bool finished = false;
  // The open pass, if any.
  std::uint64_t open_pass = 0;  // serial of the open pass, 0 when none
  std::uint64_t pass_serial = 0;
  bool pass_valid = false;  // false: the pass was refused when it began; its commands are dropped
  TextureFormat pass_color_format = TextureFormat::Undefined;
  TextureFormat pass_depth_stencil_format = TextureFormat::Undefined;
  Extent3D pass_size;
  std::shared_ptr<RenderPipelineState> pipeline;
  std::array<std::shared_ptr<BindGroupState>, 4> groups;
  std::array<std::vector<std::uint32_t>, 4> group_offsets;
  std::optional<std::uint32_t> stencil_reference;
  std::array<std::uint64_t, 16> vertex_buffer_sizes{};  // bytes after the bound offset
  std::array<bool, 16> vertex_buffer_set{};
  bool index_buffer_set = false;
  IndexFormat index_format = IndexFormat::Uint32;
  std::uint64_t index_buffer_size = 0;  // bytes after the bound offset

  void end_pass();
};

// Replays command lists on the device's context.
void replay(DeviceState& device, const CommandList& list);

// GL enumerations for the public ones.
struct GlFormat {
  GLenum internal = 0, format = 0, type = 0;
};
GlFormat gl_format(TextureFormat format);
GLenum gl_compare(CompareFunction f);

}  // namespace gpu::detail
