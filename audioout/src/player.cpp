/*
 * Plays a queue of sources as a single source of the mixer, steered from outside the audio thread.
 * connect creates the shared state and pushes a PlayerSource that reads it; the Player only stores
 * values, raises counters and pushes nodes, and the audio side picks them up at short intervals in
 * apply_controls. Played or stopped sources go to the mixer's graveyard, which the Player's calls
 * empty. Only seek and wait_until_end wait for the audio side, by polling.
 */
#include "audioout/player.hpp"

#include "source_node.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>
#include <vector>

namespace audioout {

namespace detail {

// Joint state of a Player and its PlayerSource. Volume and speed travel as the bit patterns of
// floats in integer atomics. Stops and seeks are growing counts, so the audio side notices a
// request by comparing with the last count it saw.
struct PlayerShared {
  PlayerShared() = default;
  PlayerShared(const PlayerShared&) = delete;
  PlayerShared& operator=(const PlayerShared&) = delete;

  NodeStack inbox;
  std::atomic<std::uint32_t> volume_bits{std::bit_cast<std::uint32_t>(1.0f)};
  std::atomic<std::uint32_t> speed_bits{std::bit_cast<std::uint32_t>(1.0f)};
  std::atomic<bool> paused{false};
  std::atomic<bool> detached{false};
  std::atomic<std::uint64_t> stops{0};
  std::atomic<std::uint64_t> queued{0};
  std::atomic<std::int64_t> seek_target_ns{0};
  std::atomic<std::uint64_t> seeks_requested{0};
  std::atomic<std::uint64_t> seeks_applied{0};
  std::atomic<std::uint8_t> seek_outcome{0};
};

namespace {

// Shares one byte with the SeekError values, so it must differ from all of them.
constexpr std::uint8_t seek_done = 0xff;

// The player's side on the audio thread: a source of the mixer in the mixer's format.
class PlayerSource final : public Source {
 public:
  PlayerSource(std::shared_ptr<PlayerShared> shared, NodeStack* graveyard, std::uint16_t channels,
               std::uint32_t sample_rate)
      : shared_(std::move(shared)),
        graveyard_(graveyard),
        channels_(channels),
        sample_rate_(sample_rate),
        control_period_(std::max<std::uint32_t>(sample_rate / 200, 1)),
        a_(channels, 0.0f),
        b_(channels, 0.0f),
        skipped_(channels, 0.0f) {}

  // Frees the sources directly, without the graveyard. The inbox is emptied as well, because a
  // source may have been queued after the last apply_controls.
  ~PlayerSource() override {
    NodeStack::delete_list(queue_);
    NodeStack::delete_list(shared_->inbox.take_all());
  }

  // Fills the whole span, with silence if need be, because the mixer drops a source that writes
  // less. That is also how the player leaves: once detached, the short count makes the mixer
  // retire it.
  std::size_t read(std::span<float> out) override {
    const std::size_t frames = out.size() / channels_;
    for (std::size_t f = 0; f < frames; ++f) {
      if (frames_to_controls_ == 0) {
        apply_controls();
        frames_to_controls_ = control_period_;
      }
      --frames_to_controls_;
      if (detached_) {
        return f * channels_;
      }
      produce_frame(out.subspan(f * channels_, channels_));
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels_), out.end(), 0.0f);
    return out.size();
  }

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return sample_rate_; }
  std::optional<Duration> total_duration() const override { return std::nullopt; }

 private:
  // The queue moves on before the push, since the node may be deleted by another thread as soon as
  // the graveyard has it.
  void retire_front() {
    SourceNode* node = queue_;
    queue_ = node->next;
    if (queue_ == nullptr) {
      queue_tail_ = nullptr;
    }
    graveyard_->push(node);
    shared_->queued.fetch_sub(1, std::memory_order_relaxed);
  }

  // Held frames were read before a stop or seek and would otherwise still be heard after it.
  void forget_held_frames() {
    a_valid_ = false;
    b_valid_ = false;
    fraction_ = 0.0;
  }

  void apply_controls() {
    // The inbox is taken before the stop count is read: a source queued after a stop is then
    // seen with the stop, never before it.
    for (SourceNode* node = shared_->inbox.take_all(); node != nullptr;) {
      SourceNode* next = node->next;
      node->next = nullptr;
      if (queue_tail_ == nullptr) {
        queue_ = node;
      } else {
        queue_tail_->next = node;
      }
      queue_tail_ = node;
      node = next;
    }

    detached_ = shared_->detached.load(std::memory_order_acquire);
    const std::uint64_t stops = shared_->stops.load(std::memory_order_acquire);
    if (stops != stops_seen_ || detached_) {
      stops_seen_ = stops;
      // Each node carries the stop count from when it was queued. A source queued at count 3 is
      // dropped once a stop raises it to 4, while one queued after that stop carries 4 and stays.
      // Detaching drops them all.
      while (queue_ != nullptr && (detached_ || queue_->generation < stops)) {
        retire_front();
      }
      forget_held_frames();
    }

    volume_ = std::bit_cast<float>(shared_->volume_bits.load(std::memory_order_relaxed));
    speed_ = std::bit_cast<float>(shared_->speed_bits.load(std::memory_order_relaxed));
    paused_ = shared_->paused.load(std::memory_order_relaxed);

    // The acquire pairs with the release in seek, so the target stored before the count is visible
    // here. Several requests since the last look are answered by one seek to the latest target,
    // and the stored count satisfies all their waiters.
    const std::uint64_t seek = shared_->seeks_requested.load(std::memory_order_acquire);
    if (seek != seeks_seen_) {
      seeks_seen_ = seek;
      SeekError outcome = SeekError::NothingPlaying;
      bool moved = false;
      if (queue_ != nullptr) {
        moved = queue_->source->try_seek(Duration(shared_->seek_target_ns.load(std::memory_order_relaxed)));
        outcome = SeekError::NotSupported;
      }
      if (moved) {
        forget_held_frames();
      }
      shared_->seek_outcome.store(moved ? seek_done : static_cast<std::uint8_t>(outcome), std::memory_order_relaxed);
      // Stored last, with release: a waiter that sees this count also sees the outcome written
      // before it.
      shared_->seeks_applied.store(seek, std::memory_order_release);
    }
  }

  // One frame of the queue; silence once the queue is empty. A source that ends inside a frame
  // has that frame completed with silence.
  void read_frame(std::span<float> frame) {
    while (queue_ != nullptr) {
      const std::size_t written = queue_->source->read(frame);
      if (written == frame.size()) {
        return;
      }
      retire_front();
      // Nothing written means the source had ended on a frame boundary; the loop then asks the
      // next source for the same frame, so no silent frame comes between them.
      if (written > 0) {
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(written), frame.end(), 0.0f);
        return;
      }
    }
    std::fill(frame.begin(), frame.end(), 0.0f);
  }

  // Frames are read lazily, only when the output needs them, so a source queued into an empty
  // player starts with the next output frame.
  void produce_frame(std::span<float> out) {
    // Leaves the held frames and the fraction alone, so playing resumes exactly where it paused.
    if (paused_) {
      std::fill(out.begin(), out.end(), 0.0f);
      return;
    }
    if (!a_valid_) {
      read_frame(a_);
      a_valid_ = true;
    }
    // On a whole position b_ is not needed, so at speed 1 each source frame goes out with only the
    // volume applied.
    if (fraction_ == 0.0) {
      for (std::size_t c = 0; c < channels_; ++c) {
        out[c] = a_[c] * volume_;
      }
    } else {
      if (!b_valid_) {
        read_frame(b_);
        b_valid_ = true;
      }
      const float t = static_cast<float>(fraction_);
      for (std::size_t c = 0; c < channels_; ++c) {
        out[c] = (a_[c] + (b_[c] - a_[c]) * t) * volume_;
      }
    }
    // At speed 1.5 the outputs lie at source positions 0, 1.5 and 3: the fraction goes to 1.5, one
    // step leaves 0.5 for the midpoint of two frames, then 2.0 takes two steps back to 0.
    fraction_ += static_cast<double>(speed_);
    while (fraction_ >= 1.0) {
      fraction_ -= 1.0;
      step();
    }
  }

  // Moves one source frame forward. With b_ held it becomes a_; with only a_ held that is dropped,
  // to be read anew when needed; with neither, a frame is read and thrown away. At speed 3, one
  // step drops a_ and the other two skip a frame each.
  void step() {
    if (b_valid_) {
      a_.swap(b_);
      b_valid_ = false;
    } else if (a_valid_) {
      a_valid_ = false;
    } else {
      read_frame(skipped_);
    }
  }

  std::shared_ptr<PlayerShared> shared_;
  NodeStack* graveyard_;
  std::uint16_t channels_;
  std::uint32_t sample_rate_;
  // Frames between two looks at the controls, 240 at 48000 Hz, or 5 ms. It is at least 1, since a
  // zero would make the unsigned countdown wrap.
  std::uint32_t control_period_;
  std::uint32_t frames_to_controls_ = 0;

  SourceNode* queue_ = nullptr;
  SourceNode* queue_tail_ = nullptr;
  std::uint64_t stops_seen_ = 0;
  std::uint64_t seeks_seen_ = 0;

  float volume_ = 1.0f;
  float speed_ = 1.0f;
  bool paused_ = false;
  bool detached_ = false;

  // Speed changes interpolate between the held frames a_ and b_; fraction_ is the position
  // between them.
  std::vector<float> a_;
  std::vector<float> b_;
  std::vector<float> skipped_;
  bool a_valid_ = false;
  bool b_valid_ = false;
  double fraction_ = 0.0;
};

// Polls without holding any lock the audio thread could need.
template <class Done>
bool wait_for(Duration wait, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // Asks once more, as the condition may have come true between the last check and the
      // deadline.
      return done();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace

}  // namespace detail

std::string_view message(SeekError error) {
  switch (error) {
    case SeekError::NothingPlaying:
      return "nothing is playing";
    case SeekError::NotSupported:
      return "the source cannot seek";
    case SeekError::TimedOut:
      return "the audio output did not apply the seek in time";
  }
  return "unknown seek error";
}

// Uses push rather than add, as the source is built in the mixer's own format and needs no
// adapting.
Player Player::connect(const MixerInput& input) {
  auto shared = std::make_shared<detail::PlayerShared>();
  input.collect_garbage();
  input.push(
      std::make_unique<detail::PlayerSource>(shared, &input.shared_->graveyard, input.channels(), input.sample_rate()));
  return Player(input, std::move(shared));
}

Player& Player::operator=(Player&& other) noexcept {
  if (this != &other) {
    detach();
    input_ = std::move(other.input_);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

Player::~Player() { detach(); }

// Only sets a flag and lets go; the PlayerSource holds its own reference to the shared state and
// ends at its next look at the controls. A moved-from player has no state and is skipped.
void Player::detach() {
  if (shared_ != nullptr) {
    shared_->detached.store(true, std::memory_order_release);
    shared_.reset();
    input_.collect_garbage();
  }
}

bool Player::append(std::unique_ptr<Source> source) { return append_adapted(input_.adapt(std::move(source))); }

// Expects a source already in the mixer's format, as adapt returns it; null is refused.
bool Player::append_adapted(std::unique_ptr<Source> source) {
  input_.collect_garbage();
  if (source == nullptr) {
    return false;
  }
  auto* node = new detail::SourceNode{std::move(source)};
  // The generation and the count are set before the push, because the audio thread may take and
  // even retire the node right after it. Counting later could let len drop below zero and wrap.
  node->generation = shared_->stops.load(std::memory_order_relaxed);
  shared_->queued.fetch_add(1, std::memory_order_relaxed);
  shared_->inbox.push(node);
  return true;
}

void Player::set_volume(float volume) {
  shared_->volume_bits.store(std::bit_cast<std::uint32_t>(volume), std::memory_order_relaxed);
}

float Player::volume() const { return std::bit_cast<float>(shared_->volume_bits.load(std::memory_order_relaxed)); }

void Player::set_speed(float speed) {
  const float lowest = min_speed_frames_per_second / static_cast<float>(input_.sample_rate());
  // Written as a negated comparison so that a NaN also ends up at the lowest speed.
  const float bounded = !(speed >= lowest) ? lowest : std::min(speed, max_speed);
  shared_->speed_bits.store(std::bit_cast<std::uint32_t>(bounded), std::memory_order_relaxed);
}

float Player::speed() const { return std::bit_cast<float>(shared_->speed_bits.load(std::memory_order_relaxed)); }

void Player::pause() { shared_->paused.store(true, std::memory_order_relaxed); }
void Player::play() { shared_->paused.store(false, std::memory_order_relaxed); }
bool Player::is_paused() const { return shared_->paused.load(std::memory_order_relaxed); }

// Returns before the queue is emptied: the audio side drops the sources at its next look, so len
// may still count them for a moment.
void Player::stop() {
  input_.collect_garbage();
  shared_->stops.fetch_add(1, std::memory_order_release);
}

std::size_t Player::len() const { return static_cast<std::size_t>(shared_->queued.load(std::memory_order_relaxed)); }

// The target is stored before the count that announces it. A timeout does not withdraw the
// request, so the seek may still happen later. It also works while paused, since the controls are
// read before the pause is considered.
std::expected<void, SeekError> Player::seek(Duration position, Duration wait) {
  shared_->seek_target_ns.store(position.count(), std::memory_order_relaxed);
  const std::uint64_t request = shared_->seeks_requested.fetch_add(1, std::memory_order_release) + 1;
  const bool applied =
      detail::wait_for(wait, [&] { return shared_->seeks_applied.load(std::memory_order_acquire) >= request; });
  if (!applied) {
    return std::unexpected(SeekError::TimedOut);
  }
  const std::uint8_t outcome = shared_->seek_outcome.load(std::memory_order_relaxed);
  if (outcome == detail::seek_done) {
    return {};
  }
  return std::unexpected(static_cast<SeekError>(outcome));
}

// Sources count until the audio side retires them, so a paused player with a queue normally uses
// up the whole wait. True means the sources were read to the end or dropped; the last samples may
// still be in the device's buffer.
bool Player::wait_until_end(Duration wait) const {
  return detail::wait_for(wait, [&] { return len() == 0; });
}

}  // namespace audioout
