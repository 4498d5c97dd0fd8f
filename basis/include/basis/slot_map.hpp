#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace basis {

// A handle into a SlotMap: the slot's index and the slot's version when the value went in.
struct SlotKey {
  std::uint32_t index = 0;
  std::uint32_t version = 0;
  friend constexpr auto operator<=>(const SlotKey&, const SlotKey&) = default;
};

// Values in reusable slots under stable handles. Removing a value frees its slot and bumps the
// slot's version, so the key of a removed value never reaches a later value that reuses the
// slot. Freed slots are reused most recently freed first; a slot whose version would wrap is
// retired instead, so a stale key can never come back to life.
template <class T>
class SlotMap {
 public:
  using Key = SlotKey;

  Key insert(T value) {
    if (!free_.empty()) {
      const std::uint32_t index = free_.back();
      free_.pop_back();
      Slot& slot = slots_[index];
      slot.value.emplace(std::move(value));
      ++size_;
      return {index, slot.version};
    }
    slots_.push_back(Slot{0, std::optional<T>(std::move(value))});
    ++size_;
    return {static_cast<std::uint32_t>(slots_.size() - 1), 0};
  }

  bool contains(Key key) const { return get(key) != nullptr; }

  T* get(Key key) { return const_cast<T*>(std::as_const(*this).get(key)); }
  const T* get(Key key) const {
    if (key.index >= slots_.size()) {
      return nullptr;
    }
    const Slot& slot = slots_[key.index];
    if (slot.version != key.version || !slot.value) {
      return nullptr;
    }
    return &*slot.value;
  }

  // Takes the value out; a key that is not live gives nothing and changes nothing.
  std::optional<T> remove(Key key) {
    if (!contains(key)) {
      return std::nullopt;
    }
    Slot& slot = slots_[key.index];
    std::optional<T> value = std::move(slot.value);
    slot.value.reset();
    --size_;
    if (slot.version != std::numeric_limits<std::uint32_t>::max()) {
      ++slot.version;
      free_.push_back(key.index);
    }
    return value;
  }

  // Removes every value, in slot order; keys issued before are dead afterwards.
  void clear() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) {
        remove({i, slots_[i].version});
      }
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls f(key, value) for every live value in slot order.
  template <class F>
  void for_each(F&& f) {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) {
        f(Key{i, slots_[i].version}, *slots_[i].value);
      }
    }
  }
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) {
        f(Key{i, slots_[i].version}, std::as_const(*slots_[i].value));
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t version;
    std::optional<T> value;
  };

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t size_ = 0;
};

}  // namespace basis
