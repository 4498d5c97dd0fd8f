#pragma once

#include "rallox_profile/records.hpp"
#include "rallox_profile/stats.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rallox_profile {

struct Achievement {
  std::string_view id;
  std::string_view name;         // English title
  std::string_view description;  // English text
  std::uint32_t threshold = 0;
  std::optional<Stat> stat;  // absent: counts the courses with a best time

  // The fixed table of eleven rows; its order is the order of every list.
  static std::span<const Achievement> all();
  static const Achievement* by_id(std::string_view id);

  std::uint32_t count(const Stats& stats, const Records& records) const;
  bool reached(const Stats& stats, const Records& records) const;
  std::uint32_t progress(const Stats& stats, const Records& records) const;

  bool operator==(const Achievement&) const = default;
};

struct AchievementStatus {
  Achievement achievement;
  std::uint32_t progress = 0;
  bool unlocked = false;

  bool operator==(const AchievementStatus&) const = default;
};

// The unlocked achievement ids, in byte order; only ids of the table.
class Achievements {
 public:
  bool is_unlocked(std::string_view id) const;
  void unlock(std::string_view id);
  // Unlocks every row whose count has reached its threshold; returns the newly unlocked rows in
  // table order.
  std::vector<Achievement> evaluate(const Stats& stats, const Records& records);
  std::vector<AchievementStatus> list(const Stats& stats, const Records& records) const;

  const std::set<std::string, std::less<>>& ids() const { return ids_; }
  void clear() { ids_.clear(); }

  bool operator==(const Achievements&) const = default;

 private:
  std::set<std::string, std::less<>> ids_;
};

}  // namespace rallox_profile
