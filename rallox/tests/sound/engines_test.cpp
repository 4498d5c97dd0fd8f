/*
 * Checks that a race gets one sustained engine voice for each car that has a sound, steered by car
 * index. BasicGameSounds runs over an output that keeps the voices it is handed, and the tests
 * pull samples from them directly. Steering and release still act on a voice after it was handed
 * over, so both show in the samples pulled later. Pulling moves a voice forward, so two voices can
 * be compared only after equal pulls.
 */
#include "sound/songs.hpp"
#include "sound/sound.hpp"

#include "songloom/track/player/voices.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace rallox::sound {
namespace {

using rallox_logic::CarVariant;
namespace player = songloom::track::player;

// BasicGameSounds takes its output as a template parameter, so these names and signatures have to
// match its calls; there is no base class to hold them together. Only voices are kept, in the
// order they were started.
struct VoiceOutput {
  std::vector<songloom::synth::Voice> voices;

  void play_event(const EventSound&) {}
  void play_voice(songloom::synth::Voice voice) { voices.push_back(std::move(voice)); }
  void play_ambient(songloom::texture::Texture) {}
  void stop_ambient() {}
  void set_ambient_volume(float) {}
  songloom::system::SoundSystem& system() { return sound; }

  // Built without a backend, so system() has something to return and no audio device is opened.
  songloom::system::SoundSystem sound{std::nullopt};
};

using Sounds = BasicGameSounds<VoiceOutput>;

// Reads a sounds text into a bank, by default the game's own. A text that cannot be read records a
// failure and gives null, so a caller that dereferences the bank has to check it first.
std::shared_ptr<const player::DocumentBank> instruments(std::string_view text = sounds_track()) {
  auto document = read_instruments(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
  return document ? std::make_shared<const player::DocumentBank>(*document) : nullptr;
}

// A result shorter than frames means the voice has ended, which the release checks rely on.
std::vector<float> pull(songloom::synth::Voice& voice, std::size_t frames) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto sample = voice.next();
    if (!sample) break;
    samples.push_back(*sample);
  }
  return samples;
}

// The largest absolute sample. An empty list also gives 0, so a silent voice and an ended one
// differ only in how many samples they gave.
float peak(const std::vector<float>& samples) {
  float p = 0.0f;
  for (float s : samples) p = std::fmax(p, std::fabs(s));
  return p;
}

TEST(EnginesTest, WithoutInstrumentsThereAreNoEngines) {
  Sounds sounds;
  sounds.set_instruments(nullptr);
  const std::array variants{CarVariant::Racer, CarVariant::Tank};
  sounds.start_engines(variants);
  EXPECT_EQ(sounds.engine_count(), 0u);
  EXPECT_TRUE(sounds.output().voices.empty());
  sounds.update_engine(0, 10.0f, 20.0f, 1.0f);  // nothing to steer, nothing breaks
  sounds.stop_engines();
}

TEST(EnginesTest, OneSilentVoicePerCarAtItsBaseFrequencyUntilSteered) {
  const auto bank = instruments();
  ASSERT_NE(bank, nullptr);
  Sounds sounds;
  sounds.set_instruments(bank);
  // Two tanks in a row show that cars of the same variant get a voice each and are steered apart,
  // here by throttles of 1.0 and -0.5.
  const std::array variants{CarVariant::Tank, CarVariant::Tank, CarVariant::Racer, CarVariant::Truck};
  sounds.start_engines(variants);
  ASSERT_EQ(sounds.engine_count(), 4u);
  ASSERT_EQ(sounds.output().voices.size(), 4u);

  for (auto& voice : sounds.output().voices) {
    const auto samples = pull(voice, 2'000);
    ASSERT_EQ(samples.size(), 2'000u) << "a sustained voice must not end on its own";
    EXPECT_EQ(peak(samples), 0.0f);
  }

  // r = 0.1 gives a pitch factor of exactly 1: the voice must then be the engine sound at the
  // car's own base frequency, at the formula's gain.
  const std::array<float, 4> throttles{1.0f, -0.5f, 0.0f, 0.25f};
  for (std::size_t car = 0; car < 4; ++car) sounds.update_engine(car, 2.0f, 20.0f, throttles[car]);

  const std::array<float, 4> bases{45.0f, 45.0f, 80.0f, 35.0f};
  for (std::size_t car = 0; car < 4; ++car) {
    const EngineSound engine = engine_for(variants[car]);
    // Rebuilds the expected voice from the bank, the car's base frequency and engine_control, then
    // compares frame by frame. A voice steered for the wrong car would differ in pitch, gain or
    // both.
    auto reference = player::sound_sustained(*bank, engine.sound, engine_pitch(bases[car]));
    ASSERT_TRUE(reference.has_value());
    const EngineControl control = engine_control(2.0f, 20.0f, throttles[car]);
    reference->second.set_pitch(control.pitch);
    reference->second.set_gain(control.gain);
    // The reference starts where the engine voice stands now: pull the same silent stretch first.
    pull(reference->first, 2'000);
    const auto expected = pull(reference->first, 4'410);
    const auto actual = pull(sounds.output().voices[car], 4'410);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_GT(peak(actual), 0.0f) << "car " << car;
    for (std::size_t i = 0; i < actual.size(); ++i)
      ASSERT_EQ(actual[i], expected[i]) << "car " << car << " frame " << i;
  }
}

TEST(EnginesTest, UpdatesBeyondTheEnginesDoNothing) {
  Sounds sounds;
  sounds.set_instruments(instruments());
  const std::array variants{CarVariant::Glass};
  sounds.start_engines(variants);
  ASSERT_EQ(sounds.engine_count(), 1u);
  sounds.update_engine(1, 20.0f, 20.0f, 1.0f);
  sounds.update_engine(99, 20.0f, 20.0f, 1.0f);
  // Car 0 was never steered, so any sound would mean that an index out of range had reached it.
  EXPECT_EQ(peak(pull(sounds.output().voices[0], 1'000)), 0.0f);
}

TEST(EnginesTest, ACarWhoseSoundIsMissingStaysSilentWithoutShiftingTheOthers) {
  // Only the smooth engine exists: the tank gets no engine, and the glass car is still car 2.
  const auto bank = instruments("# Sounds\n\n## engine_smooth\nsine 1\n@volume 0.08\n");
  ASSERT_NE(bank, nullptr);
  Sounds sounds;
  sounds.set_instruments(bank);
  const std::array variants{CarVariant::Racer, CarVariant::Tank, CarVariant::Glass};
  sounds.start_engines(variants);
  // The count covers engines that exist, while update_engine goes by car. Cars 0 and 2 have voices
  // 0 and 1, so steering car 2 has to sound in voices[1].
  EXPECT_EQ(sounds.engine_count(), 2u);
  ASSERT_EQ(sounds.output().voices.size(), 2u);
  sounds.update_engine(1, 20.0f, 20.0f, 1.0f);  // the tank: nothing to steer
  EXPECT_EQ(peak(pull(sounds.output().voices[0], 1'000)), 0.0f);
  EXPECT_EQ(peak(pull(sounds.output().voices[1], 1'000)), 0.0f);
  sounds.update_engine(2, 20.0f, 20.0f, 1.0f);
  EXPECT_EQ(peak(pull(sounds.output().voices[0], 1'000)), 0.0f);
  EXPECT_GT(peak(pull(sounds.output().voices[1], 1'000)), 0.0f);
}

TEST(EnginesTest, StoppingAndRestartingReleasesTheOldVoices) {
  Sounds sounds;
  sounds.set_instruments(instruments());
  const std::array two{CarVariant::Racer, CarVariant::Buggy};
  sounds.start_engines(two);
  sounds.update_engine(0, 20.0f, 20.0f, 1.0f);
  sounds.update_engine(1, 20.0f, 20.0f, 1.0f);
  const std::array one{CarVariant::Drifter};
  sounds.start_engines(one);
  EXPECT_EQ(sounds.engine_count(), 1u);
  // The output never drops a voice: the two old ones keep places 0 and 1, and the new one is
  // third.
  ASSERT_EQ(sounds.output().voices.size(), 3u);
  // Released voices fade out and end within a second; the new one keeps going.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_LT(pull(sounds.output().voices[i], 44'100).size(), 44'100u) << i;
  // This engine was never steered, so a full second of samples also shows that silence does not
  // end a voice.
  EXPECT_EQ(pull(sounds.output().voices[2], 44'100).size(), 44'100u);

  sounds.stop_engines();
  EXPECT_EQ(sounds.engine_count(), 0u);
  EXPECT_LT(pull(sounds.output().voices[2], 44'100).size(), 44'100u);
}

TEST(EnginesTest, WithoutADeviceEnginesStillStartAndStop) {
  GameSounds sounds;  // the built-in instruments
  const std::array variants{CarVariant::Racer, CarVariant::Truck};
  sounds.start_engines(variants);
  // Only the engine count is checked here, since it has to be right whether or not anything can be
  // heard.
  EXPECT_EQ(sounds.engine_count(), 2u);
  sounds.update_engine(1, 5.0f, 10.0f, 0.5f);
  sounds.stop_engines();
  EXPECT_EQ(sounds.engine_count(), 0u);
}

}  // namespace
}  // namespace rallox::sound
