#pragma once
// GL shaders and programs, and the canvas's main program: one per shader type and glyph set.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "plenvas/error.hpp"
#include "plenvas/renderer/opengl/context.hpp"
#include "plenvas/renderer/params.hpp"

namespace plenvas::opengl {

class Shader {
 public:
  // Compiles one stage; `stage` names it in the compile error ("Vertex stage").
  static std::expected<Shader, ErrorKind> compile(SharedContext gl, GLenum type, std::string_view source,
                                                  std::string_view stage);
  Shader(Shader&& other) noexcept;
  Shader& operator=(Shader&&) = delete;
  ~Shader();

  GLuint id() const { return id_; }

 private:
  Shader(SharedContext gl, GLuint id) : gl_(std::move(gl)), id_(id) {}
  SharedContext gl_;
  GLuint id_ = 0;
};

class Program {
 public:
  // Links the two stages with the vertex attributes "vertex" at 0 and "tcoord" at 1.
  static std::expected<Program, ErrorKind> link(SharedContext gl, const Shader& vertex, const Shader& fragment);
  Program(Program&& other) noexcept;
  Program& operator=(Program&&) = delete;
  ~Program();

  GLuint id() const { return id_; }
  void bind() const { gl_->UseProgram(id_); }
  void unbind() const { gl_->UseProgram(0); }

 private:
  Program(SharedContext gl, GLuint id) : gl_(std::move(gl)), id_(id) {}
  SharedContext gl_;
  GLuint id_ = 0;
};

// The fragment uniforms as 14 vec4: the shader parameters in the GL program's layout.
struct GlUniformArray {
  std::array<float, 56> values{};

  static GlUniformArray from(const Params& params);
};

class MainProgram {
 public:
  static std::expected<MainProgram, ErrorKind> make(SharedContext gl, bool antialias, ShaderType shader_type,
                                                    bool glyph_texture);

  void bind() const { program_.bind(); }
  void unbind() const { program_.unbind(); }
  void set_tex(GLint unit) const;
  void set_glyphtex(GLint unit) const;
  void set_view(float width, float height) const;
  void set_config(const GlUniformArray& uniforms) const;

  GLuint id() const { return program_.id(); }

 private:
  MainProgram(SharedContext gl, Program program) : gl_(std::move(gl)), program_(std::move(program)) {}

  SharedContext gl_;
  Program program_;
  std::optional<GLint> loc_tex_;
  std::optional<GLint> loc_glyphtex_;
  std::optional<GLint> loc_frag_;
  GLint loc_view_size_ = -1;
};

// The sources that MainProgram::make compiles, for a shader type and the two switches.
std::string vertex_source(bool antialias);
std::string fragment_source(bool antialias, ShaderType shader_type, bool glyph_texture);

}  // namespace plenvas::opengl
