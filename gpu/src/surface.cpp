// Window surfaces: the surface texture is an ordinary texture; present blits it to the window.

#include "state.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace gpu {

namespace {

// Comparing the back end alone would not do: an adapter made for a second window also has the
// window back end, and the pointer comparison is what turns it away.
bool adapter_draws_into(const detail::AdapterState& adapter, const detail::SurfaceState& surface) {
  return adapter.context->backend == Backend::Window && adapter.context->window == surface.window;
}

}  // namespace

// The null test has to come before SDL is asked for the window's flags. The surface keeps the bare
// pointer and hands it to SDL in later calls, so the window must outlive the surface.
std::expected<Surface, Error> Instance::create_surface(SDL_Window* window) const {
  if (state_->descriptor.backend != Backend::Window) return std::unexpected(Error{"surfaces need the window back end"});
  if (window == nullptr) return std::unexpected(Error{"no window to make a surface for"});
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0)
    return std::unexpected(Error{"the window was not created for OpenGL"});
  Surface surface;
  surface.state_ = std::make_shared<detail::SurfaceState>();
  surface.state_->window = window;
  surface.state_->offered_formats = state_->descriptor.surface_formats;
  return surface;
}

bool Adapter::is_surface_supported(const Surface& surface) const {
  return surface.state_ && adapter_draws_into(*state_, *surface.state_);
}

// An adapter that cannot draw into this surface gets empty lists, which get_default_config turns
// into nullopt.
SurfaceCapabilities Surface::get_capabilities(const Adapter& adapter) const {
  SurfaceCapabilities c;
  if (!adapter.is_surface_supported(*this)) return c;
  // GL only ever shows the bytes of the blitted texture, so every listed format works; sRGB ones
  // first, as platforms tend to prefer them.
  c.formats = {TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm, TextureFormat::Rgba8UnormSrgb,
               TextureFormat::Rgba8Unorm};
  // A list set on the instance replaces the built-in one outright, even when it is empty;
  // get_default_config then returns nullopt.
  if (state_->offered_formats) c.formats = *state_->offered_formats;
  c.present_modes = {PresentMode::Fifo, PresentMode::Immediate};
  c.alpha_modes = {CompositeAlphaMode::Opaque};
  c.usages = Flags<TextureUsage>(TextureUsage::RenderAttachment) | TextureUsage::CopySrc | TextureUsage::CopyDst |
             TextureUsage::TextureBinding;
  return c;
}

std::optional<SurfaceConfiguration> Surface::get_default_config(const Adapter& adapter, std::uint32_t width,
                                                                std::uint32_t height) const {
  const SurfaceCapabilities c = get_capabilities(adapter);
  if (c.formats.empty() || c.present_modes.empty()) return std::nullopt;
  SurfaceConfiguration config;
  config.usage = TextureUsage::RenderAttachment;
  config.format = c.formats.front();
  config.width = width;
  config.height = height;
  config.present_mode = c.present_modes.front();
  config.alpha_mode = CompositeAlphaMode::Auto;
  config.desired_maximum_frame_latency = 2;
  return config;
}

// The checks return before a field of the surface changes, so a refused call leaves the earlier
// configuration and texture in use.
void Surface::configure(const Device& device, const SurfaceConfiguration& config) {
  auto& s = *state_;
  auto& d = *device.state_;
  if (d.context->backend != Backend::Window || d.context->window != s.window)
    return d.invalid("configure: the device cannot draw into this surface");
  if (config.width == 0 || config.height == 0 || config.width > d.limits.max_texture_dimension_2d ||
      config.height > d.limits.max_texture_dimension_2d)
    return d.invalid("configure: size {}x{} is outside 1..{}", config.width, config.height,
                     d.limits.max_texture_dimension_2d);
  if (is_depth_stencil(config.format) || config.format == TextureFormat::R8Unorm ||
      config.format == TextureFormat::Undefined)
    return d.invalid("configure: {} is not a surface format", format_name(config.format));
  if (!config.usage.contains(TextureUsage::RenderAttachment))
    return d.invalid("configure: a surface texture needs render-attachment usage");
  if (config.alpha_mode != CompositeAlphaMode::Auto && config.alpha_mode != CompositeAlphaMode::Opaque)
    return d.invalid("configure: unsupported alpha mode");
  s.device = device.state_;
  s.config = config;
  // A texture taken before this call no longer counts, because it is replaced below: present needs
  // a new get_current_texture first.
  s.acquired = false;
  TextureDescriptor descriptor;
  descriptor.label = "surface";
  descriptor.size = {config.width, config.height, 1};
  descriptor.format = config.format;
  // The blit of present reads the texture; screenshots read it back.
  descriptor.usage = config.usage | TextureUsage::CopySrc;
  Device owner = device;
  s.texture = owner.create_texture(descriptor);
  // SDL sets the swap interval of the current context, so the device's context is made current
  // first.
  d.context->use();
  SDL_GL_SetSwapInterval(config.present_mode == PresentMode::Fifo ? 1 : 0);
}

// Hands out the one texture made by configure, so the pixels of the last frame are still in it. A
// surface without a configuration, or whose context cannot be made current, is Lost.
SurfaceTexture Surface::get_current_texture() {
  auto& s = *state_;
  SurfaceTexture result;
  if (!s.device || !s.texture || !s.device->context->use()) {
    result.status = SurfaceTextureStatus::Lost;
    return result;
  }
  if ((SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED) != 0) {
    result.status = SurfaceTextureStatus::Occluded;
    return result;
  }
  int width = 0, height = 0;
  // The drawable size is in pixels, which can differ from the window size on high-density
  // displays. After a resize from 800x600 to 900x600 the result stays Outdated until configure is
  // called with the new size.
  SDL_GL_GetDrawableSize(s.window, &width, &height);
  if (static_cast<std::uint32_t>(width) != s.config.width || static_cast<std::uint32_t>(height) != s.config.height) {
    result.status = SurfaceTextureStatus::Outdated;
    return result;
  }
  s.acquired = true;
  result.texture = s.texture;
  result.status = SurfaceTextureStatus::Success;
  return result;
}

// Pairs with get_current_texture: one successful acquire allows one present. The flag is cleared
// before the context is made current, so a frame that fails there is dropped and must be acquired
// again.
void Surface::present() {
  auto& s = *state_;
  if (!s.device) return;
  if (!s.acquired) return s.device->invalid("present without an acquired surface texture");
  s.acquired = false;
  auto& context = *s.device->context;
  if (!context.use()) return;
  int width = 0, height = 0;
  // The size is asked for again because the window may have been resized since the acquire; the
  // blit then stretches the configured size to the present one.
  SDL_GL_GetDrawableSize(s.window, &width, &height);
  context.attach_scratch(*s.texture.state_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, context.scratch_framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  // Copy the stored bytes as they are: an sRGB surface texture already holds encoded values.
  glDisable(GL_FRAMEBUFFER_SRGB);
  const auto w = static_cast<GLint>(s.config.width), h = static_cast<GLint>(s.config.height);
  // Texture row 0 is the top; the window's row 0 is the bottom.
  glBlitFramebuffer(0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // This switch is context state, so it is turned back on for the drawing that follows; left off,
  // later sRGB targets would store linear values.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  s.device->check_gl("present");
  SDL_GL_SwapWindow(s.window);
}

// Reads the back buffer and returns it with the top row first, or returns nothing when the surface
// has no device or its context cannot be used.
std::vector<std::uint8_t> Surface::read_window_rgba() const {
  auto& s = *state_;
  if (!s.device || !s.device->context->use()) return {};
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(s.window, &width, &height);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  const auto h = static_cast<std::size_t>(std::max(height, 0));
  std::vector<std::uint8_t> bottom_up(w * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // Four bytes a pixel make each row a multiple of 4, so GL's default pack alignment adds no
  // padding.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<std::uint8_t> top_down(bottom_up.size());
  // GL returns the bottom row first. With h = 3, output row 0 comes from row 2 and output row 2
  // from row 0.
  for (std::size_t row = 0; row < h; ++row)
    std::copy_n(bottom_up.data() + (h - 1 - row) * w * 4, w * 4, top_down.data() + row * w * 4);
  return top_down;
}

}  // namespace gpu
