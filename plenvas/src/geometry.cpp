/*
 * Affine 2D transform arithmetic, with small helpers for vectors, segments and rectangles. A
 * Transform2D maps (x, y) to (a*x + c*y + e, b*x + d*y + f), and composition, inversion and
 * skewing all keep to that layout. Division is built from the other two: it applies the left
 * transform, then the inverse of the right one.
 */
#include "plenvas/geometry.hpp"

#include <bit>
#include <cmath>
#include <string_view>

#include "basis/hash.hpp"
#include "numbrik/clamp.hpp"

namespace plenvas {

Transform2D Transform2D::rotation(float radians) {
  const float s = std::sin(radians);
  const float c = std::cos(radians);
  return {c, s, -s, c, 0.0f, 0.0f};
}

float Transform2D::average_scale() const {
  const float sx = std::hypot(a, c);
  const float sy = std::hypot(b, d);
  return static_cast<float>((static_cast<double>(sx) + static_cast<double>(sy)) * 0.5);
}

void Transform2D::skew_x(float radians) {
  const float t = std::tan(radians);
  // Adds t times the y output to the x output, which is a skew applied after the existing
  // transform. b, d and f are only read here, so the order of the three lines does not matter.
  a = a + b * t;
  c = c + d * t;
  e = e + f * t;
}

void Transform2D::skew_y(float radians) {
  const float t = std::tan(radians);
  b = b + a * t;
  d = d + c * t;
  f = f + e * t;
}

Transform2D Transform2D::inverse() const {
  const double da = a, db = b, dc = c, dd = d, de = e, df = f;
  const double det = da * dd - db * dc;
  // A nearly singular matrix yields the identity instead of huge or infinite values. A uniform
  // scale of 0.0005 has determinant 0.00000025 and falls under this limit.
  if (std::fabs(det) < 1e-6) {
    return identity();
  }
  return {
      static_cast<float>(dd / det),
      static_cast<float>(-db / det),
      static_cast<float>(-dc / det),
      static_cast<float>(da / det),
      static_cast<float>((dc * df - dd * de) / det),
      static_cast<float>((db * de - da * df) / det),
  };
}

// Applies this transform first and n second; swapping the two generally gives another result.
Transform2D Transform2D::then(const Transform2D& n) const {
  return {
      n.a * a + n.c * b, n.b * a + n.d * b,       n.a * c + n.c * d,
      n.b * c + n.d * d, n.a * e + n.c * f + n.e, n.b * e + n.d * f + n.f,
  };
}

std::uint64_t Transform2D::cache_key() const {
  char bytes[24];
  const float components[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(components[i]);
    for (int k = 0; k < 4; ++k) {
      // Shifting the bits out lowest byte first makes the key independent of the host's byte
      // order. Bit patterns are hashed, not values, so 0.0 and -0.0 are fed in as different bytes.
      bytes[i * 4 + k] = static_cast<char>((bits >> (8 * k)) & 0xffu);
    }
  }
  return basis::fnv1a64(std::string_view(bytes, sizeof bytes));
}

Transform2D operator/(const Transform2D& lhs, const Transform2D& rhs) { return lhs.then(rhs.inverse()); }

// Returns the length from before the change. A vector no longer than 1e-6 is left as it is, which
// avoids dividing by zero.
float Vector::normalize() {
  const float len = std::sqrt(x * x + y * y);
  if (len > 1e-6f) {
    const float inv = 1.0f / len;
    x *= inv;
    y *= inv;
  }
  return len;
}

// The result is the squared distance, without a root. For the segment (0,0) to (10,0) and the
// point (13,4), t is 130 / 100 = 1.3, clamped to 1, and the result is 9 + 16 = 25.
float Position::segment_distance(Position p, Position q) const {
  const float dx = q.x - p.x;
  const float dy = q.y - p.y;
  const float sx = x - p.x;
  const float sy = y - p.y;
  const float dd = dx * dx + dy * dy;
  float t = sx * dx + sy * dy;
  // When p and q coincide, t is already 0 and the distance is measured to p.
  if (dd > 0.0f) {
    t /= dd;
  }
  t = numbrik::clamp(t, 0.0f, 1.0f);
  const float ex = p.x + t * dx - x;
  const float ey = p.y + t * dy - y;
  return ex * ex + ey * ey;
}

Rect Rect::intersect(const Rect& o) const {
  const float x0 = std::fmax(x, o.x);
  const float y0 = std::fmax(y, o.y);
  const float x1 = std::fmin(x + w, o.x + o.w);
  const float y1 = std::fmin(y + h, o.y + o.h);
  // Rectangles that do not overlap give a width or height of 0, never a negative one.
  return {x0, y0, std::fmax(x1 - x0, 0.0f), std::fmax(y1 - y0, 0.0f)};
}

bool Bounds::contains(float px, float py) const { return minx <= px && px <= maxx && miny <= py && py <= maxy; }

}  // namespace plenvas
