// Presenting a frame with fake GPU objects and a canvas that draws nothing: which frames are
// shown, which are dropped, the tint of each scene and weather, and that dropped frames leave
// nothing behind in the canvas.

#include "app/present.hpp"

#include "basis/allocation_counter.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "look/fonts.hpp"

namespace rallox {
namespace {

using game::Scene;
using gpu::SurfaceTextureStatus;
using rallox_profile::Weather;

struct FakeDevice {};

struct FakeQueue {
  std::vector<std::size_t> submitted;  // the command count of each frame the canvas handed over
  void submit(std::vector<std::size_t> buffers) { submitted.insert(submitted.end(), buffers.begin(), buffers.end()); }
};

struct FakeSurface {
  std::deque<SurfaceTextureStatus> statuses;  // what the next acquisitions give; then success
  std::vector<gpu::SurfaceConfiguration> configured;
  int presented = 0;

  struct Frame {
    plenvas::Void::Output texture;
    SurfaceTextureStatus status;
  };
  Frame get_current_texture() {
    SurfaceTextureStatus status = SurfaceTextureStatus::Success;
    if (!statuses.empty()) {
      status = statuses.front();
      statuses.pop_front();
    }
    return {{}, status};
  }
  void configure(const FakeDevice&, const gpu::SurfaceConfiguration& config) { configured.push_back(config); }
  void present() { ++presented; }
};

struct FakeData {
  FakeDevice device;
  FakeQueue queue;
  gpu::SurfaceConfiguration config;
  FakeSurface surface;
};

struct PassRun {
  std::array<float, 4> tint;
  float grain;
  float vignette;
};

struct FakePass {
  static inline int made = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scene_sizes;
  std::vector<PassRun> runs;

  FakePass(const FakeDevice&, gpu::TextureFormat) { ++made; }
  plenvas::Void::Output scene_texture(const FakeDevice&, gpu::TextureFormat, std::uint32_t w, std::uint32_t h) {
    scene_sizes.emplace_back(w, h);
    return {};
  }
  void run(const FakeDevice&, FakeQueue&, const plenvas::Void::Output&, std::array<float, 4> tint, float grain,
           float vignette) {
    runs.push_back({tint, grain, vignette});
  }
};

using Canvas = plenvas::Canvas<plenvas::Void>;
using Cell = ExclusiveCell<std::optional<FakePass>>;

struct Frames {
  Canvas canvas{plenvas::Void{}};
  FakeData data;
  Cell cell;

  Frames() {
    data.config.width = 640;
    data.config.height = 360;
    data.config.format = gpu::TextureFormat::Bgra8Unorm;
    canvas.set_size(640, 360, 1.0f);
  }
  void draw_and_present(Scene scene = Scene::Menu, Weather weather = Weather::Day) {
    canvas.clear_rect({0, 0}, {640, 360}, {0.1f, 0.2f, 0.3f, 1.0f});
    present_frame(cell, scene, weather, canvas, data);
  }
  const FakePass& pass() { return **cell.borrow(); }
};

// An outdated surface is configured again with the stored configuration and that one frame is
// dropped; a suboptimal one is drawn and shown like a good one.
TEST(Present, OutdatedSurfaceSkipsExactlyThatFrame) {
  Frames frames;
  frames.data.surface.statuses = {SurfaceTextureStatus::Outdated, SurfaceTextureStatus::Success,
                                  SurfaceTextureStatus::Suboptimal};
  frames.draw_and_present();
  ASSERT_EQ(frames.data.surface.configured.size(), 1u);
  EXPECT_EQ(frames.data.surface.configured[0].width, 640u);
  EXPECT_EQ(frames.data.surface.presented, 0);
  EXPECT_TRUE(frames.data.queue.submitted.empty());
  EXPECT_TRUE(frames.canvas.commands().empty());

  frames.draw_and_present();
  frames.draw_and_present();
  EXPECT_EQ(frames.data.surface.presented, 2);
  EXPECT_EQ(frames.data.surface.configured.size(), 1u);
  // Each shown frame holds only its own clear: the dropped frame's commands did not carry over
  // (the first shown frame also holds the size command recorded before any frame).
  EXPECT_EQ(frames.data.queue.submitted, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(frames.pass().runs.size(), 2u);
  EXPECT_EQ(frames.pass().scene_sizes.back(), (std::pair<std::uint32_t, std::uint32_t>{640, 360}));
}

TEST(Present, HiddenTimedOutOrLostSurfaceDropsTheFrameSilently) {
  for (auto status : {SurfaceTextureStatus::Timeout, SurfaceTextureStatus::Occluded, SurfaceTextureStatus::Lost}) {
    Frames frames;
    frames.data.surface.statuses = {status};
    frames.draw_and_present();
    EXPECT_TRUE(frames.data.surface.configured.empty()) << int(status);
    EXPECT_EQ(frames.data.surface.presented, 0);
    EXPECT_TRUE(frames.canvas.commands().empty());
    EXPECT_TRUE(frames.canvas.verts().empty());
  }
}

// The pass is made by the first shown frame and kept.
TEST(Present, PassIsMadeOnceByTheFirstShownFrame) {
  FakePass::made = 0;
  Frames frames;
  frames.data.surface.statuses = {SurfaceTextureStatus::Occluded};
  frames.draw_and_present();
  EXPECT_EQ(FakePass::made, 0);
  frames.draw_and_present();
  frames.draw_and_present();
  EXPECT_EQ(FakePass::made, 1);
}

TEST(Present, TintFollowsSceneAndWeatherWithFixedGrainAndVignette) {
  const std::array<float, 4> day = {1.05f, 1.00f, 0.92f, 0.45f};
  const std::array<float, 4> night = {0.85f, 0.90f, 1.15f, 0.50f};
  const std::array<float, 4> rain = {0.93f, 0.98f, 1.05f, 0.50f};
  const std::array<float, 4> interface = {1.02f, 1.00f, 0.96f, 0.30f};
  struct Case {
    Scene scene;
    Weather weather;
    std::array<float, 4> tint;
  };
  std::vector<Case> cases;
  for (Scene race : {Scene::Countdown, Scene::Racing, Scene::Paused, Scene::Finished}) {
    cases.push_back({race, Weather::Day, day});
    cases.push_back({race, Weather::Night, night});
    cases.push_back({race, Weather::Rain, rain});
  }
  for (Scene other : {Scene::Menu, Scene::Online, Scene::Editor})
    for (Weather weather : {Weather::Day, Weather::Night, Weather::Rain}) cases.push_back({other, weather, interface});

  for (const Case& c : cases) {
    Frames frames;
    frames.draw_and_present(c.scene, c.weather);
    ASSERT_EQ(frames.pass().runs.size(), 1u);
    const PassRun& run = frames.pass().runs[0];
    EXPECT_EQ(run.tint, c.tint) << int(c.scene) << " " << int(c.weather);
    EXPECT_EQ(run.grain, 0.09f);
    EXPECT_EQ(run.vignette, 0.5f);
  }
}

// A window hidden for a long time: every frame is drawn and dropped. The canvas must not keep the
// dropped frames' commands, vertices or gradient strips, so memory stays flat.
TEST(Present, MemoryStaysFlatOverAThousandSkippedFrames) {
  Frames frames;
  auto fonts = fonts::load(frames.canvas);
  ASSERT_TRUE(fonts);
  plenvas::TextSettings text;
  text.font_ids[0] = fonts->first;
  text.font_size = 48.0f;
  const plenvas::PaintFlavor gradient{plenvas::PaintFlavor::LinearGradient{
      {0, 0}, {640, 0}, plenvas::MultiStopGradient({{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}})}};

  auto hidden_frame = [&] {
    frames.data.surface.statuses = {SurfaceTextureStatus::Occluded};
    plenvas::Path2 path;
    path.rect({10, 10}, {300, 200});
    frames.canvas.fill_path_internal(path, gradient, true, plenvas::FillRule::NonZero);
    (void)frames.canvas.fill_text(20, 100, "Rallox 1:23.456", text, plenvas::Paint::color({1, 1, 1, 1}));
    frames.draw_and_present();
  };
  for (int i = 0; i < 10; ++i) hidden_frame();
  const std::size_t images = frames.canvas.images().size();

  std::size_t net = 0;
  {
    basis::testing::AllocationScope scope;
    for (int i = 0; i < 1000; ++i) hidden_frame();
    net = basis::testing::allocations() - basis::testing::frees();
  }
  EXPECT_EQ(net, 0u);
  EXPECT_TRUE(frames.canvas.commands().empty());
  EXPECT_TRUE(frames.canvas.verts().empty());
  EXPECT_EQ(frames.canvas.images().size(), images);
  EXPECT_EQ(frames.data.surface.presented, 0);
}

}  // namespace
}  // namespace rallox
