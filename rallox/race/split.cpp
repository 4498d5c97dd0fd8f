/*
 * Turns wrapped lap progress into a continuous distance and compares lap times at equal distances.
 * `LiveSplit` unwraps each sample, adds it to the current lap's trace and looks up the reference
 * at that distance; a faster completed lap replaces the reference. `best_lap_of_run` builds a
 * reference the same way from a whole recorded run, counting the laps itself.
 */
#include "race/split.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rallox::game::ui::split {
namespace {

// The remainder of x by the lap length, never negative.
float wrap(float x, float lap_length) {
  // fmod keeps the sign of x, so a negative remainder is moved up one lap.
  const float r = std::fmod(x, lap_length);
  return r < 0.0f ? r + lap_length : r;
}

// The signed step from progress a to progress b, taken the short way round the lap.
float step_between(float a, float b, float lap_length) {
  const float half = lap_length / 2.0f;
  // With a lap of 100, from 98 to 3: -95 + 50 wraps to 55, less 50 is +5, not -95. Samples must
  // lie less than half a lap apart.
  return wrap(b - a + half, lap_length) - half;
}

// The distance from the line, between minus and plus half a lap.
float from_line(float q, float start, float lap_length) {
  const float half = lap_length / 2.0f;
  return wrap(q - start + half, lap_length) - half;
}

// Going backwards or standing still adds nothing to a trace.
void extend(std::vector<LapPoint>& trace, float distance, float time) {
  // Keeps distances strictly increasing, which the binary search in `time_at` needs.
  if (trace.empty() || distance > trace.back().distance) trace.push_back({distance, time});
}

}  // namespace

std::optional<float> LapReference::time_at(float d) const {
  const auto below =
      std::partition_point(points.begin(), points.end(), [d](const LapPoint& p) { return p.distance < d; });
  if (below == points.end()) return std::nullopt;
  if (below == points.begin()) return points.front().time;
  const LapPoint& a = *(below - 1);
  const LapPoint& b = *below;
  // Keeps the division finite if two points share a distance.
  const float span = std::max(b.distance - a.distance, std::numeric_limits<float>::epsilon());
  const float fraction = std::clamp((d - a.distance) / span, 0.0f, 1.0f);
  return a.time + (b.time - a.time) * fraction;
}

float LiveSplit::unwrap(float q) {
  // The first sample is placed relative to the line, so a car starting 10 behind it begins at -10;
  // later ones add their step to the running total.
  const float u =
      last_ ? last_->second + step_between(last_->first, q, lap_length_) : from_line(q, start_, lap_length_);
  last_ = {q, u};
  return u;
}

void LiveSplit::observe(float q, std::size_t laps, float lap_time, std::optional<float> last_lap_time) {
  // Also rejects a NaN length.
  if (!(lap_length_ > 0.0f)) return;
  const float u = unwrap(q);
  const float distance = u - static_cast<float>(laps) * lap_length_;
  if (laps == lap_) {
    extend(trace_, distance, lap_time);
  } else {
    // A lap index change without a finished lap (backing over the line) only restarts the trace.
    const bool beats_reference = last_lap_time && (!reference_ || reference_->lap_time > *last_lap_time);
    // Tested before the closing point is added, so that point can't count as one of the two.
    if (beats_reference && trace_.size() >= 2) {
      trace_.push_back({lap_length_, *last_lap_time});
      reference_ = LapReference{std::move(trace_), *last_lap_time};
    }
    // The trace may just have been moved from; clearing makes it usable again.
    trace_.clear();
    lap_ = laps;
    trace_.push_back({distance, lap_time});
  }
  // Comes after any replacement, so a new lap is already measured against the new reference.
  update_delta(distance, lap_time);
}

void LiveSplit::update_delta(float distance, float lap_time) {
  // Cleared first, so no old value survives past the reference's end.
  delta_.reset();
  if (!reference_) return;
  if (const auto reference_time = reference_->time_at(distance)) delta_ = lap_time - *reference_time;
}

std::optional<LapReference> best_lap_of_run(std::span<const float> samples, float interval, float lap_length,
                                            float start) {
  if (samples.size() < 2 || !(lap_length > 0.0f)) return std::nullopt;
  std::optional<LapReference> best;
  float u = from_line(samples[0], start, lap_length);
  std::size_t lap = 0;
  float lap_start = 0.0f;
  std::vector<LapPoint> trace{{u, 0.0f}};
  for (std::size_t i = 1; i < samples.size(); ++i) {
    u += step_between(samples[i - 1], samples[i], lap_length);
    const float time = static_cast<float>(i) * interval;
    // One step is at most half a lap, so a sample completes no more than one lap. Backing over the
    // line never lowers `lap`.
    if (u >= static_cast<float>(lap + 1) * lap_length) {
      const float lap_time = time - lap_start;
      const bool enough_points = trace.size() >= 2;
      trace.push_back({lap_length, lap_time});
      // Strictly faster only: of equal laps the earliest stays.
      if (enough_points && (!best || best->lap_time > lap_time)) best = LapReference{trace, lap_time};
      ++lap;
      lap_start = time;
      trace = {{u - static_cast<float>(lap) * lap_length, 0.0f}};
    } else {
      extend(trace, u - static_cast<float>(lap) * lap_length, time - lap_start);
    }
  }
  return best;
}

}  // namespace rallox::game::ui::split
