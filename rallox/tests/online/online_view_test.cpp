// The online views read back from a canvas that only records, with the online state filled by
// the server's messages as the connection's reader hands them over: the lobby's seats and lines,
// the countdown, the race with its panels, the results table and the error text.

#include "online/view.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame.hpp"
#include "app/game.hpp"
#include "game_fixture.hpp"
#include "look/canvas.hpp"
#include "look/car_look.hpp"
#include "look/theme.hpp"
#include "recorded_draws.hpp"
#include "recorded_texts.hpp"

namespace rallox::game {
namespace {

using online::OnlinePhase;
using online::OnlineState;
using plenvas::Color;
using rallox_protocol::CarState;
using rallox_protocol::Driver;
using rallox_protocol::LobbyPlayer;
using rallox_protocol::RaceResult;
using rallox_protocol::ServerMessage;
using recorded::Drawn;
namespace theme = ui::theme;

using OnlineView = GameFixture;

// The expected strings below are English, so the texts are fetched for that language by name and
// do not depend on any language setting.
const Texts& english() { return texts_of(rallox_logic::Language::English); }

// Hands messages to the state as the connection's reader would, and applies them.
void receive(OnlineState& state, std::vector<ServerMessage> messages) {
  {
    // The inner braces end the lock before update() runs, so this thread no longer holds the inbox
    // mutex while the state is brought up to date.
    std::lock_guard lock(state.inbox->mutex);
    for (auto& message : messages) state.inbox->messages.push_back(std::move(message));
  }
  // One update() covers the whole batch, in the order the messages were pushed. Tests lean on that
  // order: Joined and the lobby come first, then RaceStarting, then a snapshot.
  state.update();
}

// Track and host have the same type, so swapping them compiles silently. In lobby(players, 6, 0)
// the course is number 6 and the host is the player in the first seat.
ServerMessage lobby(std::vector<LobbyPlayer> players, std::uint8_t track, std::uint8_t host) {
  return ServerMessage{ServerMessage::Lobby{std::move(players), track, host}};
}

// Only the fields that the tests vary are parameters; y is fixed and the rest keep their defaults.
// Tests set wrecked, laps and finished on the returned value. The variant is not checked, so a
// number beyond the car table can be passed on purpose.
CarState car(std::uint8_t variant, Driver driver, float x) {
  CarState state;
  state.car = variant;
  state.driver = driver;
  state.x = x;
  state.y = 300.0f;
  return state;
}

// A clock of nullopt stands for a race without a running clock, for which the view draws no clock
// text. The last two lists of the snapshot stay empty.
ServerMessage snapshot(std::vector<CarState> cars, std::optional<float> clock) {
  return ServerMessage{ServerMessage::Snapshot{std::move(cars), clock, {}, {}}};
}

// ---- texts and geometry ----

TEST(OnlineViewTexts, DriversTextCountsTheFreeSeats) {
  // Computer drivers fill what the lobby leaves of four seats, and the bracket appears when fewer
  // start than were asked for. With 3 bots and 2 players, 4 - 2 = 2 start, giving "3 (2 start)";
  // with 1 player all 3 fit, giving "3". A lobby of 6 has to give 0 and not a wrapped unsigned
  // difference.
  struct Case {
    std::uint8_t bots;
    std::size_t lobby;
    const char* text;
  };
  const Case cases[] = {
      {0, 2, "Off"}, {2, 2, "2"},           {3, 2, "3 (2 start)"}, {5, 2, "5 (2 start)"},
      {3, 1, "3"},   {1, 4, "1 (0 start)"}, {2, 6, "2 (0 start)"}, {4, 0, "4"},
  };
  for (const Case& c : cases) {
    // The unary plus promotes the std::uint8_t to int, so a failure prints the number and not a
    // character.
    EXPECT_EQ(online_view::drivers_text(english(), c.bots, c.lobby), c.text) << +c.bots << " " << c.lobby;
  }
}

// These numbers arrive in server messages, so one past the end of a table must still give a text.
// Each table has its own fallback: "?" for courses from 12 on, "Racer" for cars from 6 on and
// "Medium" for difficulties from 3 on.
TEST(OnlineViewTexts, NamesBeyondTheirTablesFallBack) {
  const Texts& texts = english();
  EXPECT_EQ(online_view::course_name(texts, 0), "Normal");
  EXPECT_EQ(online_view::course_name(texts, 11), "Finale");
  EXPECT_EQ(online_view::course_name(texts, 12), "?");
  EXPECT_EQ(online_view::car_name(texts, 5), "Truck");
  EXPECT_EQ(online_view::car_name(texts, 6), "Racer");
  EXPECT_EQ(online_view::car_name(texts, 255), "Racer");
  const std::pair<std::uint8_t, const char*> difficulties[] = {{0, "Easy"}, {1, "Medium"}, {2, "Hard"}, {3, "Medium"}};
  for (const auto& [value, name] : difficulties) EXPECT_EQ(online_view::difficulty_name(texts, value), name);
  // The flag adds the arrows around the course name; without it the line is plain. The second call
  // also shows that the fallback name passes through to the whole line.
  EXPECT_EQ(online_view::course_line(texts, 6, true), "Track: ◀  Lava  ▶");
  EXPECT_EQ(online_view::course_line(texts, 40, false), "Track: ?");
}

// The line combines three separate messages. Bots{5, 9} asks for 5 drivers, of which 2 start
// beside the two players, and its difficulty 9 lies past the table and reads "Medium". The second
// batch replaces the bots and the weapons while the lobby stays as it was.
TEST(OnlineViewTexts, SettingsLineOfTheRoom) {
  OnlineState state("room", "Ann");
  receive(state, {ServerMessage{ServerMessage::Joined{"", 0}}, lobby({{"Ann", 0, false}, {"Bo", 1, true}}, 3, 0),
                  ServerMessage{ServerMessage::Bots{5, 9}}, ServerMessage{ServerMessage::Weapons{true}}});
  EXPECT_EQ(online_view::settings_line(english(), state), "Bots: 5 (2 start)    Difficulty: Medium    Weapons: On");
  receive(state, {ServerMessage{ServerMessage::Bots{0, 2}}, ServerMessage{ServerMessage::Weapons{false}}});
  EXPECT_EQ(online_view::settings_line(english(), state), "Bots: Off    Difficulty: Hard    Weapons: Off");
}

// The panel is 150 high plus 36 per result and stays centred on y 360. For three results that is
// 150 + 108 = 258, so the top is 360 - 129 = 231. The first row lies 126 below the top, at 357,
// and the footer 24 above the bottom edge, at 465. With no results the first row and the footer
// fall on the same y, 411.
TEST(OnlineViewTexts, ResultsPanelGrowsByARowPerResult) {
  struct Case {
    std::size_t results;
    float top, height, first_row, footer;
  };
  const Case cases[] = {
      {3, 231.0f, 258.0f, 357.0f, 465.0f},
      {1, 267.0f, 186.0f, 393.0f, 429.0f},
      {0, 285.0f, 150.0f, 411.0f, 411.0f},
  };
  for (const Case& c : cases) {
    const online_view::ResultsPanel panel = online_view::results_panel(c.results);
    EXPECT_EQ(panel.top, c.top) << c.results;
    EXPECT_EQ(panel.height, c.height) << c.results;
    EXPECT_EQ(panel.row_y(1), c.first_row) << c.results;
    EXPECT_EQ(panel.footer_y(), c.footer) << c.results;
  }
  // Rows count from 1 and are 36 apart: 357 + 2 * 36 = 429.
  EXPECT_EQ(online_view::results_panel(3).row_y(3), 429.0f);
}

// YourIndex replaces the index given by Joined, so the own car is the one at index 2. Human names
// are looked up by the car's index in the snapshot, not by counting humans: the computer driver at
// index 1 takes the place of "Cy", and index 2 still finds "Bo". Computer drivers have a count of
// their own.
TEST(OnlineViewTexts, StandingsNameComputerDriversInListOrder) {
  OnlineState state("room", "Bo");
  receive(state, {ServerMessage{ServerMessage::Joined{"", 0}}, ServerMessage{ServerMessage::YourIndex{2}},
                  lobby({{"Ann", 0, true}, {"Cy", 1, true}, {"Bo", 2, true}}, 0, 0),
                  ServerMessage{ServerMessage::RaceStarting{3}}});
  // The race has been announced but no snapshot has come, so there are no cars to list.
  EXPECT_TRUE(online_view::standings_lines(english(), state).empty());

  std::vector<CarState> cars = {car(0, Driver::Human, 100), car(3, Driver::Bot, 120), car(2, Driver::Human, 140),
                                car(9, Driver::Bot, 160), car(1, Driver::Human, 180)};
  cars[1].wrecked = true;
  cars[2].laps = 2;
  // A finished car shows a tick in place of its lap count, so the 3 set on the next line must not
  // appear.
  cars[3].finished = true;
  cars[3].laps = 3;
  receive(state, {snapshot(cars, 30.0f)});
  const auto lines = online_view::standings_lines(english(), state);
  struct Expected {
    const char* name;
    Color color;
    bool wrecked;
    const char* laps;
    rendering::Rgb swatch;
  };
  const Expected expected[] = {
      {"Ann", theme::TEXT, false, "0", car_looks[0].color},
      {"Bot 1", theme::DIM, true, "0", car_looks[3].color},
      // The own car: the lobby's third name, whatever its place.
      {"Bo", theme::BLUE, false, "2", car_looks[2].color},
      // A car number beyond the six cars is drawn as the first.
      {"Bot 2", theme::DIM, false, "✓", car_looks[0].color},
      // No lobby name for the fifth car: its number.
      {"5", theme::TEXT, false, "0", car_looks[1].color},
  };
  // The loop indexes both arrays by the same i, so a wrong length has to end the test here.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].name, expected[i].name) << i;
    EXPECT_EQ(lines[i].color, expected[i].color) << i;
    EXPECT_EQ(lines[i].wrecked, expected[i].wrecked) << i;
    EXPECT_EQ(lines[i].laps, expected[i].laps) << i;
    EXPECT_EQ(lines[i].swatch, expected[i].swatch) << i;
  }
}

// ---- the views on a recording canvas ----

struct Screen {
  // draws and bounds run in parallel: entry i of one describes the same draw as entry i of the
  // other, and count() depends on it.
  std::vector<Drawn> draws;
  std::vector<plenvas::Bounds> bounds;
  std::vector<recorded::TextRun> texts;

  // Renders one whole frame on a canvas as large as the game's window and keeps what was recorded.
  // A Screen is therefore a snapshot: changes made to the game afterwards need a new one.
  explicit Screen(Game& game) {
    RecordingCanvas canvas = recorded::recording_canvas(static_cast<std::uint32_t>(game.window_size[0]),
                                                        static_cast<std::uint32_t>(game.window_size[1]));
    frame::render_frame(game, canvas);
    draws = recorded::drawn(canvas);
    bounds = recorded::drawn_bounds(canvas);
    texts = recorded::drawn_texts(canvas);
  }

  // The draws of that kind and colour whose extent is the rectangle, give or take the fringe.
  std::size_t count(const Drawn& draw, const plenvas::Rect& rect, float tolerance = 1.0f) const {
    // Counting, rather than stopping at the first match, lets a test catch a shape drawn twice as
    // well as one left out.
    std::size_t n = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
      if (draws[i] == draw && recorded::spans(bounds[i], rect, tolerance)) ++n;
    }
    return n;
  }
  // The text runs of that colour centred on the line y.
  std::vector<recorded::TextRun> texts_at(Color color, float y) const {
    // The margin of 6 absorbs differences in glyph height yet keeps neighbouring lines apart: in
    // the lobby, "Host" at 194 and the names at 212 are 18 apart. The runs keep their drawing
    // order, which the results test uses to tell the columns apart.
    std::vector<recorded::TextRun> out;
    for (const recorded::TextRun& run : texts) {
      if (run.color == recorded::text_of(color) && std::fabs(run.centre_y() - y) < 6.0f) out.push_back(run);
    }
    return out;
  }
};

// Moves each edge outwards, so the width and height grow by twice the amount. A seat at 112, 180
// of 250 x 96 grown by 0.5 becomes 111.5, 179.5 of 251 x 97.
plenvas::Rect grown(const plenvas::Rect& r, float by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

// Builds the game inside the caller's optional and returns a reference into it, so the slot must
// outlive that reference. Calling it again on the same slot destroys the earlier game. No
// connection is opened; the tests feed the state through receive().
Game& online_game(std::optional<Game>& slot, std::string nickname = "Ann") {
  slot.emplace();
  slot->scene = Scene::Online;
  slot->online.state.emplace("Garage", std::move(nickname));
  return *slot;
}

// The same three players are seen by the host, by a guest and by a guest whose request was just
// refused. The lobby names seat 0 as host, so the own index alone decides which role is drawn.
// Bo's car number 9 is beyond the six cars and must still give a car name.
TEST_F(OnlineView, LobbySeatsMarksAndLines) {
  struct Case {
    const char* name;
    std::uint8_t own;
    bool refused;
    Color course_color, settings_color, notice_color;
  };
  const Case cases[] = {
      {"the host", 0, false, theme::ACCENT, theme::TEXT, theme::DIM},
      {"a guest", 1, false, theme::DIM, theme::DIM, theme::DIM},
      {"a guest just refused", 1, true, theme::DIM, theme::DIM, theme::RED},
  };
  for (const Case& c : cases) {
    std::optional<Game> slot;
    Game& game = online_game(slot);
    receive(*game.online.state, {ServerMessage{ServerMessage::Joined{"", c.own}},
                                 lobby({{"Ann", 2, true}, {"Bo", 9, false}, {"Cy", 4, true}}, 6, 0)});
    game.time = 10.0f;
    // With the time at 10, a limit of 11 is still running and turns the notice red, while a limit
    // of 9 has passed.
    game.online.host_refusal_until = c.refused ? 11.0f : 9.0f;
    const Screen screen(game);

    for (std::size_t i = 0; i < 4; ++i) {
      // The seats repeat every 266, 250 wide with a gap of 16, so they start at 112, 378, 644 and
      // 910. The fourth has no player but still gets its background.
      const plenvas::Rect seat{112.0f + 266.0f * static_cast<float>(i), 180.0f, 250.0f, 96.0f};
      EXPECT_EQ(screen.count(recorded::fill_of(theme::IDLE), grown(seat, 0.5f)), 1u) << c.name << " seat " << i;
      const bool ready = i == 0 || i == 2;
      EXPECT_EQ(screen.count(recorded::stroke(102, 219, 117), grown(seat, 1.5f)), ready ? 1u : 0u)
          << c.name << " seat " << i;
    }
    // "Host" over the first seat only; the own name in blue.
    const auto host = screen.texts_at(theme::ACCENT, 194.0f);
    ASSERT_EQ(host.size(), 1u) << c.name;
    EXPECT_NEAR(host[0].bounds.minx, 124.0f, 3.0f);
    const auto own = screen.texts_at(theme::BLUE, 212.0f);
    ASSERT_EQ(own.size(), 1u) << c.name;
    // The centre of the own seat: for index 1 it is 112 + 266 + 125 = 503.
    EXPECT_NEAR(own[0].centre_x(), 112.0f + 266.0f * c.own + 125.0f, 2.0f) << c.name;
    EXPECT_EQ(screen.texts_at(theme::TEXT, 212.0f).size(), 2u) << c.name;
    // Car names: green for the two ready seats.
    EXPECT_EQ(screen.texts_at(theme::GREEN, 248.0f).size(), 2u) << c.name;
    EXPECT_EQ(screen.texts_at(theme::DIM, 248.0f).size(), 1u) << c.name;

    EXPECT_EQ(screen.texts_at(c.course_color, 312.0f).size(), 1u) << c.name;
    EXPECT_EQ(screen.texts_at(c.settings_color, 352.0f).size(), 1u) << c.name;
    EXPECT_EQ(screen.texts_at(c.notice_color, 410.0f).size(), 1u) << c.name;
    EXPECT_TRUE(screen.texts_at(theme::RED, 696.0f).empty()) << c.name;
  }
}

// No snapshot follows RaceStarting, so the countdown is still on screen. The server's notice is
// drawn at the bottom in the same red line as an error, together with the number.
TEST_F(OnlineView, CountdownAndErrorText) {
  std::optional<Game> slot;
  Game& game = online_game(slot);
  receive(*game.online.state,
          {ServerMessage{ServerMessage::Joined{"", 0}}, ServerMessage{ServerMessage::RaceStarting{3}},
           ServerMessage{ServerMessage::Notice{"server restarts soon"}}});
  const Screen screen(game);
  const auto number = screen.texts_at(theme::ACCENT, 360.0f);
  ASSERT_EQ(number.size(), 1u);
  EXPECT_NEAR(number[0].centre_x(), 640.0f, 2.0f);
  // The height tells the large countdown digit from ordinary text.
  EXPECT_GT(number[0].bounds.maxy - number[0].bounds.miny, 50.0f);
  const auto error = screen.texts_at(theme::RED, 696.0f);
  ASSERT_EQ(error.size(), 1u);
  EXPECT_NEAR(error[0].centre_x(), 640.0f, 2.0f);
}

// The own index 1 picks the second row for blue. No lobby is sent, so the names can come only from
// the results. Three rows give the panel top 231 and height 258 worked out in the geometry test.
TEST_F(OnlineView, ResultsTableWithAnUnfinishedDriver) {
  std::optional<Game> slot;
  Game& game = online_game(slot, "Bo");
  receive(*game.online.state,
          {ServerMessage{ServerMessage::Joined{"", 1}}, ServerMessage{ServerMessage::RaceStarting{3}},
           ServerMessage{ServerMessage::Results{{RaceResult{0, "Ann", 95.5f, {31.0f, 32.0f, 32.5f}, true},
                                                 RaceResult{1, "Bo", 99.25f, {33.0f, 33.0f, 33.25f}, true},
                                                 RaceResult{2, "Cy", 70.0f, {35.0f, 35.0f}, false}}}}});
  ASSERT_EQ(game.online.state->phase, OnlinePhase::Results);
  const Screen screen(game);
  EXPECT_EQ(screen.count(recorded::fill_of(theme::PANEL), {240, 231, 800, 258}), 1u);
  EXPECT_EQ(screen.count(recorded::fill_of(theme::ACCENT), {240, 231, 800, 4}), 1u);
  // Each row: place, name, time and laps; the own row in blue.
  for (const auto& [y, color] : {std::pair{357.0f, theme::TEXT}, {393.0f, theme::BLUE}, {429.0f, theme::TEXT}}) {
    const auto row = screen.texts_at(color, y);
    // The column checks index four runs, so a missing one must stop the test first.
    ASSERT_EQ(row.size(), 4u) << y;
    EXPECT_NEAR(row[0].bounds.minx, 280.0f, 3.0f);
    EXPECT_NEAR(row[1].bounds.minx, 330.0f, 3.0f);
    EXPECT_NEAR(row[2].bounds.minx, 710.0f, 3.0f);
    // The laps are aligned on their right edge, hence maxx where the other columns use minx. The
    // 1000 is 40 inside the panel's right edge at 240 + 800, matching the place column's 40 on the
    // left.
    EXPECT_NEAR(row[3].bounds.maxx, 1000.0f, 3.0f);
  }
  // "DNF" is narrower than a time in the same column.
  const float time_width = screen.texts_at(theme::TEXT, 357.0f)[2].bounds.maxx - 710.0f;
  // Index 2 is the time column; the row loop has already ended the test unless both rows have four
  // runs.
  const float dnf_width = screen.texts_at(theme::TEXT, 429.0f)[2].bounds.maxx - 710.0f;
  EXPECT_LT(dnf_width, time_width * 0.6f);
  EXPECT_EQ(screen.texts_at(theme::DIM, 321.0f).size(), 4u);  // the header
  EXPECT_EQ(screen.texts_at(theme::DIM, 465.0f).size(), 1u);  // the footer
}

struct RaceCase {
  // The own index may point past the cars, and the clock may be absent; the two are independent of
  // each other.
  const char* name;
  std::uint8_t own;
  std::optional<float> clock;
};

// Brings a game into a running race with two humans, the second wrecked, and one computer driver.
// The snapshot must come after RaceStarting, since it supplies the cars for the race just
// announced. The window is set here because Screen takes its canvas size from it.
Game& racing_online(std::optional<Game>& slot, const RaceCase& c, std::array<float, 2> window) {
  Game& game = online_game(slot);
  game.window_size = window;
  std::vector<CarState> cars = {car(0, Driver::Human, 900), car(1, Driver::Human, 930), car(4, Driver::Bot, 960)};
  cars[1].wrecked = true;
  receive(*game.online.state,
          {ServerMessage{ServerMessage::Joined{"", c.own}}, lobby({{"Ann", 0, true}, {"Bo", 1, true}}, 2, 0),
           ServerMessage{ServerMessage::RaceStarting{3}}, snapshot(cars, c.clock)});
  return game;
}

TEST_F(OnlineView, RaceFillsTheWindowWhileThePanelsKeepTheLayout) {
  const RaceCase cases[] = {
      {"own car first, a clock", 0, 12.2f},
      {"an own index beyond the cars, no clock", 7, std::nullopt},
  };
  for (const auto window : {std::array<float, 2>{1280, 720}, std::array<float, 2>{1920, 1080}}) {
    // The layout is 720 high, so the larger window scales by 1080 / 720 = 1.5 and the heads-up
    // panel at 16, 16 of 210 x 104 lands at 24, 24 of 315 x 156. Both windows have the same
    // proportions, so one factor serves x and y.
    const float scale = window[1] / 720.0f;
    for (const RaceCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in a window " + std::to_string(window[0]));
      std::optional<Game> slot;
      Game& game = racing_online(slot, c, window);
      ASSERT_EQ(game.online.state->phase, OnlinePhase::Racing);
      const Screen screen(game);

      // The sky: one gradient over the whole window, before anything else.
      ASSERT_FALSE(screen.draws.empty());
      EXPECT_EQ(screen.draws[0].kind, 'G');
      // The window size is used unscaled here: the picture follows the window itself, not the
      // layout.
      EXPECT_EQ(screen.count(screen.draws[0], {0, 0, window[0], window[1]}, 1.0f), 1u);

      const auto panel = [&](plenvas::Rect r) {
        return plenvas::Rect{r.x * scale, r.y * scale, r.w * scale, r.h * scale};
      };
      // The heads-up panel needs an own car. Index 7 with three cars has none, so the panel and
      // its text at y 96 are missing while the standings stay.
      const std::size_t own_car = c.own < 3 ? 1u : 0u;
      EXPECT_EQ(screen.count(recorded::fill_of(theme::PANEL), panel({16, 16, 210, 104}), 1.5f), own_car);
      EXPECT_EQ(screen.count(recorded::fill_of(theme::PANEL), panel({1034, 16, 230, 18 + 28 * 3}), 1.5f), 1u);
      for (std::size_t i = 0; i < 3; ++i) {
        // The numbers 0, 1 and 4 are the car variants given in racing_online() and have to change
        // together with them.
        const rendering::Rgb colour = car_looks[std::array{0, 1, 4}[i]].color;
        const float y = 30.0f + 28.0f * static_cast<float>(i);
        EXPECT_EQ(screen.count(recorded::fill(colour[0], colour[1], colour[2]), panel({1046, y - 12, 10, 16}), 1.5f),
                  1u)
            << i;
      }
      // Names: the own one blue, the wrecked one red, the computer driver dim.
      const auto at = [&](Color color, float y) { return screen.texts_at(color, y * scale); };
      // Two runs, the name and the laps, share this line and colour. With index 7 no car is the
      // own one, so the first driver falls back to the plain colour.
      EXPECT_EQ(at(c.own == 0 ? theme::BLUE : theme::TEXT, 30.0f).size(), 2u);
      // The wrecked car's name turns red, its laps keep the name's own colour.
      EXPECT_EQ(at(theme::RED, 58.0f).size(), 1u);
      EXPECT_EQ(at(theme::TEXT, 58.0f).size(), 1u);
      EXPECT_EQ(at(theme::DIM, 86.0f).size(), 2u);
      EXPECT_EQ(at(theme::ACCENT, 40.0f).size(), c.clock ? 1u : 0u);
      EXPECT_EQ(at(theme::TEXT, 96.0f).size(), own_car);
    }
  }
}

// The phase remains Racing, but the picture and the standings go with the scene. The heads-up
// panel and the clock still draw without it.
TEST_F(OnlineView, ARaceWithoutItsSceneShowsThePanelAndTheClockOnly) {
  std::optional<Game> slot;
  Game& game = racing_online(slot, {"", 0, 3.0f}, {1280, 720});
  game.online.state->scene.reset();
  const Screen screen(game);
  for (const Drawn& draw : screen.draws) EXPECT_NE(draw.kind, 'G');
  EXPECT_EQ(screen.count(recorded::fill_of(theme::PANEL), {16, 16, 210, 104}), 1u);
  // The height 102 is that of the three-row standings panel, 18 + 28 * 3.
  EXPECT_EQ(screen.count(recorded::fill_of(theme::PANEL), {1034, 16, 230, 102}), 0u);
  EXPECT_EQ(screen.texts_at(theme::ACCENT, 40.0f).size(), 1u);
}

// The steps run in order on one game and build on each other: the confirmation page opened in the
// second step is not closed again, and the scene removed in the third is not put back by the test.
// Reordering them changes what each one covers.
TEST_F(OnlineView, EveryPhaseLeavesTheCanvasStateAsItFoundIt) {
  std::optional<Game> slot;
  Game& game = racing_online(slot, {"", 0, 3.0f}, {1280, 720});
  struct Step {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and get the game as
    // an argument.
    void (*apply)(Game&);
  };
  const Step steps[] = {
      {"racing", [](Game&) {}},
      {"racing with the leave confirmation open", [](Game& g) { g.menu.stack.page = ui::Page::LeaveRaceConfirm; }},
      {"racing without a scene", [](Game& g) { g.online.state->scene.reset(); }},
      {"starting", [](Game& g) { g.online.state->phase = OnlinePhase::Starting; }},
      {"results", [](Game& g) { receive(*g.online.state, {ServerMessage{ServerMessage::Results{{}}}}); }},
      {"lobby", [](Game& g) { g.online.state->return_to_lobby(); }},
      {"closed with an error",
       [](Game& g) { receive(*g.online.state, {ServerMessage{ServerMessage::RoomNotFound{}}}); }},
  };
  for (const Step& step : steps) {
    step.apply(game);
    RecordingCanvas canvas = recorded::recording_canvas();
    // The extra save, transform, alpha and scissor make the starting state differ from the
    // defaults. Drawing code that resets to defaults instead of restoring would go unnoticed on a
    // fresh canvas.
    canvas.save();
    canvas.translate({30, 20});
    canvas.scale({0.5f, 0.5f});
    canvas.state().alpha = 0.7f;
    canvas.scissor({5, 5}, {400, 300});
    const plenvas::State before = canvas.state();
    const std::size_t depth = canvas.state_count();
    frame::draw_online(game, canvas);
    // The depth catches an unbalanced save or restore; the state comparison below catches a value
    // changed without one.
    EXPECT_EQ(canvas.state_count(), depth) << step.name;
    EXPECT_EQ(canvas.state(), before) << step.name;
  }
}

// A full room closes the state, after which neither panels nor a background are drawn, just one
// red text.
TEST_F(OnlineView, AClosedStateShowsOnlyItsError) {
  std::optional<Game> slot;
  Game& game = online_game(slot);
  receive(*game.online.state, {ServerMessage{ServerMessage::RoomFull{}}});
  ASSERT_EQ(game.online.state->phase, OnlinePhase::Closed);
  const Screen screen(game);
  EXPECT_TRUE(screen.draws.empty());
  ASSERT_EQ(screen.texts.size(), 1u);
  EXPECT_EQ(screen.texts[0].color, recorded::text_of(theme::RED));
}

}  // namespace
}  // namespace rallox::game
