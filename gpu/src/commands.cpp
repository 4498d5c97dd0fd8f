// Command encoders and render passes record; `Queue::submit` replays on the GL context.

#include "state.hpp"

#include <basis/saturate.hpp>

#include <algorithm>
#include <cmath>

namespace gpu {

namespace {

bool same_layout(const detail::BindGroupLayoutState& a, const detail::BindGroupLayoutState& b) {
  if (&a == &b) return true;
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    if (x.binding != y.binding || x.type != y.type || x.has_dynamic_offset != y.has_dynamic_offset ||
        x.min_binding_size != y.min_binding_size || x.visibility != y.visibility)
      return false;
  }
  return true;
}

std::uint64_t vertex_format_size(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return 4;
    case VertexFormat::Float32x2: return 8;
    case VertexFormat::Float32x3: return 12;
    case VertexFormat::Float32x4: return 16;
  }
  return 4;
}

}  // namespace

// ---- recording ----

namespace detail {

void EncoderState::end_pass() {
  if (open_pass == 0) return;
  if (pass_valid) list->commands.push_back(EndPass{});
  open_pass = 0;
  pass_valid = false;
  pipeline.reset();
  groups = {};
  vertex_buffer_set = {};
}

}  // namespace detail

CommandEncoder Device::create_command_encoder(std::string) {
  CommandEncoder e;
  e.state_ = std::make_shared<detail::EncoderState>();
  e.state_->device = state_;
  e.state_->list = std::make_shared<detail::CommandList>();
  e.state_->list->device = state_;
  return e;
}

RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
  auto& e = *state_;
  auto& device = *e.device;
  RenderPass pass;
  pass.encoder_ = state_;
  if (e.finished) {
    device.invalid("render pass \"{}\" begun on a finished encoder", d.label);
    return pass;
  }
  e.end_pass();
  pass.serial_ = e.open_pass = ++e.pass_serial;
  e.pass_valid = false;
  auto fail = [&]<class... Args>(fmt::format_string<Args...> text, Args&&... args) {
    device.report(ErrorKind::Validation,
                  fmt::format("render pass \"{}\": {}", d.label, fmt::format(text, std::forward<Args>(args)...)));
    return std::move(pass);
  };
  detail::BeginPass begin;
  std::optional<Extent3D> size;
  if (d.color_attachments.size() > 1) return fail("only one colour attachment is supported");
  if (d.color_attachments.empty() && !d.depth_stencil_attachment) return fail("no attachments");
  for (const auto& a : d.color_attachments) {
    if (!a.view) return fail("invalid colour attachment");
    const auto& t = *a.view.texture().state_;
    if (!t.descriptor.usage.contains(TextureUsage::RenderAttachment))
      return fail("texture \"{}\" lacks render-attachment usage", t.descriptor.label);
    if (is_depth_stencil(t.descriptor.format))
      return fail("{} is not a colour format", format_name(t.descriptor.format));
    begin.color = a.view.texture().state_;
    begin.color_load = a.load_op;
    begin.clear_color = a.clear_value;
    size = t.descriptor.size;
  }
  if (const auto& a = d.depth_stencil_attachment) {
    if (!a->view) return fail("invalid depth-stencil attachment");
    const auto& t = *a->view.texture().state_;
    if (!t.descriptor.usage.contains(TextureUsage::RenderAttachment))
      return fail("texture \"{}\" lacks render-attachment usage", t.descriptor.label);
    if (!is_depth_stencil(t.descriptor.format))
      return fail("{} is not a depth-stencil format", format_name(t.descriptor.format));
    if (size && (size->width != t.descriptor.size.width || size->height != t.descriptor.size.height))
      return fail("attachments of {}x{} and {}x{} differ in size", size->width, size->height,
                  t.descriptor.size.width, t.descriptor.size.height);
    begin.depth_stencil = a->view.texture().state_;
    begin.depth_load = a->depth_load_op;
    begin.clear_depth = a->depth_clear_value;
    begin.stencil_load = a->stencil_load_op;
    begin.clear_stencil = a->stencil_clear_value;
  }
  e.pass_color_format = begin.color ? begin.color->descriptor.format : TextureFormat::Undefined;
  e.pass_depth_stencil_format =
      begin.depth_stencil ? begin.depth_stencil->descriptor.format : TextureFormat::Undefined;
  e.pass_valid = true;
  e.list->commands.push_back(std::move(begin));
  return pass;
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                            const TexelCopyBufferInfo& destination, Extent3D size) {
  auto& e = *state_;
  auto& device = *e.device;
  if (e.finished) return device.invalid("copy_texture_to_buffer on a finished encoder");
  if (e.open_pass != 0) return device.invalid("copy_texture_to_buffer inside a render pass");
  if (!source.texture || !destination.buffer) return device.invalid("copy_texture_to_buffer with an invalid object");
  const auto& td = source.texture.state_->descriptor;
  const auto& b = *destination.buffer.state_;
  if (!td.usage.contains(TextureUsage::CopySrc))
    return device.invalid("copy_texture_to_buffer: texture \"{}\" lacks copy-src usage", td.label);
  if (!b.usage.contains(BufferUsage::CopyDst))
    return device.invalid("copy_texture_to_buffer: buffer \"{}\" lacks copy-dst usage", b.label);
  const std::uint32_t texel = bytes_per_texel(td.format);
  if (texel == 0) return device.invalid("copy_texture_to_buffer: {} cannot be copied", format_name(td.format));
  const auto& o = source.origin;
  if (source.mip_level != 0 || o.z != 0 || size.depth_or_array_layers != 1 || o.x > td.size.width ||
      size.width > td.size.width - o.x || o.y > td.size.height || size.height > td.size.height - o.y)
    return device.invalid("copy_texture_to_buffer: {}x{} at ({}, {}) is outside texture \"{}\"", size.width,
                          size.height, o.x, o.y, td.label);
  const std::uint32_t stride = destination.layout.bytes_per_row.value_or(0);
  const std::uint64_t row_bytes = std::uint64_t{size.width} * texel;
  if (stride % 256 != 0 || stride < row_bytes)
    return device.invalid("copy_texture_to_buffer: bytes_per_row {} must be a multiple of 256 and hold {} bytes",
                          stride, row_bytes);
  if (size.width == 0 || size.height == 0) return;
  const std::uint64_t end = destination.layout.offset + std::uint64_t{stride} * (size.height - 1) + row_bytes;
  if (end > b.size)
    return device.invalid("copy_texture_to_buffer: {} bytes needed in buffer \"{}\" of {}", end, b.label, b.size);
  e.list->commands.push_back(detail::CopyTextureToBuffer{source.texture.state_, o, destination.buffer.state_,
                                                         destination.layout.offset, stride, size});
}

CommandBuffer CommandEncoder::finish() {
  auto& e = *state_;
  if (e.open_pass != 0) {
    e.device->invalid("finish with a render pass still open");
    e.end_pass();
  }
  if (e.finished) e.device->invalid("finish called twice");
  e.finished = true;
  CommandBuffer buffer;
  buffer.list_ = e.list;
  return buffer;
}

RenderPass::RenderPass(RenderPass&& other) noexcept
    : encoder_(std::move(other.encoder_)), serial_(std::exchange(other.serial_, 0)) {}

RenderPass& RenderPass::operator=(RenderPass&& other) noexcept {
  if (this != &other) {
    end();
    encoder_ = std::move(other.encoder_);
    serial_ = std::exchange(other.serial_, 0);
  }
  return *this;
}

RenderPass::~RenderPass() { end(); }

void RenderPass::end() {
  if (encoder_ && serial_ != 0 && encoder_->open_pass == serial_) encoder_->end_pass();
  serial_ = 0;
}

namespace {

// The encoder when this pass may record, else null (an ended pass reports, an invalid one was
// reported when it began).
detail::EncoderState* recording(const RenderPass& pass, const char* what) {
  if (!pass.encoder_) return nullptr;
  auto& e = *pass.encoder_;
  if (pass.serial_ == 0 || e.open_pass != pass.serial_) {
    e.device->invalid("{} on a render pass that has ended", what);
    return nullptr;
  }
  return e.pass_valid ? &e : nullptr;
}

}  // namespace

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  auto* e = recording(*this, "set_pipeline");
  if (!e) return;
  if (!pipeline) return e->device->invalid("set_pipeline with an invalid pipeline");
  const auto& p = *pipeline.state_;
  const TextureFormat color = p.color_target ? p.color_target->format : TextureFormat::Undefined;
  const TextureFormat depth_stencil = p.depth_stencil ? p.depth_stencil->format : TextureFormat::Undefined;
  if (color != e->pass_color_format || depth_stencil != e->pass_depth_stencil_format)
    return e->device->invalid("pipeline \"{}\" targets {} + {}, the pass has {} + {}", p.label, format_name(color),
                              format_name(depth_stencil), format_name(e->pass_color_format),
                              format_name(e->pass_depth_stencil_format));
  e->pipeline = pipeline.state_;
  e->list->commands.push_back(detail::SetPipeline{pipeline.state_});
}

void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) {
  auto* e = recording(*this, "set_bind_group");
  if (!e) return;
  auto& device = *e->device;
  if (index >= device.limits.max_bind_groups || index >= e->groups.size())
    return device.invalid("set_bind_group: index {} is past the bind group limit", index);
  if (!group || !group.state_->valid) return device.invalid("set_bind_group {} with an invalid bind group", index);
  const auto& g = *group.state_;
  if (dynamic_offsets.size() != g.layout->dynamic_count)
    return device.invalid("set_bind_group {}: {} dynamic offsets for {} dynamic bindings", index,
                          dynamic_offsets.size(), g.layout->dynamic_count);
  std::size_t next = 0;
  for (const auto& r : g.resources) {
    if (!r.dynamic) continue;
    const std::uint64_t offset = dynamic_offsets[next++];
    if (offset % device.limits.min_uniform_buffer_offset_alignment != 0)
      return device.invalid("set_bind_group {}: dynamic offset {} is not a multiple of {}", index, offset,
                            device.limits.min_uniform_buffer_offset_alignment);
    if (r.offset + offset + r.size > r.buffer->size)
      return device.invalid("set_bind_group {}: dynamic offset {} puts binding {} ({} bytes) past the end of "
                            "buffer \"{}\" of {} bytes",
                            index, offset, r.binding, r.size, r.buffer->label, r.buffer->size);
  }
  e->groups[index] = group.state_;
  e->list->commands.push_back(
      detail::SetBindGroup{index, group.state_, std::vector<std::uint32_t>(dynamic_offsets.begin(), dynamic_offsets.end())});
}

void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset,
                                   std::optional<std::uint64_t> size) {
  auto* e = recording(*this, "set_vertex_buffer");
  if (!e) return;
  auto& device = *e->device;
  if (slot >= device.limits.max_vertex_buffers || slot >= e->vertex_buffer_set.size())
    return device.invalid("set_vertex_buffer: slot {} is past the limit", slot);
  if (!buffer) return device.invalid("set_vertex_buffer with an invalid buffer");
  const auto& b = *buffer.state_;
  if (!b.usage.contains(BufferUsage::Vertex))
    return device.invalid("set_vertex_buffer: buffer \"{}\" lacks vertex usage", b.label);
  const std::uint64_t available = offset <= b.size ? b.size - offset : 0;
  if (offset > b.size || (size && *size > available))
    return device.invalid("set_vertex_buffer: range at {} is outside buffer \"{}\" of {} bytes", offset, b.label,
                          b.size);
  e->vertex_buffer_set[slot] = true;
  e->vertex_buffer_sizes[slot] = size.value_or(available);
  e->list->commands.push_back(detail::SetVertexBuffer{slot, buffer.state_, offset});
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  auto* e = recording(*this, "set_viewport");
  if (!e) return;
  if (!(width >= 0.0f && height >= 0.0f && x >= 0.0f && y >= 0.0f && min_depth >= 0.0f && min_depth <= max_depth &&
        max_depth <= 1.0f))
    return e->device->invalid("set_viewport ({}, {}, {}, {}, {}, {}) is out of range", x, y, width, height,
                              min_depth, max_depth);
  e->list->commands.push_back(detail::SetViewport{x, y, width, height, min_depth, max_depth});
}

void RenderPass::set_stencil_reference(std::uint32_t reference) {
  auto* e = recording(*this, "set_stencil_reference");
  if (!e) return;
  e->list->commands.push_back(detail::SetStencilReference{reference});
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex) {
  auto* e = recording(*this, "draw");
  if (!e) return;
  auto& device = *e->device;
  if (!e->pipeline) return device.invalid("draw without a pipeline");
  const auto& p = *e->pipeline;
  for (std::size_t i = 0; i < p.layout->groups.size(); ++i) {
    if (!e->groups[i] || !same_layout(*e->groups[i]->layout, *p.layout->groups[i]))
      return device.invalid("draw: pipeline \"{}\" needs a bind group of its layout at index {}", p.label, i);
  }
  for (std::size_t slot = 0; slot < p.vertex_buffers.size(); ++slot) {
    const auto& layout = p.vertex_buffers[slot];
    if (!e->vertex_buffer_set[slot])
      return device.invalid("draw: pipeline \"{}\" needs a vertex buffer in slot {}", p.label, slot);
    std::uint64_t element = 0;
    for (const auto& a : layout.attributes) element = std::max(element, a.offset + vertex_format_size(a.format));
    const std::uint64_t count =
        layout.step_mode == VertexStepMode::Vertex ? std::uint64_t{first_vertex} + vertex_count : instance_count;
    if (count == 0 || element == 0) continue;
    const std::uint64_t needed = (count - 1) * layout.array_stride + element;
    if (needed > e->vertex_buffer_sizes[slot])
      return device.invalid("draw: {} vertices need {} bytes in slot {}, {} are bound", count, needed, slot,
                            e->vertex_buffer_sizes[slot]);
  }
  if (vertex_count == 0 || instance_count == 0) return;
  e->list->commands.push_back(detail::Draw{vertex_count, instance_count, first_vertex});
}

// ---- replay ----

namespace {

GLenum gl_blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::Src: return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::Dst: return GL_DST_COLOR;
    case BlendFactor::OneMinusDst: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturated: return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

GLenum gl_blend_operation(BlendOperation o) {
  switch (o) {
    case BlendOperation::Add: return GL_FUNC_ADD;
    case BlendOperation::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min: return GL_MIN;
    case BlendOperation::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum gl_stencil_operation(StencilOperation o) {
  switch (o) {
    case StencilOperation::Keep: return GL_KEEP;
    case StencilOperation::Zero: return GL_ZERO;
    case StencilOperation::Replace: return GL_REPLACE;
    case StencilOperation::Invert: return GL_INVERT;
    case StencilOperation::IncrementClamp: return GL_INCR;
    case StencilOperation::DecrementClamp: return GL_DECR;
    case StencilOperation::IncrementWrap: return GL_INCR_WRAP;
    case StencilOperation::DecrementWrap: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLint vertex_format_components(VertexFormat f) { return static_cast<GLint>(vertex_format_size(f) / 4); }

class Replayer {
public:
  explicit Replayer(detail::DeviceState& device) : device_(device) {}
  ~Replayer() { end_pass(); }

  void operator()(const detail::BeginPass& c) {
    end_pass();
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    Extent3D size;
    if (c.color) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.color->id, 0);
      const GLenum buffer = GL_COLOR_ATTACHMENT0;
      glDrawBuffers(1, &buffer);
      size = c.color->descriptor.size;
    } else {
      glDrawBuffer(GL_NONE);
    }
    if (c.depth_stencil) {
      const GLenum point =
          has_depth(c.depth_stencil->descriptor.format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT;
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, c.depth_stencil->id);
      size = c.depth_stencil->descriptor.size;
    }
    if (const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE)
      device_.report(ErrorKind::Internal, fmt::format("render pass framebuffer incomplete (0x{:x})", status));
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    glDepthRange(0.0, 1.0);
    glDisable(GL_SCISSOR_TEST);
    if (c.color && c.color_load == LoadOp::Clear) {
      const GLfloat colour[4] = {static_cast<GLfloat>(c.clear_color.r), static_cast<GLfloat>(c.clear_color.g),
                                 static_cast<GLfloat>(c.clear_color.b), static_cast<GLfloat>(c.clear_color.a)};
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearBufferfv(GL_COLOR, 0, colour);
    }
    if (c.depth_stencil) {
      const bool depth = has_depth(c.depth_stencil->descriptor.format) && c.depth_load == LoadOp::Clear;
      const bool stencil = c.stencil_load == LoadOp::Clear;
      const auto stencil_value = static_cast<GLint>(c.clear_stencil);
      glStencilMask(0xFFFFFFFF);
      glDepthMask(GL_TRUE);
      if (depth && stencil)
        glClearBufferfi(GL_DEPTH_STENCIL, 0, c.clear_depth, stencil_value);
      else if (depth)
        glClearBufferfv(GL_DEPTH, 0, &c.clear_depth);
      else if (stencil)
        glClearBufferiv(GL_STENCIL, 0, &stencil_value);
    }
    pipeline_.reset();
    groups_ = {};
    vertex_buffers_ = {};
    stencil_reference_ = 0;
    device_.check_gl("begin_render_pass");
  }

  void operator()(const detail::EndPass&) { end_pass(); }

  void operator()(const detail::SetPipeline& c) {
    pipeline_ = c.pipeline;
    const auto& p = *pipeline_;
    glUseProgram(p.program->id);
    if (p.primitive.cull_mode == CullMode::None) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(p.primitive.cull_mode == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    // The flip of y in every vertex program reverses the winding GL sees.
    glFrontFace(p.primitive.front_face == FrontFace::Ccw ? GL_CW : GL_CCW);
    if (p.color_target && p.color_target->blend) {
      const auto& b = *p.color_target->blend;
      glEnable(GL_BLEND);
      glBlendFuncSeparate(gl_blend_factor(b.color.src_factor), gl_blend_factor(b.color.dst_factor),
                          gl_blend_factor(b.alpha.src_factor), gl_blend_factor(b.alpha.dst_factor));
      glBlendEquationSeparate(gl_blend_operation(b.color.operation), gl_blend_operation(b.alpha.operation));
    } else {
      glDisable(GL_BLEND);
    }
    const auto mask = p.color_target ? p.color_target->write_mask : color_write_none;
    glColorMask(mask.contains(ColorWrite::Red), mask.contains(ColorWrite::Green), mask.contains(ColorWrite::Blue),
                mask.contains(ColorWrite::Alpha));
    if (p.depth_stencil) {
      const auto& ds = *p.depth_stencil;
      glEnable(GL_STENCIL_TEST);
      glStencilOpSeparate(GL_FRONT, gl_stencil_operation(ds.stencil_front.fail_op),
                          gl_stencil_operation(ds.stencil_front.depth_fail_op),
                          gl_stencil_operation(ds.stencil_front.pass_op));
      glStencilOpSeparate(GL_BACK, gl_stencil_operation(ds.stencil_back.fail_op),
                          gl_stencil_operation(ds.stencil_back.depth_fail_op),
                          gl_stencil_operation(ds.stencil_back.pass_op));
      glStencilMask(ds.stencil_write_mask);
      apply_stencil_reference();
      if (has_depth(ds.format)) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(detail::gl_compare(ds.depth_compare));
        glDepthMask(ds.depth_write_enabled ? GL_TRUE : GL_FALSE);
      } else {
        glDisable(GL_DEPTH_TEST);
      }
    } else {
      glDisable(GL_STENCIL_TEST);
      glDisable(GL_DEPTH_TEST);
    }
    bindings_dirty_ = true;
    vertices_dirty_ = true;
  }

  void operator()(const detail::SetBindGroup& c) {
    groups_[c.index] = {c.group, c.dynamic_offsets};
    bindings_dirty_ = true;
  }

  void operator()(const detail::SetVertexBuffer& c) {
    vertex_buffers_[c.slot] = {c.buffer, c.offset};
    vertices_dirty_ = true;
  }

  void operator()(const detail::SetViewport& c) {
    // GL 3.3 viewports are whole pixels.
    glViewport(basis::saturating_cast<GLint>(std::round(c.x)), basis::saturating_cast<GLint>(std::round(c.y)),
               basis::saturating_cast<GLsizei>(std::round(c.width)),
               basis::saturating_cast<GLsizei>(std::round(c.height)));
    glDepthRange(c.min_depth, c.max_depth);
  }

  void operator()(const detail::SetStencilReference& c) {
    stencil_reference_ = c.reference;
    if (pipeline_ && pipeline_->depth_stencil) apply_stencil_reference();
  }

  void operator()(const detail::Draw& c) {
    const auto& p = *pipeline_;
    if (bindings_dirty_) bind_resources(p);
    if (vertices_dirty_) bind_vertices(p);
    const GLenum mode = p.primitive.topology == PrimitiveTopology::TriangleList ? GL_TRIANGLES : GL_TRIANGLE_STRIP;
    glDrawArraysInstanced(mode, static_cast<GLint>(c.first_vertex), static_cast<GLsizei>(c.vertex_count),
                          static_cast<GLsizei>(c.instance_count));
    device_.check_gl("draw");
  }

  void operator()(const detail::CopyTextureToBuffer& c) {
    const auto gl = detail::gl_format(c.texture->descriptor.format);
    device_.context->attach_scratch(*c.texture);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(c.bytes_per_row / bytes_per_texel(c.texture->descriptor.format)));
    const auto x = static_cast<GLint>(c.origin.x), y = static_cast<GLint>(c.origin.y);
    const auto w = static_cast<GLsizei>(c.size.width), h = static_cast<GLsizei>(c.size.height);
    if (c.buffer->id == 0) {
      glReadPixels(x, y, w, h, gl.format, gl.type, c.buffer->host.data() + c.offset);
    } else {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, c.buffer->id);
      glReadPixels(x, y, w, h, gl.format, gl.type, reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.offset)));
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    device_.check_gl("copy_texture_to_buffer");
  }

private:
  struct BoundGroup {
    std::shared_ptr<detail::BindGroupState> group;
    std::vector<std::uint32_t> dynamic_offsets;
  };
  struct BoundVertexBuffer {
    std::shared_ptr<detail::BufferState> buffer;
    std::uint64_t offset = 0;
  };

  void end_pass() {
    if (framebuffer_ == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }

  void apply_stencil_reference() {
    const auto& ds = *pipeline_->depth_stencil;
    glStencilFuncSeparate(GL_FRONT, detail::gl_compare(ds.stencil_front.compare),
                          static_cast<GLint>(stencil_reference_), ds.stencil_read_mask);
    glStencilFuncSeparate(GL_BACK, detail::gl_compare(ds.stencil_back.compare),
                          static_cast<GLint>(stencil_reference_), ds.stencil_read_mask);
  }

  void bind_resources(const detail::RenderPipelineState& p) {
    for (const auto& slot : p.uniforms) {
      const auto& bound = groups_[slot.group];
      std::size_t dynamic_index = 0;
      for (const auto& r : bound.group->resources) {
        if (r.binding == slot.binding) {
          std::uint64_t offset = r.offset;
          if (r.dynamic) offset += bound.dynamic_offsets[dynamic_index];
          glBindBufferRange(GL_UNIFORM_BUFFER, slot.point, r.buffer->id, static_cast<GLintptr>(offset),
                            static_cast<GLsizeiptr>(r.size));
          break;
        }
        if (r.dynamic) ++dynamic_index;
      }
    }
    for (const auto& slot : p.textures) {
      const auto& group = *groups_[slot.group].group;
      glActiveTexture(GL_TEXTURE0 + slot.unit);
      glBindTexture(GL_TEXTURE_2D, group.find(slot.binding)->texture->id);
      glBindSampler(slot.unit, group.find(slot.sampler_binding)->sampler->id);
    }
    bindings_dirty_ = false;
  }

  void bind_vertices(const detail::RenderPipelineState& p) {
    for (GLuint location = 0; location < 32; ++location) {
      if (enabled_attributes_ & (1u << location)) glDisableVertexAttribArray(location);
    }
    enabled_attributes_ = 0;
    for (std::size_t slot = 0; slot < p.vertex_buffers.size(); ++slot) {
      const auto& layout = p.vertex_buffers[slot];
      const auto& bound = vertex_buffers_[slot];
      glBindBuffer(GL_ARRAY_BUFFER, bound.buffer->id);
      for (const auto& a : layout.attributes) {
        glEnableVertexAttribArray(a.shader_location);
        enabled_attributes_ |= 1u << a.shader_location;
        glVertexAttribPointer(a.shader_location, vertex_format_components(a.format), GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(layout.array_stride),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bound.offset + a.offset)));
        glVertexAttribDivisor(a.shader_location, layout.step_mode == VertexStepMode::Instance ? 1 : 0);
      }
    }
    vertices_dirty_ = false;
  }

  detail::DeviceState& device_;
  GLuint framebuffer_ = 0;
  std::shared_ptr<detail::RenderPipelineState> pipeline_;
  std::array<BoundGroup, 4> groups_;
  std::array<BoundVertexBuffer, 16> vertex_buffers_;
  std::uint32_t stencil_reference_ = 0;
  std::uint32_t enabled_attributes_ = 0;
  bool bindings_dirty_ = true;
  bool vertices_dirty_ = true;
};

}  // namespace

void detail::replay(DeviceState& device, const CommandList& list) {
  device.context->use();
  glBindVertexArray(device.context->vertex_array);
  Replayer replayer(device);
  for (const auto& command : list.commands) std::visit(replayer, command);
}

void Queue::submit(std::vector<CommandBuffer> command_buffers) {
  auto& device = *device_;
  for (auto& buffer : command_buffers) {
    if (!buffer.list_) {
      device.invalid("submit of an empty command buffer handle");
      continue;
    }
    auto& list = *buffer.list_;
    if (list.submitted) {
      device.invalid("a command buffer was submitted twice");
      continue;
    }
    list.submitted = true;
    detail::replay(device, list);
    // What the commands kept alive may go now.
    list.commands.clear();
  }
}

}  // namespace gpu
