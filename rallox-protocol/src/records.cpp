#include "rallox_protocol/records.hpp"

#include <cmath>

#include "basis/saturate.hpp"

namespace rallox_protocol {

namespace {

// v × 8 rounded half away from zero, saturated to 16 bits; NaN gives 0.
std::int16_t to_eighths(float v) { return basis::saturating_cast<std::int16_t>(std::round(v * 8.0f)); }

}  // namespace

BulletState::BulletState(std::array<float, 2> position, std::array<float, 2> velocity)
    : x(position[0]), y(position[1]), velocity_eighths{to_eighths(velocity[0]), to_eighths(velocity[1])} {}

std::array<float, 2> BulletState::velocity() const {
  return {static_cast<float>(velocity_eighths[0]) * 0.125f, static_cast<float>(velocity_eighths[1]) * 0.125f};
}

}  // namespace rallox_protocol
