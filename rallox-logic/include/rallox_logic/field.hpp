#pragma once

// A regular grid of signed distances in pixels: negative inside a region, positive outside, and
// one fixed value (`outside`) everywhere off the grid. A track keeps one for its road and one per
// ground type of its surface zones; they are written only while the track is built, by stamping
// shapes, and then read many times per frame.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "basis/saturate.hpp"
#include "planar2/vector.hpp"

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
  Field(const Field&) = default;
  Field(Field&&) noexcept = default;
  Field& operator=(const Field&) = default;
  Field& operator=(Field&& other) noexcept;
  // A large field's storage is kept for the next field of its size: see field.cpp.
  ~Field();

  // Merges a region into the field as a union. Only grid points inside `bounds` are visited, so
  // the bounds must hold every point where the region's distance is below `outside`.
  template <class Distance>
  void stamp(const Bounds& bounds, Distance&& distance);

  // The grid points that `stamp` visits for a box, as {first column, first row, last column,
  // last row}; nothing when it visits none.
  std::optional<std::array<std::size_t, 4>> stamp_range(const Bounds& bounds) const;

  // `intersect` over the points of a `stamp_range` only.
  void intersect(const Field& other, const std::array<std::size_t, 4>& range);

  // Bilinear value at a point in px. Points on or beyond the last column or row read `outside`.
  float sample(planar2::Vector point) const;

  // Where `sample` reads a point on the grid: the cell (its top-left grid point) and the
  // fractions across it.
  struct Location {
    std::size_t column = 0;
    std::size_t row = 0;
    float across = 0.0f;
    float down = 0.0f;
  };
  // Nothing for a point that `sample` reads as `outside`.
  std::optional<Location> locate(planar2::Vector point) const;
  // `sample` of a located point; a field on the same grid (width, height and cell) reads the
  // point there exactly as its own `sample` would.
  float sample_at(const Location& location) const;

  // Unit direction in which the value grows, or (0, 0) where the field is flat.
  planar2::Vector gradient(planar2::Vector point) const;

  // Keeps only what lies inside both fields (elementwise maximum over the common prefix).
  void intersect(const Field& other);

  // Marching squares on the cell whose top-left grid point is (column, row).
  CellShape cell_shape(std::size_t column, std::size_t row) const;

  // The pieces of `cell_shape`, handed over one at a time: each polygon (as an rvalue list of
  // points) to `on_polygon`, then each outline segment to `on_edge`. Saves the mesh builder the
  // per-cell lists.
  template <class OnPolygon, class OnEdge>
  void trace_cell(std::size_t column, std::size_t row, OnPolygon&& on_polygon, OnEdge&& on_edge) const;

  // The stored value at an index, or `outside` beyond the stored values.
  float value_at(std::size_t index) const { return index < values.size() ? values[index] : outside; }

  // What `stamp` does at one grid point with the region's distance there: the stored value
  // becomes the smaller of itself and the distance, a distance beyond `outside` (or NaN) counting
  // as `outside`.
  void lower(std::size_t index, float distance) {
    // Written out instead of std::min: a NaN distance must count as `outside`.
    if (!(distance < outside)) {
      distance = outside;
    }
    if (index < values.size() && distance < values[index]) {
      values[index] = distance;
    }
  }
};

// The index of the first value below zero in values[from, to), or `to` when there is none.
// Fields are mostly positive, so blocks of eight without a sign bit are passed over at once.
inline std::size_t first_below_zero(const float* values, std::size_t from, std::size_t to) {
  std::size_t i = from;
  while (i < to) {
    if (to - i >= 8) {
      std::uint32_t signs = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, values + i + k, sizeof bits);
        signs |= bits;
      }
      if ((signs & 0x80000000u) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t block_end = to - i >= 8 ? i + 8 : to;
    for (; i < block_end; ++i) {
      if (values[i] < 0.0f) {
        return i;
      }
    }
  }
  return to;
}

// The runs of consecutive values below zero in values[from, to), left to right: {first, last}
// indices, both inside the run. Appended to `runs`.
void append_below_zero_runs(const float* values, std::size_t from, std::size_t to,
                            std::vector<std::array<std::size_t, 2>>& runs);

// The index of the last value below zero in values[from, to), or `to` when there is none.
inline std::size_t last_below_zero(const float* values, std::size_t from, std::size_t to) {
  std::size_t i = to;
  while (i > from) {
    if (i - from >= 8) {
      std::uint32_t signs = 0;
      for (std::size_t k = 1; k <= 8; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, values + i - k, sizeof bits);
        signs |= bits;
      }
      if ((signs & 0x80000000u) == 0) {
        i -= 8;
        continue;
      }
    }
    const std::size_t block_start = i - from >= 8 ? i - 8 : from;
    for (; i > block_start; --i) {
      if (values[i - 1] < 0.0f) {
        return i - 1;
      }
    }
  }
  return to;
}

// Inline: the course rules and the car physics sample fields many thousand times per call.
inline std::optional<Field::Location> Field::locate(planar2::Vector point) const {
  const float u = point.x / cell;
  const float v = point.y / cell;
  const float last_column = static_cast<float>(width) - 1.0f;
  const float last_row = static_cast<float>(height) - 1.0f;
  // Negated comparisons so that a NaN coordinate also reads as off the grid.
  if (!(u >= 0.0f) || !(v >= 0.0f) || !(u < last_column) || !(v < last_row)) {
    return std::nullopt;
  }
  // Both are finite and not negative here, so truncating gives the floor, and the floor converts
  // back to float exactly. (The signed conversion is the one the processor has.)
  const auto c = static_cast<std::size_t>(basis::saturating_cast<std::int64_t>(u));
  const auto r = static_cast<std::size_t>(basis::saturating_cast<std::int64_t>(v));
  return Location{c, r, u - static_cast<float>(c), v - static_cast<float>(r)};
}

inline float Field::sample_at(const Location& location) const {
  const std::size_t top_left = location.row * width + location.column;
  const float v00 = value_at(top_left);
  const float v10 = value_at(top_left + 1);
  const float v01 = value_at(top_left + width);
  const float v11 = value_at(top_left + width + 1);
  const float top = v00 + (v10 - v00) * location.across;
  const float bottom = v01 + (v11 - v01) * location.across;
  return top + (bottom - top) * location.down;
}

inline float Field::sample(planar2::Vector point) const {
  const std::optional<Location> location = locate(point);
  return location ? sample_at(*location) : outside;
}

inline std::optional<std::array<std::size_t, 4>> Field::stamp_range(const Bounds& bounds) const {
  if (width == 0 || height == 0) {
    return std::nullopt;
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
    return std::nullopt;
  }
  return std::array<std::size_t, 4>{c0, r0, c1, r1};
}

template <class Distance>
void Field::stamp(const Bounds& bounds, Distance&& distance) {
  const auto range = stamp_range(bounds);
  if (!range) {
    return;
  }
  const auto [c0, r0, c1, r1] = *range;
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      const planar2::Vector point{static_cast<float>(c) * cell, static_cast<float>(r) * cell};
      lower(r * width + c, distance(point));
    }
  }
}

template <class OnPolygon, class OnEdge>
void Field::trace_cell(std::size_t column, std::size_t row, OnPolygon&& on_polygon, OnEdge&& on_edge) const {
  using planar2::Vector;
  if (column + 1 >= width || row + 1 >= height) {
    return;
  }
  const std::size_t top_left = row * width + column;
  const std::array<float, 4> value{value_at(top_left), value_at(top_left + 1), value_at(top_left + width + 1),
                                   value_at(top_left + width)};
  std::array<bool, 4> inside{};
  int inside_count = 0;
  for (int k = 0; k < 4; ++k) {
    inside[k] = value[k] < 0.0f;
    inside_count += inside[k] ? 1 : 0;
  }
  if (inside_count == 0) {
    return;
  }

  const float x0 = static_cast<float>(column) * cell;
  const float y0 = static_cast<float>(row) * cell;
  const float x1 = static_cast<float>(column + 1) * cell;
  const float y1 = static_cast<float>(row + 1) * cell;
  const std::array<Vector, 4> corner{Vector{x0, y0}, Vector{x1, y0}, Vector{x1, y1}, Vector{x0, y1}};
  if (inside_count == 4) {
    on_polygon(std::vector<Vector>{corner[0], corner[1], corner[2], corner[3]});
    return;
  }

  // Edge k runs from corner k to corner k + 1 and is crossed where the two differ.
  std::array<bool, 4> crossed{};
  std::array<Vector, 4> crossing{};
  for (int k = 0; k < 4; ++k) {
    const int next = (k + 1) % 4;
    crossed[k] = inside[k] != inside[next];
    if (crossed[k]) {
      const float t = value[k] / (value[k] - value[next]);
      crossing[k] = corner[k] + (corner[next] - corner[k]) * t;
    }
  }
  const auto previous = [](int k) { return (k + 3) % 4; };

  const bool saddle = inside_count == 2 && inside[0] == inside[2];
  const bool centre_inside = value[0] + value[1] + value[2] + value[3] < 0.0f;

  if (saddle && !centre_inside) {
    for (int k = 0; k < 4; ++k) {
      if (inside[k]) {
        on_polygon(std::vector<Vector>{crossing[previous(k)], corner[k], crossing[k]});
      }
    }
  } else {
    std::vector<Vector> polygon;
    polygon.reserve(6);
    for (int k = 0; k < 4; ++k) {
      if (inside[k]) {
        polygon.push_back(corner[k]);
      }
      if (crossed[k]) {
        polygon.push_back(crossing[k]);
      }
    }
    on_polygon(std::move(polygon));
  }

  if (saddle) {
    // Two pieces of outline, each cutting off one corner from the centre.
    const bool cut_off_inside = !centre_inside;
    for (int k = 0; k < 4; ++k) {
      if (inside[k] == cut_off_inside) {
        on_edge(Segment{crossing[previous(k)], crossing[k]});
      }
    }
  } else {
    int first = -1;
    for (int k = 0; k < 4; ++k) {
      if (!crossed[k]) {
        continue;
      }
      if (first < 0) {
        first = k;
      } else {
        on_edge(Segment{crossing[first], crossing[k]});
        break;
      }
    }
  }
}

}  // namespace rallox_logic
