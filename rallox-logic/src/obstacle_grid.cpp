/*
 * Sorts obstacle boxes into a uniform grid of square cells and answers which obstacles may come
 * near a given box. Filing runs once, from the constructor, and leaves a flat list of entries with
 * an offset per cell; questions then only read it. Obstacles that don't suit the grid go to a
 * separate list that is added to every answer. Answers are as coarse as the cells, so they may
 * name obstacles whose boxes miss the one asked about.
 */
#include "obstacle_grid.hpp"

#include <algorithm>
#include <cmath>

#include "basis/saturate.hpp"

namespace rallox_logic::rules {

using planar2::Vector;

namespace {

// More cells than this and the obstacles are spread too far apart for a grid to pay.
constexpr std::size_t most_cells = std::size_t{1} << 16;

// A NaN edge compares false and would pass as not empty, which is why filing tests for finite
// boxes first.
bool empty(const Bounds& box) { return box.min_x > box.max_x || box.min_y > box.max_y; }

}  // namespace

void ObstacleGrid::file(const std::vector<Bounds>& boxes) {
  Bounds all{0.0f, 0.0f, -1.0f, -1.0f};
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    const Bounds& box = boxes[i];
    if (!finite(box)) {
      everywhere_.push_back(i);
      continue;
    }
    if (empty(box)) {
      continue;
    }
    filed_.push_back(i);
    all = empty(all) ? box : joined(all, box);
  }
  if (filed_.empty()) {
    return;
  }
  const float span_x = (all.max_x - all.min_x) / cell_size;
  const float span_y = (all.max_y - all.min_y) / cell_size;
  // Negated so that a NaN product, from an overflowed span times zero, also takes this branch.
  if (!(span_x * span_y < static_cast<float>(most_cells))) {
    // Named by every question instead.
    everywhere_.insert(everywhere_.end(), filed_.begin(), filed_.end());
    // Each list was ascending, but their concatenation need not be. Clearing filed_ afterwards
    // keeps the two lists disjoint, and columns_ stays 0 to mark that there is no grid.
    std::sort(everywhere_.begin(), everywhere_.end());
    filed_.clear();
    return;
  }
  origin_ = {all.min_x, all.min_y};
  // The extra cell takes in the far edge: a span of 256 px gives 2 + 1 = 3 columns, and the edge
  // itself falls in column 2.
  columns_ = basis::saturating_cast<std::size_t>(span_x) + 1;
  rows_ = basis::saturating_cast<std::size_t>(span_y) + 1;
  // Two passes: count per cell, then fill, so that each cell lists its obstacles in order.
  starts_.assign(columns_ * rows_ + 1, 0);
  std::vector<std::uint32_t> fill;
  for (int pass = 0; pass < 2; ++pass) {
    // Counts were stored one place up, so summing turns them into offsets: counts 2, 0, 1 become
    // starts 0, 2, 2, 3. The copy in fill advances while writing and leaves starts_ intact.
    if (pass == 1) {
      for (std::size_t k = 1; k < starts_.size(); ++k) {
        starts_[k] += starts_[k - 1];
      }
      entries_.assign(starts_.back(), 0);
      fill.assign(starts_.begin(), starts_.end() - 1);
    }
    for (const std::uint32_t i : filed_) {
      const Bounds& box = boxes[i];
      const std::size_t c0 = *cell_index(box.min_x, origin_.x, columns_);
      const std::size_t c1 = *cell_index(box.max_x, origin_.x, columns_);
      const std::size_t r0 = *cell_index(box.min_y, origin_.y, rows_);
      const std::size_t r1 = *cell_index(box.max_y, origin_.y, rows_);
      for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
          const std::size_t cell = r * columns_ + c;
          if (pass == 0) {
            ++starts_[cell + 1];
          } else {
            entries_[fill[cell]++] = i;
          }
        }
      }
    }
  }
}

// The cell of a finite coordinate along one axis, clamped to the grid.
std::optional<std::size_t> ObstacleGrid::cell_index(float coordinate, float origin, std::size_t count) const {
  if (!std::isfinite(coordinate)) {
    return std::nullopt;
  }
  // With origin 100, coordinate 400 gives 300 / 128, so cell 2. The count must not be 0, or count
  // - 1 would wrap.
  const auto index = basis::saturating_cast<std::size_t>(std::floor((coordinate - origin) / cell_size));
  return index < count ? index : count - 1;
}

void ObstacleGrid::gather(Vector a, Vector b, std::vector<std::uint32_t>& near) const {
  near.clear();
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    // The lists share no obstacle, so sorting is enough here.
    near.insert(near.end(), filed_.begin(), filed_.end());
    near.insert(near.end(), everywhere_.begin(), everywhere_.end());
    std::sort(near.begin(), near.end());
    return;
  }
  near.insert(near.end(), everywhere_.begin(), everywhere_.end());
  if (columns_ > 0) {
    const float lo_x = std::min(a.x, b.x);
    const float hi_x = std::max(a.x, b.x);
    const float lo_y = std::min(a.y, b.y);
    const float hi_y = std::max(a.y, b.y);
    const float end_x = origin_.x + static_cast<float>(columns_) * cell_size;
    const float end_y = origin_.y + static_cast<float>(rows_) * cell_size;
    // Without this test, clamping would pull a box far off the grid into its border cells and name
    // their obstacles.
    if (hi_x >= origin_.x && hi_y >= origin_.y && lo_x <= end_x && lo_y <= end_y) {
      const std::size_t c0 = *cell_index(lo_x, origin_.x, columns_);
      const std::size_t c1 = *cell_index(hi_x, origin_.x, columns_);
      const std::size_t r0 = *cell_index(lo_y, origin_.y, rows_);
      const std::size_t r1 = *cell_index(hi_y, origin_.y, rows_);
      for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
          const std::size_t cell = r * columns_ + c;
          near.insert(near.end(), entries_.begin() + starts_[cell], entries_.begin() + starts_[cell + 1]);
        }
      }
    }
  }
  // An obstacle is listed in each cell it covers; sorting brings the repeats together for unique
  // to drop.
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
}

}  // namespace rallox_logic::rules
