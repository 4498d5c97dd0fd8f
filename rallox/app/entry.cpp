#include "app/entry.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace rallox {

void print_start_line() { fmt::print(stderr, "[rallox] starting, {}\u00d7{}\n", window_width, window_height); }

std::expected<hostrig_window::EventLoop, hostrig_window::Error> create_event_loop() {
  auto event_loop = hostrig_window::EventLoop::create();
  if (!event_loop) fmt::print(stderr, "[rallox] failed to create event loop: {}\n", event_loop.error().message);
  return event_loop;
}

hostrig_window::WindowAttributes window_attributes(bool fullscreen) {
  return {"Rallox", std::pair{window_width, window_height}, fullscreen};
}

GameWindows create_windows(hostrig_window::ActiveEventLoop& event_loop,
                           const hostrig_window::WindowAttributes& attributes) {
  GameWindows windows;
  auto data = hostrig_window::WindowData::new_wgpu(event_loop, attributes);
  if (!data) {
    fmt::print(stderr, "Failed to set up window: {}\n", data.error().message);
    event_loop.exit();
    return windows;
  }
  // The canvas's GPU back end cannot fail to be made, so there is no canvas failure to report.
  GameCanvas canvas{plenvas::WGPURenderer(data->device, data->queue)};
  // The surface's real size rather than the requested 1280 × 720: a window that opens fullscreen
  // may never report a resize, and canvas and surface must agree from the first frame.
  canvas.set_size(data->config.width, data->config.height, 1.0f);
  windows.insert(std::move(*data), std::move(canvas));
  return windows;
}

}  // namespace rallox
