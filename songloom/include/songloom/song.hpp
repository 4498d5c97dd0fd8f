#pragma once

// The small value types shared by every part of the music model (ramp curves, curve vertices,
// tunings) and the functions that turn shapes, curves and envelopes into numbers.

#include "quiredoc/error.hpp"
#include "quiredoc/section_list.hpp"

#include <cmath>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace songloom::song {

// How a ramp moves between two values. The written forms are "linear" (neither flag), "ease-in",
// "ease-out" and "ease" (both), which is the default of envelope stages and vertices.
struct Curve {
  bool ease_in = true;
  bool ease_out = true;

  static constexpr Curve linear() { return {false, false}; }
  static constexpr Curve ease_in_only() { return {true, false}; }
  static constexpr Curve ease_out_only() { return {false, true}; }
  static constexpr Curve ease() { return {true, true}; }

  bool operator==(const Curve&) const = default;
};

// Maps a ramp position t in 0..1 onto the curve's shape. Inline: the synthesiser shapes its
// envelopes once per sample.
inline float shape_curve(Curve curve, float t) {
  constexpr float half_pi = 1.5707964f;
  constexpr float pi = 3.1415927f;
  if (curve.ease_in && curve.ease_out) {
    return (1.0f - std::cos(t * pi)) / 2.0f;
  }
  if (curve.ease_in) {
    return 1.0f - std::cos(t * half_pi);
  }
  if (curve.ease_out) {
    return std::sin(t * half_pi);
  }
  return t;
}

// y0 + (y1 - y0) * (t shaped by the curve), as one fused multiply-add.
inline float interpolate(Curve curve, float y0, float y1, float t) {
  return std::fmaf(y1 - y0, shape_curve(curve, t), y0);
}

// A vertex of a curve, an envelope or a wave shape; `curve` shapes the segment to the next vertex.
struct WavePoint {
  float x = 0.0f;
  float y = 0.0f;
  Curve curve;

  bool operator==(const WavePoint&) const = default;
};

// Frequency ratios of the steps of one period, relative to step 0, and the ratio of the period.
struct Tuning {
  std::vector<float> ratios;
  float period = 2.0f;

  // Twelve equal steps of the octave.
  Tuning();
  Tuning(std::vector<float> ratios, float period);

  // max(steps, 1) equal steps of the octave.
  static Tuning equal(std::size_t steps);
  // Every ratio relative to the first (left as given when the first is 0); no ratios give [1].
  static Tuning from_ratios(float period, std::vector<float> ratios);

  // The frequency ratio of a possibly fractional step, interpolated geometrically between steps.
  float ratio(float step) const;

  // The items of the "Tunings" block of a music document.
  static constexpr std::string_view block_name = "Tunings";
  static std::expected<Tuning, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  void rename_references(const quiredoc::RenameMap&) {}

  bool operator==(const Tuning&) const = default;
};

// One period of a standard shape ("sine", "triangle", "saw", "hill", "hard_square",
// "soft_square") as n values; nothing for any other name.
std::optional<std::vector<float>> standard_waveform(std::string_view name, std::size_t n);

// One period of a custom shape as n values (empty without vertices).
std::vector<float> sample_wave(const std::vector<WavePoint>& points, std::size_t n);

// The vertices as one period that repeats, read at a phase in 0..1.
float sample_wave_at(const std::vector<WavePoint>& points, float phase);

// The vertices as a one-shot curve, held flat before the first and after the last vertex.
float sample_envelope(const std::vector<WavePoint>& points, float x);

// A ramp from 0 to the target; empty when the target is 0.
std::vector<WavePoint> ramp_curve(float target, Curve curve);

// A ramp from 1 to the target; empty when the target is exactly 1.
std::vector<WavePoint> volume_ramp(float target, Curve curve);

// The frequency of a possibly fractional pitch, in steps of the tuning above the root frequency.
float pitch_to_frequency_in(const Tuning& tuning, float pitch, float root_frequency);

// Whether the name ends in ".wav", ".mp3", ".ogg" or ".flac", in any letter case.
bool is_audio_filename(std::string_view name);

}  // namespace songloom::song
