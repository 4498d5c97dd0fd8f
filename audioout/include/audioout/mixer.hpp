#pragma once

// The mixer: sums every source it holds into the output, frame by frame. Sources are added from
// any thread through a `MixerInput`, start at the next `render` and leave when they end. The
// audio thread calls `render`; it never allocates, frees or blocks: arriving sources come through
// a lock-free hand-over, and finished ones are passed back to be freed by the next caller of
// `MixerInput::collect_garbage` (every add does that first).

#include "audioout/adapters.hpp"
#include "audioout/source.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace audioout {

namespace detail {
struct MixerShared;
struct SourceNode;
}  // namespace detail

class MixerInput {
 public:
  std::uint16_t channels() const;
  std::uint32_t sample_rate() const;

  // Starts the source at the mixer's next render, converted to the mixer's channel count and
  // rate. A source without channels or without a rate is dropped and false returned.
  bool add(std::unique_ptr<Source> source) const;

  template <SampleSource S>
  bool add(S source) const {
    return add(adapt(std::move(source)));
  }

  // The source, converted where needed, as the mixer's channel count and rate; empty for a
  // source without channels or rate.
  std::unique_ptr<Source> adapt(std::unique_ptr<Source> source) const;

  template <SampleSource S>
  std::unique_ptr<Source> adapt(S source) const {
    if (source.channels() == 0 || source.sample_rate() == 0) {
      return nullptr;
    }
    if (source.channels() == channels() && source.sample_rate() == sample_rate()) {
      return boxed(std::move(source));
    }
    return boxed(convert(std::move(source), channels(), sample_rate()));
  }

  // Frees the sources that the audio thread has finished with.
  void collect_garbage() const;

 private:
  friend class Mixer;
  friend class Player;
  explicit MixerInput(std::shared_ptr<detail::MixerShared> shared) : shared_(std::move(shared)) {}
  void push(std::unique_ptr<Source> source) const;

  std::shared_ptr<detail::MixerShared> shared_;
};

// A peak limiter on the mixer's output. Many sources that start together can sum far beyond
// full scale; the limiter turns the whole mix down at once instead of clipping it, and lets it
// come back up over the release time. Output whose peaks stay at or below the ceiling passes
// untouched, sample for sample.
struct Limiter {
  float ceiling = 1.0f;          // 0 < ceiling <= 1: no output sample goes beyond ±ceiling
  float release_seconds = 0.2f;  // time constant of the gain's return after a loud moment
};

class Mixer {
 public:
  // Output samples are processed in blocks of this many frames.
  static constexpr std::size_t block_frames = 512;

  Mixer(std::uint16_t channels, std::uint32_t sample_rate, std::optional<Limiter> limiter = std::nullopt);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;
  ~Mixer();

  MixerInput input() const { return MixerInput(shared_); }
  std::uint16_t channels() const;
  std::uint32_t sample_rate() const;

  // Audio thread: fills `out` (interleaved, whole frames) with the sum of all sources, NaN
  // replaced by 0; each output sample clamped to [-1, 1], or with a limiter, to ±ceiling.
  void render(std::span<float> out);

  // Audio thread (or a test pulling the mixer): the number of sources being mixed as of the
  // last render.
  std::size_t active_sources() const { return active_count_; }

 private:
  void retire(detail::SourceNode* node);
  void limit(std::span<float> out);

  std::shared_ptr<detail::MixerShared> shared_;
  detail::SourceNode* active_ = nullptr;
  detail::SourceNode* active_tail_ = nullptr;
  std::size_t active_count_ = 0;
  std::vector<float> scratch_;
  std::optional<Limiter> limiter_;
  float release_factor_ = 0.0f;  // the envelope's decay per frame
  float envelope_ = 0.0f;        // the frames' peak level, held and released
};

}  // namespace audioout
