#pragma once

// Measurements on rendered mono buffers.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace songloom::testing {

template <class S>
std::vector<float> drain(S& source, std::size_t limit) {
  std::vector<float> out;
  while (out.size() < limit) {
    const std::optional<float> sample = source.next();
    if (!sample) {
      break;
    }
    out.push_back(*sample);
  }
  return out;
}

// Power of one frequency, normalised so that a sine of amplitude a gives (a / 2)².
inline double goertzel(std::span<const float> samples, double frequency, double rate = 44'100.0) {
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (float x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  const double n = static_cast<double>(samples.size());
  return power / (n * n);
}

// The frequency with the most power among candidates from `low` to `high` in steps of `step`.
inline double peak_frequency(std::span<const float> samples, double low, double high, double step) {
  double best = low;
  double best_power = -1.0;
  for (double f = low; f <= high + 1e-9; f += step) {
    const double power = goertzel(samples, f);
    if (power > best_power) {
      best_power = power;
      best = f;
    }
  }
  return best;
}

// Sign changes from negative to non-negative.
inline std::size_t rising_crossings(std::span<const float> samples) {
  std::size_t count = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      ++count;
    }
  }
  return count;
}

// The mean frequency between the first and the last rising crossing, each placed between its
// two samples by linear interpolation.
inline double crossing_frequency(std::span<const float> samples, double rate = 44'100.0) {
  std::optional<double> first;
  double last = 0.0;
  std::size_t periods = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      const double a = samples[i - 1];
      const double b = samples[i];
      const double at = static_cast<double>(i - 1) + (-a) / (b - a);
      if (!first) {
        first = at;
      } else {
        last = at;
        ++periods;
      }
    }
  }
  if (!first || periods == 0) {
    return 0.0;
  }
  return static_cast<double>(periods) * rate / (last - *first);
}

inline float peak(std::span<const float> samples) {
  float best = 0.0f;
  for (float x : samples) {
    best = std::max(best, std::fabs(x));
  }
  return best;
}

}  // namespace songloom::testing
