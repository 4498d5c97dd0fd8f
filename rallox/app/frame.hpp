#pragma once

// One frame of the game, chosen by its scene, then the toasts over whatever the scene drew:
//
//   Menu                 the menu
//   Countdown            the race views, then the start lights
//   Racing               the race views
//   Paused, Finished     the race views, then the pause or results page over them
//   Online               nothing without online play; the menu while connecting; else the online view
//   Editor               nothing without an editor; else the editor view
//   every scene          the toasts
//
// The frame is recorded anew from the game every time; it changes nothing in the game but the
// font pair, loaded by the first frame that draws text. Every state it saves it restores.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/geometry.hpp"
#include "rallox_logic/lang.hpp"
#include "rallox_profile/toasts.hpp"

#include "texts/texts.hpp"

namespace rallox::game {
class Game;
}

namespace rallox::game::frame {

using plenvas::Float2;
using plenvas::Rect;

// ---- start lights ----

enum class Lamp : std::uint8_t { Dark = 0, Red = 1, Green = 2 };

// The three lamps of the countdown: one turns red every quarter second of the last second before
// the start, all three turn green a quarter second before it.
struct StartLights {
  int step = 0;  // ⌊(1 − countdown)·4⌋: 0 to 2 count the red lamps, 3 and beyond mean go
  std::array<Lamp, 3> lamps{};

  bool go() const { return step > 2; }
};

// A NaN countdown reads as a second before the start.
StartLights start_lights(float countdown);

// The panel in the upper third of the window, in window pixels, at the same size in any window.
Rect start_light_panel(Float2 window);
Float2 lamp_centre(Float2 window, std::size_t lamp);

// ---- toasts ----

inline constexpr std::size_t max_shown_toasts = 4;

// The toasts drawn this frame, newest first: the four pushed last.
struct ShownToasts {
  std::array<const rallox_profile::Toast*, max_shown_toasts> items{};
  std::size_t count = 0;
};
ShownToasts shown_toasts(const rallox_profile::Toasts& toasts);

// The box of the i-th shown toast in layout units: the newest lowest, above the layout's lower edge,
// older ones stacked above it at the right edge.
Rect toast_box(std::size_t i);

// What a toast says in the interface language; empty for a course or car it cannot name.
std::string toast_text(const rallox_profile::ToastKind& kind, rallox_logic::Language language, const Texts& texts);

// ---- the frame ----

template <class R>
void render_frame(Game& game, plenvas::Canvas<R>& canvas);

template <class R>
void draw_start_lights(plenvas::Canvas<R>& canvas, float countdown, Float2 window);

// The Online scene: nothing without online play; the menu while connecting; else the online view,
// with the menu's leave confirmation over a countdown or race while it is the menu's page.
template <class R>
void draw_online(Game& game, plenvas::Canvas<R>& canvas);

// Nothing (not even a saved state) without toasts; no toasts without fonts.
template <class R>
void draw_toasts(Game& game, plenvas::Canvas<R>& canvas);

}  // namespace rallox::game::frame
