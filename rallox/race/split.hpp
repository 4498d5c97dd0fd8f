#pragma once

// Live split timing: how far ahead of or behind a reference lap the driver is, continuously along
// the lap. Positions are race progress without the lap term (centerline segment index plus the
// fraction along it), so one lap is L units long, L being the centerline's point count.

#include "rallox_logic/ai.hpp"
#include "rallox_logic/track.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace rallox::game::ui::split {

using rallox_logic::finish_progress;

struct LapPoint {
  float distance = 0.0f;  // into the lap, progress units
  float time = 0.0f;      // lap time at that distance, seconds

  friend bool operator==(const LapPoint&, const LapPoint&) = default;
};

// A reference lap: lap time by distance, distances increasing, ending at (L, lap time).
struct LapReference {
  std::vector<LapPoint> points;
  float lap_time = 0.0f;

  // The reference's lap time at distance `d`, interpolated between its points; the first
  // point's time before the first point; none beyond the last point.
  std::optional<float> time_at(float d) const;

  friend bool operator==(const LapReference&, const LapReference&) = default;
};

class LiveSplit {
 public:
  LiveSplit(float lap_length, float start, std::optional<LapReference> reference)
      : reference_(std::move(reference)), lap_length_(lap_length), start_(start) {}

  // One sample of the driver: progress `q` within the lap, `laps` completed, the running lap
  // time, and the time of the last completed lap when there is one. A completed lap with a trace
  // of at least two points that beats the reference becomes the new reference.
  void observe(float q, std::size_t laps, float lap_time, std::optional<float> last_lap_time);

  const std::optional<LapReference>& reference() const { return reference_; }
  // Seconds behind the reference at the current distance (negative: ahead); none beyond the
  // reference's end or without a reference.
  std::optional<float> delta() const { return delta_; }
  std::span<const LapPoint> trace() const { return trace_; }
  std::size_t lap() const { return lap_; }

 private:
  float unwrap(float q);
  void update_delta(float distance, float lap_time);

  std::vector<LapPoint> trace_;
  std::optional<LapReference> reference_;
  std::optional<float> delta_;
  std::size_t lap_ = 0;
  std::optional<std::pair<float, float>> last_;  // (raw progress, unwrapped progress)
  float lap_length_;
  float start_;
};

// The fastest complete lap of a run sampled every `interval` seconds, as a reference; none when
// no lap completed with at least two points before its end. `start` is the progress of the line.
std::optional<LapReference> best_lap_of_run(std::span<const float> samples, float interval, float lap_length,
                                            float start);

}  // namespace rallox::game::ui::split
