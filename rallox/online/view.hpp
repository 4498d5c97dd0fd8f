#pragma once

// The online scene once a connection is under way, as the online state holds it:
//
//   Lobby      the room's four seats (host mark, own name in blue, ready outline), the course and
//              settings lines, the key help or the host's refusal notice
//   Starting   the server's countdown number
//   Racing     the race from the player's own car over the whole window, a heads-up panel with
//              lap, race time and speed, the standings, the race clock
//   Results    the results table
//   Closed     nothing but the cleared canvas
//   then, in every phase, the state's error text at the bottom. (The frame lays the menu's leave
//   confirmation over Starting and Racing while it is the menu's page.)
//
// Everything but the race picture is drawn in the letterboxed 1280×720 layout, from const data;
// the fonts come from the frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"

#include "look/colors.hpp"
#include "look/font_pair.hpp"
#include "online/online_state.hpp"
#include "online/picture.hpp"
#include "texts/texts.hpp"

namespace rallox::game::online_view {

// "?" for an index beyond the twelve built-in courses.
std::string_view course_name(const Texts& texts, std::size_t course);
// The first car's name for an index beyond the six cars.
std::string_view car_name(const Texts& texts, std::uint8_t car);
// "Medium" for a value beyond hard.
std::string_view difficulty_name(const Texts& texts, std::uint8_t difficulty);

// How many computer drivers the room asks for, and when the free seats cannot hold them all, how
// many of them start: "Off", "2" or "3 (2 start)".
std::string drivers_text(const Texts& texts, std::uint8_t bots, std::size_t lobby_size);

// "Track: ◀  Lava  ▶" for the host, who can change it; "Track: Lava" for the others.
std::string course_line(const Texts& texts, std::size_t course, bool host);
// "Bots: 2    Difficulty: Hard    Weapons: On".
std::string settings_line(const Texts& texts, const online::OnlineState& state);

// The results panel for a number of results: centred in the layout, a row of 36 units each.
struct ResultsPanel {
  float top = 0.0f;
  float height = 0.0f;

  float title_y() const { return top + 44.0f; }
  float header_y() const { return top + 90.0f; }
  // Row k counts from 1.
  float row_y(std::size_t k) const { return header_y() + 36.0f * static_cast<float>(k); }
  float footer_y() const { return top + height - 24.0f; }
};
ResultsPanel results_panel(std::size_t results);

// One line of the race's standings panel.
struct StandingsLine {
  std::string name;         // "Bot n" for computer driver n, else the lobby name or the number
  plenvas::Color color{};   // of the name and the laps: DIM for computer drivers, BLUE for the
                            // player's own car, else TEXT
  bool wrecked = false;     // the name then shows in RED
  std::string laps;         // "✓" once finished, else the laps completed
  rendering::Rgb swatch{};  // the car's colour
};
// The standings of the online scene in the order of its players; none without a scene.
std::vector<StandingsLine> standings_lines(const Texts& texts, const online::OnlineState& state);

// The whole screen, in any phase but Connecting; without online play only the cleared canvas, and
// without fonts (loaded into the cache when absent) nothing more.
template <class R>
void render_online_view(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, fonts::FontCache& fonts);

}  // namespace rallox::game::online_view
