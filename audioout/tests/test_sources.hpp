/*
 * Makes sources with known samples for the audio tests and measures what comes out. Sample vectors
 * from the generators go into buffer, whose source can be queued in a player or emptied by drain,
 * while render collects a mixer's output. The signals are deterministic, so a test can work out
 * the expected values beforehand.
 */
#pragma once

#include "audioout/adapters.hpp"
#include "audioout/mixer.hpp"
#include "audioout/source.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace audioout::testing {

inline BufferSource buffer(std::vector<float> samples, std::uint16_t channels = 1, std::uint32_t rate = 44'100) {
  return BufferSource(std::make_shared<const std::vector<float>>(std::move(samples)), channels, rate);
}

// Sample i is (i + 1) · step: distinct, non-zero values that tell which frame is playing.
inline std::vector<float> ramp(std::size_t count, float step = 1.0e-4f) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(i + 1) * step;
  }
  return samples;
}

inline std::vector<float> constant(std::size_t count, float value) { return std::vector<float>(count, value); }

inline std::vector<float> sine(std::size_t frames, float frequency, float amplitude, std::uint32_t rate = 44'100) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // Taken from the index in double each time, so rounding does not add up over a long signal.
    const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
    samples[i] = amplitude * static_cast<float>(std::sin(phase));
  }
  return samples;
}

// A source without seeking.
struct Unseekable {
  // Everything but seeking is passed on to this source, so the samples and the format stay the
  // same.
  BufferSource inner;
  std::optional<float> next() { return inner.next(); }
  std::uint16_t channels() const { return inner.channels(); }
  std::uint32_t sample_rate() const { return inner.sample_rate(); }
  std::optional<Duration> total_duration() const { return inner.total_duration(); }
};

template <SampleSource S>
std::vector<float> drain(S& source, std::size_t limit = 10'000'000) {
  std::vector<float> out;
  // The limit ends the loop for a source that never runs out, and is checked before next() so no
  // extra sample is consumed.
  while (out.size() < limit) {
    const std::optional<float> sample = source.next();
    if (!sample) {
      break;
    }
    out.push_back(*sample);
  }
  return out;
}

inline std::vector<float> render(Mixer& mixer, std::size_t frames) {
  // Filled with 0.5 so that a sample the mixer fails to write does not pass for silence.
  std::vector<float> out(frames * mixer.channels(), 0.5f);
  mixer.render(out);
  return out;
}

// Left channel of interleaved stereo.
inline std::vector<float> left(std::span<const float> stereo) {
  std::vector<float> out;
  for (std::size_t i = 0; i < stereo.size(); i += 2) {
    out.push_back(stereo[i]);
  }
  return out;
}

// Gives a sample index, not a frame: 5 in stereo is the right channel of frame 2.
inline std::optional<std::size_t> first_non_zero(std::span<const float> samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0.0f) {
      return i;
    }
  }
  return std::nullopt;
}

inline double rms(std::span<const float> samples) {
  double sum = 0.0;
  for (float sample : samples) {
    sum += static_cast<double>(sample) * sample;
  }
  // An empty block gives 0 rather than 0 / 0.
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Power of one frequency in a block (Goertzel), normalised by the block length.
inline double goertzel(std::span<const float> samples, double frequency, double rate) {
  // A sine of amplitude A at this frequency over whole cycles gives about A² / 4, so 0.5 gives
  // 0.0625, whatever the block length.
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
  double s1 = 0.0;
  double s2 = 0.0;
  for (float x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return power / (static_cast<double>(samples.size()) * static_cast<double>(samples.size()));
}

}  // namespace audioout::testing
