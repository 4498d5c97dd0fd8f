/*
 * Builds GL programs from the GLSL sources and feeds them their uniforms. MainProgram::make puts
 * the #version and #define lines before the sources, compiles both stages, links them and looks up
 * the uniform locations; a failure at any step comes back as an ErrorKind with GL's message or
 * log. Shader and Program own their GL ids and delete them on destruction. The set_ methods write
 * to whichever program is in use, so bind must come first.
 */
#include "plenvas/renderer/opengl/program.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "shaders.hpp"

namespace plenvas::opengl {
namespace {

// The reported length counts the terminating NUL and the written count doesn't, so the last resize
// cuts the terminator off. A shader without a log gives an empty string.
std::string shader_log(const GlContext& gl, GLuint shader) {
  GLint length = 0;
  gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  GLsizei written = 0;
  if (length > 0) gl.GetShaderInfoLog(shader, length, &written, log.data());
  log.resize(static_cast<std::size_t>(written > 0 ? written : 0));
  return log;
}

std::string program_log(const GlContext& gl, GLuint program) {
  GLint length = 0;
  gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  GLsizei written = 0;
  if (length > 0) gl.GetProgramInfoLog(program, length, &written, log.data());
  log.resize(static_cast<std::size_t>(written > 0 ? written : 0));
  return log;
}

constexpr const char* edge_aa_line = "#define EDGE_AA 1";

}  // namespace

std::expected<Shader, ErrorKind> Shader::compile(SharedContext gl, GLenum type, std::string_view source,
                                                 std::string_view stage) {
  const GLuint id = gl->CreateShader(type);
  if (id == 0) return std::unexpected(ErrorKind(ErrorKind::GeneralError, take_gl_error_message(*gl)));
  // Owned from here on, so the error return below deletes the shader as well. gl is moved from by
  // this line, hence the calls through shader.gl_.
  Shader shader(std::move(gl), id);
  const GLchar* text = source.data();
  // The length is passed explicitly because a string_view need not end in NUL.
  const GLint length = static_cast<GLint>(source.size());
  shader.gl_->ShaderSource(id, 1, &text, &length);
  shader.gl_->CompileShader(id);
  GLint status = GL_FALSE;
  shader.gl_->GetShaderiv(id, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    return std::unexpected(
        ErrorKind(ErrorKind::ShaderCompileError, fmt::format("{}: {}", stage, shader_log(*shader.gl_, id))));
  }
  return shader;
}

// Zeroing the source's id leaves one owner, so the shader is deleted once.
Shader::Shader(Shader&& other) noexcept : gl_(std::move(other.gl_)), id_(std::exchange(other.id_, 0)) {}

Shader::~Shader() {
  if (gl_ && id_ != 0) gl_->DeleteShader(id_);
}

// Holds a bare id until the end, so the failure path has to delete the program itself, after
// reading its log. The shaders remain the caller's.
std::expected<Program, ErrorKind> Program::link(SharedContext gl, const Shader& vertex, const Shader& fragment) {
  const GLuint id = gl->CreateProgram();
  if (id == 0) return std::unexpected(ErrorKind(ErrorKind::GeneralError, take_gl_error_message(*gl)));
  gl->AttachShader(id, vertex.id());
  gl->AttachShader(id, fragment.id());
  // Locations take effect at link time, so they must be bound before LinkProgram. They match the
  // attribute pointers set in OpenGl::render_surfaceless.
  gl->BindAttribLocation(id, 0, "vertex");
  gl->BindAttribLocation(id, 1, "tcoord");
  gl->LinkProgram(id);
  GLint status = GL_FALSE;
  gl->GetProgramiv(id, GL_LINK_STATUS, &status);
  if (status != GL_TRUE) {
    std::string log = program_log(*gl, id);
    gl->DeleteProgram(id);
    return std::unexpected(ErrorKind(ErrorKind::ProgramLinkError, std::move(log)));
  }
  // The program keeps its code; the shaders are deleted by their owners once detached.
  gl->DetachShader(id, vertex.id());
  gl->DetachShader(id, fragment.id());
  return Program(std::move(gl), id);
}

Program::Program(Program&& other) noexcept : gl_(std::move(other.gl_)), id_(std::exchange(other.id_, 0)) {}

Program::~Program() {
  if (gl_ && id_ != 0) gl_->DeleteProgram(id_);
}

// Flattens the parameters into the layout the fragment shader reads as vec4 frag[]: float i lands
// in frag[i / 4], component i % 4. The blur sigma at 47 is therefore frag[11].w. Moving an entry
// here means changing the matching #define in the shader.
GlUniformArray GlUniformArray::from(const Params& p) {
  GlUniformArray u;
  float* v = u.values.data();
  // Each matrix takes three vec4 columns, of which the shader reads xyz and skips the fourth
  // float.
  for (std::size_t i = 0; i < 12; ++i) v[i] = p.scissor_mat[i];
  for (std::size_t i = 0; i < 12; ++i) v[12 + i] = p.paint_mat[i];
  for (std::size_t i = 0; i < 4; ++i) v[24 + i] = p.inner_col[i];
  for (std::size_t i = 0; i < 4; ++i) v[28 + i] = p.outer_col[i];
  v[32] = p.scissor_ext[0];
  v[33] = p.scissor_ext[1];
  v[34] = p.scissor_scale[0];
  v[35] = p.scissor_scale[1];
  v[36] = p.extent[0];
  v[37] = p.extent[1];
  v[38] = p.radius;
  v[39] = p.feather;
  v[40] = p.stroke_mult;
  v[41] = p.stroke_thr;
  v[42] = p.tex_type;
  v[43] = static_cast<float>(static_cast<std::uint8_t>(p.shader_type));
  v[44] = static_cast<float>(p.glyph_texture_type);
  v[45] = p.image_blur_filter_direction[0];
  v[46] = p.image_blur_filter_direction[1];
  v[47] = p.image_blur_filter_sigma;
  v[48] = p.image_blur_filter_coeff[0];
  v[49] = p.image_blur_filter_coeff[1];
  v[50] = p.image_blur_filter_coeff[2];
  return u;
}

// The shader text starts with a line break, and that break is what ends the #define line. Without
// it the first GLSL line would run into the macro.
std::string vertex_source(bool antialias) {
  return fmt::format("#version 100\n{}{}", antialias ? edge_aa_line : "", shaders::vertex);
}

// #version has to come first in GLSL. SELECT_SHADER is the numeric value of the shader type, so
// the enumerators and the #if branches must keep the same numbers.
std::string fragment_source(bool antialias, ShaderType shader_type, bool glyph_texture) {
  return fmt::format("#version 100\n{}\n#define SELECT_SHADER {}\n{}{}", antialias ? edge_aa_line : "",
                     static_cast<unsigned>(shader_type), glyph_texture ? "#define ENABLE_GLYPH_TEXTURE" : "",
                     shaders::fragment);
}

std::expected<MainProgram, ErrorKind> MainProgram::make(SharedContext gl, bool antialias, ShaderType shader_type,
                                                        bool glyph_texture) {
  auto vertex = Shader::compile(gl, GL_VERTEX_SHADER, vertex_source(antialias), "Vertex stage");
  if (!vertex) return std::unexpected(std::move(vertex.error()));
  auto fragment =
      Shader::compile(gl, GL_FRAGMENT_SHADER, fragment_source(antialias, shader_type, glyph_texture), "Fragment stage");
  if (!fragment) return std::unexpected(std::move(fragment.error()));
  auto program = Program::link(gl, *vertex, *fragment);
  if (!program) return std::unexpected(std::move(program.error()));

  const GLuint id = program->id();
  const auto location = [&](const char* name) -> std::optional<GLint> {
    // GL answers -1 for a uniform the linker removed, as with tex in a variant that samples no
    // image. Those setters then do nothing; viewSize alone is required, since every vertex is
    // scaled by it.
    const GLint loc = gl->GetUniformLocation(id, name);
    return loc < 0 ? std::nullopt : std::optional<GLint>(loc);
  };
  const std::optional<GLint> view_size = location("viewSize");
  if (!view_size) return std::unexpected(ErrorKind(ErrorKind::GeneralError, "missing viewSize uniform"));
  MainProgram main(gl, std::move(*program));
  main.loc_view_size_ = *view_size;
  main.loc_tex_ = location("tex");
  main.loc_glyphtex_ = location("glyphtex");
  main.loc_frag_ = location("frag");
  return main;
}

void MainProgram::set_tex(GLint unit) const {
  if (loc_tex_) gl_->Uniform1i(*loc_tex_, unit);
}

void MainProgram::set_glyphtex(GLint unit) const {
  if (loc_glyphtex_) gl_->Uniform1i(*loc_glyphtex_, unit);
}

void MainProgram::set_view(float width, float height) const { gl_->Uniform2f(loc_view_size_, width, height); }

void MainProgram::set_config(const GlUniformArray& uniforms) const {
  // The count is in vec4 units: 14 of them are 56 floats, the size of frag in the shader.
  if (loc_frag_) gl_->Uniform4fv(*loc_frag_, 14, uniforms.values.data());
}

}  // namespace plenvas::opengl
