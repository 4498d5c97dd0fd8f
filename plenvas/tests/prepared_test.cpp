#include "plenvas/path/prepared.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

Path2 ellipse() {
  Path2 path;
  path.ellipse({0, 0}, {10, 5});
  return path;
}

const Point* first_point(const PreparedState& state) { return state.flattened_slot()->cache.points.data(); }

TEST(PreparedPath, ReusesAFlatteningWithinTwoLevelsAbove) {
  PreparedPath prepared(ellipse());
  EXPECT_EQ(prepared.verbs().size(), 6u);
  auto state = prepared.borrow_state();
  EXPECT_FALSE(state->flattened_slot().has_value());

  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::scaling(8, 8), 0.25f, 0.01f), 3);
  const Point* made = first_point(*state);
  const std::size_t fine_points = state->flattened_slot()->cache.points.size();

  // Scale 3 wants level 2; the level-3 flattening is fine enough and is kept.
  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::scaling(3, 3), 0.25f, 0.01f), 3);
  EXPECT_EQ(first_point(*state), made);
  // The largest singular value counts: a rotation by 30° scaled by 4 is level 2, and a
  // non-uniform scale by its larger axis.
  const Transform2D rotated = Transform2D::rotation(std::numbers::pi_v<float> / 6).then(Transform2D::scaling(4, 4));
  EXPECT_EQ(state->flattened(prepared.verbs(), rotated, 0.25f, 0.01f), 3);
  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::scaling(0.1f, 5.0f), 0.25f, 0.01f), 3);

  // Scale 1 is level 0, more than two levels below: rebuilt coarser.
  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::identity(), 0.25f, 0.01f), 0);
  EXPECT_EQ(state->flattened_slot()->level, 0);
  EXPECT_LT(state->flattened_slot()->cache.points.size(), fine_points);

  // Other tolerances rebuild at the same level.
  const Point* coarse = first_point(*state);
  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::identity(), 0.5f, 0.01f), 0);
  EXPECT_EQ(state->flattened_slot()->tess_tol, 0.5f);
  EXPECT_NE(first_point(*state), coarse);
}

TEST(PreparedPath, FlattensInPathCoordinates) {
  PreparedPath prepared(ellipse());
  auto state = prepared.borrow_state();
  ASSERT_TRUE(state->flattened(prepared.verbs(), Transform2D{2, 0, 0, 2, 100, 100}, 0.25f, 0.01f).has_value());
  const PreparedState::Flattened& slot = *state->flattened_slot();
  EXPECT_EQ(slot.local_bounds, (Bounds{-10, -5, 10, 5}));
  // Not finalized: the contour still holds its repeated end point and no directions.
  EXPECT_EQ(slot.cache.points.back().pos, slot.cache.points.front().pos);
  EXPECT_EQ(slot.cache.points.front().len, 0.0f);
}

TEST(PreparedPath, DegenerateTransformsLeaveTheStateAlone) {
  PreparedPath prepared(ellipse());
  auto state = prepared.borrow_state();
  ASSERT_EQ(state->flattened(prepared.verbs(), Transform2D::scaling(2, 2), 0.25f, 0.01f), 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Transform2D& t : {Transform2D::scaling(0, 0), Transform2D{nan, 0, 0, 1, 0, 0},
                               Transform2D{inf, 0, 0, 1, 0, 0}, Transform2D{1e30f, 0, 0, 1e30f, 0, 0}}) {
    EXPECT_FALSE(state->flattened(prepared.verbs(), t, 0.25f, 0.01f).has_value()) << t.a;
    EXPECT_EQ(state->flattened_slot()->level, 1);
  }
  // Extreme but finite scales are limited to ±24 levels.
  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::scaling(1e-20f, 1e-20f), 0.25f, 0.01f), -24);
  EXPECT_EQ(state->flattened(prepared.verbs(), Transform2D::scaling(1e12f, 1e12f), 0.25f, 0.01f), 24);
}

TEST(PreparedPath, CopiesTakeTheVerbsOnly) {
  PreparedPath prepared(ellipse());
  {
    auto state = prepared.borrow_state();
    state->flattened(prepared.verbs(), Transform2D::identity(), 0.25f, 0.01f);
  }
  const PreparedPath copy = prepared;
  EXPECT_TRUE(std::equal(copy.verbs().begin(), copy.verbs().end(), prepared.verbs().begin(), prepared.verbs().end()));
  PreparedPath second = copy;
  EXPECT_FALSE(second.borrow_state()->flattened_slot().has_value());
  EXPECT_TRUE(prepared.borrow_state()->flattened_slot().has_value());
}

TEST(PreparedPathDeathTest, ANestedBorrowStopsTheProgram) {
  PreparedPath prepared(ellipse());
  auto state = prepared.borrow_state();
  EXPECT_DEATH(prepared.borrow_state(), "already borrowed");
}

TEST(TransformedBounds, TakesTheBoxOfTheFourCorners) {
  // A quarter turn: (x, y) → (−y, x).
  EXPECT_EQ(transformed_bounds({0, 0, 10, 10}, Transform2D{0, 1, -1, 0, 0, 0}), (Bounds{-10, 0, 0, 10}));
  EXPECT_EQ(transformed_bounds({0, 0, 10, 10}, Transform2D{2, 0, 0, 3, 5, 5}), (Bounds{5, 5, 25, 35}));
  // NaN coordinates are ignored: x keeps the empty box's values, y is still measured.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(transformed_bounds({0, 0, 10, 10}, Transform2D{nan, 0, 0, 1, 0, 0}), (Bounds{1e6f, 0, -1e6f, 10}));
}

}  // namespace
}  // namespace plenvas
