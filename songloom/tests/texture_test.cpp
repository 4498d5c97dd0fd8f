/*
 * Checks generated background textures by draining samples and comparing them with limits, exact
 * values or measured frequencies. The presets are tested for repeatability and level; custom
 * textures isolate one noise band or the hum by setting the other gains to zero.
 */
#include "audio_checks.hpp"

#include "songloom/texture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace songloom::texture {
namespace {

using testing::drain;

// The factory is stored rather than a texture, so that each call yields a fresh one starting from
// its initial state.
struct Preset {
  const char* name;
  Texture (*make)();
  float bound;  // band gains plus tone gain
};

// The gains are added because the parts can peak together: cave may reach 0.075, for instance.
const Preset presets[] = {
    {"cave", Texture::cave, 0.03f + 0.02f + 0.01f + 0.015f},
    {"lava", Texture::lava, 0.08f + 0.04f + 0.02f + 0.02f},
    {"rain", Texture::rain, 0.03f + 0.04f + 0.02f + 0.005f},
    {"wind", Texture::wind, 0.06f + 0.03f + 0.015f + 0.01f},
    {"electric", Texture::electric, 0.02f + 0.03f + 0.01f + 0.01f},
};

TEST(Texture, PresetsAreDeterministicBoundedAndAlive) {
  for (const Preset& preset : presets) {
    Texture a = preset.make();
    Texture b = preset.make();
    EXPECT_EQ(a.channels(), 1u);
    EXPECT_EQ(a.sample_rate(), 44'100u);
    EXPECT_EQ(a.total_duration(), std::nullopt);
    const std::vector<float> first = drain(a, 10 * 44'100);
    ASSERT_EQ(first.size(), 10u * 44'100u);
    EXPECT_EQ(first, drain(b, 10 * 44'100)) << preset.name;
    EXPECT_LE(testing::peak(first), preset.bound) << preset.name;
    // The lower limit catches a preset that has gone nearly silent; for cave it is 0.00375.
    EXPECT_GT(testing::peak(first), preset.bound / 20.0f) << preset.name;
  }
}

TEST(Texture, RainBandsStartAsTheirBlocksSay) {
  // Only band 3 (block 1) sounds in rain's first frames besides the quiet hum; band 1 (block 8)
  // holds 0 for seven frames. Muting everything else shows band 3 alone.
  Texture only_white =
      Texture::custom(1.0f, 0.0f, 0.0f, {{{8, 0.0f, 0.0f, 0.0f}, {3, 0.0f, 0.0f, 0.0f}, {1, 1.0f, 0.0f, 0.0f}}});
  // One step of the noise generator from seed 11111, wrapping at 32 bits. The upper 16 bits are
  // 50,678, which maps to about 0.547 in the range from -1 up to but not including 1.
  const std::uint32_t state = 11111u * 1'103'515'245u + 12'345u;
  EXPECT_EQ(only_white.next(), static_cast<float>(state >> 16) / 32'768.0f - 1.0f);

  Texture blocky =
      Texture::custom(1.0f, 0.0f, 0.0f, {{{8, 1.0f, 0.0f, 0.0f}, {3, 0.0f, 0.0f, 0.0f}, {1, 0.0f, 0.0f, 0.0f}}});
  const std::vector<float> samples = drain(blocky, 16);
  for (std::size_t n = 0; n < 7; ++n) {
    EXPECT_EQ(samples[n], 0.0f) << n;
  }
  EXPECT_NE(samples[7], 0.0f);
  // The eighth sample completes the first block, and its mean covers samples 7 to 14. Sample 15
  // completes the next block, so the loop stops before it.
  for (std::size_t n = 8; n < 15; ++n) {
    EXPECT_EQ(samples[n], samples[7]) << "a block's mean is held for the next block";
  }
}

TEST(Texture, CustomToneAndSilence) {
  Texture hum = Texture::custom(1.0f, 100.0f, 0.5f, {});
  const std::vector<float> samples = drain(hum, 44'100);
  EXPECT_NEAR(testing::peak_frequency(samples, 80.0, 120.0, 0.5), 100.0, 0.5);
  EXPECT_LE(testing::peak(samples), 0.5f);

  // The master gain of 0 has to win over full band gains, and a block length of 0 must be accepted
  // as well.
  Texture silent =
      Texture::custom(0.0f, 100.0f, 0.5f, {{{0, 1.0f, 1.0f, 0.5f}, {2, 1.0f, 1.0f, 0.5f}, {3, 1.0f, 1.0f, 0.5f}}});
  const std::vector<float> quiet = drain(silent, 44'100);
  ASSERT_EQ(quiet.size(), 44'100u) << "a silent texture is still endless";
  EXPECT_EQ(testing::peak(quiet), 0.0f);

  // Frequency 0 means no hum, even though the tone gain is 0.5.
  Texture no_tone = Texture::custom(1.0f, 0.0f, 0.5f, {});
  EXPECT_EQ(testing::peak(drain(no_tone, 4'410)), 0.0f);
}

// The hum keeps its pitch after hours; a float phase or a float time would have drifted.
TEST(Texture, HumHoldsItsPitchOverLongRuns) {
  Texture hum = Texture::custom(1.0f, 40.0f, 0.5f, {});
  // That is 79,380,000 frames. A float counts whole numbers exactly only up to 16,777,216, which
  // is reached after about 380 seconds.
  constexpr std::uint64_t thirty_minutes = 30ull * 60 * 44'100;
  for (std::uint64_t n = 0; n < thirty_minutes; ++n) {
    hum.next();
  }
  const std::vector<float> last = drain(hum, 10 * 44'100);
  // Ten seconds hold 400 cycles of the hum; the tolerance allows an error of 0.04 Hz.
  EXPECT_NEAR(testing::crossing_frequency(last) / 40.0, 1.0, 0.001);
}

}  // namespace
}  // namespace songloom::texture
