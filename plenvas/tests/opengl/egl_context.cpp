/*
 * Brings up an OpenGL ES 2.0 context with no window or surface behind it, and builds a framebuffer
 * object to draw into in place of a screen. Creation runs in a fixed order: display, API, context,
 * make current, GL entry points. A step that fails writes its reason to `error` and returns null.
 * An OffscreenScreen makes its GL calls through a referenced GlContext, so it has to be built and
 * destroyed while that context is alive and current.
 */
#include "egl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <fmt/format.h>

namespace plenvas::opengl::testing {

std::unique_ptr<EglContext> EglContext::make_gles2(std::string& error) {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) {
    error = "no eglGetPlatformDisplayEXT";
    return nullptr;
  }
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    error = fmt::format("eglInitialize failed: 0x{:x}", eglGetError());
    return nullptr;
  }
  // The bound API decides which kind of context eglCreateContext makes, so this has to come first.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error = "eglBindAPI(EGL_OPENGL_ES_API) failed";
    return nullptr;
  }
  const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attribs);
  if (context == EGL_NO_CONTEXT) {
    error = fmt::format("eglCreateContext failed: 0x{:x}", eglGetError());
    return nullptr;
  }
  // With no surface attached there is no usable default framebuffer; drawing has to go to a
  // framebuffer object.
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    eglDestroyContext(display, context);
    error = fmt::format("eglMakeCurrent failed: 0x{:x}", eglGetError());
    return nullptr;
  }
  auto gl = GlContext::load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, true);
  if (!gl) {
    // A context that is still current is only marked for deletion, so it is released first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    error = gl.error().detail();
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<EglContext> result(new EglContext());
  result->display_ = display;
  result->context_ = context;
  result->gl_ = *gl;
  return result;
}

EglContext::~EglContext() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
}

OffscreenScreen::OffscreenScreen(const GlContext& gl, int width, int height) : gl_(gl) {
  gl.GenTextures(1, &texture_);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Null data allocates storage with undefined contents; the clear at the end of the constructor
  // gives colour and stencil their zero start.
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.GenRenderbuffers(1, &stencil_);
  gl.BindRenderbuffer(GL_RENDERBUFFER, stencil_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  gl.GenFramebuffers(1, &fbo_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
  complete_ = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

OffscreenScreen::~OffscreenScreen() {
  gl_.DeleteRenderbuffers(1, &stencil_);
  gl_.DeleteTextures(1, &texture_);
}

}  // namespace plenvas::opengl::testing
