// Voices and textures run on the audio thread: pulling samples must never allocate or free.
#include "basis/allocation_counter.hpp"
#include "songloom/sfx.hpp"
#include "songloom/synth.hpp"
#include "songloom/texture.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace songloom {
namespace {

using namespace std::chrono_literals;

// Shows that the counters react at all; otherwise the zeros expected by the next test would prove
// nothing. The operators are called directly because a compiler may remove a matching new and
// delete expression.
TEST(NoAllocation, CountingIsLive) {
  {
    basis::testing::AllocationScope counting;
    ::operator delete(::operator new(16));
  }
  EXPECT_EQ(basis::testing::allocations(), 1u);
  EXPECT_EQ(basis::testing::frees(), 1u);
}

TEST(NoAllocation, VoiceAndTextureNext) {
  // Every feature of the voice at once: harmonics with tables and a pulse, noise, steps,
  // distortion, filter, slide, vibrato, tremolo, arpeggio, envelopes, the handle's cells.
  song::Sound sound;
  sound.harmonics = {song::Harmonic{"saw", 1.0f, 0.5f, 0.0f}, song::Harmonic{"sine", 2.5f, 0.3f, 0.0f},
                     song::Harmonic{"hard_square", 1.0f, 0.2f, 0.3f}};
  sound.noise = 0.1f;
  sound.steps = 8;
  sound.distortion = 1.5f;
  sound.filter_cutoff = 2'000.0f;
  sound.filter_env_amount = 3'000.0f;
  sound.filter_envelope = {0.1f, song::Curve::ease()};
  sound.slide_amount = 3.0f;
  sound.slide_time = 0.05f;
  sound.vibrato = {"sine", 5.0f, 0.3f};
  sound.tremolo = {"sine", 3.0f, 0.4f};
  sound.arpeggio.offsets = {0.0f, 4.0f, 7.0f};
  sound.arpeggio.rate = 12.0f;
  sound.duty_sweep = 0.2f;
  sound.attack = {0.01f, song::Curve::ease_in_only()};
  sound.decay = {0.05f, song::Curve::ease()};
  sound.release = {0.05f, song::Curve::ease_out_only()};
  const std::vector<float> lfo = *song::standard_waveform("sine", 64);

  synth::Voice one_shot =
      synth::Voice(sound, 330.0f, 200ms).with_tables(sfx::resolve_tables(sound.harmonics)).with_lfo_tables(lfo, lfo);
  auto [engine, handle] = synth::Voice::sustained(sound, 110.0f);
  engine = std::move(engine).with_tables(sfx::resolve_tables(sound.harmonics)).with_lfo_tables(lfo, lfo);
  texture::Texture bed = texture::Texture::electric();
  synth::Voice tone = sfx::Tone::make(100ms, 500.0f, 800.0f, 0.5f, 0.999f);

  std::size_t samples = 0;
  {
    // Tables, voices and the handle are built before this scope opens, so their allocations are
    // not counted. The handle calls below are inside it and must not allocate either.
    basis::testing::AllocationScope counting;
    while (one_shot.next()) {
      ++samples;
    }
    for (int i = 0; i < 20'000; ++i) {
      if (i == 5'000) {
        handle.set_pitch(1.5f);
        handle.set_gain(0.5f);
      }
      if (i == 10'000) {
        handle.release();
      }
      // After the release has run out next() returns nothing, so the count stops while the loop
      // goes on calling the finished voice.
      if (engine.next()) {
        ++samples;
      }
      bed.next();
      tone.next();
    }
  }
  EXPECT_EQ(basis::testing::allocations(), 0u);
  EXPECT_EQ(basis::testing::frees(), 0u);
  // At 44,100 samples per second, the one-shot gives 200 ms (8,820) plus its 0.05 s release
  // (2,205). The sustained voice gives 10,000 samples before release() is called, then the same
  // 2,205 of release.
  EXPECT_EQ(samples, 8'820u + 2'205u + 10'000u + 2'205u);
}

}  // namespace
}  // namespace songloom
