/*
 * Does the arithmetic behind stepping choices and sliders, without keeping any state. Lists wrap
 * around at their ends, while sliders stop at theirs and snap to a grid counted from the range's
 * minimum.
 */
#include "menu/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "basis/saturate.hpp"

namespace rallox::game::ui::settings {

namespace {

// `fmax` and `fmin` drop a NaN, so one ends up as `range.min`.
float clamp_to(float value, SliderRange range) { return std::fmin(std::fmax(value, range.min), range.max); }

}  // namespace

std::size_t cycle(std::size_t index, std::size_t count, int delta) {
  if (count == 0) return 0;
  // Reduced first, so the sum fits a signed 64-bit number whatever the index and delta.
  const auto n = static_cast<std::int64_t>(count);
  // The Euclidean remainder is never negative: index 0 of 5 with delta -1 gives 4.
  const auto from = static_cast<std::int64_t>(index % count);
  return static_cast<std::size_t>(basis::rem_euclid<std::int64_t>(from + delta % n, n));
}

std::size_t next_open(std::size_t index, std::size_t count, int delta, const std::vector<bool>& open) {
  if (count == 0 || delta == 0) return index;
  const int direction = delta > 0 ? 1 : -1;
  const std::int64_t moves = std::abs(static_cast<std::int64_t>(delta));
  for (std::int64_t move = 0; move < moves; ++move) {
    std::size_t candidate = index;
    bool found = false;
    // The last of the `count` tries is the starting entry itself, so a lone open entry stays
    // chosen and a list with none open returns the index unchanged.
    for (std::size_t tries = 0; tries < count && !found; ++tries) {
      candidate = cycle(candidate, count, direction);
      found = is_open(open, candidate);
    }
    if (!found) return index;
    index = candidate;
  }
  return index;
}

std::optional<std::uint32_t> laps_choice(std::optional<std::uint32_t> laps, int delta) {
  constexpr std::int64_t positions = max_laps_choice + 1;
  // Position 0 stands for no lap count, so stepping down from it wraps to `max_laps_choice`.
  const std::int64_t position = laps ? std::clamp<std::int64_t>(*laps, 1, max_laps_choice) : 0;
  const std::int64_t stepped = basis::rem_euclid<std::int64_t>(position + delta, positions);
  if (stepped == 0) return std::nullopt;
  return static_cast<std::uint32_t>(stepped);
}

float step_slider(float value, SliderRange range, float step, int delta) {
  const float moved = value + static_cast<float>(delta) * step;
  // With range 0 to 1 and step 0.1, 0.33 moved by one is 0.43, which rounds to k = 4 and gives
  // 0.4.
  const float k = std::round((moved - range.min) / std::fmax(step, std::numeric_limits<float>::epsilon()));
  return clamp_to(range.min + k * step, range);
}

float slider_value(float fraction, SliderRange range, float step) {
  // A delta of 0 only snaps to the grid.
  return step_slider(range.min + clamp_unit(fraction) * (range.max - range.min), range, step, 0);
}

float slider_fraction(float value, SliderRange range) {
  // The epsilon avoids dividing by zero when the range is empty.
  const float f = (value - range.min) / std::fmax(range.max - range.min, std::numeric_limits<float>::epsilon());
  return clamp_unit(f);
}

}  // namespace rallox::game::ui::settings
