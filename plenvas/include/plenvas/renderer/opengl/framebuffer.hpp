#pragma once
// A framebuffer that draws into a texture, with the stencil (or depth-stencil) renderbuffer that
// stencil fills and strokes need.

#include <expected>

#include "plenvas/error.hpp"
#include "plenvas/renderer/opengl/context.hpp"
#include "plenvas/renderer/opengl/gl_texture.hpp"

namespace plenvas::opengl {

class Framebuffer {
 public:
  // Leaves framebuffer 0 bound on success.
  static std::expected<Framebuffer, ErrorKind> make(SharedContext gl, const GlTexture& texture, bool depth);
  // Takes over a framebuffer made elsewhere (a screen target); it has no renderbuffer of its own.
  static Framebuffer adopt(SharedContext gl, GLuint framebuffer) { return Framebuffer(std::move(gl), framebuffer, 0); }

  Framebuffer(Framebuffer&& other) noexcept;
  Framebuffer& operator=(Framebuffer&& other) noexcept;
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;
  ~Framebuffer() { release(); }

  void bind() const { gl_->BindFramebuffer(GL_FRAMEBUFFER, fbo_); }
  void unbind() const { gl_->BindFramebuffer(GL_FRAMEBUFFER, 0); }
  GLuint id() const { return fbo_; }
  GLuint renderbuffer() const { return depth_stencil_rbo_; }

 private:
  Framebuffer(SharedContext gl, GLuint fbo, GLuint rbo) : gl_(std::move(gl)), fbo_(fbo), depth_stencil_rbo_(rbo) {}
  void release();

  SharedContext gl_;
  GLuint fbo_ = 0;
  GLuint depth_stencil_rbo_ = 0;
};

// The message of an incomplete framebuffer's status.
std::string framebuffer_status_message(GLenum status);

}  // namespace plenvas::opengl
