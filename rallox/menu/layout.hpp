#pragma once

// The geometry of one menu page in the 1280×720 layout: its panel, title, rows or card grid, the
// window of rows shown when the list scrolls, and what a point of the layout is over. The page
// drawing and the pointer share it, so what is drawn is what is hit.
//
//   layout(kind, extra, count, selection) → PageLayout
//   PageLayout::entry_rect(i)              → where entry i is drawn (none when scrolled away)
//   hit_test(layout, point, row styles, seats) → MenuHit
//
// Lengths are layout units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "plenvas/geometry.hpp"

#include "menu/page.hpp"
#include "menu/row.hpp"

namespace rallox::game::ui::layout {

using plenvas::Float2;
using plenvas::Rect;

enum class LayoutKind : std::uint8_t {
  Main = 0,          // the main page
  List = 1,          // play, online, settings
  Information = 2,   // leaderboard, controls, records, statistics, credits
  Achievements = 3,  // tall rows with a description and a progress bar
  Cards = 4,         // the track grid, four cards a row
  Seats = 5,         // players and cars: seat cards above the rows
  Dialog = 6,        // confirmations and pause
  Results = 7,       // standings above the rows
};

inline constexpr std::array<LayoutKind, page_count> page_layout_kinds = {
    LayoutKind::Main,        LayoutKind::List,        LayoutKind::Cards,        LayoutKind::Seats,
    LayoutKind::List,        LayoutKind::Information, LayoutKind::List,         LayoutKind::Information,
    LayoutKind::Information, LayoutKind::Information, LayoutKind::Achievements, LayoutKind::Information,
    LayoutKind::Dialog,      LayoutKind::Dialog,      LayoutKind::Dialog,       LayoutKind::Dialog,
    LayoutKind::Dialog,      LayoutKind::Results,
};

// A page id beyond the known pages is laid out as a list.
LayoutKind layout_kind(Page page);

// The track grid: cards of 200×112, four a row, rows 158 apart, at most three rows shown.
inline constexpr std::size_t cards_per_row = 4;
inline constexpr Float2 card_size{200.0f, 112.0f};
inline constexpr float card_gap = 24.0f;
inline constexpr float card_row_step = 158.0f;
inline constexpr std::size_t shown_card_rows = 3;

struct PageLayout {
  LayoutKind kind = LayoutKind::Main;
  std::size_t extra = 0;  // the race's players; read by the results kind only
  Rect panel_rect;
  float content_x = 0.0f;
  float content_top = 0.0f;  // below the title area
  float content_width = 0.0f;
  float block_height = 0.0f;  // cards, seat cards or standings between title and rows
  std::size_t count = 0;      // entries of the page
  std::size_t first = 0;      // first visible row (card row on the card grid)
  std::size_t visible = 0;    // rows that fit (card rows shown on the card grid)
  float title_y = 0.0f;       // centre of the title line
  float title_size = 0.0f;
  float rows_top = 0.0f;
  float row_x = 0.0f;
  float row_width = 0.0f;
  float row_height = 0.0f;
  float status_y = 0.0f;
  float help_y = 0.0f;

  // The rectangle of entry i: a card on the card grid, else a row; none when the entry is not
  // shown.
  std::optional<Rect> entry_rect(std::size_t index) const;
  // Whether rows (card rows) lie below the shown ones.
  bool has_more_below() const;
  // Where the scroll hint "⏶" (direction −1) or "⏷" (+1) is drawn; none while no rows lie that
  // way.
  std::optional<Float2> scroll_hint(int direction) const;
  // The selection to lay the page out for so its shown rows (card rows) begin one row further
  // in `direction`, as far as the list goes.
  std::size_t scrolled_by_one(int direction) const;
};

// Lays out a page of `count` entries, scrolled so the selection stays in the middle of the
// shown rows where the list allows.
PageLayout layout(LayoutKind kind, std::size_t extra, std::size_t count, std::size_t selection);

// The selection after one step in the card grid: left and right (dx) walk the cards in reading
// order and wrap around the ends; up and down (dy) keep the column, wrap from the last row to
// the first and pass over rows that have no card in that column. No step keeps the selection.
std::size_t grid_step(std::size_t selection, std::size_t count, int dx, int dy);

// ---- seat cards of the players-and-cars page ----

inline constexpr std::size_t max_seat_cards = 4;

// Seat card s (0..3) of the page: 240×96, 256 apart, centred in the content.
Rect seat_card_rect(const PageLayout& page, std::size_t seat);
// The 20×20 remove button in the top-right corner of seat card s.
Rect seat_remove_rect(const PageLayout& page, std::size_t seat);

// ---- pointer ----

// Which scroll hint of the page the point (layout units) is on: −1 "⏶", +1 "⏷", 0 none. A hint
// is hit within a box of 24×28 around it.
int scroll_hint_hit(const PageLayout& page, Float2 point);

// What a point of the layout is over.
struct MenuHit {
  enum class Kind : std::int32_t { None = -1, Entry = 0, Slider = 1, SeatButton = 2, SeatCard = 3 };

  Kind kind = Kind::None;
  float fraction = 0.0f;  // Slider: 0..1 along the slider's track
  std::size_t index = 0;  // Entry and Slider: the entry; SeatButton and SeatCard: the seat

  static MenuHit none() { return {}; }
  static MenuHit entry(std::size_t index) { return {Kind::Entry, 0.0f, index}; }
  static MenuHit slider(std::size_t index, float fraction) { return {Kind::Slider, fraction, index}; }
  static MenuHit seat_button(std::size_t seat) { return {Kind::SeatButton, 0.0f, seat}; }
  static MenuHit seat_card(std::size_t seat) { return {Kind::SeatCard, 0.0f, seat}; }

  bool operator==(const MenuHit&) const = default;
};

// What the point (layout units) is over on the page: a seat card or its remove button on the
// players-and-cars page (for the `seats` joined seats), else the first entry whose card or row
// holds it, passing over headers and texts. A slider row is hit as a slider within a tenth of
// its track beyond either end. `styles` holds the row style of every entry in entry order; an
// entry without one is never hit. Bounds are inclusive.
MenuHit hit_test(const PageLayout& page, Float2 point, std::span<const RowStyle> styles, std::size_t seats);

}  // namespace rallox::game::ui::layout
