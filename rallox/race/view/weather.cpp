/*
 * Draws the weather on top of one race view as screen-wide veils, car beams and rain streaks.
 * draw_weather picks the night or the rain routine and both begin with a veil over the whole
 * viewport. Night then adds one fill for each beam pass, which headlight_pass assembles from the
 * quads that headlight_beams works out for each car. Rain gathers its streaks into a single
 * stroke. Nothing is remembered between frames: beams follow from the cars and streaks from their
 * index and the time, so equal inputs give the same picture.
 */
#include "race/view/weather.hpp"

#include <algorithm>
#include <cmath>

#include "look/canvas.hpp"
#include "look/car_look.hpp"
#include "look/colors.hpp"
#include "race/view/draw.hpp"

namespace rallox::game::rendering {

// The scale k moves only the far edge, while the lamp end stays 3 wide in every pass. With a half
// width of 10, k = 1 puts the far edge from 2 to 26 off the axis and k = 0.55 from 1.1 to 14.3.
std::array<Beam, 2> headlight_beams(const rallox_logic::Car& car, float k) {
  const CarLook& look = car_look(car.variant);
  const float hL = look.half_length();
  const float hW = look.half_width();
  const float a = car.angle();
  const planar2::Vector forward{std::cos(a), std::sin(a)};
  // The forward direction turned a quarter turn: at angle 0 forward is (1, 0) and this is (0, 1).
  const planar2::Vector right{-std::sin(a), std::cos(a)};
  const planar2::Vector lamps = car.position + forward * (hL - 1.0f);
  const planar2::Vector far = car.position + forward * (hL + 85.0f);
  const float inner = 2.0f * k;
  const float outer = (hW + 16.0f) * k;
  // Corners run around the outline: both lamp corners by rising offset, then both far corners by
  // falling offset. The max and min keep that order, since swapping the far corners would cross
  // the quad's sides.
  const Beam left{lamps + right * (-0.45f * hW - 1.5f), lamps + right * (-0.45f * hW + 1.5f),
                  far + right * std::max(-inner, -outer), far + right * std::min(-inner, -outer)};
  const Beam right_beam{lamps + right * (0.45f * hW - 1.5f), lamps + right * (0.45f * hW + 1.5f),
                        far + right * std::max(inner, outer), far + right * std::min(inner, outer)};
  return {left, right_beam};
}

std::array<plenvas::Float2, 2> rain_streak(std::size_t i, float time, const Viewport& viewport) {
  const float s = 73.137f * static_cast<float>(i);
  // Columns step by the golden ratio's fraction, so the streaks spread evenly over the width.
  // (17.31 * 73.137 is within 0.0015 of a whole number: taking the column from s would put
  // every streak into the left twelfth of the view.)
  const float x = viewport.x + frac(0.618034f * static_cast<float>(i)) * viewport.w;
  // The fraction of a multiple of s stands in for a random number, so a streak keeps its speed
  // from frame to frame.
  const float speed = 520.0f + 260.0f * frac(3.7f * s);
  // A streak starts 15 above the view and wraps 15 below it; being 13 high, it jumps back while
  // out of sight. Streak 0 in a view 570 high wraps at 600: after 2 seconds, 1040 leaves 440, so
  // its top is 425 below the view's upper edge.
  const float y = viewport.y - 15.0f + std::fmod(speed * time + 41.7f * s, viewport.h + 30.0f);
  return {{{x, y}, {x - 4.0f, y + 13.0f}}};
}

plenvas::Path3 headlight_pass(std::span<const rallox_logic::RacePlayer> players, float k) {
  plenvas::Path3 beams;
  for (const rallox_logic::RacePlayer& player : players) {
    if (player.car.wrecked) continue;
    for (const Beam& beam : headlight_beams(player.car, k)) {
      add_quad(beams, {{{beam[0].x, beam[0].y, 0.0f},
                        {beam[1].x, beam[1].y, 0.0f},
                        {beam[2].x, beam[2].y, 0.0f},
                        {beam[3].x, beam[3].y, 0.0f}}});
    }
  }
  return beams;
}

namespace {

template <class R>
void veil(plenvas::Canvas<R>& canvas, const Viewport& viewport, plenvas::Color color) {
  plenvas::Path2 path;
  path.move_to({viewport.x, viewport.y});
  path.line_to({viewport.x, viewport.y + viewport.h});
  path.line_to({viewport.x + viewport.w, viewport.y + viewport.h});
  path.line_to({viewport.x + viewport.w, viewport.y});
  path.close();
  fill_flat(canvas, path, color);
}

template <class R>
void draw_night(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::RacePlayer> players, const Viewport& viewport,
                const ScreenProjection& projection) {
  // The veil goes first so that the beams brighten the darkened picture instead of being dimmed by
  // it.
  veil(canvas, viewport, rgba(8, 10, 35, 115));
  for (const BeamPass& pass : beam_passes) {
    fill(canvas, headlight_pass(players, pass.scale), rgba(255, 240, 170, pass.alpha), projection);
  }
}

template <class R>
void draw_rain(plenvas::Canvas<R>& canvas, float time, const Viewport& viewport) {
  veil(canvas, viewport, rgba(40, 55, 85, 45));
  plenvas::Path2 streaks;
  for (std::size_t i = 0; i < rain_streak_count; ++i) {
    const auto [top, bottom] = rain_streak(i, time, viewport);
    streaks.move_to(top);
    streaks.line_to(bottom);
  }
  stroke_flat(canvas, streaks, rgba(180, 210, 255, 110), 1.2f);
}

}  // namespace

template <class R>
void draw_weather(plenvas::Canvas<R>& canvas, rallox_profile::Weather weather,
                  std::span<const rallox_logic::RacePlayer> players, float time, const Viewport& viewport,
                  const ScreenProjection& projection) {
  switch (weather) {
    case rallox_profile::Weather::Night:
      draw_night(canvas, players, viewport, projection);
      break;
    case rallox_profile::Weather::Rain:
      draw_rain(canvas, time, viewport);
      break;
    default:
      break;
  }
}

// The template's body is visible only in this source file, so each canvas type it is used with
// needs an instantiation here or linking fails.
template void draw_weather(GameCanvas&, rallox_profile::Weather, std::span<const rallox_logic::RacePlayer>, float,
                           const Viewport&, const ScreenProjection&);
template void draw_weather(RecordingCanvas&, rallox_profile::Weather, std::span<const rallox_logic::RacePlayer>, float,
                           const Viewport&, const ScreenProjection&);
template void draw_weather(plenvas::CanvasPart&, rallox_profile::Weather, std::span<const rallox_logic::RacePlayer>,
                           float, const Viewport&, const ScreenProjection&);

}  // namespace rallox::game::rendering
