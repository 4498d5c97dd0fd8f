// What the menu pages draw, read back from a canvas that only records: the rows by their style,
// the page sliding in, the scroll hints, the online status and the help line, the track and seat
// cards, the results standings and the cup table beside them, and the shade under the pause and
// results pages.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/fonts.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "game_fixture.hpp"
#include "look/canvas.hpp"
#include "look/theme.hpp"
#include "menu/menu.hpp"
#include "menu/page_blocks.hpp"
#include "menu/view.hpp"
#include "race/flow.hpp"
#include "race/queries.hpp"
#include "race_harness.hpp"
#include "recorded_draws.hpp"

namespace rallox::game::ui {
namespace {

using plenvas::Color;
using plenvas::Rect;
using rallox_profile::ModeKind;
using recorded::fill_of;
using recorded::fringe;
using recorded::glyph_runs;
using recorded::GlyphRun;
using recorded::Recording;
using recorded::recording_canvas;
using recorded::stroke_of;

using MenuDrawing = GameFixture;

// Channels run from 0 to 255 in the course data and from 0 to 1 on the canvas, so 255 becomes 1.0.
// Alpha is fixed at 1, because recorded fills are matched with their colour and the card grounds
// are expected opaque.
Color rgb(rallox_logic::Rgb c) { return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f}; }

// The margin goes on both sides, so the size grows by twice `by`: a card 200 wide with a glow of 3
// becomes 206 wide and starts 3 further left.
Rect grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.w + 2.0f * by, r.h + 2.0f * by}; }

// The page opened over the main page the way confirming its entry opens it, `after` seconds ago.
void open(Game& game, Page page, float after = 1.0f) {
  // The selection is worked out while the old page is still on top, and the push is stamped with
  // the present clock. Moving the clock afterwards makes `after` the age of the page: the default
  // of 1 s lies past the 0.22 s slide, so the page stands still at its layout position.
  game.menu.stack.push(page, menu::initial_selection(menu_view(game), page), game.time);
  game.time += after;
}

// The pause or results page alone over the race, as the race hands over to it, a while ago.
void show_overlay(Game& game, Scene scene, Page page) {
  game.scene = scene;
  // A fresh stack drops the history, so the overlay page is at the bottom with nothing to go back
  // to. The change is stamped before the clock moves on by a second, which lets the shade and the
  // slide reach their final values before anything is drawn.
  game.menu.stack = stack::Stack{};
  game.menu.stack.page = page;
  game.menu.stack.selection = menu::initial_selection(menu_view(game), page);
  game.menu.stack.changed_at = game.time;
  game.menu.overlay_page = page;
  game.time += 1.0f;
}

// How many fills of any colour cover the rectangle, give or take the fringe.
std::size_t fills_over(const Recording& r, const Rect& rect) {
  // Relies on `bounds[i]` belonging to `draws[i]`. All four edges have to agree within the fringe,
  // so a fill that merely overlaps the rectangle or lies inside it isn't counted. Colour is left
  // out, which lets a page be found while it is still fading in.
  std::size_t n = 0;
  for (std::size_t i = 0; i < r.draws.size(); ++i) {
    const plenvas::Bounds& b = r.bounds[i];
    if (r.draws[i].kind == 'F' && std::fabs(b.minx - rect.x) <= fringe && std::fabs(b.miny - rect.y) <= fringe &&
        std::fabs(b.maxx - (rect.x + rect.w)) <= fringe && std::fabs(b.maxy - (rect.y + rect.h)) <= fringe) {
      ++n;
    }
  }
  return n;
}

// The glyph runs in a colour whose centre lies within `reach` of the point.
std::size_t runs_near(const std::vector<GlyphRun>& runs, Color color, float x, float y, float reach) {
  // The wanted colour goes through `fill_of` so that it has the same form as the recorded one and
  // can be compared exactly. Alpha is not compared. The reach applies to x and y separately, so
  // the area searched is a square and not a circle.
  const recorded::Drawn wanted = fill_of(color);
  std::size_t n = 0;
  for (const GlyphRun& run : runs) {
    const bool same = run.color.r == wanted.r && run.color.g == wanted.g && run.color.b == wanted.b;
    if (same && std::fabs(run.centre_x() - x) <= reach && std::fabs(run.centre_y() - y) <= reach) ++n;
  }
  return n;
}

// ---- rows ----

struct RowCase {
  // One row drawn once and one kind of draw looked for in it. A `where` of zero width means the
  // draw may be anywhere, and a `count` of 0 states that the row must not draw it at all.
  std::string what;
  Row row;
  bool selected;
  bool destructive;
  recorded::Drawn draw;
  Rect where;
  std::size_t count;
};

TEST_F(MenuDrawing, EachRowStyleDrawsItsOwnParts) {
  Game game;
  RecordingCanvas fonts_canvas = recording_canvas();
  const std::optional<theme::FontPair> fonts = rallox::fonts::ensure_loaded(game.fonts, fonts_canvas);
  ASSERT_TRUE(fonts);

  // A row 640 wide at (320, 100), 46 high: its box is (320, 103, 640, 40), its text line y 123.
  const Rect rect{320, 100, 640, 46};
  const Rect box{320, 103, 640, 40};
  // The parts share the text line's middle at y 123: the pill spans 111 to 135, the slider track
  // 119 to 127 and the field 107 to 139. Pill and field end at 940, 20 inside the row's right edge
  // at 960, while the track ends at 870, which leaves 90 beside it for the value.
  const Rect pill{888, 111, 52, 24};
  const Rect track{665.2f, 119, 204.8f, 8};
  const Rect field{524.8f, 107, 415.2f, 32};
  // Several cases come in pairs that differ in one input, so a part is shown both to appear and to
  // stay away. The slider pair brackets the half unit below which no fill is drawn: 0.002 of the
  // 204.8 wide track is 0.41 and draws nothing, 0.003 is 0.61 and draws one. Half the track gives
  // the 102.4 of the selected slider. The header rule is inset 12 on both sides (332, 616 wide)
  // and the achievement bar 20 (340, 600 wide).
  const std::vector<RowCase> cases = {
      {"toggle on",
       {"Fullscreen", "", RowStyle::Toggle{true}},
       false,
       false,
       fill_of(theme::with_alpha(theme::GREEN, 0.45f)),
       pill,
       1},
      {"toggle off", {"Fullscreen", "", RowStyle::Toggle{false}}, false, false, fill_of(theme::IDLE), pill, 1},
      {"toggle on has no idle pill",
       {"Fullscreen", "", RowStyle::Toggle{true}},
       false,
       false,
       fill_of(theme::IDLE),
       pill,
       0},
      {"slider track", {"Music", "0%", RowStyle::Slider{0.002f}}, false, false, fill_of(theme::bar_track), track, 1},
      {"slider fill narrower than half a unit",
       {"Music", "0%", RowStyle::Slider{0.002f}},
       false,
       false,
       fill_of(theme::DIM),
       {},
       0},
      {"slider fill of 0.61", {"Music", "0%", RowStyle::Slider{0.003f}}, false, false, fill_of(theme::DIM), {}, 1},
      {"selected slider fill",
       {"Music", "50%", RowStyle::Slider{0.5f}},
       true,
       false,
       fill_of(theme::ACCENT),
       {665.2f, 119, 102.4f, 8},
       1},
      {"unselected quit of a confirmation",
       {"Quit", "", RowStyle::Action{}},
       false,
       true,
       fill_of(theme::with_alpha(theme::RED, 0.25f)),
       box,
       1},
      {"selected quit of a confirmation",
       {"Quit", "", RowStyle::Action{}},
       true,
       true,
       fill_of(theme::with_alpha(theme::RED, 0.25f)),
       box,
       0},
      {"action with a value",
       {"Leaderboard", "3 entries", RowStyle::Action{}},
       false,
       false,
       fill_of(theme::IDLE),
       box,
       1},
      {"text field",
       {"Room", "lobby", RowStyle::TextField{}},
       false,
       false,
       fill_of({0.07f, 0.075f, 0.11f, 0.9f}),
       field,
       1},
      {"selected text field outline",
       {"Room", "lobby", RowStyle::TextField{}},
       true,
       false,
       stroke_of(theme::ACCENT),
       {},
       1},
      {"text field outline",
       {"Room", "lobby", RowStyle::TextField{}},
       false,
       false,
       stroke_of({0.36f, 0.38f, 0.44f, 1.0f}),
       {},
       1},
      {"header rule",
       {"Normal", "", RowStyle::Header{}},
       false,
       false,
       fill_of(theme::with_alpha(theme::ACCENT, 0.5f)),
       {332, 143, 616, 1},
       1},
      {"unlocked achievement bar",
       {"First Win", "1/1", RowStyle::Achievement{true, 1.0f, "Win a race"}},
       false,
       false,
       fill_of(theme::GREEN),
       {340, 134.96f, 600, 6},
       1},
      {"locked achievement bar",
       {"Cup", "0/1", RowStyle::Achievement{false, 0.0f, "Win a cup"}},
       false,
       false,
       fill_of(theme::ACCENT),
       {},
       0},
      {"track card rows draw nothing",
       {"Normal", "", RowStyle::TrackCard{}},
       true,
       false,
       fill_of(theme::ACCENT),
       {},
       0},
  };
  for (const RowCase& c : cases) {
    // A new canvas for each case keeps the counts apart; on a shared one, the parts of earlier
    // rows would be counted again.
    RecordingCanvas canvas = recording_canvas();
    view::draw_row(canvas, *fonts, c.row, {rect, c.selected, c.destructive, 20.0f, 0.0f});
    const Recording r(canvas);
    const bool anywhere = c.where.w == 0.0f;
    // The count has to match exactly, so a part drawn twice fails just as a missing one does.
    EXPECT_EQ(anywhere ? r.count(c.draw) : r.count(c.draw, c.where), c.count) << c.what;
  }
}

TEST_F(MenuDrawing, APageSlidesInFromTheSideItComesFrom) {
  struct Case {
    bool back;
    float after;
    float dx;
  };
  // At 0.11 s half of the 0.22 s slide is over, and an eighth of the 70 units remains: 8.75 to the
  // right for a new page, 8.75 to the left for one that is returned to. After a full second
  // nothing remains.
  for (const Case c : {Case{false, 0.11f, 8.75f}, Case{true, 0.11f, -8.75f}, Case{false, 1.0f, 0.0f}}) {
    Game game;
    // Going back needs a page to leave and one to return to, so two are opened without moving the
    // clock. The pop stamps the change, and only then does time pass, so the slide measured is
    // that of the return to Settings.
    if (c.back) {
      open(game, Page::Settings, 0.0f);
      open(game, Page::Controls, 0.0f);
      ASSERT_TRUE(game.menu.stack.pop(game.time));
      game.time += c.after;
    } else {
      open(game, Page::Settings, c.after);
    }
    // The layout gives the panel's resting place, without the slide. The drawn panel is therefore
    // looked for at that rectangle shifted by dx, with y and size unchanged.
    const Rect panel = menu::page_layout(menu_view(game)).panel_rect;
    RecordingCanvas canvas = recording_canvas();
    view::render_menu(menu_view(game), canvas, game.fonts);
    const Recording r(canvas);
    EXPECT_EQ(fills_over(r, {panel.x + c.dx, panel.y, panel.w, panel.h}), 1u) << c.back << " " << c.after;
  }
}

TEST_F(MenuDrawing, ScrollHintsShowWhereMoreEntriesLie) {
  Game game;
  game.time = 2.0f;
  const layout::PageLayout top = menu::page_layout(menu_view(game));
  // The test means something only if the main page has more entries than rows; with a page that
  // fits, there would be nothing to scroll to and no hint to look for.
  ASSERT_GT(menu::entries_of(menu_view(game), Page::Main).size(), top.visible);
  // Both hints stand 12 to the right of the rows: the upper one 10 below the top of the first row,
  // the lower one 10 above the bottom of the last visible row. The same points serve for the
  // scrolled page, because the window changes which entries are shown and not where the rows
  // stand.
  const float x = top.row_x + top.row_width + 12.0f;
  const float up_y = top.rows_top + 10.0f;
  const float down_y = top.rows_top + static_cast<float>(top.visible) * top.row_height - 10.0f;

  RecordingCanvas canvas = recording_canvas();
  view::render_menu(menu_view(game), canvas, game.fonts);
  std::vector<GlyphRun> runs = glyph_runs(canvas);
  EXPECT_EQ(runs_near(runs, theme::DIM, x, down_y, 8.0f), 1u) << "more below the first rows";
  EXPECT_EQ(runs_near(runs, theme::DIM, x, up_y, 8.0f), 0u);

  // The last entry selected: the window has moved down to it.
  game.menu.stack.selection = menu::entries_of(menu_view(game), Page::Main).size() - 1;
  // Confirms that selecting the last entry really scrolled the list, since the upper hint depends
  // on entries being hidden above the first row.
  ASSERT_GT(menu::page_layout(menu_view(game)).first, 0u);
  game.fonts.reset();  // they belong to the canvas they were loaded into
  RecordingCanvas scrolled = recording_canvas();
  view::render_menu(menu_view(game), scrolled, game.fonts);
  runs = glyph_runs(scrolled);
  EXPECT_EQ(runs_near(runs, theme::DIM, x, up_y, 8.0f), 1u) << "more above";
  // With the window at the end nothing is left below, so the lower hint has to disappear as the
  // upper one appears.
  EXPECT_EQ(runs_near(runs, theme::DIM, x, down_y, 8.0f), 0u);
}

TEST_F(MenuDrawing, TheOnlinePageSaysWhileItConnectsAndEveryPageEndsWithItsHelpLine) {
  struct Case {
    Page page;
    bool connecting;
    std::size_t status_lines;
  };
  // The third case connects while the settings page is open, which shows that the status line
  // belongs to the online page and not merely to the connection state.
  for (const Case c : {Case{Page::Online, true, 1}, Case{Page::Online, false, 0}, Case{Page::Settings, true, 0}}) {
    Game game;
    open(game, c.page);
    // The attempt begins at the moment drawn, so no time has elapsed. It is set after the page
    // opens because `open` moves the clock.
    if (c.connecting) game.online.connect_status.value = ConnectStatus::Connecting{game.time};
    const layout::PageLayout page = menu::page_layout(menu_view(game));
    RecordingCanvas canvas = recording_canvas();
    view::render_menu(menu_view(game), canvas, game.fonts);
    const std::vector<GlyphRun> runs = glyph_runs(canvas);
    const float centre = theme::layout_width / 2.0f;
    // Blue is the colour of the connecting line, and the dim help line stands at another height,
    // so colour and position together tell the two apart. Both are centred across the layout
    // width.
    EXPECT_EQ(runs_near(runs, theme::BLUE, centre, page.status_y, 8.0f), c.status_lines) << static_cast<int>(c.page);
    EXPECT_EQ(runs_near(runs, theme::DIM, centre, page.help_y, 8.0f), 1u) << static_cast<int>(c.page);
  }
}

// ---- the page blocks ----

TEST_F(MenuDrawing, TrackCardsShowTheCourseTheBestTimeAndCoverTheLockedOnes) {
  Game game;
  // Track 0 is the only one with a stored time, so just the first card may carry a time box. The
  // selected track is set before the page opens, because `open` works out the selection at that
  // moment; card 1 is then the one expected to glow.
  game.profile.records.update(0, 0, 83.456f);
  game.options.selected_track = 1;
  open(game, Page::Tracks);
  const layout::PageLayout page = menu::page_layout(menu_view(game));
  RecordingCanvas canvas = recording_canvas();
  view::render_menu(menu_view(game), canvas, game.fonts);
  const Recording r(canvas);

  const std::vector<bool>& open_tracks = game.profile.unlocks().tracks;
  ASSERT_EQ(open_tracks.size(), 12u);
  // Both an open and a locked course must exist, or one side of the lock cover check below would
  // never be exercised.
  ASSERT_TRUE(open_tracks[0]);
  ASSERT_FALSE(open_tracks[11]) << "a new player has courses to unlock";
  // Left edges of the four columns: cards 200 wide with gaps of 24, hence steps of 224. Card 5 is
  // in column 5 % 4 = 1 and starts at 428. The row of cards is centred, with 204 free on either
  // side of the 1280.
  constexpr float columns[] = {204, 428, 652, 876};
  for (std::size_t i = 0; i < 12; ++i) {
    const std::optional<Rect> card = page.entry_rect(i);
    ASSERT_TRUE(card) << i;
    EXPECT_EQ(card->x, columns[i % 4]) << i;
    EXPECT_EQ(r.count(fill_of(rgb(game.courses.tracks[i].ground_colors[0])), *card), 1u) << "card colour of " << i;
    // The lock cover and the time box share the background colour and differ in alpha, 0.78
    // against 0.7, and in size. The box is inset 4 from the card's sides and ends 4 above its
    // bottom edge: 92 + 16 = 108 of 112.
    EXPECT_EQ(r.count(fill_of(theme::with_alpha(theme::BACKGROUND, 0.78f)), *card), open_tracks[i] ? 0u : 1u)
        << "lock cover of " << i;
    EXPECT_EQ(r.count(fill_of(theme::with_alpha(theme::BACKGROUND, 0.7f)), {card->x + 4, card->y + 92, 192, 16}),
              i == 0 ? 1u : 0u)
        << "best time box of " << i;
  }
  const Rect selected = *page.entry_rect(1);
  // The glow pulses with the clock, so its width is taken from the same `game.time` the page was
  // drawn at. Any other time would give a rectangle of a different size.
  const float glow = page_blocks::card_glow(theme::pulse(game.time));
  EXPECT_EQ(r.count(fill_of(theme::ACCENT), grown(selected, glow)), 1u);
  EXPECT_EQ(r.count(fill_of(theme::ACCENT), grown(*page.entry_rect(0), glow)), 0u);
}

TEST_F(MenuDrawing, DerbyArenaCardsShowNoBestTime) {
  Game game;
  game.options.mode = ModeKind::Derby;
  // All twelve cards get a stored time, so a missing box can only come from the mode and not from
  // a lack of records.
  for (std::size_t i = 0; i < 12; ++i) game.profile.records.update(i, 0, 50.0f);
  open(game, Page::Tracks);
  const layout::PageLayout page = menu::page_layout(menu_view(game));
  RecordingCanvas canvas = recording_canvas();
  view::render_menu(menu_view(game), canvas, game.fonts);
  const Recording r(canvas);
  for (std::size_t i = 0; i < 12; ++i) {
    const std::optional<Rect> card = page.entry_rect(i);
    ASSERT_TRUE(card) << i;
    EXPECT_EQ(r.count(fill_of(rgb(game.courses.arenas[i].ground_colors[0])), *card), 1u) << i;
  }
  // Counted over the whole canvas without a rectangle, so a time box in an unexpected place would
  // be noticed too.
  EXPECT_EQ(r.count(fill_of(theme::with_alpha(theme::BACKGROUND, 0.7f))), 0u);
}

TEST_F(MenuDrawing, SeatCardsShowTheJoinedSeatsAndInviteToTheEmptyOnes) {
  Game game;
  harness::join(game, {player::InputSource::wasd(), player::InputSource::arrows()});
  // The flag is set directly on the second seat, which leaves the first joined but not ready, so
  // that both outline colours occur in one picture.
  game.seats.lobby.slots[1].ready = true;
  open(game, Page::Players);
  const layout::PageLayout page = menu::page_layout(menu_view(game));
  RecordingCanvas canvas = recording_canvas();
  view::render_menu(menu_view(game), canvas, game.fonts);
  const Recording r(canvas);

  // Four cards of 240 with three gaps of 16 make 1008, centred in the content. The step from one
  // card to the next is therefore 256.
  const float left = page.content_x + (page.content_width - 1008.0f) / 2.0f;
  const float top = page.content_top + 6.0f;
  const Color grey{0.36f, 0.38f, 0.44f, 1.0f};
  for (std::size_t seat = 0; seat < 4; ++seat) {
    const float x = left + 256.0f * static_cast<float>(seat);
    const Rect card{x, top, 240, 96};
    // The remove button is 20 square and keeps 6 from the card's top and right edges: 214 + 20 + 6
    // = 240. Empty seats have nobody to remove, so none is expected there.
    const Rect remove{x + 214, top + 6, 20, 20};
    const bool joined = seat < 2;
    EXPECT_EQ(r.count(fill_of(theme::IDLE), card), joined ? 1u : 0u) << seat;
    EXPECT_EQ(r.count(fill_of({1, 1, 1, 0.036f}), card), joined ? 0u : 1u) << seat;
    EXPECT_EQ(r.count(fill_of(theme::with_alpha(theme::RED, 0.7f)), remove), joined ? 1u : 0u) << seat;
  }
  // One outline each: green around the ready seat, grey around the other.
  EXPECT_EQ(r.count(stroke_of(theme::GREEN)), 1u);
  EXPECT_EQ(r.count(stroke_of(grey)), 1u);
  EXPECT_EQ(r.count(fill_of(theme::GREEN)), 1u) << "the ready badge";
}

// A race for the seats and computer drivers, ended with its results page over it.
Game& finished_race(std::optional<Game>& slot, std::size_t seats, std::size_t bots, ModeKind mode) {
  // The game lives in the caller's optional, so the returned reference is valid only while that
  // slot is alive and not filled again. `seats` may be at most 2, the number of devices listed
  // here.
  slot.emplace();
  Game& game = *slot;
  const player::InputSource devices[] = {player::InputSource::wasd(), player::InputSource::arrows()};
  for (std::size_t i = 0; i < seats; ++i) try_join(game.seats.lobby, devices[i], game.sounds);
  // Mode and number of drivers are chosen before `start_race`, which sets the race up from the
  // options.
  game.options.bots = bots;
  game.options.mode = mode;
  start_race(game);
  // ASSERT_TRUE can't be used here because it returns without a value, and this function must
  // return the game. Callers that go on to read the race state check it again themselves.
  EXPECT_TRUE(game.race.state);
  show_overlay(game, Scene::Finished, Page::Results);
  return game;
}

TEST_F(MenuDrawing, StandingsBoxThePeoplesLinesWhereverTheyFinished) {
  std::optional<Game> slot;
  Game& game = finished_race(slot, 2, 4, ModeKind::SingleRace);
  ASSERT_TRUE(game.race.state);
  const std::vector<std::size_t> standings = race_standings(game.race);
  ASSERT_EQ(standings.size(), 6u);
  const layout::PageLayout page = menu::page_layout(menu_view(game));
  RecordingCanvas canvas = recording_canvas();
  view::render_overlay(menu_view(game), canvas, game.fonts);
  const Recording r(canvas);
  std::size_t boxed = 0;
  for (std::size_t k = 0; k < standings.size(); ++k) {
    // Lines are 40 apart, the first 36 below the content's top, and a box reaches 17 above and
    // below its line. The third place (k = 2) is thus at 116 and its box spans 99 to 133.
    const float y = page.content_top + 36.0f + 40.0f * static_cast<float>(k);
    const std::size_t n = r.count(fill_of(theme::IDLE), {page.content_x, y - 17.0f, page.content_width, 34.0f});
    // `standings[k]` is the player in place k + 1. The people come before the computer drivers in
    // the player list, so with two seats the indices 0 and 1 are theirs, wherever they finished.
    EXPECT_EQ(n, standings[k] < 2 ? 1u : 0u) << "place " << k + 1;
    boxed += n;
  }
  EXPECT_EQ(boxed, 2u);
  EXPECT_EQ(r.count(fill_of(theme::PANEL)), 1u) << "no cup table outside a cup";
}

TEST_F(MenuDrawing, TheCupTableStandsBesideTheResults) {
  std::optional<Game> slot;
  Game& game = finished_race(slot, 1, 3, ModeKind::Cup);
  ASSERT_TRUE(game.race.cup);
  const layout::PageLayout page = menu::page_layout(menu_view(game));
  const Rect& panel = page.panel_rect;
  // 26 for each driver and 86 for the rest of the table: one person and three computer drivers
  // give 190. The table begins 16 to the right of the results panel, level with its top.
  const float height = 26.0f * static_cast<float>(game.race.cup->points.size()) + 86.0f;
  RecordingCanvas canvas = recording_canvas();
  view::render_overlay(menu_view(game), canvas, game.fonts);
  const Recording r(canvas);
  EXPECT_EQ(r.count(fill_of(theme::PANEL), {panel.x + panel.w + 16.0f, panel.y, 230.0f, height}), 1u);
}

// ---- the overlay ----

TEST_F(MenuDrawing, TheOverlayShadesTheRaceLighterUnderTheResults) {
  struct Case {
    Page page;
    Scene scene;
    float black;
  };
  // The expected alpha is 0.55 of the shade's strength: 0.6 under the pause page gives 0.33, 0.35
  // under the results gives 0.1925.
  for (const Case c : {Case{Page::Pause, Scene::Paused, 0.33f}, Case{Page::Results, Scene::Finished, 0.1925f}}) {
    std::optional<Game> slot;
    Game& game = finished_race(slot, 1, 1, ModeKind::SingleRace);
    // `finished_race` has already put the results page up; this replaces it with the page and
    // scene of the case and lets another second pass, so the shade has fully eased in.
    show_overlay(game, c.scene, c.page);
    RecordingCanvas canvas = recording_canvas();
    view::render_overlay(menu_view(game), canvas, game.fonts);
    const Recording r(canvas);
    EXPECT_EQ(r.count(fill_of({0, 0, 0, c.black}), {0, 0, 1280, 720}), 1u) << static_cast<int>(c.page);
  }
}

}  // namespace
}  // namespace rallox::game::ui
