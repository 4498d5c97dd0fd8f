// The post-process pass on a headless GPU against a CPU reference of its formula.

#include "app/post_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "wgpu_fixture.hpp"

namespace rallox::post_process {
namespace {

// ---- the formula on the CPU, in single precision like the shader ----

float fract(float v) { return v - std::floor(v); }

// Scrambles a lattice point into a repeatable value from 0 up to 1. fract throws away the leading
// digits, so tiny rounding differences grow: keep the float literals and the order of operations.
// hash(0, 0) is exactly 0.
float hash(float px, float py) {
  float qx = fract(px * 123.34f), qy = fract(py * 456.21f);
  const float d = qx * (qx + 45.32f) + qy * (qy + 45.32f);
  qx += d;
  qy += d;
  return fract(qx * qy);
}

// Blends the hashes of the four lattice corners around the point, first along x, then along y. On
// a lattice point both weights are 0 and the result is hash(cx, cy) itself.
float noise(float px, float py) {
  const float cx = std::floor(px), cy = std::floor(py);
  float fx = fract(px), fy = fract(py);
  // Smooths the weight so its slope is 0 at both cell edges and neighbouring cells join without a
  // crease: 0.25 becomes 0.15625, while 0.5 stays 0.5.
  fx = fx * fx * (3.0f - 2.0f * fx);
  fy = fy * fy * (3.0f - 2.0f * fy);
  const float a = hash(cx, cy), b = hash(cx + 1, cy), c = hash(cx, cy + 1), d = hash(cx + 1, cy + 1);
  const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

// The first three tint values multiply red, green and blue; the fourth is how much of that tint is
// mixed in. The tests fill this by position, so the member order matters.
struct Settings {
  std::array<float, 4> tint;
  float grain;
  float vignette;
};

// The output pixel for a scene colour at uv, as 0..255 bytes.
std::array<int, 4> reference(std::array<int, 4> scene, float u, float v, float width, float height, const Settings& s) {
  const float px = u * width, py = v * height;
  // The two layers weigh 0.6 + 0.4 = 1, which keeps g between 0 and 1. They are sampled in pixels,
  // not uv, so the pattern depends on the output size.
  const float g = 0.6f * noise(0.7f * px, 0.7f * py) + 0.4f * noise(0.3f * px + 13.7f, 0.3f * py + 71.3f);
  const float cx = u - 0.5f, cy = v - 0.5f;
  // In a corner the squared distance is 0.25 + 0.25 = 0.5, so strength 0.5 leaves a factor of
  // 0.75.
  const float vignette = 1.0f - (cx * cx + cy * cy) * s.vignette;
  std::array<int, 4> out{0, 0, 0, 255};
  for (int i = 0; i < 3; ++i) {
    float c = scene[i] / 255.0f;
    // Centres the grain on 1, so g = 0.5 changes nothing. Strength 0.09 gives factors from 0.955
    // to 1.045.
    c = c * (1.0f - 0.5f * s.grain + g * s.grain);
    c = c + (c * s.tint[i] - c) * s.tint[3];
    c = c * vignette;
    // Clamping waits until the end because grain or a tint above 1 can lift a channel past white
    // and the vignette may still bring it back. Alpha is never computed and stays 255.
    out[i] = static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
  }
  return out;
}

// A headless device with a canvas on its GPU back end (plenvas's fixture) and one pass.
class PostProcessPass : public plenvas_test::WgpuCanvas {
 protected:
  void SetUp() override {
    WgpuCanvas::SetUp();
    // A skipped or failed base set-up still returns here, so stop before building a pass on its
    // device.
    if (IsSkipped() || HasFatalFailure()) return;
    pass.emplace(device, format);
  }
  void TearDown() override {
    // The pass goes first, while the base fixture that supplied its device is still set up.
    pass.reset();
    WgpuCanvas::TearDown();
  }

  // A small pattern: four quadrants of different colours, one of them half transparent, and a
  // white band across the middle.
  gpu::Texture draw_scene(std::uint32_t width, std::uint32_t height) {
    // The pass remembers this texture as its input, which is why run takes no scene argument. The
    // size is read back from it because a 0 × 0 request yields 1 × 1.
    gpu::Texture scene = pass->scene_texture(device, format, width, height);
    const float w = float(scene.width()), h = float(scene.height());
    canvas->set_size(scene.width(), scene.height(), 1.0f);
    canvas->clear_rect({0, 0}, {w / 2, h / 2}, {0.9f, 0.2f, 0.1f, 1.0f});
    canvas->clear_rect({w / 2, 0}, {w / 2, h / 2}, {0.1f, 0.6f, 0.3f, 1.0f});
    canvas->clear_rect({0, h / 2}, {w / 2, h / 2}, {0.2f, 0.3f, 0.8f, 0.5f});
    canvas->clear_rect({w / 2, h / 2}, {w / 2, h / 2}, {0.5f, 0.5f, 0.5f, 1.0f});
    // Drawn last so that it covers the quadrants' seam; at height 16 it fills rows 7 and 8.
    canvas->clear_rect({0, h / 2 - 1}, {w, 2}, {1, 1, 1, 1});
    if (auto commands = canvas->flush_to_output(scene)) queue.submit({*commands});
    return scene;
  }

  const gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  std::optional<PostProcess> pass;
};

TEST_F(PostProcessPass, MatchesTheFormulaOnASmallPattern) {
  struct Case {
    std::string name;
    Settings settings;
  };
  // The identity case keeps uneven tint colours with a mix of 0, to show that the mix alone
  // switches the tint off.
  const Case cases[] = {
      {"identity", {{0.2f, 3.0f, 0.5f, 0.0f}, 0.0f, 0.0f}},        {"vignette", {{1, 1, 1, 0}, 0.0f, 0.5f}},
      {"night tint", {{0.85f, 0.90f, 1.15f, 0.50f}, 0.0f, 0.0f}},  {"grain", {{1, 1, 1, 0}, 0.09f, 0.0f}},
      {"menu frame", {{1.02f, 1.00f, 0.96f, 0.30f}, 0.09f, 0.5f}},
  };
  constexpr std::uint32_t width = 24, height = 16;
  for (const Case& c : cases) {
    const gpu::Texture scene = draw_scene(width, height);
    // The reference starts from the bytes really drawn, so rounding in the canvas does not count
    // against the pass.
    const std::vector<std::uint8_t> scene_pixels = queue.read_rgba(scene);
    gpu::Texture output = make_target(width, height);
    pass->run(device, queue, output, c.settings.tint, c.settings.grain, c.settings.vignette);
    const std::vector<std::uint8_t> shown = queue.read_rgba(output);
    ASSERT_EQ(shown.size(), scene_pixels.size());
    int mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t i = (std::size_t{y} * width + x) * 4;
        const std::array<int, 4> in = {scene_pixels[i], scene_pixels[i + 1], scene_pixels[i + 2], scene_pixels[i + 3]};
        // Samples sit at pixel centres: x = 0 at width 24 gives u = 0.5 / 24, so px is 0.5.
        const auto expected = reference(in, (x + 0.5f) / width, (y + 0.5f) / height, width, height, c.settings);
        for (int k = 0; k < 4; ++k) {
          // One step of difference is allowed for rounding. The && counts only real mismatches,
          // and just the first five are printed.
          if (std::abs(int(shown[i + k]) - expected[k]) > 1 && ++mismatches <= 5)
            ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") channel " << k << " is " << int(shown[i + k])
                          << ", expected " << expected[k];
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

// The grain is worked out once and kept: changing the strength or the size, and back, each frame
// still matches the formula.
TEST_F(PostProcessPass, KeptGrainFollowsStrengthAndSize) {
  struct Step {
    std::uint32_t width, height;
    float grain;
  };
  // In turn these change the strength alone, the size alone, both together, and then nothing, so
  // stale grain would show in one of the steps.
  for (const Step& step : {Step{24, 16, 0.09f}, {24, 16, 0.5f}, {30, 12, 0.5f}, {24, 16, 0.09f}, {24, 16, 0.09f}}) {
    SCOPED_TRACE(::testing::Message() << step.width << "x" << step.height << " grain " << step.grain);
    const Settings settings{{1, 1, 1, 0}, step.grain, 0.0f};
    const gpu::Texture scene = draw_scene(step.width, step.height);
    const std::vector<std::uint8_t> scene_pixels = queue.read_rgba(scene);
    gpu::Texture output = make_target(step.width, step.height);
    pass->run(device, queue, output, settings.tint, settings.grain, settings.vignette);
    const std::vector<std::uint8_t> shown = queue.read_rgba(output);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < step.height; ++y) {
      for (std::uint32_t x = 0; x < step.width; ++x) {
        const std::size_t i = (std::size_t{y} * step.width + x) * 4;
        const std::array<int, 4> in = {scene_pixels[i], scene_pixels[i + 1], scene_pixels[i + 2], scene_pixels[i + 3]};
        const auto expected = reference(in, (x + 0.5f) / float(step.width), (y + 0.5f) / float(step.height),
                                        float(step.width), float(step.height), settings);
        for (int k = 0; k < 3; ++k) mismatches += std::abs(int(shown[i + k]) - expected[k]) > 1;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// At zero grain, tint and vignette the scene comes through unchanged, with its alpha made opaque.
TEST_F(PostProcessPass, NeutralSettingsCopyTheSceneOpaque) {
  const gpu::Texture scene = draw_scene(8, 6);
  const std::vector<std::uint8_t> scene_pixels = queue.read_rgba(scene);
  gpu::Texture output = make_target(8, 6);
  pass->run(device, queue, output, {1, 1, 1, 0}, 0.0f, 0.0f);
  const std::vector<std::uint8_t> shown = queue.read_rgba(output);
  ASSERT_EQ(shown.size(), scene_pixels.size());
  const std::size_t lower_left = (std::size_t{5} * 8 + 0) * 4;
  // Confirms the scene really holds a half-transparent pixel; without one, the opaque alpha
  // expected below would prove nothing.
  EXPECT_NEAR(scene_pixels[lower_left + 3], 128, 1);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], i % 4 == 3 ? 255 : scene_pixels[i]) << i;
}

// The vignette leaves the centre alone and darkens the corners by a quarter at strength 0.5.
TEST_F(PostProcessPass, VignetteDarkensTheCornersByAQuarter) {
  constexpr std::uint32_t size = 64;
  gpu::Texture scene = pass->scene_texture(device, format, size, size);
  canvas->set_size(size, size, 1.0f);
  canvas->clear_rect({0, 0}, {float(size), float(size)}, {0.8f, 0.8f, 0.8f, 1.0f});
  if (auto commands = canvas->flush_to_output(scene)) queue.submit({*commands});
  gpu::Texture output = make_target(size, size);
  pass->run(device, queue, output, {1, 1, 1, 0}, 0.0f, 0.5f);
  const std::vector<std::uint8_t> shown = queue.read_rgba(output);
  const int plain = std::lround(0.8f * 255.0f);
  // With an even size this pixel's centre is half a pixel off the middle, too little to darken 204
  // by a whole step.
  EXPECT_NEAR(shown[(std::size_t{size / 2} * size + size / 2) * 4], plain, 1);
  // The corner pixel's centre lies half a pixel inside the corner.
  EXPECT_NEAR(shown[0], plain * 0.75, 2);
  // The last pixel's factor is about 0.758, giving 155 against 204 * 0.75 = 153, hence the
  // tolerance of 2.
  EXPECT_NEAR(shown[(std::size_t{size} * size - 1) * 4], plain * 0.75, 2);
}

// The scene texture follows the size asked for: a new one only when the size changes, and at
// least 1 × 1 for a 0 × 0 request, whose zero resolution makes the grain the same everywhere.
TEST_F(PostProcessPass, SceneTextureIsRemadeOnlyWhenTheSizeChanges) {
  const gpu::Texture first = pass->scene_texture(device, format, 1280, 720);
  EXPECT_EQ(pass->scene_texture(device, format, 1280, 720), first);
  const gpu::Texture bigger = pass->scene_texture(device, format, 1920, 1080);
  EXPECT_NE(bigger, first);
  EXPECT_EQ(bigger.width(), 1920u);
  EXPECT_EQ(pass->scene_texture(device, format, 1920, 1080), bigger);

  const gpu::Texture empty = pass->scene_texture(device, format, 0, 0);
  EXPECT_EQ(empty.width(), 1u);
  EXPECT_EQ(empty.height(), 1u);
  // scene_size reports the size asked for, not the 1 × 1 texture that stands behind it.
  EXPECT_EQ(pass->scene_size(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));

  canvas->set_size(1, 1, 1.0f);
  canvas->clear_rect({0, 0}, {1, 1}, {0.6f, 0.6f, 0.6f, 1.0f});
  gpu::Texture target = empty;
  if (auto commands = canvas->flush_to_output(target)) queue.submit({*commands});
  gpu::Texture output = make_target(5, 4);
  const Settings grain_only{{1, 1, 1, 0}, 0.09f, 0.0f};
  pass->run(device, queue, output, grain_only.tint, grain_only.grain, grain_only.vignette);
  const std::vector<std::uint8_t> shown = queue.read_rgba(output);
  // 0.6 * 255 is 153. Zero width and height put every pixel at noise position 0, so one expected
  // value serves the whole 5 × 4 output and the uv passed here has no effect.
  const auto expected = reference({153, 153, 153, 255}, 0.5f, 0.5f, 0.0f, 0.0f, grain_only);
  for (std::size_t i = 0; i < shown.size(); i += 4) EXPECT_NEAR(shown[i], expected[0], 1) << i / 4;
}

TEST_F(PostProcessPass, RunsNothingBeforeTheFirstSceneTexture) {
  PostProcess fresh(device, format);
  gpu::Texture output = make_target(4, 4);
  fresh.run(device, queue, output, {1, 1, 1, 0}, 0.0f, 0.0f);
  const std::vector<std::uint8_t> shown = queue.read_rgba(output);
  // Alpha is checked too: a pass that had drawn black would leave 255 there, so all zeros means
  // the target was untouched.
  for (std::uint8_t byte : shown) EXPECT_EQ(byte, 0);
}

// The order is resolution, grain, vignette, then tint, unlike Settings, where tint comes first.
// Tint therefore starts at byte 16. The values are copied bit for bit, so exact float comparison
// holds.
TEST(PostUniforms, AreThirtyTwoBytesOfFloatsInOrder) {
  const PostUniforms uniforms{{1280, 720}, 0.09f, 0.5f, {1.02f, 1.0f, 0.96f, 0.3f}};
  const auto bytes = uniforms.bytes();
  std::array<float, 8> floats;
  std::memcpy(floats.data(), bytes.data(), bytes.size());
  EXPECT_EQ(floats, (std::array<float, 8>{1280, 720, 0.09f, 0.5f, 1.02f, 1.0f, 0.96f, 0.3f}));
}

}  // namespace
}  // namespace rallox::post_process
