#include "rallox_logic/field.hpp"

#include <cmath>
#include <utility>

namespace rallox_logic {

using planar2::Vector;

Field::Field(std::size_t width, std::size_t height, float cell, float fill)
    : values(width * height, fill), width(width), height(height), cell(cell), outside(fill) {}

Vector Field::gradient(Vector point) const {
  const float h = cell / 2.0f;
  const float gx = sample({point.x + h, point.y}) - sample({point.x - h, point.y});
  const float gy = sample({point.x, point.y + h}) - sample({point.x, point.y - h});
  const float len = std::hypot(gx, gy);
  // A NaN length gives no direction either.
  if (!(len >= 0.0001f)) {
    return {0.0f, 0.0f};
  }
  return {gx / len, gy / len};
}

void Field::intersect(const Field& other) {
  const std::size_t count = values.size() < other.values.size() ? values.size() : other.values.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Written out instead of std::max: a NaN in `other` must leave the value.
    if (values[i] < other.values[i]) {
      values[i] = other.values[i];
    }
  }
}

void Field::intersect(const Field& other, const std::array<std::size_t, 4>& range) {
  const std::size_t count = values.size() < other.values.size() ? values.size() : other.values.size();
  const auto [c0, r0, c1, r1] = range;
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      const std::size_t i = r * width + c;
      if (i < count && values[i] < other.values[i]) {
        values[i] = other.values[i];
      }
    }
  }
}

CellShape Field::cell_shape(std::size_t column, std::size_t row) const {
  CellShape shape;
  trace_cell(
      column, row,
      [&shape](std::vector<Vector>&& polygon) { shape.polygons.push_back(std::move(polygon)); },
      [&shape](const Segment& edge) { shape.edges.push_back(edge); });
  return shape;
}

}  // namespace rallox_logic
