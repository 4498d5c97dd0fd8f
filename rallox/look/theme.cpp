/*
 * Draws the building blocks of the interface, from plain shapes and fitted text up to buttons,
 * badges and the moving backdrop. The shape helpers each build a path and hand it to fill_flat or
 * stroke_flat, and the larger pieces stack those helpers back to front, so the order of calls
 * decides what covers what. Viewport maps between the window and the fixed layout. Nothing is
 * remembered between frames: time and pulse come in from the caller.
 */
#include "look/theme.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "plenvas/path/path.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"

namespace rallox::game::ui::theme {

using rendering::clamp_unit;
using rendering::fill_flat;

// Scales the alpha the colour already has, so fades multiply (0.5 faded by 0.5 gives 0.25) and a
// colour can't become more opaque.
Color with_alpha(Color color, float a) { return {color.r, color.g, color.b, color.a * clamp_unit(a)}; }

// Blends alpha along with the colour channels; t outside 0..1 gives one of the two ends, never a
// colour beyond them.
Color mix(Color a, Color b, float t) {
  const float k = clamp_unit(t);
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

// Two ramps that meet at ACCENT: 0.25 is halfway from RED to ACCENT, 0.75 halfway from ACCENT to
// GREEN. NaN counts as 0 and gives RED.
Color health_color(float h) {
  const float v = clamp_unit(h);
  if (v < 0.5f) return mix(RED, ACCENT, 2.0f * v);
  return mix(ACCENT, GREEN, 2.0f * (v - 0.5f));
}

// A raised cosine: 0 at time 0, 1 at 0.6, back to 0 at 1.2, with no jump where it repeats.
float pulse(float time) {
  constexpr float period = 1.2f;
  return 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * time / period);
}

// The smaller ratio wins so that the whole layout fits, and the space left over is split evenly. A
// window as high as the layout but twice as wide gets scale 1 and a left margin of half
// layout_width. The floor of 0.001 keeps to_layout from dividing by zero when the window has no
// size.
Viewport Viewport::of_window(Float2 window_size) {
  const float scale = std::fmax(0.001f, std::fmin(window_size[0] / layout_width, window_size[1] / layout_height));
  return {{(window_size[0] - layout_width * scale) / 2.0f, (window_size[1] - layout_height * scale) / 2.0f}, scale};
}

// Undoes the offset first, then the scale. A point in the left or top margin comes out negative,
// so callers can't assume a result inside the layout.
Float2 Viewport::to_layout(Float2 window_point) const {
  return {(window_point[0] - offset[0]) / scale, (window_point[1] - offset[1]) / scale};
}

// Shrinks in proportion and never enlarges: size 20 at width 300 with 150 allowed gives 10. A
// width of 0 keeps the size and avoids the division; a negative max_width gives size 0.
float fitted_size(float size, float width, float max_width) {
  if (max_width < width && width > 0.0f) return std::fmax(max_width, 0.0f) / width * size;
  return size;
}

namespace {

// Measuring and drawing both take their settings from here, so a measured width holds for the text
// drawn. The middle baseline makes the y of a text its vertical centre, which lets button and
// badge pass their own centre.
plenvas::TextSettings text_settings(const FontPair& fonts, float size, plenvas::Align align) {
  const std::array<plenvas::FontId, 2> chain{fonts.first, fonts.second};
  plenvas::TextSettings settings(chain, size);
  settings.text_baseline = plenvas::Baseline::Middle;
  settings.text_align = align;
  return settings;
}

}  // namespace

template <class R>
void fill_rect(plenvas::Canvas<R>& canvas, Float2 pos, Float2 size, Color color) {
  plenvas::Path2 path;
  path.move_to(pos);
  path.line_to({pos[0], pos[1] + size[1]});
  path.line_to({pos[0] + size[0], pos[1] + size[1]});
  path.line_to({pos[0] + size[0], pos[1]});
  path.close();
  fill_flat(canvas, path, color);
}

template <class R>
void fill_rounded(plenvas::Canvas<R>& canvas, const Rect& rect, float radius, Color color) {
  plenvas::Path2 path;
  path.rounded_rect({rect.x, rect.y}, {rect.w, rect.h}, radius);
  fill_flat(canvas, path, color);
}

template <class R>
void fill_circle(plenvas::Canvas<R>& canvas, Float2 center, float radius, Color color) {
  plenvas::Path2 path;
  path.ellipse(center, {radius, radius});
  fill_flat(canvas, path, color);
}

template <class R>
void outline(plenvas::Canvas<R>& canvas, const Rect& rect, float radius, float width, Color color) {
  plenvas::Path2 path;
  path.rounded_rect({rect.x, rect.y}, {rect.w, rect.h}, radius);
  rendering::stroke_flat(canvas, path, color, width);
}

// The strip covers the top 4 units of the panel, so it has to be drawn second.
template <class R>
void panel(plenvas::Canvas<R>& canvas, const Rect& rect, Color strip) {
  fill_rounded(canvas, rect, 6.0f, PANEL);
  fill_rounded(canvas, {rect.x, rect.y, rect.w, 4.0f}, 2.0f, strip);
}

// As pulse goes from 0 to 1, the tint's alpha factor rises from 0.12 to 0.22 and the left edge
// widens from 4 to 6.
template <class R>
void highlight_bar(plenvas::Canvas<R>& canvas, const Rect& rect, float pulse) {
  fill_rounded(canvas, rect, 4.0f, with_alpha(ACCENT, 0.12f + 0.1f * pulse));
  fill_rounded(canvas, {rect.x, rect.y, 4.0f + 2.0f * pulse, rect.h}, 2.0f, ACCENT);
}

template <class R>
void bar(plenvas::Canvas<R>& canvas, const Rect& rect, float fraction, Color color) {
  fill_rounded(canvas, rect, rect.h / 2.0f, bar_track);
  const float filled = clamp_unit(fraction) * rect.w;
  // A sliver of half a unit or less is skipped. The radius is held to half the filled width: at
  // height 10 with 4 filled it is 2, not 5, so the corners fit inside the short piece.
  if (filled > 0.5f)
    fill_rounded(canvas, {rect.x, rect.y, filled, rect.h}, std::fmin(rect.h / 2.0f, filled / 2.0f), color);
}

template <class R>
void text(plenvas::Canvas<R>& canvas, const FontPair& fonts, Float2 pos, std::string_view line, float size,
          plenvas::Align align, Color color) {
  // A text that cannot be drawn is left out of the picture; there is no one to tell.
  (void)canvas.fill_text(pos[0], pos[1], line, text_settings(fonts, size, align), plenvas::Paint::color(color));
}

// A failed measurement gives 0, which fitted_size takes as a reason to keep the size, so
// fitted_text still tries to draw.
template <class R>
float text_width(plenvas::Canvas<R>& canvas, const FontPair& fonts, float size, std::string_view line) {
  const auto metrics = canvas.measure_text(0.0f, 0.0f, line, text_settings(fonts, size, plenvas::Align::Left));
  return metrics ? metrics->width : 0.0f;
}

// Measures once at full size and scales from that, taking width to grow in step with font size.
template <class R>
void fitted_text(plenvas::Canvas<R>& canvas, const FontPair& fonts, Float2 pos, std::string_view line, float size,
                 float max_width, plenvas::Align align, Color color) {
  const float width = text_width(canvas, fonts, size, line);
  text(canvas, fonts, pos, line, fitted_size(size, width, max_width), align, color);
}

template <class R>
void button(plenvas::Canvas<R>& canvas, const FontPair& fonts, const Rect& rect, std::string_view label, bool selected,
            float pulse) {
  if (selected) {
    highlight_bar(canvas, rect, pulse);
  } else {
    fill_rounded(canvas, rect, 4.0f, IDLE);
  }
  // The label keeps 12 units free on either side: a button 200 wide leaves it 176.
  fitted_text(canvas, fonts, {rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f}, label, 20.0f, rect.w - 24.0f,
              plenvas::Align::Center, selected ? ACCENT : TEXT);
}

template <class R>
void badge(plenvas::Canvas<R>& canvas, const FontPair& fonts, Float2 center, std::string_view label, Color color) {
  // The pill grows with its label instead of shrinking the text: a label 40 wide gives 60, with 10
  // on either side. Radius 12.5 is half the height of 25, which rounds the ends fully.
  const float width = text_width(canvas, fonts, 15.0f, label) + 20.0f;
  fill_rounded(canvas, {center[0] - width / 2.0f, center[1] - 12.5f, width, 25.0f}, 12.5f, color);
  text(canvas, fonts, center, label, 15.0f, plenvas::Align::Center, BACKGROUND);
}

// Uses the canvas's own size, not the layout's, so the margins around the layout are cleared too.
template <class R>
void clear_screen(plenvas::Canvas<R>& canvas) {
  canvas.clear_rect({0.0f, 0.0f}, {static_cast<float>(canvas.width()), static_cast<float>(canvas.height())},
                    BACKGROUND);
}

template <class R>
void shade_screen(plenvas::Canvas<R>& canvas, Float2 size, float alpha) {
  // With the identity transform, size is in canvas units and the shade can reach past the layout
  // into the margins. The save and restore pair gives the caller its transform back. Even at alpha
  // 1 the black is only 0.55 opaque, so the picture below still shows.
  canvas.save();
  canvas.state().transform = plenvas::Transform2D::identity();
  fill_rect(canvas, {0.0f, 0.0f}, size, {0.0f, 0.0f, 0.0f, clamp_unit(alpha) * 0.55f});
  canvas.restore();
}

namespace {

// Stripes leaning 45° to the right, 28 wide, every 90, drifting right at 40 units a second.
template <class R>
void backdrop_stripes(plenvas::Canvas<R>& canvas, float time) {
  // Wrapping at the stripe spacing is invisible because the pattern repeats there: 3 seconds give
  // 120, wrapped to 30. fmod keeps the sign of a negative time, so -40 is lifted to 50.
  float shift = std::fmod(time * 40.0f, 90.0f);
  if (shift < 0.0f) shift += 90.0f;
  plenvas::Path2 stripes;
  // A time that is not a finite number gives a NaN shift: no stripes rather than no end.
  for (float x = shift - 810.0f; x < 1370.0f; x += 90.0f) {
    // The bottom edge starts at x and the top edge 720 further right. That is why the loop begins
    // so far left: at shift 0 the stripe from -720 is the one whose top reaches the left edge.
    stripes.move_to({x, 720.0f});
    stripes.line_to({x + 28.0f, 720.0f});
    stripes.line_to({x + 748.0f, 0.0f});
    stripes.line_to({x + 720.0f, 0.0f});
    stripes.close();
  }
  if (!stripes.verbs().empty()) fill_flat(canvas, stripes, with_alpha(ACCENT, 0.035f));
}

// 72 cells of 18 along the bottom in two rows, even cells low and odd cells high.
template <class R>
void backdrop_band(plenvas::Canvas<R>& canvas) {
  constexpr std::size_t cells = 72;
  const Color cell = with_alpha(TEXT, 0.05f);
  // Parity picks both the starting cell and the row, giving a checkerboard: cell 0 at (0, 702),
  // cell 1 at (18, 684).
  for (const std::size_t parity : {0u, 1u}) {
    for (std::size_t i = parity; i < cells; i += 2) {
      fill_rect(canvas, {18.0f * static_cast<float>(i), parity == 0 ? 702.0f : 684.0f}, {18.0f, 18.0f}, cell);
    }
  }
}

}  // namespace

template <class R>
void backdrop(plenvas::Canvas<R>& canvas, float time) {
  // Reaches one whole layout beyond each side, so window margins up to that size are filled as
  // well. It goes first because the stripes and the band are faint layers on top.
  fill_rect(canvas, {-layout_width, -layout_height}, {3.0f * layout_width, 3.0f * layout_height}, BACKGROUND);
  backdrop_stripes(canvas, time);
  backdrop_band(canvas);
}

template <class R>
void title_decor(plenvas::Canvas<R>& canvas, float title_y, float title_size) {
  // Hangs a two-row chequered strip below the title, its distance growing with the title size:
  // title_y 100 and size 50 put the top at 131. The 13 columns run from x 510 to 770, centred on
  // 640, and the second row swaps the colours of the first.
  const float top = title_y + 0.62f * title_size;
  const Color faint = with_alpha(TEXT, 0.12f);
  for (std::size_t i = 0; i <= 12; ++i) {
    const float x = 510.0f + 20.0f * static_cast<float>(i);
    const bool even = i % 2 == 0;
    fill_rect(canvas, {x, top}, {20.0f, 10.0f}, even ? TEXT : faint);
    fill_rect(canvas, {x, top + 10.0f}, {20.0f, 10.0f}, even ? faint : TEXT);
  }
}

// The template bodies live here, so other source files can link only to the versions instantiated
// below. A new drawing template needs a line in this list, and a new canvas type its own use of
// the macro.
#define RALLOX_THEME_DRAWING(Canvas)                                                                                  \
  template void fill_rect(Canvas&, Float2, Float2, Color);                                                            \
  template void fill_rounded(Canvas&, const Rect&, float, Color);                                                     \
  template void fill_circle(Canvas&, Float2, float, Color);                                                           \
  template void outline(Canvas&, const Rect&, float, float, Color);                                                   \
  template void panel(Canvas&, const Rect&, Color);                                                                   \
  template void highlight_bar(Canvas&, const Rect&, float);                                                           \
  template void bar(Canvas&, const Rect&, float, Color);                                                              \
  template void text(Canvas&, const FontPair&, Float2, std::string_view, float, plenvas::Align, Color);               \
  template void fitted_text(Canvas&, const FontPair&, Float2, std::string_view, float, float, plenvas::Align, Color); \
  template float text_width(Canvas&, const FontPair&, float, std::string_view);                                       \
  template void button(Canvas&, const FontPair&, const Rect&, std::string_view, bool, float);                         \
  template void badge(Canvas&, const FontPair&, Float2, std::string_view, Color);                                     \
  template void clear_screen(Canvas&);                                                                                \
  template void shade_screen(Canvas&, Float2, float);                                                                 \
  template void backdrop(Canvas&, float);                                                                             \
  template void title_decor(Canvas&, float, float);
RALLOX_THEME_DRAWING(GameCanvas)
RALLOX_THEME_DRAWING(RecordingCanvas)
#undef RALLOX_THEME_DRAWING

}  // namespace rallox::game::ui::theme
