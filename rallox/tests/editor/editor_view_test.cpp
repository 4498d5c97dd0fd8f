// The course editor's screen read back from a canvas that only records: the side panel's lines
// and their places, the map's roads, items, start and closing line, and the key help.

#include "editor/view.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/course_editor.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "game_fixture.hpp"
#include "look/canvas.hpp"
#include "look/fonts.hpp"
#include "look/theme.hpp"
#include "recorded_draws.hpp"
#include "recorded_texts.hpp"

namespace rallox::game {
namespace {

using editor_view::SideLine;
using plenvas::Color;
using rallox_logic::Rule;
using rallox_logic::Violation;
using recorded::Drawn;
namespace theme = ui::theme;
namespace track_plan = rallox_logic::track_plan;
using track_plan::Curve;
using track_plan::ItemKind;
using track_plan::SectionGround;
using track_plan::Segment;
using track_plan::Side;
using track_plan::Straight;

using EditorView = GameFixture;

// Takes the channels that recorded::fill_of yields for the colour and passes them on to
// recorded::stroke, so strokes and fills are compared after the same conversion. Only red, green
// and blue go across.
Drawn stroke_of(Color color) {
  const Drawn f = recorded::fill_of(color);
  return recorded::stroke(f.r, f.g, f.b);
}

// ---- texts of the side panel ----

TEST(EditorViewTexts, ShapeOfTheSelectedSegment) {
  struct Case {
    track_plan::Shape shape;
    const char* text;
  };
  // The ground follows a dot only when the straight has one; with std::nullopt the text ends after
  // the length, with no dot left hanging.
  const Case cases[] = {
      {Curve{Side::Left, 90, 10}, "left 90° r10"},
      {Curve{Side::Right, 45, 7}, "right 45° r7"},
      {Straight{12, SectionGround::Ice}, "straight 12 · Ice"},
      {Straight{30, SectionGround::Water}, "straight 30 · Water"},
      {Straight{12, std::nullopt}, "straight 12"},
  };
  // Width 4 and the empty item list are the same for each case, as the expected texts mention
  // neither; those two have their own line in the side panel.
  for (const Case& c : cases) EXPECT_EQ(editor_view::shape_text(Segment{c.shape, 4, {}}), c.text);
}

TEST(EditorViewTexts, OnlyNeighbouringRepeatsOfARuleAreMerged) {
  // Violations built here differ in nothing but their rule, so merging can depend on the rule and
  // its position alone.
  const auto broken = [](std::initializer_list<Rule> rules) {
    std::vector<Violation> violations;
    for (const Rule rule : rules) violations.push_back({"detail", std::nullopt, rule});
    return violations;
  };
  struct Case {
    std::vector<Violation> violations;
    std::vector<Rule> listed;
  };
  const Case cases[] = {
      {broken({Rule::LineOnRoad, Rule::LineOnRoad, Rule::BoostsClear, Rule::LineOnRoad}),
       {Rule::LineOnRoad, Rule::BoostsClear, Rule::LineOnRoad}},
      {broken({Rule::LoopCloses, Rule::LoopCloses, Rule::LoopCloses}), {Rule::LoopCloses}},
      {broken({Rule::LineOnRoad, Rule::LineClearOfRoundObstacles}),
       {Rule::LineOnRoad, Rule::LineClearOfRoundObstacles}},
      {{}, {}},
  };
  // In the first case the two leading LineOnRoad entries become one, while the last stays because
  // BoostsClear stands between. In the third case the two racing line rules both stay: merging
  // compares rules, not the text they share, so the panel can show the same sentence twice.
  for (const Case& c : cases) EXPECT_EQ(editor_view::listed_rules(c.violations), c.listed);
}

TEST(EditorViewTexts, EveryRuleHasItsTextAndTheTwoRacingLineRulesShareOne) {
  // The language is fixed here because the expected strings below are the English ones.
  const Texts& texts = texts_of(rallox_logic::Language::English);
  const std::pair<Rule, const char*> cases[] = {
      {Rule::LoopCloses, "the loop must turn exactly once"},
      {Rule::LineOnRoad, "the racing line hits an obstacle or grass"},
      {Rule::BoostsClear, "a boost pad is blocked"},
      {Rule::SpeedFloorStraight, "speed floor on a bend"},
      {Rule::HazardsArePuddles, "lava or mud is not a puddle"},
      {Rule::ShortcutsWorthTaking, "a shortcut is not worth taking"},
      {Rule::RoadPassable, "an obstacle blocks the whole road"},
      {Rule::LineClearOfRoundObstacles, "the racing line hits an obstacle or grass"},
  };
  for (const auto& [rule, text] : cases) EXPECT_EQ(editor_view::rule_text(texts, rule), text);
}

TEST(EditorViewTexts, RoadsAreStrokedByTheirWidthInTilesNotByTheMapScale) {
  // A tile is 12 units, so 5 tiles give 60. Narrow roads are held at a minimum of 4: 0.25 tiles
  // would give 3 and width 0 would give 0, but both come out as 4. The products are exact in a
  // float, so plain equality is enough.
  const std::pair<float, float> cases[] = {{5.0f, 60.0f}, {3.0f, 36.0f}, {4.0f, 48.0f}, {0.25f, 4.0f}, {0.0f, 4.0f}};
  for (const auto& [tiles, width] : cases) EXPECT_EQ(editor_view::road_stroke_width(tiles), width) << tiles;
}

// ---- the side panel ----

Game& editing(std::optional<Game>& slot) {
  // The Game is constructed inside the caller's optional, and the returned reference is valid only
  // as long as that optional lives and isn't emplaced again. Each test therefore declares its slot
  // before calling this.
  slot.emplace();
  slot->scene = Scene::Editor;
  slot->editor.emplace("Square", "square");
  return *slot;
}

TEST_F(EditorView, SidePanelLinesInTheirPlaces) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture; all they change must be
    // reached through the EditorState they are given.
    void (*edit)(EditorState&);
    std::vector<SideLine> lines;
  };
  // Each line moves the next one down by one and a half times its own size, starting at 120. A
  // line of size 20 puts the next at 150, one of size 15 then at 172.5, and another of size 20 at
  // 202.5.
  const Case cases[] = {
      {"the starter course",
       [](EditorState&) {},
       {{"1 / 8 · straight 20", 120.0f, 20.0f, theme::TEXT},
        {"width 4 · items 0", 150.0f, 15.0f, theme::DIM},
        {"Ready to race", 172.5f, 20.0f, theme::GREEN}}},
      {"a curve selected, just saved",
       [](EditorState& s) {
         // The selection counts from zero and the panel from one, so index 1 reads "2 / 8".
         s.editor.selected = 1;
         s.message = EditorState::Message::Saved;
       },
       {{"2 / 8 · right 90° r10", 120.0f, 20.0f, theme::TEXT},
        {"width 4 · items 0", 150.0f, 15.0f, theme::DIM},
        {"Ready to race", 172.5f, 20.0f, theme::GREEN},
        {"Saved", 202.5f, 15.0f, theme::GREEN}}},
      {"a selection beyond the segments, a failed save",
       [](EditorState& s) {
         // Eight segments have indices 0 to 7, so 8 is one past the end. The shape and width lines
         // then drop out and the verdict moves up to 120.
         s.editor.selected = 8;
         s.message = EditorState::Message::SaveFailed;
       },
       {{"Ready to race", 120.0f, 20.0f, theme::GREEN}, {"Could not save", 150.0f, 15.0f, theme::RED}}},
      {"one right curve too many: the turn still missing moves the verdict down",
       [](EditorState& s) {
         // The starter square turns 4 times 90 degrees. A fifth right curve makes 450, and 360 -
         // 450 gives the missing turn of -90. The new segment is index 8, which is now a valid
         // selection.
         s.editor.plan.segments.push_back({Curve{Side::Right, 90, 10}, 4, {}});
         s.editor.selected = 8;
       },
       {{"9 / 9 · right 90° r10", 120.0f, 20.0f, theme::TEXT},
        {"width 4 · items 0", 150.0f, 15.0f, theme::DIM},
        {"Turn still missing: -90°", 172.5f, 15.0f, theme::RED},
        {"Breaks a track rule:", 195.0f, 20.0f, theme::RED},
        {"the loop must turn exactly once", 225.0f, 15.0f, theme::RED}}},
      {"no segments at all",
       [](EditorState& s) { s.editor.plan.segments.clear(); },
       {{"Turn still missing: 360°", 120.0f, 15.0f, theme::RED},
        {"The course has no segments", 142.5f, 20.0f, theme::RED}}},
  };
  for (const Case& c : cases) {
    // A fresh Game for each case, since the edits change the plan and would otherwise carry over
    // into the next one.
    std::optional<Game> slot;
    Game& game = editing(slot);
    c.edit(*game.editor);
    EXPECT_EQ(editor_view::side_lines(*game.editor, game.texts), c.lines) << c.name;
  }
}

TEST_F(EditorView, EveryBrokenRuleGetsALineBelowTheVerdict) {
  std::optional<Game> slot;
  Game& game = editing(slot);
  // Lava laid across the first straight breaks the rules about hazards and the racing line.
  auto& items = game.editor->editor.plan.segments[0].items;
  for (const std::int8_t offset : {-4, 0, 4}) items.push_back({ItemKind::Lava, 10, offset});
  items.push_back({ItemKind::Pillar, 4, 0});
  // The status is asked for after the items are in place, so it judges the edited plan.
  // std::get_if gives null for any other outcome, and the assertion stops the test before the
  // pointer is used.
  const auto* invalid = std::get_if<rallox_logic::rules::Invalid>(&game.editor->status());
  ASSERT_NE(invalid, nullptr);
  const std::vector<Rule> rules = editor_view::listed_rules(invalid->violations);

  const std::vector<SideLine> lines = editor_view::side_lines(*game.editor, game.texts);
  // Three lines come before the rules: shape, width and verdict. Items don't alter the turn, so no
  // line about missing turn appears. The assertion also keeps the indexing below in range.
  ASSERT_EQ(lines.size(), 3 + rules.size());
  EXPECT_EQ(lines[1].text, "width 4 · items 4");
  EXPECT_EQ(lines[2], (SideLine{"Breaks a track rule:", 172.5f, 20.0f, theme::RED}));
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const SideLine& line = lines[3 + i];
    EXPECT_EQ(line.text, editor_view::rule_text(game.texts, rules[i]));
    // The verdict at 172.5 has size 20, so the first rule sits 30 lower at 202.5; each rule has
    // size 15 and adds 22.5.
    EXPECT_FLOAT_EQ(line.y, 202.5f + 22.5f * static_cast<float>(i));
    EXPECT_EQ(line.size, 15.0f);
    EXPECT_EQ(line.color, theme::RED);
  }
}

// ---- the screen on a recording canvas ----

struct Screen {
  std::vector<Drawn> draws;
  // Runs parallel to draws: bounds[i] belongs to draws[i], which bounds_of relies on.
  std::vector<plenvas::Bounds> bounds;
  std::vector<recorded::TextRun> texts;

  // Renders the game once and copies the records into the members, as the canvas ends with the
  // constructor. Changes to the game after this don't show; edit first, then build the Screen.
  explicit Screen(Game& game) {
    RecordingCanvas canvas = recorded::recording_canvas();
    editor_view::render_editor_view(editor_picture(game), canvas, game.fonts);
    draws = recorded::drawn(canvas);
    bounds = recorded::drawn_bounds(canvas);
    texts = recorded::drawn_texts(canvas);
  }

  // Keeps the drawing order, so index 0 of the result is the first matching draw.
  std::vector<plenvas::Bounds> bounds_of(const Drawn& draw) const {
    std::vector<plenvas::Bounds> out;
    for (std::size_t i = 0; i < draws.size(); ++i) {
      if (draws[i] == draw) out.push_back(bounds[i]);
    }
    return out;
  }
  // Tells dots from other draws of the same colour by their width alone. Recorded bounds reach
  // half a unit further on each side, so radius 7 is looked for as 15 wide, give or take 0.3.
  std::vector<plenvas::Bounds> dots(const Drawn& draw, float radius) const {
    std::vector<plenvas::Bounds> out;
    for (const plenvas::Bounds& b : bounds_of(draw)) {
      if (std::fabs(b.maxx - b.minx - (2.0f * radius + 1.0f)) < 0.3f) out.push_back(b);
    }
    return out;
  }
};

float centre_x(const plenvas::Bounds& b) { return (b.minx + b.maxx) / 2.0f; }
float centre_y(const plenvas::Bounds& b) { return (b.miny + b.maxy) / 2.0f; }

TEST_F(EditorView, TheStarterCourseOnTheMap) {
  std::optional<Game> slot;
  Game& game = editing(slot);
  game.editor->editor.selected = 2;
  game.editor->editor.plan.segments[2].width = 5;
  const Screen screen(game);

  // Two panels with their accent strips.
  const auto panels = screen.bounds_of(recorded::fill_of(theme::PANEL));
  ASSERT_EQ(panels.size(), 2u);
  // The rectangle is x, y, width and height: 40 + 820 / 2 = 450 and 90 + 560 / 2 = 370, the point
  // the map is centred on.
  EXPECT_TRUE(recorded::spans(panels[0], {40, 90, 820, 560}, 1.0f));
  EXPECT_TRUE(recorded::spans(panels[1], {880, 90, 360, 560}, 1.0f));
  EXPECT_EQ(screen.bounds_of(recorded::fill_of(theme::ACCENT)).size(), 2u);

  // Eight roads, the selected one in the accent colour; the first straight runs from the left,
  // 48 units wide at width 4.
  const auto grey = screen.bounds_of(recorded::stroke(82, 84, 97));
  const auto selected = screen.bounds_of(stroke_of(theme::ACCENT));
  // Seven grey and one accent make eight, so the selected road is not also drawn in grey
  // underneath.
  ASSERT_EQ(grey.size(), 7u);
  ASSERT_EQ(selected.size(), 1u);
  // The first straight is horizontal, so its height on the screen is the stroke width.
  EXPECT_NEAR(grey[0].maxy - grey[0].miny, 48.0f + 1.0f, 0.5f);
  // The course spans 40 tiles each way at 12 units a tile, centred on (450, 370): the selected
  // straight runs down the right side at x 690, 60 units wide at width 5.
  EXPECT_NEAR(selected[0].minx, 690.0f - 30.0f - 0.5f, 1.0f);
  // The right side lies 20 tiles from the centre, 450 + 20 * 12 = 690, and half of the 60 wide
  // stroke is 30.
  EXPECT_NEAR(selected[0].maxx, 690.0f + 30.0f + 0.5f, 1.0f);

  // The start dot where the first straight begins, 10 tiles right of the left side on the top
  // side; the loop closes, so no red line.
  const auto start = screen.dots(recorded::fill_of(theme::TEXT), 7.0f);
  ASSERT_EQ(start.size(), 1u);
  // The left side is at 450 - 240 = 210, and 10 tiles further right is 330; the top side is at 370
  // - 240 = 130.
  EXPECT_NEAR(centre_x(start[0]), 330.0f, 1.0f);
  EXPECT_NEAR(centre_y(start[0]), 130.0f, 1.0f);
  EXPECT_TRUE(screen.bounds_of(stroke_of(theme::RED)).empty());
}

TEST_F(EditorView, AnOpenLoopDrawsTheRedLineBackToItsStartAndItemsAsDots) {
  std::optional<Game> slot;
  Game& game = editing(slot);
  auto& segments = game.editor->editor.plan.segments;
  segments.pop_back();  // the last curve: the loop ends 10 tiles short in both directions
  // One item of each kind, so each item colour must give exactly one dot below.
  segments[0].items = {{ItemKind::Boost, 10, 0}, {ItemKind::Puddle, 5, 2}};
  const Screen screen(game);

  const auto gap = screen.bounds_of(stroke_of(theme::RED));
  ASSERT_EQ(gap.size(), 1u);
  const auto start = screen.dots(recorded::fill_of(theme::TEXT), 7.0f);
  ASSERT_EQ(start.size(), 1u);
  // The map is that of the closed square (the last straight still reaches the corners), so the
  // line runs from the end at (210, 250) up to the start dot at (330, 130).
  EXPECT_NEAR(gap[0].maxx, centre_x(start[0]), 2.0f);
  EXPECT_NEAR(gap[0].miny, centre_y(start[0]), 2.0f);
  // The removed curve had radius 10, or 120 units: the end lies 120 left of the start dot and 120
  // below it, at 330 - 120 = 210 and 130 + 120 = 250.
  EXPECT_NEAR(gap[0].minx, 210.0f, 2.0f);
  EXPECT_NEAR(gap[0].maxy, 250.0f, 2.0f);

  EXPECT_EQ(screen.dots(recorded::fill_of(editor_view::item_color(ItemKind::Boost)), 5.0f).size(), 1u);
  EXPECT_EQ(screen.dots(recorded::fill_of(editor_view::item_color(ItemKind::Puddle)), 5.0f).size(), 1u);
}

TEST_F(EditorView, AnEmptyPlanShowsOnlyTheStartInThePanelCentre) {
  std::optional<Game> slot;
  Game& game = editing(slot);
  game.editor->editor.plan.segments.clear();
  const Screen screen(game);
  EXPECT_TRUE(screen.bounds_of(recorded::stroke(82, 84, 97)).empty());
  EXPECT_TRUE(screen.bounds_of(stroke_of(theme::ACCENT)).empty());
  const auto start = screen.dots(recorded::fill_of(theme::TEXT), 7.0f);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NEAR(centre_x(start[0]), 450.0f, 0.5f);
  EXPECT_NEAR(centre_y(start[0]), 370.0f, 0.5f);
}

TEST_F(EditorView, TitleSideLinesAndKeyHelpWhereverTheSidePanelEnds) {
  // The second round adds lines to the panel, for the missing turn, the broken rules and the
  // failed save, while the help lines must stay at the same heights.
  for (const bool crowded : {false, true}) {
    std::optional<Game> slot;
    Game& game = editing(slot);
    if (crowded) {
      game.editor->editor.plan.segments.pop_back();
      game.editor->message = EditorState::Message::SaveFailed;
    }
    const Screen screen(game);
    const std::vector<SideLine> lines = editor_view::side_lines(*game.editor, game.texts);
    // The title, the side lines, then the two help lines, each one run of glyphs.
    ASSERT_EQ(screen.texts.size(), 1 + lines.size() + 2) << crowded;
    EXPECT_EQ(screen.texts[0].color, recorded::text_of(theme::TEXT));
    EXPECT_NEAR(screen.texts[0].bounds.minx, 40.0f, 4.0f);
    EXPECT_NEAR(screen.texts[0].centre_y(), 50.0f, 6.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const recorded::TextRun& run = screen.texts[1 + i];
      EXPECT_EQ(run.color, recorded::text_of(lines[i].color)) << lines[i].text;
      // The side panel spans 880 to 1240, and its text keeps 20 units clear on both sides.
      EXPECT_NEAR(run.bounds.minx, 900.0f, 3.0f) << lines[i].text;
      EXPECT_LE(run.bounds.maxx, 1220.0f) << lines[i].text;
      EXPECT_NEAR(run.centre_y(), lines[i].y, 5.0f) << lines[i].text;
    }
    // The title takes index 0 and the last side line index lines.size(), so the help lines follow
    // at lines.size() + 1 and + 2. Their centre 640 is midway between the outer panel edges, 40
    // and 1240.
    for (const auto& [k, y] : {std::pair<std::size_t, float>{1, 676.0f}, {2, 700.0f}}) {
      const recorded::TextRun& help = screen.texts[lines.size() + k];
      EXPECT_EQ(help.color, recorded::text_of(theme::DIM));
      EXPECT_NEAR(help.centre_x(), 640.0f, 2.0f);
      EXPECT_NEAR(help.centre_y(), y, 4.0f);
    }
  }
}

}  // namespace
}  // namespace rallox::game
