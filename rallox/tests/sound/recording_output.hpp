#pragma once

// Test outputs of the sound set: one that records what it is sent, and a mixer that the test pulls
// itself in place of an output device.

#include "sound/songs.hpp"
#include "sound/sound.hpp"

#include "songloom/track/player/song_player.hpp"

#include "audioout/device.hpp"
#include "audioout/mixer.hpp"

#include "basis/hash.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace rallox::sound::testing {

// Records the event sounds, engine voices and ambience calls; the music renders and plays on
// `sound` (absent unless given).
struct RecordingOutput {
  RecordingOutput() = default;
  explicit RecordingOutput(songloom::system::SoundSystem system) : sound(std::move(system)) {}

  std::vector<EventSound> played;
  std::vector<songloom::synth::Voice> voices;
  std::vector<songloom::texture::Texture> beds;
  std::vector<float> ambient_volumes;
  int ambient_stops = 0;
  songloom::system::SoundSystem sound{std::nullopt};

  void play_event(const EventSound& sound) { played.push_back(sound); }
  void play_voice(songloom::synth::Voice voice) { voices.push_back(std::move(voice)); }
  void play_ambient(songloom::texture::Texture texture) { beds.push_back(std::move(texture)); }
  void stop_ambient() { ++ambient_stops; }
  void set_ambient_volume(float volume) { ambient_volumes.push_back(volume); }
  songloom::system::SoundSystem& system() { return sound; }
};

using Recorded = BasicGameSounds<RecordingOutput>;

// Stereo 44,100 Hz and limited, as a device would run; `unlimited` leaves the sum as it is
// (clamped to ±1). Declare it before the sound set that plays into it.
struct PulledMixer {
  static constexpr std::optional<audioout::Limiter> unlimited = std::nullopt;

  explicit PulledMixer(std::optional<audioout::Limiter> limiter = songloom::system::output_limiter)
      : mixer(2, 44'100, limiter) {}

  audioout::Mixer mixer;

  songloom::system::SoundSystem system() const {
    return songloom::system::SoundSystem(
        songloom::system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{2, 44'100, std::nullopt}));
  }

  // The next `frames` stereo frames.
  std::vector<float> pull(std::size_t frames) {
    std::vector<float> out(2 * frames);
    mixer.render(out);
    return out;
  }
};

// Continues an FNV-1a digest over the samples' bytes: equal digests mean bit-identical samples.
inline std::uint64_t continue_digest(std::uint64_t digest, const std::vector<float>& samples) {
  return basis::fnv1a64_continue(
      digest, std::string_view(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
}

inline double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The largest magnitude among the samples.
inline float peak(std::span<const float> samples) {
  float largest = 0.0f;
  for (const float sample : samples) largest = std::max(largest, std::fabs(sample));
  return largest;
}

}  // namespace rallox::sound::testing
