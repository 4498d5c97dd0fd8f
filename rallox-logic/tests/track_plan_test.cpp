/*
 * Pins down the text form of a course plan and the track it builds. The tests feed text to the
 * reader or fill a plan by hand, then compare fields, written text or exact error messages. Reader
 * and writer are held to each other: what one writes, the other must read back as an equal plan.
 * Building is checked by laying the same course with the track builder directly and comparing
 * digests of both tracks. Errors come back as values, so each test asserts success or failure
 * before it looks at the result.
 */
#include "rallox_logic/track_plan.hpp"
#include "plan_segments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/track_builder.hpp"
#include "track_digest.hpp"

namespace rallox_logic {
namespace {

using testing::curve;
using testing::straight;
using track_plan::Curve;
using track_plan::Item;
using track_plan::Segment;
using track_plan::Straight;

// Assigns the fields directly, so nothing is cut or checked here: a name over 24 characters would
// stay whole, unlike one handed to TrackPlan's own constructor. Names given here must already be
// in the form the reader returns, or a round trip would not compare equal.
TrackPlan plan_of(std::string name, std::uint8_t theme, std::vector<Segment> segments) {
  TrackPlan plan;
  plan.name = std::move(name);
  plan.theme = theme;
  plan.segments = std::move(segments);
  return plan;
}

TEST(TrackPlan, WriterOutput) {
  const TrackPlan plan =
      plan_of("Ring", 1,
              {straight(20, 5, SectionGround::Speed, {{ItemKind::Cone, 10, -2}, {ItemKind::Boost, 0, 7}}),
               curve(Side::Left, 45, 7, 3), straight(6)});
  // The writer spells out the width even when it is the default: `straight(6)` gives `width 4`.
  // The ground clause appears only where the ground is special, and positive offsets carry no "+",
  // though the reader accepts one.
  EXPECT_EQ(plan.to_text(),
            "course 1\n"
            "name Ring\n"
            "theme snow\n"
            "straight 20 width 5 ground speed\n"
            "item cone 10 -2\n"
            "item boost 0 7\n"
            "curve left 45 7 width 3\n"
            "straight 6 width 4\n");
}

TEST(TrackPlan, RoundTrip) {
  std::vector<Item> every_item;
  // Each kind gets its own distance and offset, from 0 and -60 for kind 0 up to 240 and 60 for
  // kind 6. A further kind would give 280, which no longer fits the unsigned byte and would wrap.
  for (std::uint8_t k = 0; k <= 6; ++k) {
    every_item.push_back(
        {static_cast<ItemKind>(k), static_cast<std::uint8_t>(k * 40), static_cast<std::int8_t>(k * 20 - 60)});
  }
  // The eighth item brings the segment to the most the reader takes, and holds the largest
  // distance together with the lowest offset.
  every_item.push_back({ItemKind::Mud, 255, -128});
  const std::vector<TrackPlan> plans{
      plan_of("Square", 0, {straight(20), curve(Side::Right, 90, 10), straight(20), curve(Side::Right, 90, 10)}),
      plan_of("", 4,
              {straight(30, 3, SectionGround::Ice, every_item),
               straight(12, 5, SectionGround::Slippery, {{ItemKind::Pillar, 0, 127}}),
               straight(6, 4, SectionGround::Water), straight(20, 4, SectionGround::Speed),
               curve(Side::Left, 90, 7, 5, {{ItemKind::Tires, 3, 0}}), curve(Side::Right, 45, 10, 3)}),
      // Exactly 24 characters, two of them outside ASCII, with blanks inside and in front.
      plan_of(" Über den Fluß   und  zu", 2, {}),
      plan_of("山道のコース", 3, {curve(Side::Left, 45, 10)}),
  };
  // An equal plan alone would not show that the text is stable, so it is written a second time and
  // compared as well. The cases include an empty name and a plan without segments, both of which
  // must survive.
  for (const TrackPlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    const std::string text = plan.to_text();
    const auto read = TrackPlan::parse(text);
    // The message is evaluated only when the assertion fails, so `error()` is not called on a plan
    // that was read.
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, plan);
    EXPECT_EQ(read->to_text(), text);
  }
}

TEST(TrackPlan, ReaderAccepts) {
  // Blanks of every kind around lines and between words, CRLF line ends, "+" signs, a ground
  // clause without a width clause, repeated lines where the last counts.
  const auto plan = TrackPlan::parse(
      "  course 1 \t\r\n"
      "name First\n"
      "theme dirt\n"
      "\n"
      "name  Second\r\n"
      "theme\u00A0sand\n"
      "straight +12 width +3\n"
      "  straight\t6   ground ice  \n"
      "item\u2003cone +3 +2\n"
      "curve right\u300090 7\n");
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  // Only one blank after `name` separates it from its value. `name  Second` therefore keeps the
  // second blank as part of the name, while the carriage return at the line end is dropped. The
  // curve has no width clause and gets the default of 4.
  EXPECT_EQ(*plan, plan_of(" Second", 3,
                           {straight(12, 3), straight(6, 4, SectionGround::Ice, {{ItemKind::Cone, 3, 2}}),
                            curve(Side::Right, 90, 7)}));
}

TEST(TrackPlan, ReaderNames) {
  struct Case {
    std::string text;
    std::string name;
  };
  // The literal with `\xFF` is split in two because a hex escape takes in every hex digit after
  // it, and the `b` that follows is one.
  const std::vector<Case> cases{
      {"course 1\n", ""},
      {"course 1\nname\n", ""},
      {"course 1\nname \n", ""},
      {"course 1\nname " + std::string(30, 'x') + "\n", std::string(24, 'x')},
      // Characters, not bytes: 30 two-byte letters keep 24 of them.
      {"course 1\nname ÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöü\n", "ÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöü"},
      // A name cut just after a blank would gain it: the blank is dropped so the name reads back.
      {"course 1\nname " + std::string(23, 'y') + " and more\n", std::string(23, 'y')},
      // Bytes that are not UTF-8 become U+FFFD.
      {"course 1\nname a\xFF"
       "b\n",
       "a\uFFFDb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto plan = TrackPlan::parse(c.text);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    EXPECT_EQ(plan->name, c.name);
    EXPECT_EQ(plan->theme, 0);
    // Reading the written plan again shows that cutting and replacing settle in one pass: a name
    // already shortened or repaired must not change a second time.
    const auto again = TrackPlan::parse(plan->to_text());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *plan);
  }
}

TEST(TrackPlan, ReaderErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  // This message carries no line number, unlike the others. The first line may have blanks around
  // it but not a different spacing inside, and an empty line before it is already an error.
  const std::string first_line = "the first line is not `course 1`";
  const std::string nine_items = "course 1\nstraight 20\n" + [] {
    std::string items;
    for (int i = 0; i < 9; ++i) {
      items += "item cone 1 0\n";
    }
    return items;
  }();
  const std::vector<Case> cases{
      {"", first_line},
      {"\ncourse 1\n", first_line},
      {"Course 1\n", first_line},
      {"course 2\n", first_line},
      {"course  1\n", first_line},
      {"course 1\ntheme snow extra\n", "line 2: unknown line `theme snow extra`"},
      {"course 1\ntheme pink\n", "line 2: unknown theme `pink`"},
      {"course 1\nlaps 3\n", "line 2: unknown line `laps 3`"},
      {"course 1\nname\tx\n", "line 2: unknown line `name\tx`"},
      {"course 1\n\n\n  straight  \n", "line 4: missing length"},
      {"course 1\nstraight 7\n", "line 2: length `7` is not one of the editor's choices"},
      {"course 1\nstraight twelve\n", "line 2: length `twelve` is not a number"},
      {"course 1\nstraight -6\n", "line 2: length `-6` is not a number"},
      {"course 1\nstraight 268\n", "line 2: length `268` is not a number"},
      {"course 1\nstraight ++6\n", "line 2: length `++6` is not a number"},
      {"course 1\nstraight 6 ground mud\n", "line 2: unknown ground `mud`"},
      {"course 1\nstraight 6 ground\n", "line 2: unexpected `ground`"},
      {"course 1\nstraight 6 ground ice width 4\n", "line 2: unexpected `ground ice width 4`"},
      {"course 1\nstraight 6 width\n", "line 2: unexpected `width`"},
      {"course 1\nstraight 6 wide 4\n", "line 2: unexpected `wide 4`"},
      {"course 1\nstraight 6 width 6\n", "line 2: width `6` is not one of the editor's choices"},
      {"course 1\nstraight 6 width 4.0\n", "line 2: width `4.0` is not a number"},
      {"course 1\ncurve left 90\n", "line 2: a curve needs a side, an angle and a radius"},
      {"course 1\ncurve up 90 7\n", "line 2: unknown side `up`"},
      {"course 1\ncurve left 60 7\n", "line 2: angle `60` is not one of the editor's choices"},
      {"course 1\ncurve left 70000 7\n", "line 2: angle `70000` is not a number"},
      {"course 1\ncurve left ninety 7\n", "line 2: angle `ninety` is not a number"},
      {"course 1\ncurve left 90 8\n", "line 2: radius `8` is not one of the editor's choices"},
      {"course 1\ncurve left 90 7 width 3 ground ice\n", "line 2: unexpected `width 3 ground ice`"},
      {"course 1\nstraight 6\nitem cone 1\n", "line 3: an item needs a kind, a distance and an offset"},
      {"course 1\nstraight 6\nitem cone 1 2 3\n", "line 3: an item needs a kind, a distance and an offset"},
      {"course 1\nstraight 6\nitem rock 1 2\n", "line 3: unknown item `rock`"},
      {"course 1\nstraight 6\nitem cone -1 0\n", "line 3: distance `-1` is not a whole number"},
      {"course 1\nstraight 6\nitem cone 256 0\n", "line 3: distance `256` is not a whole number"},
      {"course 1\nstraight 6\nitem cone 1 -129\n", "line 3: offset `-129` is not a whole number"},
      {"course 1\nstraight 6\nitem cone 1 128\n", "line 3: offset `128` is not a whole number"},
      {"course 1\nname x\nitem cone 1 0\nstraight 6\n", "line 3: an item before the first segment"},
      {nine_items, "line 11: too many items on one segment"},
      // The first bad line ends reading.
      {"course 1\nstraight 7\ncurve up 90 7\n", "line 2: length `7` is not one of the editor's choices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto plan = TrackPlan::parse(c.text);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().message(), c.message);
  }
}

TEST(TrackPlan, ChoiceNumbers) {
  // The first argument serves only to name the value in the message. A leading "+" is accepted but
  // a leading blank is not, so callers must pass a word already split off from its line.
  EXPECT_EQ(track_plan::number("radius", "+10", track_plan::curve_radii), 10);
  EXPECT_EQ(track_plan::number("radius", "9", track_plan::curve_radii).error(),
            "radius `9` is not one of the editor's choices");
  EXPECT_EQ(track_plan::number("radius", " 7", track_plan::curve_radii).error(), "radius ` 7` is not a number");
  // No words left after the segment's own numbers means no width clause, which gives the default
  // width.
  const std::vector<std::string_view> none;
  EXPECT_EQ(track_plan::width(none), 4);
}

TEST(TrackPlan, NewCutsTheName) {
  EXPECT_EQ(TrackPlan(std::string(30, 'n')).name, std::string(24, 'n'));
  // The limit counts characters, not bytes: these letters take two bytes each, so 24 of them fill
  // 48 bytes.
  EXPECT_EQ(TrackPlan("ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ").name, "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ");
  const TrackPlan plan("x");
  EXPECT_EQ(plan.theme, 0);
  EXPECT_TRUE(plan.segments.empty());
}

TEST(TrackPlan, Turning) {
  const TrackPlan plan =
      plan_of("", 0, {curve(Side::Right, 90, 7), straight(6), curve(Side::Left, 45, 7), curve(Side::Right, 45, 10)});
  // Right turns count positive, left turns negative and straights nothing: 90 - 45 + 45 = 90. The
  // radius plays no part.
  EXPECT_EQ(plan.turning(), 90);
  EXPECT_EQ(TrackPlan("").turning(), 0);
}

TEST(TrackPlan, BuildWithoutSegments) {
  const auto plan = TrackPlan::parse("course 1\n");
  // Reading succeeds, because a plan without segments is valid as text. Only building it is
  // refused.
  ASSERT_TRUE(plan.has_value());
  const auto track = plan->build();
  ASSERT_FALSE(track.has_value());
  EXPECT_EQ(track.error().message(), "the course has no segments");
}

// The plan lays exactly the builder operations that a script would.
TEST(TrackPlan, BuildMatchesTheBuilder) {
  // Holds one item of each kind, both curve sides and two special grounds, so that each
  // translation into a builder call is used at least once.
  const TrackPlan plan =
      plan_of("Digest", 4,
              {straight(20, 5, SectionGround::Speed,
                        {{ItemKind::Cone, 2, -3},
                         {ItemKind::Tires, 4, 3},
                         {ItemKind::Pillar, 6, 0},
                         {ItemKind::Boost, 8, 1},
                         {ItemKind::Mud, 10, -1},
                         {ItemKind::Lava, 12, 2},
                         {ItemKind::Puddle, 14, -2}}),
               curve(Side::Right, 90, 10, 4), straight(12, 3, SectionGround::Water),
               curve(Side::Left, 45, 7, 4, {{ItemKind::Cone, 1, 4}}), curve(Side::Right, 90, 7), straight(30)});
  const auto built = plan.build();
  ASSERT_TRUE(built.has_value());

  // Item offsets are in half steps: -3 in the plan becomes -1.5 here, while distances carry over
  // unchanged. A left curve becomes a negative angle, and a special ground covers its straight
  // from 0 to the full length. Items are placed after their own segment and before the next one,
  // so the order of these calls matters.
  TrackBuilder builder({10.0f, 40.0f}, 0.0f);
  builder.ground_colors({40, 30, 25}, {50, 35, 28})
      .width(5.0f)
      .straight(20.0f)
      .surface_section(GroundType::SpeedFloor, 0.0f, 20.0f)
      .cone(2.0f, -1.5f)
      .tires(4.0f, 1.5f)
      .obstacle(6.0f, 0.0f, 14.0f)
      .boost(8.0f, 0.5f, 18.0f, 400.0f)
      .puddle(GroundType::Mud, 10.0f, -0.5f, 1.8f)
      .puddle(GroundType::Lava, 12.0f, 1.0f, 1.8f)
      .puddle(GroundType::Water, 14.0f, -1.0f, 1.8f)
      .width(4.0f)
      .curve(90.0f, 10.0f)
      .width(3.0f)
      .straight(12.0f)
      .surface_section(GroundType::Water, 0.0f, 12.0f)
      .width(4.0f)
      .curve(-45.0f, 7.0f)
      .cone(1.0f, 2.0f)
      .curve(90.0f, 7.0f)
      .straight(30.0f);
  const Track expected = std::move(builder).build();

  testing::TrackDigest digest;
  // Equal digests show only that both ways agree. The checks below pin actual values, which would
  // catch a mistake that both share.
  EXPECT_EQ(digest.of(*built), digest.of(expected));
  EXPECT_EQ(built->laps, 3u);
  EXPECT_EQ(built->ground_colors[0], (Rgb{40, 30, 25}));
  // Two cones, the tires and the pillar, in plan order, which puts the pillar at index 2. The
  // boost has a list of its own, and mud, lava and puddle are not obstacles.
  ASSERT_EQ(built->obstacles.size(), 4u);
  EXPECT_EQ(built->obstacles[2].kind, ObstacleKind::Pillar);
  EXPECT_EQ(built->obstacles[2].radius, 14.0f);
  ASSERT_EQ(built->boosts.size(), 1u);
  EXPECT_EQ(built->boosts[0].radius, 18.0f);
  EXPECT_EQ(built->boosts[0].strength, 400.0f);
}

TEST(TrackPlan, Keywords) {
  EXPECT_EQ(track_plan::theme_keyword(4), "volcanic");
  // A theme number outside the table, such as 9, falls back on grass instead of failing, since the
  // plan's theme field can hold any byte.
  EXPECT_EQ(track_plan::theme_keyword(9), "grass");
  EXPECT_EQ(track_plan::theme_colors(1)[1], (Rgb{210, 220, 230}));
  EXPECT_EQ(track_plan::display_name(SectionGround::Slippery), "Slippery");
  EXPECT_EQ(track_plan::ground_type(SectionGround::Speed), GroundType::SpeedFloor);
  EXPECT_EQ(track_plan::keyword(ItemKind::Tires), "tires");
}

}  // namespace
}  // namespace rallox_logic
