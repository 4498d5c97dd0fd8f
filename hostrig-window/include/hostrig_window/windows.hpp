#pragma once
// The shell's windows: window id to the window's GPU bundle and canvas.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "basis/hash.hpp"

#include "hostrig_window/event.hpp"
#include "hostrig_window/fwd.hpp"
#include "hostrig_window/window_data.hpp"

namespace hostrig_window {

// Hashes window ids under a key drawn once per map, so no two runs lay a map out alike.
class SeededIdHash {
 public:
  SeededIdHash();
  std::size_t operator()(WindowId id) const noexcept {
    std::array<char, sizeof key_ + sizeof id> bytes;
    std::memcpy(bytes.data(), &key_, sizeof key_);
    std::memcpy(bytes.data() + sizeof key_, &id, sizeof id);
    return static_cast<std::size_t>(basis::siphash13(std::string_view(bytes.data(), bytes.size())));
  }

 private:
  std::uint64_t key_;
};

template <class Data, class Canvas>
struct WindowEntry {
  Data data;
  Canvas canvas;
};

template <class Canvas, class Data = WindowData>
class Windows {
 public:
  using Entry = WindowEntry<Data, Canvas>;
  using Map = std::unordered_map<WindowId, Entry, SeededIdHash>;

  // Stores the pair under the id of the bundle's window, dropping an earlier entry under that id.
  void insert(Data data, Canvas canvas) {
    const WindowId id = data.window->id();
    map_.erase(id);
    map_.try_emplace(id, std::move(data), std::move(canvas));
  }

  Entry* find(WindowId id) {
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : &it->second;
  }
  // Drops the entry: its canvas, then its GPU bundle with the window.
  bool erase(WindowId id) { return map_.erase(id) > 0; }

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  typename Map::iterator begin() { return map_.begin(); }
  typename Map::iterator end() { return map_.end(); }

 private:
  Map map_;
};

}  // namespace hostrig_window
