/*
 * Draws the blocks that fill several menu pages: course previews and cards, seat cards, the race
 * standings and the cup table. Small helpers first work out places, orders and values from plain
 * data, and the templates then paint them from a View and a page layout, keeping nothing between
 * calls. A course preview samples one ground per tile, joins equal tiles into outlines, and fills
 * one path per ground. Seats and racers share their numbering: a player index below the number of
 * lobby slots is a human, and the same index picks the name and the cup points.
 */
#include "menu/page_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>
#include "plenvas/path/path.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"
#include "menu/car_picture.hpp"
#include "menu/menu.hpp"
#include "menu/settings.hpp"
#include "race/hud.hpp"
#include "race/profile_link.hpp"
#include "race/queries.hpp"
#include "race/view/camera.hpp"
#include "race/view/ground.hpp"

namespace rallox::game::ui::page_blocks {

using plenvas::Align;
using rallox_logic::CarVariant;
using rallox_logic::GroundType;
using rendering::rgba;
using settings::clamp_unit;

// ---- track cards ----

std::optional<MiniatureGrid> miniature_grid(const Rect& card, std::size_t columns, std::size_t rows) {
  // A grid without columns or rows has no tile size, and going on would divide by zero.
  if (columns == 0 || rows == 0) return std::nullopt;
  const auto c = static_cast<float>(columns);
  const auto r = static_cast<float>(rows);
  // The smaller ratio keeps the tiles square and the whole course inside the card. For 20 by 14
  // tiles on a 200 by 112 card the ratios are 10 and 8, so a tile is 8 wide, the grid measures 160
  // by 112, and it starts 20 in from the card's left edge.
  const float tile = std::fmin(card.w / c, card.h / r);
  // The second value is the drawn side, rounded up to whole pixels so that neighbouring tiles
  // overlap by less than a pixel instead of leaving a seam. The spacing stays at the unrounded
  // tile.
  return MiniatureGrid{
      tile, std::ceil(tile), {card.x + (card.w - c * tile) / 2.0f, card.y + (card.h - r * tile) / 2.0f}};
}

// The result points into the given courses, so it must not outlive them. An index past the end of
// its list gives null, which the preview draws as a plain card.
const rallox_logic::Track* card_track(const Courses& courses, rallox_profile::ModeKind mode, std::size_t index) {
  if (mode == rallox_profile::ModeKind::Derby) return index < courses.arenas.size() ? &courses.arenas[index] : nullptr;
  if (index < builtin_course_count) return index < courses.tracks.size() ? &courses.tracks[index] : nullptr;
  // Custom courses follow the built-in ones in the numbering: with 12 built-in courses, index 14
  // is custom course 2.
  const std::size_t custom = index - builtin_course_count;
  return custom < courses.custom.size() ? &courses.custom[custom].track : nullptr;
}

// Arenas and custom courses show no best time. For the others the slot depends on the direction
// too, so turning on the reversed option changes which time the card shows.
std::optional<float> card_best_time(const rallox_profile::Records& records, const RaceOptions& options,
                                    std::size_t index) {
  if (index >= builtin_course_count || options.mode == rallox_profile::ModeKind::Derby) return std::nullopt;
  return records.best_for_track(record_slot(index, options.reversed));
}

// The glow's width around the selected card, in pixels: a pulse of 0 gives 3, a pulse of 1 gives
// 5.
float card_glow(float pulse) { return 2.0f * pulse + 3.0f; }

// Turns a row-by-row grid of grounds into closed outlines in tile units, each tagged with its
// ground. Ground 0 gets no outline because the card's background already stands for it. Each
// corner also records whether it lies on a right-hand or bottom edge, so the caller can widen the
// tiles without knowing their neighbours.
std::vector<MiniatureOutline> miniature_outlines(std::span<const std::uint8_t> grounds, std::size_t columns,
                                                 std::size_t rows) {
  std::vector<MiniatureOutline> outlines;
  // A grid shorter than its stated size gives no outlines rather than a read past its end.
  if (grounds.size() < columns * rows) return outlines;
  rendering::GroundPoints corners;
  rendering::OutlineJoiner joiner;
  std::array<std::uint32_t, 4> square{};
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::uint8_t ground = grounds[r * columns + c];
      if (ground == 0) continue;
      const auto x = static_cast<float>(c);
      const auto y = static_cast<float>(r);
      // The corners run top left, top right, bottom right, bottom left, with y growing downwards.
      // They are added by index into the shared point list, which the joiner also reads when it
      // joins.
      square = {corners.index_of({x, y}), corners.index_of({x + 1.0f, y}), corners.index_of({x + 1.0f, y + 1.0f}),
                corners.index_of({x, y + 1.0f})};
      joiner.add_polygon(ground, square, corners.points());
    }
  }
  joiner.join(corners.points());
  const std::span<const plenvas::Float3> at = corners.points();
  for (std::size_t k = 0; k < joiner.outlines(); ++k) {
    const std::span<const std::uint32_t> outline = joiner.outline(k);
    const std::size_t n = outline.size();
    MiniatureOutline out{static_cast<std::uint8_t>(joiner.fill_of(k)), {}};
    for (std::size_t i = 0; i < n; ++i) {
      // Adding n before subtracting keeps the unsigned index from wrapping: for i = 0 and n = 4
      // this is 3, the last corner.
      const plenvas::Float3& before = at[outline[(i + n - 1) % n]];
      const plenvas::Float3& here = at[outline[i]];
      const plenvas::Float3& after = at[outline[(i + 1) % n]];
      // Along a straight side the corner changes nothing.
      const bool in_line =
          (before[0] == here[0] && here[0] == after[0]) || (before[1] == here[1] && here[1] == after[1]);
      // The exact float comparisons hold here because the coordinates are whole tile numbers.
      if (in_line) continue;
      // The tiles lie left of the way round, as the joiner turned them; a side going down (+y) has
      // them on its left, facing right, and one going left (−x) has them above, facing down.
      const bool down_side = before[0] == here[0] ? here[1] > before[1] : after[1] > here[1];
      // At a turn one of the two sides is vertical and the other horizontal, so each flag reads
      // whichever side has its direction. For a single tile at (0, 0), corner (1, 0) gets right
      // but not down, (1, 1) gets both, (0, 1) gets down but not right, and (0, 0) gets neither.
      const bool left_side = before[1] == here[1] ? here[0] < before[0] : after[0] < here[0];
      out.corners.push_back(
          {static_cast<std::uint32_t>(here[0]), static_cast<std::uint32_t>(here[1]), down_side, left_side});
    }
    // Each outline handed out has at least one corner, which gives the caller a point to start its
    // path.
    if (!out.corners.empty()) outlines.push_back(std::move(out));
  }
  return outlines;
}

namespace {

// The side of a tile in world units, used to find the point at which its ground is sampled.
constexpr float world_tile = 32.0f;
// The size of the colour table bounds the grounds that can be drawn. It also sizes the array of
// paths, so a ground must be below it before it serves as an index to either.
constexpr std::size_t drawn_grounds = miniature_ground_colors.size();

Color ground_color(GroundType ground) { return rgba(miniature_ground_colors[static_cast<std::size_t>(ground)]); }

}  // namespace

template <class R>
void render_track_preview(plenvas::Canvas<R>& canvas, const View& view, std::size_t index, const Rect& card) {
  const rallox_logic::Track* track = card_track(view.courses, view.options.mode, index);
  // The background stands for ground 0 and for whatever the tiles leave uncovered. Without a
  // course the card is just this fill, in the off-road colour.
  theme::fill_rounded(canvas, card, 6.0f, track ? rgba(track->ground_colors[0]) : ground_color(GroundType::OffRoad));
  if (!track) return;
  const std::optional<MiniatureGrid> grid = miniature_grid(card, track->width_tiles, track->height_tiles);
  if (!grid) return;

  canvas.save();
  // Rounding the tile side up can carry the last column or row slightly past the card, so drawing
  // is clipped to it. The restore at the end lifts the clip for the texts that follow.
  canvas.scissor({card.x, card.y}, {card.w, card.h});
  // One path per ground type, filled in type order, so each ground costs one fill: the outlines
  // of what its tiles' squares cover, which overlap a little (their side is rounded up).
  std::vector<std::uint8_t> grounds(track->width_tiles * track->height_tiles, 0);
  for (std::size_t i = 0; i < track->height_tiles; ++i) {
    for (std::size_t j = 0; j < track->width_tiles; ++j) {
      // Sampling at the centre keeps clear of tile borders. Column 2, row 0 is sampled at (80,
      // 16).
      const planar2::Vector centre{(static_cast<float>(j) + 0.5f) * world_tile,
                                   (static_cast<float>(i) + 0.5f) * world_tile};
      const auto ground = static_cast<std::size_t>(track->ground_at(centre));
      // A ground without a colour in the table stays 0 and shows the background, which keeps the
      // later index into the paths in range.
      if (ground < drawn_grounds) grounds[i * track->width_tiles + j] = static_cast<std::uint8_t>(ground);
    }
  }
  std::array<plenvas::Path2, drawn_grounds> paths;
  // How far a drawn tile sticks out beyond its spacing, from 0 to just under one pixel.
  const float reach = grid->side - grid->tile;
  for (const MiniatureOutline& outline : miniature_outlines(grounds, track->width_tiles, track->height_tiles)) {
    plenvas::Path2& path = paths[outline.ground];
    for (std::size_t i = 0; i < outline.corners.size(); ++i) {
      const MiniatureCorner& corner = outline.corners[i];
      // Right and bottom edges move out by the overlap, while left and top edges stay on the grid.
      // With a tile of 7.5 the side is 8 and the reach 0.5: the right edge of column 2 is at
      // corner column 3, so 22.5 + 0.5 = 23, the same as 2 × 7.5 + 8.
      const plenvas::Float2 point{
          grid->origin[0] + static_cast<float>(corner.column) * grid->tile + (corner.right ? reach : 0.0f),
          grid->origin[1] + static_cast<float>(corner.row) * grid->tile + (corner.down ? reach : 0.0f)};
      if (i == 0) {
        path.move_to(point);
      } else {
        path.line_to(point);
      }
    }
    path.close();
  }
  // Starts at 1 because ground 0 is the background. Where the overlaps of two grounds meet, the
  // higher type is painted last and wins.
  for (std::size_t ground = 1; ground < drawn_grounds; ++ground) {
    if (!paths[ground].verbs().empty()) {
      rendering::fill_flat(canvas, paths[ground], ground_color(static_cast<GroundType>(ground)));
    }
  }
  canvas.restore();
}

template <class R>
void draw_track_cards(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const layout::PageLayout& page) {
  const float pulse = theme::pulse(view.time);
  const std::size_t count = menu::track_count(view);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<Rect> found = page.entry_rect(i);
    // The layout gives no rectangle for some cards, and those are skipped without ending the loop.
    if (!found) continue;
    const Rect card = *found;
    const bool selected = i == view.menu.stack.selection;
    if (selected) {
      // The glow is a larger filled card painted before the preview, so just its rim stays
      // visible. Its corner radius grows by the same amount to keep the rim even.
      const float g = card_glow(pulse);
      theme::fill_rounded(canvas, {card.x - g, card.y - g, card.w + 2.0f * g, card.h + 2.0f * g}, 6.0f + g,
                          theme::ACCENT);
    }
    render_track_preview(canvas, view, i, card);

    // The card's row names the course and, while it is locked, what unlocks it.
    const Row row = menu::row(view, menu::Entry::Track{i});
    theme::fitted_text(canvas, fonts, {card.x + 100.0f, card.y + 128.0f}, row.label, 16.0f, 200.0f, Align::Center,
                       selected ? theme::ACCENT : theme::TEXT);
    if (const std::optional<float> best = card_best_time(view.profile.records, view.options, i)) {
      theme::fill_rounded(canvas, {card.x + 4.0f, card.y + 92.0f, 192.0f, 16.0f}, 3.0f,
                          theme::with_alpha(theme::BACKGROUND, 0.7f));
      theme::text(canvas, fonts, {card.x + 100.0f, card.y + 100.0f}, format_time(*best), 12.0f, Align::Center,
                  theme::ACCENT);
    }
    // The veil comes after the preview and the best time so that it dims both, and the unlocking
    // text goes on top of it.
    if (!row.value.empty()) {
      theme::fill_rounded(canvas, card, 6.0f, theme::with_alpha(theme::BACKGROUND, 0.78f));
      theme::fitted_text(canvas, fonts, {card.x + 100.0f, card.y + 56.0f}, row.value, 15.0f, 188.0f, Align::Center,
                         theme::RED);
    }
  }
}

// ---- seat cards ----

namespace {

template <class R>
void draw_empty_seat(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts, const Rect& card,
                     float pulse) {
  theme::fill_rounded(canvas, card, 6.0f, {1.0f, 1.0f, 1.0f, 0.036f});
  // The hint breathes with the pulse: its alpha runs from 0.45 at 0 to 0.85 at 1.
  theme::fitted_text(canvas, fonts, {card.x + 120.0f, card.y + 48.0f}, view.texts[text::join_hint], 15.0f, 220.0f,
                     Align::Center, theme::with_alpha(theme::DIM, 0.45f + 0.4f * pulse));
}

// The seat must be below the number of lobby slots, since the slot is read without a check.
template <class R>
void draw_joined_seat(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts, const Rect& card,
                      std::size_t seat, const Rect& remove) {
  const SeatSlot& slot = view.lobby.slots[seat];
  theme::fill_rounded(canvas, card, 6.0f, theme::IDLE);
  theme::outline(canvas, card, 6.0f, 2.0f, slot.ready ? theme::GREEN : Color{0.36f, 0.38f, 0.44f, 1.0f});

  // A car number outside the known range falls back to car 0. The number is used both as a car
  // variant and as an offset into the texts, so it is bounded once for the two.
  const std::size_t car = slot.player.car < rallox_logic::car_variant_count ? slot.player.car : 0;
  canvas.save();
  canvas.translate({card.x + 44.0f, card.y + 48.0f});
  canvas.scale({1.6f, 1.6f});
  car_picture::render_car_body(canvas, static_cast<CarVariant>(car));
  canvas.restore();

  // The seat's name is its device's, as in the race.
  theme::text(canvas, fonts, {card.x + 88.0f, card.y + 28.0f}, driver_name(view.texts, view.lobby, seat), 16.0f,
              Align::Left, theme::TEXT);
  theme::text(canvas, fonts, {card.x + 88.0f, card.y + 52.0f}, fmt::format("◀ {} ▶", view.texts[text::car_names + car]),
              15.0f, Align::Left, theme::ACCENT);
  if (slot.ready) theme::badge(canvas, fonts, {card.x + 124.0f, card.y + 78.0f}, view.texts[text::ready], theme::GREEN);

  theme::fill_rounded(canvas, remove, 4.0f, theme::with_alpha(theme::RED, 0.7f));
  theme::text(canvas, fonts, {remove.x + 10.0f, remove.y + 10.0f}, "×", 15.0f, Align::Center, theme::TEXT);
}

}  // namespace

template <class R>
void draw_seat_cards(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                     const layout::PageLayout& page) {
  const float pulse = theme::pulse(view.time);
  for (std::size_t seat = 0; seat < layout::max_seat_cards; ++seat) {
    const Rect card = layout::seat_card_rect(page, seat);
    // Joined seats fill the cards from the first on, and the remaining cards invite a player to
    // join. Slots beyond the number of cards are not drawn.
    if (seat < view.lobby.slots.size()) {
      draw_joined_seat(canvas, view, fonts, card, seat, layout::seat_remove_rect(page, seat));
    } else {
      draw_empty_seat(canvas, view, fonts, card, pulse);
    }
  }
}

// ---- results ----

std::optional<float> best_human_lap(const LocalRace& race, std::size_t seats) {
  if (!race.state) return std::nullopt;
  const auto& players = race.state->players;
  // Humans come first in the player list, so the first players up to the seat count are theirs.
  // The minimum guards against a lobby with more seats than the race has players.
  const std::size_t humans = std::min(seats, players.size());
  std::optional<float> best;
  for (std::size_t i = 0; i < humans; ++i) {
    for (const float lap : players[i].lap_times) {
      // The first lap is taken as it is and later ones must be strictly faster: 31.2, 29.8, 30.5
      // gives 29.8. With no finished lap the result stays empty.
      if (!best || lap < *best) best = lap;
    }
  }
  return best;
}

float standings_line_y(const layout::PageLayout& page, std::size_t k) {
  return page.content_top + 36.0f + 40.0f * static_cast<float>(k);
}

std::optional<Rect> cup_table_rect(const Rect& results_panel, std::size_t drivers) {
  constexpr float width = 230.0f;
  const float x = results_panel.x + results_panel.w + 16.0f;
  // The table stands 16 to the right of the results panel and is left out when it would pass x =
  // 1270. A panel ending at 1024 just fits, since 1024 + 16 + 230 = 1270.
  if (x + width > 1270.0f) return std::nullopt;
  // Each driver adds a line of 26 to a fixed 86 for headings and margins, so four drivers make
  // 190. These figures must stay in step with the line heights used when the table is drawn.
  return Rect{x, results_panel.y, width, 26.0f * static_cast<float>(drivers) + 86.0f};
}

std::vector<std::size_t> cup_order(std::span<const std::uint32_t> points) {
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts driver indices, not points, so names can still be looked up. The stable sort keeps tied
  // drivers in player order: points 10, 25, 10 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a] > points[b]; });
  return order;
}

// The round counts from 0, so a cup of four courses is decided in round 3. Adding to the round
// instead of subtracting from the size avoids an unsigned wrap when there are no courses.
bool cup_decided(const Championship& cup) { return cup.round + 1 >= cup.tracks.size(); }

namespace {

// "Racer" for a car type beyond the six.
std::string_view car_name(const Texts& texts, CarVariant variant) {
  const auto car = static_cast<std::size_t>(variant);
  return texts[text::car_names + (car < text::car_name_count ? car : 0)];
}

template <class R>
void draw_standings_line(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                         const layout::PageLayout& page, std::size_t k, std::size_t player) {
  // The race state must exist and the player index be in range; the caller checks the state before
  // drawing lines. Here k is the place and player the index into the race, and the two usually
  // differ.
  const rallox_logic::RacePlayer& racer = view.race.state->players[player];
  const bool human = player < view.lobby.slots.size();
  const float y = standings_line_y(page, k);
  const float x = page.content_x;
  if (human) theme::fill_rounded(canvas, {x, y - 17.0f, page.content_width, 34.0f}, 4.0f, theme::IDLE);
  theme::text(canvas, fonts, {x + 18.0f, y}, fmt::format("{}.", k + 1), 20.0f, Align::Left,
              rendering::hud::place_color(k + 1));

  canvas.save();
  canvas.translate({x + 66.0f, y});
  car_picture::render_car_body(canvas, racer.car.variant);
  canvas.restore();

  theme::fitted_text(
      canvas, fonts, {x + 96.0f, y},
      fmt::format("{} · {}", driver_name(view.texts, view.lobby, player), car_name(view.texts, racer.car.variant)),
      16.0f, page.content_width / 2.0f, Align::Left, human ? theme::TEXT : theme::DIM);
  // The wrecked mark replaces the time in the derby alone; in other modes a wrecked car still
  // shows its race time.
  const bool wrecked = view.options.mode == rallox_profile::ModeKind::Derby && racer.car.wrecked;
  theme::text(canvas, fonts, {x + page.content_width - 16.0f, y},
              wrecked ? std::string("✕") : format_time(racer.race_time), 16.0f, Align::Right, theme::TEXT);
}

}  // namespace

template <class R>
void render_standings(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const layout::PageLayout& page) {
  if (!view.race.state) return;
  const float centre_x = page.content_x + page.content_width / 2.0f;
  if (view.race.new_record) {
    theme::badge(canvas, fonts, {centre_x, page.content_top + 4.0f}, view.texts[text::new_record],
                 theme::with_alpha(theme::ACCENT, 0.75f + 0.25f * theme::pulse(view.time)));
  }
  const std::vector<std::size_t> standings = race_standings(view.race);
  for (std::size_t k = 0; k < standings.size(); ++k) draw_standings_line(canvas, view, fonts, page, k, standings[k]);

  const std::optional<float> best_lap = best_human_lap(view.race, view.lobby.slots.size());
  // The derby shows no best lap, and neither does a race in which no human has finished one.
  if (best_lap && view.options.mode != rallox_profile::ModeKind::Derby) {
    theme::text(canvas, fonts, {centre_x, standings_line_y(page, view.race.state->players.size()) - 8.0f},
                fmt::format("{}: {}", view.texts[text::best_lap], format_time(*best_lap)), 15.0f, Align::Center,
                theme::ACCENT);
  }
}

template <class R>
void render_cup_table(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const layout::PageLayout& page) {
  if (!view.race.cup) return;
  const Championship& cup = *view.race.cup;
  // The table's height follows the number of drivers with points. If it finds no room beside the
  // panel, nothing of the cup is drawn.
  const std::optional<Rect> table = cup_table_rect(page.panel_rect, cup.points.size());
  if (!table) return;
  const float x = table->x;
  const float y = table->y;
  theme::panel(canvas, *table, theme::ACCENT);
  // The heading names a champion once the last round is reached, and until then just the
  // standings.
  theme::text(canvas, fonts, {x + 115.0f, y + 30.0f},
              view.texts[cup_decided(cup) ? text::cup_champion : text::standings], 20.0f, Align::Center, theme::ACCENT);
  theme::text(canvas, fonts, {x + 115.0f, y + 54.0f}, fmt::format("{}/{}", cup.round + 1, cup.tracks.size()), 15.0f,
              Align::Center, theme::DIM);
  const std::vector<std::size_t> order = cup_order(cup.points);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const float line_y = y + 82.0f + 26.0f * static_cast<float>(k);
    const Color color = k == 0 ? theme::ACCENT : theme::TEXT;
    // The sorted index serves for both the name and the points, so the points must be kept in the
    // race's player order.
    theme::fitted_text(canvas, fonts, {x + 16.0f, line_y}, driver_name(view.texts, view.lobby, order[k]), 15.0f, 160.0f,
                       Align::Left, color);
    theme::text(canvas, fonts, {x + 214.0f, line_y}, std::to_string(cup.points[order[k]]), 15.0f, Align::Right, color);
  }
}

// The templates are defined in a source file, so each canvas type needs its own explicit
// instantiation for callers elsewhere to link. A new public block needs a line in this macro, and
// a new canvas type another use of it below.
#define RALLOX_PAGE_BLOCKS(Canvas)                                                                         \
  template void render_track_preview(Canvas&, const View&, std::size_t, const Rect&);                      \
  template void draw_track_cards(Canvas&, const View&, const theme::FontPair&, const layout::PageLayout&); \
  template void draw_seat_cards(Canvas&, const View&, const theme::FontPair&, const layout::PageLayout&);  \
  template void render_standings(Canvas&, const View&, const theme::FontPair&, const layout::PageLayout&); \
  template void render_cup_table(Canvas&, const View&, const theme::FontPair&, const layout::PageLayout&);
RALLOX_PAGE_BLOCKS(GameCanvas)
RALLOX_PAGE_BLOCKS(RecordingCanvas)
#undef RALLOX_PAGE_BLOCKS

}  // namespace rallox::game::ui::page_blocks
