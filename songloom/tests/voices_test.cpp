/*
 * Checks how named sounds, waves and sample files become playable voices or finished buffers of
 * frames. Tests fill a ListBank with sounds and waves, ask for one by name, and drain any voice
 * they get into a vector, so that whole renders can be compared. Synthesised and sampled sounds
 * are kept apart: asking for one through the functions of the other reports an unknown sound.
 * Variation comes from a seed, passed by the caller or drawn from the ONESHOT_SEED counter, which
 * the whole program shares. The sample tests write their own audio files into a temporary
 * directory.
 */
#include "sample_files.hpp"
#include "test_bank.hpp"

#include "songloom/track/player/samples.hpp"
#include "songloom/track/player/voices.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace songloom::track::player {
namespace {

using namespace std::chrono_literals;
using testing::ListBank;

// Takes the voice over and reads it until it ends. The limit keeps a voice that does not end from
// hanging the test: it comes back with exactly limit samples, about 22.7 s at 44,100 frames per
// second.
std::vector<float> pull(synth::Voice voice, std::size_t limit = 1'000'000) {
  std::vector<float> out;
  while (out.size() < limit) {
    std::optional<float> s = voice.next();
    if (!s) break;
    out.push_back(*s);
  }
  return out;
}

// Detune and volume jitter are set so that the seed has something to vary; with both at 0,
// different seeds give identical output.
song::Sound tone_sound() {
  song::Sound sound = *song::default_instrument("triangle");
  sound.detune = 0.5f;
  sound.vol_jitter = 0.3f;
  return sound;
}

TEST(Voices, DefaultFrequencies) {
  EXPECT_FLOAT_EQ(default_frequency(0.0f), 440.0f);
  EXPECT_FLOAT_EQ(default_frequency(12.0f), 880.0f);
  EXPECT_FLOAT_EQ(default_frequency(-12.0f), 220.0f);
  EXPECT_FLOAT_EQ(default_frequency(0.5f), 440.0f * std::pow(2.0f, 1.0f / 24.0f));
}

TEST(Voices, SoundsThatCannotBeSynthesisedAreUnknown) {
  ListBank bank;
  song::Sound sampled;
  // This sound has a sample zone and nothing to synthesise, so the synthesising functions report
  // it just like a name that is not in the bank.
  sampled.samples = {song::SampleZone::full_range("kick.wav")};
  bank.sounds = {{"kick", sampled}};
  EXPECT_EQ(sound_sustained(bank, "kick", 0.0f).error().message(), "unknown sound 'kick'");
  EXPECT_EQ(sound_oneshot(bank, "kick", 0.0f, 100ms, 0).error().message(), "unknown sound 'kick'");
  EXPECT_EQ(sound_sustained(bank, "nothing", 0.0f).error().message(), "unknown sound 'nothing'");
  // A sound of noise alone is playable.
  song::Sound hiss;
  hiss.noise = 0.5f;
  bank.sounds.push_back({"hiss", hiss});
  EXPECT_TRUE(sound_sustained(bank, "hiss", 0.0f));
}

TEST(Voices, LfoTablesLookUpTheirShapesVibratoFirst) {
  ListBank bank;
  song::Sound sound = tone_sound();
  auto none = lfo_tables(bank, sound);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->first.empty());
  EXPECT_TRUE(none->second.empty());
  // An empty shape name stands for sine, as the comparison of the first table below shows.
  sound.vibrato = {"", 5.0f, 0.5f};
  sound.tremolo = {"saw", 3.0f, 0.2f};
  auto both = lfo_tables(bank, sound);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, *song::standard_waveform("sine", 256));
  EXPECT_EQ(both->second, *song::standard_waveform("saw", 256));
  sound.vibrato.shape = "wobble";
  sound.tremolo.shape = "flutter";
  // Both shapes are unknown here, and the error names the vibrato's because it is looked up first.
  EXPECT_EQ(lfo_tables(bank, sound).error().message(), "unknown wave 'wobble'");
}

TEST(Voices, SustainedVoiceRunsUntilReleased) {
  ListBank bank;
  bank.sounds = {{"engine", tone_sound()}};
  auto made = sound_sustained(bank, "engine", -12.0f);
  ASSERT_TRUE(made);
  auto& [played, handle] = *made;
  // A sustained voice has no total duration, since its end depends on when the handle is released.
  EXPECT_FALSE(played.total_duration());
  for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(played.next());
  handle.release();
  // The bound lies well below the limit of pull, so a voice that ignored its release would return
  // 1,000,000 samples and fail here.
  EXPECT_LT(pull(std::move(played)).size(), 200'000u);
}

TEST(Voices, OneshotIsReproducibleForASeedAndVariesAcrossSeeds) {
  ListBank bank;
  bank.sounds = {{"blip", tone_sound()}};
  auto a = sound_oneshot(bank, "blip", 3.0f, 50ms, 7);
  auto b = sound_oneshot(bank, "blip", 3.0f, 50ms, 7);
  auto c = sound_oneshot(bank, "blip", 3.0f, 50ms, 8);
  ASSERT_TRUE(a && b && c);
  const auto sa = pull(std::move(*a));
  EXPECT_EQ(sa, pull(std::move(*b)));
  EXPECT_NE(sa, pull(std::move(*c)));
  // 50 ms at 44,100 frames per second are 2,205 frames; the voice may run longer than the
  // requested time but not shorter.
  EXPECT_GE(sa.size(), 2'205u);

  // Without detune and jitter every seed plays the same, and as the plain voice does.
  bank.sounds[0].second.detune = 0.0f;
  bank.sounds[0].second.vol_jitter = 0.0f;
  const auto steady = pull(std::move(*sound_oneshot(bank, "blip", 3.0f, 50ms, 1)));
  EXPECT_EQ(steady, pull(std::move(*sound_oneshot(bank, "blip", 3.0f, 50ms, 99))));
  EXPECT_EQ(steady, pull(std::move(*voice(bank, bank.sounds[0].second, default_frequency(3.0f), 50ms))));
}

TEST(Voices, VariedOneshotsTakeSuccessiveSeeds) {
  ListBank bank;
  bank.sounds = {{"blip", tone_sound()}};
  const std::uint32_t first = ONESHOT_SEED.load();
  // Holds for one run per process, because this test itself leaves the counter at 2.
  EXPECT_EQ(first, 0u);  // no other test of this program draws a seed
  const auto v0 = pull(std::move(*sound_oneshot_varied(bank, "blip", 0.0f, 20ms)));
  const auto v1 = pull(std::move(*sound_oneshot_varied(bank, "blip", 0.0f, 20ms)));
  // The seed used is the counter's value before it is advanced, so the first call matches an
  // explicit seed of first, not of first + 1.
  EXPECT_EQ(v0, pull(std::move(*sound_oneshot(bank, "blip", 0.0f, 20ms, first))));
  EXPECT_EQ(v1, pull(std::move(*sound_oneshot(bank, "blip", 0.0f, 20ms, first + 1))));
  EXPECT_EQ(ONESHOT_SEED.load(), first + 2);
}

TEST(Voices, WaveOscillator) {
  ListBank bank;
  bank.waves = {{"up", {{0.0f, -1.0f, song::Curve::linear()}, {1.0f, 1.0f, song::Curve::linear()}}}};
  const std::chrono::nanoseconds one_frame(22'676);  // 0.000022676 s · 44,100 = 1.00001
  auto single = wave_oscillator(bank, "saw", 440.0f, one_frame);
  ASSERT_TRUE(single);
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ((*single)[0], (*song::standard_waveform("saw", 256))[0]);
  // A duration of zero is valid and gives an empty buffer, not an error.
  EXPECT_TRUE(wave_oscillator(bank, "saw", 440.0f, 0ns)->empty());

  // At 441 Hz one cycle is exactly 100 frames, so the frames checked below fall on simple phases:
  // 225 is 2.25 cycles in, at the peak, 250 is at a zero crossing, 275 at the trough, and 110 is
  // 1.1 cycles in.
  auto tone = wave_oscillator(bank, "sine", 441.0f, 500ms);
  ASSERT_TRUE(tone);
  ASSERT_EQ(tone->size(), 22'050u);
  EXPECT_EQ((*tone)[0], 0.0f);
  // Past the fade the samples follow the table: a quarter period of 441 Hz is 25 frames.
  EXPECT_NEAR((*tone)[225], 1.0f, 1e-3f);
  EXPECT_NEAR((*tone)[250], 0.0f, 1e-3f);
  EXPECT_NEAR((*tone)[275], -1.0f, 1e-3f);
  // The fade-in scales frame 110 by a half.
  EXPECT_NEAR((*tone)[110],
              0.5f * synth::table_sample(*song::standard_waveform("sine", 256),
                                         6.2831855f * (110.0f * 441.0f / 44'100.0f - 1.0f)),
              1e-3f);

  EXPECT_EQ(wave_oscillator(bank, "up", 100.0f, 10ms)->size(), 441u);
  EXPECT_EQ(wave_oscillator(bank, "zig", 100.0f, 10ms).error().message(), "unknown wave 'zig'");
}

TEST(Voices, WaveOscillatorIsCappedAtTenMinutes) {
  ListBank bank;
  // A year is about 3.2e16 ns, which still fits 64 bits. The request is cut to the maximum length
  // and succeeds, whereas a sample that would play too long is refused with an error.
  auto endless = wave_oscillator(bank, "sine", 100.0f, std::chrono::hours(24 * 365));
  ASSERT_TRUE(endless);
  EXPECT_EQ(endless->size(), max_sample_frames);
}

class SampleOneshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::write_audio(dir.path() / "low.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22'050,
                                     testing::stereo_tone(22'050, 4'410)));
    ASSERT_TRUE(testing::write_audio(dir.path() / "high.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22'050,
                                     testing::stereo_tone(22'050, 2'205)));
    song::Sound sampled;
    sampled.samples = {{"low.wav", 0.0f, 11.0f}, {"high.wav", 12.0f, 23.0f}};
    bank.sounds = {{"piano", sampled}, {"plain", tone_sound()}};
    SampleCache cache;
    low_length = (*load_sample(dir.path() / "low.wav", cache))->size();
    high_length = (*load_sample(dir.path() / "high.wav", cache))->size();
  }

  testing::TempDir dir;
  ListBank bank;
  std::size_t low_length = 0;
  std::size_t high_length = 0;
};

TEST_F(SampleOneshot, PitchScalesTheLength) {
  auto same = sample_oneshot(bank, "piano", 0.0f, dir.path(), 0);
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->size(), low_length);
  EXPECT_NEAR(static_cast<double>(low_length), 8'820.0, 2.0);
  // Pitch 0 at rate 1 with a constant level of 1: the decoded samples themselves.
  SampleCache cache;
  EXPECT_EQ(*same, **load_sample(dir.path() / "low.wav", cache));

  // Pitch -12 lies below both zones and still plays the low file, at half speed and so with twice
  // the frames.
  EXPECT_EQ(sample_oneshot(bank, "piano", -12.0f, dir.path(), 0)->size(), 2 * low_length);
  // Pitch 12 falls in the second zone and plays it at twice its speed.
  EXPECT_EQ(sample_oneshot(bank, "piano", 12.0f, dir.path(), 0)->size(), high_length / 2);
  // The speed counts from pitch 0, not from the start of the zone: pitch 24 gives 2^(24/12) = 4
  // times the speed and a quarter of the frames.
  EXPECT_EQ(sample_oneshot(bank, "piano", 24.0f, dir.path(), 0)->size(), high_length / 4);
  // Above every zone: the zone with the highest upper end.
  EXPECT_EQ(sample_oneshot(bank, "piano", 36.0f, dir.path(), 0)->size(), high_length / 8);
  EXPECT_NEAR(static_cast<double>(high_length), 4'410.0, 2.0);
}

TEST_F(SampleOneshot, Errors) {
  // The reverse of the synthesis case: a sound that has no samples is unknown to the sample
  // player.
  EXPECT_EQ(sample_oneshot(bank, "plain", 0.0f, dir.path(), 0).error().message(), "unknown sound 'plain'");
  EXPECT_EQ(sample_oneshot(bank, "none", 0.0f, dir.path(), 0).error().message(), "unknown sound 'none'");
  auto missing = sample_oneshot(bank, "piano", 0.0f, dir.path() / "elsewhere", 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, PlayerError::Kind::FileOpen);
  // Ten octaves down the 0.2 s file would last 205 s; twelve octaves, 819 s: too long.
  EXPECT_TRUE(sample_oneshot(bank, "piano", -120.0f, dir.path(), 0));
  auto too_long = sample_oneshot(bank, "piano", -144.0f, dir.path(), 0);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "could not decode audio file '" + (dir.path() / "low.wav").string() +
                                            "': the audio would play longer than 10 minutes");
}

}  // namespace
}  // namespace songloom::track::player
