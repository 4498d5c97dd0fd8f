/*
 * Draws a list of canvas commands with OpenGL. new_from_context compiles the programs; render
 * uploads the vertices into one buffer, then hands the commands one by one to methods that pick a
 * program through set_uniforms and draw ranges of that buffer. These methods share view_,
 * current_shader_type_ and glyph_programs_selected_, which mirror what GL has bound, so code that
 * changes the binding must change the fields with it. Framebuffers for images are made on first
 * use and cached by image id. The GL context must be current on the calling thread throughout.
 */
#include "plenvas/renderer/opengl/opengl.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "basis/hash.hpp"
#include "basis/saturate.hpp"

namespace plenvas::opengl {
namespace {

GLenum blend_factor(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero:
      return GL_ZERO;
    case BlendFactor::One:
      return GL_ONE;
    case BlendFactor::SrcColor:
      return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DstColor:
      return GL_DST_COLOR;
    case BlendFactor::OneMinusDstColor:
      return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha:
      return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturate:
      return GL_SRC_ALPHA_SATURATE;
  }
  // Reached only for a value outside the enumerators; the switch has no default so that a compiler
  // can warn about a new factor left out.
  return GL_ONE;
}

// Which set a program comes from: only the set without glyph texture has types 2, 4 and 6, and
// neither has type 7, which clears with glClear instead of drawing.
bool has_program(ShaderType type, bool glyph_texture) {
  switch (type) {
    case ShaderType::FillColorUnclipped:
      return false;
    case ShaderType::Stencil:
    case ShaderType::FilterImage:
    case ShaderType::TextureCopyUnclipped:
      return !glyph_texture;
    default:
      return true;
  }
}

// fmax returns its other operand when one is NaN, so NaN and negative sizes both become 0 before
// the cast.
GLint to_gl_int(float v) { return basis::saturating_cast<GLint>(std::fmax(v, 0.0f)); }

}  // namespace

// Lays out index and version as eight bytes, lowest byte first, so the hash is the same on any
// byte order. Index 1 with version 2 gives 01 00 00 00 02 00 00 00. The version takes part, so two
// ids that share an index but differ in version are hashed from different bytes.
std::size_t ImageIdHash::operator()(ImageId id) const {
  char bytes[8];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>((id.index >> (8 * i)) & 0xffu);
    bytes[4 + i] = static_cast<char>((id.version >> (8 * i)) & 0xffu);
  }
  return static_cast<std::size_t>(basis::fnv1a64(std::string_view(bytes, sizeof bytes)));
}

// Compiles up front each program that has_program allows, so a shader error surfaces here and not
// in the middle of a frame. The first failure ends the loop, and the programs made so far are
// released by their destructors. Slots without a program stay empty, which program_for handles.
std::expected<OpenGl, ErrorKind> OpenGl::new_from_context(GlContext context, bool is_gles2) {
  SharedContext gl = std::make_shared<const GlContext>(context);
  ProgramSet sets[2];
  for (int set = 0; set < 2; ++set) {
    // Set 0 holds the programs with glyph texture and set 1 those without; the constructor call
    // below passes them in that order.
    const bool glyph = set == 0;
    for (std::size_t t = 0; t < shader_type_count; ++t) {
      const auto type = static_cast<ShaderType>(t);
      if (!has_program(type, glyph)) continue;
      auto program = MainProgram::make(gl, true, type, glyph);
      if (!program) return std::unexpected(std::move(program.error()));
      sets[set][t].emplace(std::move(*program));
    }
  }
  return OpenGl(std::move(gl), is_gles2, std::move(sets[0]), std::move(sets[1]));
}

OpenGl::OpenGl(SharedContext gl, bool is_gles2, ProgramSet with_glyph, ProgramSet without_glyph)
    : gl_(std::move(gl)),
      glyph_programs_(std::move(with_glyph)),
      plain_programs_(std::move(without_glyph)),
      is_gles2_(is_gles2) {
  // The function pointer is null where the context offers no vertex array objects. vertex_array_
  // then stays 0, and the other uses of it test for that.
  if (gl_->GenVertexArrays != nullptr) gl_->GenVertexArrays(1, &vertex_array_);
  gl_->GenBuffers(1, &vertex_buffer_);
}

OpenGl::~OpenGl() {
  if (!gl_) return;  // moved from
  if (vertex_array_ != 0) gl_->DeleteVertexArrays(1, &vertex_array_);
  if (vertex_buffer_ != 0) gl_->DeleteBuffers(1, &vertex_buffer_);
}

// Cached framebuffers were made with the old depth_buffer_ value, so they are dropped and
// set_target makes them again with a depth buffer when next needed. It consumes the object it is
// called on: go on with the returned one.
OpenGl OpenGl::with_depth_buffer() && {
  depth_buffer_ = true;
  framebuffers_.clear();
  return std::move(*this);
}

// Binds nothing by itself: the framebuffer takes effect when set_target next selects the screen.
// With nullopt the screen is framebuffer 0 again.
void OpenGl::set_screen_target(std::optional<GLuint> framebuffer) {
  screen_target_.reset();
  if (framebuffer) screen_target_.emplace(Framebuffer::adopt(gl_, *framebuffer));
}

// Null means that no framebuffer was tried for this image yet, while an entry holding an error
// means that making one failed. Callers have to tell the two apart.
const std::expected<Framebuffer, ErrorKind>* OpenGl::framebuffer_of(ImageId id) const {
  const auto it = framebuffers_.find(id);
  return it == framebuffers_.end() ? nullptr : &it->second;
}

// Falls back to slot 0 when the wanted type has no program in the chosen set. Both sets fill slot
// 0, so the dereference holds; the modulo keeps the index within the array.
const MainProgram& OpenGl::program_for(ShaderType type, bool glyph) const {
  const ProgramSet& set = glyph ? glyph_programs_ : plain_programs_;
  const auto& program = set[static_cast<std::size_t>(type) % shader_type_count];
  return program ? *program : *set[0];
}

const MainProgram& OpenGl::main_program() const { return program_for(current_shader_type_, glyph_programs_selected_); }

GLuint OpenGl::program_id(ShaderType type, bool glyph_texture) const { return program_for(type, glyph_texture).id(); }

// Does nothing unless debug_ is set, which also spares the GetError round trip. It takes one error
// per call, so with several pending the next one is reported under a later label.
void OpenGl::check_error(const char* label) const {
  if (!debug_) return;
  const GLenum error = gl_->GetError();
  if (error == GL_NO_ERROR) return;
  std::fprintf(stderr, "(%u) Error on %s - %s\n", static_cast<unsigned>(error), label, gl_error_text(error));
}

// Returns the number of commands drawn, or nullopt without touching GL when there are none. The
// count is read before the vector is moved away.
std::optional<OpenGl::CommandBuffer> OpenGl::render(Output&, ImageStore<Image>& images, std::span<const Vertex> verts,
                                                    std::vector<Command> commands) {
  if (commands.empty()) return std::nullopt;
  const std::size_t count = commands.size();
  render_surfaceless(images, verts, std::move(commands));
  return count;
}

// Sets the GL state it depends on from scratch, since other code may have used the context between
// calls, then runs the commands in order. Order matters: a SetRenderTarget decides the framebuffer
// and view for the commands after it.
void OpenGl::render_surfaceless(ImageStore<Image>& images, std::span<const Vertex> verts,
                                std::vector<Command> commands) {
  const GlContext& g = *gl_;
  check_error("render prepare");

  // The previous call ended with no program in use, so the field and the binding are brought back
  // in step here. Otherwise set_uniforms could find the type unchanged and write uniforms with no
  // program bound.
  current_shader_type_ = ShaderType::FillGradient;
  main_program().bind();

  g.Enable(GL_CULL_FACE);
  g.CullFace(GL_BACK);
  g.FrontFace(GL_CCW);
  g.Enable(GL_BLEND);
  g.Disable(GL_DEPTH_TEST);
  g.Disable(GL_SCISSOR_TEST);
  g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g.StencilMask(0xffffffffu);
  g.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  g.StencilFunc(GL_ALWAYS, 0, 0xffffffffu);
  g.ActiveTexture(GL_TEXTURE0);
  g.BindTexture(GL_TEXTURE_2D, 0);
  g.ActiveTexture(GL_TEXTURE1);
  g.BindTexture(GL_TEXTURE_2D, 0);
  g.ActiveTexture(GL_TEXTURE0);

  if (vertex_array_ != 0) g.BindVertexArray(vertex_array_);
  g.BindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  // One upload serves the whole list; the vertex ranges in the commands are offsets into this
  // buffer.
  g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(), GL_STREAM_DRAW);
  g.EnableVertexAttribArray(0);
  g.EnableVertexAttribArray(1);
  // Attributes 0 and 1 are the locations Program::link gives to vertex and tcoord. A vertex starts
  // with three position floats, so the texture coordinates begin at byte 12.
  g.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  g.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(3 * sizeof(float)));

  for (const Command& cmd : commands) {
    // Blending and depth are set anew for every command because handlers leave them changed.
    // stroke and triangles depend on this, as they set no depth state of their own.
    set_composite_operation(cmd.composite_operation);
    set_depth_mode(cmd.depth_mode);
    std::visit(
        [&](const auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, CommandType::SetRenderTarget>) {
            set_target(images, kind.target);
            // Targets differ in size, so the bound program needs the new view at once. Other
            // programs receive it from set_uniforms when they are switched in.
            main_program().set_view(view_[0], view_[1]);
          } else if constexpr (std::is_same_v<K, CommandType::ClearRect>) {
            clear_rect_command(verts, cmd, kind.color);
          } else if constexpr (std::is_same_v<K, CommandType::ConvexFill>) {
            convex_fill(images, cmd, kind.params);
          } else if constexpr (std::is_same_v<K, CommandType::ConcaveFill>) {
            concave_fill(images, cmd, kind.stencil_params, kind.fill_params);
          } else if constexpr (std::is_same_v<K, CommandType::Stroke>) {
            stroke(images, cmd, kind.params);
          } else if constexpr (std::is_same_v<K, CommandType::StencilStroke>) {
            stencil_stroke(images, cmd, kind.params1, kind.params2);
          } else if constexpr (std::is_same_v<K, CommandType::Triangles>) {
            triangles(images, cmd, kind.params);
          } else if constexpr (std::is_same_v<K, CommandType::RenderFilteredImage>) {
            render_filtered_image(images, cmd, kind.target_image, kind.filter.gaussian_blur_sigma);
          }
        },
        cmd.cmd_type.value);
  }

  g.DisableVertexAttribArray(0);
  g.DisableVertexAttribArray(1);
  if (vertex_array_ != 0) g.BindVertexArray(0);
  g.Disable(GL_CULL_FACE);
  g.BindBuffer(GL_ARRAY_BUFFER, 0);
  g.BindTexture(GL_TEXTURE_2D, 0);
  g.UseProgram(0);
  check_error("render done");
}

// Colour and alpha have separate factors. With premultiplied colour, One and OneMinusSrcAlpha put
// a source of alpha 0.5 over an opaque pixel as 0.5 + 1.0 * 0.5 = 1.0.
void OpenGl::set_composite_operation(const CompositeOperationState& op) const {
  gl_->BlendFuncSeparate(blend_factor(op.src_rgb), blend_factor(op.dst_rgb), blend_factor(op.src_alpha),
                         blend_factor(op.dst_alpha));
}

// Without a depth buffer each mode acts as Off. Test and TestAndWrite use LEQUAL, so a fragment at
// the same depth as the stored one still passes.
void OpenGl::set_depth_mode(DepthMode mode) const {
  const GlContext& g = *gl_;
  if (!depth_buffer_ || mode == DepthMode::Off) {
    g.Disable(GL_DEPTH_TEST);
    g.DepthMask(GL_FALSE);
    return;
  }
  g.Enable(GL_DEPTH_TEST);
  switch (mode) {
    case DepthMode::Test:
      g.DepthFunc(GL_LEQUAL);
      g.DepthMask(GL_FALSE);
      break;
    case DepthMode::TestAndWrite:
      g.DepthFunc(GL_LEQUAL);
      g.DepthMask(GL_TRUE);
      break;
    case DepthMode::Overwrite:
    case DepthMode::Off:
      // GL writes no depth while the depth test is disabled, so Overwrite keeps the test enabled
      // and lets everything pass. Off has already returned above.
      g.DepthFunc(GL_ALWAYS);
      g.DepthMask(GL_TRUE);
      break;
  }
}

// Anti-aliased fringes test against the depth the fill wrote but never write depth themselves.
void OpenGl::set_fringe_depth(DepthMode mode) const {
  const GlContext& g = *gl_;
  if (depth_buffer_ && (mode == DepthMode::Test || mode == DepthMode::TestAndWrite)) {
    g.Enable(GL_DEPTH_TEST);
    g.DepthFunc(GL_LEQUAL);
  } else {
    // Off and Overwrite end up here, so their fringes are drawn without a depth comparison.
    g.Disable(GL_DEPTH_TEST);
  }
  g.DepthMask(GL_FALSE);
}

// Binds the framebuffer and sets view_ and the viewport to its size. It doesn't touch the viewSize
// uniform, so callers follow it with set_view on the bound program.
void OpenGl::set_target(ImageStore<Image>& images, RenderTarget target) {
  current_target_ = target;
  const GlContext& g = *gl_;
  if (target.is_screen()) {
    if (screen_target_) {
      screen_target_->bind();
    } else {
      g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    view_ = screen_view_;
    g.Viewport(0, 0, to_gl_int(view_[0]), to_gl_int(view_[1]));
    return;
  }
  const auto* entry = images.get(*target.image);
  if (entry == nullptr) return;  // a stale image keeps drawing into the previous framebuffer
  auto it = framebuffers_.find(*target.image);
  if (it == framebuffers_.end()) {
    // Making a framebuffer changes the binding; a failed one must leave the previous target bound.
    GLint previous = 0;
    g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    it = framebuffers_.emplace(*target.image, Framebuffer::make(gl_, entry->texture, depth_buffer_)).first;
    g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  }
  if (!it->second) return;  // the failed attempt is remembered and not retried
  it->second->bind();
  // Changed only after a successful bind. The early returns above leave view_ and the viewport
  // matching the framebuffer that is still bound.
  view_ = {static_cast<float>(entry->info.width), static_cast<float>(entry->info.height)};
  g.Viewport(0, 0, to_glsizei(entry->info.width), to_glsizei(entry->info.height));
}

// Prepares everything a draw needs except blend, depth and stencil state. The program is switched
// only when the shader type or the glyph set differs from the current one; the parameters and both
// textures are sent on every call.
void OpenGl::set_uniforms(const ImageStore<Image>& images, const Params& params, std::optional<ImageId> image,
                          GlyphTexture glyph) {
  const GlContext& g = *gl_;
  // The set follows from the parameters, not from the glyph argument, which only supplies the
  // texture to bind.
  const bool glyph_set = params.glyph_texture_type != 0;
  if (params.shader_type != current_shader_type_ || glyph_set != glyph_programs_selected_) {
    g.ActiveTexture(GL_TEXTURE1);
    g.BindTexture(GL_TEXTURE_2D, 0);
    g.ActiveTexture(GL_TEXTURE0);
    g.BindTexture(GL_TEXTURE_2D, 0);
    g.UseProgram(0);
    current_shader_type_ = params.shader_type;
    glyph_programs_selected_ = glyph_set;
    const MainProgram& program = main_program();
    program.bind();
    // Uniforms belong to a program object, so the view may have changed while this program was not
    // in use. The samplers read unit 0 for the image and unit 1 for glyphs, matching the binds
    // below.
    program.set_tex(0);
    program.set_glyphtex(1);
    program.set_view(view_[0], view_[1]);
  }
  main_program().set_config(GlUniformArray::from(params));
  check_error("set_uniforms uniforms");

  // An absent or stale image yields texture 0, which unbinds the unit so that the texture of an
  // earlier draw isn't sampled.
  const auto texture_of = [&](std::optional<ImageId> id) -> GLuint {
    if (!id) return 0;
    const auto* entry = images.get(*id);
    return entry ? entry->texture.id() : 0;
  };
  g.ActiveTexture(GL_TEXTURE0);
  g.BindTexture(GL_TEXTURE_2D, texture_of(image));
  g.ActiveTexture(GL_TEXTURE1);
  g.BindTexture(GL_TEXTURE_2D, texture_of(glyph.image_id()));
  // Unit 0 is left active because texture binds elsewhere act on whichever unit is active.
  g.ActiveTexture(GL_TEXTURE0);
  check_error("set_uniforms texture");
}

void OpenGl::draw_range(GLenum mode, const VertexRange& range) const {
  gl_->DrawArrays(mode, static_cast<GLint>(range.offset), to_glsizei(range.count));
}

void OpenGl::draw_fills(const Command& cmd) const {
  for (const Drawable& d : cmd.drawables) {
    if (d.fill_verts) draw_range(GL_TRIANGLES, *d.fill_verts);
  }
}

void OpenGl::draw_strokes(const Command& cmd) const {
  for (const Drawable& d : cmd.drawables) {
    if (d.stroke_verts) draw_range(GL_TRIANGLE_STRIP, *d.stroke_verts);
  }
}

// Turns a rectangle measured from the top left into GL's bottom-left origin. With a view 600 high,
// y 10 and height 50 give a lower edge of 600 - 10 - 50 = 540. view_ must already describe the
// bound target.
void OpenGl::clear_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, Color color) {
  const GLint view_height = to_gl_int(view_[1]);
  clear_scissored(static_cast<GLint>(x), view_height - static_cast<GLint>(y) - static_cast<GLint>(height),
                  static_cast<GLsizei>(width), static_cast<GLsizei>(height), color);
}

// Targets hold premultiplied colour, as every draw and blend leaves it; a straight clear colour
// would come out too bright wherever it is not opaque.
void OpenGl::clear_scissored(GLint x, GLint y_from_bottom, GLsizei width, GLsizei height, Color color) const {
  const GlContext& g = *gl_;
  const Color premultiplied = color.premultiplied();
  g.Enable(GL_SCISSOR_TEST);
  g.Scissor(x, y_from_bottom, width, height);
  g.ClearColor(premultiplied.r, premultiplied.g, premultiplied.b, premultiplied.a);
  // glClear obeys the depth mask, which set_depth_mode may have turned off; without this line the
  // depth buffer would keep its old contents.
  g.DepthMask(GL_TRUE);
  g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  g.Disable(GL_SCISSOR_TEST);
}

// The rectangle travels as two vertices, its top-left and bottom-right corners. In a view 100
// high, (10, 20) and (40, 60) give x 10, lower edge 100 - 60 = 40, width 30 and height 40. Swapped
// corners give a size of 0, so nothing is cleared.
void OpenGl::clear_rect_command(std::span<const Vertex> verts, const Command& cmd, const Color& color) {
  if (!cmd.triangles_verts) return;
  const std::size_t s = cmd.triangles_verts->offset;
  // Subtracting after the first test avoids the wraparound that s + 2 could have with a huge
  // offset.
  if (s >= verts.size() || verts.size() - s < 2) return;
  const Vertex& a = verts[s];
  const Vertex& b = verts[s + 1];
  clear_scissored(to_gl_int(a.x), to_gl_int(view_[1] - b.y), to_gl_int(b.x - a.x), to_gl_int(b.y - a.y), color);
}

// A convex shape covers each pixel once, so it needs no stencil. Depth is set again for every fill
// because the fringe of the drawable before it has turned depth writes off.
void OpenGl::convex_fill(const ImageStore<Image>& images, const Command& cmd, const Params& params) {
  set_uniforms(images, params, cmd.image, cmd.glyph_texture);
  for (const Drawable& d : cmd.drawables) {
    if (d.fill_verts) {
      set_depth_mode(cmd.depth_mode);
      draw_range(GL_TRIANGLES, *d.fill_verts);
    }
    if (d.stroke_verts) {
      set_fringe_depth(cmd.depth_mode);
      draw_range(GL_TRIANGLE_STRIP, *d.stroke_verts);
    }
  }
  check_error("convex_fill");
}

// Counts windings in the stencil buffer with colour off, then paints the fringe outside the shape,
// then the inside while zeroing the stencil. It expects the stencil to be zero under the shape at
// the start and has to leave it so for the next command.
void OpenGl::concave_fill(const ImageStore<Image>& images, const Command& cmd, const Params& stencil,
                          const Params& fill) {
  const GlContext& g = *gl_;
  // NonZero looks at the whole count and EvenOdd at its lowest bit. Where two loops of the same
  // direction overlap the count is 2: 2 & 0xff is not zero, so it is filled, while 2 & 1 is zero,
  // so it is a hole.
  const GLuint mask = cmd.fill_rule == FillRule::NonZero ? 0xffu : 0x01u;

  g.Enable(GL_STENCIL_TEST);
  g.StencilMask(0xffu);
  g.StencilFunc(GL_ALWAYS, 0, 0xffu);
  g.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  set_uniforms(images, stencil, std::nullopt, GlyphTexture::none());
  // A fragment that fails the depth test would keep its stencil value and drop out of the count,
  // so depth stays off in this pass.
  g.Disable(GL_DEPTH_TEST);
  g.DepthMask(GL_FALSE);
  // Front faces add one and back faces take one away. Wrapping lets the count pass below zero and
  // return: 0 - 1 is 255, and adding 1 gives 0 again.
  g.StencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  g.StencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  // Back faces must reach the stencil to be subtracted, so culling is suspended for this draw.
  g.Disable(GL_CULL_FACE);
  draw_fills(cmd);
  g.Enable(GL_CULL_FACE);
  g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  set_uniforms(images, fill, cmd.image, cmd.glyph_texture);
  if (antialias_) {
    set_fringe_depth(cmd.depth_mode);
    // Passes only outside the shape, so fringe and inside don't both blend on one pixel. This must
    // come before the cover pass, which erases the counts.
    g.StencilFunc(GL_EQUAL, 0, mask);
    g.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    draw_strokes(cmd);
  }

  set_depth_mode(cmd.depth_mode);
  g.StencilFunc(GL_NOTEQUAL, 0, mask);
  // All three outcomes write zero, so pixels that fail the comparison are reset too, such as a
  // count of 2 under EvenOdd. The first covering fragment zeroes its pixel, so overlapping
  // triangles can't paint it twice.
  g.StencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  if (cmd.triangles_verts) {
    draw_range(GL_TRIANGLE_STRIP, *cmd.triangles_verts);
  } else if (cmd.depth_mode != DepthMode::Off) {
    // With no cover strip but a depth mode in use, the fill triangles serve as the cover. They
    // face both ways, hence no culling.
    g.Disable(GL_CULL_FACE);
    draw_fills(cmd);
    g.Enable(GL_CULL_FACE);
  }
  g.Disable(GL_STENCIL_TEST);
  check_error("concave_fill");
}

// Draws the strips in one go, so a translucent stroke blends twice where it overlaps itself;
// stencil_stroke avoids that for its core.
void OpenGl::stroke(const ImageStore<Image>& images, const Command& cmd, const Params& params) {
  set_uniforms(images, params, cmd.image, cmd.glyph_texture);
  draw_strokes(cmd);
  check_error("stroke");
}

// The parameter sets are used in reverse: second paints the core and first the fringe.
void OpenGl::stencil_stroke(const ImageStore<Image>& images, const Command& cmd, const Params& first,
                            const Params& second) {
  const GlContext& g = *gl_;
  g.Enable(GL_STENCIL_TEST);
  g.StencilMask(0xffu);

  // Pass 1: the solid core of the stroke, each pixel once.
  g.StencilFunc(GL_EQUAL, 0, 0xffu);
  // The first fragment on a pixel raises it from 0 to 1, and later ones then fail the EQUAL 0
  // test. That also marks the core for pass 2.
  g.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  set_uniforms(images, second, cmd.image, cmd.glyph_texture);
  draw_strokes(cmd);

  // Pass 2: the anti-aliased fringe where the core drew nothing.
  set_uniforms(images, first, cmd.image, cmd.glyph_texture);
  set_fringe_depth(cmd.depth_mode);
  g.StencilFunc(GL_EQUAL, 0, 0xffu);
  g.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  draw_strokes(cmd);

  // Pass 3: stencil back to zero, no colour.
  g.Disable(GL_DEPTH_TEST);
  g.DepthMask(GL_FALSE);
  g.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  g.StencilFunc(GL_ALWAYS, 0, 0xffu);
  g.StencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  draw_strokes(cmd);
  g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g.Disable(GL_STENCIL_TEST);
  check_error("stencil_stroke");
}

void OpenGl::triangles(const ImageStore<Image>& images, const Command& cmd, const Params& params) {
  set_uniforms(images, params, cmd.image, cmd.glyph_texture);
  if (cmd.triangles_verts) draw_range(GL_TRIANGLES, *cmd.triangles_verts);
  check_error("triangles");
}

// Blurs cmd.image into target in two passes, horizontally into a temporary image and then
// vertically from there. Each pass thus reads one texture and writes another. Without a source
// image it does nothing.
void OpenGl::render_filtered_image(ImageStore<Image>& images, const Command& cmd, ImageId target, float sigma) {
  if (!cmd.image) return;
  const ImageId source = *cmd.image;
  const ImageInfo* found = images.info(source);
  if (found == nullptr) return;
  // Copied because the insert below changes the store that the pointer leads into.
  const ImageInfo info = *found;
  const float width = static_cast<float>(info.width);
  const float height = static_cast<float>(info.height);

  const PaintFlavor paint{
      PaintFlavor::Image{source, {0.0f, 0.0f}, {width, 0.0f}, {0.0f, height}, Color{1.0f, 1.0f, 1.0f, 1.0f}}};
  Params params = Params::make(images, Transform2D::identity(), paint, 0, Scissor{}, 0.0f, 0.0f, 0.0f);
  params.shader_type = ShaderType::FilterImage;
  params.extent = {width, height};
  params.image_blur_filter_direction = {1.0f, 0.0f};
  // The shader steps from one Gaussian weight to the next by multiplication. For sigma 2 the
  // coefficients are about 0.1995, 0.8825 and 0.7788: the next weight is 0.1995 * 0.8825 = 0.176,
  // and the factor becomes 0.8825 * 0.7788 = 0.687.
  const float e = std::exp(-0.5f / (sigma * sigma));
  params.image_blur_filter_coeff = {1.0f / (std::sqrt(2.0f * 3.14159265f) * sigma), e, e * e};
  // This value sets the reach of the blur, ceil(1.5 * sigma) in the shader, and 8 gives 12, the
  // bound of the loop there. The weights above keep the full sigma.
  params.image_blur_filter_sigma = std::fmin(sigma, 8.0f);

  const ImageId intermediate = images.insert(info, GlTexture(gl_, info, is_gles2_));
  const RenderTarget previous = current_target_;
  const auto pass = [&](ImageId into, const Params& p, ImageId sampled) {
    set_target(images, RenderTarget::of_image(into));
    // Both passes use the same program, so set_uniforms won't resend the view for the second.
    main_program().set_view(view_[0], view_[1]);
    clear_rect(0, 0, static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height),
               Color{0.0f, 0.0f, 0.0f, 0.0f});
    Command draw = cmd;
    draw.image = sampled;
    triangles(images, draw, p);
  };
  pass(intermediate, params, source);
  params.image_blur_filter_direction = {0.0f, 1.0f};
  // The first pass has already written converted, premultiplied colour. Converting again would
  // multiply by alpha twice, turning 0.5 at alpha 0.5 into 0.25.
  params.tex_type = 0.0f;
  pass(target, params, intermediate);

  images.remove(*this, intermediate);
  set_target(images, previous);
  main_program().set_view(view_[0], view_[1]);
}

std::expected<OpenGl::Image, ErrorKind> OpenGl::alloc_image(const ImageInfo& info) {
  return GlTexture(gl_, info, is_gles2_);
}

std::expected<void, ErrorKind> OpenGl::update_image(Image& image, const ImageSource& source, std::size_t x,
                                                    std::size_t y) {
  return image.update(source, x, y, is_gles2_);
}

// The framebuffer that draws into this texture goes first, along with any remembered failure for
// the id.
void OpenGl::delete_image(Image image, ImageId id) {
  framebuffers_.erase(id);
  image.delete_texture();
}

std::size_t OpenGl::max_image_size() const {
  // Stays -1 if the query fails, which selects the fallback of 8192.
  GLint size = -1;
  gl_->GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size < 0 ? 8192 : static_cast<std::size_t>(size);
}

// Keeps the size in screen_view_ as well, so that set_target can restore it after drawing into an
// image. The viewSize uniform follows with the next SetRenderTarget or program switch.
void OpenGl::set_size(std::uint32_t width, std::uint32_t height, float) {
  view_ = {static_cast<float>(width), static_cast<float>(height)};
  screen_view_ = view_;
  gl_->Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

// Reads the framebuffer bound at the time of the call, sized by view_. GL delivers the bottom row
// first, so rows are copied in reverse: with h = 3, row 0 comes from row 2. RGBA rows are
// multiples of 4 bytes, so the default pack alignment adds no padding.
std::expected<RgbaImage, ErrorKind> OpenGl::screenshot() const {
  const std::size_t w = basis::saturating_cast<std::size_t>(view_[0]);
  const std::size_t h = basis::saturating_cast<std::size_t>(view_[1]);
  if (w == 0 || h == 0) return std::unexpected(ErrorKind(ErrorKind::GeneralError, "the view has no pixels"));
  std::vector<std::uint8_t> bottom_up(w * h * 4, 255);
  gl_->ReadPixels(0, 0, to_glsizei(w), to_glsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  RgbaImage image{w, h, std::vector<std::uint8_t>(w * h * 4)};
  const std::size_t row_bytes = w * 4;
  for (std::size_t row = 0; row < h; ++row) {
    std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * row_bytes), row_bytes,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(row * row_bytes));
  }
  return image;
}

}  // namespace plenvas::opengl
