#pragma once

// A player: one source of the mixer that plays a queue of sources one after another, with a
// volume, a speed factor, a pause flag, a stop and seeking. The controls are atomics that the
// audio thread picks up every 5 ms of output; nothing here
// makes the audio thread wait, and every wait of the caller has a time limit.

#include "audioout/mixer.hpp"
#include "audioout/source.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <utility>

namespace audioout {

namespace detail {
struct PlayerShared;
}

enum class SeekError : std::uint8_t {
  NothingPlaying = 0,
  NotSupported = 1,
  TimedOut = 2,
};

std::string_view message(SeekError error);

class Player {
 public:
  // How long `seek` waits for the audio thread unless told otherwise: many control periods,
  // and still short enough that a stalled device does not freeze the caller noticeably.
  static constexpr Duration default_wait = std::chrono::milliseconds(250);
  static constexpr float min_speed_frames_per_second = 1.0f;
  // Bounds the work of one output frame, which reads `speed` frames of the source.
  static constexpr float max_speed = 64.0f;

  // A new, empty player connected to the mixer behind `input`.
  static Player connect(const MixerInput& input);

  Player(Player&&) noexcept = default;
  Player& operator=(Player&& other) noexcept;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // Stops the player; it leaves the mixer at the next control period.
  ~Player();

  // Queues the source behind those already queued, converted to the mixer's format. A source
  // without channels or rate is dropped and false returned.
  bool append(std::unique_ptr<Source> source);
  template <SampleSource S>
  bool append(S source) {
    return append_adapted(input_.adapt(std::move(source)));
  }

  void set_volume(float volume);
  float volume() const;
  // Source frames consumed per output frame; kept within
  // [min_speed_frames_per_second / rate, max_speed], NaN giving the lower bound.
  void set_speed(float speed);
  float speed() const;
  void pause();
  void play();
  bool is_paused() const;

  // Ends the current and every queued source. Sources appended after the stop play normally,
  // so stop followed by append replaces what was playing without waiting for the audio thread.
  void stop();

  // Sources queued and not yet finished, the current one included.
  std::size_t len() const;
  bool empty() const { return len() == 0; }

  // Moves the current source to the position, waiting at most `wait` for the audio thread to
  // apply it. On time-out the request stays and is applied later.
  std::expected<void, SeekError> seek(Duration position, Duration wait = default_wait);

  // Waits at most `wait` until nothing is queued; true when the queue ran empty.
  bool wait_until_end(Duration wait) const;

 private:
  Player(MixerInput input, std::shared_ptr<detail::PlayerShared> shared)
      : input_(std::move(input)), shared_(std::move(shared)) {}
  bool append_adapted(std::unique_ptr<Source> source);
  void detach();

  MixerInput input_;
  std::shared_ptr<detail::PlayerShared> shared_;
};

}  // namespace audioout
