#pragma once

#include "rallox_profile/achievements.hpp"

#include <concepts>
#include <memory>
#include <string_view>

namespace rallox_profile {

// Game speed as an achievements service may set it; the frame update skips while paused and
// multiplies its step by the time scale.
struct Controls {
  float time_scale = 1.0f;
  bool paused = false;
};

// The connection to an outside achievements service. This program reaches none: the controls
// keep their defaults and the reporting calls return at once.
class Portal {
 public:
  Portal() : controls(std::make_shared<Controls>()) {}

  // Shared so that a service could change the values while the game reads them.
  std::shared_ptr<Controls> controls;
};

namespace portal {

// Reports one unlocked achievement id to the outside service.
inline void unlock(std::string_view /*id*/) {}

// Reports every achievement of the table, in table order, for which `is_unlocked(id)` holds.
template <std::predicate<std::string_view> IsUnlocked>
void sync_unlocked(IsUnlocked&& is_unlocked) {
  for (const Achievement& row : Achievement::all()) {
    if (is_unlocked(row.id)) unlock(row.id);
  }
}

}  // namespace portal
}  // namespace rallox_profile
