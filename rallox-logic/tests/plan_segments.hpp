/*
 * Builds straight and curved plan segments from a few arguments, four wide and without items
 * unless the caller says otherwise.
 */
#pragma once

// Course plan segments written briefly, for tests.

#include "rallox_logic/track_plan.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace rallox_logic::testing {

inline track_plan::Segment straight(std::uint8_t length, std::uint8_t width = 4,
                                    std::optional<SectionGround> ground = std::nullopt,
                                    std::vector<track_plan::Item> items = {}) {
  return {track_plan::Straight{length, ground}, width, std::move(items)};
}

// The angle takes 16 bits, so 270 fits; in 8 bits, like the radius, it would wrap to 14.
inline track_plan::Segment curve(Side side, std::uint16_t angle, std::uint8_t radius, std::uint8_t width = 4,
                                 std::vector<track_plan::Item> items = {}) {
  return {track_plan::Curve{side, angle, radius}, width, std::move(items)};
}

}  // namespace rallox_logic::testing
