// Formats, buffers, textures, samplers, bind groups, shaders and pipelines; the queue's writes.

#include "state.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace gpu {

// ---- formats ----

const char* format_name(TextureFormat format) {
  // The strings are WebGPU's own names. They also serve as the lookup table for format_from_name,
  // so a changed spelling changes what is accepted there.
  switch (format) {
    case TextureFormat::Undefined:
      return "undefined";
    case TextureFormat::Rgba8Unorm:
      return "rgba8unorm";
    case TextureFormat::Rgba8UnormSrgb:
      return "rgba8unorm-srgb";
    case TextureFormat::Bgra8Unorm:
      return "bgra8unorm";
    case TextureFormat::Bgra8UnormSrgb:
      return "bgra8unorm-srgb";
    case TextureFormat::R8Unorm:
      return "r8unorm";
    case TextureFormat::Stencil8:
      return "stencil8";
    case TextureFormat::Depth24PlusStencil8:
      return "depth24plus-stencil8";
  }
  return "unknown";
}

// Compares against format_name for each listed format, so a new format must be added to this list
// as well. Matching is case-sensitive, and "undefined" gives TextureFormat::Undefined rather than
// nullopt.
std::optional<TextureFormat> format_from_name(std::string_view name) {
  for (auto format : {TextureFormat::Undefined, TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb,
                      TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb, TextureFormat::R8Unorm,
                      TextureFormat::Stencil8, TextureFormat::Depth24PlusStencil8})
    if (name == format_name(format)) return format;
  return std::nullopt;
}

TextureFormat remove_srgb_suffix(TextureFormat format) {
  switch (format) {
    case TextureFormat::Rgba8UnormSrgb:
      return TextureFormat::Rgba8Unorm;
    case TextureFormat::Bgra8UnormSrgb:
      return TextureFormat::Bgra8Unorm;
    default:
      return format;
  }
}

// A format counts as sRGB exactly when remove_srgb_suffix changes it, so both answers come from
// one switch.
bool is_srgb(TextureFormat format) { return remove_srgb_suffix(format) != format; }

bool is_depth_stencil(TextureFormat format) {
  return format == TextureFormat::Stencil8 || format == TextureFormat::Depth24PlusStencil8;
}

bool has_depth(TextureFormat format) { return format == TextureFormat::Depth24PlusStencil8; }

// Zero marks formats that have no colour texels to transfer. write_texture and
// create_render_pipeline use that as their test for a colour format.
std::uint32_t bytes_per_texel(TextureFormat format) {
  switch (format) {
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8Unorm:
    case TextureFormat::Bgra8UnormSrgb:
      return 4;
    case TextureFormat::R8Unorm:
      return 1;
    default:
      return 0;
  }
}

namespace detail {

// Gives the storage format, then the layout and type of client pixel data. sRGB variants differ
// from the linear ones in storage alone, as the bytes uploaded look the same.
GlFormat gl_format(TextureFormat format) {
  switch (format) {
    case TextureFormat::Rgba8Unorm:
      return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::Rgba8UnormSrgb:
      return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::Bgra8Unorm:
      // GL has no BGRA storage format, so the texture is stored as RGBA8 and GL swaps red and blue
      // while it transfers the pixels.
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TextureFormat::Bgra8UnormSrgb:
      return {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TextureFormat::R8Unorm:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TextureFormat::Stencil8:
      // Depth-stencil formats carry no transfer format because they live in renderbuffers, which
      // take no pixel uploads.
      return {GL_STENCIL_INDEX8, 0, 0};
    case TextureFormat::Depth24PlusStencil8:
      return {GL_DEPTH24_STENCIL8, 0, 0};
    case TextureFormat::Undefined:
      break;
  }
  return {};
}

GLenum gl_compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never:
      return GL_NEVER;
    case CompareFunction::Less:
      return GL_LESS;
    case CompareFunction::Equal:
      return GL_EQUAL;
    case CompareFunction::LessEqual:
      return GL_LEQUAL;
    case CompareFunction::Greater:
      return GL_GREATER;
    case CompareFunction::NotEqual:
      return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual:
      return GL_GEQUAL;
    case CompareFunction::Always:
      return GL_ALWAYS;
  }
  // Reached only for a value outside the enumeration, since every case above returns.
  return GL_ALWAYS;
}

BufferState::~BufferState() {
  // An id of 0 means there is no GL object behind the buffer, as with map-read buffers, which live
  // in host memory.
  if (id == 0) return;
  // Deletion acts on the current context, where the same number may belong to a different object,
  // so the owning context is made current first.
  context->use();
  // Deleting a mapped buffer unmaps it.
  glDeleteBuffers(1, &id);
}

FenceState::~FenceState() {
  // Queue::fence can drop a state whose sync was never created; there is nothing to delete then.
  if (sync == nullptr) return;
  context->use();
  glDeleteSync(sync);
}

TextureState::~TextureState() {
  if (id == 0) return;
  context->use();
  // Textures and renderbuffers have separate name spaces in GL, so the flag has to pick the
  // matching delete call.
  if (renderbuffer)
    glDeleteRenderbuffers(1, &id);
  else
    glDeleteTextures(1, &id);
}

SamplerState::~SamplerState() {
  context->use();
  glDeleteSamplers(1, &id);
}

Program::~Program() {
  context->use();
  glDeleteProgram(id);
}

// The pointer returned refers into entries, so it is good only while this layout state lives. Null
// means the layout has no such binding, which create_render_pipeline reports as a mismatch.
const BindGroupLayoutEntry* BindGroupLayoutState::find(std::uint32_t binding) const {
  for (const auto& e : entries)
    if (e.binding == binding) return &e;
  return nullptr;
}

const BindGroupState::Resource* BindGroupState::find(std::uint32_t binding) const {
  for (const auto& r : resources)
    if (r.binding == binding) return &r;
  return nullptr;
}

// The first match is the only one, as create_shader_module refuses duplicate names.
const ShaderEntryPoint* ShaderModuleState::find(const std::string& name) const {
  for (const auto& e : entry_points)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace detail

// ---- buffers ----

std::uint64_t Buffer::size() const { return state_ ? state_->size : 0; }
Flags<BufferUsage> Buffer::usage() const { return state_ ? state_->usage : Flags<BufferUsage>{}; }

// A view of the host copy, without any copying. Only map-read buffers have one; for the others the
// span is empty.
std::span<const std::uint8_t> Buffer::mapped_range() const {
  if (!state_) return {};
  return state_->host;
}

// Empty unless the buffer was created with mapped_persistently and the mapping succeeded. The span
// must not outlive the buffer, because deleting the buffer unmaps it.
std::span<std::uint8_t> Buffer::persistent_range() const {
  if (!state_ || state_->mapped == nullptr) return {};
  return {state_->mapped, static_cast<std::size_t>(state_->size)};
}

bool Device::supports_persistent_mapping() const { return state_->context->buffer_storage; }

// Marks the point in the GL command stream reached so far. If the context cannot be used or GL
// gives no sync object, the fence comes back empty and its wait() returns false.
Fence Queue::fence() {
  auto& device = *device_;
  Fence fence;
  if (!device.context->use()) return fence;
  auto state = std::make_shared<detail::FenceState>();
  state->context = device.context;
  state->sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  device.check_gl("fence");
  if (state->sync != nullptr) fence.state_ = std::move(state);
  return fence;
}

// Blocks until the GPU has passed the fence, with no overall time limit. False means that the
// fence is empty, its context is unusable or the wait itself failed.
bool Fence::wait() const {
  if (!state_ || !state_->context->use()) return false;
  for (;;) {
    // Each round waits up to one second (the count is in nanoseconds). The flush bit sends the
    // pending commands off, without which the fence might never reach the GPU.
    switch (glClientWaitSync(state_->sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000)) {
      case GL_ALREADY_SIGNALED:
      case GL_CONDITION_SATISFIED:
        return true;
      case GL_TIMEOUT_EXPIRED:
        // Applies to the outer loop, not the switch: a timeout simply starts another wait.
        continue;
      default:
        return false;
    }
  }
}

// Every new buffer starts out zeroed. It gets one of three kinds of storage: host memory for
// map-read, a persistently mapped GL buffer, or an ordinary GL buffer. A validation failure is
// reported and gives an empty handle.
Buffer Device::create_buffer(const BufferDescriptor& d) {
  auto& device = *state_;
  if (d.size > device.limits.max_buffer_size) {
    device.invalid("buffer \"{}\" of {} bytes is larger than the limit of {}", d.label, d.size,
                   device.limits.max_buffer_size);
    return {};
  }
  // Asks whether the usage fits inside the set of map-read and copy-dst. Map-read alone or with
  // copy-dst passes; map-read with uniform does not.
  if (d.usage.contains(BufferUsage::MapRead) &&
      !(Flags<BufferUsage>(BufferUsage::MapRead) | BufferUsage::CopyDst).contains(d.usage)) {
    device.invalid("buffer \"{}\": map-read combines only with copy-dst", d.label);
    return {};
  }
  device.context->use();
  auto state = std::make_shared<detail::BufferState>();
  state->context = device.context;
  state->label = d.label;
  state->size = d.size;
  state->usage = d.usage;
  // Checked before any GL object is made. Map-read has to be ruled out because such a buffer gets
  // host memory below and has nothing in GL to map.
  if (d.mapped_persistently && (d.usage.contains(BufferUsage::MapRead) || !device.context->buffer_storage)) {
    device.invalid("buffer \"{}\": {}", d.label,
                   device.context->buffer_storage ? "map-read buffers are not mapped persistently"
                                                  : "the device cannot keep buffers mapped");
    return {};
  }
  if (d.usage.contains(BufferUsage::MapRead)) {
    // The id stays 0, and write_buffer takes that as the sign to copy straight into this vector.
    state->host.assign(d.size, 0);
  } else if (d.mapped_persistently) {
    // Persistent lets the pointer stay valid while GL uses the buffer, and coherent makes writes
    // visible without explicit flushes. Neither orders CPU and GPU access, which is what a fence
    // is for. The dynamic storage bit added below keeps glBufferSubData, and so write_buffer,
    // legal on this storage.
    constexpr GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glGenBuffers(1, &state->id);
    glBindBuffer(GL_COPY_WRITE_BUFFER, state->id);
    // Client storage: the CPU writes and reads these bytes, so they stay in cached memory.
    glBufferStorage(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(d.size), nullptr,
                    access | GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT);
    state->mapped =
        static_cast<std::uint8_t*>(glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(d.size), access));
    // Storage created without data has undefined contents, so it is cleared through the mapping.
    // If mapping failed the pointer stays null and persistent_range returns an empty span.
    if (state->mapped != nullptr) std::memset(state->mapped, 0, d.size);
  } else {
    // glBufferData given a null pointer would leave the contents undefined, hence the temporary
    // block of zeros.
    std::vector<std::uint8_t> zeros(d.size, 0);
    glGenBuffers(1, &state->id);
    // This target exists for copies, so binding here leaves the vertex, index and uniform bindings
    // alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, state->id);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(d.size), zeros.data(), GL_DYNAMIC_DRAW);
  }
  device.check_gl("create_buffer");
  Buffer b;
  b.state_ = std::move(state);
  return b;
}

// Validation failures are reported and leave the buffer untouched.
void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> data) {
  auto& device = *device_;
  if (!buffer) return device.invalid("write_buffer into an invalid buffer");
  auto& b = *buffer.state_;
  if (!b.usage.contains(BufferUsage::CopyDst))
    return device.invalid("write_buffer: buffer \"{}\" lacks copy-dst usage", b.label);
  // Offset 8 with 12 bytes passes; offset 6, or 10 bytes of data, is refused.
  if (offset % 4 != 0 || data.size() % 4 != 0)
    return device.invalid("write_buffer: offset {} and size {} must be multiples of 4", offset, data.size());
  // The offset is tested first so that the unsigned subtraction cannot wrap. For a buffer of 16
  // bytes, offset 12 leaves 4, so 8 bytes of data overrun it.
  if (offset > b.size || data.size() > b.size - offset)
    return device.invalid("write_buffer: {} bytes at offset {} overrun buffer \"{}\" of {} bytes", data.size(), offset,
                          b.label, b.size);
  // Placed after the checks, so an empty write with a bad offset or usage is still reported.
  if (data.empty()) return;
  if (b.id == 0) {
    std::memcpy(b.host.data() + offset, data.data(), data.size());
    return;
  }
  device.context->use();
  glBindBuffer(GL_COPY_WRITE_BUFFER, b.id);
  glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                  data.data());
  device.check_gl("write_buffer");
}

// ---- textures ----

TextureView Texture::create_view() const {
  // The view holds a texture handle and so keeps the texture alive. It needs no range of its own,
  // because textures here have one level and one layer.
  TextureView v;
  v.texture_ = *this;
  return v;
}
std::uint32_t Texture::width() const { return state_ ? state_->descriptor.size.width : 0; }
std::uint32_t Texture::height() const { return state_ ? state_->descriptor.size.height : 0; }
TextureFormat Texture::format() const { return state_ ? state_->descriptor.format : TextureFormat::Undefined; }
Flags<TextureUsage> Texture::usage() const { return state_ ? state_->descriptor.usage : Flags<TextureUsage>{}; }

// Checks the descriptor, allocates a texture or a renderbuffer and clears it to zero. It leaves
// the scratch framebuffer bound, so code that draws afterwards must bind its own target.
Texture Device::create_texture(const TextureDescriptor& d) {
  auto& device = *state_;
  const std::uint32_t max = device.limits.max_texture_dimension_2d;
  if (d.size.width == 0 || d.size.height == 0 || d.size.width > max || d.size.height > max) {
    device.invalid("texture \"{}\" of {}x{} is outside 1..{}", d.label, d.size.width, d.size.height, max);
    return {};
  }
  if (d.size.depth_or_array_layers != 1 || d.mip_level_count != 1 || d.sample_count != 1) {
    device.invalid("texture \"{}\": only single-layer, single-mip, single-sample textures exist here", d.label);
    return {};
  }
  if (d.format == TextureFormat::Undefined || d.usage.empty()) {
    device.invalid("texture \"{}\" needs a format and a usage", d.label);
    return {};
  }
  // These formats are stored in renderbuffers, which can be rendered to but not sampled, so any
  // other usage has to be refused.
  if (is_depth_stencil(d.format) && d.usage != Flags<TextureUsage>(TextureUsage::RenderAttachment)) {
    device.invalid("texture \"{}\": {} allows only render-attachment usage", d.label, format_name(d.format));
    return {};
  }
  device.context->use();
  auto state = std::make_shared<detail::TextureState>();
  state->context = device.context;
  state->descriptor = d;
  const auto gl = detail::gl_format(d.format);
  const auto w = static_cast<GLsizei>(d.size.width);
  const auto h = static_cast<GLsizei>(d.size.height);
  if (is_depth_stencil(d.format)) {
    state->renderbuffer = true;
    glGenRenderbuffers(1, &state->id);
    glBindRenderbuffer(GL_RENDERBUFFER, state->id);
    glRenderbufferStorage(GL_RENDERBUFFER, gl.internal, w, h);
  } else {
    glGenTextures(1, &state->id);
    glBindTexture(GL_TEXTURE_2D, state->id);
    // The null pointer allocates storage without filling it; the clear below supplies the zeros.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internal), w, h, 0, gl.format, gl.type, nullptr);
    // GL expects a long mipmap chain by default and treats a texture without one as incomplete
    // under a mipmap filter. gl_min_filter picks such filters for every sampler, so the chain must
    // be declared to end at level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  // GL leaves new storage undefined; WebGPU promises zeros.
  device.context->attach_scratch(*state);
  if (state->renderbuffer) {
    const GLint zero_stencil = 0;
    const GLfloat zero_depth = 0.0f;
    // Clears obey the write masks, so a mask left off by earlier drawing would keep the old
    // contents. The masks stay fully open after this call.
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    // Depth and stencil are cleared together when the format has both; Stencil8 has no depth to
    // clear.
    if (has_depth(d.format))
      glClearBufferfi(GL_DEPTH_STENCIL, 0, zero_depth, zero_stencil);
    else
      glClearBufferiv(GL_STENCIL, 0, &zero_stencil);
  } else {
    const GLfloat zero[4] = {0, 0, 0, 0};
    // The colour mask limits clears just as it does draws, so all four channels are opened first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearBufferfv(GL_COLOR, 0, zero);
  }
  device.check_gl("create_texture");
  Texture t;
  t.state_ = std::move(state);
  return t;
}

void Queue::write_texture(const TexelCopyTextureInfo& destination, std::span<const std::uint8_t> data,
                          const TexelCopyBufferLayout& layout, Extent3D size) {
  auto& device = *device_;
  if (!destination.texture) return device.invalid("write_texture into an invalid texture");
  auto& t = *destination.texture.state_;
  const auto& td = t.descriptor;
  if (!td.usage.contains(TextureUsage::CopyDst))
    return device.invalid("write_texture: texture \"{}\" lacks copy-dst usage", td.label);
  // Depth-stencil formats report 0 here and are turned away, which also keeps the division by
  // texel below from dividing by zero.
  const std::uint32_t texel = bytes_per_texel(td.format);
  if (texel == 0) return device.invalid("write_texture: {} cannot be written", format_name(td.format));
  if (destination.mip_level != 0 || destination.origin.z != 0 || size.depth_or_array_layers > 1)
    return device.invalid("write_texture: only mip level 0 and layer 0 exist");
  const auto& o = destination.origin;
  // Each origin is compared before it is subtracted, so nothing wraps. In a texture 64 wide, x =
  // 60 leaves 4 columns, and a write 8 wide is refused.
  if (o.x > td.size.width || size.width > td.size.width - o.x || o.y > td.size.height ||
      size.height > td.size.height - o.y)
    return device.invalid("write_texture: {}x{} at ({}, {}) overruns texture \"{}\" of {}x{}", size.width, size.height,
                          o.x, o.y, td.label, td.size.width, td.size.height);
  // An empty write is a valid request that does nothing. Leaving here also keeps size.height - 1
  // below from wrapping at height 0.
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
  // Widened to 64 bits before multiplying, so the product cannot overflow.
  const std::uint64_t row_bytes = std::uint64_t{size.width} * texel;
  const std::uint64_t stride = layout.bytes_per_row.value_or(0);
  // With a single row there is no next row to find, so the stride may be left out.
  if (size.height > 1 && !layout.bytes_per_row)
    return device.invalid("write_texture: bytes_per_row is needed for more than one row");
  if (layout.bytes_per_row && stride < row_bytes)
    return device.invalid("write_texture: bytes_per_row {} is less than a row of {} bytes", stride, row_bytes);
  // The last row needs only its own bytes, not a full stride. Three rows of 10 RGBA texels at a
  // stride of 64 need 64 * 2 + 40 = 168 bytes after the offset, not 192.
  const std::uint64_t needed = layout.offset + stride * (size.height - 1) + row_bytes;
  if (needed > data.size()) return device.invalid("write_texture: {} bytes of data, {} needed", data.size(), needed);

  device.context->use();
  const auto gl = detail::gl_format(td.format);
  glBindTexture(GL_TEXTURE_2D, t.id);
  const std::uint8_t* first = data.data() + layout.offset;
  // GL takes the row length in whole texels. A stride of 256 with 4-byte texels is 64 texels and
  // uploads directly; a stride of 42 is not a whole number and takes the packing branch.
  if (stride % texel == 0 || size.height == 1) {
    // A row length of 0 means the width being uploaded. That is right for a single row, whose
    // stride may be missing or not a multiple of the texel size.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, size.height == 1 ? 0 : static_cast<GLint>(stride / texel));
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(o.x), static_cast<GLint>(o.y),
                    static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), gl.format, gl.type, first);
    // The setting is context-wide and would skew later uploads, including the packed branch, which
    // expects rows to follow each other directly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    // A row stride GL cannot express in texels: pack the rows first.
    std::vector<std::uint8_t> packed(row_bytes * size.height);
    // Copies each row without its padding. The result is read correctly because the context's
    // unpack alignment is 1.
    for (std::uint32_t row = 0; row < size.height; ++row)
      std::memcpy(packed.data() + row * row_bytes, first + row * stride, row_bytes);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(o.x), static_cast<GLint>(o.y),
                    static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), gl.format, gl.type,
                    packed.data());
  }
  device.check_gl("write_texture");
}

// Returns four bytes per texel in RGBA order whatever the colour format: GL reorders BGRA
// textures, and for R8 it fills green and blue with 0 and alpha with 255. Rows come in the order
// write_texture stores them. The call waits for the GPU to finish earlier work on the texture.
std::vector<std::uint8_t> Queue::read_rgba(const Texture& texture) {
  auto& device = *device_;
  // Renderbuffers hold depth-stencil data, which cannot be read back as colour.
  if (!texture || texture.state_->renderbuffer) {
    device.invalid("read_rgba needs a colour texture");
    return {};
  }
  const auto& td = texture.state_->descriptor;
  // The first factor is widened to size_t, so the whole product is computed at that width.
  std::vector<std::uint8_t> pixels(std::size_t{td.size.width} * td.size.height * 4);
  device.context->use();
  device.context->attach_scratch(*texture.state_);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, static_cast<GLsizei>(td.size.width), static_cast<GLsizei>(td.size.height), GL_RGBA,
               GL_UNSIGNED_BYTE, pixels.data());
  device.check_gl("read_rgba");
  return pixels;
}

// ---- samplers ----

namespace {

GLint gl_address(AddressMode m) {
  switch (m) {
    case AddressMode::ClampToEdge:
      return GL_CLAMP_TO_EDGE;
    case AddressMode::Repeat:
      return GL_REPEAT;
    case AddressMode::MirrorRepeat:
      return GL_MIRRORED_REPEAT;
  }
  return GL_CLAMP_TO_EDGE;
}

// GL packs the minifying and mipmap filters into one value. A mipmapped variant is chosen in all
// four cases, which works on textures with one level because create_texture sets their maximum
// level to 0.
GLint gl_min_filter(FilterMode min, FilterMode mip) {
  if (min == FilterMode::Nearest)
    return mip == FilterMode::Nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR;
  return mip == FilterMode::Nearest ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

}  // namespace

// Samplers are cached per device, so equal settings give the same GL object. The label is not part
// of the key, and a later request with another label shares the first sampler.
Sampler Device::create_sampler(const SamplerDescriptor& d) {
  auto& device = *state_;
  // A missing compare function is stored as -1 to keep it apart from the real enumeration values.
  detail::SamplerKey key{d.address_mode_u, d.address_mode_v, d.address_mode_w,
                         d.mag_filter,     d.min_filter,     d.mipmap_filter,
                         d.lod_min_clamp,  d.lod_max_clamp,  d.compare ? int(*d.compare) : -1,
                         d.max_anisotropy};
  if (auto found = device.samplers.find(key); found != device.samplers.end()) return found->second;
  // Refused requests are not put in the cache, so asking again reports the error again.
  if (d.compare) {
    device.invalid("sampler \"{}\": comparison samplers are not supported", d.label);
    return {};
  }
  device.context->use();
  auto state = std::make_shared<detail::SamplerState>();
  state->context = device.context;
  glGenSamplers(1, &state->id);
  glSamplerParameteri(state->id, GL_TEXTURE_WRAP_S, gl_address(d.address_mode_u));
  glSamplerParameteri(state->id, GL_TEXTURE_WRAP_T, gl_address(d.address_mode_v));
  glSamplerParameteri(state->id, GL_TEXTURE_WRAP_R, gl_address(d.address_mode_w));
  glSamplerParameteri(state->id, GL_TEXTURE_MAG_FILTER, d.mag_filter == FilterMode::Nearest ? GL_NEAREST : GL_LINEAR);
  glSamplerParameteri(state->id, GL_TEXTURE_MIN_FILTER, gl_min_filter(d.min_filter, d.mipmap_filter));
  glSamplerParameterf(state->id, GL_TEXTURE_MIN_LOD, d.lod_min_clamp);
  glSamplerParameterf(state->id, GL_TEXTURE_MAX_LOD, d.lod_max_clamp);
  device.check_gl("create_sampler");
  Sampler s;
  s.state_ = std::move(state);
  // The cache keeps a handle of its own, so a sampler stays alive as long as the device state even
  // if callers drop theirs.
  device.samplers.emplace(key, s);
  return s;
}

// ---- bind groups ----

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) {
  auto state = std::make_shared<detail::BindGroupLayoutState>();
  state->entries = d.entries;
  // Sorting brings equal binding numbers together, so comparing neighbours finds duplicates: 2, 0,
  // 2 becomes 0, 2, 2. It also fixes the order in which create_bind_group stores its resources.
  std::sort(state->entries.begin(), state->entries.end(),
            [](const auto& a, const auto& b) { return a.binding < b.binding; });
  for (std::size_t i = 0; i < state->entries.size(); ++i) {
    const auto& e = state->entries[i];
    if (i > 0 && state->entries[i - 1].binding == e.binding) {
      state_->invalid("bind group layout \"{}\" has binding {} twice", d.label, e.binding);
      return {};
    }
    if (e.has_dynamic_offset && e.type != BindingType::UniformBuffer) {
      state_->invalid("bind group layout \"{}\": only uniform buffers take dynamic offsets", d.label);
      return {};
    }
    if (e.has_dynamic_offset) ++state->dynamic_count;
  }
  // The limit is stated for a whole pipeline layout, but here it is applied to one bind group
  // layout by itself.
  if (state->dynamic_count > state_->limits.max_dynamic_uniform_buffers_per_pipeline_layout) {
    state_->invalid("bind group layout \"{}\" has too many dynamic uniform buffers", d.label);
    return {};
  }
  BindGroupLayout l;
  l.state_ = std::move(state);
  return l;
}

// Matches each layout entry with a supplied resource and checks it. On failure the caller still
// gets a handle, with its state marked invalid, unlike the other create functions, which return an
// empty one.
BindGroup Device::create_bind_group(const BindGroupDescriptor& d) {
  auto& device = *state_;
  auto state = std::make_shared<detail::BindGroupState>();
  BindGroup group;
  // The handle shares the state, so whatever is filled in or marked below shows through the group
  // returned.
  group.state_ = state;
  auto fail = [&]<class... Args>(fmt::format_string<Args...> text, Args&&... args) {
    device.report(ErrorKind::Validation,
                  fmt::format("bind group \"{}\": {}", d.label, fmt::format(text, std::forward<Args>(args)...)));
    state->valid = false;
    return group;
  };
  if (!d.layout) return fail("invalid layout");
  state->layout = d.layout.state_;
  // Layout bindings are unique, so equal counts together with every layout binding being found
  // below mean that no entry is extra or repeated.
  if (d.entries.size() != state->layout->entries.size())
    return fail("{} entries for a layout of {}", d.entries.size(), state->layout->entries.size());
  for (const auto& layout_entry : state->layout->entries) {
    auto entry = std::find_if(d.entries.begin(), d.entries.end(),
                              [&](const BindGroupEntry& e) { return e.binding == layout_entry.binding; });
    if (entry == d.entries.end()) return fail("binding {} is missing", layout_entry.binding);
    detail::BindGroupState::Resource r;
    r.binding = layout_entry.binding;
    switch (layout_entry.type) {
      case BindingType::UniformBuffer: {
        // get_if gives null when the entry holds another kind of resource, so one test catches
        // both a wrong kind and an empty handle.
        const auto* b = std::get_if<BufferBinding>(&entry->resource);
        if (b == nullptr || !b->buffer) return fail("binding {} needs a buffer", r.binding);
        const auto& buffer = *b->buffer.state_;
        if (!buffer.usage.contains(BufferUsage::Uniform))
          return fail("buffer \"{}\" at binding {} lacks uniform usage", buffer.label, r.binding);
        if (b->offset % device.limits.min_uniform_buffer_offset_alignment != 0)
          return fail("offset {} at binding {} is not aligned to {}", b->offset, r.binding,
                      device.limits.min_uniform_buffer_offset_alignment);
        // Must come before the subtractions below, which would wrap for an offset past the end.
        if (b->offset > buffer.size) return fail("offset {} is past the buffer's end", b->offset);
        // Without a size the binding runs to the end of the buffer: 1024 bytes at offset 256 gives
        // 768.
        r.size = b->size.value_or(buffer.size - b->offset);
        // A size of 0 also covers an offset exactly at the buffer's end, where nothing remains to
        // bind.
        if (r.size > buffer.size - b->offset || r.size == 0)
          return fail("range {}+{} at binding {} is outside buffer \"{}\" of {} bytes", b->offset, r.size, r.binding,
                      buffer.label, buffer.size);
        if (r.size < layout_entry.min_binding_size)
          return fail("binding {} is {} bytes, the layout wants at least {}", r.binding, r.size,
                      layout_entry.min_binding_size);
        if (r.size > device.limits.max_uniform_buffer_binding_size)
          return fail("binding {} of {} bytes exceeds the uniform binding limit", r.binding, r.size);
        // The group shares ownership of its resources, so they outlive the caller's handles for as
        // long as the group exists.
        r.buffer = b->buffer.state_;
        r.offset = b->offset;
        r.dynamic = layout_entry.has_dynamic_offset;
        break;
      }
      case BindingType::Texture: {
        const auto* v = std::get_if<TextureView>(&entry->resource);
        if (v == nullptr || !*v) return fail("binding {} needs a texture view", r.binding);
        const auto& t = *v->texture().state_;
        if (!t.descriptor.usage.contains(TextureUsage::TextureBinding))
          return fail("texture \"{}\" at binding {} lacks texture-binding usage", t.descriptor.label, r.binding);
        r.texture = v->texture().state_;
        break;
      }
      case BindingType::Sampler: {
        const auto* s = std::get_if<Sampler>(&entry->resource);
        if (s == nullptr || !*s) return fail("binding {} needs a sampler", r.binding);
        r.sampler = s->state_;
        break;
      }
    }
    // Added only once the checks have passed. A group that fails halfway keeps the earlier
    // resources, so valid must be consulted rather than the list.
    state->resources.push_back(std::move(r));
  }
  return group;
}

PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) {
  if (d.bind_group_layouts.size() > state_->limits.max_bind_groups) {
    state_->invalid("pipeline layout \"{}\" has more than {} bind groups", d.label, state_->limits.max_bind_groups);
    return {};
  }
  auto state = std::make_shared<detail::PipelineLayoutState>();
  // A layout's position in this list is its group number, which create_render_pipeline later uses
  // as an index.
  for (const auto& l : d.bind_group_layouts) {
    if (!l) {
      state_->invalid("pipeline layout \"{}\" holds an invalid bind group layout", d.label);
      return {};
    }
    state->groups.push_back(l.state_);
  }
  PipelineLayout p;
  p.state_ = std::move(state);
  return p;
}

// ---- shaders and pipelines ----

ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& d) {
  // Only stores the source and tables. Nothing is compiled until a pipeline uses an entry point,
  // so GLSL errors show up in create_render_pipeline.
  auto state = std::make_shared<detail::ShaderModuleState>();
  state->context = state_->context;
  state->label = d.label;
  state->entry_points = d.entry_points;
  state->bindings = d.bindings;
  // Names must be unique because entry points are looked up by name and linked programs are cached
  // by name.
  std::set<std::string> names;
  for (const auto& e : d.entry_points) {
    if (!names.insert(e.name).second) {
      state_->invalid("shader module \"{}\" has entry point \"{}\" twice", d.label, e.name);
      return {};
    }
  }
  ShaderModule m;
  m.state_ = std::move(state);
  return m;
}

namespace {

// Returns 0 and reports the log when compiling fails.
GLuint compile(detail::DeviceState& device, const std::string& label, const ShaderEntryPoint& entry) {
  // The version directive has to come first. The line directive restarts the count, so line
  // numbers in the compile log refer to the entry point's own GLSL.
  std::string source = "#version 330 core\n#line 1\n" + entry.glsl;
  // The entry point is an ordinary function, so a main that calls it is appended. For a vertex
  // shader main also converts the position: with w = 1, a z of 0 becomes -1, 0.25 becomes -0.5 and
  // 1 stays 1. The w term makes the same hold after the perspective division.
  if (entry.stage == ShaderStage::Vertex) {
    // WebGPU's clip space has y up in framebuffer rows that count downwards and z in 0..1; GL
    // renders into the same texture rows with y flipped and z in -1..1.
    source += fmt::format(
        "\nvoid main() {{\n  {}();\n"
        "  gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, "
        "gl_Position.w);\n}}\n",
        entry.name);
  } else {
    source += fmt::format("\nvoid main() {{ {}(); }}\n", entry.name);
  }
  GLuint shader = glCreateShader(entry.stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // At least one byte is kept so that the string has room even when GL reports no log. Passing
  // c_str() below then cuts the message at the terminating zero.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  glDeleteShader(shader);
  device.invalid("shader module \"{}\", entry point \"{}\" does not compile: {}", label, entry.name, log.c_str());
  return 0;
}

std::shared_ptr<detail::Program> link(detail::DeviceState& device, detail::ShaderModuleState& vertex_module,
                                      const ShaderEntryPoint& vertex, detail::ShaderModuleState* fragment_module,
                                      const ShaderEntryPoint* fragment) {
  // The key holds entry point names alone, which identify a program only within one module. Two
  // fragment modules may both have an entry of the same name, so pairs from different modules skip
  // the cache and are linked anew each time.
  const auto key = std::make_pair(vertex.name, fragment ? fragment->name : std::string());
  const bool same_module = fragment_module == nullptr || fragment_module == &vertex_module;
  if (same_module) {
    if (auto found = vertex_module.programs.find(key); found != vertex_module.programs.end()) return found->second;
  }
  GLuint vs = compile(device, vertex_module.label, vertex);
  if (vs == 0) return nullptr;
  GLuint fs = 0;
  if (fragment) {
    fs = compile(device, fragment_module->label, *fragment);
    if (fs == 0) {
      // The program does not exist yet, so nothing else would free the vertex shader that has
      // already compiled.
      glDeleteShader(vs);
      return nullptr;
    }
  }
  // The shared state owns the program from here on, so the failed-link return below deletes it
  // through the destructor.
  auto program = std::make_shared<detail::Program>();
  program->context = device.context;
  program->id = glCreateProgram();
  glAttachShader(program->id, vs);
  if (fs) glAttachShader(program->id, fs);
  glLinkProgram(program->id);
  // An attached shader is only marked for deletion and goes away with the program, so this is fine
  // before the link status is read.
  glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program->id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program->id, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program->id, length, nullptr, log.data());
    device.invalid("shader module \"{}\": {} + {} do not link: {}", vertex_module.label, key.first, key.second,
                   log.c_str());
    return nullptr;
  }
  // Stored after a successful link, so a failed pair is tried and reported again on the next
  // request.
  if (same_module) vertex_module.programs.emplace(key, program);
  return program;
}

}  // namespace

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) {
  auto& device = *state_;
  auto fail = [&]<class... Args>(fmt::format_string<Args...> text, Args&&... args) {
    device.report(ErrorKind::Validation,
                  fmt::format("render pipeline \"{}\": {}", d.label, fmt::format(text, std::forward<Args>(args)...)));
    return RenderPipeline{};
  };
  if (!d.layout) return fail("invalid layout");
  if (!d.vertex.module) return fail("invalid vertex module");
  // Points into the module's own entry list, which stays alive because the descriptor holds the
  // module during this call.
  const ShaderEntryPoint* vertex = d.vertex.module.state_->find(d.vertex.entry_point);
  if (vertex == nullptr || vertex->stage != ShaderStage::Vertex)
    return fail("no vertex entry point \"{}\"", d.vertex.entry_point);
  // Stays null for a pipeline without a fragment stage; link then attaches the vertex shader
  // alone.
  const ShaderEntryPoint* fragment = nullptr;
  std::optional<ColorTargetState> target;
  if (d.fragment) {
    if (!d.fragment->module) return fail("invalid fragment module");
    fragment = d.fragment->module.state_->find(d.fragment->entry_point);
    if (fragment == nullptr || fragment->stage != ShaderStage::Fragment)
      return fail("no fragment entry point \"{}\"", d.fragment->entry_point);
    if (d.fragment->targets.size() > 1) return fail("only one colour target is supported");
    if (!d.fragment->targets.empty()) target = d.fragment->targets[0];
    // Depth-stencil formats and Undefined have a texel size of 0, so this one test rejects them
    // all.
    if (target && (bytes_per_texel(target->format) == 0))
      return fail("{} is not a colour format", format_name(target->format));
  }
  if (d.depth_stencil && !is_depth_stencil(d.depth_stencil->format))
    return fail("{} is not a depth-stencil format", format_name(d.depth_stencil->format));
  std::uint32_t attributes = 0;
  for (const auto& b : d.vertex.buffers) {
    if (b.array_stride > device.limits.max_vertex_buffer_array_stride)
      return fail("vertex stride {} exceeds the limit", b.array_stride);
    for (const auto& a : b.attributes) {
      // Counts attributes over all the vertex buffers, because the limit tested after the loop
      // applies to the whole pipeline.
      ++attributes;
      // Locations start at 0, so with a limit of 16 the last one allowed is 15.
      if (a.shader_location >= device.limits.max_vertex_attributes)
        return fail("vertex attribute location {} exceeds the limit", a.shader_location);
    }
  }
  if (d.vertex.buffers.size() > device.limits.max_vertex_buffers || attributes > device.limits.max_vertex_attributes)
    return fail("too many vertex buffers or attributes");
  if (d.primitive.strip_index_format && d.primitive.topology != PrimitiveTopology::TriangleStrip)
    return fail("a strip index format needs a strip topology");

  device.context->use();
  auto state = std::make_shared<detail::RenderPipelineState>();
  state->label = d.label;
  state->layout = d.layout.state_;
  state->program =
      link(device, *d.vertex.module.state_, *vertex, d.fragment ? d.fragment->module.state_.get() : nullptr, fragment);
  // Compile and link failures have already been reported with their logs, so no second error is
  // raised here.
  if (!state->program) return {};
  state->vertex_buffers = d.vertex.buffers;
  state->primitive = d.primitive;
  state->depth_stencil = d.depth_stencil;
  state->color_target = target;

  // GLSL 330 cannot say which binding a resource sits at: assign block points and texture units
  // from the module's binding table and check each against the layout.
  const GLuint program = state->program->id;
  // glUniform1i below writes to the program in use, so it has to be made current first.
  glUseProgram(program);
  // Null covers both a group number past the end of the layout and a binding that its group lacks,
  // so callers need one test.
  auto layout_entry = [&](std::uint32_t group, std::uint32_t binding) -> const BindGroupLayoutEntry* {
    if (group >= state->layout->groups.size()) return nullptr;
    return state->layout->groups[group]->find(binding);
  };
  std::vector<const ShaderBinding*> table;
  for (const auto& b : d.vertex.module.state_->bindings) table.push_back(&b);
  // When both stages come from one module its table is already in the list; adding it again would
  // give each resource two slots.
  if (d.fragment && d.fragment->module.state_ != d.vertex.module.state_)
    for (const auto& b : d.fragment->module.state_->bindings) table.push_back(&b);
  for (const ShaderBinding* b : table) {
    // WebGPU binds a texture and its sampler separately, while a GLSL sampler uniform joins them.
    // A table entry with a sampler binding therefore stands for such a pair, and one without for a
    // uniform block.
    if (b->sampler_binding) {
      const GLint location = glGetUniformLocation(program, b->glsl_name.c_str());
      // GL returns -1 for names that the linked program does not use, and these are skipped before
      // the layout check. An unused resource may thus be absent from the layout.
      if (location < 0) continue;  // not used by these entry points
      const auto* texture = layout_entry(b->group, b->binding);
      const auto* sampler = layout_entry(b->group, *b->sampler_binding);
      if (!texture || texture->type != BindingType::Texture || !sampler || sampler->type != BindingType::Sampler)
        return fail("\"{}\" is not a texture and sampler of group {} in the layout", b->glsl_name, b->group);
      // Units are handed out in table order without gaps: the first texture in use gets 0 and the
      // next gets 1, whatever their binding numbers. A cached program shared by several pipelines
      // gets the same numbers each time, since its table and active names are the same.
      const auto unit = static_cast<std::uint32_t>(state->textures.size());
      glUniform1i(location, static_cast<GLint>(unit));
      // Records where each pair came from and which unit it was given, so that the bind groups'
      // resources can be matched to units.
      state->textures.push_back({b->group, b->binding, *b->sampler_binding, unit});
    } else {
      const GLuint index = glGetUniformBlockIndex(program, b->glsl_name.c_str());
      // The block counterpart of the -1 above: a block the program does not use is skipped.
      if (index == GL_INVALID_INDEX) continue;
      const auto* entry = layout_entry(b->group, b->binding);
      if (!entry || entry->type != BindingType::UniformBuffer)
        return fail("\"{}\" is not a uniform buffer at group {} binding {} in the layout", b->glsl_name, b->group,
                    b->binding);
      // Block binding points are numbered separately from texture units, so both sequences start
      // at 0.
      const auto point = static_cast<std::uint32_t>(state->uniforms.size());
      glUniformBlockBinding(program, index, point);
      state->uniforms.push_back({b->group, b->binding, point});
    }
  }
  // GL errors from linking and slot assignment are reported here, but the pipeline is still
  // returned.
  device.check_gl("create_render_pipeline");
  RenderPipeline p;
  p.state_ = std::move(state);
  return p;
}

}  // namespace gpu
