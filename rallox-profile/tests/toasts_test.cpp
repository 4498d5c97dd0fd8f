/*
 * Checks the life of on-screen toasts, the rewards that create them, and the portal hooks. A
 * pushed toast starts with four seconds; update subtracts the step from what remains and drops the
 * toast once nothing is left, and alpha is worked out from the remaining time alone. Rewards
 * append toasts behind those already waiting, in a fixed order. Times are compared for exact
 * equality, which works because nearly all the steps are binary fractions such as 0.25 and 1.5.
 * The portal tests check that instances do not share controls and that syncing reads achievements
 * without changing the profile.
 */
#include "rallox_profile/toasts.hpp"
#include "rallox_profile/portal.hpp"
#include "rallox_profile/profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace rallox_profile {
namespace {

// A short text per toast kind, so lists compare and print readably.
std::string describe(const ToastKind& kind) {
  // std::visit needs an overload for each alternative, so a new toast kind stops this from
  // compiling until it is given a text here.
  struct Visitor {
    std::string operator()(const ToastKind::Achievement& a) const { return "achievement " + std::string(a.row.id); }
    std::string operator()(const ToastKind::Track& t) const { return "track " + std::to_string(t.course); }
    std::string operator()(const ToastKind::Car& c) const { return "car " + std::to_string(c.car); }
    std::string operator()(const ToastKind::RaceTimePlace& p) const { return "race place " + std::to_string(p.place); }
    std::string operator()(const ToastKind::LapTimePlace& p) const { return "lap place " + std::to_string(p.place); }
  };
  return std::visit(Visitor{}, kind.value);
}

std::vector<std::string> describe(const Toasts& toasts) {
  std::vector<std::string> out;
  for (const Toast& toast : toasts.items()) out.push_back(describe(toast.kind));
  return out;
}

std::vector<float> remaining(const Toasts& toasts) {
  std::vector<float> out;
  for (const Toast& toast : toasts.items()) out.push_back(toast.remaining);
  return out;
}

TEST(Toasts, LiveFourSecondsAndAreRemovedAtZero) {
  Toasts toasts;
  toasts.push_kind(ToastKind::Track{4});
  ASSERT_EQ(remaining(toasts), std::vector<float>{4.0f});
  for (float left : {3.0f, 2.0f, 1.0f}) {
    toasts.update(1.0f);
    EXPECT_EQ(remaining(toasts), std::vector<float>{left});
  }
  toasts.update(1.0f);
  EXPECT_TRUE(toasts.empty());
}

// The first toast goes 4 - 1.5 - 2 = 0.5 while the two later ones go 4 - 2 = 2. The last half
// second brings the first to exactly zero, and removing it must not reorder the others.
TEST(Toasts, EachKeepsItsOwnClockAndTheirOrder) {
  Toasts toasts;
  toasts.push_kind(ToastKind::RaceTimePlace{1});
  toasts.update(1.5f);
  toasts.push_kind(ToastKind::LapTimePlace{2});
  toasts.push_kind(ToastKind::Car{5});
  toasts.update(2.0f);
  EXPECT_EQ(describe(toasts), (std::vector<std::string>{"race place 1", "lap place 2", "car 5"}));
  EXPECT_EQ(remaining(toasts), (std::vector<float>{0.5f, 2.0f, 2.0f}));
  toasts.update(0.5f);
  EXPECT_EQ(describe(toasts), (std::vector<std::string>{"lap place 2", "car 5"}));
}

TEST(Toasts, NoLimitOnHowManyLive) {
  Toasts toasts;
  for (std::uint16_t place = 1; place <= 10; ++place) toasts.push_kind(ToastKind::RaceTimePlace{place});
  toasts.update(1.0f / 60.0f);
  EXPECT_EQ(toasts.size(), 10u);
  EXPECT_EQ(describe(toasts).back(), "race place 10");
}

// Subtracting NaN leaves NaN, which is not greater than zero. Removal must therefore be the
// outcome when the comparison fails, or such toasts would stay forever.
TEST(Toasts, AStepThatIsNotANumberRemovesThem) {
  Toasts toasts;
  toasts.push_kind(ToastKind::Track{0});
  toasts.push_kind(ToastKind::Car{1});
  toasts.update(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(toasts.empty());
}

// The remaining time has no upper cap: 4 - (-1) gives 5. The alpha table below expects such a
// toast to be invisible.
TEST(Toasts, ANegativeStepKeepsThemAlive) {
  Toasts toasts;
  toasts.push_kind(ToastKind::Track{0});
  toasts.update(-1.0f);
  EXPECT_EQ(remaining(toasts), std::vector<float>{5.0f});
}

TEST(ToastAlpha, FadesInAndOutOverHalfASecond) {
  struct Case {
    float remaining;
    float alpha;
  };
  // With 3.75 left, 0.25 of the half-second fade-in has passed, giving 0.5; with 0.25 left the
  // fade-out gives 0.5 too. Values outside 0 to 4 must clamp to 0, including infinity.
  const Case cases[] = {
      {4.0f, 0.0f},  {3.75f, 0.5f}, {3.5f, 1.0f},  {2.0f, 1.0f}, {0.5f, 1.0f},
      {0.25f, 0.5f}, {0.0f, 0.0f},  {-1.0f, 0.0f}, {5.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const Case& c : cases) {
    // Built directly because update removes toasts at zero or below, so those rows could not be
    // reached through Toasts.
    const Toast toast{ToastKind::Track{0}, c.remaining};
    EXPECT_EQ(toast.alpha(), c.alpha) << "remaining " << c.remaining;
  }
}

TEST(ToastAlpha, FollowsAToastThroughItsLife) {
  Toasts toasts;
  toasts.push_kind(ToastKind::Car{0});
  std::vector<float> alphas;
  for (int step = 0; step < 4; ++step) {
    toasts.update(0.25f);
    alphas.push_back(toasts.items().front().alpha());
  }
  EXPECT_EQ(alphas, (std::vector<float>{0.5f, 1.0f, 1.0f, 1.0f}));
}

TEST(RewardsPushToasts, CoursesThenCarsThenAchievements) {
  Rewards rewards;
  // by_id is dereferenced without a check, so these ids must exist in the achievement table.
  rewards.achievements = {*Achievement::by_id("first_race"), *Achievement::by_id("first_win")};
  rewards.unlocks.cars = {2, 3};
  rewards.unlocks.tracks = {4, 5};
  Toasts toasts;
  toasts.push_kind(ToastKind::RaceTimePlace{7});
  rewards.push_toasts(toasts);
  EXPECT_EQ(describe(toasts), (std::vector<std::string>{"race place 7", "track 4", "track 5", "car 2", "car 3",
                                                        "achievement first_race", "achievement first_win"}));
  // The parentheses matter: they make seven copies of 4.0, while braces would make a list of two
  // numbers.
  EXPECT_EQ(remaining(toasts), std::vector<float>(7, 4.0f));
}

TEST(RewardsPushToasts, NothingNewPushesNothing) {
  Toasts toasts;
  Rewards{}.push_toasts(toasts);
  EXPECT_TRUE(toasts.empty());
}

// Runs the whole path from a race to its toasts. One win on an empty profile also counts as a
// race, so it earns both achievements and opens course 4 and car 2.
TEST(RewardsPushToasts, AFirstWonRaceAnnouncesWhatItOpened) {
  Profile profile;
  RaceOutcome outcome;
  outcome.won = true;
  Toasts toasts;
  profile.record_race(outcome).push_toasts(toasts);
  EXPECT_EQ(describe(toasts),
            (std::vector<std::string>{"track 4", "car 2", "achievement first_race", "achievement first_win"}));
}

TEST(Portal, StartsWithItsOwnControlsAtDefaults) {
  const Portal a;
  const Portal b;
  ASSERT_NE(a.controls, nullptr);
  EXPECT_EQ(a.controls->time_scale, 1.0f);
  EXPECT_FALSE(a.controls->paused);
  // Allowed on a const Portal because const covers the pointer, not the controls it points to.
  a.controls->paused = true;
  EXPECT_FALSE(b.controls->paused);
}

TEST(Portal, SyncAsksTheProfileAboutEveryAchievementInTableOrder) {
  Profile profile;
  profile.achievements.unlock("first_win");
  profile.achievements.unlock("cup_master");
  const Profile before = profile;

  // Records the ids in the order of the calls, so comparing with the table catches a skipped,
  // repeated or reordered question.
  std::vector<std::string> asked;
  portal::sync_unlocked([&](std::string_view id) {
    asked.emplace_back(id);
    return profile.achievements.is_unlocked(id);
  });

  std::vector<std::string> table;
  for (const Achievement& row : Achievement::all()) table.emplace_back(row.id);
  EXPECT_EQ(asked, table);
  EXPECT_TRUE(profile == before);
}

}  // namespace
}  // namespace rallox_profile
