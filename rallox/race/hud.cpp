/*
 * Works out and draws the race display of one seat. The functions up to map_lines turn race values
 * into text, colours, widths and map positions without touching a canvas; the templates after them
 * place the results at fixed offsets from the view's edges. draw_hud leads the way: it sets up
 * window pixels and the clip, has the parts drawn one after another, and restores the canvas.
 * Nothing is remembered between frames, since all input comes from the picture and the frame. The
 * parts read the race state and the player's entry unchecked, so both must exist.
 */
#include "race/hud.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include "plenvas/path/path.hpp"
#include "rallox_logic/bullet.hpp"

#include "look/canvas.hpp"
#include "look/car_look.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"
#include "race/queries.hpp"

namespace rallox::game::rendering::hud {

namespace theme = ui::theme;
using plenvas::Align;
using plenvas::Rect;
using rallox_logic::Language;
using rendering::clamp_unit;

// Languages with an ending of their own return from the switch; English and any unknown value
// leave it and reach the rules below.
std::string_view place_suffix(Language language, std::size_t place) {
  switch (language) {
    case Language::German:
      return ".";
    case Language::French:
      return place == 1 ? "er" : "e";
    case Language::Spanish:
      return "º";
    case Language::Chinese:
      return "名";
    case Language::Japanese:
      return "位";
    case Language::English:
      break;
  }
  const std::size_t last_two = place % 100;
  // 11, 12 and 13 take "th" in spite of their last digit, also within larger numbers: 112 leaves
  // 12 and gets "th", while 21 leaves 21, passes on and gets "st" from its final 1.
  if (last_two >= 11 && last_two <= 13) return "th";
  switch (place % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

Color place_color(std::size_t place) {
  constexpr std::array<Color, 3> podium{theme::ACCENT, Color{0.8f, 0.8f, 0.87f, 1.0f}, Color{0.84f, 0.6f, 0.27f, 1.0f}};
  // The lower bound matters: a place of 0 would make place - 1 wrap around to a huge index.
  return place >= 1 && place <= podium.size() ? podium[place - 1] : theme::DIM;
}

// The limit is reached at a view 720 pixels wide: 600 gives 150, and 1280 gives 180.
float bar_width(float view_width) { return std::fmin(view_width / 4.0f, 180.0f); }

// The bars start 12 pixels inside the panel, so 28 leaves 16 to their right. With 84 there are 72,
// enough for the counter, which starts 14 pixels after the bars. A 180 pixel bar thus gives a
// panel of 208 or 264.
float bottom_panel_width(float bar_width, std::uint32_t laps) { return bar_width + (laps >= 2 ? 84.0f : 28.0f); }

float speed_fraction(float speed, rallox_logic::CarVariant variant) {
  const auto index = static_cast<std::size_t>(variant);
  // A variant outside the table is measured against the first entry instead of reading past the
  // end.
  const float top = index < top_speeds.size() ? top_speeds[index] : top_speeds[0];
  return std::fmin(speed / top, 1.0f);
}

// Fractions up to 0.5 clamp to plain green, 0.75 is an even mix and 1 is plain red.
Color speed_color(float fraction) { return theme::mix(theme::GREEN, theme::RED, clamp_unit(2.0f * (fraction - 0.5f))); }

Color weapon_color(float ready_fraction) { return ready_fraction >= 1.0f ? theme::ACCENT : theme::DIM; }

// With three laps this holds once two are completed, and ends when the third is, as 3 + 1 is no
// longer 3. A course of one lap has no final lap to announce.
bool on_final_lap(std::uint32_t laps_completed, std::uint32_t lap_count) {
  return lap_count > 1 && laps_completed + 1 == lap_count;
}

float final_lap_alpha(float time) {
  constexpr float two_pi = 6.2831853f;
  // The cosine starts at its peak, so the opacity is 0.5 at time 0, 1 at 0.3 s and 0.5 again at
  // 0.6 s.
  return clamp_unit(0.75f - 0.25f * std::cos(two_pi * time / 0.6f));
}

SplitDelta split_delta(float seconds_behind) {
  const bool behind = seconds_behind > 0.0f;
  // The sign is chosen separately and the number made positive, so that the formatter does not add
  // a hyphen of its own. The sign follows the unrounded value: 0.004 behind shows as "+0.00" in
  // red, and exactly level as zero with a minus in green.
  return {fmt::format("{}{:.2f}", behind ? "+" : "\u2212", std::fabs(seconds_behind)),
          behind ? theme::RED : theme::GREEN};
}

// Finds the box around the centerline, then the one scale and offset that centre it in the map
// panel.
MapFit MapFit::of(std::span<const planar2::Vector> centerline, const Viewport& view) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starting from inverted infinities lets the first number on an axis set both bounds, and leaves
  // the minimum above the maximum when there was none.
  float min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  for (const planar2::Vector& q : centerline) {
    if (!std::isnan(q.x)) {
      min_x = std::fmin(min_x, q.x);
      max_x = std::fmax(max_x, q.x);
    }
    if (!std::isnan(q.y)) {
      min_y = std::fmin(min_y, q.y);
      max_y = std::fmax(max_y, q.y);
    }
  }
  // An axis without a single number has no box; it is centred on 0.
  if (min_x > max_x) min_x = max_x = 0.0f;
  if (min_y > max_y) min_y = max_y = 0.0f;

  MapFit fit;
  // The smaller of the two scales serves both axes, so the course keeps its proportions. A course
  // 2000 wide and 500 high gets 0.052 from its width and 0.136 from its height; 0.052 wins and the
  // map is 104 by 26 pixels. The lower limit of 1 prevents a division by zero on a flat axis.
  fit.scale_ = std::fmin(104.0f / std::fmax(max_x - min_x, 1.0f), 68.0f / std::fmax(max_y - min_y, 1.0f));
  fit.centre_x_ = (static_cast<double>(min_x) + static_cast<double>(max_x)) / 2.0;
  fit.centre_y_ = (static_cast<double>(min_y) + static_cast<double>(max_y)) / 2.0;
  // This is the middle of the panel that draw_course_map fills: 134 - 124 / 2 = 72 from the right
  // edge and 52 + 88 / 2 = 96 from the top. Moving the panel means changing both places.
  fit.origin_ = {view.x + view.w - 72.0f, view.y + 96.0f};
  return fit;
}

// The centre is subtracted in double precision before the result is narrowed, so a course far from
// the world's origin loses less detail.
Float2 MapFit::map(planar2::Vector point) const {
  return {static_cast<float>(point.x - centre_x_) * scale_ + origin_[0],
          static_cast<float>(point.y - centre_y_) * scale_ + origin_[1]};
}

// Three laps give a loop with a finish line, a single lap an open line with one, and a derby a
// loop without one.
MapLines map_lines(std::uint32_t lap_count, bool derby) { return {lap_count >= 2 || derby, !derby}; }

namespace {

using rallox_logic::RacePlayer;

bool is_derby(const RacePicture& picture) { return picture.mode == rallox_profile::ModeKind::Derby; }

template <class R>
void draw_place_badge(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame, std::size_t player,
                      const Viewport& view) {
  const std::size_t place = place_in(frame.standings, player);
  const Color color = place_color(place);
  // The cooldown list has an entry per seat, so a player beyond it is drawn at the resting size.
  const float u = player < picture.race.overtake_cooldowns.size() ? picture.race.overtake_cooldowns[player] : 0.0f;
  theme::fill_rounded(canvas, {view.x + 8.0f, view.y + 8.0f, 78.0f, 56.0f}, 6.0f, theme::PANEL);
  theme::fill_rounded(canvas, {view.x + 8.0f, view.y + 8.0f, 78.0f, 4.0f}, 2.0f, color);
  // Just after a change of place the number is drawn larger and shrinks back as the timer runs out.
  const std::string number = fmt::format("{}", place);
  // The size is 39 at rest and 53 while the timer stands at 1.
  const float size = 39.0f + 14.0f * u;
  const Float2 number_at{view.x + 18.0f, view.y + 38.0f + 2.0f * u};
  theme::text(canvas, frame.fonts, number_at, number, size, Align::Left, color);
  // Measured at the current size, so the ending moves along while the number grows and shrinks.
  const float number_right = number_at[0] + theme::text_width(canvas, frame.fonts, size, number);
  const std::string_view suffix = place_suffix(picture.language, place);
  if (suffix == ".") {
    // A full stop is no raised ending: it closes the number on its line at its size, as "2." is written.
    theme::text(canvas, frame.fonts, {number_right, number_at[1]}, suffix, size, Align::Left, color);
    return;
  }
  // Raised and small at x + 52 after one digit; a wider number pushes it right instead of under it.
  theme::text(canvas, frame.fonts, {std::fmax(view.x + 52.0f, number_right + 2.0f), view.y + 28.0f}, suffix, 15.0f,
              Align::Left, color);
}

// Lays out the bars upwards from the view's bottom edge, all starting at the same left edge:
// damage, speed, then the thin weapon bar.
template <class R>
void draw_bottom_panel(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame,
                       std::size_t player, const Viewport& view) {
  const RacePlayer& racer = picture.race.state->players[player];
  const std::uint32_t laps = picture.race.track.laps;
  const float b = bar_width(view.w);
  const float left = view.x + 22.0f;
  const float bottom = view.y + view.h;
  const float panel_w = bottom_panel_width(b, laps);
  theme::fill_rounded(canvas, {view.x + 10.0f, bottom - 66.0f, panel_w, 56.0f}, 6.0f, theme::PANEL);
  theme::fill_rounded(canvas, {view.x + 10.0f, bottom - 66.0f, panel_w, 4.0f}, 2.0f, theme::ACCENT);

  // The bar shows what is left: damage of 0.3 fills 70%. Clamping keeps damage above 1 from giving
  // a negative width.
  const float health = clamp_unit(1.0f - racer.car.damage);
  theme::bar(canvas, {left, bottom - 50.0f, b, 10.0f}, health, theme::health_color(health));
  const float speed = speed_fraction(racer.car.speed(), racer.car.variant);
  theme::bar(canvas, {left, bottom - 32.0f, b, 10.0f}, speed, speed_color(speed));
  // The weapon state exists only in a race with weapons; without it the bar is left out.
  if (picture.race.state->weapons) {
    const float ready = 1.0f - picture.race.state->weapons->cooldown_fraction(player);
    theme::bar(canvas, {left, bottom - 18.0f, b, 4.0f}, ready, weapon_color(ready));
  }
  if (laps > 1) {
    const bool final_lap = on_final_lap(racer.laps, laps);
    // The counter shows completed laps, so a three-lap race begins at 0/3 and reads 2/3 on its
    // final lap. The minimum keeps it from passing 3/3.
    theme::text(canvas, frame.fonts, {left + b + 14.0f, bottom - 36.0f},
                fmt::format("{}/{}", std::min(racer.laps, laps), laps), 20.0f, Align::Left,
                final_lap ? theme::ACCENT : theme::TEXT);
  }
}

// The pulse follows the picture's time, not the moment the lap began, so views drawn from one
// picture pulse in step.
template <class R>
void draw_final_lap(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame, std::size_t player,
                    const Viewport& view) {
  const RacePlayer& racer = picture.race.state->players[player];
  if (!on_final_lap(racer.laps, picture.race.track.laps) || racer.finished) return;
  theme::text(canvas, frame.fonts, {view.x + view.w / 2.0f, view.y + 28.0f}, picture.texts[text::final_lap], 20.0f,
              Align::Center, theme::with_alpha(theme::ACCENT, final_lap_alpha(picture.time)));
}

template <class R>
void draw_cars_left(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame,
                    const Viewport& view) {
  // Counts every car that is not wrecked, the viewer's own and the computer drivers' included.
  const auto left = std::count_if(picture.race.state->players.begin(), picture.race.state->players.end(),
                                  [](const RacePlayer& p) { return !p.car.wrecked; });
  theme::text(canvas, frame.fonts, {view.x + view.w - 146.0f, view.y + 22.0f},
              fmt::format("{}: {}", picture.texts[text::cars_left], left), 16.0f, Align::Left, theme::ACCENT);
}

// Reads live_split unchecked, so call it only while there is one, as draw_times does.
template <class R>
void draw_live_split(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame,
                     const Viewport& view) {
  const ui::split::LiveSplit& split = picture.race.live_split->second;
  const float centre = view.x + view.w / 2.0f;
  theme::fill_rounded(canvas, {centre - 110.0f, view.y + 46.0f, 220.0f, 54.0f}, 6.0f, theme::PANEL);
  const std::string_view label = picture.texts[text::best_lap];
  // Until a reference lap exists a dash holds its place, so the line does not appear and vanish.
  const std::string best = split.reference() ? fmt::format("{}: {}", label, format_time(split.reference()->lap_time))
                                             : fmt::format("{}: \u2014", label);
  theme::text(canvas, frame.fonts, {centre, view.y + 62.0f}, best, 13.0f, Align::Center, theme::DIM);
  // Without a difference to show, the panel keeps just its upper line.
  if (const auto d = split.delta()) {
    const SplitDelta delta = split_delta(*d);
    theme::text(canvas, frame.fonts, {centre, view.y + 84.0f}, delta.text, 22.0f, Align::Center, delta.color);
  }
}

template <class R>
void draw_times(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame, std::size_t player,
                const Viewport& view) {
  // A derby shows the number of surviving cars in place of the whole block, live split included.
  if (is_derby(picture)) {
    draw_cars_left(canvas, picture, frame, view);
    return;
  }
  const RacePlayer& racer = picture.race.state->players[player];
  const float left = view.x + view.w - 146.0f;
  theme::fill_rounded(canvas, {view.x + view.w - 154.0f, view.y + 6.0f, 144.0f, 40.0f}, 6.0f, theme::PANEL);
  theme::text(canvas, frame.fonts, {left, view.y + 18.0f},
              fmt::format("{}: {}", picture.texts[text::lap], format_time(racer.lap_time)), 15.0f, Align::Left,
              theme::TEXT);
  theme::text(canvas, frame.fonts, {left, view.y + 35.0f},
              fmt::format("{}: {}", picture.texts[text::total], format_time(racer.race_time)), 12.0f, Align::Left,
              theme::DIM);
  if (picture.race.live_split) draw_live_split(canvas, picture, frame, view);
}

template <class R>
void draw_course_map(plenvas::Canvas<R>& canvas, const RacePicture& picture, std::size_t player, const Viewport& view) {
  const rallox_logic::Track& course = picture.race.track;
  // Fewer than two points make no line, and front() below needs at least one.
  if (course.centerline.size() < 2) return;
  theme::fill_rounded(canvas, {view.x + view.w - 134.0f, view.y + 52.0f, 124.0f, 88.0f}, 6.0f, theme::PANEL);
  const MapFit fit = MapFit::of(course.centerline, view);
  const MapLines lines = map_lines(course.laps, is_derby(picture));

  plenvas::Path2 route;
  route.move_to(fit.map(course.centerline.front()));
  for (std::size_t k = 1; k < course.centerline.size(); ++k) route.line_to(fit.map(course.centerline[k]));
  if (lines.closed) route.close();
  // The wide dark stroke goes first and the thin light one on top, which leaves a dark edge of 1.2
  // pixels on either side.
  stroke_flat(canvas, route, {0.0f, 0.0f, 0.0f, 0.7f}, 4.0f);
  stroke_flat(canvas, route, theme::with_alpha(theme::TEXT, 0.8f), 1.6f);

  if (lines.finish_line) {
    plenvas::Path2 finish;
    finish.move_to(fit.map(course.finish_line.a));
    finish.line_to(fit.map(course.finish_line.b));
    stroke_flat(canvas, finish, theme::ACCENT, 2.0f);
  }

  const auto& players = picture.race.state->players;
  for (std::size_t k = 0; k < players.size(); ++k) {
    const rallox_logic::Car& car = players[k].car;
    // Wrecked cars disappear from the map, the viewer's own too.
    if (car.wrecked) continue;
    const Float2 at = fit.map(car.position);
    const Color colour = rgba(car_look(car.variant).color);
    // The viewer's car is set apart by a light disc under a larger dot, which shows as a ring 1.5
    // pixels wide. Cars are painted in index order, so a later one can cover it.
    if (k == player) {
      theme::fill_circle(canvas, at, 4.5f, theme::with_alpha(theme::TEXT, 0.9f));
      theme::fill_circle(canvas, at, 3.0f, colour);
    } else {
      theme::fill_circle(canvas, at, 2.4f, colour);
    }
  }
}

}  // namespace

template <class R>
void draw_hud(plenvas::Canvas<R>& canvas, const RacePicture& picture, const HudFrame& frame, std::size_t player,
              const Viewport& view) {
  canvas.save();
  // The identity transform makes all offsets window pixels whatever the race picture left set. It
  // comes before the clip, so that the view's rectangle is taken in window pixels too, and after
  // the save, so that the restore undoes both.
  canvas.state().transform = plenvas::Transform2D::identity();
  canvas.scissor({view.x, view.y}, {view.w, view.h});
  // With a single car there is no place to show.
  if (picture.race.state->players.size() > 1) draw_place_badge(canvas, picture, frame, player, view);
  draw_bottom_panel(canvas, picture, frame, player, view);
  draw_final_lap(canvas, picture, frame, player, view);
  draw_times(canvas, picture, frame, player, view);
  draw_course_map(canvas, picture, player, view);
  canvas.restore();
}

// The template's body is in this source file, so each canvas type in use needs its own
// instantiation here; without one, callers would fail to link.
template void draw_hud(GameCanvas&, const RacePicture&, const HudFrame&, std::size_t, const Viewport&);
template void draw_hud(RecordingCanvas&, const RacePicture&, const HudFrame&, std::size_t, const Viewport&);

}  // namespace rallox::game::rendering::hud
