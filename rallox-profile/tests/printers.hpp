#pragma once

// Readable failure messages for values that have no text form of their own.

#include "rallox_profile/unlocks.hpp"

#include <ostream>
#include <vector>

namespace rallox_profile {

inline void PrintTo(const NewUnlocks& unlocks, std::ostream* out) {
  auto list = [&](const std::vector<std::size_t>& indices) {
    *out << "[";
    for (std::size_t i = 0; i < indices.size(); ++i) *out << (i ? ", " : "") << indices[i];
    *out << "]";
  };
  *out << "tracks ";
  list(unlocks.tracks);
  *out << " cars ";
  list(unlocks.cars);
}

}  // namespace rallox_profile
