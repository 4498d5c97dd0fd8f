#pragma once

#include <cstdint>

namespace plenvas {

// A font of the canvas's font store, valid for the canvas's life.
struct FontId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;

  friend auto operator<=>(const FontId&, const FontId&) = default;
};

}  // namespace plenvas
