#pragma once
// Dash patterns: alternating on and off lengths in device pixels and where a stroke starts in them.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/path/cache.hpp"

namespace plenvas {

class DashPattern {
 public:
  // Patterns whose scaled lengths add up to less than this are refused: a stroke would be cut
  // into pieces far too small to see, and far too many to store.
  static constexpr float min_total = 0.01f;

  // None for an empty list, a scale that is not a positive finite number, a length that is
  // negative or not finite, or a scaled total below min_total. An odd list is repeated once so
  // that even positions are always dashes and odd positions gaps.
  static std::optional<DashPattern> make(std::span<const float> dashes, float offset, float scale);

  std::span<const float> lengths() const { return lengths_; }
  std::size_t count() const { return lengths_.size(); }
  float length(std::size_t i) const { return lengths_[i]; }

  std::size_t start_index() const { return start_index_; }
  float start_remainder() const { return start_remainder_; }
  // Where the pattern currently stands; equal to the start when made.
  std::size_t index = 0;
  float remainder = 0.0f;

 private:
  std::vector<float> lengths_;
  std::size_t start_index_ = 0;
  float start_remainder_ = 0.0f;
};

// Moves a finished dash run into a cache under construction as an open contour (when it holds
// more than one point) and empties the run.
void push_run(std::vector<Point>& run, std::vector<Point>& points, std::vector<Contour>& contours);

}  // namespace plenvas
