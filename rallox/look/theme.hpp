#pragma once

// The widget kit of the menus: the palette, the colour functions, the letterbox that maps the
// 1280×720 layout into the window, and the drawing primitives that every menu picture, the
// heads-up display and the toasts share.
//
// Every primitive draws at once with one solid colour per fill and ignores canvas failures. A
// primitive that changes the canvas state (the screen shade) saves and restores it; none of the
// others touches the state. Texts are drawn with the middle baseline, so the y given is the
// centre of the line, and with the fallback chain (interface font, CJK font).

#include <string_view>
#include <utility>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/paint.hpp"

#include "look/font_pair.hpp"

namespace rallox::game::ui::theme {

using plenvas::Color;
using plenvas::Float2;
using plenvas::Rect;

// The layout's size in layout units.
inline constexpr float layout_width = 1280.0f;
inline constexpr float layout_height = 720.0f;

// ---- palette ----

inline constexpr Color ACCENT{1.0f, 0.82f, 0.25f, 1.0f};
inline constexpr Color BACKGROUND{0.07f, 0.075f, 0.11f, 1.0f};
inline constexpr Color PANEL{0.05f, 0.055f, 0.08f, 0.86f};
inline constexpr Color IDLE{1.0f, 1.0f, 1.0f, 0.06f};
inline constexpr Color TEXT{0.88f, 0.89f, 0.92f, 1.0f};
inline constexpr Color DIM{0.58f, 0.6f, 0.66f, 1.0f};
inline constexpr Color RED{1.0f, 0.34f, 0.27f, 1.0f};
inline constexpr Color GREEN{0.4f, 0.86f, 0.46f, 1.0f};
inline constexpr Color BLUE{0.45f, 0.72f, 1.0f, 1.0f};

// The empty part of a progress bar.
inline constexpr Color bar_track{1.0f, 1.0f, 1.0f, 0.14f};

// ---- colour functions ----

// The colour with its alpha multiplied by a (clamped into 0..1).
Color with_alpha(Color color, float a);
// a + (b − a)·t on all four channels, t clamped into 0..1.
Color mix(Color a, Color b, float t);
// RED through ACCENT to GREEN as h goes from 0 through 0.5 to 1 (h clamped into 0..1).
Color health_color(float h);

// ---- animation ----

// Swings from 0 to 1 and back every 1.2 s of game time: selection highlights, the text caret and
// the glow of the chosen track card breathe with it.
float pulse(float time);

// ---- letterbox ----

// Where the 1280×720 layout lies in a window: scaled uniformly to fit and centred, so the
// window's spare width or height is split between two bars.
struct Viewport {
  Float2 offset{};     // window pixels of the layout's top-left corner
  float scale = 1.0f;  // window pixels per layout unit

  // A window too small to hold anything still gets a positive scale, so points map back.
  static Viewport of_window(Float2 window_size);

  // A window point in layout units.
  Float2 to_layout(Float2 window_point) const;

  // Replaces the transform of the canvas's current state by this letterbox.
  template <class R>
  void apply(plenvas::Canvas<R>& canvas) const {
    canvas.state().transform = {scale, 0.0f, 0.0f, scale, offset[0], offset[1]};
  }
};

// ---- shapes ----

template <class R>
void fill_rect(plenvas::Canvas<R>& canvas, Float2 pos, Float2 size, Color color);
template <class R>
void fill_rounded(plenvas::Canvas<R>& canvas, const Rect& rect, float radius, Color color);
template <class R>
void fill_circle(plenvas::Canvas<R>& canvas, Float2 center, float radius, Color color);
// The rounded rectangle stroked `width` wide.
template <class R>
void outline(plenvas::Canvas<R>& canvas, const Rect& rect, float radius, float width, Color color);

// The page panel: its dark body with a 4 units high strip of `strip` along the top.
template <class R>
void panel(plenvas::Canvas<R>& canvas, const Rect& rect, Color strip);
// The selection: a translucent accent body, stronger and with a wider left bar as the pulse rises.
template <class R>
void highlight_bar(plenvas::Canvas<R>& canvas, const Rect& rect, float pulse);
// A pill-shaped progress bar filled from the left to `fraction` (clamped into 0..1). A fill of
// half a unit or less is left out: it would show as a smudge on the track's rounded end.
template <class R>
void bar(plenvas::Canvas<R>& canvas, const Rect& rect, float fraction, Color color);

// ---- texts ----

// The interface font and its CJK fallback (the two may be the same font).
using FontPair = ::rallox::fonts::FontPair;

// The size at which a text `width` wide at `size` fits `max_width`: never larger than `size`,
// 0 when nothing fits.
float fitted_size(float size, float width, float max_width);

template <class R>
void text(plenvas::Canvas<R>& canvas, const FontPair& fonts, Float2 pos, std::string_view line, float size,
          plenvas::Align align, Color color);
// As text, shrunk to fit max_width.
template <class R>
void fitted_text(plenvas::Canvas<R>& canvas, const FontPair& fonts, Float2 pos, std::string_view line, float size,
                 float max_width, plenvas::Align align, Color color);
// The width of the line at that size in canvas units; 0 when it cannot be measured.
template <class R>
float text_width(plenvas::Canvas<R>& canvas, const FontPair& fonts, float size, std::string_view line);

// A button with its label centred: highlighted in the accent colour when selected.
template <class R>
void button(plenvas::Canvas<R>& canvas, const FontPair& fonts, const Rect& rect, std::string_view label, bool selected,
            float pulse);
// A pill of `color` around a short text centred on `center`, as wide as the text needs.
template <class R>
void badge(plenvas::Canvas<R>& canvas, const FontPair& fonts, Float2 center, std::string_view label, Color color);

// ---- whole screens ----

// The whole canvas (its own size in pixels) cleared to BACKGROUND: the first step of every frame
// that is not a race picture.
template <class R>
void clear_screen(plenvas::Canvas<R>& canvas);

// Darkens the whole window (size in pixels, whatever the current transform) with black at
// 0.55 × alpha (clamped into 0..1).
template <class R>
void shade_screen(plenvas::Canvas<R>& canvas, Float2 size, float alpha);
// The menu background in layout units: the background colour reaching far past the layout (so
// letterbox bars match it), faint stripes drifting to the right, a chequered band at the bottom.
template <class R>
void backdrop(plenvas::Canvas<R>& canvas, float time);
// The chequered strip under the main page's title, whose line is centred on `title_y` and drawn
// at `title_size`.
template <class R>
void title_decor(plenvas::Canvas<R>& canvas, float title_y, float title_size);

}  // namespace rallox::game::ui::theme
