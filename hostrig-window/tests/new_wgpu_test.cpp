// Window and GPU set-up on SDL's offscreen driver.

#include "hostrig_window/window_data.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hostrig_window {
namespace {

// gtest builds a new fixture for each test, so the event loop and attributes are never shared
// between tests. Each test edits its own copy of the instance descriptor and reads the outcome
// from what new_wgpu returns.
class NewWgpu : public ::testing::Test {
 protected:
  // Runs before the test body. A fatal assertion here makes gtest skip the body, so no test runs
  // without an event loop.
  void SetUp() override {
    auto created = EventLoop::create();
    ASSERT_TRUE(created) << created.error().message;
    // The loop sits in an optional because create can fail, and its result is only at hand once
    // SetUp runs.
    loop.emplace(std::move(*created));
  }

  static gpu::InstanceDescriptor window_instance() {
    gpu::InstanceDescriptor descriptor;
    descriptor.backend = gpu::Backend::Window;
    return descriptor;
  }

  const WindowAttributes attributes{"set-up", std::pair<std::uint32_t, std::uint32_t>{320, 200}, false};
  std::optional<EventLoop> loop;
  ActiveEventLoop active;
};

TEST_F(NewWgpu, ConfiguresTheSurfaceForTheWindow) {
  auto data = WindowData::new_wgpu(active, attributes, window_instance());
  ASSERT_TRUE(data) << data.error().message;
  EXPECT_EQ(data->config.width, 320u);
  EXPECT_EQ(data->config.height, 200u);
  EXPECT_FALSE(gpu::is_srgb(data->config.format));
  EXPECT_EQ(data->config.usage, gpu::Flags<gpu::TextureUsage>(gpu::TextureUsage::RenderAttachment));
  EXPECT_EQ(data->config.desired_maximum_frame_latency, 2u);
  // These are the fixed values that required_limits asks for, so the device was opened with the
  // program's needs.
  EXPECT_EQ(data->device.limits().max_uniform_buffer_binding_size, 16384u);
  EXPECT_EQ(data->device.limits().max_bind_groups, 4u);
  // SDL returns null for an id it does not know, so this shows that id() gives the SDL id of a
  // live window.
  EXPECT_NE(SDL_GetWindowFromID(data->window->id()), nullptr);

  auto frame = data->surface.get_current_texture();
  EXPECT_EQ(frame.status, gpu::SurfaceTextureStatus::Success);
  EXPECT_EQ(frame.texture.format(), data->config.format);
  // Checked last, so that an error raised while configuring the surface or acquiring the frame is
  // counted too.
  EXPECT_EQ(data->device.error_count(), 0u);
}

TEST_F(NewWgpu, SurfaceFormatIsTheFirstLinearOneOffered) {
  using F = gpu::TextureFormat;
  struct Case {
    std::vector<F> offered;
    std::optional<F> chosen;  // none: the set-up fails
  };
  const Case cases[] = {
      {{F::Rgba8UnormSrgb, F::Rgba8Unorm}, F::Rgba8Unorm},
      {{F::Bgra8UnormSrgb, F::Rgba8UnormSrgb}, F::Bgra8UnormSrgb},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto instance = window_instance();
    instance.surface_formats = c.offered;
    auto data = WindowData::new_wgpu(active, attributes, instance);
    // Two sRGB formats and no linear one still succeed, with the first offered, Bgra8UnormSrgb;
    // only an empty list fails.
    if (c.chosen) {
      ASSERT_TRUE(data) << data.error().message;
      EXPECT_EQ(data->config.format, *c.chosen);
    } else {
      ASSERT_FALSE(data);
      EXPECT_EQ(data.error().message, "surface is not supported by the adapter");
    }
  }
}

// An adapter weaker than the program's needs fails the device request; so does an adapter name
// that the adapter does not have.
TEST_F(NewWgpu, AdapterThatCannotServeFailsTheSetUp) {
  struct Case {
    std::string name;
    // A plain function pointer is enough because the lambdas capture nothing. emplace() starts
    // from default limits, so each case lowers a single one: 15 vertex attributes is one short of
    // the 16 required.
    void (*weaken)(gpu::InstanceDescriptor&);
    std::string message_part;
  };
  const Case cases[] = {
      {"8 KiB uniform bindings",
       [](gpu::InstanceDescriptor& d) { d.adapter_limit_cap.emplace().max_uniform_buffer_binding_size = 8192; },
       "max_uniform_buffer_binding_size"},
      {"3 bind groups", [](gpu::InstanceDescriptor& d) { d.adapter_limit_cap.emplace().max_bind_groups = 3; },
       "max_bind_groups"},
      {"15 vertex attributes",
       [](gpu::InstanceDescriptor& d) { d.adapter_limit_cap.emplace().max_vertex_attributes = 15; },
       "max_vertex_attributes"},
      {"another adapter's name", [](gpu::InstanceDescriptor& d) { d.adapter_name = "no such adapter"; },
       "no such adapter"},
  };
  for (const auto& c : cases) {
    auto instance = window_instance();
    c.weaken(instance);
    auto data = WindowData::new_wgpu(active, attributes, instance);
    ASSERT_FALSE(data) << c.name;
    // Only a part of the message is compared: the name of the limit or adapter that caused the
    // failure.
    EXPECT_NE(data.error().message.find(c.message_part), std::string::npos) << data.error().message;
  }
}

TEST_F(NewWgpu, SurfaceFailureIsTheGpuLayersError) {
  auto instance = window_instance();
  instance.backend = gpu::Backend::Headless;  // surfaces need the window back end
  auto data = WindowData::new_wgpu(active, attributes, instance);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().message, "surfaces need the window back end");
}

}  // namespace
}  // namespace hostrig_window
