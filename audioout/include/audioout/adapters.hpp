#pragma once

// Source adapters: channel-count and sample-rate conversion, a leading delay of silence,
// endless repetition, and an in-memory buffer source. Every adapter allocates only when it is
// built; pulling samples never allocates.

#include "audioout/source.hpp"

#include "basis/saturate.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace audioout {

namespace detail {

inline double seconds_of(Duration duration) { return std::chrono::duration<double>(duration).count(); }

inline std::uint64_t frames_in(Duration duration, std::uint32_t sample_rate) {
  return basis::saturating_cast<std::uint64_t>(seconds_of(duration) * static_cast<double>(sample_rate));
}

inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return UINT64_MAX;
  }
  return product;
}

}  // namespace detail

// Changes the channel count. One channel is copied to every output channel; several channels
// become one by their mean; otherwise output channel c takes input channel c, wrapping around
// when the output has more channels than the input.
template <SampleSource S>
class ChannelConvert {
 public:
  ChannelConvert(S source, std::uint16_t output_channels)
      : source_(std::move(source)),
        input_channels_(source_.channels()),
        output_channels_(output_channels),
        frame_(input_channels_, 0.0f) {}

  std::optional<float> next() {
    if (input_channels_ == output_channels_) {
      return source_.next();
    }
    if (channel_ == 0 && !read_frame()) {
      return std::nullopt;
    }
    float value = 0.0f;
    if (output_channels_ == 1) {
      float sum = 0.0f;
      for (float sample : frame_) {
        sum += sample;
      }
      value = sum / static_cast<float>(input_channels_);
    } else {
      value = frame_[channel_ % input_channels_];
    }
    channel_ = static_cast<std::uint16_t>((channel_ + 1) % output_channels_);
    return value;
  }

  std::uint16_t channels() const { return output_channels_; }
  std::uint32_t sample_rate() const { return source_.sample_rate(); }
  std::optional<Duration> total_duration() const { return source_.total_duration(); }

  bool try_seek(Duration position) requires SeekableSource<S> {
    channel_ = 0;
    return source_.try_seek(position);
  }

 private:
  // A frame cut short by the end of the source is completed with silence.
  bool read_frame() {
    for (std::uint16_t c = 0; c < input_channels_; ++c) {
      const std::optional<float> sample = source_.next();
      if (!sample) {
        if (c == 0) {
          return false;
        }
        frame_[c] = 0.0f;
      } else {
        frame_[c] = *sample;
      }
    }
    return true;
  }

  S source_;
  std::uint16_t input_channels_;
  std::uint16_t output_channels_;
  std::vector<float> frame_;
  std::uint16_t channel_ = 0;
};

// Changes the sample rate by linear interpolation between neighbouring frames. Output frame k
// sits at input position k · input rate / output rate, tracked as an exact fraction so that
// long streams do not drift; the output ends after the last input frame.
template <SampleSource S>
class Resample {
 public:
  Resample(S source, std::uint32_t output_rate)
      : source_(std::move(source)),
        input_rate_(source_.sample_rate()),
        output_rate_(output_rate),
        channels_(source_.channels()),
        a_(channels_, 0.0f),
        b_(channels_, 0.0f),
        frame_(channels_, 0.0f) {}

  std::optional<float> next() {
    if (input_rate_ == output_rate_) {
      return source_.next();
    }
    if (channel_ == 0 && !produce_frame()) {
      return std::nullopt;
    }
    const float value = frame_[channel_];
    if (++channel_ == channels_) {
      channel_ = 0;
      advance();
    }
    return value;
  }

  std::uint16_t channels() const { return channels_; }
  std::uint32_t sample_rate() const { return output_rate_; }
  std::optional<Duration> total_duration() const { return source_.total_duration(); }

  bool try_seek(Duration position) requires SeekableSource<S> {
    started_ = false;
    ended_ = false;
    fraction_ = 0;
    channel_ = 0;
    return source_.try_seek(position);
  }

 private:
  bool read_frame(std::vector<float>& frame) {
    for (std::uint16_t c = 0; c < channels_; ++c) {
      const std::optional<float> sample = source_.next();
      if (!sample) {
        if (c == 0) {
          return false;
        }
        frame[c] = 0.0f;
      } else {
        frame[c] = *sample;
      }
    }
    return true;
  }

  bool produce_frame() {
    if (!started_) {
      started_ = true;
      ended_ = !read_frame(a_);
      has_b_ = !ended_ && read_frame(b_);
    }
    if (ended_) {
      return false;
    }
    if (fraction_ == 0) {
      frame_ = a_;
      return true;
    }
    if (!has_b_) {
      ended_ = true;
      return false;
    }
    const float t = static_cast<float>(static_cast<double>(fraction_) / static_cast<double>(output_rate_));
    for (std::uint16_t c = 0; c < channels_; ++c) {
      frame_[c] = a_[c] + (b_[c] - a_[c]) * t;
    }
    return true;
  }

  void advance() {
    fraction_ += input_rate_;
    while (fraction_ >= output_rate_) {
      fraction_ -= output_rate_;
      if (!has_b_) {
        ended_ = true;
        return;
      }
      a_.swap(b_);
      has_b_ = read_frame(b_);
    }
  }

  S source_;
  std::uint32_t input_rate_;
  std::uint32_t output_rate_;
  std::uint16_t channels_;
  std::vector<float> a_;
  std::vector<float> b_;
  std::vector<float> frame_;
  std::uint64_t fraction_ = 0;  // position between a_ and b_, in units of 1 / output rate
  std::uint16_t channel_ = 0;
  bool started_ = false;
  bool has_b_ = false;
  bool ended_ = false;
};

// Silence of the given length, then the source. The length is rounded down to whole frames at
// the source's rate.
template <SampleSource S>
class Delay {
 public:
  Delay(S source, Duration delay)
      : source_(std::move(source)),
        delay_(delay),
        silent_samples_(detail::saturating_mul(detail::frames_in(delay, source_.sample_rate()), source_.channels())) {}

  std::optional<float> next() {
    if (silent_samples_ > 0) {
      --silent_samples_;
      return 0.0f;
    }
    return source_.next();
  }

  std::uint16_t channels() const { return source_.channels(); }
  std::uint32_t sample_rate() const { return source_.sample_rate(); }
  std::optional<Duration> total_duration() const {
    const std::optional<Duration> inner = source_.total_duration();
    if (!inner || delay_ <= Duration::zero()) {
      return inner;
    }
    if (*inner > Duration::max() - delay_) {
      return Duration::max();
    }
    return *inner + delay_;
  }

 private:
  S source_;
  Duration delay_;
  std::uint64_t silent_samples_;
};

// Plays the source again from its start each time it ends, never ending itself. The restart
// copies a kept original, so the source type must copy without allocating when the shapes
// match (plain values, shared buffers, vectors of equal size).
template <SampleSource S>
requires std::copyable<S>
class Repeat {
 public:
  explicit Repeat(S source) : original_(source), current_(std::move(source)) {}

  std::optional<float> next() {
    if (const std::optional<float> sample = current_.next()) {
      return sample;
    }
    current_ = original_;
    // An empty source stays empty rather than spinning.
    return current_.next();
  }

  std::uint16_t channels() const { return current_.channels(); }
  std::uint32_t sample_rate() const { return current_.sample_rate(); }
  std::optional<Duration> total_duration() const { return std::nullopt; }

 private:
  S original_;
  S current_;
};

// Samples held in memory, shared by every copy. Seekable.
class BufferSource {
 public:
  BufferSource(std::shared_ptr<const std::vector<float>> samples, std::uint16_t channels, std::uint32_t sample_rate)
      : samples_(std::move(samples)), channels_(channels), sample_rate_(sample_rate) {}

  std::optional<float> next() {
    if (cursor_ >= samples_->size()) {
      return std::nullopt;
    }
    return (*samples_)[cursor_++];
  }

  std::uint16_t channels() const { return channels_; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  std::optional<Duration> total_duration() const {
    if (channels_ == 0 || sample_rate_ == 0) {
      return std::nullopt;
    }
    const double seconds = static_cast<double>(samples_->size() / channels_) / static_cast<double>(sample_rate_);
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
  }

  bool try_seek(Duration position) {
    const std::uint64_t sample = detail::saturating_mul(detail::frames_in(position, sample_rate_), channels_);
    cursor_ = sample < samples_->size() ? static_cast<std::size_t>(sample) : samples_->size();
    return true;
  }

 private:
  std::shared_ptr<const std::vector<float>> samples_;
  std::uint16_t channels_;
  std::uint32_t sample_rate_;
  std::size_t cursor_ = 0;
};

// The source in the given channel count and sample rate; a no-op where they already match.
template <SampleSource S>
Resample<ChannelConvert<S>> convert(S source, std::uint16_t channels, std::uint32_t sample_rate) {
  return Resample<ChannelConvert<S>>(ChannelConvert<S>(std::move(source), channels), sample_rate);
}

}  // namespace audioout
