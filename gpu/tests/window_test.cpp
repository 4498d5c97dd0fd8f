// A real window through SDL (the offscreen video driver in tests): configure, acquire, draw,
// present, and read back what the window shows.

#include "gpu/gpu.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks a gpu surface bound to a real SDL window, from configuration through to the pixels the
// window shows. The fixture builds a chain in which each step needs the one before: SDL video,
// window, instance, surface, adapter, device. Tests configure the surface before they acquire a
// frame, then fill the frame by a clearing pass or a texture write, present it and compare the
// bytes read back. Teardown drops the surface, device and adapter while the window still exists,
// except where a test destroys the window itself.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 0 keeps a driver already set in the environment, so the tests can be run on
    // another one. SDL reads the variable when video starts, so it must be set first.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // A skip here leaves SetUp at once and the test body does not run, but TearDown still does,
    // with window still null.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    gpu::prepare_window_attributes();
    window = SDL_CreateWindow("gpu test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gpu::InstanceDescriptor descriptor;
    descriptor.backend = gpu::Backend::Window;
    descriptor.validation = true;
    auto created = gpu::Instance::create(descriptor);
    ASSERT_TRUE(created) << created.error().message;
    instance = *created;
    auto made = instance.create_surface(window);
    ASSERT_TRUE(made) << made.error().message;
    surface = *made;
    // The surface is passed in so that the adapter is chosen for it, which is why the surface is
    // made first.
    auto found = instance.request_adapter({gpu::PowerPreference::None, &surface});
    ASSERT_TRUE(found) << found.error().message;
    adapter = *found;
    auto device_made = adapter.request_device({});
    ASSERT_TRUE(device_made) << device_made.error().message;
    device = *device_made;
  }

  void TearDown() override {
    surface = {};
    device = {};
    adapter = {};
    // Null when SetUp stopped before creating the window, or when a test has already destroyed it.
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The sides differ, so code that swaps width and height fails the size and corner checks.
  static constexpr int width = 64, height = 48;
  SDL_Window* window = nullptr;
  gpu::Instance instance;
  gpu::Surface surface;
  gpu::Adapter adapter;
  gpu::Device device;
};

// The default configuration is expected to follow the capability lists: their first format and
// first present mode.
TEST_F(Window, SurfaceOffersLinearAndSrgbFormats) {
  EXPECT_TRUE(adapter.is_surface_supported(surface));
  auto caps = surface.get_capabilities(adapter);
  ASSERT_FALSE(caps.formats.empty());
  EXPECT_NE(std::find(caps.formats.begin(), caps.formats.end(), gpu::TextureFormat::Bgra8Unorm), caps.formats.end());
  auto config = surface.get_default_config(adapter, width, height);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->format, caps.formats.front());
  EXPECT_EQ(config->present_mode, caps.present_modes.front());
  EXPECT_EQ(config->width, std::uint32_t{width});
}

// Three frames, each cleared to its own colour, presented and read back from the window: each
// present replaces what the window shows.
TEST_F(Window, ThreeFramesArePresentedAsDrawn) {
  auto config = surface.get_default_config(adapter, width, height);
  ASSERT_TRUE(config);
  config->format = gpu::TextureFormat::Bgra8Unorm;
  surface.configure(device, *config);
  const gpu::Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  auto queue = device.queue();
  for (const auto& colour : colours) {
    auto frame = surface.get_current_texture();
    ASSERT_EQ(frame.status, gpu::SurfaceTextureStatus::Success);
    ASSERT_EQ(frame.texture.width(), std::uint32_t{width});
    auto encoder = device.create_command_encoder();
    gpu::RenderPassDescriptor pass;
    // The pass draws nothing: Clear fills the frame with the colour and Store keeps it for
    // present.
    pass.color_attachments = {{frame.texture.create_view(), gpu::LoadOp::Clear, colour, gpu::StoreOp::Store}};
    encoder.begin_render_pass(pass).end();
    queue.submit({encoder.finish()});
    surface.present();
    auto shown = surface.read_window_rgba();
    ASSERT_EQ(shown.size(), std::size_t{width} * height * 4);
    auto at = [&](int x, int y) {
      // Rows are tightly packed, four bytes a pixel: at(63, 47) starts at (47 * 64 + 63) * 4 =
      // 12284, the last pixel of 12288 bytes.
      const std::size_t i = (std::size_t(y) * width + x) * 4;
      return std::array<int, 4>{shown[i], shown[i + 1], shown[i + 2], shown[i + 3]};
    };
    // Red comes first here although the surface is Bgra8Unorm, because the read-back is in RGBA
    // order. The cast truncates, which is exact only because the channels are 0 or 1.
    const std::array<int, 4> expected = {int(colour.r * 255), int(colour.g * 255), int(colour.b * 255), 255};
    EXPECT_EQ(at(0, 0), expected);
    EXPECT_EQ(at(width - 1, height - 1), expected);
  }
  EXPECT_EQ(device.error_count(), 0u);
}

// Row 0 of the surface texture is the window's top row.
TEST_F(Window, PresentKeepsTheTopRowOnTop) {
  auto config = surface.get_default_config(adapter, width, height);
  ASSERT_TRUE(config);
  config->format = gpu::TextureFormat::Rgba8Unorm;
  // CopyDst is needed because write_texture fills the frame directly, without a render pass.
  config->usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst;
  surface.configure(device, *config);
  auto frame = surface.get_current_texture();
  ASSERT_EQ(frame.status, gpu::SurfaceTextureStatus::Success);
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);
  for (int x = 0; x < width; ++x) {
    pixels[std::size_t(x) * 4 + 0] = 255;  // top row red
    pixels[std::size_t(x) * 4 + 3] = 255;
  }
  device.queue().write_texture({frame.texture, 0, {}}, pixels, {0, width * 4, std::nullopt},
                               {std::uint32_t{width}, std::uint32_t{height}, 1});
  surface.present();
  auto shown = surface.read_window_rgba();
  EXPECT_EQ(shown[0], 255);
  EXPECT_EQ(shown[3], 255);
  // Byte 47 * 64 * 4 = 12032 starts the bottom row; a vertically flipped present would put the red
  // there.
  const std::size_t last_row = std::size_t{height - 1} * width * 4;
  EXPECT_EQ(shown[last_row], 0);
  EXPECT_EQ(device.error_count(), 0u);
}

// A size mismatch is reported through the frame's status and does not count as a device error;
// configuring again with the new size clears it.
TEST_F(Window, ResizedWindowMakesTheSurfaceOutdated) {
  auto config = surface.get_default_config(adapter, width, height);
  ASSERT_TRUE(config);
  surface.configure(device, *config);
  SDL_SetWindowSize(window, width * 2, height);
  int w = 0, h = 0;
  // Asks for the size actually in effect, since a driver may ignore the request.
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w != width * 2) GTEST_SKIP() << "this video driver does not resize";
  EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceTextureStatus::Outdated);
  config->width = static_cast<std::uint32_t>(w);
  surface.configure(device, *config);
  EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceTextureStatus::Success);
  EXPECT_EQ(device.error_count(), 0u);
}

// An sRGB surface shows the encoded bytes: clearing to linear 0.5 shows 188.
TEST_F(Window, SrgbSurfaceShowsEncodedValues) {
  auto config = surface.get_default_config(adapter, width, height);
  ASSERT_TRUE(config);
  // The test keeps the default format, so it first makes sure that this is an sRGB one.
  ASSERT_TRUE(gpu::is_srgb(config->format));
  surface.configure(device, *config);
  auto frame = surface.get_current_texture();
  ASSERT_EQ(frame.status, gpu::SurfaceTextureStatus::Success);
  auto encoder = device.create_command_encoder();
  gpu::RenderPassDescriptor pass;
  pass.color_attachments = {{frame.texture.create_view(), gpu::LoadOp::Clear, {0.5, 0.5, 0.5, 1}, gpu::StoreOp::Store}};
  encoder.begin_render_pass(pass).end();
  device.queue().submit({encoder.finish()});
  surface.present();
  auto shown = surface.read_window_rgba();
  ASSERT_FALSE(shown.empty());
  // 1.055 * 0.5^(1/2.4) - 0.055 is about 0.735, and times 255 about 187.5; the tolerance of 1
  // allows either rounding.
  EXPECT_NEAR(shown[0], 188, 1);
  EXPECT_EQ(device.error_count(), 0u);
}

// Objects may outlive their window: dropping them is harmless and the surface reports it lost.
TEST_F(Window, ObjectsOutliveTheirWindow) {
  auto config = surface.get_default_config(adapter, width, height);
  ASSERT_TRUE(config);
  surface.configure(device, *config);
  gpu::TextureDescriptor d;
  d.size = {4, 4, 1};
  d.usage = gpu::TextureUsage::TextureBinding;
  auto texture = device.create_texture(d);
  SDL_DestroyWindow(window);
  // Keeps TearDown from destroying the window a second time.
  window = nullptr;
  EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceTextureStatus::Lost);
  texture = {};
  surface = {};
  device = {};
  adapter = {};
}

// An instance told to offer other surface formats offers exactly those; with none there is no
// default configuration.
TEST_F(Window, InstanceChoosesTheOfferedSurfaceFormats) {
  const std::vector<std::vector<gpu::TextureFormat>> offers = {
      {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Bgra8Unorm},
      {},
  };
  for (const auto& offer : offers) {
    gpu::InstanceDescriptor descriptor;
    descriptor.backend = gpu::Backend::Window;
    descriptor.surface_formats = offer;
    // The instance is a temporary that ends with this statement, so the surface is used below
    // without it.
    auto restricted = gpu::Instance::create(descriptor)->create_surface(window);
    ASSERT_TRUE(restricted);
    // Vector equality also checks the order, on which the default format depends.
    EXPECT_EQ(restricted->get_capabilities(adapter).formats, offer);
    auto config = restricted->get_default_config(adapter, width, height);
    EXPECT_EQ(config.has_value(), !offer.empty());
    if (config) {
      EXPECT_EQ(config->format, offer.front());
    }
  }
}

}  // namespace
