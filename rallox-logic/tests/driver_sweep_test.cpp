// Whole races and derbies of computer drivers, watched as a player would watch them: every course
// and every arena once, and again where drivers used to get stuck for good, grind at a barrier,
// wreck themselves at the same place lap after lap, never end a derby, start one inside a pillar
// or on lava, or keep to one place in a derby, alone, for up to 11 s. Each is held to the race
// watch's list of faults. The full sweep over every course, direction, weapon setting, difficulty
// and field is the benchmark program rallox_logic_driver_sweep, which holds every race to the
// same list.

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "race_watch.hpp"
#include "rallox_logic/arena.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;
using testing::RaceWatch;

constexpr float pi = std::numbers::pi_v<float>;

TEST(EnclosingCircle, SmallestCircleOfKnownSets) {
  struct Case {
    const char* what;
    std::vector<Vector> points;
    Vector centre;
    float radius;
  };
  const float h = 50.0f * std::sqrt(3.0f);
  const Case cases[] = {
      {"one point", {{3.0f, 4.0f}}, {3.0f, 4.0f}, 0.0f},
      {"right triangle: half the hypotenuse", {{0.0f, 0.0f}, {60.0f, 0.0f}, {0.0f, 80.0f}}, {30.0f, 40.0f}, 50.0f},
      {"equilateral triangle: its circumcircle",
       {{0.0f, 0.0f}, {100.0f, 0.0f}, {50.0f, h}},
       {50.0f, h / 3.0f},
       2.0f * h / 3.0f},
      {"obtuse triangle: the longest side", {{0.0f, 0.0f}, {100.0f, 0.0f}, {50.0f, 10.0f}}, {50.0f, 0.0f}, 50.0f},
      {"collinear in time order", {{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}, {150.0f, 0.0f}}, {75.0f, 0.0f}, 75.0f},
      {"a square with points inside",
       {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {20, 20}, {5, 30}},
       {20, 20},
       20.0f * std::sqrt(2.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Circle circle = testing::enclosing_circle(c.points);
    EXPECT_NEAR(circle.centre.x, c.centre.x, 1e-3f);
    EXPECT_NEAR(circle.centre.y, c.centre.y, 1e-3f);
    EXPECT_NEAR(circle.radius, c.radius, 1e-3f);
  }
}

// A car's path, one position a step, and the hold the watch must find in it, in seconds.
TEST(HoldWatch, FindsTheLongestStayNearOnePoint) {
  const auto steps = [](float seconds) { return static_cast<std::size_t>(std::lround(seconds / game_step)); };
  struct Case {
    const char* what;
    std::function<Vector(float)> path;  // position at time t
    float seconds;
    float expected_low;
    float expected_high;
  };
  const Case cases[] = {
      {"standing still",
       [](float) {
         return Vector{500.0f, 500.0f};
       },
       6.0f, 6.0f, 6.0f},
      {"circling within 70 px",
       [](float t) {
         return Vector{500.0f + 70.0f * std::cos(2.0f * t), 500.0f + 70.0f * std::sin(2.0f * t)};
       },
       6.0f, 6.0f, 6.0f},
      // Backing out 150 px and driving in again: within 75 px of the middle all the time.
      {"grinding back and forth over 150 px",
       [](float t) {
         return Vector{500.0f + 75.0f * std::sin(1.5f * t), 500.0f};
       },
       8.0f, 8.0f, 8.0f},
      // A slow lap of a circle of 90 px: an arc of 2 asin(8/9) fits in a circle of 80 px.
      {"a slow lap of a wider circle",
       [](float t) {
         return Vector{500.0f + 90.0f * std::cos(0.2f * pi * t), 500.0f + 90.0f * std::sin(0.2f * pi * t)};
       },
       10.0f, 2.0f * std::asin(8.0f / 9.0f) / (0.2f * pi) - 0.05f, 2.0f * std::asin(8.0f / 9.0f) / (0.2f * pi) + 0.05f},
      {"driving on at 100 px/s",
       [](float t) {
         return Vector{100.0f * t, 300.0f};
       },
       10.0f, 0.0f, 2.0f},
      // The last 160 px of the way in count: they fit in one circle with the place it stops.
      {"stopping after driving on",
       [](float t) {
         return Vector{200.0f * std::min(t, 3.0f), 300.0f};
       },
       9.0f, 6.8f, 6.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::HoldWatch watch;
    std::size_t longest = 0;
    for (std::size_t i = 0; i <= steps(c.seconds); ++i) {
      longest = std::max(longest, watch.add(c.path(static_cast<float>(i) * game_step)));
    }
    const float held = static_cast<float>(longest) * game_step;
    EXPECT_GE(held, c.expected_low - 0.02f);
    EXPECT_LE(held, c.expected_high + 0.02f);
  }
}

TEST(HoldCause, JudgedByWhatWasAboutTheCarForMostOfTheHold) {
  using testing::HoldCause;
  using testing::Nearby;
  struct Case {
    const char* what;
    std::vector<std::pair<Nearby, float>> shares;
    HoldCause cause;
  };
  const Case cases[] = {
      {"a fight in the mud: a car within ramming range for most of it",
       {{Nearby::CarInRange, 0.6f}, {Nearby::TouchingCar, 0.1f}, {Nearby::Mud, 1.0f}},
       HoldCause::WithCar},
      {"another car near for less than half of it, at a pillar in the mud",
       {{Nearby::CarInRange, 0.4f}, {Nearby::Pillar, 0.3f}, {Nearby::Mud, 1.0f}},
       HoldCause::Pillar},
      {"the rim touched most", {{Nearby::Rim, 0.25f}, {Nearby::Pillar, 0.2f}}, HoldCause::Rim},
      {"a wreck touched for less than a fifth, in mud", {{Nearby::Wreck, 0.1f}, {Nearby::Mud, 0.9f}}, HoldCause::Mud},
      {"on ice", {{Nearby::Slippery, 1.0f}}, HoldCause::Slide},
      {"nothing about it", {}, HoldCause::Open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<float, testing::nearby_count> shares{};
    for (const auto& [nearby, share] : c.shares) {
      shares[static_cast<std::size_t>(nearby)] = share;
    }
    EXPECT_EQ(testing::hold_cause(shares), c.cause);
  }
}

TEST(NearbyTally, SharesOfTheLatestSteps) {
  using testing::Nearby;
  testing::NearbyTally tally;
  // Ten steps; a pillar touched in the last four, mud all along.
  for (int step = 0; step < 10; ++step) {
    testing::Surroundings found{};
    found[static_cast<std::size_t>(Nearby::Pillar)] = step >= 6;
    found[static_cast<std::size_t>(Nearby::Mud)] = true;
    tally.add(found);
  }
  const auto pillar = static_cast<std::size_t>(Nearby::Pillar);
  EXPECT_FLOAT_EQ(tally.shares_of_last(8)[pillar], 0.5f);
  EXPECT_FLOAT_EQ(tally.shares_of_last(4)[pillar], 1.0f);
  EXPECT_FLOAT_EQ(tally.shares_of_last(100)[pillar], 0.4f);  // no more steps than there were
  EXPECT_FLOAT_EQ(tally.shares_of_last(100)[static_cast<std::size_t>(Nearby::Mud)], 1.0f);
  EXPECT_FLOAT_EQ(tally.shares_of_last(0)[pillar], 0.0f);
  tally.reset();
  EXPECT_FLOAT_EQ(tally.shares_of_last(8)[pillar], 0.0f);
}

TEST(Faults, DerbyHoldsAloneAndWithAnotherCarHaveTheirOwnLimits) {
  using testing::HoldCause;
  struct Case {
    const char* what;
    float alone;
    HoldCause alone_cause;
    float with_car;
    std::size_t faults;
  };
  const Case cases[] = {
      {"alone in mud 4.9 s, a fight of 7.9 s", 4.9f, HoldCause::Mud, 7.9f, 0},
      {"alone at the rim 5.1 s", 5.1f, HoldCause::Rim, 0.0f, 1},
      {"in the open 5.1 s", 5.1f, HoldCause::Open, 0.0f, 1},
      {"a fight of 8.1 s", 0.0f, HoldCause::Open, 8.1f, 1},
      {"both too long", 6.0f, HoldCause::Slide, 9.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceWatch watch;
    watch.over = true;
    watch.race_time = 60.0f;
    watch.longest_alone = {1, c.alone, {}, 30.0f, c.alone_cause, {}};
    watch.longest_with_car = {2, c.with_car, {}, 40.0f, HoldCause::WithCar, {}};
    EXPECT_EQ(testing::faults(watch, true).size(), c.faults);
    // A course race holds every car to the plain limit, and these fields are the derby's.
    EXPECT_TRUE(testing::faults(watch, false).empty());
  }
}

struct CourseRun {
  TrackVariant variant;
  bool reversed;
  bool weapons;
  std::uint8_t difficulty;
  // Seven computer drivers behind a human's car driven by a hard computer driver, instead of eight
  // alone; with no human every driver runs at the lowest rubber band.
  bool human = false;
};

constexpr CourseRun course_runs[] = {
    {TrackVariant::Normal, false, true, 1},   // the outer lane ran into a barrier's end
    {TrackVariant::Normal, false, false, 0},  // crawled along a barrier for over 5 s
    // Backed out of a barrier and drove into it again for 20 s: the lane lay behind its wall end.
    {TrackVariant::Normal, true, false, 0},
    // Drove round a barrier's free end into the pocket behind it, then could not get out.
    {TrackVariant::Lava, true, true, 2, true},
    // Slid into a tyre stack on ice and crawled off it for 5 s.
    {TrackVariant::Finale, false, false, 0, true},
    {TrackVariant::Water, false, true, 2},
    {TrackVariant::Ice, false, false, 1},  // backed out of one barrier for half a minute
    {TrackVariant::Mud, true, true, 0},
    {TrackVariant::Turbo, true, false, 1},  // backed out of one barrier for over a minute
    {TrackVariant::Speed, true, false, 2},
    {TrackVariant::Lava, false, false, 0},  // lanes through lava puddles, wrecked every lap
    {TrackVariant::Split, false, true, 1},
    {TrackVariant::Zigzag, true, false, 0},
    {TrackVariant::Dragstrip, false, true, 2},
    {TrackVariant::Marathon, true, false, 1},  // open course: wrecked on lava, sent back
    {TrackVariant::Finale, true, false, 1},    // barriers and lava
};

std::string course_name(const ::testing::TestParamInfo<CourseRun>& info) {
  const CourseRun& run = info.param;
  std::string text(name(run.variant, Language::English));
  std::erase(text, ' ');
  return text + (run.reversed ? "Reversed" : "Forward") + (run.weapons ? "Armed" : "Unarmed") +
         std::to_string(run.difficulty) + (run.human ? "Human" : "");
}

class DriverSweepCourse : public ::testing::TestWithParam<CourseRun> {};

TEST_P(DriverSweepCourse, EveryCarGetsRoundWithoutStickingAnywhere) {
  const CourseRun& run = GetParam();
  RaceSetup setup;
  setup.track = Track::generate(run.variant);
  if (run.reversed) {
    setup.track.reverse();
  }
  if (run.human) {
    setup.cars = {CarVariant::Racer};
  }
  setup.bot_count = run.human ? 7 : 8;
  setup.weapons = run.weapons;
  setup.difficulty = run.difficulty;
  setup.damage_mode = damage_respawn;
  const RaceWatch watch = testing::watch_race(setup, 600.0f, std::uint8_t{2});

  for (const std::string& fault : testing::faults(watch, false)) {
    ADD_FAILURE() << fault;
  }
  ASSERT_TRUE(watch.over) << "no end after " << watch.race_time << " s";
  if (is_circuit(setup.track)) {
    EXPECT_EQ(watch.lapped, watch.cars) << "cars that completed no lap";
  } else {
    // The race ends 10 s after the winner: the others must be well on their way.
    EXPECT_EQ(watch.fell_short, 0u) << "cars that came less than half the way";
  }
  EXPECT_LE(watch.longest_stuck, 5.0f) << "car " << watch.stuck_player << " stuck at [" << watch.stuck_at.x << ", "
                                       << watch.stuck_at.y << "]";
  EXPECT_LE(watch.longest_without_gain, 20.0f)
      << "no ground gained at [" << watch.gainless_at.x << ", " << watch.gainless_at.y << "]";
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverSweepCourse, ::testing::ValuesIn(course_runs), course_name);

struct DerbyRun {
  TrackVariant arena;
  std::uint8_t difficulty;
  std::size_t cars = 8;
  bool weapons = true;
};

// Computer drivers with permanent damage, eight with weapons unless said otherwise. Before, the
// last two cars circled for good on Normal, Mud, Split, Zigzag and Turbo; four cars started
// inside pillars on the Dragstrip arena, two on lava on the Lava arena and every car inside a
// pillar on the Finale arena. Later, unarmed fields took up to eight minutes on the Mud, Turbo
// and Marathon arenas: the toughest cars were slowed to a crawl in the mud, where a knock hurts
// nobody, and repaired on the boost pads the chase led them over.
constexpr DerbyRun derby_runs[] = {
    {TrackVariant::Normal, 1},
    {TrackVariant::Normal, 2},
    {TrackVariant::Water, 1},
    {TrackVariant::Ice, 2},
    {TrackVariant::Mud, 1},
    {TrackVariant::Mud, 2},
    {TrackVariant::Turbo, 1},
    {TrackVariant::Speed, 2},
    {TrackVariant::Lava, 2},
    {TrackVariant::Split, 1},
    {TrackVariant::Split, 2},
    {TrackVariant::Zigzag, 1},
    {TrackVariant::Zigzag, 2},
    {TrackVariant::Dragstrip, 1},
    {TrackVariant::Marathon, 2},
    {TrackVariant::Finale, 1},
    {TrackVariant::Mud, 2, 8, false},
    {TrackVariant::Turbo, 2, 6, false},
    {TrackVariant::Marathon, 1, 8, false},
    // Cars kept to one place alone for 6 to 11 s: grinding at a pillar in the mud, going round in
    // the mud, crawling along the rim and sliding on the ice, sliding round in a pool.
    {TrackVariant::Mud, 1, 6, false},
    {TrackVariant::Mud, 2, 4, true},
    {TrackVariant::Ice, 2, 6, true},
    {TrackVariant::Ice, 2, 3, false},
    {TrackVariant::Water, 2, 6, true},
};

std::string derby_name(const ::testing::TestParamInfo<DerbyRun>& info) {
  const DerbyRun& run = info.param;
  std::string text(name(run.arena, Language::English));
  std::erase(text, ' ');
  text += std::to_string(run.difficulty);
  if (run.cars != 8 || !run.weapons) {
    text += (run.weapons ? "Armed" : "Unarmed") + std::to_string(run.cars);
  }
  return text;
}

class DriverSweepDerby : public ::testing::TestWithParam<DerbyRun> {};

TEST_P(DriverSweepDerby, StartsClearKeepsMovingAndEndsWithinThreeMinutes) {
  RaceSetup setup;
  setup.track = arena::generate(GetParam().arena);
  setup.derby = true;
  setup.bot_count = GetParam().cars;
  setup.weapons = GetParam().weapons;
  setup.difficulty = GetParam().difficulty;
  setup.damage_mode = damage_permanent;
  const RaceWatch watch = testing::watch_race(setup, 180.0f);

  for (const std::string& fault : testing::faults(watch, true)) {
    ADD_FAILURE() << fault;
  }
  EXPECT_EQ(watch.blocked_starts, 0u);
  EXPECT_TRUE(watch.over) << "still running after " << watch.race_time << " s";
  EXPECT_GE(watch.out, watch.cars - 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverSweepDerby, ::testing::ValuesIn(derby_runs), derby_name);

}  // namespace
}  // namespace rallox_logic
