#pragma once
// An OpenGL ES 2.0 context without a window for the GL back end's tests, and an offscreen screen
// (colour texture and stencil renderbuffer) for the back end to draw into.

#include <cstdint>
#include <memory>
#include <string>

#include "plenvas/renderer/opengl/context.hpp"

namespace plenvas::opengl::testing {

class EglContext {
 public:
  // Made current on the calling thread; none with the reason in `error` when EGL refuses.
  static std::unique_ptr<EglContext> make_gles2(std::string& error);
  ~EglContext();

  const GlContext& gl() const { return gl_; }

 private:
  EglContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
  GlContext gl_;
};

// A framebuffer with an RGBA texture and a stencil renderbuffer. The framebuffer name is handed to
// the back end, which deletes it; the texture and renderbuffer are deleted here.
class OffscreenScreen {
 public:
  OffscreenScreen(const GlContext& gl, int width, int height);
  ~OffscreenScreen();
  GLuint framebuffer() const { return fbo_; }
  bool complete() const { return complete_; }

 private:
  const GlContext& gl_;
  GLuint texture_ = 0;
  GLuint stencil_ = 0;
  GLuint fbo_ = 0;
  bool complete_ = false;
};

}  // namespace plenvas::opengl::testing
