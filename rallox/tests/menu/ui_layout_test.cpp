// The menu's geometry: the letterbox, the page layout of every kind with its scrolling, entry
// rectangles, the card grid's steps, what the pointer is over, and the page stack's history and
// transition.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/canvas.hpp"
#include "look/theme.hpp"
#include "menu/layout.hpp"
#include "menu/stack.hpp"

namespace rallox::game::ui {
namespace {

using layout::LayoutKind;
using layout::MenuHit;
using layout::PageLayout;
using plenvas::Float2;
using plenvas::Rect;

constexpr float tolerance = 1e-3f;

void expect_rect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
  EXPECT_NEAR(actual.h, expected.h, tolerance) << what;
}

TEST(Viewport, LetterboxesTheLayoutIntoAnyWindow) {
  struct Case {
    Float2 window;
    float scale;
    Float2 offset;
  };
  const std::vector<Case> cases = {
      {{1280, 720}, 1.0f, {0, 0}},        {{2560, 720}, 1.0f, {640, 0}},          {{1280, 1440}, 1.0f, {0, 360}},
      {{1920, 1080}, 1.5f, {0, 0}},       {{1000, 1000}, 0.78125f, {0, 218.75f}}, {{1, 1}, 0.001f, {-0.14f, 0.14f}},
      {{0, 0}, 0.001f, {-0.64f, -0.36f}},
  };
  for (const Case& c : cases) {
    const theme::Viewport viewport = theme::Viewport::of_window(c.window);
    const std::string what = std::to_string(c.window[0]) + "x" + std::to_string(c.window[1]);
    EXPECT_NEAR(viewport.scale, c.scale, 1e-6f) << what;
    EXPECT_NEAR(viewport.offset[0], c.offset[0], 1e-4f) << what;
    EXPECT_NEAR(viewport.offset[1], c.offset[1], 1e-4f) << what;
    // The layout's corners land on the corners of the letterboxed area and back.
    const Float2 far_corner{viewport.offset[0] + 1280.0f * viewport.scale,
                            viewport.offset[1] + 720.0f * viewport.scale};
    const Float2 back = viewport.to_layout(far_corner);
    EXPECT_NEAR(back[0], 1280.0f, 1e-2f) << what;
    EXPECT_NEAR(back[1], 720.0f, 1e-2f) << what;
  }
}

TEST(Viewport, ApplyReplacesTheTransform) {
  RecordingCanvas canvas{plenvas::Void{}};
  canvas.translate({5, 7});
  theme::Viewport::of_window({2560, 1440}).apply(canvas);
  EXPECT_EQ(canvas.state().transform, (plenvas::Transform2D{2, 0, 0, 2, 0, 0}));
}

TEST(PageLayout, EveryKind) {
  struct Case {
    LayoutKind kind;
    std::size_t extra;
    std::size_t count;
    std::size_t selection;
    Rect panel;
    std::size_t first;
    std::size_t visible;
    float title_y;
    float rows_top;
    Float2 row_x_width;
    float status_y;
    float help_y;
  };
  const std::vector<Case> cases = {
      // The main page: nine of its ten rows fit; the last is reached by scrolling.
      {LayoutKind::Main, 0, 10, 0, {420, 36.8f, 440, 646.4f}, 0, 9, 106, 163.2f, {444, 392}, 628.2f, 663.2f},
      {LayoutKind::Main, 0, 10, 9, {420, 36.8f, 440, 646.4f}, 1, 9, 106, 163.2f, {444, 392}, 628.2f, 663.2f},
      {LayoutKind::List, 0, 7, 3, {320, 124.8f, 640, 470.4f}, 0, 7, 170, 203.2f, {344, 592}, 540.2f, 575.2f},
      // A long list scrolls to keep the selection in the middle, and stops at either end.
      {LayoutKind::Information, 0, 30, 20, {280, 30.8f, 720, 658.4f}, 12, 17, 76, 109.2f, {320, 640}, 634.2f, 669.2f},
      {LayoutKind::Information, 0, 30, 29, {280, 30.8f, 720, 658.4f}, 13, 17, 76, 109.2f, {320, 640}, 634.2f, 669.2f},
      {LayoutKind::Information, 0, 30, 3, {280, 30.8f, 720, 658.4f}, 0, 17, 76, 109.2f, {320, 640}, 634.2f, 669.2f},
      {LayoutKind::Achievements, 0, 20, 0, {280, 37.8f, 720, 644.4f}, 0, 8, 83, 116.2f, {320, 640}, 627.2f, 662.2f},
      // The card grid shows three of four card rows and has no list rows.
      {LayoutKind::Cards, 0, 14, 9, {180, 48.8f, 920, 622.4f}, 1, 3, 94, 601.2f, {320, 640}, 616.2f, 651.2f},
      {LayoutKind::Cards, 0, 5, 4, {180, 127.8f, 920, 464.4f}, 0, 2, 173, 522.2f, {320, 640}, 537.2f, 572.2f},
      {LayoutKind::Seats, 0, 10, 0, {120, 55.8f, 1040, 608.4f}, 0, 10, 101, 254.2f, {320, 640}, 609.2f, 644.2f},
      {LayoutKind::Dialog, 0, 2, 0, {430, 237.8f, 420, 244.4f}, 0, 2, 283, 316.2f, {454, 372}, 427.2f, 462.2f},
      {LayoutKind::Results, 4, 2, 0, {360, 143.8f, 560, 432.4f}, 0, 2, 189, 418.2f, {384, 512}, 521.2f, 556.2f},
      // So many standings that a single row fits, and the panel stays 10 below the top.
      {LayoutKind::Results, 20, 2, 1, {360, 10, 560, 1028.4f}, 1, 1, 55.2f, 924.4f, {384, 512}, 983.4f, 1018.4f},
      // No entries: one row would fit, none is shown.
      {LayoutKind::List, 0, 0, 0, {320, 285.8f, 640, 148.4f}, 0, 1, 331, 364.2f, {344, 592}, 379.2f, 414.2f},
  };
  for (const Case& c : cases) {
    const PageLayout page = layout::layout(c.kind, c.extra, c.count, c.selection);
    const std::string what = "kind " + std::to_string(static_cast<int>(c.kind)) + ", " + std::to_string(c.count) +
                             " entries, selection " + std::to_string(c.selection);
    expect_rect(page.panel_rect, c.panel, what);
    EXPECT_EQ(page.first, c.first) << what;
    EXPECT_EQ(page.visible, c.visible) << what;
    EXPECT_NEAR(page.title_y, c.title_y, tolerance) << what;
    EXPECT_NEAR(page.rows_top, c.rows_top, tolerance) << what;
    EXPECT_NEAR(page.row_x, c.row_x_width[0], tolerance) << what;
    EXPECT_NEAR(page.row_width, c.row_x_width[1], tolerance) << what;
    EXPECT_NEAR(page.status_y, c.status_y, tolerance) << what;
    EXPECT_NEAR(page.help_y, c.help_y, tolerance) << what;
    EXPECT_NEAR(page.content_x, c.panel.x + 24, tolerance) << what;
    EXPECT_NEAR(page.content_width, c.panel.w - 48, tolerance) << what;
  }
}

TEST(PageLayout, RowsThatFitPerKind) {
  struct Case {
    LayoutKind kind;
    std::size_t extra;
    std::size_t fitting;
  };
  const std::vector<Case> cases = {
      {LayoutKind::Main, 0, 9},         {LayoutKind::List, 0, 11},   {LayoutKind::Information, 0, 17},
      {LayoutKind::Achievements, 0, 8}, {LayoutKind::Seats, 0, 12},  {LayoutKind::Dialog, 0, 11},
      {LayoutKind::Results, 0, 11},     {LayoutKind::Results, 7, 4}, {LayoutKind::Results, 8, 3},
      {LayoutKind::Results, 12, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout::layout(c.kind, c.extra, 100, 0).visible, c.fitting)
        << static_cast<int>(c.kind) << " with " << c.extra;
  }
}

TEST(PageLayout, PagesMapToTheirKinds) {
  const std::vector<int> kinds = {0, 1, 4, 5, 1, 2, 1, 2, 2, 2, 3, 2, 6, 6, 6, 6, 6, 7};
  for (std::size_t page = 0; page < page_count; ++page) {
    EXPECT_EQ(static_cast<int>(layout::layout_kind(static_cast<Page>(page))), kinds[page]) << page;
  }
  EXPECT_EQ(layout::layout_kind(static_cast<Page>(200)), LayoutKind::List);
}

TEST(PageLayout, EntryRectsFollowTheScrolledWindow) {
  // 30 rows, selection 20: rows 12 to 28 are shown, 30 high, from y 109.2.
  const PageLayout list = layout::layout(LayoutKind::Information, 0, 30, 20);
  EXPECT_EQ(list.entry_rect(11), std::nullopt);
  expect_rect(*list.entry_rect(12), {320, 109.2f, 640, 30}, "first shown");
  expect_rect(*list.entry_rect(28), {320, 589.2f, 640, 30}, "last shown");
  EXPECT_EQ(list.entry_rect(29), std::nullopt);
  EXPECT_EQ(list.entry_rect(30), std::nullopt);
  EXPECT_TRUE(list.has_more_below());

  // 14 cards, selection 9: card rows 1 to 3 shown; the last row's two cards are centred.
  const PageLayout cards = layout::layout(LayoutKind::Cards, 0, 14, 9);
  EXPECT_EQ(cards.entry_rect(3), std::nullopt);
  expect_rect(*cards.entry_rect(4), {204, cards.content_top, 200, 112}, "first shown card");
  expect_rect(*cards.entry_rect(7), {876, cards.content_top, 200, 112}, "end of a full row");
  expect_rect(*cards.entry_rect(12), {428, cards.content_top + 316, 200, 112}, "first of the short row");
  expect_rect(*cards.entry_rect(13), {652, cards.content_top + 316, 200, 112}, "second of the short row");
  EXPECT_EQ(cards.entry_rect(14), std::nullopt);
  EXPECT_FALSE(cards.has_more_below());
  EXPECT_TRUE(layout::layout(LayoutKind::Cards, 0, 14, 0).has_more_below());
  EXPECT_FALSE(layout::layout(LayoutKind::Cards, 0, 12, 0).has_more_below());

  const PageLayout empty = layout::layout(LayoutKind::List, 0, 0, 0);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(empty.entry_rect(i), std::nullopt) << i;
  EXPECT_FALSE(empty.has_more_below());
  const PageLayout no_cards = layout::layout(LayoutKind::Cards, 0, 0, 0);
  EXPECT_EQ(no_cards.entry_rect(0), std::nullopt);
  EXPECT_FALSE(no_cards.has_more_below());
}

TEST(GridStep, KeepsTheColumnAndWraps) {
  struct Case {
    std::size_t count;
    std::size_t selection;
    int dx;
    int dy;
    std::size_t expected;
  };
  // 14 cards lie in rows of 4, 4, 4 and 2.
  const std::vector<Case> cases = {
      {14, 9, 0, 1, 13},                       // column 1 exists in the short last row
      {14, 11, 0, 1, 3},                       // column 3 does not: wraps to the first row
      {14, 10, 0, 1, 2},  {14, 2, 0, -1, 10},  // the short row is passed over both ways
      {14, 1, 0, -1, 13}, {14, 13, 0, 1, 1},  {14, 12, 0, -1, 8},
      {14, 0, -1, 0, 13}, {14, 13, 1, 0, 0},  {14, 5, 1, 0, 6},  // reading order, wrapping
      {14, 5, 0, 0, 5},                                          // no step
      {12, 8, 0, 1, 0},   {3, 2, 0, 1, 2},                       // full rows; a single row
      {0, 7, 1, 0, 0},                                           // no cards
      {2, 3, 0, 1, 3},  // a selection beyond the cards in a column no row has stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout::grid_step(c.selection, c.count, c.dx, c.dy), c.expected)
        << c.count << " cards from " << c.selection << " by (" << c.dx << ", " << c.dy << ")";
  }
}

Float2 centre_of(const Rect& rect) { return {rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f}; }

TEST(HitTest, TheCentreOfEveryShownEntryHitsIt) {
  struct Case {
    LayoutKind kind;
    std::size_t count;
    std::size_t selection;
    RowStyle style;
  };
  const std::vector<Case> cases = {
      {LayoutKind::Main, 10, 9, RowStyle::Action{}},       {LayoutKind::List, 6, 0, RowStyle::TextField{}},
      {LayoutKind::Information, 30, 20, RowStyle::Line{}}, {LayoutKind::Achievements, 20, 0, RowStyle::Achievement{}},
      {LayoutKind::Cards, 14, 9, RowStyle::TrackCard{}},   {LayoutKind::Seats, 10, 0, RowStyle::Choice{}},
      {LayoutKind::Dialog, 2, 1, RowStyle::Action{}},      {LayoutKind::Results, 2, 0, RowStyle::Action{}},
  };
  for (const Case& c : cases) {
    const PageLayout page = layout::layout(c.kind, 3, c.count, c.selection);
    const std::vector<RowStyle> styles(c.count, c.style);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::optional<Rect> rect = page.entry_rect(i);
      if (!rect) continue;
      ++shown;
      EXPECT_EQ(layout::hit_test(page, centre_of(*rect), styles, 0), MenuHit::entry(i))
          << "kind " << static_cast<int>(c.kind) << ", entry " << i;
    }
    EXPECT_GT(shown, 0u);
  }
}

TEST(HitTest, SlidersHeadersAndEdges) {
  // Play-like list: a choice, a slider, a header, a line.
  const std::vector<RowStyle> styles = {RowStyle::Choice{}, RowStyle::Slider{0.5f}, RowStyle::Header{},
                                        RowStyle::Line{}};
  const PageLayout page = layout::layout(LayoutKind::List, 0, styles.size(), 0);
  const Rect slider_row = *page.entry_rect(1);
  const float track = 0.32f * slider_row.w;
  const float track_x = slider_row.x + slider_row.w - 90.0f - track;
  const float mid_y = slider_row.y + slider_row.h / 2.0f;
  const auto at_fraction = [&](float f) { return layout::hit_test(page, {track_x + f * track, mid_y}, styles, 0); };

  EXPECT_EQ(at_fraction(0.5f).kind, MenuHit::Kind::Slider);
  EXPECT_NEAR(at_fraction(0.5f).fraction, 0.5f, 1e-4f);
  EXPECT_EQ(at_fraction(-0.05f), MenuHit::slider(1, 0.0f));  // the grab zone before the track
  EXPECT_EQ(at_fraction(1.05f), MenuHit::slider(1, 1.0f));
  EXPECT_EQ(at_fraction(1.2f), MenuHit::entry(1));
  EXPECT_EQ(at_fraction(-0.2f), MenuHit::entry(1));

  const Rect header = *page.entry_rect(2);
  EXPECT_EQ(layout::hit_test(page, centre_of(header), styles, 0), MenuHit::none());
  // On the edge shared by the header and the row below, the header is passed over.
  EXPECT_EQ(layout::hit_test(page, {header.x + 10, header.y + header.h}, styles, 0), MenuHit::entry(3));
  // On the edge shared by two ordinary rows the upper one wins.
  EXPECT_EQ(layout::hit_test(page, {slider_row.x + 10, slider_row.y}, styles, 0), MenuHit::entry(0));
  // Beside the rows, and below them.
  EXPECT_EQ(layout::hit_test(page, {slider_row.x - 1, mid_y}, styles, 0), MenuHit::none());
  EXPECT_EQ(layout::hit_test(page, {slider_row.x + slider_row.w + 1, mid_y}, styles, 0), MenuHit::none());
  EXPECT_EQ(layout::hit_test(page, {640, page.rows_top + 4 * page.row_height + 1}, styles, 0), MenuHit::none());
  // An entry without a style is never hit.
  EXPECT_EQ(layout::hit_test(page, centre_of(*page.entry_rect(3)), std::span(styles).first(3), 0), MenuHit::none());
}

TEST(HitTest, CardsPassOverCaptionsAndScrolledRows) {
  std::vector<RowStyle> styles(14, RowStyle::TrackCard{});
  styles[5] = RowStyle::Text{};
  const PageLayout page = layout::layout(LayoutKind::Cards, 0, 14, 9);
  EXPECT_EQ(layout::hit_test(page, centre_of(*page.entry_rect(13)), styles, 0), MenuHit::entry(13));
  EXPECT_EQ(layout::hit_test(page, centre_of(*page.entry_rect(5)), styles, 0), MenuHit::none());
  // Between two cards, and where card 0 would be were the grid not scrolled.
  const Rect card4 = *page.entry_rect(4);
  EXPECT_EQ(layout::hit_test(page, {card4.x + card4.w + 12, card4.y + 50}, styles, 0), MenuHit::none());
  EXPECT_EQ(layout::hit_test(page, {card4.x + 100, card4.y - 100}, styles, 0), MenuHit::none());
}

TEST(HitTest, SeatCardsAndTheirRemoveButtons) {
  const PageLayout page = layout::layout(LayoutKind::Seats, 0, 10, 0);
  const std::vector<RowStyle> styles(10, RowStyle::Choice{});
  // Cards start at 136 (centred in the 992 of content), 256 apart, 240×96, 6 below the content top.
  expect_rect(layout::seat_card_rect(page, 1), {392, page.content_top + 6, 240, 96}, "seat card 1");
  expect_rect(layout::seat_remove_rect(page, 1), {606, page.content_top + 12, 20, 20}, "remove button 1");

  struct Case {
    Float2 point;
    std::size_t seats;
    MenuHit expected;
  };
  const float top = page.content_top;
  const std::vector<Case> cases = {
      {{392 + 120, top + 54}, 2, MenuHit::seat_card(1)},
      {{616, top + 22}, 2, MenuHit::seat_button(1)},
      {{606, top + 12}, 2, MenuHit::seat_button(1)},      // inclusive corner
      {{136, top + 102}, 1, MenuHit::seat_card(0)},       // inclusive corner
      {{136 + 768 + 120, top + 54}, 3, MenuHit::none()},  // the fourth card with three seats
      {{136 + 768 + 120, top + 54}, 4, MenuHit::seat_card(3)},
      {{136 + 768 + 224, top + 22}, 7, MenuHit::seat_button(3)},  // never more than four cards
      {{382, top + 54}, 4, MenuHit::none()},                      // between two cards
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout::hit_test(page, c.point, styles, c.seats), c.expected) << c.point[0] << ", " << c.point[1];
  }
  // Below the cards the rows are hit as on any list.
  EXPECT_EQ(layout::hit_test(page, centre_of(*page.entry_rect(2)), styles, 4), MenuHit::entry(2));
}

TEST(Stack, PushPopAndResetKeepTheHistoryAndTheChangeTime) {
  stack::Stack stack;
  stack.selection = 3;
  stack.push(Page::Settings, 1, 2.0f);
  EXPECT_EQ(stack.page, Page::Settings);
  EXPECT_EQ(stack.selection, 1u);
  EXPECT_FALSE(stack.back);
  EXPECT_EQ(stack.changed_at, 2.0f);
  EXPECT_EQ(stack.frames, (std::vector<stack::Frame>{{3, Page::Main}}));

  stack.push(Page::ResetConfirm, 0, 2.5f);
  EXPECT_EQ(stack.frames.size(), 2u);
  EXPECT_TRUE(stack.pop(3.0f));
  EXPECT_EQ(stack.page, Page::Settings);
  EXPECT_EQ(stack.selection, 1u);
  EXPECT_TRUE(stack.back);
  EXPECT_EQ(stack.changed_at, 3.0f);
  EXPECT_TRUE(stack.pop(3.5f));
  EXPECT_EQ(stack.page, Page::Main);
  EXPECT_EQ(stack.selection, 3u);

  // Nothing below the main page: the pop changes nothing, not even the time.
  EXPECT_FALSE(stack.pop(4.0f));
  EXPECT_EQ(stack.changed_at, 3.5f);
  EXPECT_TRUE(stack.back);

  stack.push(Page::Pause, 2, 5.0f);
  stack.reset(6.0f);
  EXPECT_TRUE(stack.frames.empty());
  EXPECT_EQ(stack.page, Page::Main);
  EXPECT_EQ(stack.selection, 0u);
  EXPECT_EQ(stack.changed_at, 6.0f);
  EXPECT_FALSE(stack.back);
}

TEST(Stack, StepsAndTransition) {
  stack::Stack stack;
  EXPECT_EQ(stack.step(5, -1), 4u);
  EXPECT_EQ(stack.step(5, 1), 0u);
  EXPECT_EQ(stack.step(5, 7), 2u);
  EXPECT_EQ(stack.step(0, 1), 0u);

  stack.push(Page::Play, 0, 10.0f);
  struct Case {
    float after;
    float eased;
  };
  const std::vector<Case> cases = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.11f, 0.875f}, {0.22f, 1.0f}, {5.0f, 1.0f}};
  for (const Case& c : cases) {
    const stack::Transition t = stack.transition(10.0f + c.after);
    EXPECT_FALSE(t.back);
    EXPECT_NEAR(t.progress, c.eased, 1e-4f) << c.after;
  }
  stack.pop(20.0f);
  EXPECT_TRUE(stack.transition(20.11f).back);
  EXPECT_NEAR(stack.transition(20.11f).progress, 0.875f, 1e-4f);
}

}  // namespace
}  // namespace rallox::game::ui
