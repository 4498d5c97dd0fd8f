/*
 * Draws the menu's pages and finds what lies under the pointer. `render_menu` and `render_overlay`
 * prepare the screen and the layout coordinates, then call `render_page`, which shifts and fades
 * the page while `draw_page` draws its parts. Drawing and hit testing take entries from
 * `menu::entries_of` and places from `menu::page_layout`, so both work on the same layout. Slide,
 * pulse and connecting dots are worked out from `view.time` on each call.
 */
#include "menu/view.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include "basis/saturate.hpp"

#include "look/canvas.hpp"
#include "look/fonts.hpp"
#include "menu/page_blocks.hpp"
#include "menu/settings.hpp"

namespace rallox::game::ui::view {

using layout::LayoutKind;
using layout::PageLayout;
using menu::Entry;
using plenvas::Align;
using settings::clamp_unit;

// Converts the window point with the same viewport that the render functions apply to the canvas,
// so the layout is tested in its own units.
layout::MenuHit hit_test(const View& view, plenvas::Float2 window_point) {
  const plenvas::Float2 point = theme::Viewport::of_window(view.window).to_layout(window_point);
  const std::vector<Entry> entries = menu::entries_of(view, view.menu.stack.page);
  // One style per entry in the same order, because `layout::hit_test` is given these and the
  // layout, not the entries.
  std::vector<RowStyle> styles;
  styles.reserve(entries.size());
  for (const Entry& entry : entries) styles.push_back(menu::row(view, entry).style);
  return layout::hit_test(menu::page_layout(view, entries.size()), point, styles, view.lobby.slots.size());
}

int scroll_hint_hit(const View& view, plenvas::Float2 window_point) {
  const plenvas::Float2 point = theme::Viewport::of_window(view.window).to_layout(window_point);
  return layout::scroll_hint_hit(menu::page_layout(view), point);
}

// ---- the page coming in ----

PageMotion page_motion(const stack::Transition& transition) {
  // The part of the way still to go, so the shift ends at 0: at progress 0.875 an eighth of
  // `slide_distance` remains. Pushed and popped pages come from opposite sides.
  const float dx = (1.0f - transition.progress) * slide_distance;
  return {transition.back ? -dx : dx, std::fmax(transition.progress, 0.05f)};
}

// The shade starts at 0.4 of its full strength: 0.24 rising to 0.6, or 0.14 rising to 0.35 on the
// results page.
float overlay_shade(Page page, float progress) {
  return std::fmax(progress, 0.4f) * (page == Page::Results ? 0.35f : 0.6f);
}

// ---- texts ----

std::size_t help_text(Page page, bool history_empty, const std::optional<Entry>& selected) {
  // The first matching test wins, so on Tracks and Players the page decides whatever is selected.
  // A main page with history below it fails this test and is left to the later ones.
  if (page == Page::Main && history_empty) return text::help_main;
  if (page == Page::Tracks) return text::help_tracks;
  if (page == Page::Players) return text::help_seats;
  if (selected && (selected->is<Entry::Setting>() || selected->is<Entry::Board>())) return text::help_change;
  if (selected && selected->is<Entry::Field>()) return text::help_text_field;
  // Relies on the order of the enumerators in `Page`: a page placed between Controls and Credits
  // gets the scroll help too.
  if (page >= Page::Controls && page <= Page::Credits) return text::help_scroll;
  return text::help_select;
}

std::optional<StatusLine> status_line(const ConnectStatus& status, const Texts& texts, float time) {
  // After 1.2 s floor(2.4) = 2 gives three dots; after 1.5 s 3 % 3 = 0 gives one again.
  if (const auto* connecting = std::get_if<ConnectStatus::Connecting>(&status.value)) {
    // A new dot every half second, from one to three and round again.
    const std::size_t dots = basis::saturating_cast<std::size_t>(std::floor(2.0f * (time - connecting->since))) % 3 + 1;
    return StatusLine{fmt::format("{}{}", texts[text::connecting], std::string(dots, '.')), theme::BLUE};
  }
  if (const std::string* failure = status.failure()) {
    return StatusLine{fmt::format("{}: {}", texts[text::connection_failed], *failure), theme::RED};
  }
  return std::nullopt;
}

// ---- rows ----

bool is_destructive(Page page, const Entry& entry) {
  // Also a range over the order of `Page`. Outside the confirmation pages a Quit or Leave entry
  // does not count as destructive.
  const bool confirmation = page >= Page::QuitConfirm && page <= Page::ResetConfirm;
  return confirmation && (entry.is<Entry::Quit>() || entry.is<Entry::Leave>() || entry.is<Entry::ResetProgress>());
}

std::string choice_value(std::string_view value, bool selected) {
  if (!selected) return std::string(value);
  return fmt::format("◀  {}  ▶", value);
}

bool caret_shown(bool selected, float pulse) { return selected && pulse > 0.5f; }

SliderParts slider_parts(const Rect& row, float fraction) {
  // In a row 500 units wide the track is 160 long, from 250 to 410; the 90 units after it leave
  // room for the value that `draw_slider` aligns to the right.
  const float width = 0.32f * row.w;
  const Rect track{row.x + row.w - 90.0f - width, row.y + row.h / 2.0f - 4.0f, width, 8.0f};
  // Clamped, so a fraction above 1 leaves the knob at the track's end; 0.5 puts it at 330 in that
  // row.
  return {track, track.x + clamp_unit(fraction) * width};
}

namespace {

// The parts every row shares: where its text line runs and where its right-hand side ends.
struct RowFrame {
  Rect box;  // the row less 3 units above and below
  float cy;  // the text line
  float label_x;
  float right;
  Color label_color;
};

// The 20-unit insets are repeated in the numbers of the toggle's pill and the achievement's bar,
// which have to change with them to stay aligned.
RowFrame frame_of(const RowPlace& place) {
  const Rect& r = place.rect;
  return {{r.x, r.y + 3.0f, r.w, r.h - 6.0f},
          r.y + r.h / 2.0f,
          r.x + 20.0f,
          r.x + r.w - 20.0f,
          place.selected ? theme::ACCENT : theme::TEXT};
}

template <class R>
void highlight_if_selected(plenvas::Canvas<R>& canvas, const RowFrame& frame, const RowPlace& place) {
  // Has to come before the row's texts and controls, which are drawn over the bar.
  if (place.selected) theme::highlight_bar(canvas, frame.box, place.pulse);
}

template <class R>
void label(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
           const RowPlace& place, Color color) {
  theme::text(canvas, fonts, {frame.label_x, frame.cy}, row.label, place.label_size, Align::Left, color);
}

template <class R>
void draw_action(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                 const RowPlace& place) {
  const Rect& box = frame.box;
  // A row with a value takes this path even when it is destructive. It draws its own background,
  // since `theme::button` is given only a label.
  if (!row.value.empty()) {
    if (place.selected) {
      theme::highlight_bar(canvas, box, place.pulse);
    } else {
      theme::fill_rounded(canvas, box, 4.0f, theme::IDLE);
    }
    label(canvas, fonts, row, frame, place, frame.label_color);
    theme::fitted_text(canvas, fonts, {frame.right, frame.cy}, row.value, 15.0f, 0.6f * place.rect.w, Align::Right,
                       theme::DIM);
  } else if (place.destructive && !place.selected) {
    // The red tint shows only until the entry is selected; then the button below takes over and
    // shows the selection.
    theme::fill_rounded(canvas, box, 4.0f, theme::with_alpha(theme::RED, 0.25f));
    theme::fitted_text(canvas, fonts, {place.rect.x + place.rect.w / 2.0f, frame.cy}, row.label, place.label_size,
                       place.rect.w - 24.0f, Align::Center, theme::TEXT);
  } else {
    theme::button(canvas, fonts, box, row.label, place.selected, place.pulse);
  }
}

template <class R>
void draw_choice(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                 const RowPlace& place) {
  highlight_if_selected(canvas, frame, place);
  label(canvas, fonts, row, frame, place, frame.label_color);
  theme::text(canvas, fonts, {frame.right, frame.cy}, choice_value(row.value, place.selected), place.label_size,
              Align::Right, frame.label_color);
}

template <class R>
void draw_slider(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                 const RowPlace& place, float fraction) {
  highlight_if_selected(canvas, frame, place);
  label(canvas, fonts, row, frame, place, frame.label_color);
  theme::text(canvas, fonts, {frame.right, frame.cy}, row.value, 16.0f, Align::Right, frame.label_color);
  const SliderParts slider = slider_parts(place.rect, fraction);
  theme::bar(canvas, slider.track, fraction, place.selected ? theme::ACCENT : theme::DIM);
  // Drawn after the bar to lie on top of it, at the clamped position from `slider_parts`.
  theme::fill_circle(canvas, {slider.knob_x, frame.cy}, 8.0f, frame.label_color);
}

template <class R>
void draw_toggle(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                 const RowPlace& place, bool on) {
  highlight_if_selected(canvas, frame, place);
  label(canvas, fonts, row, frame, place, frame.label_color);
  const Rect& r = place.rect;
  // The pill spans 72 to 20 units from the row's right edge, so it ends at `frame.right`. The
  // knob's center stands 14 units in from either end: 34 from the edge when on, 58 when off.
  const Rect pill{r.x + r.w - 72.0f, frame.cy - 12.0f, 52.0f, 24.0f};
  if (on) {
    theme::fill_rounded(canvas, pill, 12.0f, theme::with_alpha(theme::GREEN, 0.45f));
    theme::fill_circle(canvas, {r.x + r.w - 34.0f, frame.cy}, 9.0f, theme::GREEN);
  } else {
    theme::fill_rounded(canvas, pill, 12.0f, theme::IDLE);
    theme::fill_circle(canvas, {r.x + r.w - 58.0f, frame.cy}, 9.0f, theme::DIM);
  }
}

template <class R>
void draw_text_field(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                     const RowPlace& place) {
  highlight_if_selected(canvas, frame, place);
  label(canvas, fonts, row, frame, place, frame.label_color);
  const Rect& r = place.rect;
  const float x0 = r.x + 0.32f * r.w;
  // In a row 500 units wide the field runs from 160 to 480. Its inset of 7 units above and below,
  // against 3 for the highlight, leaves 4 units of the highlight visible.
  const Rect field{x0, r.y + 7.0f, frame.right - x0, r.h - 14.0f};
  theme::fill_rounded(canvas, field, 4.0f, {0.07f, 0.075f, 0.11f, 0.9f});
  theme::outline(canvas, field, 4.0f, 1.5f, place.selected ? theme::ACCENT : Color{0.36f, 0.38f, 0.44f, 1.0f});
  const std::string shown = caret_shown(place.selected, place.pulse) ? row.value + "|" : row.value;
  theme::fitted_text(canvas, fonts, {x0 + 10.0f, frame.cy}, shown, 16.0f, field.w - 20.0f, Align::Left, theme::TEXT);
}

template <class R>
void draw_line(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
               const RowPlace& place) {
  // Unselected, the label is DIM and the value has the frame's TEXT color, the reverse of a value
  // row in `draw_action`.
  label(canvas, fonts, row, frame, place, place.selected ? theme::ACCENT : theme::DIM);
  theme::fitted_text(canvas, fonts, {frame.right, frame.cy}, row.value, place.label_size, 0.55f * place.rect.w,
                     Align::Right, frame.label_color);
}

// Does not look at the selection. Label and rule start 12 units in, not at `label_x`, while the
// value still ends at `frame.right`.
template <class R>
void draw_header(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                 const RowPlace& place) {
  const Rect& r = place.rect;
  theme::text(canvas, fonts, {r.x + 12.0f, frame.cy + 2.0f}, row.label, place.label_size + 1.0f, Align::Left,
              theme::ACCENT);
  if (!row.value.empty()) {
    theme::text(canvas, fonts, {frame.right, frame.cy + 2.0f}, row.value, 15.0f, Align::Right, theme::ACCENT);
  }
  theme::fill_rect(canvas, {r.x + 12.0f, r.y + r.h - 3.0f}, {r.w - 24.0f, 1.0f},
                   theme::with_alpha(theme::ACCENT, 0.5f));
}

template <class R>
void draw_text_row(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                   const RowPlace& place) {
  theme::fitted_text(canvas, fonts, {place.rect.x + place.rect.w / 2.0f, frame.cy}, row.label, place.label_size,
                     place.rect.w - 32.0f, Align::Center, theme::TEXT);
}

template <class R>
void draw_achievement(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowFrame& frame,
                      const RowPlace& place, const RowStyle::Achievement& achievement) {
  highlight_if_selected(canvas, frame, place);
  const Rect& r = place.rect;
  // The parts are placed by fractions of the height, not on the frame's middle line: in a row 50
  // units high the name is at 14, the description at 28 and the bar from 38 to 44.
  const float name_y = r.y + 0.28f * r.h;
  theme::text(canvas, fonts, {frame.label_x, name_y}, row.label, place.label_size, Align::Left,
              achievement.unlocked ? theme::GREEN : frame.label_color);
  theme::text(canvas, fonts, {frame.right, name_y}, row.value, 15.0f, Align::Right,
              achievement.unlocked ? theme::GREEN : theme::DIM);
  theme::fitted_text(canvas, fonts, {frame.label_x, r.y + 0.56f * r.h}, achievement.description, 12.0f, 0.9f * r.w,
                     Align::Left, theme::DIM);
  theme::bar(canvas, {r.x + 20.0f, r.y + 0.76f * r.h, r.w - 40.0f, 6.0f}, achievement.fraction,
             achievement.unlocked ? theme::GREEN : theme::ACCENT);
}

}  // namespace

template <class R>
void draw_row(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowPlace& place) {
  const RowFrame frame = frame_of(place);
  const auto& style = row.style.value;
  // `get_if` serves the styles whose data is passed on. A new style needs a branch here, or its
  // rows stay blank without any error.
  if (std::holds_alternative<RowStyle::Action>(style)) {
    draw_action(canvas, fonts, row, frame, place);
  } else if (std::holds_alternative<RowStyle::Choice>(style)) {
    draw_choice(canvas, fonts, row, frame, place);
  } else if (const auto* slider = std::get_if<RowStyle::Slider>(&style)) {
    draw_slider(canvas, fonts, row, frame, place, slider->fraction);
  } else if (const auto* toggle = std::get_if<RowStyle::Toggle>(&style)) {
    draw_toggle(canvas, fonts, row, frame, place, toggle->on);
  } else if (std::holds_alternative<RowStyle::TextField>(style)) {
    draw_text_field(canvas, fonts, row, frame, place);
  } else if (std::holds_alternative<RowStyle::Line>(style)) {
    draw_line(canvas, fonts, row, frame, place);
  } else if (std::holds_alternative<RowStyle::Header>(style)) {
    draw_header(canvas, fonts, row, frame, place);
  } else if (std::holds_alternative<RowStyle::Text>(style)) {
    draw_text_row(canvas, fonts, row, frame, place);
  } else if (const auto* achievement = std::get_if<RowStyle::Achievement>(&style)) {
    draw_achievement(canvas, fonts, row, frame, place, *achievement);
  }
  // Track cards are drawn by the card grid, not as rows.
}

// ---- whole pages ----

namespace {

float panel_text_width(const PageLayout& page) { return page.panel_rect.w - 40.0f; }

template <class R>
void draw_title(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts, const PageLayout& page) {
  const Page current = view.menu.stack.page;
  const bool main = current == Page::Main;
  theme::fitted_text(canvas, fonts, {theme::layout_width / 2.0f, page.title_y},
                     main ? view.texts[text::title] : menu::page_title(view, current), page.title_size,
                     panel_text_width(page), Align::Center, main ? theme::ACCENT : theme::TEXT);
  if (main) theme::title_decor(canvas, page.title_y, page.title_size);
}

template <class R>
void draw_page_block(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                     const PageLayout& page) {
  switch (view.menu.stack.page) {
    case Page::Tracks:
      page_blocks::draw_track_cards(canvas, view, fonts, page);
      break;
    case Page::Players:
      page_blocks::draw_seat_cards(canvas, view, fonts, page);
      break;
    case Page::Results:
      // Without a race state the results page has no tables, only its rows.
      if (view.race.state) {
        page_blocks::render_standings(canvas, view, fonts, page);
        page_blocks::render_cup_table(canvas, view, fonts, page);
      }
      break;
    default:
      break;
  }
}

template <class R>
void draw_rows(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts, const PageLayout& page,
               const std::vector<Entry>& entries) {
  const Page current = view.menu.stack.page;
  const float pulse = theme::pulse(view.time);
  const float label_size = page.kind == LayoutKind::Information ? 16.0f : 20.0f;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry without a rectangle is skipped, but `i` still counts it, as it must:
    // `stack.selection` is an index into the full list, not into the rows shown.
    const std::optional<Rect> rect = page.entry_rect(i);
    if (!rect) continue;
    const Row row = menu::row(view, entries[i]);
    // A caption is not marked even when the selection index points at it.
    const bool selected = i == view.menu.stack.selection && !row.style.is_caption();
    draw_row(canvas, fonts, row, {*rect, selected, is_destructive(current, entries[i]), label_size, pulse});
  }
}

template <class R>
void draw_scroll_hints(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const PageLayout& page) {
  // −1 asks for the upper arrow and 1 for the lower; without a point from the layout none is
  // drawn.
  if (const auto up = page.scroll_hint(-1)) theme::text(canvas, fonts, *up, "⏶", 15.0f, Align::Center, theme::DIM);
  if (const auto down = page.scroll_hint(1)) theme::text(canvas, fonts, *down, "⏷", 15.0f, Align::Center, theme::DIM);
}

template <class R>
void draw_status_line(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const PageLayout& page) {
  const std::optional<StatusLine> status = status_line(view.online.connect_status, view.texts, view.time);
  if (!status) return;
  theme::fitted_text(canvas, fonts, {theme::layout_width / 2.0f, page.status_y}, status->text, 15.0f,
                     panel_text_width(page), Align::Center, status->color);
}

template <class R>
void draw_help_line(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts, const PageLayout& page,
                    const std::vector<Entry>& entries) {
  const ui::stack::Stack& stack = view.menu.stack;
  // An index past the entries, as on a page with none, gives no selected entry, and `help_text`
  // goes by the page alone.
  const std::optional<Entry> selected =
      stack.selection < entries.size() ? std::optional<Entry>(entries[stack.selection]) : std::nullopt;
  theme::fitted_text(canvas, fonts, {theme::layout_width / 2.0f, page.help_y},
                     view.texts[help_text(stack.page, stack.frames.empty(), selected)], 13.0f, panel_text_width(page),
                     Align::Center, theme::DIM);
}

template <class R>
void draw_page(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts) {
  const std::vector<Entry> entries = menu::entries_of(view, view.menu.stack.page);
  const PageLayout page = menu::page_layout(view, entries.size());
  // Drawn first, so the title and rows lie on top of the panel; the main page has none.
  if (page.kind != LayoutKind::Main) theme::panel(canvas, page.panel_rect, theme::ACCENT);
  draw_title(canvas, view, fonts, page);
  draw_page_block(canvas, view, fonts, page);
  draw_rows(canvas, view, fonts, page, entries);
  draw_scroll_hints(canvas, fonts, page);
  if (view.menu.stack.page == Page::Online) draw_status_line(canvas, view, fonts, page);
  draw_help_line(canvas, view, fonts, page, entries);
}

}  // namespace

template <class R>
void render_page(const View& view, plenvas::Canvas<R>& canvas, const theme::FontPair& fonts) {
  // Once the 0.22 s have run, the shift is 0 and the alpha 1, so a finished transition needs no
  // special case.
  const PageMotion motion = page_motion(view.menu.stack.transition(view.time));
  // Save and restore keep the shift and the fade to this page; otherwise they would carry over to
  // later drawing.
  canvas.save();
  canvas.translate({motion.dx, 0.0f});
  canvas.state().alpha = motion.alpha;
  draw_page(canvas, view, fonts);
  canvas.restore();
}

template <class R>
void render_menu(const View& view, plenvas::Canvas<R>& canvas, rallox::fonts::FontCache& font_cache) {
  theme::clear_screen(canvas);
  canvas.save();
  theme::Viewport::of_window(view.window).apply(canvas);
  // Drawn outside `render_page`, so the backdrop stays in place while the page slides and fades
  // over it.
  theme::backdrop(canvas, view.time);
  // Without fonts the page is left out and the backdrop stands alone; the `restore` below still
  // runs to match `save`.
  if (const auto fonts = rallox::fonts::ensure_loaded(font_cache, canvas)) render_page(view, canvas, *fonts);
  canvas.restore();
}

template <class R>
void render_overlay(const View& view, plenvas::Canvas<R>& canvas, rallox::fonts::FontCache& font_cache) {
  const ui::stack::Stack& stack = view.menu.stack;
  // The screen is not cleared, so the shade goes over what the canvas already shows. It comes
  // before the viewport because it is sized by the window, and it deepens with the same progress
  // that moves the page.
  theme::shade_screen(canvas, view.window, overlay_shade(stack.page, stack.transition(view.time).progress));
  canvas.save();
  theme::Viewport::of_window(view.window).apply(canvas);
  if (const auto fonts = rallox::fonts::ensure_loaded(font_cache, canvas)) render_page(view, canvas, *fonts);
  canvas.restore();
}

// These templates are defined in a source file, so other files can link only to the versions
// instantiated here. Another canvas type needs its own use of the macro before the `#undef`.
#define RALLOX_VIEW_DRAWING(Canvas)                                                     \
  template void draw_row(Canvas&, const theme::FontPair&, const Row&, const RowPlace&); \
  template void render_page(const View&, Canvas&, const theme::FontPair&);              \
  template void render_menu(const View&, Canvas&, rallox::fonts::FontCache&);           \
  template void render_overlay(const View&, Canvas&, rallox::fonts::FontCache&);
RALLOX_VIEW_DRAWING(GameCanvas)
RALLOX_VIEW_DRAWING(RecordingCanvas)
#undef RALLOX_VIEW_DRAWING

}  // namespace rallox::game::ui::view
