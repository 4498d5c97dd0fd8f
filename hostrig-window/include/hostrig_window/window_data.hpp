#pragma once
// One window and everything needed to draw into it with the GPU: the per-window bundle of the
// shell. Generic over the GPU types so that the shell's tests can use GPU objects of their own.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <utility>

#include "gpu/gpu.hpp"

#include "hostrig_window/event_loop.hpp"
#include "hostrig_window/fwd.hpp"

namespace hostrig_window {

// The GPU types of the bundle: the project's gpu layer and the facility's window.
struct GpuTypes {
  using Device = gpu::Device;
  using Queue = gpu::Queue;
  using Surface = gpu::Surface;
  using Window = hostrig_window::Window;
};

template <class Gpu>
struct BasicWindowData {
  typename Gpu::Device device;
  typename Gpu::Queue queue;
  // As last applied to the surface; its format is the format of whatever draws onto the surface.
  gpu::SurfaceConfiguration config;
  typename Gpu::Surface surface;
  std::shared_ptr<typename Gpu::Window> window;

  BasicWindowData(typename Gpu::Device device, typename Gpu::Queue queue, gpu::SurfaceConfiguration config,
                  typename Gpu::Surface surface, std::shared_ptr<typename Gpu::Window> window)
      : device(std::move(device)),
        queue(std::move(queue)),
        config(std::move(config)),
        surface(std::move(surface)),
        window(std::move(window)) {}
  BasicWindowData(BasicWindowData&&) noexcept = default;
  BasicWindowData& operator=(BasicWindowData&&) noexcept = default;

  // Released in declaration order, unlike C++'s own member order: the device first and the window
  // last, so that nothing that draws into the window outlives it.
  ~BasicWindowData() {
    device = {};
    queue = {};
    config = {};
    surface = {};
    window.reset();
  }

  // Creates the window and its GPU bundle (the set-up steps are in window_data.cpp).
  static std::expected<BasicWindowData, Error> new_wgpu(ActiveEventLoop& event_loop,
                                                        const WindowAttributes& attributes);
  // The same with the GPU instance's settings given instead of read from the environment.
  static std::expected<BasicWindowData, Error> new_wgpu(ActiveEventLoop& event_loop, const WindowAttributes& attributes,
                                                        const gpu::InstanceDescriptor& instance);

  // Applies a new inner size to the configuration (each side at least 1) and configures the
  // surface with it again.
  void reconfigure(std::uint32_t width, std::uint32_t height) {
    config.width = std::max<std::uint32_t>(width, 1);
    config.height = std::max<std::uint32_t>(height, 1);
    surface.configure(device, config);
  }
};

// WindowData (named in fwd.hpp) is the bundle over the project's GPU layer; its set-up is here.
template <>
std::expected<WindowData, Error> WindowData::new_wgpu(ActiveEventLoop& event_loop, const WindowAttributes& attributes);
template <>
std::expected<WindowData, Error> WindowData::new_wgpu(ActiveEventLoop& event_loop, const WindowAttributes& attributes,
                                                      const gpu::InstanceDescriptor& instance);

// The device limits the program asks for: conservative limits of WebGL2-class hardware (no
// storage buffers, storage textures or compute anywhere), with the adapter's own maximum
// texture sizes.
gpu::Limits required_limits(const gpu::Limits& adapter);

// The first listed format that is not sRGB; the first listed one when all are.
gpu::TextureFormat first_linear_format(std::span<const gpu::TextureFormat> formats);

}  // namespace hostrig_window
