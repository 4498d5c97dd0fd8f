#pragma once

// The heads-up display of one seat's view, drawn over its race picture in window pixels at fixed
// pixel sizes and clipped to the view, so nothing reaches a neighbouring view:
//
//   place badge            top left, only with more than one car
//   bottom panel           damage, speed and weapon bars, the lap counter
//   "Final Lap!"           top centre, pulsing
//   times                  top right: lap and total (or the cars left in a derby), the live split
//   course map             top right, below the times
//
// The values the display shows are worked out by the pure functions below; the drawing only
// places them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "rallox_logic/car.hpp"
#include "rallox_logic/lang.hpp"

#include "look/theme.hpp"
#include "race/picture.hpp"
#include "race/view/camera.hpp"

namespace rallox::game::rendering::hud {

using plenvas::Color;
using plenvas::Float2;

// ---- place badge ----

// The ordinal suffix drawn beside a place number ("st" of 1st, "." of 1.); a language byte beyond
// the six languages reads as English.
std::string_view place_suffix(rallox_logic::Language language, std::size_t place);

// Gold, silver and bronze for the first three places, dim for the rest.
Color place_color(std::size_t place);

// ---- bars ----

// The top speed of each car type in units per second, indexed by CarVariant: a full speed bar.
inline constexpr std::array<float, rallox_logic::car_variant_count> top_speeds{235.0f, 222.0f, 235.0f,
                                                                               225.0f, 240.0f, 225.0f};

// The bars are a quarter of the view wide, but never wider than 180 pixels.
float bar_width(float view_width);
// The bottom panel holds the bars, and the lap counter beside them on a course of several laps.
float bottom_panel_width(float bar_width, std::uint32_t laps);

// The filled share of the speed bar: the speed over the car type's top speed, at most 1.
float speed_fraction(float speed, rallox_logic::CarVariant variant);
// Green up to half the top speed, then turning red towards the top speed.
Color speed_color(float fraction);
// The weapon bar fills as the gun cools down; it lights up once the gun is ready to fire.
Color weapon_color(float ready_fraction);

// ---- laps ----

// The last lap of a course of several laps is running.
bool on_final_lap(std::uint32_t laps_completed, std::uint32_t lap_count);
// The opacity of "Final Lap!" at game time `time`: between one half and one, every 0.6 s.
float final_lap_alpha(float time);

// ---- live split ----

struct SplitDelta {
  std::string text;  // "+0.35", or "−0.12" with the minus sign U+2212
  Color color;
};

// Behind the reference (d > 0) in red with a plus, level or ahead in green with a minus.
SplitDelta split_delta(float seconds_behind);

// ---- course map ----

// Fits a course into the 104 × 68 box centred in the map panel of a view.
class MapFit {
 public:
  // NaN coordinates of the centerline are ignored; an axis of no extent counts as 1 wide.
  static MapFit of(std::span<const planar2::Vector> centerline, const Viewport& view);

  Float2 map(planar2::Vector point) const;
  float scale() const { return scale_; }

 private:
  double centre_x_ = 0.0;
  double centre_y_ = 0.0;
  float scale_ = 1.0f;
  Float2 origin_{};  // where the course's centre lands in the view
};

// Which lines the map draws: the route as a loop or an open line, and the start and finish line.
// A derby arena is a closed ring whose line lies off the map, so it gets neither the open line nor
// the line's stub.
struct MapLines {
  bool closed = false;
  bool finish_line = true;
};
MapLines map_lines(std::uint32_t lap_count, bool derby);

// ---- the display ----

// What every view's display of one frame shares.
struct HudFrame {
  ui::theme::FontPair fonts;
  std::span<const std::size_t> standings;  // race player indices in race order
};

// The display of race player `player` in its view. The race must be under way with that player.
// Saves and restores the canvas state.
template <class R>
void draw_hud(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame, std::size_t player,
              const Viewport& view);

}  // namespace rallox::game::rendering::hud
