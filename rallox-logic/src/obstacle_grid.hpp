#pragma once

// The obstacles of a track filed in square cells by the box each of them reaches. The course
// rules ask thousands of times per check which obstacles come near a point or a short stretch
// across the road; most obstacles are far, and the grid names only those filed where it asks.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/track.hpp"

namespace rallox_logic::rules {

inline bool finite(const Bounds& box) {
  return std::isfinite(box.min_x) && std::isfinite(box.min_y) && std::isfinite(box.max_x) && std::isfinite(box.max_y);
}

// The box that holds both.
inline Bounds joined(const Bounds& a, const Bounds& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

class ObstacleGrid {
 public:
  // Files obstacle i over the box of its axis grown by reach(obstacle) px, or not at all when
  // reach gives nothing. An obstacle that cannot be filed (not finite, or reaching too far) is
  // named by every question.
  template <class Reach>
  ObstacleGrid(const std::vector<Obstacle>& obstacles, Reach&& reach);

  // The obstacles filed in every cell that the box from `a` to `b` touches and those named by
  // every question, each once, in ascending order; all of them when the box is not finite.
  // Replaces `near`.
  void gather(planar2::Vector a, planar2::Vector b, std::vector<std::uint32_t>& near) const;

 private:
  void file(const std::vector<Bounds>& boxes);
  std::optional<std::size_t> cell_index(float coordinate, float origin, std::size_t count) const;

  static constexpr float cell_size = 128.0f;

  std::size_t obstacle_count_ = 0;
  planar2::Vector origin_{};
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  // Cell k holds entries_[starts_[k]] up to entries_[starts_[k + 1]].
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> everywhere_;
  std::vector<std::uint32_t> filed_;
};

template <class Reach>
ObstacleGrid::ObstacleGrid(const std::vector<Obstacle>& obstacles, Reach&& reach) : obstacle_count_(obstacles.size()) {
  // Boxes with a pixel to spare against rounding; an obstacle not filed gets an empty box.
  std::vector<Bounds> boxes;
  boxes.reserve(obstacles.size());
  for (const Obstacle& o : obstacles) {
    const std::optional<float> grow = reach(o);
    if (!grow) {
      boxes.push_back({1.0f, 1.0f, 0.0f, 0.0f});
      continue;
    }
    // A NaN reach stays NaN and makes the box one that cannot be filed.
    const float r = (*grow < 0.0f ? 0.0f : *grow) + 1.0f;
    boxes.push_back({(o.a.x < o.b.x ? o.a.x : o.b.x) - r, (o.a.y < o.b.y ? o.a.y : o.b.y) - r,
                     (o.a.x < o.b.x ? o.b.x : o.a.x) + r, (o.a.y < o.b.y ? o.b.y : o.a.y) + r});
  }
  file(boxes);
}

}  // namespace rallox_logic::rules
