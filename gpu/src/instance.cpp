// Instances, contexts, adapters and devices.

#include "state.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gpu {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // a plain char holding a non-ASCII byte may have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keeps an unset variable (nullopt) apart from one set to an empty value, so that from_environment
// overrides a default only when the variable exists.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Splits on commas, lower-cases each piece and drops the names that format_from_name does not
// know. Spaces are not trimmed, so "Bgra8Unorm,foo,R8Unorm" gives two formats, while the second
// name in "bgra8unorm, r8unorm" is dropped for its leading space.
std::vector<TextureFormat> surface_formats_named(std::string_view list) {
  std::vector<TextureFormat> formats;
  while (!list.empty()) {
    // find gives npos when no comma is left; clamping to the size makes the last piece run to the
    // end of the list.
    const std::size_t comma = std::min(list.find(','), list.size());
    if (auto format = format_from_name(lower(list.substr(0, comma)))) formats.push_back(*format);
    // Skips the piece and its comma. The clamp covers the last piece, which has no comma after it:
    // remove_prefix past the end would be undefined.
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return formats;
}

GLint gl_integer(GLenum name) {
  // The zero start value is what callers see if GL rejects the name, because a failed query writes
  // nothing.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Negative answers become 0 before the cast; otherwise -1 would turn into 4294967295 and pass for
// a huge limit.
std::uint32_t gl_unsigned(GLenum name) { return static_cast<std::uint32_t>(std::max(gl_integer(name), 0)); }

std::string gl_string(GLenum name) {
  const GLubyte* text = glGetString(name);
  // glGetString returns null on error, and building a std::string from null is undefined, hence
  // the empty fallback.
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The GL context was just made current: set the state this layer keeps fixed for its lifetime.
bool has_extension(const char* name) {
  // A core profile context has no single extension string to search, so the names are fetched one
  // by one. Each is compared whole, which keeps a longer name with the same beginning from
  // matching.
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* text = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == name) return true;
  }
  return false;
}

// Needs the context to be current, as every call here acts on the current one; both context
// builders call use() first.
void initialise_context(detail::Context& context) {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Versions compare as two-digit numbers: 4.4 gives 44 and passes by itself, while 3.3 gives 33
  // and depends on the extension. create_buffer reads this flag before it maps a buffer
  // persistently.
  context.buffer_storage = major * 10 + minor >= 44 || has_extension("GL_ARB_buffer_storage");
  glGenVertexArrays(1, &context.vertex_array);
  // A core profile refuses vertex attribute setup and draws without a bound vertex array, so one
  // is made here and left bound.
  glBindVertexArray(context.vertex_array);
  glGenFramebuffers(1, &context.scratch_framebuffer);
  // GL's default alignment of 4 would expect padded rows: an R8 texture 3 texels wide would be
  // read as 4 bytes per row. write_texture hands over tightly packed rows and relies on 1.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Writes into sRGB targets encode, as WebGPU's sRGB formats do; linear targets are unaffected.
  glEnable(GL_FRAMEBUFFER_SRGB);
}

// Mixes values asked of the current context with fixed ones. Storage buffer and storage texture
// counts are 0 because a GL 3.3 core context has neither, so a device that requires any is refused
// by unmet_limit.
Limits limits_of_context() {
  Limits l;
  l.max_texture_dimension_1d = gl_unsigned(GL_MAX_TEXTURE_SIZE);
  l.max_texture_dimension_2d = gl_unsigned(GL_MAX_TEXTURE_SIZE);
  l.max_texture_dimension_3d = gl_unsigned(GL_MAX_3D_TEXTURE_SIZE);
  l.max_texture_array_layers = gl_unsigned(GL_MAX_ARRAY_TEXTURE_LAYERS);
  l.max_bind_groups = 4;
  l.max_bindings_per_bind_group = 1000;
  l.max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  l.max_dynamic_storage_buffers_per_pipeline_layout = 0;
  l.max_sampled_textures_per_shader_stage = gl_unsigned(GL_MAX_TEXTURE_IMAGE_UNITS);
  l.max_samplers_per_shader_stage = gl_unsigned(GL_MAX_TEXTURE_IMAGE_UNITS);
  l.max_storage_buffers_per_shader_stage = 0;
  l.max_storage_textures_per_shader_stage = 0;
  // WebGPU states one figure that must hold for each stage, so the smaller of the vertex and
  // fragment counts is taken.
  l.max_uniform_buffers_per_shader_stage =
      std::min(gl_unsigned(GL_MAX_VERTEX_UNIFORM_BLOCKS), gl_unsigned(GL_MAX_FRAGMENT_UNIFORM_BLOCKS));
  l.max_uniform_buffer_binding_size = gl_unsigned(GL_MAX_UNIFORM_BLOCK_SIZE);
  l.max_storage_buffer_binding_size = 0;
  // GL counts attributes here rather than buffers. A context with 32 attributes still reports 16
  // vertex buffers, and one with fewer than 16 would report its own count.
  l.max_vertex_buffers = std::min<std::uint32_t>(gl_unsigned(GL_MAX_VERTEX_ATTRIBS), 16);
  // 2 to the power 30 is 1073741824 bytes, or 1 GiB. create_buffer tests sizes against the
  // device's copy of this limit.
  l.max_buffer_size = std::uint64_t{1} << 30;
  l.max_vertex_attributes = gl_unsigned(GL_MAX_VERTEX_ATTRIBS);
  l.max_vertex_buffer_array_stride = 2048;
  // GL counts scalar components and WebGPU counts four-component variables, so 64 components
  // become 16 variables.
  l.max_inter_stage_shader_variables = gl_unsigned(GL_MAX_VERTEX_OUTPUT_COMPONENTS) / 4;
  // Dynamic offsets are bound with glBindBufferRange, which needs GL's own alignment; WebGPU's 256
  // is a multiple of it on every implementation seen so far.
  l.min_uniform_buffer_offset_alignment = std::max<std::uint32_t>(256, gl_unsigned(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT));
  l.min_storage_buffer_offset_alignment = 256;
  l.max_color_attachments = std::min<std::uint32_t>(gl_unsigned(GL_MAX_COLOR_ATTACHMENTS), 8);
  l.max_color_attachment_bytes_per_sample = 32;
  l.max_non_sampler_bindings = 1000000;
  return l;
}

// Tightens each limit to the stricter of the two values and can never loosen one: a 2D texture
// limit of 16384 with a cap of 8192 becomes 8192, and a cap of 32768 changes nothing. A limit
// added to the struct needs a line here, in limits_of_context and in unmet_limit.
Limits cap_limits(Limits l, const Limits& cap) {
  auto lower_to = [](auto& value, auto bound) { value = std::min(value, bound); };
  // Alignments run the other way: a larger minimum is the stricter one, so the cap can raise it
  // but not lower it.
  auto raise_to = [](auto& value, auto bound) { value = std::max(value, bound); };
  lower_to(l.max_texture_dimension_1d, cap.max_texture_dimension_1d);
  lower_to(l.max_texture_dimension_2d, cap.max_texture_dimension_2d);
  lower_to(l.max_texture_dimension_3d, cap.max_texture_dimension_3d);
  lower_to(l.max_texture_array_layers, cap.max_texture_array_layers);
  lower_to(l.max_bind_groups, cap.max_bind_groups);
  lower_to(l.max_bindings_per_bind_group, cap.max_bindings_per_bind_group);
  lower_to(l.max_dynamic_uniform_buffers_per_pipeline_layout, cap.max_dynamic_uniform_buffers_per_pipeline_layout);
  lower_to(l.max_dynamic_storage_buffers_per_pipeline_layout, cap.max_dynamic_storage_buffers_per_pipeline_layout);
  lower_to(l.max_sampled_textures_per_shader_stage, cap.max_sampled_textures_per_shader_stage);
  lower_to(l.max_samplers_per_shader_stage, cap.max_samplers_per_shader_stage);
  lower_to(l.max_storage_buffers_per_shader_stage, cap.max_storage_buffers_per_shader_stage);
  lower_to(l.max_storage_textures_per_shader_stage, cap.max_storage_textures_per_shader_stage);
  lower_to(l.max_uniform_buffers_per_shader_stage, cap.max_uniform_buffers_per_shader_stage);
  lower_to(l.max_uniform_buffer_binding_size, cap.max_uniform_buffer_binding_size);
  lower_to(l.max_storage_buffer_binding_size, cap.max_storage_buffer_binding_size);
  lower_to(l.max_vertex_buffers, cap.max_vertex_buffers);
  lower_to(l.max_buffer_size, cap.max_buffer_size);
  lower_to(l.max_vertex_attributes, cap.max_vertex_attributes);
  lower_to(l.max_vertex_buffer_array_stride, cap.max_vertex_buffer_array_stride);
  lower_to(l.max_inter_stage_shader_variables, cap.max_inter_stage_shader_variables);
  raise_to(l.min_uniform_buffer_offset_alignment, cap.min_uniform_buffer_offset_alignment);
  raise_to(l.min_storage_buffer_offset_alignment, cap.min_storage_buffer_offset_alignment);
  lower_to(l.max_color_attachments, cap.max_color_attachments);
  lower_to(l.max_color_attachment_bytes_per_sample, cap.max_color_attachment_bytes_per_sample);
  lower_to(l.max_non_sampler_bindings, cap.max_non_sampler_bindings);
  return l;
}

// The first required limit the adapter cannot give, as a message.
std::optional<std::string> unmet_limit(const Limits& want, const Limits& have) {
  std::optional<std::string> failure;
  // Holds for limits where bigger is better. Once a failure is recorded later checks leave it
  // alone, so the message names the first limit in the order below. The 64-bit parameters let
  // fields of different widths share one lambda.
  auto at_most = [&](const char* name, std::uint64_t required, std::uint64_t available) {
    if (!failure && required > available)
      failure = fmt::format("limit '{}' value {} is better than allowed {}", name, required, available);
  };
  // Alignments must be no smaller than the adapter's and a power of two. With 256 available, 256
  // and 512 pass, 128 is too small, and 384 fails because 384 & 383 is 256, not 0.
  auto at_least = [&](const char* name, std::uint64_t required, std::uint64_t available) {
    if (failure) return;
    if (required < available || (required & (required - 1)) != 0)
      failure = fmt::format("limit '{}' value {} is better than allowed {}", name, required, available);
  };
// The field name is used three times, as the message text and on both sides of the comparison, so
// the name reported cannot drift from the value tested.
#define GPU_MAX_LIMIT(field) at_most(#field, want.field, have.field)
  GPU_MAX_LIMIT(max_texture_dimension_1d);
  GPU_MAX_LIMIT(max_texture_dimension_2d);
  GPU_MAX_LIMIT(max_texture_dimension_3d);
  GPU_MAX_LIMIT(max_texture_array_layers);
  GPU_MAX_LIMIT(max_bind_groups);
  GPU_MAX_LIMIT(max_bindings_per_bind_group);
  GPU_MAX_LIMIT(max_dynamic_uniform_buffers_per_pipeline_layout);
  GPU_MAX_LIMIT(max_dynamic_storage_buffers_per_pipeline_layout);
  GPU_MAX_LIMIT(max_sampled_textures_per_shader_stage);
  GPU_MAX_LIMIT(max_samplers_per_shader_stage);
  GPU_MAX_LIMIT(max_storage_buffers_per_shader_stage);
  GPU_MAX_LIMIT(max_storage_textures_per_shader_stage);
  GPU_MAX_LIMIT(max_uniform_buffers_per_shader_stage);
  GPU_MAX_LIMIT(max_uniform_buffer_binding_size);
  GPU_MAX_LIMIT(max_storage_buffer_binding_size);
  GPU_MAX_LIMIT(max_vertex_buffers);
  GPU_MAX_LIMIT(max_buffer_size);
  GPU_MAX_LIMIT(max_vertex_attributes);
  GPU_MAX_LIMIT(max_vertex_buffer_array_stride);
  GPU_MAX_LIMIT(max_inter_stage_shader_variables);
  GPU_MAX_LIMIT(max_color_attachments);
  GPU_MAX_LIMIT(max_color_attachment_bytes_per_sample);
  GPU_MAX_LIMIT(max_non_sampler_bindings);
#undef GPU_MAX_LIMIT
  at_least("min_uniform_buffer_offset_alignment", want.min_uniform_buffer_offset_alignment,
           have.min_uniform_buffer_offset_alignment);
  at_least("min_storage_buffer_offset_alignment", want.min_storage_buffer_offset_alignment,
           have.min_storage_buffer_offset_alignment);
  return failure;
}

// Returns null with the reason in error, or a context that is current on this thread and
// initialised. The display must already be initialised, which Instance::create does.
std::shared_ptr<detail::Context> headless_context(void* display_handle, std::string& error) {
  EGLDisplay display = display_handle;
  const EGLint context_attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,        EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE,
  };
  // The bound API is per-thread state and starts as OpenGL ES, so this has to come before
  // eglCreateContext, which creates a context for whichever API is bound.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    error = "EGL cannot bind the OpenGL API";
    return nullptr;
  }
  // No config is given because there is no surface to match: all rendering goes to framebuffer
  // objects.
  EGLContext egl_context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attributes);
  if (egl_context == EGL_NO_CONTEXT) {
    error = fmt::format("EGL cannot create an OpenGL 3.3 core context (error 0x{:x})", eglGetError());
    return nullptr;
  }
  // From here the shared state owns the EGL context, and its destructor destroys it.
  auto context = std::make_shared<detail::Context>();
  context->backend = Backend::Headless;
  context->egl_display = display;
  context->egl_context = egl_context;
  // The back end, display and context fields must be filled in before this, since use() reads
  // them; initialise_context then needs the result to be current.
  context->use();
  initialise_context(*context);
  return context;
}

std::shared_ptr<detail::Context> window_context(SDL_Window* window, std::string& error) {
  // The version and profile come from the attributes set by prepare_window_attributes. They are a
  // request, so the version actually obtained is checked below.
  SDL_GLContext sdl_context = SDL_GL_CreateContext(window);
  if (sdl_context == nullptr) {
    error = fmt::format("cannot create an OpenGL 3.3 core context for the window: {}", SDL_GetError());
    return nullptr;
  }
  // Once the context is wrapped, the early return below needs no clean-up of its own: dropping the
  // pointer deletes the SDL context.
  auto context = std::make_shared<detail::Context>();
  context->backend = Backend::Window;
  context->window = window;
  // The id is kept beside the pointer so that use() can tell whether this window still exists.
  context->window_id = SDL_GetWindowID(window);
  context->sdl_context = sdl_context;
  context->use();
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 3.2 gives 32 and is refused, while 3.3 gives 33 and passes.
  if (major * 10 + minor < 33) {
    error = fmt::format("the window's OpenGL context is version {}.{}, 3.3 is needed", major, minor);
    return nullptr;
  }
  initialise_context(*context);
  return context;
}

// Remembers which context use() last made current on this thread, to avoid needless switches. A
// context change made without going through use() would leave it stale.
thread_local detail::Context* current_context = nullptr;

}  // namespace

namespace detail {

Context::~Context() {
  // GL names can only be deleted with their own context current. When the window is gone use()
  // returns false and the deletes are skipped; destroying the context below releases what it held.
  if (use()) {
    if (scratch_framebuffer != 0) glDeleteFramebuffers(1, &scratch_framebuffer);
    if (vertex_array != 0) glDeleteVertexArrays(1, &vertex_array);
  }
  if (backend == Backend::Headless) {
    // The context is released first because EGL puts off destroying one that is still current.
    eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(egl_display, egl_context);
  } else {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(sdl_context);
  }
  // No context is current now. Keeping the old pointer would be dangerous too, as a new Context
  // allocated at the same address would look current to use().
  current_context = nullptr;
}

// Makes this context current on the calling thread, and returns false when its window no longer
// exists. Code that issues GL calls for a resource calls this first, since several contexts may be
// alive at once.
bool Context::use() {
  // A destroyed window's pointer may be reused; its id is not.
  const bool window_alive = backend == Backend::Headless || SDL_GetWindowFromID(window_id) == window;
  // The window is checked even when the context is already current, because it may have been
  // destroyed since the last call.
  if (current_context == this && window_alive) return true;
  if (!window_alive) {
    if (current_context == this) {
      SDL_GL_MakeCurrent(nullptr, nullptr);
      current_context = nullptr;
    }
    return false;
  }
  if (backend == Backend::Headless)
    eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context);
  else
    SDL_GL_MakeCurrent(window, sdl_context);
  current_context = this;
  return true;
}

// Binds the scratch framebuffer for both drawing and reading with this texture as its sole
// attachment, and leaves it bound. create_texture clears through it and read_rgba reads through
// it.
void Context::attach_scratch(const TextureState& texture) {
  glBindFramebuffer(GL_FRAMEBUFFER, scratch_framebuffer);
  // Only one attachment at a time, so that the framebuffer stays complete.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // This point stands for depth and stencil together, so it clears what a Depth24PlusStencil8
  // texture left behind.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (!texture.renderbuffer) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
  } else {
    // A format with depth must fill both points; Stencil8 has no depth part and goes on the
    // stencil point alone.
    GLenum point = has_depth(texture.descriptor.format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, texture.id);
  }
}

void DeviceState::report(ErrorKind kind, std::string message) {
  // Counted before the callback runs, so a callback that reads error_count sees its own error
  // included, and counted whether or not a callback is set.
  ++error_count;
  if (on_error) {
    on_error(kind, message);
    return;
  }
  std::fprintf(stderr, "gpu %s error: %s\n", kind == ErrorKind::Validation ? "validation" : "internal",
               message.c_str());
}

// GL can hold several error flags, so it is drained until empty. An error raised by an earlier
// unchecked call is reported under this name too, so what says where it was noticed, not always
// where it arose.
void DeviceState::check_gl(const char* what) {
  if (!validation) return;
  for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError())
    report(ErrorKind::Internal, fmt::format("GL error 0x{:x} in {}", code, what));
}

}  // namespace detail

// Variables that are unset keep the descriptor's defaults. Back end and power values are compared
// in lower case, and an unrecognised one is ignored: GPU_BACKEND=foo leaves the fallback in place.
InstanceDescriptor InstanceDescriptor::from_environment(Backend fallback) {
  InstanceDescriptor d;
  d.backend = fallback;
  if (auto backend = environment("GPU_BACKEND")) {
    std::string b = lower(*backend);
    if (b == "headless") d.backend = Backend::Headless;
    if (b == "window") d.backend = Backend::Window;
  }
  if (auto preference = environment("GPU_POWER_PREFERENCE")) {
    std::string p = lower(*preference);
    if (p == "low") d.power_preference = PowerPreference::LowPower;
    if (p == "high") d.power_preference = PowerPreference::HighPerformance;
  }
  if (auto name = environment("GPU_ADAPTER_NAME")) d.adapter_name = lower(*name);
  // A set variable decides either way: "1" turns validation on, and any other value, "true"
  // included, turns it off.
  if (auto validation = environment("GPU_VALIDATION")) d.validation = *validation == "1";
  if (auto formats = environment("GPU_SURFACE_FORMATS")) d.surface_formats = surface_formats_named(*formats);
  return d;
}

// The window back end does no GL work here, because its context needs a window and so waits for
// request_adapter. For the headless one a missing display is reported now.
std::expected<Instance, Error> Instance::create(const InstanceDescriptor& descriptor) {
  auto state = std::make_shared<detail::InstanceState>();
  state->descriptor = descriptor;
  if (descriptor.backend == Backend::Headless) {
    // The display stays initialised for the life of the process: EGL hands every caller the same
    // display, and terminating it would pull the contexts out from under other instances.
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
      return std::unexpected(Error{"no surfaceless EGL display is available"});
    state->egl_display = display;
  }
  Instance instance;
  instance.state_ = std::move(state);
  return instance;
}

// Must run before the window is created, as SDL picks the window's pixel format from these
// attributes.
void prepare_window_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // No depth or stencil bits are requested for the window; depth-stencil textures get
  // renderbuffers of their own in create_texture.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Each successful call makes a new GL context, owned by the returned adapter and the devices made
// from it, and leaves it current on this thread.
std::expected<Adapter, Error> Instance::request_adapter(const RequestAdapterOptions& options) const {
  const InstanceDescriptor& d = state_->descriptor;
  std::string error;
  std::shared_ptr<detail::Context> context;
  if (d.backend == Backend::Headless) {
    context = headless_context(state_->egl_display, error);
  } else {
    if (options.compatible_surface == nullptr || !options.compatible_surface->state_)
      return std::unexpected(Error{"the window back end needs a compatible surface to find an adapter"});
    context = window_context(options.compatible_surface->state_->window, error);
  }
  if (!context) return std::unexpected(Error{error});

  auto adapter = std::make_shared<detail::AdapterState>();
  adapter->context = context;
  // These queries, and limits_of_context below, answer for the context that the builder above has
  // just left current.
  adapter->info.name = gl_string(GL_RENDERER);
  adapter->info.vendor = gl_string(GL_VENDOR);
  adapter->info.driver = gl_string(GL_VERSION);
  adapter->info.backend = d.backend;
  adapter->validation = d.validation;
  adapter->limits = limits_of_context();
  if (d.adapter_limit_cap) adapter->limits = cap_limits(adapter->limits, *d.adapter_limit_cap);
  // The name is known only once a context exists, so the filter comes last, and a mismatch drops
  // the new context with the adapter. Both sides are lowered because a descriptor filled in by
  // hand may hold capitals.
  if (d.adapter_name && lower(adapter->info.name).find(lower(*d.adapter_name)) == std::string::npos)
    return std::unexpected(Error{fmt::format("no adapter's name contains \"{}\"", *d.adapter_name)});
  Adapter result;
  result.state_ = std::move(adapter);
  return result;
}

AdapterInfo Adapter::get_info() const { return state_->info; }
const Limits& Adapter::limits() const { return state_->limits; }

std::expected<Device, Error> Adapter::request_device(const DeviceDescriptor& descriptor) const {
  if (auto failure = unmet_limit(descriptor.required_limits, state_->limits)) return std::unexpected(Error{*failure});
  auto device = std::make_shared<detail::DeviceState>();
  // Devices from the same adapter share one GL context, and each keeps it alive after the adapter
  // handle is gone.
  device->context = state_->context;
  // The device gets the limits that were asked for, not the adapter's larger ones, so later checks
  // hold callers to what they requested.
  device->limits = descriptor.required_limits;
  device->validation = state_->validation;
  Device result;
  result.state_ = std::move(device);
  return result;
}

const Limits& Device::limits() const { return state_->limits; }

// A queue has no state of its own: it shares the device's, so every queue taken from a device
// reports errors and reaches GL through the same place.
Queue Device::queue() const {
  Queue q;
  q.device_ = state_;
  return q;
}

void Device::on_uncaptured_error(ErrorCallback callback) { state_->on_error = std::move(callback); }
std::uint64_t Device::error_count() const { return state_->error_count; }
const DeviceCounters& Device::counters() const { return state_->counters; }

}  // namespace gpu
