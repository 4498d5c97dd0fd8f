#pragma once

// The menus on the window: what the pointer is over, the menu scene as a whole, and the pause or
// results page laid over a race picture. Pages are drawn in the 1280×720 layout letterboxed into
// the window:
//
//   render_menu      clear, backdrop, render_page
//   render_overlay   shade over the race picture, render_page
//   render_page      slide and fade in → panel → title → the page's block (track cards, seat
//                    cards, results) → one row per shown entry, drawn by its RowStyle → scroll
//                    hints → the online page's status line → the help line
//
// The numbers and texts the pictures are made of are worked out by the pure functions below; the
// drawing only places them, from const data; the fonts come from the frame. Nothing is kept
// between frames.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"

#include "look/theme.hpp"
#include "menu/layout.hpp"
#include "menu/menu.hpp"
#include "menu/page.hpp"
#include "menu/row.hpp"
#include "menu/stack.hpp"
#include "texts/texts.hpp"

namespace rallox::game::ui::view {

using menu::View;
using plenvas::Color;
using plenvas::Rect;

// What a point of the window (pixels) is over on the current page: the point is mapped through
// the letterbox of the window size, and the current page's entries decide what can be hit.
layout::MenuHit hit_test(const View& view, plenvas::Float2 window_point);
// Which scroll hint of the current page a window point is on: −1 up, +1 down, 0 none.
int scroll_hint_hit(const View& view, plenvas::Float2 window_point);

// ---- the page coming in ----

// A new page slides in from this far to the right (from the left when it came back from below).
inline constexpr float slide_distance = 70.0f;

struct PageMotion {
  float dx = 0.0f;     // layout units
  float alpha = 1.0f;  // never quite 0, so the page shows from its first frame
};
PageMotion page_motion(const stack::Transition& transition);

// The strength of the shade over the race under the pause or results page, eased in with the
// page: lighter under the results, which leave the finished race in view.
float overlay_shade(Page page, float progress);

// ---- texts ----

// The `Texts` entry of the help line: the main page's own while nothing lies below it, the track
// and seat pages' own, then by the selected entry (a setting or leaderboard filter changes with
// left and right, a text field is typed into), the scrolled information pages, and the ordinary
// one.
std::size_t help_text(Page page, bool history_empty, const std::optional<menu::Entry>& selected);

// The online page's status: "Connecting" with one to three dots cycling every 1.5 s, or the
// failure with its reason; none otherwise.
struct StatusLine {
  std::string text;
  Color color;
};
std::optional<StatusLine> status_line(const ConnectStatus& status, const Texts& texts, float time);

// ---- rows ----

// An unselected entry of a confirmation that quits, leaves or deletes progress is tinted red.
bool is_destructive(Page page, const menu::Entry& entry);

// A selected choice shows the arrows that step it.
std::string choice_value(std::string_view value, bool selected);

// The caret blinks with the pulse, only in the selected field.
bool caret_shown(bool selected, float pulse);

// The slider of a row: its track right of the label and the knob's centre on it.
struct SliderParts {
  Rect track;
  float knob_x = 0.0f;
};
SliderParts slider_parts(const Rect& row, float fraction);

// Where and how one row is drawn.
struct RowPlace {
  Rect rect;
  bool selected = false;
  bool destructive = false;
  float label_size = 20.0f;  // 16 on the information pages
  float pulse = 0.0f;
};

template <class R>
void draw_row(plenvas::Canvas<R>& canvas, const theme::FontPair& fonts, const Row& row, const RowPlace& place);

// ---- whole pages ----

// The current page, with the letterbox already applied. Saves and restores the canvas state.
template <class R>
void render_page(const View& view, plenvas::Canvas<R>& canvas, const theme::FontPair& fonts);

// The whole canvas cleared, the backdrop, and the current page once the fonts are loaded (into the
// cache, when absent).
template <class R>
void render_menu(const View& view, plenvas::Canvas<R>& canvas, fonts::FontCache& fonts);

// The pause or results page over the race picture already on the canvas, under a shade.
template <class R>
void render_overlay(const View& view, plenvas::Canvas<R>& canvas, fonts::FontCache& fonts);

}  // namespace rallox::game::ui::view
