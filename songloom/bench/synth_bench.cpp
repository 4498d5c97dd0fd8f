// Samples per second of the voice and the texture, and the share of one core that mixing a
// race's sound takes: 8 sustained engine voices, 20 one-shots being replaced as they end, and
// an ambience bed on its player.
#include "songloom/sfx.hpp"
#include "songloom/synth.hpp"
#include "songloom/system.hpp"
#include "songloom/texture.hpp"

#include "audioout/mixer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace songloom {
namespace {

using namespace std::chrono_literals;

// An engine like the game's: two harmonics, a little noise and distortion, a low-pass filter.
song::Sound engine_sound() {
  song::Sound sound;
  sound.harmonics = {song::Harmonic{"saw", 1.0f, 0.6f, 0.0f}, song::Harmonic{"hard_square", 0.5f, 0.3f, 0.0f}};
  sound.noise = 0.05f;
  sound.distortion = 0.8f;
  sound.filter_cutoff = 1'800.0f;
  sound.attack = {0.02f, song::Curve::ease()};
  sound.release = {0.05f, song::Curve::ease()};
  return sound;
}

// The handle is copied out only if the caller asks for it. The wave tables are resolved from the
// harmonics of the same sound the voice was made from, so the two must stay together.
synth::Voice engine_voice(float frequency, synth::VoiceHandle* handle_out = nullptr) {
  const song::Sound sound = engine_sound();
  auto [voice, handle] = synth::Voice::sustained(sound, frequency);
  if (handle_out != nullptr) {
    *handle_out = handle;
  }
  return std::move(voice).with_tables(sfx::resolve_tables(sound.harmonics));
}

// The voice is built before timing and carries its state from one iteration to the next, so only
// next() is measured.
void VoiceNextEngine(benchmark::State& state) {
  synth::Voice voice = engine_voice(110.0f);
  for (auto _ : state) {
    for (int i = 0; i < 4'096; ++i) {
      benchmark::DoNotOptimize(voice.next());
    }
  }
  state.counters["samples_per_second"] = benchmark::Counter(4'096.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(VoiceNextEngine);

// A tone ends by itself, so each iteration needs a new one, built while the clock is paused. The
// counter assumes 44,100 samples, which is the one second asked for; a different length needs a
// different count.
void VoiceNextTone(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    synth::Voice voice = sfx::Tone::make(1s, 440.0f, 200.0f, 0.5f, 0.9999f);
    state.ResumeTiming();
    while (const std::optional<float> sample = voice.next()) {
      benchmark::DoNotOptimize(sample);
    }
  }
  state.counters["samples_per_second"] = benchmark::Counter(44'100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(VoiceNextTone)->Unit(benchmark::kMillisecond);

void TextureNext(benchmark::State& state) {
  texture::Texture bed = texture::Texture::rain();
  for (auto _ : state) {
    for (int i = 0; i < 4'096; ++i) {
      benchmark::DoNotOptimize(bed.next());
    }
  }
  state.counters["samples_per_second"] = benchmark::Counter(4'096.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(TextureNext);

// One iteration renders one second of audio in blocks, topping up the one-shots before each block.
// The inverted rate turns the time per iteration into percent: 0.02 s of CPU for the second gives
// 1 / (0.01 / 0.02) = 2.
void MixRaceOneSecond(benchmark::State& state) {
  audioout::Mixer mixer(2, 44'100);
  system::Backend backend = system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{2, 44'100, std::nullopt});
  std::vector<synth::VoiceHandle> engines;
  for (int i = 0; i < 8; ++i) {
    // Only gives the variable a value to start from; its voice is dropped at once, and
    // engine_voice overwrites the handle with that of the engine being played. It must be stored
    // after that call.
    synth::VoiceHandle handle = synth::Voice::sustained(song::Sound{}, 1.0f).second;
    backend.play(engine_voice(80.0f + 15.0f * static_cast<float>(i), &handle));
    engines.push_back(handle);
  }
  backend.play_ambient(texture::Texture::rain());
  std::vector<float> out(2 * 1'024);
  int shot = 0;
  for (auto _ : state) {
    // 44,100 frames make 43 full blocks and a last one of 68.
    for (std::size_t frames_left = 44'100; frames_left > 0;) {
      const std::size_t frames = std::min<std::size_t>(frames_left, 1'024);
      // The target is 29 sources: 8 engines, the ambience and 20 one-shots. The loop counts its
      // own starts, so 27 active sources lead to two new ones.
      for (std::size_t active = mixer.active_sources(); active < 8 + 1 + 20; ++active) {
        // The increment happens here, so the test below sees the new value: shots 1 and 2 are
        // tones and shot 3 is noise. Tone frequencies stay between 300 and 690.
        const float frequency = 300.0f + static_cast<float>(shot++ % 40) * 10.0f;
        if (shot % 3 == 0) {
          backend.play(sfx::Noise::make(100ms, 0.1f, 0.999f));
        } else {
          backend.play(sfx::Tone::make(100ms, frequency, 400.0f, 0.1f, 0.999f));
        }
      }
      // Moves the pitch between 1.0 and 1.099 once per block, so control through the handles is
      // part of the load.
      for (std::size_t i = 0; i < engines.size(); ++i) {
        engines[i].set_pitch(1.0f + 0.001f * static_cast<float>(shot % 100));
      }
      mixer.render(std::span<float>(out).first(2 * frames));
      frames_left -= frames;
    }
    benchmark::DoNotOptimize(out.data());
  }
  for (const synth::VoiceHandle& handle : engines) {
    handle.release();
  }
  state.counters["sources"] = static_cast<double>(mixer.active_sources());
  // Seconds of CPU per second of audio, in percent (building the one-shots included).
  state.counters["cpu_percent"] =
      benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MixRaceOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace songloom
