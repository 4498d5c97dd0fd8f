#include "rallox_protocol/records.hpp"

#include <cmath>
#include <limits>

namespace rallox_protocol {

namespace {

// v × 8 rounded half away from zero, saturated to 16 bits; NaN gives 0. The range is checked on
// the float before converting, since converting an out-of-range float is undefined.
std::int16_t to_eighths(float v) {
  const float scaled = std::round(v * 8.0f);
  if (std::isnan(scaled)) return 0;
  if (scaled <= static_cast<float>(std::numeric_limits<std::int16_t>::min())) {
    return std::numeric_limits<std::int16_t>::min();
  }
  if (scaled >= static_cast<float>(std::numeric_limits<std::int16_t>::max())) {
    return std::numeric_limits<std::int16_t>::max();
  }
  return static_cast<std::int16_t>(scaled);
}

}  // namespace

BulletState::BulletState(std::array<float, 2> position, std::array<float, 2> velocity)
    : x(position[0]), y(position[1]), velocity_eighths{to_eighths(velocity[0]), to_eighths(velocity[1])} {}

std::array<float, 2> BulletState::velocity() const {
  return {static_cast<float>(velocity_eighths[0]) * 0.125f, static_cast<float>(velocity_eighths[1]) * 0.125f};
}

}  // namespace rallox_protocol
