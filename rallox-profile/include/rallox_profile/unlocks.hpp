#pragma once

#include "rallox_profile/stats.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace rallox_profile {

// What a course or car needs before it can be chosen: nothing, or a stat count.
struct Requirement {
  std::optional<Stat> stat;  // absent: always met
  std::uint32_t count = 0;

  static constexpr Requirement none() { return {}; }
  static constexpr Requirement at_least(Stat stat, std::uint32_t count) { return {stat, count}; }

  bool met(const Stats& stats) const;
  // (current, target): the count reached so far, capped at the target; (0, 0) for none.
  std::pair<std::uint32_t, std::uint32_t> progress(const Stats& stats) const;

  bool operator==(const Requirement&) const = default;
};

// Indexed by built-in course index.
inline constexpr std::array<Requirement, 12> course_requirements{
    Requirement::none(),
    Requirement::none(),
    Requirement::none(),
    Requirement::none(),
    Requirement::at_least(Stat::Wins, 1),
    Requirement::at_least(Stat::Wins, 2),
    Requirement::at_least(Stat::Wins, 3),
    Requirement::at_least(Stat::Wins, 5),
    Requirement::at_least(Stat::CupWins, 1),
    Requirement::at_least(Stat::Wins, 8),
    Requirement::at_least(Stat::CupWins, 2),
    Requirement::at_least(Stat::CupWins, 3),
};

// Indexed by car variant index.
inline constexpr std::array<Requirement, 6> car_requirements{
    Requirement::none(),
    Requirement::none(),
    Requirement::at_least(Stat::Wins, 1),
    Requirement::at_least(Stat::Races, 5),
    Requirement::at_least(Stat::Wins, 3),
    Requirement::at_least(Stat::CupWins, 1),
};

// Indices that became available, ascending.
struct NewUnlocks {
  std::vector<std::size_t> tracks;
  std::vector<std::size_t> cars;

  bool operator==(const NewUnlocks&) const = default;
};

// Which courses and cars may be chosen; true means available. Computed on demand, never stored.
struct Unlocks {
  std::vector<bool> tracks;  // course order, 12 entries
  std::vector<bool> cars;    // car order, 6 entries

  static Unlocks of(const Stats& stats, bool unlock_all);
  // What this (later) state has that `earlier` had not, compared up to the shorter list.
  NewUnlocks gained_since(const Unlocks& earlier) const;

  bool operator==(const Unlocks&) const = default;
};

}  // namespace rallox_profile
