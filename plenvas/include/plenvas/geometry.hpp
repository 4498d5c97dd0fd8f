#pragma once
// Small value types of the canvas: affine transforms, points, directions, rectangles and bounds.

#include <array>
#include <cstdint>

namespace plenvas {

using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;

// A 2×3 affine transform. A point (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Transform2D {
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float e = 0.0f;
  float f = 0.0f;

  static constexpr Transform2D identity() { return {}; }
  static constexpr Transform2D translation(float x, float y) { return {1.0f, 0.0f, 0.0f, 1.0f, x, y}; }
  static constexpr Transform2D scaling(float sx, float sy) { return {sx, 0.0f, 0.0f, sy, 0.0f, 0.0f}; }
  static Transform2D rotation(float radians);

  // Inline: every point of every path goes through it.
  Float2 transform_point(Float2 point) const {
    const float x = point[0];
    const float y = point[1];
    return {a * x + c * y + e, b * x + d * y + f};
  }

  // Mean length of the two transformed unit axes; scales stroke widths, dashes and text sizes.
  float average_scale() const;

  // Horizontal shear x ← x + tan(angle)·y applied after this transform.
  void skew_x(float radians);
  // Vertical shear y ← y + tan(angle)·x applied after this transform.
  void skew_y(float radians);

  // Computed in double precision; a transform whose determinant is below 1e-6 in magnitude
  // cannot be inverted and gives the identity.
  Transform2D inverse() const;

  // The transform that applies this one first and then `next`.
  Transform2D then(const Transform2D& next) const;

  // 64-bit FNV-1a over the little-endian bit patterns of the six components: equal keys mean
  // bit-identical transforms (up to collisions), which is what flattening reuse needs.
  std::uint64_t cache_key() const;

  friend bool operator==(const Transform2D&, const Transform2D&) = default;
};

// lhs followed by the inverse of rhs.
Transform2D operator/(const Transform2D& lhs, const Transform2D& rhs);

struct Vector {
  float x = 0.0f;
  float y = 0.0f;

  // Scales the vector to unit length when it is longer than 1e-6; returns the former length.
  float normalize();

  friend bool operator==(const Vector&, const Vector&) = default;
};

struct Position {
  float x = 0.0f;
  float y = 0.0f;

  // Squared distance from this position to the segment a–b.
  float segment_distance(Position a, Position b) const;

  friend bool operator==(const Position&, const Position&) = default;
};

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  static constexpr Rect from(Float2 position, Float2 size) { return {position[0], position[1], size[0], size[1]}; }

  // Disjoint rectangles give a zero width or height; a NaN edge loses against a number.
  Rect intersect(const Rect& other) const;

  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Bounds {
  float minx = 0.0f;
  float miny = 0.0f;
  float maxx = 0.0f;
  float maxy = 0.0f;

  // Edges are inside.
  bool contains(float x, float y) const;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace plenvas
