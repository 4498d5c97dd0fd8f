/*
 * Checks the window bundle and its two helper functions on plain values and fake GPU objects, so
 * no real window or device is needed. The parts made by make_data share one log, which shows the
 * order of their release, while the fake surface keeps each configuration it is given. The format
 * and limit tests call the free functions directly.
 */
#include "hostrig_window/window_data.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_gpu.hpp"

namespace hostrig_window {
namespace {

using namespace testing;

// The temporaries built here are moved into the bundle, and a moved-from Released has no log, so
// they write nothing when they go.
BasicWindowData<FakeGpu> make_data(std::shared_ptr<Log> log) {
  return BasicWindowData<FakeGpu>(FakeDevice{{"device", log}}, FakeQueue{{"queue", log}}, {},
                                  FakeSurface{{"surface", log}, {}},
                                  std::make_shared<FakeWindow>(FakeWindow{7, {"window", log}}));
}

// The window goes last, after everything that draws into it; a moved bundle releases nothing
// twice.
TEST(WindowData, ReleasesDeviceQueueSurfaceThenWindow) {
  auto log = std::make_shared<Log>();
  {
    auto data = make_data(log);
    auto moved = std::move(data);
    // Both bundles are still alive here, so an entry would mean that the move itself released
    // something.
    EXPECT_TRUE(log->empty());
  }
  // Comparing the whole log checks the order and also that the emptied bundle added no second
  // entries.
  EXPECT_EQ(*log, (Log{"device", "queue", "surface", "window"}));
}

TEST(WindowData, ReconfigureKeepsEverySideAtLeastOne) {
  struct Case {
    std::uint32_t width, height, configured_width, configured_height;
  };
  const Case cases[] = {{0, 0, 1, 1}, {0, 720, 1, 720}, {1920, 0, 1920, 1}, {1920, 1080, 1920, 1080}};
  for (const auto& c : cases) {
    auto data = make_data(std::make_shared<Log>());
    data.config.format = gpu::TextureFormat::Rgba8Unorm;
    data.reconfigure(c.width, c.height);
    // One reconfigure must reach the surface exactly once.
    ASSERT_EQ(data.surface.configured.size(), 1u);
    const auto& applied = data.surface.configured[0];
    EXPECT_EQ(applied.width, c.configured_width);
    EXPECT_EQ(applied.height, c.configured_height);
    EXPECT_EQ(applied.format, gpu::TextureFormat::Rgba8Unorm);
    // The stored configuration must follow the size applied to the surface: a width of 0 is kept
    // as 1 in both.
    EXPECT_EQ(data.config.width, c.configured_width);
  }
}

TEST(WindowData, SurfaceFormatIsTheFirstLinearOne) {
  using F = gpu::TextureFormat;
  struct Case {
    std::vector<F> offered;
    F chosen;
  };
  const Case cases[] = {
      {{F::Bgra8UnormSrgb, F::Bgra8Unorm, F::Rgba8UnormSrgb}, F::Bgra8Unorm},
      {{F::Rgba8Unorm, F::Bgra8Unorm}, F::Rgba8Unorm},
      {{F::Rgba8UnormSrgb, F::Bgra8UnormSrgb}, F::Rgba8UnormSrgb},
  };
  for (const auto& c : cases) EXPECT_EQ(first_linear_format(c.offered), c.chosen);
}

TEST(WindowData, RequiredLimitsTakeOnlyTheTextureSizesFromTheAdapter) {
  // Each limit set here is above what the program needs, so a value copied by mistake shows: 8
  // bind groups must come out as 4.
  gpu::Limits adapter;
  adapter.max_texture_dimension_1d = 16384;
  adapter.max_texture_dimension_2d = 16384;
  adapter.max_texture_dimension_3d = 4096;
  adapter.max_uniform_buffer_binding_size = 65536;
  adapter.max_bind_groups = 8;
  adapter.max_vertex_attributes = 32;
  const gpu::Limits required = required_limits(adapter);
  EXPECT_EQ(required.max_texture_dimension_1d, 16384u);
  EXPECT_EQ(required.max_texture_dimension_2d, 16384u);
  EXPECT_EQ(required.max_texture_dimension_3d, 4096u);
  EXPECT_EQ(required.max_uniform_buffer_binding_size, 16384u);
  EXPECT_EQ(required.max_bind_groups, 4u);
  EXPECT_EQ(required.max_vertex_attributes, 16u);
  EXPECT_EQ(required.max_storage_buffers_per_shader_stage, 0u);
  EXPECT_EQ(required.max_buffer_size, 268'435'456u);
}

}  // namespace
}  // namespace hostrig_window
