#pragma once

// How the menu steps its settings: choices that wrap around, choices that skip what is locked,
// the lap count with its default position, and sliders on a grid.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "look/colors.hpp"

namespace rallox::game::ui::settings {

using rendering::clamp_unit;

// (index + delta) wrapped into 0 … count − 1; 0 when count is 0.
std::size_t cycle(std::size_t index, std::size_t count, int delta);

// Position i of a list of open (unlocked) positions is open; a position beyond the list is not.
inline bool is_open(const std::vector<bool>& open, std::size_t index) { return index < open.size() && open[index]; }

// Moves |delta| times towards delta's sign, each move to the next open position (wrapping as
// cycle does). Position i is open when i < open.size() and open[i]: pass the unlocked cars or
// tracks of the profile's unlocks. When no position is open the index stays where it was.
std::size_t next_open(std::size_t index, std::size_t count, int delta, const std::vector<bool>& open);

// The lap choice stepped through its eleven positions: the course's default, then 1 to 10 laps.
// A stored count outside 1..10 counts as the nearest of them.
std::optional<std::uint32_t> laps_choice(std::optional<std::uint32_t> laps, int delta);
inline constexpr std::uint32_t max_laps_choice = 10;

// An inclusive range min ≤ max.
struct SliderRange {
  float min = 0.0f;
  float max = 1.0f;
};

// The volumes and the screen shake, in tenths.
inline constexpr SliderRange unit_range{0.0f, 1.0f};
inline constexpr float unit_step = 0.1f;
// The computer drivers.
inline constexpr SliderRange bots_range{0.0f, 7.0f};
inline constexpr float bots_step = 1.0f;

// The value moved by delta steps and snapped to the nearest grid point min + k·step (halves away
// from zero), kept in the range. NaN gives min.
float step_slider(float value, SliderRange range, float step, int delta);
// The grid value nearest to the fraction (clamped into 0..1) of the range.
float slider_value(float fraction, SliderRange range, float step);
// Where the value lies in the range, 0..1; a range of one value gives 0 up to it and 1 above it.
float slider_fraction(float value, SliderRange range);

}  // namespace rallox::game::ui::settings
