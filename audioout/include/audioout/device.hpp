#pragma once

// The system's default audio output device, opened with its default configuration and pulling
// one mixer. There is no fallback: without a sound card (or with an audio driver that cannot
// start) opening fails with a readable message, and the caller goes on without sound.

#include "audioout/mixer.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace audioout {

struct StreamConfig {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44'100;
  // A fixed buffer length in frames, or empty when the device chose its own.
  std::optional<std::uint32_t> buffer_frames;
};

struct DeviceError {
  std::string message;
};

class OutputStream {
 public:
  // Opens the default output device for interleaved 32-bit float stereo at 44,100 Hz (the
  // driver converts to whatever the hardware takes), with the device's default buffer, and
  // starts pulling a new mixer, limited when a limiter is given.
  static std::expected<OutputStream, DeviceError> open_default(std::optional<Limiter> limiter = std::nullopt);

  OutputStream(OutputStream&& other) noexcept;
  OutputStream& operator=(OutputStream&& other) noexcept;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  // Stops the stream; the mixer and its sources are freed after the audio thread has ended.
  ~OutputStream();

  const StreamConfig& config() const { return config_; }
  MixerInput mixer() const { return mixer_->input(); }

 private:
  OutputStream(std::uint32_t device, StreamConfig config, std::unique_ptr<Mixer> mixer)
      : device_(device), config_(config), mixer_(std::move(mixer)) {}
  void close();

  std::uint32_t device_ = 0;
  StreamConfig config_;
  std::unique_ptr<Mixer> mixer_;
};

}  // namespace audioout
