#pragma once

// Sample sources: what the mixer and the players pull.
//
// A source yields interleaved 32-bit float samples (frame f of an n-channel source holds samples
// n·f to n·f + n − 1) until it ends, and tells its channel count, its sample rate and, when it is
// known, its total duration. Concrete sources are plain value types that satisfy `SampleSource`;
// the mixer and the players hold them type-erased as `Source` objects, made with `boxed`.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace audioout {

using Duration = std::chrono::nanoseconds;

template <class S>
concept SampleSource = std::movable<S> && requires(S& source, const S& view) {
  { source.next() } -> std::same_as<std::optional<float>>;
  { view.channels() } -> std::convertible_to<std::uint16_t>;
  { view.sample_rate() } -> std::convertible_to<std::uint32_t>;
  { view.total_duration() } -> std::convertible_to<std::optional<Duration>>;
};

// Seeking is optional: a source that can move its read position offers `try_seek`, which
// reports whether it moved.
template <class S>
concept SeekableSource = SampleSource<S> && requires(S& source, Duration position) {
  { source.try_seek(position) } -> std::same_as<bool>;
};

// The type-erased form. `read` fills `out` from the front and returns how many samples it
// wrote; fewer than `out.size()` means the source has ended. Audio-thread code only calls
// `read` and `try_seek`, and neither may allocate, free or block.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::size_t read(std::span<float> out) = 0;
  virtual std::uint16_t channels() const = 0;
  virtual std::uint32_t sample_rate() const = 0;
  virtual std::optional<Duration> total_duration() const = 0;
  virtual bool try_seek(Duration) { return false; }
};

template <SampleSource S>
class Boxed final : public Source {
 public:
  explicit Boxed(S source) : source_(std::move(source)) {}

  std::size_t read(std::span<float> out) override {
    std::size_t written = 0;
    for (float& sample : out) {
      const std::optional<float> value = source_.next();
      if (!value) {
        break;
      }
      sample = *value;
      ++written;
    }
    return written;
  }
  std::uint16_t channels() const override { return source_.channels(); }
  std::uint32_t sample_rate() const override { return source_.sample_rate(); }
  std::optional<Duration> total_duration() const override { return source_.total_duration(); }
  bool try_seek(Duration position) override {
    if constexpr (SeekableSource<S>) {
      return source_.try_seek(position);
    } else {
      return false;
    }
  }

  S& get() { return source_; }

 private:
  S source_;
};

template <SampleSource S>
std::unique_ptr<Source> boxed(S source) {
  return std::make_unique<Boxed<S>>(std::move(source));
}

// A type-erased source seen as a `SampleSource` again, so that the adapters can wrap it.
class DynamicSource {
 public:
  explicit DynamicSource(std::unique_ptr<Source> source) : source_(std::move(source)) {}

  std::optional<float> next() {
    float sample = 0.0f;
    if (source_->read(std::span<float>(&sample, 1)) == 0) {
      return std::nullopt;
    }
    return sample;
  }
  std::uint16_t channels() const { return source_->channels(); }
  std::uint32_t sample_rate() const { return source_->sample_rate(); }
  std::optional<Duration> total_duration() const { return source_->total_duration(); }
  bool try_seek(Duration position) { return source_->try_seek(position); }

 private:
  std::unique_ptr<Source> source_;
};

}  // namespace audioout
