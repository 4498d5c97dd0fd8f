#pragma once

#include "rallox_profile/achievements.hpp"
#include "rallox_profile/unlocks.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace rallox_profile {

// What a toast announces.
struct ToastKind {
  // An achievement just unlocked.
  struct Achievement {
    rallox_profile::Achievement row;
    bool operator==(const Achievement&) const = default;
  };
  // A built-in course just unlocked.
  struct Track {
    std::size_t course = 0;
    bool operator==(const Track&) const = default;
  };
  // A car just unlocked.
  struct Car {
    std::size_t car = 0;
    bool operator==(const Car&) const = default;
  };
  // The online leaderboard's place for a submitted race time.
  struct RaceTimePlace {
    std::uint16_t place = 0;
    bool operator==(const RaceTimePlace&) const = default;
  };
  // The online leaderboard's place for a submitted best lap.
  struct LapTimePlace {
    std::uint16_t place = 0;
    bool operator==(const LapTimePlace&) const = default;
  };

  std::variant<Achievement, Track, Car, RaceTimePlace, LapTimePlace> value;

  ToastKind(Achievement v) : value(v) {}
  ToastKind(Track v) : value(v) {}
  ToastKind(Car v) : value(v) {}
  ToastKind(RaceTimePlace v) : value(v) {}
  ToastKind(LapTimePlace v) : value(v) {}

  bool operator==(const ToastKind&) const = default;
};

struct Toast {
  static constexpr float lifetime = 4.0f;  // seconds

  ToastKind kind;
  float remaining = lifetime;  // seconds

  // Opacity: rises from 0 to 1 over the first half second, falls back over the last.
  float alpha() const;

  bool operator==(const Toast&) const = default;
};

// The live toasts in push order, without a size limit; each keeps its own clock.
class Toasts {
 public:
  void push_kind(ToastKind kind);
  // A track toast per course, then a car toast per car, each in list order.
  void push_unlocks(const NewUnlocks& unlocks);
  void push_achievements(std::span<const Achievement> rows);
  // Ages every toast by `dt` seconds and drops those with no time left (NaN counts as none).
  void update(float dt);

  const std::vector<Toast>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<Toast> items_;
};

}  // namespace rallox_profile
