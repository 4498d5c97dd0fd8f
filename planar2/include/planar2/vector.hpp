#pragma once

// The 2D vector of the simulation: positions in pixels, velocities in pixels per second.
// The y axis points down the screen, so the direction of angle t is (cos t, sin t) and the unit
// vector to its right is (-sin t, cos t).
//
// There is no normalise: callers divide by length() themselves, each with the smallest length it
// accepts, because what to do with a near-zero vector differs from caller to caller.

#include <cmath>

namespace planar2 {

struct Vector {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(Vector, Vector) = default;
};

constexpr Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector operator*(Vector a, float k) { return {a.x * k, a.y * k}; }
// Dividing by zero gives infinities or NaN, as float division does; callers guard the length.
constexpr Vector operator/(Vector a, float k) { return {a.x / k, a.y / k}; }

constexpr Vector& operator+=(Vector& a, Vector b) { return a = a + b; }
constexpr Vector& operator-=(Vector& a, Vector b) { return a = a - b; }
constexpr Vector& operator*=(Vector& a, float k) { return a = a * k; }
constexpr Vector& operator/=(Vector& a, float k) { return a = a / k; }

constexpr float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y; }

inline float length(Vector a) { return std::sqrt(a.x * a.x + a.y * a.y); }

}  // namespace planar2
