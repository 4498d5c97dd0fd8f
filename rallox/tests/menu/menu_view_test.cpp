// What the menu pictures are made of, worked out without drawing: the slide and fade of a page
// coming in, the shade under the overlays, the help line and the online status, the row parts
// (choice arrows, caret, slider), the track miniature's grid and the card's best time, and the
// results page's best lap and cup table.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "app/game.hpp"
#include "game_fixture.hpp"
#include "menu/menu.hpp"
#include "menu/page_blocks.hpp"
#include "menu/view.hpp"
#include "race/flow.hpp"
#include "race_harness.hpp"

namespace rallox::game::ui {
namespace {

using menu::Entry;
using page_blocks::MiniatureGrid;
using plenvas::Rect;
using rallox_profile::ModeKind;

// Tolerance for small values. Positions in the hundreds are compared to 1e-3 instead, since
// neighbouring floats near 870 are already about 6e-5 apart.
constexpr float near = 1e-4f;

TEST(PageMotion, ANewPageSlidesInFromTheRightAndABroughtBackOneFromTheLeftWhileFadingIn) {
  struct Case {
    bool pop;
    float elapsed;
    float dx;
    float alpha;
  };
  // The motion lasts 0.22 s and eases out with the cube of the time left: at half time 0.5 cubed
  // is 0.125, so 70 × 0.125 = 8.75 units remain and the alpha is 0.875. The 0.05 is a floor under
  // the alpha and not an offset added to it, or half time would give more than 0.875.
  const Case cases[] = {
      {false, 0.0f, 70.0f, 0.05f},    // the first frame is faint but there
      {false, 0.11f, 8.75f, 0.875f},  // half the time: seven eighths of the way
      {true, 0.11f, -8.75f, 0.875f}, {false, 0.22f, 0.0f, 1.0f},
      {true, 3.0f, 0.0f, 1.0f},      {false, -1.0f, 70.0f, 0.05f},  // a clock behind the change counts as its start
  };
  for (const Case& c : cases) {
    stack::Stack stack;
    // The changes are stamped at 10 s and not at 0, so the case with -1 elapsed can ask for a
    // clock of 9 s, earlier than the change.
    stack.push(Page::Play, 0, 10.0f);
    if (c.pop) {
      // A pop needs a page above Play to remove. Both changes carry the same time, so the elapsed
      // time counts from the return in any case.
      stack.push(Page::Settings, 0, 10.0f);
      ASSERT_TRUE(stack.pop(10.0f));
    }
    const view::PageMotion motion = view::page_motion(stack.transition(10.0f + c.elapsed));
    EXPECT_NEAR(motion.dx, c.dx, near) << c.pop << " " << c.elapsed;
    EXPECT_NEAR(motion.alpha, c.alpha, near) << c.pop << " " << c.elapsed;
  }
}

TEST(PageMotion, TheOverlayShadeEasesInAndStaysLighterUnderTheResults) {
  struct Case {
    Page page;
    float progress;
    float black_alpha;  // the shade's 0.55 of the strength
  };
  // Strength is 0.6, or 0.35 under the results, times the progress, which counts as at least 0.4.
  // That is why progress 0 and 0.4 give the same 0.132 = 0.6 × 0.4 × 0.55, while 0.875 gives 0.6 ×
  // 0.875 × 0.55 = 0.28875.
  const Case cases[] = {
      {Page::Pause, 1.0f, 0.33f},    {Page::Results, 1.0f, 0.1925f}, {Page::Pause, 0.0f, 0.132f},
      {Page::Results, 0.0f, 0.077f}, {Page::Pause, 0.4f, 0.132f},    {Page::Pause, 0.875f, 0.28875f},
      {Page::Settings, 1.0f, 0.33f},  // a settings page opened from the pause page
  };
  for (const Case& c : cases) {
    // `overlay_shade` returns the strength alone; the factor 0.55 turns it into the alpha of the
    // black that is finally drawn.
    EXPECT_NEAR(view::overlay_shade(c.page, c.progress) * 0.55f, c.black_alpha, near)
        << static_cast<int>(c.page) << " " << c.progress;
  }
}

TEST(HelpLine, TheFirstRuleThatAppliesChoosesTheText) {
  struct Case {
    std::string what;
    Page page;
    bool history_empty;
    std::optional<Entry> selected;
    std::size_t text;
  };
  // The cases pin down which rule wins. The seats page decides before the selected setting does,
  // whereas on the settings and leaderboard pages the entry decides, so Back or a page link there
  // gets the plain select help. The scrolling pages need no selected entry at all. An empty
  // history matters for the main page and not for pause, which gets the select help despite it.
  const std::vector<Case> cases = {
      {"main page at the bottom of the history", Page::Main, true, Entry::Page{Page::Play}, text::help_main},
      {"main page over other pages", Page::Main, false, Entry::Page{Page::Play}, text::help_select},
      {"track cards", Page::Tracks, false, Entry::Track{3}, text::help_tracks},
      {"seats before the selected setting", Page::Players, false, Entry::Setting{SettingId::Bots}, text::help_seats},
      {"a setting", Page::Settings, false, Entry::Setting{SettingId::MusicVolume}, text::help_change},
      {"reset progress on the settings page", Page::Settings, false, Entry::Page{Page::ResetConfirm},
       text::help_select},
      {"a leaderboard filter", Page::Leaderboard, false, Entry::Board{menu::BoardField::Car}, text::help_change},
      {"the leaderboard's Back", Page::Leaderboard, false, Entry::Back{}, text::help_select},
      {"a text field", Page::Online, false, Entry::Field{menu::FieldId::Room}, text::help_text_field},
      {"connect", Page::Online, false, Entry::Connect{}, text::help_select},
      {"controls", Page::Controls, false, Entry::Back{}, text::help_scroll},
      {"credits", Page::Credits, false, Entry::Back{}, text::help_scroll},
      {"records without a selected entry", Page::Records, false, std::nullopt, text::help_scroll},
      {"achievements", Page::Achievements, false, Entry::Back{}, text::help_scroll},
      {"a confirmation", Page::QuitConfirm, false, Entry::Quit{}, text::help_select},
      {"pause", Page::Pause, true, Entry::Resume{}, text::help_select},
      {"a setting from the pause page", Page::Settings, false, Entry::Setting{SettingId::Language}, text::help_change},
  };
  for (const Case& c : cases) EXPECT_EQ(view::help_text(c.page, c.history_empty, c.selected), c.text) << c.what;
}

TEST(StatusLine, ConnectingCountsDotsEveryHalfSecondAndAFailureSaysWhy) {
  const Texts& english = texts_of(rallox_logic::Language::English);
  ConnectStatus status;
  // A status that was never set yields no line, so nothing is drawn until a connection is
  // attempted.
  EXPECT_FALSE(view::status_line(status, english, 3.0f));

  status.value = ConnectStatus::Connecting{10.0f};
  struct Case {
    float time;
    std::string text;
  };
  // Dots are one plus the number of whole half seconds since the start, modulo 3. At 11.5 three
  // have passed, 3 % 3 = 0, and a single dot shows again; at 12.25 there are four, 4 % 3 = 1,
  // hence two dots. The 10.49 and 10.5 pair marks the step itself.
  const Case cases[] = {{10.0f, "Connecting."},   {10.49f, "Connecting."}, {10.5f, "Connecting.."},
                        {11.0f, "Connecting..."}, {11.5f, "Connecting."},  {12.25f, "Connecting.."}};
  for (const Case& c : cases) {
    const auto line = view::status_line(status, english, c.time);
    // Stops here when there is no line, because the checks below dereference it.
    ASSERT_TRUE(line) << c.time;
    EXPECT_EQ(line->text, c.text) << c.time;
    EXPECT_EQ(line->color, theme::BLUE);
  }

  status.value = ConnectStatus::Failed{"no answer from the server"};
  const auto failed = view::status_line(status, english, 3.0f);
  ASSERT_TRUE(failed);
  // The reason carried by the failure is appended to the translated prefix, so the player sees it
  // word for word.
  EXPECT_EQ(failed->text, "Connection failed: no answer from the server");
  EXPECT_EQ(failed->color, theme::RED);
}

TEST(Rows, ChoiceArrowsCaretAndSlider) {
  // The arrows are part of the returned text, with two spaces on either side of the value. Without
  // selection the value comes back unchanged.
  EXPECT_EQ(view::choice_value("Hard", true), "◀  Hard  ▶");
  EXPECT_EQ(view::choice_value("Hard", false), "Hard");

  // The caret shows for the middle 0.6 s of every 1.2 s, only in the selected field.
  struct Blink {
    float time;
    bool selected;
    bool shown;
  };
  // The caret turns on at 0.3 s and off at 0.9 s. The samples lie 0.01 to either side of these
  // edges, so rounding can't decide them. 1.51 is 0.31 into the second period and shows again, and
  // the last entry proves that an unselected field stays without a caret even at 0.6 s.
  const Blink blinks[] = {{0.0f, true, false}, {0.29f, true, false}, {0.31f, true, true}, {0.6f, true, true},
                          {0.89f, true, true}, {0.91f, true, false}, {1.51f, true, true}, {0.6f, false, false}};
  for (const Blink& b : blinks) {
    EXPECT_EQ(view::caret_shown(b.selected, theme::pulse(b.time)), b.shown) << b.time << " " << b.selected;
  }

  // A row 640 wide has a track of 204.8 ending 90 before the row's right edge.
  const Rect row{320, 100, 640, 46};
  struct Knob {
    float fraction;
    float x;
  };
  // The knob stands at 665.2 + fraction × 204.8, so one half gives 767.6. Fractions outside 0 to 1
  // are held at the ends: 1.7 stays at 870 and -0.3 at 665.2, which keeps the knob on its track.
  const Knob knobs[] = {{0.0f, 665.2f}, {0.5f, 767.6f}, {1.0f, 870.0f}, {1.7f, 870.0f}, {-0.3f, 665.2f}};
  for (const Knob& k : knobs) {
    const view::SliderParts slider = view::slider_parts(row, k.fraction);
    EXPECT_NEAR(slider.track.x, 665.2f, 1e-3f);
    // The track is 8 high and centred on the row less its 6 unit gap: the middle is at 123, so it
    // starts at 119.
    EXPECT_NEAR(slider.track.y, 119.0f, near);
    EXPECT_NEAR(slider.track.w, 204.8f, 1e-3f);
    EXPECT_NEAR(slider.track.h, 8.0f, near);
    EXPECT_NEAR(slider.knob_x, k.x, 1e-3f) << k.fraction;
  }
}

TEST(Rows, OnlyTheQuittingLeavingAndResettingEntriesOfTheConfirmationsAreDestructive) {
  struct Case {
    Page page;
    Entry entry;
    bool destructive;
  };
  // Page and entry decide together. Quit is marked on its confirmation page but not on the main
  // page, and Back stays ordinary on the confirmations, so neither half of the pair would be
  // enough alone.
  const Case cases[] = {
      {Page::QuitConfirm, Entry::Quit{}, true},
      {Page::QuitConfirm, Entry::Back{}, false},
      {Page::AbandonCupConfirm, Entry::Leave{}, true},
      {Page::LeaveRaceConfirm, Entry::Leave{}, true},
      {Page::ResetConfirm, Entry::ResetProgress{}, true},
      {Page::ResetConfirm, Entry::Back{}, false},
      {Page::Main, Entry::Quit{}, false},  // the main page's Quit is an ordinary button
      {Page::Pause, Entry::LeaveRace{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view::is_destructive(c.page, c.entry), c.destructive) << static_cast<int>(c.page);
  }
}

TEST(TrackCards, TheMiniatureFitsTheCourseIntoTheCardCentred) {
  struct Case {
    std::size_t columns;
    std::size_t rows;
    MiniatureGrid grid;
  };
  const Rect card{204, 200, 200, 112};
  // The tile is the smaller of 200 / columns and 112 / rows, and the square drawn for it is that
  // size rounded up. For 40 by 40 this gives min(5, 2.8) = 2.8 and squares of 3; the course is 112
  // wide, so (200 - 112) / 2 = 44 puts it at 248. For 100 by 50 the tile is min(2, 2.24) = 2, the
  // course is 100 high and starts 6 lower, at 206.
  const Case cases[] = {
      // Square squares of 3 over tiles 2.8 apart, 112 wide, centred across.
      {40, 40, {2.8f, 3.0f, {248.0f, 200.0f}}},
      // Wider than the card: the width decides, centred down.
      {100, 50, {2.0f, 2.0f, {204.0f, 206.0f}}},
      {25, 14, {8.0f, 8.0f, {204.0f, 200.0f}}},
      {1, 1, {112.0f, 112.0f, {248.0f, 200.0f}}},
  };
  for (const Case& c : cases) {
    const std::optional<MiniatureGrid> grid = page_blocks::miniature_grid(card, c.columns, c.rows);
    ASSERT_TRUE(grid) << c.columns << "×" << c.rows;
    EXPECT_NEAR(grid->tile, c.grid.tile, near) << c.columns << "×" << c.rows;
    // The side is a whole number and compared exactly, while the tile and the origin may carry
    // rounding.
    EXPECT_EQ(grid->side, c.grid.side) << c.columns << "×" << c.rows;
    EXPECT_NEAR(grid->origin[0], c.grid.origin[0], 1e-3f) << c.columns << "×" << c.rows;
    EXPECT_NEAR(grid->origin[1], c.grid.origin[1], 1e-3f) << c.columns << "×" << c.rows;
    // Squares may overlap their neighbours by less than one unit: enough to leave no gaps between
    // tiles of fractional size.
    EXPECT_LT(grid->side - grid->tile, 1.0f);
  }
  // Without columns or rows there is no tile size to divide out, so the result is empty and not a
  // grid of infinite tiles.
  EXPECT_FALSE(page_blocks::miniature_grid(card, 0, 20));
  EXPECT_FALSE(page_blocks::miniature_grid(card, 20, 0));
}

// The miniature's tiles of each ground are joined into outlines with a corner only where they
// turn, each corner knowing whether the tiles' wider squares push it right or down.
TEST(TrackCards, MiniatureTilesJoinIntoOutlinesOfOneGround) {
  using page_blocks::MiniatureCorner;
  struct Case {
    const char* name;
    std::size_t columns;
    std::vector<std::uint8_t> grounds;
    std::vector<std::size_t> corners;  // of each outline, in order
  };
  // Ground 0 is grass and gets no outline. A ring yields two, its outer edge and the edge of its
  // hole, and tiles that meet only at a corner stay two squares of 4 instead of one shape of 8.
  // Different grounds are never joined, even where they share an edge.
  const std::vector<Case> cases = {
      {"a road across", 4, {1, 1, 1, 1}, {4}},
      {"an L", 3, {1, 0, 0, 1, 1, 1}, {6}},
      {"a ring around grass", 3, {1, 1, 1, 1, 0, 1, 1, 1, 1}, {4, 4}},
      {"grounds side by side", 3, {1, 2, 2, 1, 2, 2}, {4, 4}},
      {"tiles touching at a corner", 2, {1, 0, 0, 1}, {4, 4}},
      {"grass only", 2, {0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    // The number of rows follows from the length of the list, so each case must fill its last row
    // completely.
    const auto outlines = page_blocks::miniature_outlines(c.grounds, c.columns, c.grounds.size() / c.columns);
    std::vector<std::size_t> corners;
    for (const auto& outline : outlines) corners.push_back(outline.corners.size());
    std::ranges::sort(corners);
    EXPECT_EQ(corners, c.corners) << c.name;
  }
  // One tile: its right and bottom sides reach further.
  const auto one = page_blocks::miniature_outlines(std::vector<std::uint8_t>{3}, 1, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].ground, 3);
  std::vector<MiniatureCorner> corners = one[0].corners;
  // An outline may start at any of its corners, so they are put in reading order, row before
  // column, to make the comparison independent of where the walk began.
  std::ranges::sort(corners, {}, [](const MiniatureCorner& m) { return std::pair(m.row, m.column); });
  // The first two numbers are column and row, the flags whether the corner is pushed right and
  // down. The top left corner stays put, the top right one moves right, the bottom left one down
  // and the bottom right one both ways, which makes the outline cover the wider square.
  EXPECT_EQ(corners, (std::vector<MiniatureCorner>{
                         {0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}}));

  // A course-like field: each outline's ground is that of the tiles inside it, and grass is in none.
  const std::size_t columns = 23;
  const std::size_t rows = 17;
  std::vector<std::uint8_t> grounds(columns * rows);
  // A repeatable pattern of all four grounds: runs of three equal tiles, shifted by one more
  // ground after each 50. Tile 7 gets 7 / 3 + 7 / 50 = 2, tile 150 gets (50 + 3) % 4 = 1. As 23 is
  // not a multiple of 3, the runs are staggered from row to row and the outlines turn often.
  for (std::size_t i = 0; i < grounds.size(); ++i) grounds[i] = static_cast<std::uint8_t>((i / 3 + i / 50) % 4);
  const auto outlines = page_blocks::miniature_outlines(grounds, columns, rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t col = 0; col < columns; ++col) {
      // Tile centres lie at halves and outline corners at whole numbers, so a tested point never
      // falls on an edge.
      const double x = static_cast<double>(col) + 0.5;
      const double y = static_cast<double>(r) + 0.5;
      int inside = 0;
      std::uint8_t ground = 0;
      for (const auto& outline : outlines) {
        // The winding number of this outline around the tile's centre: 0 means the centre is
        // outside it.
        int w = 0;
        const auto& p = outline.corners;
        for (std::size_t k = 0; k < p.size(); ++k) {
          const MiniatureCorner& a = p[k];
          // The last corner is joined back to the first, which closes the outline.
          const MiniatureCorner& b = p[(k + 1) % p.size()];
          const double ax = a.column, ay = a.row, bx = b.column, by = b.row;
          // The sign tells on which side of the edge from a to b the point lies. An edge crossing
          // the point's height in one direction adds one and in the other takes one away, counted
          // only when the point is on the matching side, so edges on its far side don't
          // contribute.
          const double side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
          if (ay <= y && by > y && side > 0) ++w;
          if (ay > y && by <= y && side < 0) --w;
        }
        if (w != 0) {
          // Windings are summed over all the outlines. The outline of a hole has to run against
          // the outer one, so that the two cancel to 0 for a tile inside the hole.
          inside += w;
          ground = outline.ground;
        }
      }
      const std::uint8_t expected = grounds[r * columns + col];
      // A sum of 0 stands for grass, so a grass tile that an outline wrongly encloses fails here
      // just like a road tile left out.
      EXPECT_EQ(inside != 0 ? ground : 0, expected) << "tile " << col << ", " << r;
    }
  }
}

TEST(CupTable, StandsBesideTheResultsPanelWhenItFits) {
  struct Case {
    Rect panel;
    std::size_t drivers;
    std::optional<Rect> table;
  };
  // The table stands 16 right of the panel, 230 wide and 86 + 26 per driver high: six drivers give
  // 242, none give 86. In the third case 384 + 640 + 16 = 1040 and the right edge is 1270, the
  // last position that fits; moving the panel by 1 makes it 1271 and the table is dropped.
  const Case cases[] = {
      {{360, 80, 560, 500}, 6, Rect{936, 80, 230, 242}},
      {{360, 80, 560, 500}, 0, Rect{936, 80, 230, 86}},
      {{384, 10, 640, 700}, 8, Rect{1040, 10, 230, 294}},  // ends exactly at 1270
      {{385, 10, 640, 700}, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Rect> table = page_blocks::cup_table_rect(c.panel, c.drivers);
    ASSERT_EQ(table.has_value(), c.table.has_value()) << c.panel.x;
    // Both sides are empty here, as the line above has established, so there is no rectangle to
    // compare.
    if (!table) continue;
    EXPECT_EQ(*table, *c.table) << c.panel.x;
  }
}

TEST(CupTable, DriversByPointsMostFirstTiesInDriverOrder) {
  struct Case {
    std::vector<std::uint32_t> points;
    std::vector<std::size_t> order;
  };
  // In the first case drivers 1 and 3 both have 10 points and keep their own order ahead of driver
  // 2 with 7. A list without drivers gives an empty order.
  const Case cases[] = {
      {{3, 10, 7, 10, 0}, {1, 3, 2, 0, 4}},
      {{5, 5, 5}, {0, 1, 2}},
      {{0, 0, 1, 0}, {2, 0, 1, 3}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(page_blocks::cup_order(c.points), c.order);

  Championship cup;
  cup.tracks = {0, 3, 6, 9};
  // Rounds count from 0, so with four tracks round 3 is the last, and the cup is decided there and
  // not at round 2.
  const std::pair<std::size_t, bool> rounds[] = {{0, false}, {2, false}, {3, true}};
  for (const auto& [round, decided] : rounds) {
    cup.round = round;
    EXPECT_EQ(page_blocks::cup_decided(cup), decided) << round;
  }
}

using PageBlocks = GameFixture;

TEST_F(PageBlocks, CardsFindTheirCourseAndShowTheBestTimeOfTheDirectionChosen) {
  Game game;
  game.courses.custom.push_back(harness::custom_course("Backyard"));
  // A reversed course keeps its records 12 places further on, so 2 + 12 is track 2 driven
  // backwards. The second index differs between these entries on purpose: the card is expected to
  // find its time whichever one it was stored under.
  game.profile.records.update(2, 0, 61.5f);
  game.profile.records.update(2 + 12, 1, 70.25f);
  game.profile.records.update(5, 3, 44.0f);

  // Addresses are compared, so the card must refer to the course in the game's own list and not to
  // a copy. Indices from 12 on continue into the custom courses, and 13 is past the single one
  // added, which gives a null pointer.
  EXPECT_EQ(page_blocks::card_track(game.courses, game.options.mode, 2), &game.courses.tracks[2]);
  EXPECT_EQ(page_blocks::card_track(game.courses, game.options.mode, 12), &game.courses.custom[0].track);
  EXPECT_EQ(page_blocks::card_track(game.courses, game.options.mode, 13), nullptr);
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 2), 61.5f);
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 5), 44.0f);
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 0), std::nullopt);
  // Card 12 is the custom course and shows no time. Index 12 in the records means track 0
  // reversed, so the card number can't be used to look one up there.
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 12), std::nullopt);

  game.options.reversed = true;
  // The same card now reads the entry at 14. Track 5 was driven forwards only and therefore has no
  // time to show in this direction.
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 2), 70.25f);
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 5), std::nullopt);

  // The derby's cards are the arenas, with no times and no custom courses.
  game.options.reversed = false;
  game.options.mode = ModeKind::Derby;
  EXPECT_EQ(page_blocks::card_track(game.courses, game.options.mode, 2), &game.courses.arenas[2]);
  EXPECT_EQ(page_blocks::card_track(game.courses, game.options.mode, 12), nullptr);
  // Track 2 does have a stored forward time, so the empty result comes from the mode alone.
  EXPECT_EQ(page_blocks::card_best_time(game.profile.records, game.options, 2), std::nullopt);

  // The two ends of the pulse: the glow around the selected card varies between 3 and 5 units.
  EXPECT_EQ(page_blocks::card_glow(0.0f), 3.0f);
  EXPECT_EQ(page_blocks::card_glow(1.0f), 5.0f);
}

TEST_F(PageBlocks, TheBestLapIsThePeoplesFastestNotTheComputerDrivers) {
  Game game;
  EXPECT_EQ(page_blocks::best_human_lap(game.race, game.seats.lobby.slots.size()), std::nullopt) << "no race";
  harness::join(game, {player::InputSource::wasd(), player::InputSource::arrows()});
  game.options.bots = 2;
  start_race(game);
  ASSERT_TRUE(game.race.state);
  // Two people and two computer drivers, with the people first in the list. The lap times set
  // below depend on this order.
  ASSERT_EQ(game.race.state->players.size(), 4u);
  EXPECT_EQ(page_blocks::best_human_lap(game.race, game.seats.lobby.slots.size()), std::nullopt) << "no lap yet";

  // The people's fastest is 48.25, the second lap of the first player. The computer driver's 30.0
  // is quicker and would win if its laps were not left out.
  game.race.state->players[0].lap_times = {50.5f, 48.25f};
  game.race.state->players[1].lap_times = {49.0f};
  game.race.state->players[2].lap_times = {30.0f};  // a computer driver
  EXPECT_EQ(page_blocks::best_human_lap(game.race, game.seats.lobby.slots.size()), 48.25f);
  // Now the fastest lap is the other player's and comes before a slower one, so neither the first
  // player nor the latest lap may be favoured.
  game.race.state->players[1].lap_times = {47.0f, 52.0f};
  EXPECT_EQ(page_blocks::best_human_lap(game.race, game.seats.lobby.slots.size()), 47.0f);
}

TEST(Standings, EightLinesFortyApartBelowTheTitle) {
  const layout::PageLayout page = layout::layout(layout::LayoutKind::Results, 8, 2, 0);
  EXPECT_EQ(page_blocks::standings_line_y(page, 0), page.content_top + 36.0f);
  EXPECT_EQ(page_blocks::standings_line_y(page, 7), page.content_top + 316.0f);
  // The best lap's line sits below the last entry's box, inside the block.
  EXPECT_LT(page_blocks::standings_line_y(page, 7) + 17.0f, page_blocks::standings_line_y(page, 8) - 8.0f);
  EXPECT_LT(page_blocks::standings_line_y(page, 8) - 8.0f, page.content_top + page.block_height);
}

}  // namespace
}  // namespace rallox::game::ui
