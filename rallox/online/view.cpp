/*
 * Draws the online screen for whichever phase the state is in and keeps nothing between frames.
 * render_online_view clears the canvas, sets up the letterboxed layout, obtains the fonts and
 * hands over to draw_phase, which picks the drawing function for the phase; an error text is
 * painted last. The drawing functions dereference the online state without checking it, so they
 * depend on the check made at that entry point. Wording, panel geometry and standings are worked
 * out by separate functions that touch no canvas, and the drawing code only places their results.
 */
#include "online/view.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "look/canvas.hpp"
#include "look/car_look.hpp"
#include "look/fonts.hpp"
#include "look/theme.hpp"
#include "online/race_view.hpp"
#include "race/queries.hpp"

namespace rallox::game::online_view {

namespace theme = ui::theme;
using online::OnlinePhase;
using online::OnlineState;
using plenvas::Align;
using plenvas::Color;
using theme::FontPair;

namespace {

// Used both for the seats drawn in the lobby and for the free seats that drivers_text leaves to
// bots, so the two cannot drift apart.
constexpr std::size_t seat_count = 4;
constexpr std::size_t difficulty_count = 3;

// Both numbers are indices into the room's lobby list, as draw_seat uses them.
bool is_host(const OnlineState& state) { return state.my_index == state.host; }

// ---- lobby ----

plenvas::Rect seat_rect(std::size_t i) { return {112.0f + 266.0f * static_cast<float>(i), 180.0f, 250.0f, 96.0f}; }

template <class R>
void draw_seat(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts, std::size_t i) {
  // Seats are 250 wide and start 266 apart, at x = 112, 378, 644 and 910, so the last one ends at
  // 1160, inside the lobby panel's right edge at 1184.
  const plenvas::Rect seat = seat_rect(i);
  theme::fill_rounded(canvas, seat, 6.0f, theme::IDLE);
  const OnlineState& state = *picture.play.state;
  // The box is already painted at this point, so a seat nobody has taken still shows as an empty
  // one.
  if (i >= state.lobby.size()) return;
  const rallox_protocol::LobbyPlayer& player = state.lobby[i];
  if (player.ready) theme::outline(canvas, seat, 6.0f, 2.0f, theme::GREEN);
  if (i == state.host) {
    theme::text(canvas, fonts, {seat.x + 12.0f, 194.0f}, picture.texts[text::host], 12.0f, Align::Left, theme::ACCENT);
  }
  // An x of seat.x + 125 is the middle of the 250-wide seat, for the name and for the car below
  // it.
  theme::fitted_text(canvas, fonts, {seat.x + 125.0f, 212.0f}, player.name, 20.0f, 230.0f, Align::Center,
                     i == state.my_index ? theme::BLUE : theme::TEXT);
  theme::text(canvas, fonts, {seat.x + 125.0f, 248.0f}, car_name(picture.texts, player.car), 15.0f, Align::Center,
              player.ready ? theme::GREEN : theme::DIM);
}

template <class R>
void draw_lobby(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  const OnlineState& state = *picture.play.state;
  const Texts& texts = picture.texts;
  // Decides the wording of the course line and the key help as well as the colours: lines that
  // guests cannot change are dimmed for them.
  const bool host = is_host(state);
  theme::backdrop(canvas, picture.time);
  theme::panel(canvas, {96.0f, 60.0f, 1088.0f, 380.0f}, theme::ACCENT);
  theme::text(canvas, fonts, {640.0f, 110.0f}, texts[text::online_lobby], 30.0f, Align::Center, theme::TEXT);
  theme::text(canvas, fonts, {640.0f, 146.0f}, fmt::format("{}: {}", texts[text::room], state.room), 20.0f,
              Align::Center, theme::DIM);
  for (std::size_t i = 0; i < seat_count; ++i) draw_seat(picture, canvas, fonts, i);
  theme::text(canvas, fonts, {640.0f, 312.0f}, course_line(texts, state.track, host), 20.0f, Align::Center,
              host ? theme::ACCENT : theme::DIM);
  theme::text(canvas, fonts, {640.0f, 352.0f}, settings_line(texts, state), 20.0f, Align::Center,
              host ? theme::TEXT : theme::DIM);
  // The refusal is held as an end time on the same clock as picture.time, so it gives way to the
  // key help by itself once that time is reached and nothing has to reset it.
  const bool refused = picture.time < picture.play.host_refusal_until;
  const std::string_view notice =
      refused ? texts[text::host_only] : texts[host ? text::lobby_host_keys : text::lobby_guest_keys];
  theme::fitted_text(canvas, fonts, {640.0f, 410.0f}, notice, 15.0f, 1040.0f, Align::Center,
                     refused ? theme::RED : theme::DIM);
}

// ---- starting ----

template <class R>
void draw_starting(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  theme::backdrop(canvas, picture.time);
  theme::text(canvas, fonts, {640.0f, 360.0f}, fmt::format("{}", picture.play.state->countdown), 89.6f, Align::Center,
              theme::ACCENT);
}

// ---- racing ----

template <class R>
void draw_heads_up(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  const OnlineState& state = *picture.play.state;
  // Without a car at the player's own index there is nothing to report, and the whole panel is
  // left out.
  if (state.my_index >= state.cars.size()) return;
  const rallox_protocol::CarState& car = state.cars[state.my_index];
  theme::panel(canvas, {16.0f, 16.0f, 210.0f, 104.0f}, theme::ACCENT);
  // The three lines share the left edge and style and differ only in height, 26 units apart.
  const auto line = [&](float y, const std::string& words) {
    theme::text(canvas, fonts, {32.0f, y}, words, 20.0f, Align::Left, theme::TEXT);
  };
  line(44.0f, fmt::format("{} {}", picture.texts[text::lap], car.laps));
  line(70.0f, format_time(car.race_time));
  // The server counts speed in pixels per second; the panel reads 3.6 times that as km/h.
  line(96.0f, fmt::format("{:.0f} km/h", car.speed * 3.6f));
}

template <class R>
void draw_standings(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  const std::vector<StandingsLine> lines = standings_lines(picture.texts, *picture.play.state);
  if (lines.empty()) return;
  // Each line adds 28 units to a base of 18: four lines make the panel 130 high, from y = 16 to
  // 146, with the last line at y = 30 + 3 * 28 = 114.
  theme::panel(canvas, {1034.0f, 16.0f, 230.0f, 18.0f + 28.0f * static_cast<float>(lines.size())}, theme::ACCENT);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const StandingsLine& line = lines[i];
    const float y = 30.0f + 28.0f * static_cast<float>(i);
    theme::fill_rounded(canvas, {1046.0f, y - 12.0f, 10.0f, 16.0f}, 2.0f, rendering::rgba(line.swatch));
    // A wreck recolours the name alone; the lap count keeps the line's own colour.
    theme::fitted_text(canvas, fonts, {1064.0f, y}, line.name, 17.0f, 140.0f, Align::Left,
                       line.wrecked ? theme::RED : line.color);
    theme::text(canvas, fonts, {1252.0f, y}, line.laps, 17.0f, Align::Right, line.color);
  }
}

template <class R>
void draw_clock(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  // The clock is optional in the state, and nothing is drawn while it holds no value.
  if (!picture.play.state->clock) return;
  // Rounding up makes 4.2 remaining seconds read "5s", so the display does not reach 0 while time
  // is left.
  theme::text(canvas, fonts, {640.0f, 40.0f}, fmt::format("{:.0f}s", std::ceil(*picture.play.state->clock)), 30.0f,
              Align::Center, theme::ACCENT);
}

// The race picture sets its own window-pixel transform and hands the letterbox back for the panels.
template <class R>
void draw_race(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  // The race picture fills the window, so it has to come first; the panels would otherwise be
  // painted over.
  online_race::render_online_scene(picture, canvas);
  draw_heads_up(picture, canvas, fonts);
  draw_standings(picture, canvas, fonts);
  draw_clock(picture, canvas, fonts);
}

// ---- results ----

template <class R>
void draw_results(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  const OnlineState& state = *picture.play.state;
  const Texts& texts = picture.texts;
  // The panel grows with the number of results, so every y below is taken from it and none is
  // fixed.
  const ResultsPanel panel = results_panel(state.results.size());
  theme::backdrop(canvas, picture.time);
  theme::panel(canvas, {240.0f, panel.top, 800.0f, panel.height}, theme::ACCENT);
  theme::text(canvas, fonts, {640.0f, panel.title_y()}, texts[text::finish], 30.0f, Align::Center, theme::ACCENT);
  const float header = panel.header_y();
  theme::text(canvas, fonts, {280.0f, header}, "#", 15.0f, Align::Left, theme::DIM);
  theme::text(canvas, fonts, {330.0f, header}, texts[text::name], 15.0f, Align::Left, theme::DIM);
  theme::text(canvas, fonts, {710.0f, header}, texts[text::time], 15.0f, Align::Left, theme::DIM);
  theme::text(canvas, fonts, {1000.0f, header}, texts[text::laps], 15.0f, Align::Right, theme::DIM);
  // k starts at 1 because it serves as the place shown and as the argument of row_y; the matching
  // result is at k - 1. The places follow the order of state.results, which is not sorted here.
  for (std::size_t k = 1; k <= state.results.size(); ++k) {
    const rallox_protocol::RaceResult& result = state.results[k - 1];
    const float y = panel.row_y(k);
    // The player's own row is found by the index stored in the result, since a row's position is
    // its place in the race.
    const Color color = result.index == state.my_index ? theme::BLUE : theme::TEXT;
    theme::text(canvas, fonts, {280.0f, y}, fmt::format("{}", k), 20.0f, Align::Left, color);
    theme::fitted_text(canvas, fonts, {330.0f, y}, result.name, 20.0f, 364.0f, Align::Left, color);
    // A driver who did not finish gets a text in place of the total time, but the lap count is
    // still shown.
    const std::string time = result.finished ? format_time(result.total) : std::string(texts[text::did_not_finish]);
    theme::text(canvas, fonts, {710.0f, y}, time, 20.0f, Align::Left, color);
    theme::text(canvas, fonts, {1000.0f, y}, fmt::format("{}", result.laps.size()), 20.0f, Align::Right, color);
  }
  theme::text(canvas, fonts, {640.0f, panel.footer_y()}, texts[text::lobby_results_keys], 15.0f, Align::Center,
              theme::DIM);
}

// ---- the frame ----

template <class R>
void draw_phase(const OnlinePicture& picture, plenvas::Canvas<R>& canvas, const FontPair& fonts) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // phase added later. Connecting and Closed are listed although they draw nothing.
  switch (picture.play.state->phase) {
    case OnlinePhase::Lobby:
      draw_lobby(picture, canvas, fonts);
      break;
    case OnlinePhase::Starting:
      draw_starting(picture, canvas, fonts);
      break;
    case OnlinePhase::Racing:
      draw_race(picture, canvas, fonts);
      break;
    case OnlinePhase::Results:
      draw_results(picture, canvas, fonts);
      break;
    case OnlinePhase::Connecting:
    case OnlinePhase::Closed:
      break;
  }
}

}  // namespace

std::string_view course_name(const Texts& texts, std::size_t course) {
  // Course names are consecutive entries in the texts, so the index is an offset from the first
  // one, checked before it is used.
  return course < text::course_name_count ? texts[text::course_names + course] : std::string_view("?");
}

std::string_view car_name(const Texts& texts, std::uint8_t car) {
  return texts[text::car_names + (car < text::car_name_count ? car : 0)];
}

std::string_view difficulty_name(const Texts& texts, std::uint8_t difficulty) {
  // The difficulty names are likewise reached by offset from text::easy, which requires them to
  // stay consecutive; 2 is the highest offset accepted.
  return texts[difficulty < difficulty_count ? text::easy + difficulty : text::medium];
}

std::string drivers_text(const Texts& texts, std::uint8_t bots, std::size_t lobby_size) {
  // The lobby size is capped first because the subtraction is unsigned: five players would
  // otherwise wrap round to a huge number of free seats.
  const std::size_t free = seat_count - std::min(lobby_size, seat_count);
  if (bots == 0) return std::string(texts[text::off]);
  // With two players in the lobby two seats are free, so 2 bots give "2", while 3 bots give the
  // longer form that also names the 2 free seats.
  if (bots <= free) return fmt::format("{}", bots);
  return fmt::format("{} ({} {})", bots, free, texts[text::start]);
}

std::string course_line(const Texts& texts, std::size_t course, bool host) {
  if (host) return fmt::format("{}: ◀  {}  ▶", texts[text::track], course_name(texts, course));
  return fmt::format("{}: {}", texts[text::track], course_name(texts, course));
}

std::string settings_line(const Texts& texts, const OnlineState& state) {
  // The bots and the weapons each have their own text for being off, so the two wordings can
  // differ in translation.
  return fmt::format("{}: {}    {}: {}    {}: {}", texts[text::bots],
                     drivers_text(texts, state.bots, state.lobby.size()), texts[text::difficulty],
                     difficulty_name(texts, state.difficulty), texts[text::weapons],
                     texts[state.weapons ? text::on : text::toggle_off]);
}

ResultsPanel results_panel(std::size_t results) {
  // The 150 units hold title, header and footer. Four results give a height of 294 and a top of
  // (720 - 294) / 2 = 213, with rows from y = 339 to 447 and the footer at 483.
  const float height = 36.0f * static_cast<float>(results) + 150.0f;
  return {(theme::layout_height - height) / 2.0f, height};
}

std::vector<StandingsLine> standings_lines(const Texts& texts, const OnlineState& state) {
  std::vector<StandingsLine> lines;
  if (!state.scene) return lines;
  const online::scene::OnlineScene& scene = *state.scene;
  // Counts computer drivers apart from the other cars, so a player followed by two bots lists "Bot
  // 1" and "Bot 2", not 2 and 3.
  std::size_t bots = 0;
  for (std::size_t i = 0; i < scene.players.size(); ++i) {
    const rallox_logic::RacePlayer& player = scene.players[i];
    StandingsLine line;
    const bool bot = i < scene.drivers.size() && scene.drivers[i] == rallox_protocol::Driver::Bot;
    if (bot) {
      line.name = fmt::format("{} {}", texts[text::bot], ++bots);
      line.color = theme::DIM;
    } else {
      // The car's index is also used as the lobby index. A car with no lobby entry is named by its
      // number counted from 1, so index 2 becomes "3".
      line.name = i < state.lobby.size() ? state.lobby[i].name : fmt::format("{}", i + 1);
      line.color = i == state.my_index ? theme::BLUE : theme::TEXT;
    }
    line.wrecked = player.car.wrecked;
    line.laps = player.finished ? std::string("✓") : fmt::format("{}", player.laps);
    line.swatch = car_look(player.car.variant).color;
    lines.push_back(std::move(line));
  }
  return lines;
}

template <class R>
void render_online_view(const OnlinePicture& picture, plenvas::Canvas<R>& canvas,
                        rallox::fonts::FontCache& font_cache) {
  // Clearing comes before the early returns, so the previous frame does not remain when there is
  // nothing to draw.
  theme::clear_screen(canvas);
  if (!picture.play.state) return;
  // From here on each way out has to restore the canvas, including the return when the fonts are
  // not available.
  canvas.save();
  theme::Viewport::of_window({picture.window[0], picture.window[1]}).apply(canvas);
  const auto fonts = rallox::fonts::ensure_loaded(font_cache, canvas);
  if (!fonts) {
    canvas.restore();
    return;
  }
  draw_phase(picture, canvas, *fonts);
  // Painted after the phase so that it lies on top, and outside draw_phase so that it also appears
  // in phases that draw nothing themselves.
  if (picture.play.state->error) {
    theme::fitted_text(canvas, *fonts, {640.0f, 696.0f}, *picture.play.state->error, 15.0f, 1200.0f, Align::Center,
                       theme::RED);
  }
  canvas.restore();
}

// The template's body is in this source file, so other sources can link only against the canvas
// types instantiated here; a further canvas type needs its own line.
template void render_online_view(const OnlinePicture&, GameCanvas&, rallox::fonts::FontCache&);
template void render_online_view(const OnlinePicture&, RecordingCanvas&, rallox::fonts::FontCache&);

}  // namespace rallox::game::online_view
