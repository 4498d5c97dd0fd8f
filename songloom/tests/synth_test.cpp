#include "audio_checks.hpp"

#include <songloom/synth.hpp>
#include <songloom/waveform.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace songloom::synth {
namespace {

using namespace std::chrono_literals;
using song::Curve;
using song::Sound;
using testing::drain;

constexpr float two_pi = waveform::two_pi;

Sound single_harmonic(float multiplier = 1.0f) {
  Sound sound;
  sound.harmonics.push_back(song::Harmonic{"sine", multiplier, 1.0f, 0.0f});
  sound.attack = {0.0f, Curve::linear()};
  sound.decay = {0.0f, Curve::linear()};
  sound.release = {0.0f, Curve::linear()};
  sound.filter_envelope = {0.0f, Curve::linear()};
  return sound;
}

std::vector<float> sine_table(std::size_t n = 256) {
  std::vector<float> table(n);
  for (std::size_t i = 0; i < n; ++i) {
    table[i] = std::sin(static_cast<float>(i) * two_pi / static_cast<float>(n));
  }
  return table;
}

// A table that reads 1 at every phase: the voice's output is then 0.5 times its envelope.
std::vector<std::vector<float>> flat_table() { return {{1.0f, 1.0f}}; }

TEST(TableSample, ReadsWrapsAndInterpolates) {
  const std::vector<float> table{0.0f, 1.0f, 2.0f, 3.0f};
  struct Case {
    float phase;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f},
      {two_pi / 4.0f, 1.0f},
      {two_pi / 8.0f, 0.5f},
      // Between the last value and 2π the read heads back toward the first value.
      {two_pi * 7.0f / 8.0f, 1.5f},
      {-two_pi / 8.0f, 1.5f},
      {two_pi + two_pi / 4.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(table_sample(table, c.phase), c.expected, 1e-5f) << c.phase;
  }
  EXPECT_EQ(table_sample({}, 1.0f), 0.0f);
  EXPECT_EQ(table_sample({0.25f}, 5.0f), 0.25f);
}

TEST(Voice, OneShotLengthsAndDurations) {
  struct Case {
    Duration note;
    float release;
    std::size_t samples;
  };
  const Case cases[] = {
      {0ns, 0.0f, 0},
      {1s, 0.0f, 44'100},
      {100ms, 0.0f, 4'410},
      {100ms, 0.05f, 4'410 + 2'205},
      {-5s, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Sound sound = single_harmonic();
    sound.release.time = c.release;
    Voice voice(sound, 440.0f, c.note);
    const std::optional<Duration> total = voice.total_duration();
    ASSERT_TRUE(total.has_value());
    EXPECT_NEAR(std::chrono::duration<double>(*total).count(), static_cast<double>(c.samples) / 44'100.0, 1e-6);
    EXPECT_EQ(drain(voice, 1'000'000).size(), c.samples) << c.note.count();
    EXPECT_EQ(voice.next(), std::nullopt) << "an ended voice stays ended";
  }
}

TEST(Voice, PlaysTheTableAtItsFrequency) {
  Voice voice = Voice(single_harmonic(), 440.0f, 1s).with_tables({sine_table()});
  const std::vector<float> samples = drain(voice, 100'000);
  ASSERT_EQ(samples.size(), 44'100u);
  EXPECT_NEAR(testing::peak_frequency(samples, 400.0, 480.0, 0.25), 440.0, 0.5);
  EXPECT_NEAR(testing::peak(samples), 0.5f, 1e-3f);
  EXPECT_NEAR(static_cast<double>(testing::rising_crossings(samples)), 440.0, 1.0);
  // The first samples follow the table at the accumulated phase.
  const float step = 440.0f * two_pi / 44'100.0f;
  for (std::size_t n = 0; n < 50; ++n) {
    EXPECT_NEAR(samples[n], 0.5f * table_sample(sine_table(), step * static_cast<float>(n)), 1e-5f);
  }

  Voice silent(single_harmonic(), 440.0f, 1s);
  const std::vector<float> zeros = drain(silent, 100'000);
  ASSERT_EQ(zeros.size(), 44'100u);
  EXPECT_EQ(testing::peak(zeros), 0.0f);
}

TEST(Voice, DecayEndsAtTheNoteEndAndSilencesTheRelease) {
  Sound sound = single_harmonic();
  sound.decay = {0.05f, Curve::linear()};
  sound.release = {0.05f, Curve::linear()};
  Voice voice = Voice(sound, 440.0f, 100ms).with_tables(flat_table());
  const std::vector<float> samples = drain(voice, 100'000);
  ASSERT_EQ(samples.size(), 4'410u + 2'205u);
  EXPECT_EQ(samples[0], 0.5f);
  EXPECT_EQ(samples[2'205], 0.5f);
  EXPECT_NEAR(samples[2'205 + 1'102], 0.25f, 1e-3f);
  for (std::size_t n = 4'410; n < samples.size(); ++n) {
    ASSERT_EQ(samples[n], 0.0f) << n;
  }
}

// A decay longer than the note starts part-way down its ramp and still reaches 0 at the note
// end, instead of being skipped.
TEST(Voice, DecayLongerThanTheNote) {
  Sound sound = single_harmonic();
  sound.decay = {0.2f, Curve::linear()};  // 8,820 frames
  Voice voice = Voice(sound, 440.0f, 100ms).with_tables(flat_table());
  const std::vector<float> samples = drain(voice, 100'000);
  ASSERT_EQ(samples.size(), 4'410u);
  EXPECT_NEAR(samples[0], 0.5f * (1.0f - 4'410.0f / 8'820.0f), 1e-5f);
  EXPECT_NEAR(samples.back(), 0.5f / 8'820.0f, 1e-5f);
  for (std::size_t n = 1; n < samples.size(); ++n) {
    ASSERT_LT(samples[n], samples[n - 1]) << n;
  }
}

TEST(Voice, AttackCurves) {
  struct Case {
    Curve curve;
    float at_half;
  };
  const Case cases[] = {
      {Curve::linear(), 0.5f},
      {Curve::ease_in_only(), 1.0f - std::cos(0.25f * 3.1415927f)},
      {Curve::ease_out_only(), std::sin(0.25f * 3.1415927f)},
      {Curve::ease(), 0.5f},
  };
  for (const Case& c : cases) {
    Sound sound = single_harmonic();
    sound.attack = {0.1f, c.curve};  // 4,410 frames
    Voice voice = Voice(sound, 440.0f, 1s).with_tables(flat_table());
    const std::vector<float> samples = drain(voice, 10'000);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_NEAR(samples[2'205], 0.5f * c.at_half, 1e-4f);
    EXPECT_EQ(samples[4'410], 0.5f);
  }
}

TEST(Voice, SustainedVoiceFadesOverItsReleaseLength) {
  struct Case {
    float release;
    float decay;
    std::size_t fade;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 662},
      {0.01f, 0.0f, 662},     // 441 frames, below the shortest fade
      {0.1f, 0.0f, 4'410},
      {0.0f, 0.05f, 2'205},
  };
  for (const Case& c : cases) {
    Sound sound = single_harmonic();
    sound.release.time = c.release;
    sound.decay.time = c.decay;
    auto [voice, handle] = Voice::sustained(sound, 440.0f);
    voice = std::move(voice).with_tables(flat_table());
    EXPECT_EQ(voice.total_duration(), std::nullopt);
    const std::vector<float> before = drain(voice, 50'000);
    ASSERT_EQ(before.size(), 50'000u) << "a sustained voice does not end by itself";
    EXPECT_EQ(before.back(), 0.5f);
    handle.release();
    const std::vector<float> after = drain(voice, 100'000);
    EXPECT_EQ(after.size(), c.fade);
    EXPECT_EQ(after.front(), 0.5f);
    EXPECT_LT(after.back(), 0.01f);
  }
}

TEST(Voice, PitchAndGainCells) {
  auto [voice, handle] = Voice::sustained(single_harmonic(), 441.0f);
  voice = std::move(voice).with_tables({sine_table()});
  const std::vector<float> normal = drain(voice, 44'100);
  handle.set_pitch(2.0f);
  const std::vector<float> doubled = drain(voice, 44'100);
  EXPECT_NEAR(static_cast<double>(testing::rising_crossings(normal)), 441.0, 1.0);
  EXPECT_NEAR(static_cast<double>(testing::rising_crossings(doubled)), 882.0, 1.0);

  const VoiceHandle copy = handle;
  copy.set_gain(0.0f);
  const std::vector<float> muted = drain(voice, 10'000);
  ASSERT_EQ(muted.size(), 10'000u);
  EXPECT_EQ(testing::peak(muted), 0.0f);
}

// A float phase that only grows stops resolving the step after a few minutes; the voice must
// hold its pitch however long an engine runs.
TEST(Voice, TwentyMinutesHoldTheirPitch) {
  Sound sound = single_harmonic();
  // A non-integer multiplier as well: 336 Hz above the 224 Hz fundamental.
  sound.harmonics.push_back(song::Harmonic{"sine", 1.5f, 0.5f, 0.0f});
  auto [voice, handle] = Voice::sustained(sound, 224.0f);
  voice = std::move(voice).with_tables({sine_table(), sine_table()});
  constexpr std::uint64_t twenty_minutes = 20ull * 60 * 44'100;
  for (std::uint64_t n = 0; n < twenty_minutes; ++n) {
    ASSERT_TRUE(voice.next().has_value());
  }
  const std::vector<float> last = drain(voice, 10 * 44'100);
  EXPECT_NEAR(testing::peak_frequency(last, 220.0, 228.0, 0.02), 224.0, 0.224);
  EXPECT_NEAR(testing::peak_frequency(last, 330.0, 342.0, 0.02), 336.0, 0.336);
  EXPECT_NEAR(testing::goertzel(last, 224.0), 0.0625, 0.005) << "the fundamental still sounds at full level";
}

TEST(Voice, StepsMakeAStaircase) {
  Sound sound = single_harmonic();
  sound.steps = 4;
  Voice voice = Voice(sound, 441.0f, 1s).with_tables({sine_table()});
  const std::vector<float> samples = drain(voice, 100'000);
  std::size_t runs = 1;
  for (std::size_t n = 1; n < samples.size(); ++n) {
    if (samples[n] != samples[n - 1]) {
      ++runs;
    }
    ASSERT_TRUE(std::fabs(samples[n]) < 1e-6f || std::fabs(std::fabs(samples[n]) - 0.5f) < 1e-6f) << samples[n];
  }
  EXPECT_NEAR(static_cast<double>(runs), 4.0 * 441.0, 4.0);
}

TEST(Voice, SlideArpeggioAndPulse) {
  {
    Sound sound = single_harmonic();
    sound.slide_amount = 12.0f;
    sound.slide_time = 0.5f;
    Voice voice = Voice(sound, 441.0f, 1s).with_tables({sine_table()});
    const std::vector<float> samples = drain(voice, 100'000);
    const std::span<const float> all(samples);
    EXPECT_NEAR(testing::crossing_frequency(all.first(441)), 882.0, 20.0);
    EXPECT_NEAR(testing::crossing_frequency(all.subspan(22'050)), 441.0, 0.5) << "the slide ends at the note's pitch";
  }
  {
    Sound sound = single_harmonic();
    sound.arpeggio.offsets = {0.0f, 12.0f};
    sound.arpeggio.rate = 10.0f;
    Voice voice = Voice(sound, 441.0f, 200ms).with_tables({sine_table()});
    const std::vector<float> samples = drain(voice, 100'000);
    const std::span<const float> all(samples);
    EXPECT_NEAR(testing::crossing_frequency(all.first(4'410)), 441.0, 1.0);
    EXPECT_NEAR(testing::crossing_frequency(all.subspan(4'410)), 882.0, 2.0);
  }
  {
    Sound sound = single_harmonic();
    sound.harmonics[0].duty = 0.25f;
    sound.duty_sweep = 0.5f;  // the duty widens from 0.25 to 0.75 over the note
    Voice voice(sound, 441.0f, 1s);
    const std::vector<float> samples = drain(voice, 100'000);
    const auto high_share = [&](std::size_t from, std::size_t count) {
      std::size_t high = 0;
      for (std::size_t n = from; n < from + count; ++n) {
        high += samples[n] > 0.0f ? 1 : 0;
        EXPECT_EQ(std::fabs(samples[n]), 0.5f);
      }
      return static_cast<double>(high) / static_cast<double>(count);
    };
    EXPECT_NEAR(high_share(0, 1'000), 0.25, 0.02);
    EXPECT_NEAR(high_share(43'100, 1'000), 0.75, 0.02);
  }
}

TEST(Voice, NoiseDistortionAndFilter) {
  Sound noise = single_harmonic();
  noise.harmonics.clear();
  noise.noise = 1.0f;
  Voice a(noise, 440.0f, 100ms);
  Voice b(noise, 440.0f, 100ms);
  const std::vector<float> first = drain(a, 10'000);
  EXPECT_EQ(first, drain(b, 10'000)) << "every voice starts the generator at the same seed";
  const std::uint32_t state = 0x12345678u * 1'103'515'245u + 12'345u;
  EXPECT_EQ(first[0], 0.5f * (static_cast<float>(state >> 16) / 32'768.0f - 1.0f));

  Sound loud = single_harmonic();
  loud.harmonics[0].weight = 8.0f;
  loud.distortion = 3.0f;
  Voice distorted = Voice(loud, 440.0f, 100ms).with_tables({sine_table()});
  EXPECT_LE(testing::peak(drain(distorted, 10'000)), 0.5f);

  const auto filtered_peak = [](float cutoff, float frequency) {
    Sound sound = single_harmonic();
    sound.filter_cutoff = cutoff;
    Voice voice = Voice(sound, frequency, 500ms).with_tables({sine_table()});
    const std::vector<float> samples = drain(voice, 100'000);
    return testing::peak(std::span<const float>(samples).subspan(4'410));
  };
  EXPECT_LT(filtered_peak(200.0f, 8'000.0f), 0.05f);
  EXPECT_GT(filtered_peak(200.0f, 50.0f), 0.45f);
}

}  // namespace
}  // namespace songloom::synth
