/*
 * Fills a table of GL function pointers through a loader given by the caller, and puts GL error
 * codes into words. Loading stops at the first required function that is not found, while optional
 * ones may stay null and have to be tested before use.
 */
#include "plenvas/renderer/opengl/context.hpp"

#include <fmt/format.h>

namespace plenvas::opengl {

std::expected<GlContext, ErrorKind> GlContext::load(const Loader& loader, bool is_gles2) {
  GlContext gl;
#define PLENVAS_GL_LOAD_REQUIRED(name, ret, ...)                                                \
  gl.name = reinterpret_cast<ret (*)(__VA_ARGS__)>(loader("gl" #name));                         \
  if (gl.name == nullptr) {                                                                     \
    return std::unexpected(ErrorKind(ErrorKind::GeneralError, "missing GL function gl" #name)); \
  }
  // Expands the loading macro for the entries of the list, so an entry called GetError would be
  // looked up as "glGetError".
  PLENVAS_GL_REQUIRED_FUNCTIONS(PLENVAS_GL_LOAD_REQUIRED)
#undef PLENVAS_GL_LOAD_REQUIRED

#define PLENVAS_GL_LOAD_OPTIONAL(name, ret, ...) \
  gl.name = reinterpret_cast<ret (*)(__VA_ARGS__)>(loader(is_gles2 ? "gl" #name "OES" : "gl" #name));
  PLENVAS_GL_OPTIONAL_FUNCTIONS(PLENVAS_GL_LOAD_OPTIONAL)
#undef PLENVAS_GL_LOAD_OPTIONAL
  if (gl.GenVertexArrays == nullptr || gl.BindVertexArray == nullptr || gl.DeleteVertexArrays == nullptr) {
    // The three vertex array functions are useful only together, so if one is absent all are
    // cleared and a null test on any of them answers for the set.
    gl.GenVertexArrays = nullptr;
    gl.BindVertexArray = nullptr;
    gl.DeleteVertexArrays = nullptr;
  }
  return gl;
}

const char* gl_error_text(GLenum error) {
  switch (error) {
    case 0x500:
      return "Invalid enum";
    case 0x501:
      return "Invalid value";
    case 0x502:
      return "Invalid operation";
    case 0x505:
      return "Out of memory";
    case 0x506:
      return "Invalid framebuffer operation";
    default:
      return "Unknown error";
  }
}

std::string take_gl_error_message(const GlContext& gl) {
  // Reading the error also clears it in GL, so a later call does not report the same one again.
  const GLenum error = gl.GetError();
  if (error == GL_NO_ERROR) return "no GL error reported";
  // The code is printed in decimal: 0x502 appears as "(1282) Invalid operation".
  return fmt::format("({}) {}", error, gl_error_text(error));
}

}  // namespace plenvas::opengl
