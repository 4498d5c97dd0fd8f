/*
 * Keeps a set of key names that key events add to and remove from, and that input code queries at
 * any moment.
 */
#pragma once

// The physical keys held down, by their key code names ("KeyW", "ArrowUp", "ShiftLeft", ...).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace rallox::game {

// Together with std::equal_to<>, the transparent hash lets find take a string_view without
// building a string.
struct KeyNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

class HeldKeys {
 public:
  // Repeated presses of a held key change nothing, so one release is enough.
  void press(std::string_view code) { keys_.emplace(code); }
  void release(std::string_view code) {
    if (auto it = keys_.find(code); it != keys_.end()) keys_.erase(it);
  }
  void clear() { keys_.clear(); }
  bool held(std::string_view code) const { return keys_.find(code) != keys_.end(); }
  bool empty() const { return keys_.empty(); }

 private:
  std::unordered_set<std::string, KeyNameHash, std::equal_to<>> keys_;
};

}  // namespace rallox::game
