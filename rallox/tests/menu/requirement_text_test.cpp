/*
 * Checks the line that tells a player what a course or car still requires, as built from a
 * language's texts, a requirement and the recorded statistics. The first test runs a table of
 * cases, each with its own statistics object, and compares the whole sentence, so wording,
 * clamping and rounding down are covered together. The second looks up each listed statistic's
 * English name, which catches names stored in a different order from the enumeration.
 */
#include "menu/requirement_text.hpp"

#include "rallox_profile/stats.hpp"
#include "rallox_profile/unlocks.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using rallox::game::requirement_text;
using rallox::game::texts_of;
using rallox_logic::Language;
using rallox_profile::Requirement;
using rallox_profile::Stat;

// These index the profile's own requirement tables, while the expected strings repeat the targets
// found there: raising the fork course to 6 wins would break each case that expects 3/5.
constexpr std::size_t fork_course = 7;     // wins >= 5
constexpr std::size_t finale_course = 11;  // cup wins >= 3
constexpr std::size_t tank_car = 3;        // races >= 5

struct Case {
  std::string_view name;
  Language language;
  Requirement requirement;
  // Recorded in this order before the text is built; an empty list records nothing, which is how
  // the 0/5 case arises.
  std::vector<std::pair<Stat, double>> counted;
  std::string_view expected;
};

TEST(RequirementText, NamesTheStatisticAndItsProgress) {
  const std::vector<Case> cases{
      {"part way",
       Language::English,
       rallox_profile::course_requirements[fork_course],
       {{Stat::Wins, 3}},
       "Locked: Wins 3/5"},
      {"met, never above the target",
       Language::English,
       rallox_profile::course_requirements[fork_course],
       {{Stat::Wins, 9}},
       "Locked: Wins 5/5"},
      {"a fraction counts as the whole below it",
       Language::English,
       rallox_profile::course_requirements[fork_course],
       {{Stat::Wins, 2.7}},
       "Locked: Wins 2/5"},
      {"never counted", Language::English, rallox_profile::car_requirements[tank_car], {}, "Locked: Races 0/5"},
      {"cup wins",
       Language::English,
       rallox_profile::course_requirements[finale_course],
       {{Stat::CupWins, 1}, {Stat::Wins, 4}},
       "Locked: Cup wins 1/3"},
      {"no condition", Language::English, rallox_profile::course_requirements[0], {{Stat::Wins, 3}}, "Unlocked"},
      {"no condition, car", Language::English, rallox_profile::car_requirements[1], {}, "Unlocked"},
      {"German words, same numbers",
       Language::German,
       rallox_profile::course_requirements[fork_course],
       {{Stat::Wins, 3}},
       "Gesperrt: Siege 3/5"},
      {"Japanese words, same numbers",
       Language::Japanese,
       rallox_profile::course_requirements[fork_course],
       {{Stat::Wins, 3}},
       "ロック中: 勝利数 3/5"},
      {"German, no condition", Language::German, rallox_profile::course_requirements[3], {}, "Freigeschaltet"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the 9 wins of one case cannot reach the 2.7 of the next.
    rallox_profile::Stats stats;
    for (const auto& [stat, amount] : c.counted) {
      stats.record(stat, amount);
    }
    EXPECT_EQ(requirement_text(texts_of(c.language), c.requirement, stats), c.expected) << c.name;
  }
}

TEST(RequirementText, StatisticNamesFollowTheStatOrder) {
  const auto& english = texts_of(Language::English);
  const std::vector<std::pair<Stat, std::string_view>> names{
      {Stat::Races, "Races"},
      {Stat::Wins, "Wins"},
      {Stat::CupWins, "Cup wins"},
      {Stat::DerbyWins, "Derby wins"},
      {Stat::Distance, "Distance driven"},
      {Stat::Crashes, "Wrecks"},
  };
  for (const auto& [stat, name] : names) {
    EXPECT_EQ(rallox::game::stat_name(english, stat), name);
  }
}

}  // namespace
