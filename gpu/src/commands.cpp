// Command encoders and render passes record; `Queue::submit` replays on the GL context.

#include "state.hpp"

#include "basis/saturate.hpp"

#include <algorithm>
#include <cmath>

namespace gpu {

namespace {

// Compares layouts by content, so a bind group made from one layout object fits a pipeline made
// from another with equal entries. Entries are matched by position: the same bindings listed in a
// different order count as different layouts.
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

std::uint64_t index_size(IndexFormat f) { return f == IndexFormat::Uint16 ? 2 : 4; }

// Byte sizes of whole 32-bit floats. vertex_format_components divides this by 4 to get the
// component count, so a format with narrower components would need both functions changed.
std::uint64_t vertex_format_size(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32:
      return 4;
    case VertexFormat::Float32x2:
      return 8;
    case VertexFormat::Float32x3:
      return 12;
    case VertexFormat::Float32x4:
      return 16;
  }
  return 4;
}

}  // namespace

// ---- recording ----

namespace detail {

// Closes the current pass, if there is one, and forgets all that was set in it, so the next pass
// must set its own pipeline, groups and buffers before drawing.
void EncoderState::end_pass() {
  if (open_pass == 0) return;
  // A pass that failed validation recorded no BeginPass, so it must not leave an unmatched EndPass
  // in the list either.
  if (pass_valid) list->commands.push_back(EndPass{});
  open_pass = 0;
  pass_valid = false;
  pipeline.reset();
  groups = {};
  group_offsets = {};
  stencil_reference.reset();
  vertex_buffer_set = {};
  index_buffer_set = false;
}

}  // namespace detail

CommandEncoder Device::create_command_encoder(std::string) {
  CommandEncoder e;
  e.state_ = std::make_shared<detail::EncoderState>();
  e.state_->device = state_;
  // The command list is a shared object of its own, apart from the encoder state, because finish
  // hands it to the CommandBuffer, which may outlive the encoder.
  e.state_->list = std::make_shared<detail::CommandList>();
  e.state_->list->device = state_;
  return e;
}

// Opens a pass in two steps: it first claims a serial number, then validates the attachments and
// records BeginPass only if all checks succeed. A pass that fails stays open but invalid, so later
// calls on it are dropped quietly after this one report.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
  auto& e = *state_;
  auto& device = *e.device;
  RenderPass pass;
  pass.encoder_ = state_;
  if (e.finished) {
    device.invalid("render pass \"{}\" begun on a finished encoder", d.label);
    return pass;
  }
  // Beginning a pass closes one that is still open. The older RenderPass keeps its old serial,
  // which no longer matches open_pass, so recording on it is reported as ended.
  e.end_pass();
  // Zero stands for no open pass, and each pass gets a new number, which lets a stale handle be
  // told apart from the current one.
  pass.serial_ = e.open_pass = ++e.pass_serial;
  e.pass_valid = false;
  auto fail = [&]<class... Args>(fmt::format_string<Args...> text, Args&&... args) {
    device.report(ErrorKind::Validation,
                  fmt::format("render pass \"{}\": {}", d.label, fmt::format(text, std::forward<Args>(args)...)));
    // The pass is captured by reference, so it is not moved implicitly on return; the explicit
    // move hands over its encoder and serial and leaves the local one harmless to destroy.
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
    // The colour attachment, when present, has already set the size. The depth-stencil attachment
    // must match its width and height, because replay takes the viewport from either one.
    if (size && (size->width != t.descriptor.size.width || size->height != t.descriptor.size.height))
      return fail("attachments of {}x{} and {}x{} differ in size", size->width, size->height, t.descriptor.size.width,
                  t.descriptor.size.height);
    if (!size) size = t.descriptor.size;
    begin.depth_stencil = a->view.texture().state_;
    begin.depth_load = a->depth_load_op;
    begin.clear_depth = a->depth_clear_value;
    begin.stencil_load = a->stencil_load_op;
    begin.clear_stencil = a->stencil_clear_value;
  }
  // Undefined marks a missing attachment. set_pipeline uses the same marker for a missing target,
  // so one equality test covers both formats and absence.
  e.pass_color_format = begin.color ? begin.color->descriptor.format : TextureFormat::Undefined;
  e.pass_depth_stencil_format = begin.depth_stencil ? begin.depth_stencil->descriptor.format : TextureFormat::Undefined;
  e.pass_size = size.value_or(Extent3D{});
  // Set just before BeginPass is recorded. end_pass relies on the two going together when it
  // decides whether to record EndPass.
  e.pass_valid = true;
  e.list->commands.push_back(std::move(begin));
  return pass;
}

// Validates everything at recording time, so replay can issue the read without checking ranges
// again. A rejected copy is reported and leaves no command behind.
void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                            Extent3D size) {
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
  // The origin is tested first so that the subtraction cannot wrap. In a texture 256 wide, x = 200
  // leaves 56 texels, so a width of 100 is refused; adding x and width instead could overflow 32
  // bits and pass.
  if (source.mip_level != 0 || o.z != 0 || size.depth_or_array_layers != 1 || o.x > td.size.width ||
      size.width > td.size.width - o.x || o.y > td.size.height || size.height > td.size.height - o.y)
    return device.invalid("copy_texture_to_buffer: {}x{} at ({}, {}) is outside texture \"{}\"", size.width,
                          size.height, o.x, o.y, td.label);
  // A missing bytes_per_row becomes 0, which the next check refuses for any copy with a nonzero
  // width, even one of a single row.
  const std::uint32_t stride = destination.layout.bytes_per_row.value_or(0);
  const std::uint64_t row_bytes = std::uint64_t{size.width} * texel;
  // Rows are padded to 256 bytes. For example, 100 texels of 4 bytes make 400 bytes, so the
  // smallest accepted stride is 512.
  if (stride % 256 != 0 || stride < row_bytes)
    return device.invalid("copy_texture_to_buffer: bytes_per_row {} must be a multiple of 256 and hold {} bytes",
                          stride, row_bytes);
  // An empty copy is valid and records nothing. It must leave here, since a height of 0 would wrap
  // in the subtraction below.
  if (size.width == 0 || size.height == 0) return;
  // The last row needs its texels but not its padding. With offset 0, stride 512, 3 rows and 400
  // bytes per row, the end is 2 * 512 + 400 = 1424, not 1536.
  const std::uint64_t end = destination.layout.offset + std::uint64_t{stride} * (size.height - 1) + row_bytes;
  if (end > b.size)
    return device.invalid("copy_texture_to_buffer: {} bytes needed in buffer \"{}\" of {}", end, b.label, b.size);
  e.list->commands.push_back(detail::CopyTextureToBuffer{source.texture.state_, o, destination.buffer.state_,
                                                         destination.layout.offset, stride, size});
}

// Hands the list over and blocks further passes and copies on this encoder. A second call is
// reported yet returns a buffer sharing the same list, which Queue::submit then recognises by its
// submitted flag.
CommandBuffer CommandEncoder::finish() {
  auto& e = *state_;
  if (e.open_pass != 0) {
    e.device->invalid("finish with a render pass still open");
    // Closing the pass here records its EndPass, so the list stays balanced, and makes the
    // RenderPass still held by the caller count as ended.
    e.end_pass();
  }
  if (e.finished) e.device->invalid("finish called twice");
  e.finished = true;
  CommandBuffer buffer;
  buffer.list_ = e.list;
  return buffer;
}

// The source is left with a null encoder and serial 0, so its destructor does not close the pass
// that has just moved here.
RenderPass::RenderPass(RenderPass&& other) noexcept
    : encoder_(std::move(other.encoder_)), serial_(std::exchange(other.serial_, 0)) {}

RenderPass& RenderPass::operator=(RenderPass&& other) noexcept {
  if (this != &other) {
    // The pass held so far must end before its encoder and serial are overwritten, or nothing
    // would be left to close it. The self-assignment test keeps this from ending a pass assigned
    // to itself.
    end();
    encoder_ = std::move(other.encoder_);
    serial_ = std::exchange(other.serial_, 0);
  }
  return *this;
}

RenderPass::~RenderPass() { end(); }

void RenderPass::end() {
  // The serial must match before anything is closed. If pass 1 was replaced by pass 2, destroying
  // pass 1 later finds open_pass == 2 and leaves the newer pass running. Calling end twice is
  // harmless because the serial is cleared.
  if (encoder_ && serial_ != 0 && encoder_->open_pass == serial_) encoder_->end_pass();
  serial_ = 0;
}

namespace {

// The encoder when this pass may record, else null (an ended pass reports, an invalid one was
// reported when it began).
detail::EncoderState* recording(const RenderPass& pass, const char* what) {
  // A moved-from or default pass has no encoder, hence no device to report to, so calls on it are
  // ignored.
  if (!pass.encoder_) return nullptr;
  auto& e = *pass.encoder_;
  if (pass.serial_ == 0 || e.open_pass != pass.serial_) {
    e.device->invalid("{} on a render pass that has ended", what);
    return nullptr;
  }
  return e.pass_valid ? &e : nullptr;
}

}  // namespace

// Accepts a pipeline only if its target formats equal those of the pass. On a mismatch the
// previously set pipeline stays in force, since the encoder state changes only after the checks.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  auto* e = recording(*this, "set_pipeline");
  if (!e) return;
  if (!pipeline) return e->device->invalid("set_pipeline with an invalid pipeline");
  // Setting the current pipeline again records nothing, which saves a replay step. The same idea
  // is used for bind groups and the stencil reference.
  if (e->pipeline == pipeline.state_) return;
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

// Checks the group and its dynamic offsets against the buffers behind it, then remembers both.
// Whether the group suits the pipeline is left to ready_to_draw, because the two may be set in
// either order.
void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) {
  auto* e = recording(*this, "set_bind_group");
  if (!e) return;
  auto& device = *e->device;
  // The index must respect the device limit and also the fixed array in the encoder state,
  // whichever is smaller.
  if (index >= device.limits.max_bind_groups || index >= e->groups.size())
    return device.invalid("set_bind_group: index {} is past the bind group limit", index);
  if (!group || !group.state_->valid) return device.invalid("set_bind_group {} with an invalid bind group", index);
  // Both the group and its offsets must be unchanged to skip the call; the same group with new
  // offsets selects other buffer ranges and has to be recorded.
  if (e->groups[index] == group.state_ && std::ranges::equal(e->group_offsets[index], dynamic_offsets)) return;
  const auto& g = *group.state_;
  if (dynamic_offsets.size() != g.layout->dynamic_count)
    return device.invalid("set_bind_group {}: {} dynamic offsets for {} dynamic bindings", index,
                          dynamic_offsets.size(), g.layout->dynamic_count);
  // Counts dynamic resources only, so offsets are consumed in the order in which dynamic bindings
  // appear in the group. Replayer::bind_resources counts the same way and the two must agree.
  std::size_t next = 0;
  for (const auto& r : g.resources) {
    if (!r.dynamic) continue;
    const std::uint64_t offset = dynamic_offsets[next++];
    if (offset % device.limits.min_uniform_buffer_offset_alignment != 0)
      return device.invalid("set_bind_group {}: dynamic offset {} is not a multiple of {}", index, offset,
                            device.limits.min_uniform_buffer_offset_alignment);
    // The dynamic offset is added to the binding's own offset. For a 64-byte binding at 0 in a
    // 1024-byte buffer, an offset of 768 ends at 832 and is accepted, while 1024 would end at 1088
    // and is refused.
    if (r.offset + offset + r.size > r.buffer->size)
      return device.invalid(
          "set_bind_group {}: dynamic offset {} puts binding {} ({} bytes) past the end of "
          "buffer \"{}\" of {} bytes",
          index, offset, r.binding, r.size, r.buffer->label, r.buffer->size);
  }
  e->groups[index] = group.state_;
  e->group_offsets[index].assign(dynamic_offsets.begin(), dynamic_offsets.end());
  e->list->commands.push_back(detail::SetBindGroup{
      index, group.state_, std::vector<std::uint32_t>(dynamic_offsets.begin(), dynamic_offsets.end())});
}

// Remembers how many bytes are bound in the slot so that ready_to_draw can check later draws
// against them. The recorded command carries just the offset, because GL's attribute pointers take
// no length.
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
  // Yields 0 for an offset beyond the buffer, so the unsigned subtraction cannot wrap; the next
  // test then rejects that offset by itself.
  const std::uint64_t available = offset <= b.size ? b.size - offset : 0;
  if (offset > b.size || (size && *size > available))
    return device.invalid("set_vertex_buffer: range at {} is outside buffer \"{}\" of {} bytes", offset, b.label,
                          b.size);
  e->vertex_buffer_set[slot] = true;
  // Without an explicit size the binding reaches to the end of the buffer.
  e->vertex_buffer_sizes[slot] = size.value_or(available);
  e->list->commands.push_back(detail::SetVertexBuffer{slot, buffer.state_, offset});
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  auto* e = recording(*this, "set_viewport");
  if (!e) return;
  // Written as the negation of the accepted range so that NaN is refused too: any comparison with
  // NaN is false, which makes the whole condition fail.
  if (!(width >= 0.0f && height >= 0.0f && x >= 0.0f && y >= 0.0f && min_depth >= 0.0f && min_depth <= max_depth &&
        max_depth <= 1.0f))
    return e->device->invalid("set_viewport ({}, {}, {}, {}, {}, {}) is out of range", x, y, width, height, min_depth,
                              max_depth);
  e->list->commands.push_back(detail::SetViewport{x, y, width, height, min_depth, max_depth});
}

void RenderPass::set_stencil_reference(std::uint32_t reference) {
  auto* e = recording(*this, "set_stencil_reference");
  if (!e) return;
  // The remembered value is empty at the start of a pass, so the first reference is recorded even
  // when it is 0.
  if (e->stencil_reference == reference) return;
  e->stencil_reference = reference;
  e->list->commands.push_back(detail::SetStencilReference{reference});
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  auto* e = recording(*this, "set_scissor_rect");
  if (!e) return;
  const Extent3D& size = e->pass_size;
  // Uses the same wrap-free subtraction as the texture copy: x is known to be at most the width
  // before it is subtracted. An empty rectangle passes, even one lying on the far edge.
  if (x > size.width || width > size.width - x || y > size.height || height > size.height - y)
    return e->device->invalid("set_scissor_rect ({}, {}, {}, {}) reaches outside the {}x{} attachment", x, y, width,
                              height, size.width, size.height);
  e->list->commands.push_back(detail::SetScissorRect{x, y, width, height});
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset,
                                  std::optional<std::uint64_t> size) {
  auto* e = recording(*this, "set_index_buffer");
  if (!e) return;
  auto& device = *e->device;
  if (!buffer) return device.invalid("set_index_buffer with an invalid buffer");
  const auto& b = *buffer.state_;
  if (!b.usage.contains(BufferUsage::Index))
    return device.invalid("set_index_buffer: buffer \"{}\" lacks index usage", b.label);
  // Offsets must fall on a whole index: 6 is accepted for Uint16 but not for Uint32.
  if (offset % index_size(format) != 0)
    return device.invalid("set_index_buffer: offset {} is not a multiple of the index size", offset);
  const std::uint64_t available = offset <= b.size ? b.size - offset : 0;
  if (offset > b.size || (size && *size > available))
    return device.invalid("set_index_buffer: range at {} is outside buffer \"{}\" of {} bytes", offset, b.label,
                          b.size);
  e->index_buffer_set = true;
  e->index_format = format;
  // Kept in bytes counted from the offset. draw_indexed compares the end of its index range with
  // this, not with the size of the whole buffer.
  e->index_buffer_size = size.value_or(available);
  e->list->commands.push_back(detail::SetIndexBuffer{buffer.state_, format, offset});
}

namespace {

// Whether a draw may be recorded: a pipeline, its bind groups and its vertex buffers are set,
// and the vertices it reads lie inside them. Indexed draws read vertices the encoder cannot
// see (`vertex_end` absent); their vertex-stepped buffers are only checked to be bound.
bool ready_to_draw(detail::EncoderState& e, const char* what, std::optional<std::uint64_t> vertex_end,
                   std::uint32_t instance_count) {
  auto& device = *e.device;
  if (!e.pipeline) {
    device.invalid("{} without a pipeline", what);
    return false;
  }
  const auto& p = *e.pipeline;
  // Groups are matched to the pipeline at each draw rather than when set, because changing the
  // pipeline can make a group that was fine before unsuitable.
  for (std::size_t i = 0; i < p.layout->groups.size(); ++i) {
    if (!e.groups[i] || !same_layout(*e.groups[i]->layout, *p.layout->groups[i])) {
      device.invalid("{}: pipeline \"{}\" needs a bind group of its layout at index {}", what, p.label, i);
      return false;
    }
  }
  for (std::size_t slot = 0; slot < p.vertex_buffers.size(); ++slot) {
    const auto& layout = p.vertex_buffers[slot];
    if (!e.vertex_buffer_set[slot]) {
      device.invalid("{}: pipeline \"{}\" needs a vertex buffer in slot {}", what, p.label, slot);
      return false;
    }
    // Finds where the furthest attribute of one vertex ends. Float32x3 at offset 0 and Float32x2
    // at offset 12 give max(12, 20) = 20 bytes.
    std::uint64_t element = 0;
    for (const auto& a : layout.attributes) element = std::max(element, a.offset + vertex_format_size(a.format));
    const bool per_vertex = layout.step_mode == VertexStepMode::Vertex;
    if (per_vertex && !vertex_end) continue;
    // Vertex-stepped buffers are read up to first_vertex + vertex_count, instance-stepped ones
    // once per instance from instance 0.
    const std::uint64_t count = per_vertex ? *vertex_end : instance_count;
    // Nothing is read with no elements or no attributes. Leaving now also keeps count - 1 from
    // wrapping.
    if (count == 0 || element == 0) continue;
    // The last element needs its attributes but not the rest of its stride. With a stride of 32
    // and attributes ending at 20, three vertices need 2 * 32 + 20 = 84 bytes.
    const std::uint64_t needed = (count - 1) * layout.array_stride + element;
    if (needed > e.vertex_buffer_sizes[slot]) {
      device.invalid("{}: {} vertices need {} bytes in slot {}, {} are bound", what, count, needed, slot,
                     e.vertex_buffer_sizes[slot]);
      return false;
    }
  }
  return true;
}

}  // namespace

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex) {
  auto* e = recording(*this, "draw");
  // The sum is widened to 64 bits first, so a large first_vertex cannot wrap around and slip past
  // the buffer check.
  if (!e || !ready_to_draw(*e, "draw", std::uint64_t{first_vertex} + vertex_count, instance_count)) return;
  // Empty draws are dropped only after validation, so a missing pipeline or buffer is reported
  // even when nothing would be drawn.
  if (vertex_count == 0 || instance_count == 0) return;
  e->list->commands.push_back(detail::Draw{vertex_count, instance_count, first_vertex});
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                              std::int32_t base_vertex) {
  auto* e = recording(*this, "draw_indexed");
  if (!e || !ready_to_draw(*e, "draw_indexed", std::nullopt, instance_count)) return;
  auto& device = *e->device;
  if (!e->index_buffer_set) return device.invalid("draw_indexed without an index buffer");
  // With Uint16 indices, 30 indices starting at 6 need (6 + 30) * 2 = 72 bytes of the bound range.
  const std::uint64_t needed = (std::uint64_t{first_index} + index_count) * index_size(e->index_format);
  if (needed > e->index_buffer_size)
    return device.invalid("draw_indexed: {} indices from {} need {} bytes, {} are bound", index_count, first_index,
                          needed, e->index_buffer_size);
  const auto& primitive = e->pipeline->primitive;
  // Replay picks the strip restart index from the index buffer's format, so the pipeline must have
  // declared that same format. A strip pipeline that declares none is refused here as well.
  if (primitive.topology == PrimitiveTopology::TriangleStrip && primitive.strip_index_format != e->index_format)
    return device.invalid("draw_indexed: pipeline \"{}\" draws strips without the index buffer's format",
                          e->pipeline->label);
  if (index_count == 0 || instance_count == 0) return;
  e->list->commands.push_back(detail::DrawIndexed{index_count, instance_count, first_index, base_vertex});
}

// ---- replay ----

namespace {

GLenum gl_blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return GL_ZERO;
    case BlendFactor::One:
      return GL_ONE;
    case BlendFactor::Src:
      return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrc:
      return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::Dst:
      return GL_DST_COLOR;
    case BlendFactor::OneMinusDst:
      return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha:
      return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturated:
      return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

// GL ignores the blend factors for GL_MIN and GL_MAX, so the factors set alongside those two have
// no effect.
GLenum gl_blend_operation(BlendOperation o) {
  switch (o) {
    case BlendOperation::Add:
      return GL_FUNC_ADD;
    case BlendOperation::Subtract:
      return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min:
      return GL_MIN;
    case BlendOperation::Max:
      return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// GL_INCR and GL_DECR stop at the ends of the stencil range, which is why the clamping operations
// map to the plain names and the wrapping ones to the _WRAP variants.
GLenum gl_stencil_operation(StencilOperation o) {
  switch (o) {
    case StencilOperation::Keep:
      return GL_KEEP;
    case StencilOperation::Zero:
      return GL_ZERO;
    case StencilOperation::Replace:
      return GL_REPLACE;
    case StencilOperation::Invert:
      return GL_INVERT;
    case StencilOperation::IncrementClamp:
      return GL_INCR;
    case StencilOperation::DecrementClamp:
      return GL_DECR;
    case StencilOperation::IncrementWrap:
      return GL_INCR_WRAP;
    case StencilOperation::DecrementWrap:
      return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLint vertex_format_components(VertexFormat f) { return static_cast<GLint>(vertex_format_size(f) / 4); }

// GL's fixed-function state as a pipeline sets it, in groups that are compared and applied
// separately: pipelines that share a group skip its calls.
struct CullState {
  bool enabled = false;
  GLenum face = GL_BACK;
  GLenum front = GL_CCW;
  friend bool operator==(const CullState&, const CullState&) = default;
};

// When blending is off the other fields keep their defaults, so two pipelines without blending
// compare equal and no call is made between them. The stencil and depth groups work the same way.
struct BlendGl {
  bool enabled = false;
  std::array<GLenum, 4> factors{};  // src rgb, dst rgb, src alpha, dst alpha
  std::array<GLenum, 2> equations{};
  friend bool operator==(const BlendGl&, const BlendGl&) = default;
};

// The reference belongs to this group because GL sets it in the same call as the compare function
// and read mask; a new reference therefore makes the whole group differ.
struct StencilGl {
  bool enabled = false;
  std::array<GLenum, 3> front_ops{}, back_ops{};
  GLenum front_compare = GL_ALWAYS, back_compare = GL_ALWAYS;
  GLuint read_mask = 0, write_mask = 0;
  GLint reference = 0;
  friend bool operator==(const StencilGl&, const StencilGl&) = default;
};

struct DepthGl {
  bool enabled = false;
  GLenum compare = GL_ALWAYS;
  GLboolean write = GL_FALSE;
  friend bool operator==(const DepthGl&, const DepthGl&) = default;
};

struct FixedFunction {
  CullState cull;
  BlendGl blend;
  std::array<GLboolean, 4> color_mask{};
  StencilGl stencil;
  DepthGl depth;
};

// Translates a pipeline into GL terms without calling GL. The result depends on nothing but the
// pipeline and the stencil reference, so Replayer::apply can compare it with what was applied
// before.
FixedFunction fixed_function_of(const detail::RenderPipelineState& p, std::uint32_t stencil_reference) {
  FixedFunction f;
  f.cull.enabled = p.primitive.cull_mode != CullMode::None;
  f.cull.face = p.primitive.cull_mode == CullMode::Front ? GL_FRONT : GL_BACK;
  // The flip of y in every vertex program reverses the winding GL sees.
  f.cull.front = p.primitive.front_face == FrontFace::Ccw ? GL_CW : GL_CCW;
  if (p.color_target && p.color_target->blend) {
    const auto& b = *p.color_target->blend;
    f.blend.enabled = true;
    f.blend.factors = {gl_blend_factor(b.color.src_factor), gl_blend_factor(b.color.dst_factor),
                       gl_blend_factor(b.alpha.src_factor), gl_blend_factor(b.alpha.dst_factor)};
    f.blend.equations = {gl_blend_operation(b.color.operation), gl_blend_operation(b.alpha.operation)};
  }
  // A pipeline without a colour target writes no colour channels.
  const auto mask = p.color_target ? p.color_target->write_mask : color_write_none;
  f.color_mask = {mask.contains(ColorWrite::Red), mask.contains(ColorWrite::Green), mask.contains(ColorWrite::Blue),
                  mask.contains(ColorWrite::Alpha)};
  // The stencil test is switched on for any pipeline with depth-stencil state. A pipeline without
  // it keeps reference 0 here, so a changed reference causes no GL calls for it.
  if (p.depth_stencil) {
    const auto& ds = *p.depth_stencil;
    f.stencil.enabled = true;
    f.stencil.front_ops = {gl_stencil_operation(ds.stencil_front.fail_op),
                           gl_stencil_operation(ds.stencil_front.depth_fail_op),
                           gl_stencil_operation(ds.stencil_front.pass_op)};
    f.stencil.back_ops = {gl_stencil_operation(ds.stencil_back.fail_op),
                          gl_stencil_operation(ds.stencil_back.depth_fail_op),
                          gl_stencil_operation(ds.stencil_back.pass_op)};
    f.stencil.front_compare = detail::gl_compare(ds.stencil_front.compare);
    f.stencil.back_compare = detail::gl_compare(ds.stencil_back.compare);
    f.stencil.read_mask = ds.stencil_read_mask;
    f.stencil.write_mask = ds.stencil_write_mask;
    f.stencil.reference = static_cast<GLint>(stencil_reference);
    // A stencil-only format leaves the depth group at its disabled defaults, whatever depth
    // settings the pipeline carries.
    if (has_depth(ds.format)) {
      f.depth.enabled = true;
      f.depth.compare = detail::gl_compare(ds.depth_compare);
      f.depth.write = ds.depth_write_enabled ? GL_TRUE : GL_FALSE;
    }
  }
  return f;
}

// Visits the commands of one list in order and carries the GL state between them. Fixed-function
// state is applied when a pipeline or stencil reference arrives, while resources and vertex
// attributes are only marked dirty and bound at the next draw, so several changes before a draw
// cost one round of binding.
class Replayer {
 public:
  explicit Replayer(detail::DeviceState& device) : device_(device) {}
  // Releases the framebuffer if the list leaves a pass open.
  ~Replayer() { end_pass(); }

  // Builds a framebuffer for this pass, checks it, and clears what is to be cleared. All of the
  // pass's GL defaults are set here because the previous pass may have changed viewport, depth
  // range, scissor and masks.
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
      // With no colour attachment the framebuffer must be told to draw to none, as a new one
      // selects colour attachment 0 by default.
      glDrawBuffer(GL_NONE);
    }
    if (c.depth_stencil) {
      // A format with depth fills both points of the framebuffer at once; a stencil-only one must
      // go to the stencil point alone.
      const GLenum point =
          has_depth(c.depth_stencil->descriptor.format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT;
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, c.depth_stencil->id);
      size = c.depth_stencil->descriptor.size;
    }
    if (const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE)
      device_.report(ErrorKind::Internal, fmt::format("render pass framebuffer incomplete (0x{:x})", status));
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    glDepthRange(0.0, 1.0);
    // Clears obey the scissor rectangle, so a leftover one would leave part of the attachment
    // uncleared.
    glDisable(GL_SCISSOR_TEST);
    if (c.color && c.color_load == LoadOp::Clear) {
      const GLfloat colour[4] = {static_cast<GLfloat>(c.clear_color.r), static_cast<GLfloat>(c.clear_color.g),
                                 static_cast<GLfloat>(c.clear_color.b), static_cast<GLfloat>(c.clear_color.a)};
      // Clears also obey the write masks. A previous pipeline may have turned channels off, so
      // they are opened here, and likewise for stencil and depth below.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearBufferfv(GL_COLOR, 0, colour);
    }
    if (c.depth_stencil) {
      const bool depth = has_depth(c.depth_stencil->descriptor.format) && c.depth_load == LoadOp::Clear;
      const bool stencil = c.stencil_load == LoadOp::Clear;
      const auto stencil_value = static_cast<GLint>(c.clear_stencil);
      glStencilMask(0xFFFFFFFF);
      glDepthMask(GL_TRUE);
      // When both parts are cleared, one combined call does it. Otherwise just the requested part
      // is touched, so the loaded contents of the other survive.
      if (depth && stencil)
        glClearBufferfi(GL_DEPTH_STENCIL, 0, c.clear_depth, stencil_value);
      else if (depth)
        glClearBufferfv(GL_DEPTH, 0, &c.clear_depth);
      else if (stencil)
        glClearBufferiv(GL_STENCIL, 0, &stencil_value);
    }
    // Mirrors the encoder, which also starts each pass with nothing set. With no previous
    // pipeline, the next SetPipeline sees a different program and vertex layout and marks both
    // bindings and vertices dirty.
    pipeline_.reset();
    groups_ = {};
    vertex_buffers_ = {};
    stencil_reference_ = 0;
    // The clears above changed masks behind the cache's back.
    applied_.reset();
    device_.check_gl("begin_render_pass");
  }

  void operator()(const detail::EndPass&) { end_pass(); }

  void operator()(const detail::SetPipeline& c) {
    ++device_.counters.pipeline_changes;
    // Both comparisons need the outgoing pipeline, so they must come before pipeline_ is replaced.
    const bool same_vertex_layout = pipeline_ && pipeline_->vertex_buffers == c.pipeline->vertex_buffers;
    const bool same_program = pipeline_ && pipeline_->program == c.pipeline->program;
    pipeline_ = c.pipeline;
    const auto& p = *pipeline_;
    if (!same_program || !program_bound_) {
      glUseProgram(p.program->id);
      program_bound_ = true;
      ++device_.counters.program_switches;
      // Another program may expect its uniform blocks and textures at other points, so the groups
      // are looked up again even if none of them changed.
      bindings_dirty_ = true;
    }
    apply(fixed_function_of(p, stencil_reference_));
    if (!same_vertex_layout) vertices_dirty_ = true;
  }

  // Stores the group without binding it, since the uniform points and texture units come from the
  // pipeline, which may still change before the draw.
  void operator()(const detail::SetBindGroup& c) {
    ++device_.counters.bind_group_changes;
    groups_[c.index] = {c.group, c.dynamic_offsets};
    bindings_dirty_ = true;
  }

  void operator()(const detail::SetVertexBuffer& c) {
    vertex_buffers_[c.slot] = {c.buffer, c.offset};
    vertices_dirty_ = true;
  }

  void operator()(const detail::SetIndexBuffer& c) {
    index_buffer_ = c.buffer;
    index_format_ = c.format;
    index_offset_ = c.offset;
  }

  // Rounds halves away from zero, so a width of 10.5 becomes 11. The viewport lies outside the
  // applied_ cache and holds until the next SetViewport or the start of the next pass.
  void operator()(const detail::SetViewport& c) {
    // GL 3.3 viewports are whole pixels.
    glViewport(basis::saturating_cast<GLint>(std::round(c.x)), basis::saturating_cast<GLint>(std::round(c.y)),
               basis::saturating_cast<GLsizei>(std::round(c.width)),
               basis::saturating_cast<GLsizei>(std::round(c.height)));
    glDepthRange(c.min_depth, c.max_depth);
  }

  void operator()(const detail::SetStencilReference& c) {
    ++device_.counters.stencil_reference_changes;
    stencil_reference_ = c.reference;
    // The pipeline is unchanged, so at most the stencil group differs and is reissued. Without a
    // pipeline the value waits in stencil_reference_ until SetPipeline uses it.
    if (pipeline_) apply(fixed_function_of(*pipeline_, stencil_reference_));
  }

  // Framebuffer rows count from the top, as GL's window rows do in a texture target. The
  // rectangle lies within the attachment, whose sides fit a GLint.
  void operator()(const detail::SetScissorRect& c) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(c.x), static_cast<GLint>(c.y), static_cast<GLsizei>(c.width),
              static_cast<GLsizei>(c.height));
  }

  // The encoder records a draw only after a pipeline was set in the same pass, so pipeline_ is not
  // null here.
  void operator()(const detail::Draw& c) {
    const auto& p = *pipeline_;
    prepare_draw(p);
    glDrawArraysInstanced(mode_of(p), static_cast<GLint>(c.first_vertex), static_cast<GLsizei>(c.vertex_count),
                          static_cast<GLsizei>(c.instance_count));
    ++device_.counters.draw_calls;
    device_.check_gl("draw");
  }

  void operator()(const detail::DrawIndexed& c) {
    const auto& p = *pipeline_;
    prepare_draw(p);
    // The element buffer binding is part of the vertex array object, which replay binds before the
    // first command.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_->id);
    const bool wide = index_format_ == IndexFormat::Uint32;
    // Restart applies to strips alone. In a triangle list an index of 0xFFFF must remain an
    // ordinary vertex number, so restart is switched off there.
    const bool restart = p.primitive.topology == PrimitiveTopology::TriangleStrip;
    // An empty optional differs from both true and false, so the first indexed draw of a replay
    // sets the state explicitly.
    if (restart != restart_enabled_) {
      if (restart) {
        glEnable(GL_PRIMITIVE_RESTART);
      } else {
        glDisable(GL_PRIMITIVE_RESTART);
      }
      restart_enabled_ = restart;
    }
    if (restart) {
      const GLuint index = wide ? 0xFFFFFFFFu : 0xFFFFu;
      if (restart_index_ != index) glPrimitiveRestartIndex(index);
      restart_index_ = index;
    }
    // GL takes a byte position in the bound index buffer. With Uint16 indices, a buffer offset of
    // 64 and first_index 6 give 64 + 6 * 2 = 76.
    const std::uint64_t offset = index_offset_ + std::uint64_t{c.first_index} * (wide ? 4 : 2);
    glDrawElementsInstancedBaseVertex(mode_of(p), static_cast<GLsizei>(c.index_count),
                                      wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)),
                                      static_cast<GLsizei>(c.instance_count), c.base_vertex);
    ++device_.counters.draw_calls;
    device_.check_gl("draw_indexed");
  }

  // Reads the texture back through a framebuffer. The encoder refuses copies inside a pass, so
  // this does not disturb the framebuffer of a running one.
  void operator()(const detail::CopyTextureToBuffer& c) {
    const auto gl = detail::gl_format(c.texture->descriptor.format);
    device_.context->attach_scratch(*c.texture);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // GL counts the row length in texels, not bytes: a stride of 512 with 4-byte texels becomes
    // 128.
    glPixelStorei(GL_PACK_ROW_LENGTH,
                  static_cast<GLint>(c.bytes_per_row / bytes_per_texel(c.texture->descriptor.format)));
    const auto x = static_cast<GLint>(c.origin.x), y = static_cast<GLint>(c.origin.y);
    const auto w = static_cast<GLsizei>(c.size.width), h = static_cast<GLsizei>(c.size.height);
    // A buffer with no GL object keeps its bytes in host memory, so the pixels go straight there.
    // Otherwise the buffer is bound as the pack target, and the pointer argument means an offset
    // into it.
    if (c.buffer->id == 0) {
      glReadPixels(x, y, w, h, gl.format, gl.type, c.buffer->host.data() + c.offset);
    } else {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, c.buffer->id);
      glReadPixels(x, y, w, h, gl.format, gl.type, reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.offset)));
      // While a pack buffer is bound, GL treats every read pointer as an offset, so it must be
      // unbound before any read into host memory. The row length is reset below for the same
      // reason.
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    device_.check_gl("copy_texture_to_buffer");
  }

 private:
  // The shared pointer keeps the group alive while it is current, and the offsets are kept
  // unmerged because they can be matched to bindings only in bind_resources.
  struct BoundGroup {
    std::shared_ptr<detail::BindGroupState> group;
    std::vector<std::uint32_t> dynamic_offsets;
  };
  struct BoundVertexBuffer {
    std::shared_ptr<detail::BufferState> buffer;
    std::uint64_t offset = 0;
  };
  // One indexed uniform binding as GL sees it, with the dynamic offset already added, so a changed
  // offset alone counts as a difference.
  struct BoundRange {
    GLuint buffer = 0;
    std::uint64_t offset = 0, size = 0;
    friend bool operator==(const BoundRange&, const BoundRange&) = default;
  };
  struct BoundTexture {
    GLuint texture = 0, sampler = 0;
    friend bool operator==(const BoundTexture&, const BoundTexture&) = default;
  };

  static GLenum mode_of(const detail::RenderPipelineState& p) {
    return p.primitive.topology == PrimitiveTopology::TriangleList ? GL_TRIANGLES : GL_TRIANGLE_STRIP;
  }

  // Must run before each draw call, since the set commands only mark work as dirty. Draws with no
  // changes in between skip both steps.
  void prepare_draw(const detail::RenderPipelineState& p) {
    if (bindings_dirty_) bind_resources(p);
    if (vertices_dirty_) bind_vertices(p);
  }

  void end_pass() {
    // Does nothing when no pass is open, which allows BeginPass, EndPass and the destructor to
    // call it freely.
    if (framebuffer_ == 0) return;
    // Clears and blits outside passes obey the scissor test too.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }

  // Issues the groups of `want` that differ from what GL was last told.
  void apply(const FixedFunction& want) {
    // An empty applied_ makes each group count as changed, so the first pipeline after the clears
    // sets all five.
    const std::optional<FixedFunction> had = applied_;
    auto changed = [&](auto member) { return !had || !((*had).*member == want.*member); };
    if (changed(&FixedFunction::cull)) {
      ++device_.counters.fixed_function_changes;
      if (want.cull.enabled) {
        glEnable(GL_CULL_FACE);
        glCullFace(want.cull.face);
      } else {
        glDisable(GL_CULL_FACE);
      }
      // Set even with culling disabled, because the front face also decides which side's stencil
      // operations apply.
      glFrontFace(want.cull.front);
    }
    if (changed(&FixedFunction::blend)) {
      ++device_.counters.fixed_function_changes;
      if (want.blend.enabled) {
        glEnable(GL_BLEND);
        const auto& f = want.blend.factors;
        glBlendFuncSeparate(f[0], f[1], f[2], f[3]);
        glBlendEquationSeparate(want.blend.equations[0], want.blend.equations[1]);
      } else {
        // The factors GL holds are left alone here. The cached group now has default factors and
        // enabled = false, so a later blending pipeline compares as different and sends its own in
        // full.
        glDisable(GL_BLEND);
      }
    }
    if (changed(&FixedFunction::color_mask)) {
      ++device_.counters.fixed_function_changes;
      const auto& m = want.color_mask;
      glColorMask(m[0], m[1], m[2], m[3]);
    }
    if (changed(&FixedFunction::stencil)) {
      ++device_.counters.fixed_function_changes;
      const auto& st = want.stencil;
      if (st.enabled) {
        glEnable(GL_STENCIL_TEST);
        glStencilOpSeparate(GL_FRONT, st.front_ops[0], st.front_ops[1], st.front_ops[2]);
        glStencilOpSeparate(GL_BACK, st.back_ops[0], st.back_ops[1], st.back_ops[2]);
        glStencilMask(st.write_mask);
        glStencilFuncSeparate(GL_FRONT, st.front_compare, st.reference, st.read_mask);
        glStencilFuncSeparate(GL_BACK, st.back_compare, st.reference, st.read_mask);
      } else {
        // Masks and functions may stay as they were, because with the test disabled GL does not
        // modify the stencil buffer.
        glDisable(GL_STENCIL_TEST);
      }
    }
    if (changed(&FixedFunction::depth)) {
      ++device_.counters.fixed_function_changes;
      if (want.depth.enabled) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(want.depth.compare);
        glDepthMask(want.depth.write);
      } else {
        // GL writes no depth while the depth test is off, so the depth mask need not be set.
        glDisable(GL_DEPTH_TEST);
      }
    }
    applied_ = want;
  }

  void bind_resources(const detail::RenderPipelineState& p) {
    // For each uniform block the program uses, finds the matching resource in the bound group and
    // binds its range, unless that point already holds the same one.
    for (const auto& slot : p.uniforms) {
      const auto& bound = groups_[slot.group];
      // Position among the group's dynamic resources. With resources dynamic, fixed, dynamic, the
      // third one takes dynamic_offsets[1]; the fixed one in between does not advance the count.
      std::size_t dynamic_index = 0;
      for (const auto& r : bound.group->resources) {
        if (r.binding == slot.binding) {
          std::uint64_t offset = r.offset;
          if (r.dynamic) offset += bound.dynamic_offsets[dynamic_index];
          const BoundRange range{r.buffer->id, offset, r.size};
          // Points past the end of the cache array are still bound, just without being remembered,
          // so they are bound again each time.
          if (slot.point >= uniform_points_.size() || uniform_points_[slot.point] != range) {
            glBindBufferRange(GL_UNIFORM_BUFFER, slot.point, r.buffer->id, static_cast<GLintptr>(offset),
                              static_cast<GLsizeiptr>(r.size));
            if (slot.point < uniform_points_.size()) uniform_points_[slot.point] = range;
          }
          break;
        }
        if (r.dynamic) ++dynamic_index;
      }
    }
    for (const auto& slot : p.textures) {
      const auto& group = *groups_[slot.group].group;
      // Texture and sampler have separate bindings in the group but share one GL unit, so they are
      // compared and replaced as a pair.
      const BoundTexture bound{group.find(slot.binding)->texture->id, group.find(slot.sampler_binding)->sampler->id};
      if (slot.unit < texture_units_.size() && texture_units_[slot.unit] == bound) continue;
      glActiveTexture(GL_TEXTURE0 + slot.unit);
      glBindTexture(GL_TEXTURE_2D, bound.texture);
      glBindSampler(slot.unit, bound.sampler);
      if (slot.unit < texture_units_.size()) texture_units_[slot.unit] = bound;
    }
    bindings_dirty_ = false;
  }

  // Rebuilds the attribute setup from the pipeline's layouts and the bound buffers. It runs when
  // either of them changes, as GL stores buffer, offset and stride together for each attribute.
  void bind_vertices(const detail::RenderPipelineState& p) {
    // Attributes enabled for the previous layout are switched off first, since the new one may use
    // fewer locations. Each bit of enabled_attributes_ stands for one location.
    for (GLuint location = 0; location < 32; ++location) {
      if (enabled_attributes_ & (1u << location)) glDisableVertexAttribArray(location);
    }
    enabled_attributes_ = 0;
    for (std::size_t slot = 0; slot < p.vertex_buffers.size(); ++slot) {
      const auto& layout = p.vertex_buffers[slot];
      const auto& bound = vertex_buffers_[slot];
      // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, so this
      // binding has to come before the attributes of the slot.
      glBindBuffer(GL_ARRAY_BUFFER, bound.buffer->id);
      for (const auto& a : layout.attributes) {
        glEnableVertexAttribArray(a.shader_location);
        enabled_attributes_ |= 1u << a.shader_location;
        glVertexAttribPointer(a.shader_location, vertex_format_components(a.format), GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(layout.array_stride),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bound.offset + a.offset)));
        // A divisor of 1 advances the attribute once per instance, 0 once per vertex. It is set in
        // both cases because the location may hold the other value from an earlier layout.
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
  std::shared_ptr<detail::BufferState> index_buffer_;
  IndexFormat index_format_ = IndexFormat::Uint32;
  std::uint64_t index_offset_ = 0;
  std::uint32_t stencil_reference_ = 0;
  std::uint32_t enabled_attributes_ = 0;
  // What apply last sent to GL, or empty when that is unknown, as at the start of a replay and
  // after the clears of each pass.
  std::optional<FixedFunction> applied_;
  // What GL holds at each uniform binding point and texture unit during this replay.
  std::array<BoundRange, 16> uniform_points_{};
  std::array<BoundTexture, 32> texture_units_{};
  // Unknown at first: GL keeps both from the last replay.
  std::optional<bool> restart_enabled_;
  std::optional<GLuint> restart_index_;
  bool program_bound_ = false;
  // Both flags start true so that the first draw binds everything.
  bool bindings_dirty_ = true;
  bool vertices_dirty_ = true;
};

}  // namespace

// The context must be current before any GL call, and the vertex array must be bound before
// attributes or an index buffer are set. One Replayer is passed by reference to every visit, so
// its state carries over from command to command.
void detail::replay(DeviceState& device, const CommandList& list) {
  device.context->use();
  glBindVertexArray(device.context->vertex_array);
  Replayer replayer(device);
  for (const auto& command : list.commands) std::visit(replayer, command);
}

// Replays the buffers in the order given. An empty handle or a repeated buffer is reported and
// skipped, and the remaining ones still run.
void Queue::submit(std::vector<CommandBuffer> command_buffers) {
  auto& device = *device_;
  for (auto& buffer : command_buffers) {
    if (!buffer.list_) {
      device.invalid("submit of an empty command buffer handle");
      continue;
    }
    auto& list = *buffer.list_;
    // The flag is on the shared list, not on the handle, so it also catches two handles to the
    // same list. It has to be kept after the commands are cleared, or a second submit would pass
    // silently as an empty list.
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
