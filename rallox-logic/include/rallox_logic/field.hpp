#pragma once

// A regular grid of signed distances in pixels: negative inside a region, positive outside, and
// one fixed value (`outside`) everywhere off the grid. A track keeps one for its road and one per
// ground type of its surface zones; they are written only while the track is built, by stamping
// shapes, and then read many times per frame.

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include <basis/saturate.hpp>
#include <planar2/vector.hpp>

namespace rallox_logic {

// An axis-aligned box in px.
struct Bounds {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;

  friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

using Segment = std::array<planar2::Vector, 2>;

// The part of one grid cell that lies inside the region, as marching squares cuts it.
struct CellShape {
  // Each polygon runs in the cell's corner order: top-left, top-right, bottom-right, bottom-left.
  std::vector<std::vector<planar2::Vector>> polygons;
  // The pieces of the zero contour that cross the cell.
  std::vector<Segment> edges;
};

struct Field {
  // Row by row: the point in column c and row r is values[r * width + c].
  std::vector<float> values;
  std::size_t width = 0;
  std::size_t height = 0;
  // Grid spacing in px; point (c, r) lies at (c * cell, r * cell).
  float cell = 0.0f;
  // The value of every point off the grid and of every point of a new field.
  float outside = 0.0f;

  Field() = default;
  Field(std::size_t width, std::size_t height, float cell, float fill);

  // Merges a region into the field as a union. Only grid points inside `bounds` are visited, so
  // the bounds must hold every point where the region's distance is below `outside`.
  template<class Distance>
  void stamp(const Bounds& bounds, Distance&& distance);

  // Bilinear value at a point in px. Points on or beyond the last column or row read `outside`.
  float sample(planar2::Vector point) const;

  // Unit direction in which the value grows, or (0, 0) where the field is flat.
  planar2::Vector gradient(planar2::Vector point) const;

  // Keeps only what lies inside both fields (elementwise maximum over the common prefix).
  void intersect(const Field& other);

  // Marching squares on the cell whose top-left grid point is (column, row).
  CellShape cell_shape(std::size_t column, std::size_t row) const;

  // The stored value at an index, or `outside` beyond the stored values.
  float value_at(std::size_t index) const {
    return index < values.size() ? values[index] : outside;
  }
};

template<class Distance>
void Field::stamp(const Bounds& bounds, Distance&& distance) {
  if (width == 0 || height == 0) {
    return;
  }
  // Saturating conversion: a negative (or NaN) start becomes 0, a huge end is cut to the grid.
  const std::size_t c0 = basis::saturating_cast<std::size_t>(std::floor(bounds.min_x / cell));
  const std::size_t r0 = basis::saturating_cast<std::size_t>(std::floor(bounds.min_y / cell));
  std::size_t c1 = basis::saturating_cast<std::size_t>(std::ceil(bounds.max_x / cell));
  std::size_t r1 = basis::saturating_cast<std::size_t>(std::ceil(bounds.max_y / cell));
  if (c1 > width - 1) {
    c1 = width - 1;
  }
  if (r1 > height - 1) {
    r1 = height - 1;
  }
  if (r1 < r0 || c1 < c0) {
    return;
  }
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      const planar2::Vector point{static_cast<float>(c) * cell, static_cast<float>(r) * cell};
      float d = distance(point);
      // Written out instead of std::min: a NaN distance must count as `outside`.
      if (!(d < outside)) {
        d = outside;
      }
      const std::size_t index = r * width + c;
      if (index < values.size() && d < values[index]) {
        values[index] = d;
      }
    }
  }
}

}  // namespace rallox_logic
