#include "rallox_logic/field.hpp"

#include <cmath>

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
  if (column + 1 >= width || row + 1 >= height) {
    return shape;
  }
  const std::size_t top_left = row * width + column;
  const std::array<float, 4> value{value_at(top_left), value_at(top_left + 1),
                                   value_at(top_left + width + 1), value_at(top_left + width)};
  const float x0 = static_cast<float>(column) * cell;
  const float y0 = static_cast<float>(row) * cell;
  const float x1 = static_cast<float>(column + 1) * cell;
  const float y1 = static_cast<float>(row + 1) * cell;
  const std::array<Vector, 4> corner{Vector{x0, y0}, Vector{x1, y0}, Vector{x1, y1}, Vector{x0, y1}};

  std::array<bool, 4> inside{};
  int inside_count = 0;
  for (int k = 0; k < 4; ++k) {
    inside[k] = value[k] < 0.0f;
    inside_count += inside[k] ? 1 : 0;
  }
  if (inside_count == 0) {
    return shape;
  }
  if (inside_count == 4) {
    shape.polygons.push_back({corner[0], corner[1], corner[2], corner[3]});
    return shape;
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
        shape.polygons.push_back({crossing[previous(k)], corner[k], crossing[k]});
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
    shape.polygons.push_back(std::move(polygon));
  }

  if (saddle) {
    // Two pieces of outline, each cutting off one corner from the centre.
    const bool cut_off_inside = !centre_inside;
    for (int k = 0; k < 4; ++k) {
      if (inside[k] == cut_off_inside) {
        shape.edges.push_back({crossing[previous(k)], crossing[k]});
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
        shape.edges.push_back({crossing[first], crossing[k]});
        break;
      }
    }
  }
  return shape;
}

}  // namespace rallox_logic
