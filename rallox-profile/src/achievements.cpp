/*
 * Judges achievements against the stats and the best times. A fixed table pairs an id with a
 * threshold and either a stat or none, in which case the tracks holding a record are counted.
 * Evaluating walks the table, adds newly reached ids to the unlocked set and returns their rows;
 * listing walks it too but changes nothing. Evaluation does not take ids away, so an unlocked row
 * stays so even if the counts fall.
 */
#include "rallox_profile/achievements.hpp"

#include "basis/saturate.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace rallox_profile {

namespace {

// Distance is stored in units of which 1000 make a shown kilometre, so 42.195 km becomes a
// threshold of 42195.
constexpr std::array<Achievement, 11> table{{
    {"first_race", "First Race", "Finish a race.", 1, Stat::Races},
    {"first_win", "First Win", "Win a race.", 1, Stat::Wins},
    {"winner", "Winner", "Win ten races.", 10, Stat::Wins},
    {"veteran", "Veteran", "Finish fifty races.", 50, Stat::Races},
    {"cup_champion", "Cup Champion", "Win a cup.", 1, Stat::CupWins},
    {"cup_master", "Cup Master", "Win five cups.", 5, Stat::CupWins},
    {"last_one_standing", "Last One Standing", "Win a derby.", 1, Stat::DerbyWins},
    {"crash_test", "Crash Test", "Wreck your car twenty-five times.", 25, Stat::Crashes},
    {"road_warrior", "Road Warrior", "Drive a marathon: 42.195 km.", 42195, Stat::Distance},
    {"record_setter", "Record Setter", "Set a best time.", 1, std::nullopt},
    {"time_collector", "Time Collector", "Set a best time on six different tracks.", 6, std::nullopt},
}};

}  // namespace

std::span<const Achievement> Achievement::all() { return table; }

const Achievement* Achievement::by_id(std::string_view id) {
  for (const Achievement& row : table) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

std::uint32_t Achievement::count(const Stats& stats, const Records& records) const {
  if (stat) return stats.count(*stat);
  const std::size_t courses = records.tracks_with_record().size();
  // Capped before the narrowing cast, which would otherwise wrap a huge size to a small count.
  return static_cast<std::uint32_t>(std::min<std::size_t>(courses, std::numeric_limits<std::uint32_t>::max()));
}

bool Achievement::reached(const Stats& stats, const Records& records) const {
  return count(stats, records) >= threshold;
}

std::uint32_t Achievement::progress(const Stats& stats, const Records& records) const {
  return std::min(count(stats, records), threshold);
}

bool Achievements::is_unlocked(std::string_view id) const { return ids_.contains(id); }

void Achievements::unlock(std::string_view id) {
  // An id without a table row is dropped, so a profile line naming an unknown achievement adds
  // nothing.
  if (const Achievement* row = Achievement::by_id(id)) ids_.emplace(row->id);
}

std::vector<Achievement> Achievements::evaluate(const Stats& stats, const Records& records) {
  std::vector<Achievement> gained;
  for (const Achievement& row : table) {
    // Skipping unlocked rows keeps a second call with the same counts from announcing them again.
    if (is_unlocked(row.id) || !row.reached(stats, records)) continue;
    ids_.emplace(row.id);
    gained.push_back(row);
  }
  return gained;
}

std::vector<AchievementStatus> Achievements::list(const Stats& stats, const Records& records) const {
  std::vector<AchievementStatus> rows;
  for (const Achievement& row : table) {
    if (is_unlocked(row.id))
      rows.push_back({row, row.threshold, true});
    else
      rows.push_back({row, row.progress(stats, records), false});
  }
  return rows;
}

}  // namespace rallox_profile
