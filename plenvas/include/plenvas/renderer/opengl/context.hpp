/*
 * Two X-macro lists name the GL entry points with their return and parameter types, and GlContext
 * expands them into function pointers of the same names, so a signature is written in one place.
 * GlContext::load takes a callback that supplies the addresses and hands back either a table by
 * value or an error. Once the table is shared as a pointer to const, its holders can call through
 * it but cannot change an entry. The calls act on whichever GL context is current on the calling
 * thread, so the context the addresses were loaded for must be current at each call, including
 * deletes.
 */
#pragma once
// The GL functions the OpenGL back end calls, loaded once for an existing context. Every GL object
// of the back end holds the table through a shared pointer, so it can delete itself when dropped.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <GLES2/gl2.h>

#include "plenvas/error.hpp"

namespace plenvas::opengl {

// A count or size as GL takes it; callers pass values that fit.
inline GLsizei to_glsizei(std::size_t n) { return static_cast<GLsizei>(n); }

// Names that OpenGL ES 2.0's header lacks but desktop GL and later ES versions share.
namespace glx {
// Counted in pixels, not bytes; 0 means that source rows are as wide as the uploaded rectangle. To
// upload a 10-pixel-wide part of a 100-pixel-wide image this must be 100, or the second row would
// be read from just after pixel 10 of the first. The setting stays in the context and affects
// later uploads until it is changed back.
inline constexpr GLenum UNPACK_ROW_LENGTH = 0x0CF2;
// Skips whole source rows, each as long as the row length setting: with a row length of 100,
// skipping 3 rows starts reading 300 pixels in.
inline constexpr GLenum UNPACK_SKIP_ROWS = 0x0CF3;
// Adds to the skipped rows: with those 300 pixels and 5 here, the first pixel read is number 305.
inline constexpr GLenum UNPACK_SKIP_PIXELS = 0x0CF4;
// Pixel format of one-channel data. Core ES 2.0 uses GL_LUMINANCE for this instead; sampling
// either one gives the value in the red component, but only luminance repeats it in green and
// blue.
inline constexpr GLenum RED = 0x1903;
// Sized internal format that goes with RED, one byte per texel. GL's default unpack alignment of 4
// pads source rows, so tightly packed rows 5 texels wide would be read as 8 bytes each unless the
// alignment is set to 1.
inline constexpr GLenum R8 = 0x8229;
// Packs 24 depth bits and 8 stencil bits into one renderbuffer, so a single object can serve both
// tests. Stencil values therefore range from 0 to 255.
inline constexpr GLenum DEPTH24_STENCIL8 = 0x88F0;
inline constexpr GLenum DEPTH_STENCIL_ATTACHMENT = 0x821A;
// A result of CheckFramebufferStatus, not a GetError code: the attachments differ in their sample
// counts.
inline constexpr GLenum FRAMEBUFFER_INCOMPLETE_MULTISAMPLE = 0x8D56;
}  // namespace glx

// Functions every context must offer.
#define PLENVAS_GL_REQUIRED_FUNCTIONS(X)                                                             \
  X(ActiveTexture, void, GLenum)                                                                     \
  X(AttachShader, void, GLuint, GLuint)                                                              \
  X(BindAttribLocation, void, GLuint, GLuint, const GLchar*)                                         \
  X(BindBuffer, void, GLenum, GLuint)                                                                \
  X(BindFramebuffer, void, GLenum, GLuint)                                                           \
  X(BindRenderbuffer, void, GLenum, GLuint)                                                          \
  X(BindTexture, void, GLenum, GLuint)                                                               \
  X(BlendFuncSeparate, void, GLenum, GLenum, GLenum, GLenum)                                         \
  X(BufferData, void, GLenum, GLsizeiptr, const void*, GLenum)                                       \
  X(CheckFramebufferStatus, GLenum, GLenum)                                                          \
  X(Clear, void, GLbitfield)                                                                         \
  X(ClearColor, void, GLfloat, GLfloat, GLfloat, GLfloat)                                            \
  X(ColorMask, void, GLboolean, GLboolean, GLboolean, GLboolean)                                     \
  X(CompileShader, void, GLuint)                                                                     \
  X(CreateProgram, GLuint)                                                                           \
  X(CreateShader, GLuint, GLenum)                                                                    \
  X(CullFace, void, GLenum)                                                                          \
  X(DeleteBuffers, void, GLsizei, const GLuint*)                                                     \
  X(DeleteFramebuffers, void, GLsizei, const GLuint*)                                                \
  X(DeleteProgram, void, GLuint)                                                                     \
  X(DeleteRenderbuffers, void, GLsizei, const GLuint*)                                               \
  X(DeleteShader, void, GLuint)                                                                      \
  X(DeleteTextures, void, GLsizei, const GLuint*)                                                    \
  X(DepthFunc, void, GLenum)                                                                         \
  X(DepthMask, void, GLboolean)                                                                      \
  X(DetachShader, void, GLuint, GLuint)                                                              \
  X(Disable, void, GLenum)                                                                           \
  X(DisableVertexAttribArray, void, GLuint)                                                          \
  X(DrawArrays, void, GLenum, GLint, GLsizei)                                                        \
  X(Enable, void, GLenum)                                                                            \
  X(EnableVertexAttribArray, void, GLuint)                                                           \
  X(FramebufferRenderbuffer, void, GLenum, GLenum, GLenum, GLuint)                                   \
  X(FramebufferTexture2D, void, GLenum, GLenum, GLenum, GLuint, GLint)                               \
  X(FrontFace, void, GLenum)                                                                         \
  X(GenBuffers, void, GLsizei, GLuint*)                                                              \
  X(GenFramebuffers, void, GLsizei, GLuint*)                                                         \
  X(GenRenderbuffers, void, GLsizei, GLuint*)                                                        \
  X(GenTextures, void, GLsizei, GLuint*)                                                             \
  X(GenerateMipmap, void, GLenum)                                                                    \
  X(GetError, GLenum)                                                                                \
  X(GetIntegerv, void, GLenum, GLint*)                                                               \
  X(GetProgramInfoLog, void, GLuint, GLsizei, GLsizei*, GLchar*)                                     \
  X(GetProgramiv, void, GLuint, GLenum, GLint*)                                                      \
  X(GetShaderInfoLog, void, GLuint, GLsizei, GLsizei*, GLchar*)                                      \
  X(GetShaderiv, void, GLuint, GLenum, GLint*)                                                       \
  X(GetTexParameteriv, void, GLenum, GLenum, GLint*)                                                 \
  X(GetUniformLocation, GLint, GLuint, const GLchar*)                                                \
  X(LinkProgram, void, GLuint)                                                                       \
  X(PixelStorei, void, GLenum, GLint)                                                                \
  X(ReadPixels, void, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)                         \
  X(RenderbufferStorage, void, GLenum, GLenum, GLsizei, GLsizei)                                     \
  X(Scissor, void, GLint, GLint, GLsizei, GLsizei)                                                   \
  X(ShaderSource, void, GLuint, GLsizei, const GLchar* const*, const GLint*)                         \
  X(StencilFunc, void, GLenum, GLint, GLuint)                                                        \
  X(StencilMask, void, GLuint)                                                                       \
  X(StencilOp, void, GLenum, GLenum, GLenum)                                                         \
  X(StencilOpSeparate, void, GLenum, GLenum, GLenum, GLenum)                                         \
  X(TexImage2D, void, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)    \
  X(TexParameteri, void, GLenum, GLenum, GLint)                                                      \
  X(TexSubImage2D, void, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) \
  X(Uniform1i, void, GLint, GLint)                                                                   \
  X(Uniform2f, void, GLint, GLfloat, GLfloat)                                                        \
  X(Uniform4fv, void, GLint, GLsizei, const GLfloat*)                                                \
  X(UseProgram, void, GLuint)                                                                        \
  X(VertexAttribPointer, void, GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)               \
  X(Viewport, void, GLint, GLint, GLsizei, GLsizei)

// Vertex array objects are core in desktop GL 3 and an extension on ES 2.0; without them the back
// end works on the default vertex array.
#define PLENVAS_GL_OPTIONAL_FUNCTIONS(X)     \
  X(GenVertexArrays, void, GLsizei, GLuint*) \
  X(BindVertexArray, void, GLuint)           \
  X(DeleteVertexArrays, void, GLsizei, const GLuint*)

// Holds only function addresses and owns no GL object, so copying or dropping a table has no
// effect on GL. A default-made table is all null, and calling a null entry is undefined behaviour;
// the vertex array entries need a null test before use because a context may lack them.
struct GlContext {
// Turns a list entry into a pointer member without the "gl" prefix: X(Clear, void, GLbitfield)
// becomes void (*Clear)(GLbitfield) = nullptr. An entry without parameters, such as CreateProgram,
// leaves the argument list empty.
#define PLENVAS_GL_MEMBER(name, ret, ...) ret (*name)(__VA_ARGS__) = nullptr;
  // The loader returns plain void*, so the compiler cannot check a list entry against the real GL
  // function. A wrong parameter type there still compiles and only goes wrong when the function is
  // called.
  PLENVAS_GL_REQUIRED_FUNCTIONS(PLENVAS_GL_MEMBER)
  PLENVAS_GL_OPTIONAL_FUNCTIONS(PLENVAS_GL_MEMBER)
#undef PLENVAS_GL_MEMBER

  // The loader answers a full GL name ("glClear") with the function's address, or null. On ES 2.0
  // the vertex array functions are looked up under their extension names.
  using Loader = std::function<void*(const char*)>;
  // The table has no member for the loader, so it keeps no reference to it. A failed load yields
  // just the ErrorKind, never a partly filled table. Some platforms give addresses that are valid
  // only for the context current at lookup, so make the intended context current first.
  static std::expected<GlContext, ErrorKind> load(const Loader& loader, bool is_gles2);
};

using SharedContext = std::shared_ptr<const GlContext>;

// The text of a GL error number.
const char* gl_error_text(GLenum error);

// The text of the current GL error, for failures that GL reports only through its error state.
std::string take_gl_error_message(const GlContext& gl);

}  // namespace plenvas::opengl
