/*
 * Generates endless background noise one sample at a time, from three noise bands and an optional
 * low tone. The factory functions fill a Preset with band settings, and the constructor copies
 * them into the running state. Each call to next() then advances the bands, the tone phase and the
 * frame counter together, so the calls must be made in sequence, once per output frame. Slow sines
 * computed from the frame number swell the bands and the tone.
 */
#include "songloom/texture.hpp"

#include "songloom/waveform.hpp"

#include <cmath>

namespace songloom::texture {

namespace {

constexpr double rate_d = 44'100.0;
constexpr double two_pi_d = 6.283185307179586;

// sin(2π · (cycles_per_second · t + offset)) at frame n, reduced to one cycle in double
// precision first: t as a float stops resolving single frames after a few minutes.
float cycle_sine(float cycles_per_second, float offset, std::uint64_t n) {
  const double cycles =
      static_cast<double>(cycles_per_second) * (static_cast<double>(n) / rate_d) + static_cast<double>(offset);
  // Subtracting the floor keeps only the part of the current cycle: 0.25 cycles per second with
  // offset 0.5 at frame 44100 gives 0.75, whose sine is -1.
  const float fraction = static_cast<float>(cycles - std::floor(cycles));
  return std::sin(waveform::two_pi * fraction);
}

}  // namespace

Texture::Texture(const Preset& preset, float master_gain)
    : bands_(preset.bands),
      tone_frequency_(preset.tone_frequency),
      tone_gain_(preset.tone_gain),
      wobble_(preset.wobble),
      master_gain_(master_gain) {}

// A block of zero becomes one, so that a band averages at least one sample. The held value starts
// at zero: a band with block 30 adds nothing for 29 frames and is first heard on the thirtieth.
Texture::Band Texture::band(std::uint64_t block, float gain, float rate, float depth, float phase, std::uint32_t seed) {
  return Band{block == 0 ? 1 : block, 0, gain, rate, depth, phase, seed, 0.0f, 0.0f};
}

Texture Texture::cave() {
  return Texture(Preset{{band(30, 0.03f, 0.1f, 0.7f, 0.0f, 88888), band(12, 0.02f, 0.2f, 0.5f, 0.6f, 99999),
                         band(4, 0.01f, 0.5f, 0.8f, 0.3f, 10101)},
                        65.0f,
                        0.015f,
                        0.04f});
}

Texture Texture::lava() {
  return Texture(Preset{{band(50, 0.08f, 0.06f, 0.9f, 0.0f, 55555), band(25, 0.04f, 0.15f, 0.7f, 0.5f, 66666),
                         band(10, 0.02f, 0.3f, 0.8f, 0.2f, 77777)},
                        40.0f,
                        0.02f,
                        0.05f});
}

Texture Texture::rain() {
  return Texture(Preset{{band(8, 0.03f, 0.5f, 0.4f, 0.0f, 22222), band(3, 0.04f, 0.8f, 0.5f, 0.4f, 33333),
                         band(1, 0.02f, 1.2f, 0.6f, 0.8f, 44444)},
                        80.0f,
                        0.005f,
                        0.3f});
}

Texture Texture::wind() {
  return Texture(Preset{{band(40, 0.06f, 0.12f, 0.8f, 0.0f, 12345), band(15, 0.03f, 0.25f, 0.6f, 0.3f, 67890),
                         band(5, 0.015f, 0.4f, 0.9f, 0.7f, 11111)},
                        55.0f,
                        0.01f,
                        0.08f});
}

Texture Texture::electric() {
  return Texture(Preset{{band(6, 0.02f, 0.7f, 0.3f, 0.0f, 20202), band(2, 0.03f, 1.5f, 0.5f, 0.2f, 30303),
                         band(1, 0.01f, 3.0f, 0.7f, 0.5f, 40404)},
                        120.0f,
                        0.01f,
                        0.5f});
}

Texture Texture::custom(float master_gain, float tone_frequency, float tone_gain,
                        const std::array<BandShape, 3>& shapes) {
  // Phases and seeds are fixed, so equal arguments give the same sequence of samples; different
  // phases keep the three bands from swelling in step.
  constexpr std::array<float, 3> phases{0.0f, 0.35f, 0.7f};
  constexpr std::array<std::uint32_t, 3> seeds{12345, 67890, 11111};
  Preset preset{{}, tone_frequency, tone_gain, 0.1f};
  for (std::size_t i = 0; i < 3; ++i) {
    const BandShape& shape = shapes[i];
    preset.bands[i] = band(shape.block, shape.gain, shape.rate, shape.depth, phases[i], seeds[i]);
  }
  return Texture(preset, master_gain);
}

std::optional<float> Texture::next() {
  const std::uint64_t n = frame_;
  float mix = 0.0f;
  for (Band& band : bands_) {
    // A linear congruential step that relies on unsigned wraparound. Its upper bits are used
    // because the low ones repeat after short periods; 0 maps to -1 and 32768 to 0.
    band.state = band.state * 1'103'515'245u + 12'345u;
    band.sum += static_cast<float>(band.state >> 16) * (1.0f / 32'768.0f) - 1.0f;
    band.counter += 1;
    if (band.counter >= band.block) {
      // The mean of the block is held until the next block is full, so longer blocks change more
      // slowly and sound duller.
      band.held = band.sum / static_cast<float>(band.counter);
      band.sum = 0.0f;
      band.counter = 0;
    }
    const float lfo = cycle_sine(band.rate, band.phase, n);
    // The factor runs from 1 at lfo -1 down to 1 - depth at lfo +1; a depth of 0.7 swings the band
    // between full gain and 0.3 of it.
    mix += band.held * band.gain * (1.0f - 0.5f * band.depth * (lfo + 1.0f));
  }
  if (tone_frequency_ > 0.0f) {
    const float step = waveform::two_pi * tone_frequency_ / static_cast<float>(sample_rate_);
    tone_phase_ += static_cast<double>(step);
    // Wrapping keeps the phase small, so the cast to float below stays precise however long the
    // texture plays.
    if (tone_phase_ >= two_pi_d) {
      tone_phase_ -= two_pi_d * std::floor(tone_phase_ / two_pi_d);
    }
    const float wobble = cycle_sine(wobble_, 0.0f, n);
    mix += std::sin(static_cast<float>(tone_phase_)) * tone_gain_ * (0.7f + 0.3f * wobble);
  }
  frame_ = n + 1;
  return mix * master_gain_;
}

}  // namespace songloom::texture
