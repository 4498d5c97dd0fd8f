/*
 * Feeds the default SDL audio device from a mixer. open_default builds the mixer, gives SDL its
 * raw address as callback data and starts playback; from then on SDL's audio thread asks for
 * samples as it needs them. The stream owns both, and moving it leaves the mixer at the same
 * address, so the callback data stays valid. close has to end the device before it frees the
 * mixer.
 */
#include "audioout/device.hpp"

#include <SDL.h>

#include <fmt/format.h>

#include <span>
#include <utility>

namespace audioout {

namespace {

// SDL counts the buffer in bytes: 4096 bytes are 1024 floats over all channels together.
void pull_mixer(void* mixer, Uint8* stream, int length) {
  const auto samples = static_cast<std::size_t>(length) / sizeof(float);
  static_cast<Mixer*>(mixer)->render(std::span<float>(reinterpret_cast<float*>(stream), samples));
}

std::string sdl_error() {
  const char* text = SDL_GetError();
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
}

}  // namespace

std::expected<OutputStream, DeviceError> OutputStream::open_default(std::optional<Limiter> limiter) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return std::unexpected(DeviceError{fmt::format("no audio output: {}", sdl_error())});
  }

  constexpr StreamConfig wanted{};
  auto mixer = std::make_unique<Mixer>(wanted.channels, wanted.sample_rate, limiter);

  SDL_AudioSpec want{};
  want.freq = static_cast<int>(wanted.sample_rate);
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(wanted.channels);
  want.samples = 0;  // the device's default buffer
  want.callback = pull_mixer;
  want.userdata = mixer.get();
  SDL_AudioSpec have{};
  // No allowed changes: the driver converts to the hardware's own format and rate.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    DeviceError error{fmt::format("no audio output device: {}", sdl_error())};
    // Balances the SDL_InitSubSystem that succeeded above; for an opened device, close does this.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::unexpected(std::move(error));
  }
  // SDL opens a device paused, so the callback would not run without this.
  SDL_PauseAudioDevice(device, 0);
  return OutputStream(device, wanted, std::move(mixer));
}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : device_(std::exchange(other.device_, 0)), config_(other.config_), mixer_(std::move(other.mixer_)) {}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    close();
    device_ = std::exchange(other.device_, 0);
    config_ = other.config_;
    mixer_ = std::move(other.mixer_);
  }
  return *this;
}

OutputStream::~OutputStream() { close(); }

void OutputStream::close() {
  if (device_ != 0) {
    // Returns after the audio thread has finished, so the mixer can go afterwards.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Zero marks that nothing is left to close, as in a moved-from stream, so a second close does
    // nothing here.
    device_ = 0;
  }
  mixer_.reset();
}

}  // namespace audioout
