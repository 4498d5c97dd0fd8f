/*
 * Holds the arithmetic behind pitch and shape: tuning ratios, single-period wave tables, and
 * values read from point lists. A tuning is a list of ratios within one period, and both ratio and
 * pitch_to_frequency_in split a step into whole cycles, an index into that list and a fraction
 * between neighbours. Point lists are read in two ways: sample_wave_at wraps round the period,
 * while sample_envelope holds its end values. Both expect points in rising order of x.
 */
#include "songloom/song.hpp"

#include "songloom/waveform.hpp"

#include "basis/saturate.hpp"
#include "numbrik/float_functions.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace songloom::song {

namespace {

// Whole steps are used as list indices; a negative or NaN step counts as step 0.
std::size_t step_index(float whole_step) { return basis::saturating_cast<std::size_t>(whole_step); }

}  // namespace

Tuning::Tuning()
    : ratios{1.0f,       1.0594631f, 1.122462f, 1.1892071f, 1.2599211f, 1.3348398f,
             1.4142135f, 1.4983071f, 1.587401f, 1.6817929f, 1.7817974f, 1.8877486f},
      period(2.0f) {}

Tuning::Tuning(std::vector<float> ratios, float period) : ratios(std::move(ratios)), period(period) {}

Tuning Tuning::equal(std::size_t steps) {
  // Zero steps are treated as one, so the list always has a ratio and n is never a zero divisor.
  const std::size_t n = steps < 1 ? 1 : steps;
  std::vector<float> ratios;
  ratios.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Step i lies i/n of the way through a doubling: with n = 12, i = 7 gives 2^(7/12), about
    // 1.4983.
    ratios.push_back(numbrik::exp2(static_cast<float>(i) / static_cast<float>(n)));
  }
  return Tuning(std::move(ratios), 2.0f);
}

Tuning Tuning::from_ratios(float period, std::vector<float> ratios) {
  if (ratios.empty()) {
    return Tuning({1.0f}, period);
  }
  // Copied by value because the loop overwrites the front element first. Dividing by it makes the
  // list start at 1, so {2, 3} becomes {1, 1.5}; a leading 0 leaves the list unscaled.
  const float first = ratios.front() == 0.0f ? 1.0f : ratios.front();
  for (float& r : ratios) {
    r = r / first;
  }
  return Tuning(std::move(ratios), period);
}

float Tuning::ratio(float step) const {
  const std::size_t count = ratios.size();
  const float n = static_cast<float>(count < 1 ? 1 : count);
  // floor rather than truncation keeps the remainder non-negative for steps below 0. With twelve
  // ratios and period 2, step -1 gives o = -1 and r = 11, hence 0.5 * 1.8877486 = 0.9438743.
  const float o = std::floor(step / n);
  const float r = step - o * n;
  const float whole = std::floor(r);
  const std::size_t i = step_index(whole);
  const float a = i < count ? ratios[i] : 1.0f;
  const float f = r - static_cast<float>(i);
  const float cycle = numbrik::powf(period, o);
  if (f == 0.0f) {
    return cycle * a;
  }
  float b = 0.0f;
  if (i + 1 < count) {
    b = ratios[i + 1];
  } else {
    // Above the last step comes the first ratio of the next cycle.
    b = period * (count > 0 ? ratios[0] : 1.0f);
  }
  // Interpolates by ratio, not by difference, so equal fractions of a step are equal musical
  // intervals: step 0.5 in the default tuning gives the square root of 1.0594631, about 1.0293.
  return cycle * a * numbrik::powf(b / a, f);
}

std::optional<std::vector<float>> standard_waveform(std::string_view name, std::size_t n) {
  using Function = float (*)(float);
  static constexpr std::array<std::pair<std::string_view, Function>, 6> shapes{{
      {"sine", waveform::sine},
      {"triangle", waveform::triangle},
      {"saw", waveform::saw},
      {"hill", waveform::hill},
      {"hard_square", waveform::hard_square},
      {"soft_square", waveform::soft_square},
  }};
  for (const auto& [shape_name, function] : shapes) {
    if (shape_name == name) {
      std::vector<float> table;
      table.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Covers one period without repeating its start: n = 4 samples 0, a quarter, a half and
        // three quarters of two_pi.
        table.push_back(function(static_cast<float>(i) * waveform::two_pi / static_cast<float>(n)));
      }
      return table;
    }
  }
  return std::nullopt;
}

std::vector<float> sample_wave(const std::vector<WavePoint>& points, std::size_t n) {
  // No points give an empty table whatever n is, not a table of zeros.
  if (points.empty()) {
    return {};
  }
  if (points.size() == 1) {
    return std::vector<float>(n, points.front().y);
  }
  std::vector<float> table;
  table.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    table.push_back(sample_wave_at(points, static_cast<float>(i) / static_cast<float>(n)));
  }
  return table;
}

float sample_wave_at(const std::vector<WavePoint>& points, float phase) {
  if (points.empty()) {
    return 0.0f;
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const WavePoint& a = points[i];
    const WavePoint& b = points[i + 1];
    // The range is half open, so a phase exactly on a vertex belongs to the segment starting
    // there. Two vertices at the same x form a jump, and the zero-width segment between them is
    // never chosen.
    if (a.x <= phase && phase < b.x) {
      const float span = b.x - a.x;
      const float t = span > 0.0f ? (phase - a.x) / span : 1.0f;
      return interpolate(a.curve, a.y, b.y, t);
    }
  }
  // The segment from the last vertex round to the first vertex of the next period.
  const WavePoint& first = points.front();
  const WavePoint& last = points.back();
  const float span = first.x + 1.0f - last.x;
  // A phase before the first vertex is moved up one period to lie after the last one. With first.x
  // = 0.1 and last.x = 0.8, span is 0.3 and phase 0.05 becomes 1.05, so t is about 0.83.
  const float unwrapped = phase < first.x ? phase + 1.0f : phase;
  const float t = span > 0.0f ? (unwrapped - last.x) / span : 1.0f;
  return interpolate(last.curve, last.y, first.y, t);
}

float sample_envelope(const std::vector<WavePoint>& points, float x) {
  if (points.empty()) {
    return 0.0f;
  }
  if (points.size() == 1 || x <= points.front().x) {
    return points.front().y;
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const WavePoint& a = points[i];
    const WavePoint& b = points[i + 1];
    // The first segment ending after x is the one holding it. Where two points share x, this
    // passes over the jump and takes the value after it.
    if (b.x > x) {
      const float span = b.x - a.x;
      const float t = span > 0.0f ? (x - a.x) / span : 1.0f;
      return interpolate(a.curve, a.y, b.y, t);
    }
  }
  return points.back().y;
}

std::vector<WavePoint> ramp_curve(float target, Curve curve) {
  if (target == 0.0f) {
    // An empty list stands for no movement; volume_ramp does the same for its neutral value, 1.
    return {};
  }
  return {WavePoint{0.0f, 0.0f, curve}, WavePoint{1.0f, target, Curve::linear()}};
}

std::vector<WavePoint> volume_ramp(float target, Curve curve) {
  if (target == 1.0f) {
    return {};
  }
  return {WavePoint{0.0f, 1.0f, curve}, WavePoint{1.0f, target, Curve::linear()}};
}

// Splits the pitch as Tuning::ratio does and scales by the root: in the default tuning with root
// 440, pitch 12 gives 880 and pitch -12 gives 220.
float pitch_to_frequency_in(const Tuning& tuning, float pitch, float root_frequency) {
  const std::size_t k = tuning.ratios.size();
  const float n = static_cast<float>(k == 0 ? 1 : k);
  const float cycle = std::floor(pitch / n);
  const float remainder = pitch - cycle * n;
  const float whole = std::floor(remainder);
  const std::size_t s = step_index(whole);
  const float u = remainder - static_cast<float>(s);
  const float ratio = s < k ? tuning.ratios[s] : 1.0f;
  const float g = numbrik::powf(tuning.period, cycle) * ratio;
  if (u == 0.0f) {
    return root_frequency * g;
  }
  float next = tuning.period;
  if (s + 1 < k) {
    next = tuning.ratios[s + 1];
  } else if (k > 0) {
    next = tuning.period * tuning.ratios[0];
  }
  return root_frequency * g * numbrik::powf(next / ratio, u);
}

bool is_audio_filename(std::string_view name) {
  // Only the text after the last dot counts, so "take.1.WAV" matches and a bare "wav" does not.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  const std::string_view extension = name.substr(dot + 1);
  for (std::string_view known : {"wav", "mp3", "ogg", "flac"}) {
    if (extension.size() == known.size()) {
      bool same = true;
      for (std::size_t i = 0; i < known.size(); ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c - 'A' + 'a');
        }
        same = same && c == known[i];
      }
      if (same) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace songloom::song
