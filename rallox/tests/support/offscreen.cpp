/*
 * Sets up a canvas that draws into a texture, and copies that texture back into memory. Creation
 * goes from instance to adapter to device and stops at the first that fails, passing its message
 * on. Drawing reaches the texture only once flush has made a command buffer and submit has queued
 * it, so read must come after submit.
 */
#include "offscreen.hpp"

#include <utility>

namespace rallox::offscreen {

std::array<int, 4> Picture::at(std::uint32_t x, std::uint32_t y) const {
  // x and y must lie inside the picture. With a width of 10, pixel (3, 2) starts at byte (2 * 10 +
  // 3) * 4 = 92.
  const std::size_t i = (std::size_t{y} * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::expected<OffscreenCanvas, std::string> OffscreenCanvas::create(std::uint32_t width, std::uint32_t height) {
  gpu::InstanceDescriptor descriptor = gpu::InstanceDescriptor::from_environment(gpu::Backend::Headless);
  // Set again so that the environment cannot choose another back end.
  descriptor.backend = gpu::Backend::Headless;
  auto instance = gpu::Instance::create(descriptor);
  if (!instance) return std::unexpected(instance.error().message);
  auto adapter = instance->request_adapter({});
  if (!adapter) return std::unexpected(adapter.error().message);
  auto device = adapter->request_device({});
  if (!device) return std::unexpected(device.error().message);

  OffscreenCanvas offscreen;
  offscreen.device_ = *device;
  offscreen.queue_ = offscreen.device_.queue();
  gpu::TextureDescriptor target;
  target.label = "offscreen target";
  target.size = {width, height, 1};
  target.format = gpu::TextureFormat::Rgba8Unorm;
  target.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
  offscreen.target_ = offscreen.device_.create_texture(target);
  offscreen.canvas_ = std::make_unique<Canvas>(plenvas::WGPURenderer(offscreen.device_, offscreen.queue_));
  offscreen.canvas_->set_size(width, height, 1.0f);
  return offscreen;
}

std::optional<gpu::CommandBuffer> OffscreenCanvas::flush() { return canvas_->flush_to_output(target_); }

void OffscreenCanvas::submit() {
  if (auto buffer = flush()) queue_.submit({*buffer});
}

Picture OffscreenCanvas::read() { return {target_.width(), target_.height(), queue_.read_rgba(target_)}; }

Picture OffscreenCanvas::render() {
  submit();
  return read();
}

}  // namespace rallox::offscreen
