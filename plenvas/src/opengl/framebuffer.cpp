/*
 * Manages a GL framebuffer that draws into an existing texture and has its own renderbuffer for
 * stencil, or for depth and stencil together. make() creates and attaches the parts, asks GL
 * whether the result is complete, and leaves framebuffer 0 bound. The object holds the framebuffer
 * and renderbuffer names and passes them on when moved; the texture is only referred to, so it has
 * to stay alive while the framebuffer is used.
 */
#include "plenvas/renderer/opengl/framebuffer.hpp"

#include <utility>

#include <fmt/format.h>

namespace plenvas::opengl {

std::string framebuffer_status_message(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      return fmt::format("({}) Framebuffer incomplete attachment", status);
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return fmt::format("({}) Framebuffer incomplete missing attachment", status);
    case GL_FRAMEBUFFER_UNSUPPORTED:
      return fmt::format("({}) Framebuffer unsupported", status);
    case glx::FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      return fmt::format("({}) Framebuffer incomplete multisample", status);
    default:
      return fmt::format("({}) Framebuffer not complete!", status);
  }
}

std::expected<Framebuffer, ErrorKind> Framebuffer::make(SharedContext gl, const GlTexture& texture, bool depth) {
  // Refers to the context itself, not to the pointer, so it stays usable after gl is moved into
  // the framebuffer object below.
  const GlContext& g = *gl;
  GLuint fbo = 0;
  g.GenFramebuffers(1, &fbo);
  // GL left the name at 0, so nothing exists yet that would need deleting.
  if (fbo == 0) return std::unexpected(ErrorKind(ErrorKind::GeneralError, take_gl_error_message(g)));
  g.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(), 0);

  GLuint rbo = 0;
  g.GenRenderbuffers(1, &rbo);
  // From here on the framebuffer object owns both names and deletes them on every path.
  Framebuffer framebuffer(std::move(gl), fbo, rbo);
  if (rbo == 0) {
    // The error is read before the next GL call, which could record one of its own.
    std::string message = take_gl_error_message(g);
    g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return std::unexpected(ErrorKind(ErrorKind::GeneralError, std::move(message)));
  }
  g.BindRenderbuffer(GL_RENDERBUFFER, rbo);
  // The storage format and the attachment point below hang on the same depth choice and must
  // change together. The size follows the texture because ES 2.0 demands attachments of equal
  // dimensions.
  g.RenderbufferStorage(GL_RENDERBUFFER, depth ? glx::DEPTH24_STENCIL8 : GL_STENCIL_INDEX8,
                        static_cast<GLsizei>(texture.info().width), static_cast<GLsizei>(texture.info().height));
  g.BindRenderbuffer(GL_RENDERBUFFER, 0);
  g.FramebufferRenderbuffer(GL_FRAMEBUFFER, depth ? glx::DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT,
                            GL_RENDERBUFFER, rbo);

  const GLenum status = g.CheckFramebufferStatus(GL_FRAMEBUFFER);
  // The status query applies to the bound framebuffer, so unbinding has to wait until after it.
  // Success and failure both leave framebuffer 0 bound, not the one that was bound before the
  // call.
  g.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    return std::unexpected(ErrorKind(ErrorKind::FramebufferError, framebuffer_status_message(status)));
  }
  return framebuffer;
}

// Leaves 0 in the source's names, so releasing the source afterwards deletes nothing.
Framebuffer::Framebuffer(Framebuffer&& other) noexcept
    : gl_(std::move(other.gl_)),
      fbo_(std::exchange(other.fbo_, 0)),
      depth_stencil_rbo_(std::exchange(other.depth_stencil_rbo_, 0)) {}

Framebuffer& Framebuffer::operator=(Framebuffer&& other) noexcept {
  if (this != &other) {
    // The old names must be deleted while gl_ still points to the context they came from. Without
    // the self-assignment test, this would destroy the very objects being kept.
    release();
    gl_ = std::move(other.gl_);
    fbo_ = std::exchange(other.fbo_, 0);
    depth_stencil_rbo_ = std::exchange(other.depth_stencil_rbo_, 0);
  }
  return *this;
}

void Framebuffer::release() {
  if (!gl_) return;
  if (fbo_ != 0) gl_->DeleteFramebuffers(1, &fbo_);
  if (depth_stencil_rbo_ != 0) gl_->DeleteRenderbuffers(1, &depth_stencil_rbo_);
  // Clearing the names makes a second release do nothing.
  fbo_ = 0;
  depth_stencil_rbo_ = 0;
}

}  // namespace plenvas::opengl
