/*
 * Checks how statistics open courses and cars, how two unlock states are compared, and how
 * progress toward one requirement is reported. Unlocks::of turns statistics and the unlock-all
 * switch into one flag per course and car, and gained_since compares two such results. The
 * expected indices follow the requirement tables, so a change to those tables must be carried over
 * here.
 */
#include "rallox_profile/unlocks.hpp"

#include <gtest/gtest.h>

#include "printers.hpp"

#include <vector>

namespace rallox_profile {
namespace {

std::vector<std::size_t> open_indices(const std::vector<bool>& list) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]) indices.push_back(i);
  }
  return indices;
}

using Indices = std::vector<std::size_t>;

TEST(Unlocks, FollowTheStatistics) {
  struct Case {
    const char* wins;
    const char* cup_wins;
    const char* races;
    Indices tracks;
    Indices cars;
  };
  // Counts are restored from text, so they can be fractional: 2.9 wins must not open course 6 or
  // car 4, which 3 wins do. Car 3 depends on races, so eight wins with no races leave it shut.
  // Courses 8, 10 and 11 open through cup wins alone.
  const Case cases[] = {
      {"0", "0", "0", {0, 1, 2, 3}, {0, 1}},
      {"3", "0", "0", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 4}},
      {"2.9", "0", "0", {0, 1, 2, 3, 4, 5}, {0, 1, 2}},
      {"5", "0", "5", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4}},
      {"8", "1", "0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 4, 5}},
      {"0", "3", "0", {0, 1, 2, 3, 8, 10, 11}, {0, 1, 5}},
  };
  for (const Case& c : cases) {
    Stats stats;
    stats.restore("wins", c.wins);
    stats.restore("cup_wins", c.cup_wins);
    stats.restore("races", c.races);
    const Unlocks unlocks = Unlocks::of(stats, false);
    ASSERT_EQ(unlocks.tracks.size(), 12u);
    ASSERT_EQ(unlocks.cars.size(), 6u);
    EXPECT_EQ(open_indices(unlocks.tracks), c.tracks) << "wins " << c.wins;
    EXPECT_EQ(open_indices(unlocks.cars), c.cars) << "wins " << c.wins;
  }
}

TEST(Unlocks, UnlockAllOpensEverythingWhileItIsOn) {
  Stats stats;
  stats.record(Stat::Wins, 1);
  const Unlocks all = Unlocks::of(stats, true);
  EXPECT_EQ(open_indices(all.tracks).size(), 12u);
  EXPECT_EQ(open_indices(all.cars).size(), 6u);
  // The same statistics with the switch off show that unlocking everything was not saved into
  // them.
  const Unlocks earned = Unlocks::of(stats, false);
  EXPECT_EQ(open_indices(earned.tracks), (Indices{0, 1, 2, 3, 4}));
  EXPECT_EQ(open_indices(earned.cars), (Indices{0, 1, 2}));
}

TEST(Unlocks, GainedSinceListsNewlyOpenedIndices) {
  Stats stats;
  const Unlocks before = Unlocks::of(stats, false);
  stats.record(Stat::Wins, 1);
  const Unlocks after = Unlocks::of(stats, false);
  EXPECT_EQ(after.gained_since(before), (NewUnlocks{{4}, {2}}));
  EXPECT_EQ(after.gained_since(after), NewUnlocks{});
  // Something that closed is not reported, and lists compare up to the shorter length.
  EXPECT_EQ(before.gained_since(after), NewUnlocks{});
  // Index 2 of the longer list and its only car have no counterpart here, so they are not reported
  // even though they are open.
  const Unlocks shorter{{false, false}, {}};
  const Unlocks longer{{true, true, true}, {true}};
  EXPECT_EQ(longer.gained_since(shorter), (NewUnlocks{{0, 1}, {}}));
}

// Course 9 needs eight wins. Five give 5 of 8; seven more make twelve, which must read 8 of 8.
// Course 0 has no requirement and reports 0 of 0 while counting as met.
TEST(Requirement, ProgressIsCappedAtTheTarget) {
  Stats stats;
  stats.record(Stat::Wins, 5);
  EXPECT_EQ(course_requirements[9].progress(stats), std::make_pair(5u, 8u));
  EXPECT_FALSE(course_requirements[9].met(stats));
  stats.record(Stat::Wins, 7);
  EXPECT_EQ(course_requirements[9].progress(stats), std::make_pair(8u, 8u));
  EXPECT_TRUE(course_requirements[9].met(stats));
  EXPECT_EQ(course_requirements[0].progress(stats), std::make_pair(0u, 0u));
  EXPECT_TRUE(Requirement::none().met(Stats{}));
}

}  // namespace
}  // namespace rallox_profile
