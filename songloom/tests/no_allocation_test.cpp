// Voices and textures run on the audio thread: pulling samples must never allocate or free.
// A global operator new/delete counts while armed on this thread.
#include <songloom/sfx.hpp>
#include <songloom/synth.hpp>
#include <songloom/texture.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>

namespace {

thread_local bool armed = false;
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size) {
  if (armed) {
    ++allocations;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

void release(void* memory) {
  if (armed && memory != nullptr) {
    ++allocations;
  }
  std::free(memory);
}

class Armed {
public:
  Armed() {
    allocations = 0;
    armed = true;
  }
  ~Armed() { armed = false; }
};

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
// The nothrow forms too (std::stable_sort takes its buffer with them): otherwise the library's
// nothrow new would pair with the delete above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (armed) {
    ++allocations;
  }
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }

namespace songloom {
namespace {

using namespace std::chrono_literals;

TEST(NoAllocation, CountingIsLive) {
  {
    Armed armed_scope;
    ::operator delete(::operator new(16));
  }
  EXPECT_EQ(allocations, 2u);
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

  synth::Voice one_shot = synth::Voice(sound, 330.0f, 200ms).with_tables(sfx::resolve_tables(sound.harmonics)).with_lfo_tables(lfo, lfo);
  auto [engine, handle] = synth::Voice::sustained(sound, 110.0f);
  engine = std::move(engine).with_tables(sfx::resolve_tables(sound.harmonics)).with_lfo_tables(lfo, lfo);
  texture::Texture bed = texture::Texture::electric();
  synth::Voice tone = sfx::Tone::make(100ms, 500.0f, 800.0f, 0.5f, 0.999f);

  std::size_t samples = 0;
  {
    Armed armed_scope;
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
      if (engine.next()) {
        ++samples;
      }
      bed.next();
      tone.next();
    }
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(samples, 8'820u + 2'205u + 10'000u + 2'205u);
}

}  // namespace
}  // namespace songloom
