#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "basis/slot_map.hpp"

namespace plenvas {

// A font of the canvas's font store, valid for the canvas's life: the font's slot in the store
// and the slot's version. Fonts are never removed, so slot order is the order of addition.
struct FontId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;

  static constexpr FontId from_key(basis::SlotKey key) { return {key.index, key.version}; }
  constexpr basis::SlotKey key() const { return {index, version}; }

  friend auto operator<=>(const FontId&, const FontId&) = default;
};

}  // namespace plenvas

template <>
struct std::hash<plenvas::FontId> {
  std::size_t operator()(const plenvas::FontId& id) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{id.version} << 32) | id.index);
  }
};
