#pragma once

// The blocks that three menu pages draw between their title and their rows:
//
//   track choice      a grid of track cards: a miniature of the course, its name, its best time,
//                     and what unlocks it while it is locked
//   players and cars  four seat cards: the device, the car picture and name, the ready badge and
//                     the remove button of each joined seat, a join hint on the empty ones
//   results           the standings of the finished race, the best lap of the people at the
//                     keyboard, the record badge, and during a cup its table beside the panel
//
// All of it is drawn in the 1280×720 layout from the page's PageLayout; the numbers the pictures
// are made of are worked out by the pure functions below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"
#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/track.hpp"

#include "look/theme.hpp"
#include "menu/layout.hpp"
#include "menu/menu.hpp"
#include "race/cup.hpp"

namespace rallox::game::ui::page_blocks {

using menu::View;
using plenvas::Color;
using plenvas::Float2;
using plenvas::Rect;

// ---- track cards ----

// The colour of each ground type in a miniature, indexed by GroundType. Off-road is never drawn
// there: its colour is only the card of a course that does not exist.
inline constexpr std::array<std::array<std::uint8_t, 3>, 8> miniature_ground_colors{{
    {34, 139, 34},    // off-road
    {90, 90, 90},     // road
    {160, 210, 230},  // ice
    {110, 75, 35},    // mud
    {100, 80, 120},   // slippery
    {230, 200, 60},   // speed floor
    {180, 60, 20},    // lava
    {50, 120, 200},   // water
}};

// The course's tiles fitted into a card, centred: tile k units apart, each drawn as a square of
// side ⌈k⌉ so that neighbours overlap by less than a unit instead of leaving hairline gaps.
struct MiniatureGrid {
  float tile = 0.0f;
  float side = 0.0f;
  Float2 origin{};  // the top-left corner of tile (0, 0)
};

// None for a course without tiles.
std::optional<MiniatureGrid> miniature_grid(const Rect& card, std::size_t columns, std::size_t rows);

// The course behind card `index`: an arena in the derby, else a built-in course and then the
// custom ones; none beyond the lists.
const rallox_logic::Track* card_track(const Courses& courses, rallox_profile::ModeKind mode, std::size_t index);

// The best time a card shows: built-in courses outside the derby only, in the direction chosen.
std::optional<float> card_best_time(const rallox_profile::Records& records, const RaceOptions& options,
                                    std::size_t index);

// How far the glow reaches beyond the selected card: 3 to 5 units with the pulse.
float card_glow(float pulse);

// A corner of a miniature's outline: a corner of the tile grid, and whether the outline's edges
// through it face right or down, where the tiles' squares (a little wider than the tiles, their
// side rounded up) reach that much further than the grid.
struct MiniatureCorner {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  bool right = false;
  bool down = false;

  friend bool operator==(const MiniatureCorner&, const MiniatureCorner&) = default;
};

struct MiniatureOutline {
  std::uint8_t ground = 0;
  std::vector<MiniatureCorner> corners;
};

// The outlines of the tiles of each ground but the first (drawn as the card's own colour): the
// tiles' shared sides cancel, so each ground is one fill of a few outlines without seams inside,
// with a corner only where an outline turns. `grounds` lists the tiles row by row.
std::vector<MiniatureOutline> miniature_outlines(std::span<const std::uint8_t> grounds, std::size_t columns,
                                                 std::size_t rows);

// The miniature of track card `index` filling `card`.
template <class R>
void render_track_preview(plenvas::Canvas<R>& canvas, const View& view, std::size_t index, const Rect& card);

template <class R>
void draw_track_cards(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const layout::PageLayout& page);

// ---- seat cards ----

template <class R>
void draw_seat_cards(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                     const layout::PageLayout& page);

// ---- results ----

// The fastest lap driven by a person at the keyboard (the race's first players, one per seat);
// none when none of them completed a lap.
std::optional<float> best_human_lap(const LocalRace& race, std::size_t seats);

// The centre line of standings entry k.
float standings_line_y(const layout::PageLayout& page, std::size_t k);

// The cup table's panel beside the results panel, for `drivers` lines; none when it would reach
// past x 1270.
std::optional<Rect> cup_table_rect(const Rect& results_panel, std::size_t drivers);

// The drivers by points, most first; equal points keep the drivers' order.
std::vector<std::size_t> cup_order(std::span<const std::uint32_t> points);

// The last round has been reached: the table names the champion.
bool cup_decided(const Championship& cup);

// The standings of the race, the best lap and the record badge. Needs a race.
template <class R>
void render_standings(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const layout::PageLayout& page);

// The cup's points table to the right of the results panel; nothing without a cup or room.
template <class R>
void render_cup_table(plenvas::Canvas<R>& canvas, const View& view, const theme::FontPair& fonts,
                      const layout::PageLayout& page);

}  // namespace rallox::game::ui::page_blocks
