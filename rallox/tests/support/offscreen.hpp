#pragma once

// Drawing without a window: a headless GPU device (EGL surfaceless, through the gpu layer), a
// canvas on the GPU back end and the texture it draws into, read back as RGBA pictures. Tests,
// screenshot tools and benchmarks share it.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/wgpu.hpp"

namespace rallox::offscreen {

// Rows from the top, four bytes per pixel (R, G, B, A).
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const;
};

class OffscreenCanvas {
 public:
  using Canvas = plenvas::Canvas<plenvas::WGPURenderer>;

  // Fails with the gpu layer's message when there is no headless device.
  static std::expected<OffscreenCanvas, std::string> create(std::uint32_t width, std::uint32_t height);

  // Sized to the target, device pixel ratio 1.
  Canvas& canvas() { return *canvas_; }

  // Turns the recorded frame into a GPU command buffer for the target, unsubmitted; none for an
  // empty frame.
  std::optional<gpu::CommandBuffer> flush();
  // Flushes and submits the frame.
  void submit();
  // The target as the work submitted so far left it.
  Picture read();
  // submit, then read.
  Picture render();

  // What the last submitted frame cost the back end (draw calls, bytes uploaded).
  const plenvas::WGPUFrameStats& last_frame_stats() const { return canvas_->renderer().last_frame_stats(); }
  // Misuse the gpu layer counted since the device was made.
  std::uint64_t gpu_error_count() const { return device_.error_count(); }

  std::uint32_t width() const { return target_.width(); }
  std::uint32_t height() const { return target_.height(); }

  // The device, its queue and the target, for passes that draw after the canvas.
  const gpu::Device& device() const { return device_; }
  gpu::Queue& queue() { return queue_; }
  const gpu::Texture& target() const { return target_; }

 private:
  OffscreenCanvas() = default;

  gpu::Device device_;
  gpu::Queue queue_;
  gpu::Texture target_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace rallox::offscreen
