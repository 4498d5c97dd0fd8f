/*
 * Exercises the course editor without a screen: a test builds an editor over a short list of
 * segments, applies one or more editing operations and compares the resulting plan exactly. The
 * operations share two pieces of state, the plan and the index of the selected segment, so tests
 * set the index before an edit and often check it afterwards. Later tests hand finished plans on
 * to the functions that judge the turning, draw the outline in tiles and build a drivable track.
 * Out-of-range steps, empty plans and stale selections are covered next to the normal cases.
 */
#include "rallox_logic/course_editor.hpp"
#include "plan_segments.hpp"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace rallox_logic {
namespace {

using testing::curve;
using testing::straight;
using track_plan::Curve;
using track_plan::Item;
using track_plan::Segment;
using track_plan::Straight;

// Stores the selection unchecked, so a test can start from an index past the end of the list.
CourseEditor editor_of(std::vector<Segment> segments, std::size_t selected = 0) {
  CourseEditor editor;
  editor.plan.segments = std::move(segments);
  editor.selected = selected;
  return editor;
}

// Makes identical items, for tests that only care how many there are or whether an edit keeps
// them.
std::vector<Item> cones(std::size_t count, std::uint8_t distance = 3, std::int8_t offset = 0) {
  return std::vector<Item>(count, Item{ItemKind::Cone, distance, offset});
}

TEST(CourseEditor, Starter) {
  const CourseEditor editor = CourseEditor::starter("Home");
  EXPECT_EQ(editor.plan.name, "Home");
  EXPECT_EQ(editor.plan.theme, 0);
  EXPECT_EQ(editor.selected, 0u);
  ASSERT_EQ(editor.plan.segments.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    // Four right turns of 90 degrees add up to 360, and the equal straights between them bring the
    // course back to its start.
    EXPECT_EQ(editor.plan.segments[i], i % 2 == 0 ? straight(20) : curve(Side::Right, 90, 10));
  }
  // The limit of 24 counts characters, not bytes. Each kana takes three bytes in UTF-8, so the 26
  // characters below must keep 24 of them, which is 72 bytes.
  EXPECT_EQ(CourseEditor::starter(std::string(30, 'a')).plan.name, std::string(24, 'a'));
  EXPECT_EQ(CourseEditor::starter("あいうえおかきくけこさしすせそたちつてとなにぬねのは").plan.name,
            "あいうえおかきくけこさしすせそたちつてとなにぬね");
}

TEST(CourseEditor, StarterIsReady) {
  const CourseStatus status = CourseEditor::starter("Home").check();
  // Lists every violation first, because the assertion after it would stop the test without saying
  // which rule failed.
  if (const auto* invalid = std::get_if<rules::Invalid>(&status)) {
    for (const Violation& v : invalid->violations) {
      ADD_FAILURE() << v.detail;
    }
  }
  ASSERT_TRUE(std::holds_alternative<rules::Ready>(status));
  EXPECT_EQ(std::get<rules::Ready>(status).track.laps, 3u);
  // Checked, not drawn: no meshes to cut on every edit.
  EXPECT_TRUE(std::get<rules::Ready>(status).track.meshes.empty());
}

TEST(CourseEditor, CheckReportsBuildFailuresAndViolations) {
  // A plan that cannot be built at all gives BuildFailed; one that builds but breaks rules gives
  // Invalid with a list.
  const CourseStatus empty = CourseEditor{}.check();
  ASSERT_TRUE(std::holds_alternative<rules::BuildFailed>(empty));
  EXPECT_EQ(std::get<rules::BuildFailed>(empty).error.message(), "the course has no segments");

  // Three quarters of the square: the builder closes it with a straight and a kink.
  CourseEditor open = CourseEditor::starter("Open");
  open.plan.segments.resize(6);
  const CourseStatus status = open.check();
  ASSERT_TRUE(std::holds_alternative<rules::Invalid>(status));
  const auto& violations = std::get<rules::Invalid>(status).violations;
  ASSERT_FALSE(violations.empty());
  EXPECT_EQ(violations.front().rule, Rule::LoopCloses);
}

TEST(CourseEditor, Select) {
  CourseEditor editor = editor_of({straight(6), straight(12), straight(20)}, 2);
  editor.select(1);
  // The argument is a step relative to the selection and wraps both ways: 2 + 1 = 3 becomes 0, and
  // further down 2 - 7 = -5 becomes 1.
  EXPECT_EQ(editor.selected, 0u);
  editor.select(-1);
  EXPECT_EQ(editor.selected, 2u);
  editor.select(-7);
  EXPECT_EQ(editor.selected, 1u);
  editor.select(std::numeric_limits<std::int32_t>::min());
  // The remainder operator gives -1 here, so the result has to be lifted into 0 to 2 before it can
  // serve as an index.
  EXPECT_EQ(editor.selected, 2u);  // (1 - 2^31) mod 3 = 2

  CourseEditor empty;
  // With no segments there is no count to wrap by, so the index has to stay 0.
  empty.select(5);
  EXPECT_EQ(empty.selected, 0u);
}

TEST(CourseEditor, CycleShape) {
  struct Case {
    Segment from;
    std::int32_t step;
    Segment to;
  };
  // The palette has twelve entries, straights first, then left and right curves. Step 13 from
  // entry 1 gives 14, which wraps to entry 2, the straight of 20. The width is not part of the
  // shape and survives each change.
  const std::vector<Case> cases{
      {straight(30), 1, curve(Side::Left, 45, 7)},
      {curve(Side::Right, 90, 10), 1, straight(6)},
      {straight(6), -1, curve(Side::Right, 90, 10)},
      {curve(Side::Left, 90, 7, 5), 2, curve(Side::Right, 45, 7, 5)},
      {straight(12), 13, straight(20)},
      // Not in the palette: counts as its first entry.
      {curve(Side::Left, 60, 9), 1, straight(12)},
      // A straight keeps its items but loses its ground; a curve loses the items.
      {straight(12, 4, SectionGround::Water, cones(2)), 1, straight(20, 4, std::nullopt, cones(2))},
      {straight(20, 3, std::nullopt, cones(2)), 2, curve(Side::Left, 45, 7, 3)},
  };
  for (const Case& c : cases) {
    CourseEditor editor = editor_of({c.from});
    editor.cycle_shape(c.step);
    EXPECT_EQ(editor.plan.segments[0], c.to) << "step " << c.step;
  }
  const auto palette = shape_palette();
  EXPECT_EQ(palette[3], (track_plan::Shape{Straight{30, std::nullopt}}));
  EXPECT_EQ(palette[6], (track_plan::Shape{Curve{Side::Left, 90, 7}}));
  EXPECT_EQ(palette[9], (track_plan::Shape{Curve{Side::Right, 45, 10}}));
}

TEST(CourseEditor, CycleWidthClampsItems) {
  CourseEditor editor = editor_of(
      {straight(20, 5, std::nullopt, {{ItemKind::Cone, 1, 9}, {ItemKind::Tires, 1, -9}, {ItemKind::Boost, 1, 4}})});
  // The widths cycle through 3, 4 and 5, so one step up from 5 lands on 3. Offsets are limited to
  // 2 x width - 1 either way: 9 is cut to 5 at width 3, while 4 already fits.
  editor.cycle_width(1);
  EXPECT_EQ(editor.plan.segments[0].width, 3);
  EXPECT_EQ(editor.plan.segments[0].items[0].offset, 5);
  EXPECT_EQ(editor.plan.segments[0].items[1].offset, -5);
  EXPECT_EQ(editor.plan.segments[0].items[2].offset, 4);
  editor.cycle_width(-1);
  EXPECT_EQ(editor.plan.segments[0].width, 5);
  editor.plan.segments[0].width = 9;  // not a choice: counts as 3
  editor.cycle_width(1);
  EXPECT_EQ(editor.plan.segments[0].width, 4);
}

TEST(CourseEditor, CycleGround) {
  CourseEditor editor = editor_of({straight(20), curve(Side::Left, 45, 7)});
  // No ground at all is one of the five states, so the fifth step returns to where the straight
  // began.
  const std::vector<std::optional<SectionGround>> expected{SectionGround::Ice, SectionGround::Slippery,
                                                           SectionGround::Speed, SectionGround::Water, std::nullopt};
  for (const auto& ground : expected) {
    editor.cycle_ground();
    EXPECT_EQ(std::get<Straight>(editor.plan.segments[0].shape).ground, ground);
  }
  editor.selected = 1;
  // A curve has no ground to cycle, so the whole segment must come back unchanged.
  editor.cycle_ground();
  EXPECT_EQ(editor.plan.segments[1], curve(Side::Left, 45, 7));
}

TEST(CourseEditor, CycleTheme) {
  CourseEditor editor;
  for (std::uint8_t expected : {1, 2, 3, 4, 0}) {
    editor.cycle_theme();
    EXPECT_EQ(editor.plan.theme, expected);
  }
  // An unknown theme goes to 0; simply adding one and wrapping by five would give 201 mod 5 = 1.
  editor.plan.theme = 200;
  editor.cycle_theme();
  EXPECT_EQ(editor.plan.theme, 0);
}

TEST(CourseEditor, InsertAfter) {
  CourseEditor empty;
  empty.insert_after();
  EXPECT_EQ(empty.plan.segments, std::vector<Segment>{straight(12)});
  EXPECT_EQ(empty.selected, 0u);

  CourseEditor editor =
      editor_of({straight(20, 3, SectionGround::Ice, cones(2)), curve(Side::Left, 90, 7, 5), straight(6)}, 1);
  // The copy goes to index 2 and becomes the selection, and the old segment 2 moves to 3.
  editor.insert_after();
  EXPECT_EQ(editor.plan.segments[2], curve(Side::Left, 90, 7, 5));
  EXPECT_EQ(editor.plan.segments[3], straight(6));
  EXPECT_EQ(editor.selected, 2u);
  editor.selected = 0;
  editor.insert_after();
  // The copy takes over length, width and ground but not the cones.
  EXPECT_EQ(editor.plan.segments[1], straight(20, 3, SectionGround::Ice));
  EXPECT_EQ(editor.selected, 1u);
  EXPECT_EQ(editor.plan.segments.size(), 5u);
}

TEST(CourseEditor, Remove) {
  CourseEditor editor = editor_of({straight(6), straight(12), straight(20)}, 2);
  // Removing the last segment moves the selection back to the new last one. Removing an earlier
  // one leaves the index alone, so it then points at the follower.
  editor.remove();
  EXPECT_EQ(editor.plan.segments, (std::vector<Segment>{straight(6), straight(12)}));
  EXPECT_EQ(editor.selected, 1u);
  editor.selected = 0;
  editor.remove();
  EXPECT_EQ(editor.plan.segments, std::vector<Segment>{straight(12)});
  EXPECT_EQ(editor.selected, 0u);
  editor.remove();
  EXPECT_TRUE(editor.plan.segments.empty());
  EXPECT_EQ(editor.selected, 0u);
  // On an empty list the unsigned index must not be counted down below 0.
  editor.remove();
  EXPECT_EQ(editor.selected, 0u);
}

TEST(CourseEditor, AddItem) {
  // Seven cones are one short of the limit of eight: the first add fills the segment, the second
  // is refused.
  CourseEditor editor = editor_of({straight(6), straight(20, 4, std::nullopt, cones(7)), curve(Side::Right, 45, 7)});
  editor.add_item();
  EXPECT_EQ(editor.plan.segments[0].items, (std::vector<Item>{{ItemKind::Cone, 3, 0}}));
  editor.selected = 1;
  editor.add_item();
  ASSERT_EQ(editor.plan.segments[1].items.size(), 8u);
  // A new item goes to the middle of the straight, 20 / 2 = 10, on the centre line.
  EXPECT_EQ(editor.plan.segments[1].items.back(), (Item{ItemKind::Cone, 10, 0}));
  editor.add_item();
  EXPECT_EQ(editor.plan.segments[1].items.size(), 8u);
  editor.selected = 2;
  editor.add_item();
  EXPECT_TRUE(editor.plan.segments[2].items.empty());
}

TEST(CourseEditor, MoveItem) {
  struct Case {
    std::uint8_t length;
    std::uint8_t width;
    Item start;
    std::int32_t back;
    std::int32_t across;
    std::uint8_t distance;
    std::int8_t offset;
  };
  // Distance is measured back from the end of the straight and kept within 0 to its length; the
  // offset stays within 2 x width - 1. Moving 5 towards the end from 3 gives -2, held at 0. In the
  // last case 10 + 2^31 does not fit 32 bits, so the sum needs a wider type before it is limited
  // to 30.
  const std::vector<Case> cases{
      {6, 4, {ItemKind::Cone, 3, 0}, 5, 0, 0, 0},
      {20, 4, {ItemKind::Cone, 10, 0}, -50, 0, 20, 0},
      {20, 4, {ItemKind::Cone, 10, 0}, 0, 20, 10, 7},
      {20, 3, {ItemKind::Cone, 10, 1}, 2, -20, 8, -5},
      {30,
       5,
       {ItemKind::Cone, 10, 1},
       std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::max(),
       30,
       9},
  };
  for (const Case& c : cases) {
    CourseEditor editor = editor_of({straight(c.length, c.width, std::nullopt, {{ItemKind::Tires, 1, 1}, c.start})});
    editor.move_item(c.back, c.across);
    const auto& items = editor.plan.segments[0].items;
    // Only the last item moves; the ones before it stay put.
    EXPECT_EQ(items[0], (Item{ItemKind::Tires, 1, 1}));
    EXPECT_EQ(items[1].distance, c.distance) << c.back;
    EXPECT_EQ(items[1].offset, c.offset) << c.across;
  }
}

TEST(CourseEditor, CycleItemKind) {
  CourseEditor editor = editor_of({straight(20, 4, std::nullopt, {{ItemKind::Puddle, 1, 0}})});
  editor.cycle_item_kind(1);
  EXPECT_EQ(editor.plan.segments[0].items[0].kind, ItemKind::Cone);
  editor.cycle_item_kind(-1);
  EXPECT_EQ(editor.plan.segments[0].items[0].kind, ItemKind::Puddle);
  // Starting from Puddle, these six steps visit the other kinds; Puddle itself closes the ring.
  const std::vector<ItemKind> order{ItemKind::Cone,  ItemKind::Tires, ItemKind::Pillar,
                                    ItemKind::Boost, ItemKind::Mud,   ItemKind::Lava};
  for (const ItemKind kind : order) {
    editor.cycle_item_kind(1);
    EXPECT_EQ(editor.plan.segments[0].items[0].kind, kind);
  }
  // Nothing to cycle.
  CourseEditor bare = editor_of({straight(20)});
  bare.cycle_item_kind(1);
  EXPECT_TRUE(bare.plan.segments[0].items.empty());
}

// Index 3 with a single segment: each operation has to check the index before using it, and must
// not pull it back into range.
TEST(CourseEditor, OperationsIgnoreAnInvalidSelection) {
  const CourseEditor before = editor_of({straight(20, 4, std::nullopt, cones(1))}, 3);
  CourseEditor editor = before;
  editor.cycle_shape(1);
  editor.cycle_width(1);
  editor.cycle_ground();
  editor.cycle_item_kind(1);
  editor.add_item();
  editor.move_item(1, 1);
  editor.insert_after();
  EXPECT_EQ(editor.plan, before.plan);
  EXPECT_EQ(editor.selected, 3u);
}

TEST(CourseEditor, TurningLeftToClose) {
  CourseEditor editor = CourseEditor::starter("t");
  // "Left" means remaining here. Right turns count as positive, left turns as negative.
  EXPECT_EQ(editor.turning_left_to_close(), 0);
  editor.selected = 3;
  editor.remove();
  EXPECT_EQ(editor.turning_left_to_close(), 90);

  editor = CourseEditor::starter("t");
  std::get<Curve>(editor.plan.segments[1].shape).side = Side::Left;
  // Three rights and one left make 270 - 90 = 180, so 180 is still to turn.
  EXPECT_EQ(editor.turning_left_to_close(), 180);

  // A course that turns left overall is measured against -360: -360 - (-90) = -270. A total of 0
  // counts as a right-hand course and needs the full 360.
  EXPECT_EQ(editor_of({curve(Side::Left, 90, 7)}).turning_left_to_close(), -270);
  EXPECT_EQ(editor_of({curve(Side::Right, 90, 7), curve(Side::Right, 90, 7), curve(Side::Right, 90, 7),
                       curve(Side::Right, 90, 7), curve(Side::Right, 90, 7)})
                .turning_left_to_close(),
            -90);
  EXPECT_EQ(editor_of({straight(6), straight(30)}).turning_left_to_close(), 360);
  EXPECT_EQ(CourseEditor{}.turning_left_to_close(), 360);
}

TEST(CourseEditor, OutlineOfTheStarter) {
  const CourseOutline shape = outline(CourseEditor::starter("o").plan);
  ASSERT_EQ(shape.segments.size(), 8u);
  EXPECT_EQ(shape.start, (planar2::Vector{0.0f, 0.0f}));
  EXPECT_LT(shape.closing_gap(), 0.001f);
  EXPECT_EQ(shape.segments[0].points.size(), 2u);
  EXPECT_EQ(shape.segments[0].points[1], (planar2::Vector{20.0f, 0.0f}));
  for (std::size_t i = 1; i < 8; i += 2) {
    // Arcs get one point per 15 degrees, so 90 degrees give six after the shared start point.
    EXPECT_EQ(shape.segments[i].points.size(), 7u);  // the start and six arc points
    EXPECT_EQ(shape.segments[i].points.front(), shape.segments[i - 1].points.back());
    EXPECT_EQ(shape.segments[i].width, 4.0f);
  }
  // The first curve ends 10 tiles right and 10 down from its start, facing down.
  EXPECT_NEAR(shape.segments[1].points.back().x, 30.0f, 1e-4f);
  EXPECT_NEAR(shape.segments[1].points.back().y, 10.0f, 1e-4f);
}

TEST(CourseEditor, OutlineItemsAndLeftCurves) {
  TrackPlan plan("o");
  // Offsets are in half tiles: 5 back from the end of 20 is x = 15, and offset 4 is 2 tiles to the
  // right.
  plan.segments = {straight(20, 4, std::nullopt, {{ItemKind::Boost, 5, 4}, {ItemKind::Lava, 0, -2}}),
                   curve(Side::Left, 45, 7), straight(6)};
  const CourseOutline shape = outline(plan);
  const auto& items = shape.segments[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, ItemKind::Boost);
  // Facing right, "right of the heading" is down the screen.
  EXPECT_NEAR(items[0].position.x, 15.0f, 1e-5f);
  EXPECT_NEAR(items[0].position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(items[1].position.x, 20.0f, 1e-5f);
  EXPECT_NEAR(items[1].position.y, -1.0f, 1e-5f);
  // A 45° curve has three arc points and turns up the screen (left).
  ASSERT_EQ(shape.segments[1].points.size(), 4u);
  const planar2::Vector end = shape.segments[1].points.back();
  EXPECT_NEAR(end.x, 20.0f + 7.0f * std::sin(0.785398f), 1e-4f);
  EXPECT_NEAR(end.y, -(7.0f - 7.0f * std::cos(0.785398f)), 1e-4f);
  EXPECT_NEAR(shape.end.x, end.x + 6.0f * std::cos(0.785398f), 1e-4f);
  EXPECT_NEAR(shape.end.y, end.y - 6.0f * std::sin(0.785398f), 1e-4f);
  // The end lies near (29.19, -6.29), and its distance from the start at the origin is 29.863.
  EXPECT_NEAR(shape.closing_gap(), 29.863f, 1e-3f);
}

TEST(CourseEditor, TestDrive) {
  const auto track = test_drive(CourseEditor::starter("drive").plan);
  ASSERT_TRUE(track.has_value());
  // A test drive runs two laps, unlike the three that the check reports for the same course.
  EXPECT_EQ(track->laps, 2u);
  // Adding the drawing data must not alter the road itself, so the centre line has to equal that
  // of a direct build.
  EXPECT_EQ(track->centerline, CourseEditor::starter("drive").plan.build()->centerline);
  // Driven, so drawn.
  EXPECT_FALSE(track->meshes.empty());
  EXPECT_FALSE(track->decorations.empty());

  const auto failed = test_drive(TrackPlan("none"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), PlanError::no_segments());
}

}  // namespace
}  // namespace rallox_logic
