#pragma once

// The engine's connection to the default audio output: one mixer into which voices are dropped
// and left alone, one ambience player holding one endless texture, and further players for the
// song mixes. Without an output device the sound system is absent and every operation quietly
// does nothing, so the game runs the same without sound.

#include "songloom/mixer.hpp"
#include "songloom/synth.hpp"
#include "songloom/texture.hpp"

#include "audioout/device.hpp"
#include "audioout/mixer.hpp"
#include "audioout/player.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace songloom::system {

using Duration = std::chrono::nanoseconds;

// The device's whole mix (music, ambience, engines and every one-shot) stays at or below the
// song mix's soft-clip knee: a collision of a whole field of cars starts a dozen loud one-shots
// in the same moment, and identical ones (the noise bursts share their seed) add up sample for
// sample. Ordinary play stays well below the knee and passes the limiter untouched.
inline constexpr audioout::Limiter output_limiter{soft_clip_knee, 0.2f};

struct SoundSystemError {
  std::string device_message;

  // "audio device initialization failed: {}"
  std::string message() const;
};

class Backend {
 public:
  // Opens the default output device with its default configuration and starts its stream, its
  // mix limited by `output_limiter`.
  static std::expected<Backend, SoundSystemError> open();

  // A backend without a device, feeding a mixer that the caller pulls itself (rendering
  // offline, tests).
  static Backend on_mixer(const audioout::MixerInput& mixer, audioout::StreamConfig config);

  Backend(Backend&&) noexcept = default;
  Backend& operator=(Backend&&) noexcept = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // The voice starts at once and leaves the mixer when it ends; a sustained voice plays until
  // its handle releases it. A voice that cannot be sent is dropped.
  void play(synth::Voice voice) const;
  // As `play`, after `delay` of silence.
  void play_delayed(synth::Voice voice, Duration delay) const;

  // Replaces whatever ambience was playing by the texture, at the volume set before. The old
  // bed is told to stop and the new one queued behind the stop, so the call returns at once
  // even when the audio thread is stalled.
  void play_ambient(texture::Texture texture);
  void stop_ambient();
  void set_ambient_volume(float volume);

  // A new player connected to the mixer.
  audioout::Player create_sink() const;

  // The fixed buffer length as time; 0 when the device chose its own buffer.
  Duration output_latency() const;
  const audioout::StreamConfig& config() const { return config_; }

 private:
  Backend(std::optional<audioout::OutputStream> stream, audioout::StreamConfig config, audioout::MixerInput mixer);

  // Destroyed last: the players below leave the mixer before the stream stops.
  std::optional<audioout::OutputStream> stream_;
  audioout::StreamConfig config_;
  audioout::MixerInput mixer_;
  audioout::Player ambience_;
};

class SoundSystem {
 public:
  // The default device, or the absent system when it cannot be opened.
  SoundSystem();
  // As the default constructor, but tells why the device could not be opened.
  static std::expected<SoundSystem, SoundSystemError> try_new();
  explicit SoundSystem(std::optional<Backend> backend) : backend_(std::move(backend)) {}

  bool is_present() const { return backend_.has_value(); }
  Backend* backend() { return backend_ ? &*backend_ : nullptr; }
  const Backend* backend() const { return backend_ ? &*backend_ : nullptr; }

  void play(synth::Voice voice) const;
  void play_delayed(synth::Voice voice, Duration delay) const;
  void play_ambient(texture::Texture texture);
  void stop_ambient();
  void set_ambient_volume(float volume);
  std::optional<audioout::Player> create_sink() const;
  Duration output_latency() const;

 private:
  std::optional<Backend> backend_;
};

}  // namespace songloom::system
