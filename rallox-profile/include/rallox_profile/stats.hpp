#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rallox_profile {

enum class Stat : std::uint8_t {
  Races = 0,
  Wins = 1,
  CupWins = 2,
  DerbyWins = 3,
  Distance = 4,  // in the race's length unit, pixels; shown as km of 1000
  Crashes = 5,
};

inline constexpr std::array<Stat, 6> all_stats{Stat::Races,     Stat::Wins,     Stat::CupWins,
                                               Stat::DerbyWins, Stat::Distance, Stat::Crashes};

// The profile file key ("races", "cup_wins", ...).
std::string_view key(Stat stat);
std::optional<Stat> stat_from_key(std::string_view text);
// The menu text of a value: distance as "{:.1} km" of value / 1000, everything else without decimals.
std::string display(Stat stat, double value);

// Counters over all races. Stored values are finite and not negative.
class Stats {
 public:
  double get(Stat stat) const;
  // The value rounded down and clamped to the u32 range; 0 when missing.
  std::uint32_t count(Stat stat) const;
  // Adds a finite, non-negative amount; the stat is present afterwards even for 0. An amount
  // that is negative or not finite, or a sum that would no longer be finite, changes nothing.
  void record(Stat stat, double amount);
  // Applies one "stats.<key>=<value>" line of the profile file.
  void restore(std::string_view key_text, std::string_view value_text);
  // (key, value) of every stat present, in stat order.
  std::vector<std::pair<std::string_view, double>> entries() const;

  bool contains(Stat stat) const { return values_.contains(stat); }
  void clear() { values_.clear(); }

  bool operator==(const Stats&) const = default;

 private:
  std::map<Stat, double> values_;
};

}  // namespace rallox_profile
