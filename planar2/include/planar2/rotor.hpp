#pragma once

// A heading held as a 2D rotor: scalar part s, bivector part b. The rotor of angle t is
// (cos(-t/2), sin(-t/2)); multiplying two rotors adds their angles.
//
// Nothing renormalises a rotor: products of unit rotors stay unit up to rounding, and keeping the
// values exactly as multiplied keeps every simulation step reproducible.

#include "numbrik/float_functions.hpp"

namespace planar2 {

struct Rotor {
  float s = 1.0f;  // the default is the rotor of angle 0
  float b = 0.0f;

  static Rotor from_angle(float angle) {
    const auto [sine, cosine] = numbrik::sin_cos(-angle / 2.0f);
    return {cosine, sine};
  }

  // In [-2 pi, 2 pi]: a rotor covers two turns before it repeats.
  float angle() const { return -2.0f * numbrik::atan2(b, s); }

  friend constexpr bool operator==(Rotor, Rotor) = default;
};

constexpr Rotor operator*(Rotor p, Rotor q) { return {p.s * q.s - p.b * q.b, p.b * q.s + p.s * q.b}; }

constexpr Rotor& operator*=(Rotor& p, Rotor q) { return p = p * q; }

}  // namespace planar2
