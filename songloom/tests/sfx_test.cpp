/*
 * Checks the sound effects by measuring the samples they produce: length, peak level and
 * frequency. Tone and Noise give a voice that is drained into a buffer first, while Sequence
 * returns its samples directly. Lengths are compared exactly at 44,100 frames per second; measured
 * frequencies get a tolerance. The last two tests cover the wave tables for harmonics and the
 * stereo position.
 */
#include "audio_checks.hpp"

#include "songloom/sfx.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace songloom::sfx {
namespace {

using namespace std::chrono_literals;
using testing::drain;

TEST(Tone, PeaksAtItsFrequencyWithItsVolume) {
  synth::Voice tone = Tone::make(1s, 440.0f, 0.0f, 0.3f, 1.0f);
  const std::vector<float> samples = drain(tone, 100'000);
  ASSERT_EQ(samples.size(), 44'100u);
  EXPECT_NEAR(testing::peak_frequency(samples, 400.0, 480.0, 0.1), 440.0, 0.5);
  EXPECT_NEAR(testing::peak(samples), 0.3f, 1e-3f);
  // No decay: full level to the last period.
  EXPECT_NEAR(testing::peak(std::span<const float>(samples).last(200)), 0.3f, 1e-3f);
}

TEST(Tone, DecayFactors) {
  struct Case {
    float decay;
    bool fades;
  };
  // In these cases only factors between 0 and 1 fade the tone. One, more than one, zero, a
  // negative factor and NaN all hold the full level to the end.
  const Case cases[] = {{0.9995f, true}, {0.999f, true}, {1.0f, false}, {1.5f, false},
                        {0.0f, false},   {-0.5f, false}, {NAN, false}};
  for (const Case& c : cases) {
    synth::Voice tone = Tone::make(200ms, 400.0f, 0.0f, 0.5f, c.decay);
    const std::vector<float> samples = drain(tone, 100'000);
    ASSERT_EQ(samples.size(), 8'820u);
    // A period at 400 Hz is 44,100 / 400 = 110.25 frames, so the last 110 samples hold about one
    // whole period and their peak shows the level.
    const float end_level = testing::peak(std::span<const float>(samples).last(110));
    if (c.fades) {
      EXPECT_LT(end_level, 0.01f) << c.decay;
    } else {
      EXPECT_NEAR(end_level, 0.5f, 0.01f) << c.decay;
    }
  }
  // 0.9995 needs about 0.313 s to fall by 60 dB: capped to the tone, the fade covers all of it.
  synth::Voice capped = Tone::make(200ms, 400.0f, 0.0f, 0.5f, 0.9995f);
  const std::vector<float> samples = drain(capped, 100'000);
  // Frame 4,410 is the middle of the 8,820-frame tone. The level there must already be well below
  // the 0.5 it starts from.
  EXPECT_LT(testing::peak(std::span<const float>(samples).subspan(4'410, 200)), 0.3f);
  EXPECT_GT(testing::peak(std::span<const float>(samples).first(200)), 0.45f);
}

TEST(Tone, SlideEndsAtItsTarget) {
  // 400 Hz rising by 3,000 Hz per second over 0.2 s ends at 1,000 Hz.
  synth::Voice tone = Tone::make(200ms, 400.0f, 3'000.0f, 0.5f, 1.0f);
  const std::vector<float> samples = drain(tone, 100'000);
  ASSERT_EQ(samples.size(), 8'820u);
  const std::span<const float> all(samples);
  // 441 frames are 10 ms, in which the slide moves 30 Hz: from 400 to 430 at the start and from
  // 970 to 1,000 at the end.
  EXPECT_NEAR(testing::crossing_frequency(all.first(441)), 430.0, 15.0);
  EXPECT_NEAR(testing::crossing_frequency(all.last(441)), 970.0, 15.0);
}

TEST(Noise, ExactLengthAndLevel) {
  for (const auto duration : {0ms, 1ms, 150ms, 1'000ms}) {
    synth::Voice noise = Noise::make(duration, 0.25f, 2.0f);
    const std::vector<float> samples = drain(noise, 100'000);
    // A millisecond is 44.1 frames, and the integer division drops the fraction: 1 ms gives 44
    // frames, 150 ms gives 6,615.
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(duration.count() * 441 / 10));
    EXPECT_LE(testing::peak(samples), 0.25f);
    // The 44 samples of the 1 ms case may by chance stay far from the full level, so the lower
    // bound is left to longer runs.
    if (samples.size() > 1'000) {
      EXPECT_GT(testing::peak(samples), 0.24f);
    }
  }
  synth::Voice noise = Noise::make(100ms, 0.25f, 2.0f);
  // One step of the generator from its seed, wrapping modulo 2^32. The top 16 bits, 0 to 65,535,
  // then map to -1 up to just below 1. The exact comparison pins both the seed and the step.
  const std::uint32_t state = 0x12345678u * 1'103'515'245u + 12'345u;
  EXPECT_EQ(noise.next(), 0.5f * 0.5f * (static_cast<float>(state >> 16) / 32'768.0f - 1.0f));
}

TEST(Sequence, StepsFollowEachOtherExactly) {
  // 2.5 frames' time gives a step of 2 frames (attack 0, decay 1).
  const std::vector<float> samples = Sequence::make({{440.0f, 0.1f}, {660.0f, 0.05f}, {880.0f, 2.5f / 44'100.0f}});
  ASSERT_EQ(samples.size(), 4'410u + 2'205u + 2u);
  const std::span<const float> all(samples);
  // A step of 0.1 s: an attack of 200 frames, then full level until its decay of 1,470 frames.
  EXPECT_EQ(samples[0], 0.0f);
  EXPECT_LT(testing::peak(all.first(20)), 0.05f);
  EXPECT_NEAR(testing::peak(all.subspan(200, 2'000)), 0.25f, 1e-3f);
  // The last 100 frames before the decay, which starts at 4,410 - 1,470 = 2,940.
  EXPECT_NEAR(testing::peak(all.subspan(2'840, 100)), 0.25f, 1e-3f);
  // Half-way through the linear decay over the last 1,470 frames.
  EXPECT_NEAR(testing::peak(all.subspan(2'940 + 735 - 50, 100)), 0.125f, 0.01f);
  EXPECT_LT(testing::peak(all.subspan(4'400, 10)), 0.01f);
  EXPECT_NEAR(testing::peak_frequency(all.subspan(200, 2'700), 400.0, 700.0, 1.0), 440.0, 2.0);
  // A window of 1,000 frames separates frequencies only about 44 Hz apart, hence the wide
  // tolerance. The window starts 100 frames into the second step.
  EXPECT_NEAR(testing::peak_frequency(all.subspan(4'410 + 100, 1'000), 400.0, 900.0, 1.0), 660.0, 25.0);
  EXPECT_TRUE(Sequence::make({}).empty());
}

TEST(ResolveTables, StandardWavesOnly) {
  const std::vector<std::vector<float>> tables =
      resolve_tables({song::Harmonic{"sine", 1.0f, 1.0f, 0.0f}, song::Harmonic{"lead_custom", 2.0f, 0.5f, 0.0f},
                      song::Harmonic{"saw", 3.0f, 0.5f, 0.0f}});
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].size(), 256u);
  // Entry 64 is a quarter of the way round a table of 256, where a sine reaches its top.
  EXPECT_NEAR(tables[0][64], 1.0f, 1e-6f);
  // An unknown wave name leaves an empty table in its place, so tables and harmonics keep the same
  // indices.
  EXPECT_TRUE(tables[1].empty());
  EXPECT_EQ(tables[2].front(), -1.0f);
}

TEST(StereoPan, ClampsToTheRange) {
  struct Case {
    float x, half_width, pan;
  };
  // The result is x / half_width held to -1..1: -3 / 2 = -1.5 becomes -1, and 1 / 2 stays 0.5. A
  // half width of zero with x = 1 gives 1.
  const Case cases[] = {
      {-3.0f, 2.0f, -1.0f}, {1.0f, 2.0f, 0.5f}, {0.0f, 2.0f, 0.0f}, {5.0f, 2.0f, 1.0f}, {1.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(stereo_pan(c.x, c.half_width), c.pan) << c.x << " " << c.half_width;
  }
}

}  // namespace
}  // namespace songloom::sfx
