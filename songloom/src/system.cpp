/*
 * Opens the default audio output and plays voices, ambience and separate sinks through its mixer,
 * or stays silent when no device can be opened. SoundSystem holds an optional Backend and forwards
 * a call only when one is present, so callers need no check of their own. Backend keeps the
 * stream, if it has one, together with the mixer and a single ambience player connected to that
 * mixer.
 */
#include "songloom/system.hpp"

#include "audioout/adapters.hpp"

#include <fmt/format.h>

#include <utility>

namespace songloom::system {

std::string SoundSystemError::message() const {
  return fmt::format("audio device initialization failed: {}", device_message);
}

// ambience_ connects to the member mixer_, because the parameter has been moved from by then.
// Members are initialized in declaration order, so mixer_ must stay declared before ambience_.
Backend::Backend(std::optional<audioout::OutputStream> stream, audioout::StreamConfig config,
                 audioout::MixerInput mixer)
    : stream_(std::move(stream)),
      config_(config),
      mixer_(std::move(mixer)),
      ambience_(audioout::Player::connect(mixer_)) {}

std::expected<Backend, SoundSystemError> Backend::open() {
  std::expected<audioout::OutputStream, audioout::DeviceError> stream =
      audioout::OutputStream::open_default(output_limiter);
  if (!stream) {
    return std::unexpected(SoundSystemError{std::move(stream.error().message)});
  }
  // The config and the mixer are taken while the stream is still held here; the return below moves
  // it away.
  const audioout::StreamConfig config = stream->config();
  audioout::MixerInput mixer = stream->mixer();
  return Backend(std::move(*stream), config, std::move(mixer));
}

Backend Backend::on_mixer(const audioout::MixerInput& mixer, audioout::StreamConfig config) {
  return Backend(std::nullopt, config, mixer);
}

void Backend::play(synth::Voice voice) const { mixer_.add(std::move(voice)); }

void Backend::play_delayed(synth::Voice voice, Duration delay) const {
  mixer_.add(audioout::Delay(std::move(voice), delay));
}

void Backend::play_ambient(texture::Texture texture) {
  // One player serves all ambience, so the previous texture is stopped before the next one is
  // appended.
  ambience_.stop();
  ambience_.append(audioout::Repeat(std::move(texture)));
}

void Backend::stop_ambient() { ambience_.stop(); }

void Backend::set_ambient_volume(float volume) { ambience_.set_volume(volume); }

audioout::Player Backend::create_sink() const { return audioout::Player::connect(mixer_); }

Duration Backend::output_latency() const {
  // An unknown buffer size or a zero rate gives zero latency and avoids the division. Otherwise
  // 512 frames at 48000 Hz give about 10.7 ms.
  if (!config_.buffer_frames || config_.sample_rate == 0) {
    return Duration::zero();
  }
  const double seconds = static_cast<double>(*config_.buffer_frames) / static_cast<double>(config_.sample_rate);
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

SoundSystem::SoundSystem() {
  // A failed open is dropped here and leaves backend_ empty; try_new hands the reason to the
  // caller instead.
  if (std::expected<Backend, SoundSystemError> backend = Backend::open()) {
    backend_.emplace(std::move(*backend));
  }
}

std::expected<SoundSystem, SoundSystemError> SoundSystem::try_new() {
  std::expected<Backend, SoundSystemError> backend = Backend::open();
  if (!backend) {
    return std::unexpected(std::move(backend.error()));
  }
  return SoundSystem(std::optional<Backend>(std::move(*backend)));
}

void SoundSystem::play(synth::Voice voice) const {
  if (backend_) {
    backend_->play(std::move(voice));
  }
}

void SoundSystem::play_delayed(synth::Voice voice, Duration delay) const {
  if (backend_) {
    backend_->play_delayed(std::move(voice), delay);
  }
}

void SoundSystem::play_ambient(texture::Texture texture) {
  if (backend_) {
    backend_->play_ambient(std::move(texture));
  }
}

void SoundSystem::stop_ambient() {
  if (backend_) {
    backend_->stop_ambient();
  }
}

void SoundSystem::set_ambient_volume(float volume) {
  if (backend_) {
    backend_->set_ambient_volume(volume);
  }
}

std::optional<audioout::Player> SoundSystem::create_sink() const {
  if (!backend_) {
    return std::nullopt;
  }
  return backend_->create_sink();
}

Duration SoundSystem::output_latency() const { return backend_ ? backend_->output_latency() : Duration::zero(); }

}  // namespace songloom::system
