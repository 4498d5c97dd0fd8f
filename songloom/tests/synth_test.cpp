/*
 * Checks the synthesizer's voices by pulling samples from them and measuring length, level and
 * frequency. The tests start from a plain sound whose envelopes take no time and change the fields
 * under study, so the expected numbers can be worked out by hand at 44,100 frames per second. A
 * one-shot voice ends by itself, while a sustained one plays until its handle releases it. The
 * last tests take one voice per feature and compare whole outputs bit for bit, across different
 * read sizes and with the vector instructions on and off.
 */
#include "audio_checks.hpp"

#include "songloom/song.hpp"
#include "songloom/synth.hpp"
#include "songloom/waveform.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace songloom::synth {
namespace {

using namespace std::chrono_literals;
using song::Curve;
using song::Sound;
using testing::drain;

constexpr float two_pi = waveform::two_pi;

// The baseline for most tests: one harmonic at full weight with no pulse duty, and every envelope
// time at zero. The level therefore holds steady for the whole note unless a test sets a time
// itself.
Sound single_harmonic(float multiplier = 1.0f) {
  Sound sound;
  sound.harmonics.push_back(song::Harmonic{"sine", multiplier, 1.0f, 0.0f});
  sound.attack = {0.0f, Curve::linear()};
  sound.decay = {0.0f, Curve::linear()};
  sound.release = {0.0f, Curve::linear()};
  sound.filter_envelope = {0.0f, Curve::linear()};
  return sound;
}

// One period in n steps. The end point is left out because it equals the first entry and reading
// wraps round to it: with 256 entries, number 64 is the peak, and number 255 lies one step before
// the start.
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
  // With four entries a full turn spans four positions. A phase of 7/8 of a turn is position 3.5,
  // halfway between 3 and the first value 0, which gives 1.5; a phase of -1/8 wraps to the same
  // place.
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
  // The two smallest tables: an empty one reads as silence, and a single value is returned
  // whatever the phase.
  EXPECT_EQ(table_sample({}, 1.0f), 0.0f);
  EXPECT_EQ(table_sample({0.25f}, 5.0f), 0.25f);
}

TEST(Voice, OneShotLengthsAndDurations) {
  struct Case {
    Duration note;
    float release;
    std::size_t samples;
  };
  // The length is the note plus the release, in frames: 100 ms is 4,410 and 0.05 s is 2,205, so
  // the fourth case gives 6,615. A negative note length counts as zero.
  const Case cases[] = {
      {0ns, 0.0f, 0}, {1s, 0.0f, 44'100}, {100ms, 0.0f, 4'410}, {100ms, 0.05f, 4'410 + 2'205}, {-5s, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Sound sound = single_harmonic();
    sound.release.time = c.release;
    Voice voice(sound, 440.0f, c.note);
    const std::optional<Duration> total = voice.total_duration();
    ASSERT_TRUE(total.has_value());
    EXPECT_NEAR(std::chrono::duration<double>(*total).count(), static_cast<double>(c.samples) / 44'100.0, 1e-6);
    // The limit is far above every expected length, so the count shows where the voice stopped and
    // not where the pulling did.
    EXPECT_EQ(drain(voice, 1'000'000).size(), c.samples) << c.note.count();
    EXPECT_EQ(voice.next(), std::nullopt) << "an ended voice stays ended";
  }
}

TEST(Voice, PlaysTheTableAtItsFrequency) {
  Voice voice = Voice(single_harmonic(), 440.0f, 1s).with_tables({sine_table()});
  const std::vector<float> samples = drain(voice, 100'000);
  ASSERT_EQ(samples.size(), 44'100u);
  EXPECT_NEAR(testing::peak_frequency(samples, 400.0, 480.0, 0.25), 440.0, 0.5);
  // A full-weight harmonic peaks at 0.5, not 1. The other expected levels in these tests build on
  // this factor.
  EXPECT_NEAR(testing::peak(samples), 0.5f, 1e-3f);
  EXPECT_NEAR(static_cast<double>(testing::rising_crossings(samples)), 440.0, 1.0);
  // The first samples follow the table at the accumulated phase.
  const float step = 440.0f * two_pi / 44'100.0f;
  // Kept to the first 50 samples, so that rounding in the voice's running phase stays within the
  // tolerance.
  for (std::size_t n = 0; n < 50; ++n) {
    EXPECT_NEAR(samples[n], 0.5f * table_sample(sine_table(), step * static_cast<float>(n)), 1e-5f);
  }

  // Without a table the harmonic is silent, yet the voice still runs for its full length.
  Voice silent(single_harmonic(), 440.0f, 1s);
  const std::vector<float> zeros = drain(silent, 100'000);
  ASSERT_EQ(zeros.size(), 44'100u);
  EXPECT_EQ(testing::peak(zeros), 0.0f);
}

TEST(Voice, DecayEndsAtTheNoteEndAndSilencesTheRelease) {
  Sound sound = single_harmonic();
  sound.decay = {0.05f, Curve::linear()};
  sound.release = {0.05f, Curve::linear()};
  // The decay takes 2,205 of the note's 4,410 frames, so it starts at frame 2,205. The level holds
  // until then, is half gone 1,102 frames later at 0.25, and reaches zero at the note's end.
  Voice voice = Voice(sound, 440.0f, 100ms).with_tables(flat_table());
  const std::vector<float> samples = drain(voice, 100'000);
  ASSERT_EQ(samples.size(), 4'410u + 2'205u);
  EXPECT_EQ(samples[0], 0.5f);
  EXPECT_EQ(samples[2'205], 0.5f);
  EXPECT_NEAR(samples[2'205 + 1'102], 0.25f, 1e-3f);
  // The release fades from the level the note ended on, which is already zero. Its frames still
  // count toward the length, but they are silent.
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
  // Half of the 8,820-frame ramp fits into the note, so the voice begins at half level, 0.25. The
  // last sample lies one frame before the end, with 1/8,820 of the ramp left.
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
  // Levels halfway through the attack. Easing in gives 1 - cos(π/4), about 0.293, and easing out
  // gives sin(π/4), about 0.707; the output is half of these. The linear and the two-sided curves
  // both pass through 0.5.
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
    // Frame 4,410 is the first one after the attack, so it must be at exactly full level with no
    // rounding left over.
    EXPECT_EQ(samples[4'410], 0.5f);
  }
}

TEST(Voice, SustainedVoiceFadesOverItsReleaseLength) {
  struct Case {
    float release;
    float decay;
    std::size_t fade;
  };
  // A release shorter than 662 frames, about 15 ms, is stretched to that length. In the last case
  // the release is zero and the decay's 0.05 s sets the fade, giving 2,205 frames.
  const Case cases[] = {
      {0.0f, 0.0f, 662},
      {0.01f, 0.0f, 662},  // 441 frames, below the shortest fade
      {0.1f, 0.0f, 4'410},
      {0.0f, 0.05f, 2'205},
  };
  for (const Case& c : cases) {
    Sound sound = single_harmonic();
    sound.release.time = c.release;
    sound.decay.time = c.decay;
    auto [voice, handle] = Voice::sustained(sound, 440.0f);
    // Moving the voice does not cut its link to the handle, which still releases it below.
    voice = std::move(voice).with_tables(flat_table());
    EXPECT_EQ(voice.total_duration(), std::nullopt);
    const std::vector<float> before = drain(voice, 50'000);
    ASSERT_EQ(before.size(), 50'000u) << "a sustained voice does not end by itself";
    EXPECT_EQ(before.back(), 0.5f);
    handle.release();
    const std::vector<float> after = drain(voice, 100'000);
    EXPECT_EQ(after.size(), c.fade);
    // The fade starts from the level that was sounding, so there is no jump at the moment of
    // release.
    EXPECT_EQ(after.front(), 0.5f);
    EXPECT_LT(after.back(), 0.01f);
  }
}

TEST(Voice, PitchAndGainCells) {
  // At 441 Hz a period is exactly 100 frames, and each read of 44,100 frames is one second, so the
  // number of rising crossings equals the frequency.
  auto [voice, handle] = Voice::sustained(single_harmonic(), 441.0f);
  voice = std::move(voice).with_tables({sine_table()});
  const std::vector<float> normal = drain(voice, 44'100);
  handle.set_pitch(2.0f);
  const std::vector<float> doubled = drain(voice, 44'100);
  EXPECT_NEAR(static_cast<double>(testing::rising_crossings(normal)), 441.0, 1.0);
  EXPECT_NEAR(static_cast<double>(testing::rising_crossings(doubled)), 882.0, 1.0);

  // A copied handle steers the same voice as the one it was copied from.
  const VoiceHandle copy = handle;
  copy.set_gain(0.0f);
  const std::vector<float> muted = drain(voice, 10'000);
  // A gain of zero mutes the voice without ending it, so all the requested samples still arrive.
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
  // Runs through 52,920,000 samples one at a time and keeps none, since storing them would take
  // over 200 MB.
  for (std::uint64_t n = 0; n < twenty_minutes; ++n) {
    ASSERT_TRUE(voice.next().has_value());
  }
  // Ten seconds of sound are enough to tell apart frequencies about 0.1 Hz from each other. The
  // tolerances below are one part in a thousand of each frequency.
  const std::vector<float> last = drain(voice, 10 * 44'100);
  EXPECT_NEAR(testing::peak_frequency(last, 220.0, 228.0, 0.02), 224.0, 0.224);
  EXPECT_NEAR(testing::peak_frequency(last, 330.0, 342.0, 0.02), 336.0, 0.336);
  EXPECT_NEAR(testing::goertzel(last, 224.0), 0.0625, 0.005) << "the fundamental still sounds at full level";
}

TEST(Voice, StepsMakeAStaircase) {
  Sound sound = single_harmonic();
  // The sine is held at four points of its period, 0, 1/4, 1/2 and 3/4, so the output takes the
  // levels 0, 0.5, 0 and -0.5.
  sound.steps = 4;
  Voice voice = Voice(sound, 441.0f, 1s).with_tables({sine_table()});
  const std::vector<float> samples = drain(voice, 100'000);
  // Counts stretches of equal samples, beginning with the first. Four levels in each of 441
  // periods give about 1,764 over the one-second note.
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
    // The slide starts 12 semitones up, at twice the note's pitch, and takes 0.5 s or 22,050
    // frames to come down. The first 10 ms are measured with 20 Hz of room because the pitch is
    // already moving.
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
    // Ten steps a second makes each step 4,410 frames, so the 200 ms note holds both offsets once:
    // first 441 Hz, then an octave higher at 882 Hz.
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
    // No tables are given: a harmonic with a duty makes its pulse without one.
    Voice voice(sound, 441.0f, 1s);
    const std::vector<float> samples = drain(voice, 100'000);
    // Returns the share of samples above zero, which is the duty when the range covers whole
    // periods; 1,000 frames are ten periods of 441 Hz. It also checks that every sample sits at
    // one of the two pulse levels.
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
  // With no harmonics left, the noise is all that can be heard.
  noise.harmonics.clear();
  noise.noise = 1.0f;
  Voice a(noise, 440.0f, 100ms);
  Voice b(noise, 440.0f, 100ms);
  const std::vector<float> first = drain(a, 10'000);
  EXPECT_EQ(first, drain(b, 10'000)) << "every voice starts the generator at the same seed";
  // One step of the generator from its seed, with the unsigned arithmetic wrapping at 32 bits.
  const std::uint32_t state = 0x12345678u * 1'103'515'245u + 12'345u;
  // The top 16 bits run from 0 to 65,535, so dividing by 32,768 and subtracting 1 maps them to the
  // range from -1 up to just below 1.
  EXPECT_EQ(first[0], 0.5f * (static_cast<float>(state >> 16) / 32'768.0f - 1.0f));

  Sound loud = single_harmonic();
  loud.harmonics[0].weight = 8.0f;
  loud.distortion = 3.0f;
  Voice distorted = Voice(loud, 440.0f, 100ms).with_tables({sine_table()});
  // A weight of 8 would go far beyond the usual peak, but the distortion's curve is bounded by 1,
  // so the halved output stays within 0.5.
  EXPECT_LE(testing::peak(drain(distorted, 10'000)), 0.5f);

  // Returns the peak after the first 0.1 s, which is skipped so that the filter's start-up does
  // not count. With a 200 Hz cutoff, 8 kHz must nearly vanish while 50 Hz passes almost untouched.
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

// The lookup's result is dereferenced unchecked, so the name must be one of the standard
// waveforms.
std::vector<float> wave_table(const char* name) { return *song::standard_waveform(name, 256); }

// A voice of every feature the renderer treats apart, with the handle of a sustained one.
struct FeatureVoice {
  const char* name;
  // Builds a fresh voice on every call, because pulling samples uses a voice up and the tests
  // compare several runs of the same feature.
  std::function<std::pair<Voice, std::optional<VoiceHandle>>()> make;
};

// Every voice here must last longer than 6,000 frames, or the render test below rejects it. A new
// feature that the renderer handles on its own path belongs in this list.
std::vector<FeatureVoice> feature_voices() {
  const auto one_shot = [](Sound sound, std::vector<std::vector<float>> tables, Duration length) {
    // Captures by value, so the stored function owns its sound and tables and can be called after
    // the locals here are gone.
    return [=] { return std::pair{Voice(sound, 330.0f, length).with_tables(tables), std::optional<VoiceHandle>()}; };
  };
  std::vector<FeatureVoice> voices;

  Sound harmonics = single_harmonic();
  harmonics.harmonics = {{"saw", 1.0f, 0.4f, 0.0f},
                         {"triangle", 2.0f, 0.3f, 0.0f},
                         {"sine", 1.5f, 0.2f, 0.0f},
                         {"hard_square", 0.5f, 0.2f, 0.0f},
                         {"soft_square", 3.01f, 0.1f, 0.0f}};
  voices.push_back({"five harmonics", one_shot(harmonics,
                                               {wave_table("saw"), wave_table("triangle"), wave_table("sine"),
                                                wave_table("hard_square"), wave_table("soft_square")},
                                               300ms)});

  Sound pulses = single_harmonic();
  pulses.harmonics = {{"sine", 1.0f, 0.5f, 0.25f}, {"sine", 2.0f, 0.3f, 0.6f}, {"hill", 3.0f, 0.2f, 0.0f}};
  pulses.duty_sweep = 0.5f;
  pulses.steps = 6;
  // The first two harmonics have a duty and so get empty tables, which keep the third harmonic's
  // table in its own place.
  voices.push_back({"pulses and steps", one_shot(pulses, {{}, {}, wave_table("hill")}, 300ms)});

  voices.push_back({"envelope curves and gliding envelopes", [] {
                      Sound sound = single_harmonic();
                      sound.attack = {0.05f, Curve::ease_in_only()};
                      sound.decay = {0.1f, Curve::ease()};
                      sound.release = {0.1f, Curve::ease_out_only()};
                      sound.sustain = 0.8f;
                      // Two frequency points share the time 0.3 with different values, which
                      // covers a sudden jump between two glides. The first volume point lies at
                      // 0.1, so the time before any point is covered too.
                      Voice voice = Voice(sound, 330.0f, 300ms)
                                        .with_tables({sine_table()})
                                        .with_frequency_envelope({{0.0f, 330.0f, Curve::ease()},
                                                                  {0.3f, 495.0f, Curve::linear()},
                                                                  {0.3f, 200.0f, Curve::ease_in_only()},
                                                                  {0.9f, 660.0f, Curve::linear()}})
                                        .with_volume_envelope({{0.1f, 0.2f, Curve::ease_out_only()},
                                                               {0.5f, 1.0f, Curve::ease()},
                                                               {0.8f, 0.4f, Curve::linear()}});
                      return std::pair{std::move(voice), std::optional<VoiceHandle>()};
                    }});

  Sound modulated = single_harmonic();
  modulated.vibrato = {"sine", 6.0f, 0.5f};
  modulated.tremolo = {"triangle", 4.0f, 0.4f};
  modulated.slide_amount = -12.0f;
  modulated.slide_time = 0.1f;
  modulated.arpeggio.offsets = {0.0f, 7.0f, 12.0f};
  // At 15 steps a second a step is 2,940 frames. The 300 ms note lasts 13,230 frames, or 4.5
  // steps, so the three offsets run out before the note does.
  modulated.arpeggio.rate = 15.0f;
  voices.push_back({"vibrato, tremolo, slide and arpeggio", [=] {
                      Voice voice = Voice(modulated, 330.0f, 300ms)
                                        .with_tables({sine_table()})
                                        .with_lfo_tables(wave_table("sine"), wave_table("triangle"));
                      return std::pair{std::move(voice), std::optional<VoiceHandle>()};
                    }});

  Sound driven = single_harmonic();
  driven.harmonics[0].weight = 0.7f;
  driven.noise = 0.3f;
  driven.distortion = 2.5f;
  driven.filter_cutoff = 900.0f;
  driven.filter_env_amount = 4'000.0f;
  driven.filter_envelope = {0.1f, Curve::ease()};
  voices.push_back({"noise, distortion and filter", one_shot(driven, {sine_table()}, 300ms)});

  Sound long_decay = single_harmonic();
  // The decay spans 22,050 frames but the note only 8,820, so the ramp is entered part-way down.
  long_decay.decay = {0.5f, Curve::ease_out_only()};
  long_decay.release = {0.05f, Curve::linear()};
  voices.push_back({"decay longer than the note", one_shot(long_decay, {sine_table()}, 200ms)});

  // Five harmonics but two table entries: the first entry is empty, and the last three harmonics
  // have none at all.
  voices.push_back({"harmonics without tables", one_shot(harmonics, {{}, sine_table()}, 300ms)});

  // Starts from the noise, distortion and filter sound, so the handle's changes are tested
  // together with the stages that carry state from one sample to the next.
  Sound engine = driven;
  engine.decay = {0.05f, Curve::ease()};
  engine.release = {0.08f, Curve::ease_in_only()};
  voices.push_back(
      {"sustained voice steered by its handle", [=] {
         auto [voice, handle] = Voice::sustained(engine, 110.0f);
         return std::pair{std::move(voice).with_tables({sine_table()}), std::optional<VoiceHandle>(handle)};
       }});
  return voices;
}

// Pulls the voice in reads of `chunk` frames, or sample by sample through next() for a chunk of
// 0: 3,000 frames, then a sustained voice's pitch and gain change, 3,000 more, then it is
// released and pulled to its end.
std::vector<float> pull_in_chunks(const FeatureVoice& feature, std::size_t chunk) {
  auto [voice, handle] = feature.make();
  std::vector<float> out;
  // Pulls up to this many frames and appends them to the output. It returns early when the voice
  // ends, and later calls then add nothing.
  const auto pull = [&](std::size_t frames) {
    if (chunk == 0) {
      for (; frames > 0; --frames) {
        const std::optional<float> sample = voice.next();
        if (!sample) {
          return;
        }
        out.push_back(*sample);
      }
      return;
    }
    while (frames > 0) {
      // The last read of a phase is cut to fit: 3,000 frames in reads of 256 are eleven full reads
      // and one of 184. Handle changes therefore land on the same sample for every chunk size.
      const std::size_t wanted = std::min(chunk, frames);
      const std::size_t at = out.size();
      out.resize(at + wanted);
      const std::size_t made = voice.render(std::span<float>(out).subspan(at, wanted));
      // Room was made for the full read, so the unused part is cut off again. A read that comes
      // back short means the voice has ended.
      out.resize(at + made);
      if (made < wanted) {
        return;
      }
      frames -= made;
    }
  };
  pull(3'000);
  if (handle) {
    handle->set_pitch(1.5f);
    handle->set_gain(0.5f);
  }
  pull(3'000);
  if (handle) {
    handle->release();
  }
  // The limit is far beyond any of these voices, so this pull runs to the voice's own end.
  pull(1'000'000);
  return out;
}

TEST(VoiceRender, AnySplitIntoReadsGivesTheSameSamples) {
  for (const FeatureVoice& feature : feature_voices()) {
    const std::vector<float> one_by_one = pull_in_chunks(feature, 1);
    // More than 6,000 samples means the voice outlived both fixed pulls, so the steering and the
    // final pull have all been exercised.
    ASSERT_GT(one_by_one.size(), 6'000u) << feature.name;
    EXPECT_GT(testing::peak(one_by_one), 0.0f) << feature.name;
    // Zero goes through the single-sample call. The sizes 255, 256 and 257 fall just below, on and
    // just above a power of two, and 4,096 takes each 3,000-frame phase in one read.
    for (const std::size_t chunk : {0u, 7u, 255u, 256u, 257u, 4'096u}) {
      const std::vector<float> chunked = pull_in_chunks(feature, chunk);
      ASSERT_EQ(chunked.size(), one_by_one.size()) << feature.name << ", reads of " << chunk;
      for (std::size_t i = 0; i < chunked.size(); ++i) {
        // Comparing the bits is stricter than comparing the values: it tells 0 from -0, and it
        // would treat two identical NaNs as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(chunked[i]), std::bit_cast<std::uint32_t>(one_by_one[i]))
            << feature.name << ", reads of " << chunk << ", sample " << i;
      }
    }
  }
}

TEST(VoiceRender, VectorInstructionsChangeNoSample) {
  if (!detail::vector_instructions_available()) {
    GTEST_SKIP() << "the processor has no AVX2 and FMA";
  }
  for (const FeatureVoice& feature : feature_voices()) {
    // The switch is shared state and not part of a voice, so it is set before each run. It is on
    // again before the comparisons, which leaves it on if one of them stops the test.
    detail::allow_vector_instructions(false);
    const std::vector<float> plain = pull_in_chunks(feature, 4'096);
    detail::allow_vector_instructions(true);
    const std::vector<float> vector = pull_in_chunks(feature, 4'096);
    ASSERT_EQ(plain.size(), vector.size()) << feature.name;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(plain[i]), std::bit_cast<std::uint32_t>(vector[i]))
          << feature.name << ", sample " << i;
    }
  }
}

// The distortion is tanh rounded to float, for tiny, small, large and saturating drives alike,
// with and without the vector instructions.
TEST(VoiceRender, DistortionIsTheRoundedTanh) {
  // The values 8.9 and 9.02 lie on either side of the point, near 9.01, where tanh rounds to
  // exactly 1 as a float. An input of -0.5493061 gives about -0.5.
  const float inputs[] = {1e-30f, -3e-6f, 0.1f, 0.3f, -0.5493061f, 1.0f, 2.5f, -4.75f, 8.9f, 9.02f, 15.0f, -40.0f};
  for (const bool vector : {false, true}) {
    detail::allow_vector_instructions(vector);
    for (const float input : inputs) {
      Sound sound = single_harmonic();
      // Halving the input cancels the drive of 2, so the value that reaches tanh is the input
      // itself: 2.5 becomes a weight of 1.25 and is driven back to 2.5. Both steps are exact in
      // floating point.
      sound.harmonics[0].weight = input / 2.0f;
      sound.distortion = 1.0f;  // a drive of 2
      Voice voice = Voice(sound, 440.0f, 1ms).with_tables(flat_table());
      const std::vector<float> samples = drain(voice, 100);
      // One millisecond is 44.1 frames, and the part frame is dropped.
      ASSERT_EQ(samples.size(), 44u);
      // Worked out in double precision and rounded once, which is the result the voice must match
      // exactly.
      const float expected = static_cast<float>(std::tanh(static_cast<double>(input)));
      for (const float sample : samples) {
        // Doubling undoes the voice's factor of 0.5 without rounding, so an exact comparison is
        // fair.
        ASSERT_EQ(sample * 2.0f, expected) << input << (vector ? " with" : " without") << " vector instructions";
      }
    }
  }
  detail::allow_vector_instructions(true);
}

}  // namespace
}  // namespace songloom::synth
