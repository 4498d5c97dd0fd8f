/*
 * Names path verbs and solidities for debug output, and supplies the small 3D vector helpers from
 * which build_basis makes two axes perpendicular to a normal.
 */
#include "plenvas/path/path.hpp"

namespace plenvas {

std::string_view debug_name(PackedVerb verb) {
  switch (verb) {
    case PackedVerb::MoveTo:
      return "MoveTo";
    case PackedVerb::LineTo:
      return "LineTo";
    case PackedVerb::BezierTo:
      return "BezierTo";
    case PackedVerb::Solid:
      return "Solid";
    case PackedVerb::Hole:
      return "Hole";
    case PackedVerb::Close:
      return "Close";
  }
  return "Unknown";
}

std::string_view debug_name(Solidity solidity) { return solidity == Solidity::Solid ? "Solid" : "Hole"; }

float length3(const Float3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Float3 normalize3(const Float3& v) {
  const float len = length3(v);
  // A length near zero, or NaN, gives no usable direction, so the z axis is returned instead.
  if (len > 1e-6f) return {v[0] / len, v[1] / len, v[2] / len};
  return {0.0f, 0.0f, 1.0f};
}

Float3 sub3(const Float3& a, const Float3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Float3 scale3(const Float3& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }

Float3 cross3(const Float3& a, const Float3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::pair<Float3, Float3> build_basis(const Float3& n) {
  // The helper axis must not be nearly parallel to n, or the cross product would vanish. For n =
  // (1, 0, 0) it is y, which gives u = (0, 0, -1) and a second axis of (0, 1, 0).
  const Float3 aux = std::fabs(n[0]) < 0.9f ? Float3{1.0f, 0.0f, 0.0f} : Float3{0.0f, 1.0f, 0.0f};
  Float3 u = cross3(aux, n);
  const float len = length3(u);
  if (len > 1e-6f) {
    u = {u[0] / len, u[1] / len, u[2] / len};
  } else {
    u = {0.0f, 0.0f, 1.0f};
  }
  // The second axis has unit length only if n has.
  return {u, cross3(n, u)};
}

}  // namespace plenvas
