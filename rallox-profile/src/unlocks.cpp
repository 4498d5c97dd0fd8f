/*
 * Works out from the statistics which courses and cars are open, and which of them were opened
 * since an earlier snapshot. The flags follow the order of the requirement tables, so an index
 * names the same course or car in both snapshots.
 */
#include "rallox_profile/unlocks.hpp"

#include <algorithm>
#include <span>

namespace rallox_profile {

namespace {

std::vector<bool> available(std::span<const Requirement> requirements, const Stats& stats, bool unlock_all) {
  std::vector<bool> open;
  open.reserve(requirements.size());
  for (const Requirement& requirement : requirements) {
    open.push_back(unlock_all || requirement.met(stats));
  }
  return open;
}

// Indices beyond the shorter list are not reported, and an entry that went from open to closed is
// not either.
std::vector<std::size_t> newly_true(const std::vector<bool>& later, const std::vector<bool>& earlier) {
  std::vector<std::size_t> indices;
  const std::size_t common = std::min(later.size(), earlier.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (later[i] && !earlier[i]) indices.push_back(i);
  }
  return indices;
}

}  // namespace

// A requirement without a statistic is always met. Counts are rounded down, so 2.9 does not meet
// 3.
bool Requirement::met(const Stats& stats) const { return !stat || stats.count(*stat) >= count; }

std::pair<std::uint32_t, std::uint32_t> Requirement::progress(const Stats& stats) const {
  if (!stat) return {0, 0};
  return {std::min(stats.count(*stat), count), count};
}

Unlocks Unlocks::of(const Stats& stats, bool unlock_all) {
  return {available(course_requirements, stats, unlock_all), available(car_requirements, stats, unlock_all)};
}

NewUnlocks Unlocks::gained_since(const Unlocks& earlier) const {
  return {newly_true(tracks, earlier.tracks), newly_true(cars, earlier.cars)};
}

}  // namespace rallox_profile
