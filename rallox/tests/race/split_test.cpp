#include "race/split.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rallox::game::ui::split {
namespace {

using ::testing::ElementsAre;

// A course of 100 progress units whose line lies at progress 10.
constexpr float lap_length = 100.0f;
constexpr float line = 10.0f;

LapReference reference_of(std::vector<LapPoint> points) {
  const float lap_time = points.back().time;
  return {std::move(points), lap_time};
}

TEST(LapReference, InterpolatesBetweenItsPointsAndEndsAtItsLastOne) {
  const LapReference ref = reference_of({{0.0f, 0.0f}, {10.0f, 2.0f}, {30.0f, 6.0f}, {100.0f, 20.0f}});
  struct Case {
    float distance;
    std::optional<float> time;
  };
  for (const Case c : {Case{-3.0f, 0.0f}, Case{0.0f, 0.0f}, Case{5.0f, 1.0f}, Case{10.0f, 2.0f}, Case{20.0f, 4.0f},
                       Case{100.0f, 20.0f}, Case{100.5f, std::nullopt}}) {
    EXPECT_EQ(ref.time_at(c.distance), c.time) << "at " << c.distance;
  }
  EXPECT_EQ(LapReference{}.time_at(0.0f), std::nullopt);
}

// One call of `observe`.
struct Sample {
  float q;
  std::size_t laps;
  float lap_time;
  std::optional<float> last_lap = std::nullopt;
};

void feed(LiveSplit& split, std::initializer_list<Sample> samples) {
  for (const Sample& s : samples) split.observe(s.q, s.laps, s.lap_time, s.last_lap);
}

// A lap from the grid behind the line: 2 units before it, then along the course in steps of 30
// units, wrapping past progress 0, back over the line after 10 s.
void drive_first_lap(LiveSplit& split) {
  feed(split, {{8.0f, 0, 0.0f}, {40.0f, 0, 3.0f}, {70.0f, 0, 6.0f}, {0.0f, 0, 9.0f}});
}

TEST(LiveSplit, TheFirstLapFromTheGridBecomesTheReference) {
  LiveSplit split(lap_length, line, std::nullopt);
  drive_first_lap(split);
  EXPECT_THAT(split.trace(),
              ElementsAre(LapPoint{-2.0f, 0.0f}, LapPoint{30.0f, 3.0f}, LapPoint{60.0f, 6.0f}, LapPoint{90.0f, 9.0f}));
  EXPECT_EQ(split.delta(), std::nullopt);

  feed(split, {{13.0f, 1, 0.2f, 10.0f}});
  ASSERT_TRUE(split.reference().has_value());
  EXPECT_EQ(split.reference()->lap_time, 10.0f);
  EXPECT_EQ(split.reference()->points.back(), (LapPoint{100.0f, 10.0f}));
  EXPECT_THAT(split.trace(), ElementsAre(LapPoint{3.0f, 0.2f}));
  EXPECT_EQ(split.lap(), 1u);
  // At distance 3 the reference lap read 5/32 of the way from (-2, 0 s) to (30, 3 s).
  ASSERT_TRUE(split.delta().has_value());
  EXPECT_FLOAT_EQ(*split.delta(), 0.2f - 0.46875f);
}

TEST(LiveSplit, OnlyAStrictlyFasterLapWithTwoPointsReplacesTheReference) {
  struct Case {
    const char* name;
    float second_lap_time;
    bool with_points;
    float reference_after;
  };
  for (const Case c : {Case{"faster", 9.0f, true, 9.0f}, Case{"equal", 10.0f, true, 10.0f},
                       Case{"slower", 11.0f, true, 10.0f}, Case{"faster_but_one_point", 9.0f, false, 10.0f}}) {
    LiveSplit split(lap_length, line, std::nullopt);
    drive_first_lap(split);
    feed(split, {{13.0f, 1, 0.2f, 10.0f}});
    // Without the points in between, the lap count moves on after a single point of the lap.
    if (c.with_points) feed(split, {{50.0f, 1, 4.0f, 10.0f}, {90.0f, 1, 8.0f, 10.0f}});
    feed(split, {{12.0f, 2, 0.1f, c.second_lap_time}});
    ASSERT_TRUE(split.reference().has_value()) << c.name;
    EXPECT_EQ(split.reference()->lap_time, c.reference_after) << c.name;
  }
}

TEST(LiveSplit, BackingUpAddsNoPointsButKeepsTheDeltaCurrent) {
  LiveSplit split(lap_length, line, reference_of({{-2.0f, 0.0f}, {20.0f, 2.0f}, {40.0f, 4.0f}, {100.0f, 10.0f}}));
  feed(split, {{8.0f, 0, 0.0f}, {50.0f, 0, 5.0f}});
  ASSERT_EQ(split.trace().size(), 2u);
  EXPECT_FLOAT_EQ(*split.delta(), 1.0f);

  feed(split, {{30.0f, 0, 6.0f}});  // backwards to distance 20, where the reference read 2.0 s
  EXPECT_EQ(split.trace().size(), 2u);
  EXPECT_FLOAT_EQ(*split.delta(), 6.0f - 2.0f);
}

TEST(LiveSplit, AJumpOfMoreThanHalfALapIsTheShortWayRound) {
  LiveSplit split(lap_length, line, reference_of({{-50.0f, 0.0f}, {100.0f, 10.0f}}));
  feed(split, {{20.0f, 0, 1.0f}});  // distance 10
  feed(split, {{85.0f, 0, 1.1f}});  // +65 is -35 the short way: distance -25, behind the last point
  EXPECT_EQ(split.trace().size(), 1u);
  feed(split, {{25.0f, 0, 1.2f}});  // -60 is +40 the short way: distance 15
  EXPECT_THAT(split.trace(), ElementsAre(LapPoint{10.0f, 1.0f}, LapPoint{15.0f, 1.2f}));
}

TEST(LiveSplit, BeyondTheReferenceEndThereIsNoDelta) {
  // A reference that ended short of the line, as a trace can.
  LiveSplit split(lap_length, line, reference_of({{0.0f, 0.0f}, {50.0f, 5.0f}}));
  feed(split, {{40.0f, 0, 3.0f}});
  EXPECT_TRUE(split.delta().has_value());
  feed(split, {{70.0f, 0, 6.0f}});
  EXPECT_FALSE(split.delta().has_value());
}

TEST(LiveSplit, DoesNothingWithoutALapLength) {
  LiveSplit split(0.0f, 0.0f, std::nullopt);
  feed(split, {{1.0f, 0, 1.0f}});
  EXPECT_TRUE(split.trace().empty());
}

TEST(BestLapOfRun, FindsTheFastestCompleteLapFromTheGrid) {
  // Samples 1 s apart: a lap of 4 s from the grid (2 units behind the line), then a lap of 3 s.
  const std::vector<float> run{8.0f, 40.0f, 70.0f, 0.0f, 12.0f, 50.0f, 90.0f, 11.0f, 20.0f};
  const auto best = best_lap_of_run(run, 1.0f, lap_length, line);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->lap_time, 3.0f);
  EXPECT_THAT(best->points,
              ElementsAre(LapPoint{2.0f, 0.0f}, LapPoint{40.0f, 1.0f}, LapPoint{80.0f, 2.0f}, LapPoint{100.0f, 3.0f}));
}

TEST(BestLapOfRun, KeepsTheFirstOfTwoEqualLaps) {
  // Two laps of 3 s each; the first starts at distance 2, the second at 1.
  const std::vector<float> equal{12.0f, 50.0f, 90.0f, 11.0f, 60.0f, 95.0f, 14.0f};
  const auto best = best_lap_of_run(equal, 1.0f, lap_length, line);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->points.front(), (LapPoint{2.0f, 0.0f}));
}

TEST(BestLapOfRun, NeedsTwoSamplesALapLengthAndACompleteLap) {
  EXPECT_EQ(best_lap_of_run(std::vector<float>{10.0f}, 1.0f, lap_length, line), std::nullopt);
  EXPECT_EQ(best_lap_of_run(std::vector<float>{10.0f, 40.0f, 80.0f, 5.0f}, 1.0f, lap_length, line), std::nullopt);
  EXPECT_EQ(best_lap_of_run(std::vector<float>{10.0f, 40.0f, 80.0f, 5.0f, 15.0f}, 1.0f, 0.0f, line), std::nullopt);
}

}  // namespace
}  // namespace rallox::game::ui::split
