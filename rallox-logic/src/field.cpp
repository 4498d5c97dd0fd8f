#include "rallox_logic/field.hpp"

#include <cmath>
#include <utility>

namespace rallox_logic {

using planar2::Vector;

Field::Field(std::size_t width, std::size_t height, float cell, float fill)
    : values(width * height, fill), width(width), height(height), cell(cell), outside(fill) {}

float Field::sample(Vector point) const {
  const float u = point.x / cell;
  const float v = point.y / cell;
  const float last_column = static_cast<float>(width) - 1.0f;
  const float last_row = static_cast<float>(height) - 1.0f;
  // Negated comparisons so that a NaN coordinate also reads as off the grid.
  if (!(u >= 0.0f) || !(v >= 0.0f) || !(u < last_column) || !(v < last_row)) {
    return outside;
  }
  const float cf = std::floor(u);
  const float rf = std::floor(v);
  const float fu = u - cf;
  const float fv = v - rf;
  const std::size_t c = basis::saturating_cast<std::size_t>(cf);
  const std::size_t r = basis::saturating_cast<std::size_t>(rf);
  const std::size_t top_left = r * width + c;
  const float v00 = value_at(top_left);
  const float v10 = value_at(top_left + 1);
  const float v01 = value_at(top_left + width);
  const float v11 = value_at(top_left + width + 1);
  const float top = v00 + (v10 - v00) * fu;
  const float bottom = v01 + (v11 - v01) * fu;
  return top + (bottom - top) * fv;
}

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

CellShape Field::cell_shape(std::size_t column, std::size_t row) const {
  CellShape shape;
  trace_cell(
      column, row,
      [&shape](std::vector<Vector>&& polygon) { shape.polygons.push_back(std::move(polygon)); },
      [&shape](const Segment& edge) { shape.edges.push_back(edge); });
  return shape;
}

}  // namespace rallox_logic
