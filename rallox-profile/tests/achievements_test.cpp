/*
 * Checks the number rules of the statistics and how achievements unlock from statistics and best
 * times. The early tests cover counting, recording, restoring and display; the later ones feed
 * such totals and records to the achievement table and compare ids, order and progress.
 */
#include "rallox_profile/achievements.hpp"
#include "rallox_profile/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

// Comparing only ids keeps the expected lists short while still checking the order of the rows.
std::vector<std::string> ids_of(const std::vector<Achievement>& rows) {
  std::vector<std::string> ids;
  for (const Achievement& row : rows) ids.emplace_back(row.id);
  return ids;
}

// The three restored values take different paths: 2.9 is rounded down, 5e12 is far above the
// range, and 4294967295.5 lands on the maximum once its fraction is gone. The last two checks show
// that get keeps the fraction and that a missing entry reads as zero.
TEST(StatsCount, RoundsDownAndSaturates) {
  Stats stats;
  EXPECT_EQ(stats.count(Stat::Wins), 0u);
  stats.restore("wins", "2.9");
  stats.restore("distance", "5e12");
  stats.restore("crashes", "4294967295.5");
  EXPECT_EQ(stats.count(Stat::Wins), 2u);
  EXPECT_EQ(stats.count(Stat::Distance), 4294967295u);
  EXPECT_EQ(stats.count(Stat::Crashes), 4294967295u);
  EXPECT_EQ(stats.get(Stat::Wins), 2.9);
  EXPECT_EQ(stats.get(Stat::Races), 0.0);
}

TEST(StatsRecord, AddsOnlyFiniteNonNegativeAmounts) {
  for (double bad : {-1.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    Stats stats;
    stats.record(Stat::Distance, bad);
    // A missing entry and a stored zero both read as 0.0, so only contains can show that nothing
    // was stored.
    EXPECT_FALSE(stats.contains(Stat::Distance)) << bad;
  }
  Stats stats;
  stats.record(Stat::Crashes, 0.0);
  EXPECT_TRUE(stats.contains(Stat::Crashes));
  stats.record(Stat::Races, -0.0);
  EXPECT_TRUE(stats.contains(Stat::Races));
  // -0.0 compares equal to 0.0, so the sign bit has to be tested directly.
  EXPECT_FALSE(std::signbit(stats.get(Stat::Races)));
  stats.record(Stat::Distance, 100.5);
  stats.record(Stat::Distance, 0.25);
  // Both amounts and their sum are exact in binary, so exact comparison works here.
  EXPECT_EQ(stats.get(Stat::Distance), 100.75);
}

TEST(StatsRecord, ASumThatOverflowsKeepsTheOldValue) {
  constexpr double largest = std::numeric_limits<double>::max();
  Stats stats;
  stats.record(Stat::Distance, largest);
  // The second addition would give infinity, so the record is dropped and the first total stays.
  stats.record(Stat::Distance, largest);
  EXPECT_EQ(stats.get(Stat::Distance), largest);
  stats.record(Stat::Distance, 1.0);  // absorbed by rounding, still finite
  EXPECT_EQ(stats.get(Stat::Distance), largest);
}

TEST(StatsRestore, TakesFiniteNonNegativeNumbersForKnownKeys) {
  struct Case {
    const char* key;
    const char* value;
    double races;
  };
  // An expected 4.0 means that the text was refused and the seeded value survived. The refused
  // cases cover a negative number, nan, inf, a number too large for a double, empty text, a
  // trailing space and two unknown keys.
  const Case cases[] = {
      {"races", "7", 7.0},   {"races", "2.5", 2.5},   {"races", "-2", 4.0}, {"races", "nan", 4.0},
      {"races", "inf", 4.0}, {"races", "1e309", 4.0}, {"races", "", 4.0},   {"races", "7 ", 4.0},
      {"Races", "7", 4.0},   {"race", "7", 4.0},      {"races", "+8", 8.0}, {"races", "1e2", 100.0},
  };
  for (const Case& c : cases) {
    Stats stats;
    // Starting from 4 separates a refused text from one that was stored as zero.
    stats.restore("races", "4");
    stats.restore(c.key, c.value);
    EXPECT_EQ(stats.get(Stat::Races), c.races) << c.key << "=" << c.value;
  }
  Stats negative_zero;
  negative_zero.restore("wins", "-0");
  EXPECT_TRUE(negative_zero.contains(Stat::Wins));
  EXPECT_FALSE(std::signbit(negative_zero.get(Stat::Wins)));
}

TEST(StatDisplay, DistanceInKilometresOthersWhole) {
  EXPECT_EQ(display(Stat::Distance, 42195.0), "42.2 km");
  EXPECT_EQ(display(Stat::Distance, 0.0), "0.0 km");
  EXPECT_EQ(display(Stat::Distance, 250.0), "0.2 km");  // an exact tie goes to even
  EXPECT_EQ(display(Stat::Distance, 1234567.0), "1234.6 km");
  EXPECT_EQ(display(Stat::Races, 3.0), "3");
  // 2.5 and 3.5 are exact ties and go to the even neighbour, so one rounds down to 2 and the other
  // up to 4.
  EXPECT_EQ(display(Stat::Races, 2.5), "2");
  EXPECT_EQ(display(Stat::Wins, 3.5), "4");
  EXPECT_EQ(display(Stat::Crashes, 0.0), "0");
}

// The order matters beyond this test: evaluate reports in it, and the list tests below pick rows
// by position. Ids are matched with case, so "Road_warrior" finds nothing.
TEST(AchievementTable, ElevenRowsInTheirFixedOrder) {
  std::vector<std::string> ids;
  for (const Achievement& row : Achievement::all()) ids.emplace_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"first_race", "first_win", "winner", "veteran", "cup_champion", "cup_master",
                                           "last_one_standing", "crash_test", "road_warrior", "record_setter",
                                           "time_collector"}));
  const Achievement* warrior = Achievement::by_id("road_warrior");
  ASSERT_NE(warrior, nullptr);
  EXPECT_EQ(warrior->threshold, 42195u);
  EXPECT_EQ(warrior->stat, Stat::Distance);
  EXPECT_EQ(Achievement::by_id("Road_warrior"), nullptr);
}

TEST(AchievementsEvaluate, UnlocksWhatIsReachedOnce) {
  Stats stats;
  Records records;
  Achievements achievements;
  EXPECT_TRUE(achievements.evaluate(stats, records).empty());
  stats.record(Stat::Races, 1);
  stats.record(Stat::Wins, 1);
  EXPECT_EQ(ids_of(achievements.evaluate(stats, records)), (std::vector<std::string>{"first_race", "first_win"}));
  // Nothing changed since the last call, so an achievement that is already unlocked must not be
  // reported again.
  EXPECT_TRUE(achievements.evaluate(stats, records).empty());
  EXPECT_TRUE(achievements.is_unlocked("first_win"));
  EXPECT_FALSE(achievements.is_unlocked("winner"));
}

// The totals are recorded in a different order from the table, so the expected list shows that the
// result follows the table. No races or derby wins are recorded, which is why the rows for them
// are absent.
TEST(AchievementsEvaluate, ManyAtOnceComeInTableOrder) {
  Stats stats;
  stats.record(Stat::Distance, 50000);
  stats.record(Stat::Crashes, 30);
  stats.record(Stat::CupWins, 5);
  stats.record(Stat::Wins, 10);
  Records records;
  // Slot 17 belongs to course 17 % 12 = 5, so these six slots cover six different courses.
  for (std::uint64_t slot : {0, 1, 2, 3, 4, 17}) records.update(slot, 0, 60.0f);
  Achievements achievements;
  EXPECT_EQ(ids_of(achievements.evaluate(stats, records)),
            (std::vector<std::string>{"first_win", "winner", "cup_champion", "cup_master", "crash_test", "road_warrior",
                                      "record_setter", "time_collector"}));
}

TEST(AchievementsList, CoursesNotSlotsCountForBestTimes) {
  Records records;
  records.update(3, 0, 50.0f);
  // Slot 15 is course 15 % 12 = 3, the same as slot 3. Two records with different cars therefore
  // give a progress of 1 in both rows that count best times.
  records.update(15, 1, 52.0f);
  Stats stats;
  Achievements achievements;
  const auto rows = achievements.list(stats, records);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[9].achievement.id, "record_setter");
  EXPECT_EQ(rows[9].progress, 1u);
  EXPECT_EQ(rows[10].achievement.id, "time_collector");
  EXPECT_EQ(rows[10].progress, 1u);
  EXPECT_FALSE(rows[10].unlocked);
  EXPECT_TRUE(Achievement::by_id("record_setter")->reached(stats, records));
  EXPECT_FALSE(Achievement::by_id("time_collector")->reached(stats, records));
}

TEST(AchievementsList, UnlockedRowsShowFullProgressOthersCapped) {
  Stats stats;
  stats.record(Stat::Races, 80);
  Achievements achievements;
  achievements.unlock("winner");
  // An unknown id must be ignored, which the size check below confirms.
  achievements.unlock("no_such_achievement");
  EXPECT_EQ(achievements.ids().size(), 1u);
  const auto rows = achievements.list(stats, Records{});
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[2].achievement.id, "winner");
  EXPECT_TRUE(rows[2].unlocked);
  EXPECT_EQ(rows[2].progress, 10u);  // no wins counted, yet unlocked
  EXPECT_EQ(rows[3].achievement.id, "veteran");
  EXPECT_FALSE(rows[3].unlocked);
  // 80 races are recorded, but the progress of a row stops at its threshold of 50. The row stays
  // locked because evaluate was not called: list only reports and does not unlock.
  EXPECT_EQ(rows[3].progress, 50u);
  EXPECT_EQ(rows[8].progress, 0u);
}

}  // namespace
}  // namespace rallox_profile
