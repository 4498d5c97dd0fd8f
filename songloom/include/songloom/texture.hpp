#pragma once

// Ambience beds: an endless mono 44,100 Hz source of three slowly breathing bands of block-
// averaged noise and an optional low hum. Deterministic: two textures of one preset give the
// same samples.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace songloom::texture {

class Texture {
 public:
  // One band of a custom texture: block length in frames (0 counts as 1), gain, LFO rate in Hz
  // and LFO depth (the band swings between full level and 1 − depth of it).
  struct BandShape {
    std::uint64_t block = 1;
    float gain = 0.0f;
    float rate = 0.0f;
    float depth = 0.0f;
  };

  static Texture cave();
  static Texture lava();
  static Texture rain();
  static Texture wind();
  static Texture electric();
  // A tone frequency of 0 means no hum.
  static Texture custom(float master_gain, float tone_frequency, float tone_gain,
                        const std::array<BandShape, 3>& bands);

  // Scales the whole bed; a preset starts at 1.
  void set_master_gain(float gain) { master_gain_ = gain; }

  // Always a sample: the texture never ends.
  std::optional<float> next();

  std::uint16_t channels() const { return 1; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  std::optional<std::chrono::nanoseconds> total_duration() const { return std::nullopt; }

 private:
  struct Band {
    std::uint64_t block = 1;
    std::uint64_t counter = 0;
    float gain = 0.0f;
    float rate = 0.0f;
    float depth = 0.0f;
    float phase = 0.0f;  // cycles
    std::uint32_t state = 0;
    float sum = 0.0f;
    float held = 0.0f;
  };
  struct Preset {
    std::array<Band, 3> bands;
    float tone_frequency;
    float tone_gain;
    float wobble;
  };

  // Block length (0 counts as 1), gain, LFO rate, LFO depth, LFO phase in cycles, seed.
  static Band band(std::uint64_t block, float gain, float rate, float depth, float phase, std::uint32_t seed);
  explicit Texture(const Preset& preset, float master_gain = 1.0f);

  std::array<Band, 3> bands_;
  std::uint64_t frame_ = 0;
  std::uint32_t sample_rate_ = 44'100;
  float tone_frequency_ = 0.0f;
  float tone_gain_ = 0.0f;
  // The hum's phase, kept within one period in double precision so that a bed playing for
  // hours keeps its pitch.
  double tone_phase_ = 0.0;
  float wobble_ = 0.0f;
  float master_gain_ = 1.0f;
};

}  // namespace songloom::texture
