/*
 * Computes where the parts of a menu page lie and what a point of it is over. layout picks the
 * measures of the kind, chooses the window of rows that fits around the selection and derives the
 * other positions from the centred panel. The PageLayout it returns is plain data: entry_rect, the
 * scroll functions and hit_test work from it alone, so they have to be given the layout that was
 * drawn. Rows and the card grid share the fields first and visible, which count card rows on the
 * grid.
 */
#include "menu/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "basis/saturate.hpp"

#include "menu/settings.hpp"

namespace rallox::game::ui::layout {

namespace {

// The fixed measures of a layout kind.
struct KindMeasures {
  float title_size;
  float row_height;  // 0: no list rows
  float panel_width;
};

// Indexed by the value of LayoutKind, so the lines have to keep the order of that enum.
constexpr std::array<KindMeasures, 8> kind_measures = {{
    {64.0f, 50.0f, 440.0f},   // Main
    {34.0f, 46.0f, 640.0f},   // List
    {34.0f, 30.0f, 720.0f},   // Information
    {34.0f, 62.0f, 720.0f},   // Achievements
    {34.0f, 0.0f, 920.0f},    // Cards
    {34.0f, 34.0f, 1040.0f},  // Seats
    {34.0f, 48.0f, 420.0f},   // Dialog
    {34.0f, 44.0f, 560.0f},   // Results
}};

const KindMeasures& measures_of(LayoutKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A kind beyond the table gets the measures of the main page.
  return kind_measures[index < kind_measures.size() ? index : 0];
}

constexpr float panel_padding = 24.0f;
// The cap matters for wide panels: an Information panel of 720 has 672 inside its padding, but its
// rows stay at 640.
constexpr float max_row_width = 640.0f;
// Leaves 40 of the page's 720 units free above and below a full panel.
constexpr float usable_height = 680.0f;

// Plain unsigned subtraction would wrap to a huge number where a is smaller than b.
std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

float as_float(std::size_t n) { return static_cast<float>(n); }

// Rounds up, and counts one row even for an empty grid: 0 cards give 1 row, 12 give 3 and 13 give
// 4.
std::size_t card_rows(std::size_t count) {
  return std::max<std::size_t>((count + cards_per_row - 1) / cards_per_row, 1);
}

// The block between the title area and the rows.
float block_height_of(LayoutKind kind, std::size_t extra, std::size_t count) {
  switch (kind) {
    case LayoutKind::Cards:
      return card_row_step * as_float(std::min(card_rows(count), shown_card_rows));
    case LayoutKind::Seats:
      return 120.0f;
    case LayoutKind::Results:
      // One line of 40 for each racer plus 36: four racers take 196.
      return 40.0f * as_float(extra) + 36.0f;
    default:
      return 0.0f;
  }
}

// The window of rows shown: as many as fit, scrolled to keep the selection in the middle.
struct Window {
  std::size_t first;
  std::size_t visible;
};

Window row_window(float fixed_height, float row_height, std::size_t count, std::size_t selection) {
  // Raising the space to at least one row height keeps one row on the page however tall the fixed
  // parts are. A List page has 148.4 of fixed height, so 531.6 / 46 gives 11 rows.
  const float fitting = std::floor(std::fmax(usable_height - fixed_height, row_height) / row_height);
  const std::size_t n = std::min(basis::saturating_cast<std::size_t>(fitting), std::max<std::size_t>(count, 1));
  if (count <= n) return {0, n};
  // With 20 entries and 11 rows, selection 10 starts the window at 10 - 5 = 5, with five rows on
  // either side. Selection 18 would start it at 13, and the first term holds it at 9, the last
  // start that fills the window.
  return {std::min(count - n, saturating_sub(selection, n / 2)), n};
}

Window card_window(std::size_t count, std::size_t selection) {
  const std::size_t rows = card_rows(count);
  const std::size_t shown = std::min(rows, shown_card_rows);
  // Works on the row of the selected card: with 20 cards in 5 rows, card 9 lies in row 2 and the
  // three shown rows start at row 1.
  return {std::min(saturating_sub(rows, shown), saturating_sub(selection / cards_per_row, shown / 2)), shown};
}

bool inside(const Rect& rect, Float2 point) {
  return point[0] >= rect.x && point[0] <= rect.x + rect.w && point[1] >= rect.y && point[1] <= rect.y + rect.h;
}

// A row whose right edge is `right` with a slider track `track` wide ending 90 before it.
MenuHit entry_or_slider(std::size_t index, const RowStyle& style, float x, float right, float track) {
  if (!style.is<RowStyle::Slider>()) return MenuHit::entry(index);
  const float start = right - 90.0f - track;
  const float f = (x - start) / track;
  // The slack of a tenth makes the ends easy to reach, and the clamp turns a point there into
  // exactly 0 or 1. On a card the track runs from 46 to 110 and takes points 6.4 further out.
  if (f >= -0.1f && f <= 1.1f) return MenuHit::slider(index, std::clamp(f, 0.0f, 1.0f));
  return MenuHit::entry(index);
}

std::optional<MenuHit> seat_hit(const PageLayout& page, Float2 point, std::size_t seats) {
  for (std::size_t s = 0; s < std::min(seats, max_seat_cards); ++s) {
    // The button lies inside its card, so it has to be tested first or the card would take the
    // hit.
    if (inside(seat_remove_rect(page, s), point)) return MenuHit::seat_button(s);
    if (inside(seat_card_rect(page, s), point)) return MenuHit::seat_card(s);
  }
  return std::nullopt;
}

MenuHit card_hit(const PageLayout& page, Float2 point, std::span<const RowStyle> styles) {
  const std::size_t count = std::min(page.count, styles.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<Rect> card = page.entry_rect(i);
    // entry_rect gives nothing for cards scrolled out of view, so a hidden card can't be hit.
    if (!card || !inside(*card, point) || styles[i].is_caption()) continue;
    return entry_or_slider(i, styles[i], point[0], card->x + card_size[0], 64.0f);
  }
  return MenuHit::none();
}

MenuHit row_hit(const PageLayout& page, Float2 point, std::span<const RowStyle> styles) {
  if (point[0] < page.row_x || point[0] > page.row_x + page.row_width) return MenuHit::none();
  const std::size_t end = std::min({page.first + page.visible, page.count, styles.size()});
  for (std::size_t i = page.first; i < end; ++i) {
    const float top = page.rows_top + as_float(i - page.first) * page.row_height;
    // Neighbouring rows share an edge, and the upper one wins there unless it is a caption.
    if (point[1] < top || point[1] > top + page.row_height || styles[i].is_caption()) continue;
    return entry_or_slider(i, styles[i], point[0], page.row_x + page.row_width, 0.32f * page.row_width);
  }
  return MenuHit::none();
}

}  // namespace

LayoutKind layout_kind(Page page) {
  const auto index = static_cast<std::size_t>(page);
  return index < page_layout_kinds.size() ? page_layout_kinds[index] : LayoutKind::List;
}

PageLayout layout(LayoutKind kind, std::size_t extra, std::size_t count, std::size_t selection) {
  const KindMeasures& m = measures_of(kind);
  const bool cards = kind == LayoutKind::Cards;
  const float header = 1.6f * m.title_size;
  const float block = block_height_of(kind, extra, count);
  // The 30 and the 40 are the strips for the status and the help line at the foot of the panel;
  // status_y and help_y below are their middles, so these numbers change together.
  const float fixed = panel_padding + header + block + 30.0f + 40.0f;
  // The Cards kind has a row height of 0, which row_window divides by, so the grid must take the
  // other branch.
  const Window window = cards ? card_window(count, selection) : row_window(fixed, m.row_height, count, selection);
  // row_window reports one visible row even for an empty list; taking the smaller number keeps the
  // panel from growing by a blank row.
  const std::size_t shown_rows = cards ? 0 : std::min(count, window.visible);
  const float panel_height = fixed + as_float(shown_rows) * m.row_height;

  PageLayout page;
  page.kind = kind;
  page.extra = extra;
  page.count = count;
  page.first = window.first;
  page.visible = window.visible;
  page.panel_rect = {(1280.0f - m.panel_width) / 2.0f, std::fmax((720.0f - panel_height) / 2.0f, 10.0f), m.panel_width,
                     panel_height};
  page.content_x = page.panel_rect.x + panel_padding;
  page.content_top = page.panel_rect.y + panel_padding + header;
  page.content_width = m.panel_width - 2.0f * panel_padding;
  page.block_height = block;
  page.title_y = page.panel_rect.y + panel_padding + header / 2.0f - 6.0f;
  page.title_size = m.title_size;
  page.rows_top = page.content_top + block;
  page.row_width = std::fmin(m.panel_width - 2.0f * panel_padding, max_row_width);
  page.row_x = (1280.0f - page.row_width) / 2.0f;
  page.row_height = m.row_height;
  page.status_y = page.rows_top + as_float(shown_rows) * m.row_height + 15.0f;
  page.help_y = page.panel_rect.y + panel_height - 20.0f;
  return page;
}

std::optional<Rect> PageLayout::entry_rect(std::size_t index) const {
  if (index >= count) return std::nullopt;
  if (kind == LayoutKind::Cards) {
    const std::size_t row = index / cards_per_row;
    if (row < first || row >= first + visible) return std::nullopt;
    // A last row that is not full is centred by its own width: a single card stands 336 in from
    // the content's left edge, while four cards fill the 872 exactly. The index check above means
    // the row holds at least one card, so in_row - 1 can't wrap.
    const std::size_t in_row = std::min(count - cards_per_row * row, cards_per_row);
    const float row_width = card_size[0] * as_float(in_row) + card_gap * as_float(in_row - 1);
    const float x =
        content_x + (content_width - row_width) / 2.0f + (card_size[0] + card_gap) * as_float(index % cards_per_row);
    return Rect{x, content_top + card_row_step * as_float(row - first), card_size[0], card_size[1]};
  }
  // The first test has to come before the subtraction, which would wrap for an entry above the
  // window.
  if (index < first || index - first >= visible) return std::nullopt;
  return Rect{row_x, rows_top + as_float(index - first) * row_height, row_width, row_height};
}

bool PageLayout::has_more_below() const {
  const std::size_t total = kind == LayoutKind::Cards ? card_rows(count) : count;
  return first + visible < total;
}

std::optional<Float2> PageLayout::scroll_hint(int direction) const {
  const bool grid = kind == LayoutKind::Cards;
  const float x = grid ? content_x + content_width + 4.0f : row_x + row_width + 12.0f;
  if (direction < 0) {
    if (first == 0) return std::nullopt;
    return Float2{x, (grid ? content_top : rows_top) + 10.0f};
  }
  if (direction == 0 || !has_more_below()) return std::nullopt;
  // The block ends with the 46 units between card rows, so 56 above its end is 10 above the lower
  // edge of the last card, matching the 10 used for rows.
  return Float2{x, grid ? content_top + block_height - 56.0f : rows_top + as_float(visible) * row_height - 10.0f};
}

std::size_t PageLayout::scrolled_by_one(int direction) const {
  const std::size_t total = kind == LayoutKind::Cards ? card_rows(count) : count;
  const std::size_t last_first = saturating_sub(total, visible);
  const std::size_t next_first = direction < 0 ? saturating_sub(first, 1) : std::min(first + 1, last_first);
  // Both windows put the laid-out row half the shown rows below the first one.
  const std::size_t row = next_first + visible / 2;
  return kind == LayoutKind::Cards ? row * cards_per_row : row;
}

int scroll_hint_hit(const PageLayout& page, Float2 point) {
  // Up is tried first, so it wins where the two boxes overlap on a short list.
  for (const int direction : {-1, 1}) {
    const std::optional<Float2> hint = page.scroll_hint(direction);
    if (hint && inside({(*hint)[0] - 12.0f, (*hint)[1] - 14.0f, 24.0f, 28.0f}, point)) return direction;
  }
  return 0;
}

std::size_t grid_step(std::size_t selection, std::size_t count, int dx, int dy) {
  if (count == 0) return 0;
  // A sideways step takes precedence, and dy is then ignored.
  if (dx != 0) return settings::cycle(selection, count, dx);
  if (dy == 0) return selection;
  const std::size_t rows = card_rows(count);
  const std::size_t column = selection % cards_per_row;
  std::size_t row = selection / cards_per_row;
  // Row 0 is full up to the last card, so a column that holds a card anywhere is found within
  // `rows` steps; a selection beyond the cards may name a column that none holds.
  for (std::size_t tries = 0; tries < rows; ++tries) {
    row = settings::cycle(row, rows, dy);
    // With 13 cards, going up from card 2 tries row 3, where place 14 is empty, and settles on
    // card 10 in row 2.
    if (cards_per_row * row + column < count) return cards_per_row * row + column;
  }
  return selection;
}

Rect seat_card_rect(const PageLayout& page, std::size_t seat) {
  // Four cards of 240 with gaps of 16 make 1008, which is 16 more than the content width of the
  // Seats page, so the row reaches 8 into the padding on both sides.
  const float left = page.content_x + (page.content_width - 1008.0f) / 2.0f;
  return {left + 256.0f * as_float(seat), page.content_top + 6.0f, 240.0f, 96.0f};
}

Rect seat_remove_rect(const PageLayout& page, std::size_t seat) {
  const Rect card = seat_card_rect(page, seat);
  return {card.x + 214.0f, page.content_top + 12.0f, 20.0f, 20.0f};
}

MenuHit hit_test(const PageLayout& page, Float2 point, std::span<const RowStyle> styles, std::size_t seats) {
  if (page.kind == LayoutKind::Seats) {
    // A point that misses the seat cards goes on to the rows below them.
    if (const std::optional<MenuHit> seat = seat_hit(page, point, seats)) return *seat;
  }
  if (page.kind == LayoutKind::Cards) return card_hit(page, point, styles);
  return row_hit(page, point, styles);
}

}  // namespace rallox::game::ui::layout
