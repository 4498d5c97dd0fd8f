/*
 * Computes basic wave shapes from a phase in radians, one period every two_pi.
 */
#include "songloom/waveform.hpp"

#include <cmath>

namespace songloom::waveform {

namespace {

// The position in the period; negative for negative phases, as the wave functions expect.
float period_fraction(float phase) {
  const float periods = phase / two_pi;
  return periods - std::trunc(periods);
}

}  // namespace

float sine(float phase) { return std::sin(phase); }

float hard_square(float phase) { return period_fraction(phase) < 0.5f ? 1.0f : -1.0f; }

// Flattens a sine without a jump; at s = 1 it gives 1.5 / 3 = 0.5, its peak.
float soft_square(float phase) {
  const float s = std::sin(phase);
  return 1.5f * s / (1.0f + 2.0f * std::fabs(s));
}

float saw(float phase) { return 2.0f * period_fraction(phase) - 1.0f; }

float hill(float phase) { return 2.0f * std::fabs(std::sin(phase / 2.0f)) - 1.0f; }

// Starts at 0, reaches 1 at a quarter period and -1 at three quarters.
float triangle(float phase) {
  const float f = period_fraction(phase);
  if (f < 0.25f) {
    return 4.0f * f;
  }
  if (f < 0.75f) {
    return 2.0f - 4.0f * f;
  }
  return 4.0f * f - 4.0f;
}

}  // namespace songloom::waveform
