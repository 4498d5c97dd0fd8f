#pragma once
// Plain value types of the gpu layer: enumerations, descriptors, limits and errors.
// The names follow the WebGPU model the callers are written against.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

enum class Backend : std::uint8_t { Headless, Window };
enum class PowerPreference : std::uint8_t { None, LowPower, HighPerformance };

enum class TextureFormat : std::uint8_t {
  Undefined,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  R8Unorm,
  Stencil8,
  Depth24PlusStencil8,
};

// "rgba8unorm", "bgra8unorm-srgb", ...
const char* format_name(TextureFormat format);
// The format of a name that format_name gives; none for any other text.
std::optional<TextureFormat> format_from_name(std::string_view name);
// The linear format an sRGB format stores the same bytes in; other formats map to themselves.
TextureFormat remove_srgb_suffix(TextureFormat format);
bool is_srgb(TextureFormat format);
bool is_depth_stencil(TextureFormat format);
bool has_depth(TextureFormat format);
// Bytes of one texel in copies; 0 for the depth-stencil formats, which cannot be copied.
std::uint32_t bytes_per_texel(TextureFormat format);

template <class E>
struct Flags {
  std::uint32_t bits = 0;
  constexpr Flags() = default;
  constexpr Flags(E e) : bits(static_cast<std::uint32_t>(e)) {}
  constexpr bool contains(Flags other) const { return (bits & other.bits) == other.bits; }
  constexpr bool empty() const { return bits == 0; }
  friend constexpr Flags operator|(Flags a, Flags b) {
    Flags f;
    f.bits = a.bits | b.bits;
    return f;
  }
  friend constexpr bool operator==(Flags, Flags) = default;
};

enum class BufferUsage : std::uint32_t {
  MapRead = 1,
  CopySrc = 4,
  CopyDst = 8,
  Index = 16,
  Vertex = 32,
  Uniform = 64,
};
constexpr Flags<BufferUsage> operator|(BufferUsage a, BufferUsage b) {
  return Flags<BufferUsage>(a) | Flags<BufferUsage>(b);
}

enum class TextureUsage : std::uint32_t {
  CopySrc = 1,
  CopyDst = 2,
  TextureBinding = 4,
  RenderAttachment = 16,
};
constexpr Flags<TextureUsage> operator|(TextureUsage a, TextureUsage b) {
  return Flags<TextureUsage>(a) | Flags<TextureUsage>(b);
}

enum class ShaderStage : std::uint32_t { Vertex = 1, Fragment = 2 };
constexpr Flags<ShaderStage> operator|(ShaderStage a, ShaderStage b) {
  return Flags<ShaderStage>(a) | Flags<ShaderStage>(b);
}

enum class ColorWrite : std::uint32_t { Red = 1, Green = 2, Blue = 4, Alpha = 8 };
inline constexpr Flags<ColorWrite> color_write_all =
    Flags<ColorWrite>(ColorWrite::Red) | ColorWrite::Green | ColorWrite::Blue | ColorWrite::Alpha;
inline constexpr Flags<ColorWrite> color_write_none{};

struct Extent3D {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth_or_array_layers = 1;
};

struct Origin3D {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
};

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
};

// The adapter and device limits this layer knows about. Larger is better except for the two
// alignments, where smaller is better.
struct Limits {
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_bindings_per_bind_group = 1000;
  std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 0;
  std::uint32_t max_sampled_textures_per_shader_stage = 16;
  std::uint32_t max_samplers_per_shader_stage = 16;
  std::uint32_t max_storage_buffers_per_shader_stage = 0;
  std::uint32_t max_storage_textures_per_shader_stage = 0;
  std::uint32_t max_uniform_buffers_per_shader_stage = 11;
  std::uint64_t max_uniform_buffer_binding_size = 16384;
  std::uint64_t max_storage_buffer_binding_size = 0;
  std::uint32_t max_vertex_buffers = 8;
  std::uint64_t max_buffer_size = 268435456;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 255;
  std::uint32_t max_inter_stage_shader_variables = 15;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint32_t min_storage_buffer_offset_alignment = 256;
  std::uint32_t max_color_attachments = 4;
  std::uint32_t max_color_attachment_bytes_per_sample = 32;
  std::uint32_t max_non_sampler_bindings = 1000000;
};

struct AdapterInfo {
  std::string name;  // the GL renderer string
  std::string vendor;
  std::string driver;  // the GL version string
  Backend backend = Backend::Headless;
};

// Settings of an instance. `from_environment` reads the layer's own environment settings:
//   GPU_BACKEND           "headless" or "window"
//   GPU_POWER_PREFERENCE  "none", "low" or "high"
//   GPU_ADAPTER_NAME      text the adapter's name must contain (compared in lower case)
//   GPU_VALIDATION        "0" turns the per-command GL error checks off, "1" on
//   GPU_SURFACE_FORMATS   the surface formats to offer, comma-separated names ("" offers none)
struct InstanceDescriptor {
  Backend backend = Backend::Window;
  PowerPreference power_preference = PowerPreference::None;
  std::optional<std::string> adapter_name;
  // Besides the misuse checks, which always run, ask GL for errors after every replayed command.
  bool validation = false;
  // Lowers every limit the adapter reports to at most these values, to try out how callers cope
  // with weaker hardware.
  std::optional<Limits> adapter_limit_cap;
  // Surfaces offer exactly these formats, in this order, instead of the ones the window back end
  // can show, to try out how callers cope with other platforms; an empty list offers none, so the
  // surface has no default configuration. Unknown names in GPU_SURFACE_FORMATS are skipped.
  std::optional<std::vector<TextureFormat>> surface_formats;

  static InstanceDescriptor from_environment(Backend fallback);
};

struct BufferDescriptor {
  std::string label;
  std::uint64_t size = 0;
  Flags<BufferUsage> usage;
  // Mapped for the buffer's whole life (see Buffer::persistent_range); only where the device
  // supports it (Device::supports_persistent_mapping), and not with MapRead.
  bool mapped_persistently = false;
};

struct TextureDescriptor {
  std::string label;
  Extent3D size;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  Flags<TextureUsage> usage;
};

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class CompareFunction : std::uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always,
};

struct SamplerDescriptor {
  std::string label;
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  std::uint16_t max_anisotropy = 1;
};

enum class BindingType : std::uint8_t { UniformBuffer, Texture, Sampler };

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  Flags<ShaderStage> visibility;
  BindingType type = BindingType::UniformBuffer;
  // Uniform buffers only.
  bool has_dynamic_offset = false;
  std::uint64_t min_binding_size = 0;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

enum class VertexFormat : std::uint8_t { Float32, Float32x2, Float32x3, Float32x4 };
enum class VertexStepMode : std::uint8_t { Vertex, Instance };

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32;
  std::uint64_t offset = 0;
  std::uint32_t shader_location = 0;
  friend bool operator==(const VertexAttribute&, const VertexAttribute&) = default;
};

struct VertexBufferLayout {
  std::uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
  friend bool operator==(const VertexBufferLayout&, const VertexBufferLayout&) = default;
};

enum class PrimitiveTopology : std::uint8_t { TriangleList, TriangleStrip };
enum class IndexFormat : std::uint8_t { Uint16, Uint32 };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  // For indexed strips: the format whose largest value (0xFFFF, 0xFFFFFFFF) ends one strip
  // and starts the next. Must match the bound index buffer's format.
  std::optional<IndexFormat> strip_index_format;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
};

enum class BlendFactor : std::uint8_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  Dst,
  OneMinusDst,
  SrcAlpha,
  OneMinusSrcAlpha,
  DstAlpha,
  OneMinusDstAlpha,
  SrcAlphaSaturated,
};
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
  friend bool operator==(const BlendComponent&, const BlendComponent&) = default;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  friend bool operator==(const BlendState&, const BlendState&) = default;
};

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  Flags<ColorWrite> write_mask = color_write_all;
};

enum class StencilOperation : std::uint8_t {
  Keep,
  Zero,
  Replace,
  Invert,
  IncrementClamp,
  DecrementClamp,
  IncrementWrap,
  DecrementWrap,
};

struct StencilFaceState {
  CompareFunction compare = CompareFunction::Always;
  StencilOperation fail_op = StencilOperation::Keep;
  StencilOperation depth_fail_op = StencilOperation::Keep;
  StencilOperation pass_op = StencilOperation::Keep;
  friend bool operator==(const StencilFaceState&, const StencilFaceState&) = default;
};

struct DepthStencilState {
  TextureFormat format = TextureFormat::Stencil8;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::Always;
  StencilFaceState stencil_front;
  StencilFaceState stencil_back;
  std::uint32_t stencil_read_mask = 0xFFFFFFFF;
  std::uint32_t stencil_write_mask = 0xFFFFFFFF;
};

enum class LoadOp : std::uint8_t { Load, Clear };
enum class StoreOp : std::uint8_t { Store };

enum class PresentMode : std::uint8_t { Fifo, Immediate };
enum class CompositeAlphaMode : std::uint8_t { Auto, Opaque };

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
  Flags<TextureUsage> usages;
};

struct SurfaceConfiguration {
  Flags<TextureUsage> usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Bgra8Unorm;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
  std::vector<TextureFormat> view_formats;
  std::uint32_t desired_maximum_frame_latency = 2;
};

enum class SurfaceTextureStatus : std::uint8_t {
  Success,
  Suboptimal,
  Outdated,
  Timeout,
  Occluded,
  Lost,
};

enum class ErrorKind : std::uint8_t {
  Validation,  // misuse: the operation was skipped
  Internal,    // GL reported an error of its own
};

// Failures of requests that return a result (instance, surface, adapter, device).
struct Error {
  std::string message;
};

}  // namespace gpu
