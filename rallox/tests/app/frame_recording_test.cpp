// The frame of a game read back from a canvas that only records: every stage leaves the canvas
// state as it found it in every scene, the start lights and the toasts draw where and in the
// colours they should, the split-screen views carry their displays, and each display shows what
// its race calls for.

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/fonts.hpp"
#include "rallox_logic/course_editor.hpp"

#include "app/actions.hpp"
#include "app/frame.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "game_fixture.hpp"
#include "look/canvas.hpp"
#include "look/theme.hpp"
#include "race/flow.hpp"
#include "race/hud.hpp"
#include "race/queries.hpp"
#include "race/view/split_screen.hpp"
#include "race_harness.hpp"
#include "recorded_draws.hpp"

namespace rallox::game {
namespace {

using plenvas::Color;
using plenvas::Rect;
using rallox_profile::ModeKind;
using recorded::drawn;
using recorded::Drawn;
using recorded::drawn_bounds;
using recorded::fill_of;
using recorded::fringe;
using recorded::Recording;
using recorded::recording_canvas;
using recorded::stroke_of;
namespace theme = ui::theme;

using Frame = GameFixture;

// ---- games in a state ----

struct RaceChoice {
  std::size_t seats = 1;
  std::size_t bots = 0;
  std::size_t course = 0;
  ModeKind mode = ModeKind::SingleRace;
  bool weapons = false;
};

Game& start(std::optional<Game>& slot, const RaceChoice& choice) {
  slot.emplace();
  Game& game = *slot;
  const player::InputSource devices[] = {player::InputSource::wasd(), player::InputSource::arrows(),
                                         player::InputSource::gamepad(0), player::InputSource::gamepad(1)};
  for (std::size_t i = 0; i < choice.seats; ++i) try_join(game.seats.lobby, devices[i], game.sounds);
  game.options.bots = choice.bots;
  game.options.selected_track = choice.course;
  game.options.mode = choice.mode;
  game.options.weapons = choice.weapons;
  start_race(game);
  return game;
}

Game& racing(std::optional<Game>& slot, const RaceChoice& choice) {
  Game& game = start(slot, choice);
  EXPECT_TRUE(harness::run_countdown(game));
  harness::run_updates(game, 30);
  return game;
}

void push_toasts(Game& game, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) game.toasts.push_kind(rallox_profile::ToastKind::Car{i});
}

// ---- the canvas state ----

// A caller's state that each stage must hand back unchanged.
void enter_caller_state(RecordingCanvas& canvas) {
  canvas.save();
  canvas.translate({30, 20});
  canvas.scale({0.5f, 0.5f});
  canvas.state().alpha = 0.7f;
  canvas.scissor({5, 5}, {400, 300});
}

// Every stage on its own and the whole frame, each between a caller's save and restore.
void expect_every_stage_balanced(Game& game, const std::string& what) {
  const std::vector<std::pair<std::string, std::function<void(RecordingCanvas&)>>> stages = {
      {"frame", [&](RecordingCanvas& canvas) { frame::render_frame(game, canvas); }},
      {"race views",
       [&](RecordingCanvas& canvas) { rendering::render_all_players(canvas, race_picture(game), game.fonts); }},
      {"start lights",
       [&](RecordingCanvas& canvas) {
         frame::draw_start_lights(canvas, 0.4f, {1280, 720});
       }},
      {"toasts", [&](RecordingCanvas& canvas) { frame::draw_toasts(game, canvas); }},
  };
  for (const auto& [stage, draw] : stages) {
    RecordingCanvas canvas = recording_canvas();
    enter_caller_state(canvas);
    const plenvas::State before = canvas.state();
    const std::size_t depth = canvas.state_count();
    draw(canvas);
    EXPECT_EQ(canvas.state_count(), depth) << what << ": " << stage;
    EXPECT_EQ(canvas.state(), before) << what << ": " << stage;
  }
}

TEST_F(Frame, EveryStageOfEverySceneLeavesTheCanvasStateAsItFoundIt) {
  // One game led through every scene and the states a scene may meet, in this order.
  std::optional<Game> slot;
  Game& game = start(slot, {.seats = 4, .bots = 3, .weapons = true});
  push_toasts(game, 6);
  struct Step {
    std::string name;
    std::function<void(Game&)> apply;
  };
  const std::vector<Step> steps = {
      {"countdown with four seats, weapons and toasts", [](Game&) {}},
      {"racing", [](Game& g) { EXPECT_TRUE(harness::run_countdown(g)); }},
      {"paused", [](Game& g) { g.scene = Scene::Paused; }},
      {"finished", [](Game& g) { g.scene = Scene::Finished; }},
      {"menu", [](Game& g) { g.scene = Scene::Menu; }},
      {"online without online play", [](Game& g) { g.scene = Scene::Online; }},
      {"online connecting", [](Game& g) { g.online.state.emplace("room", "nick"); }},
      {"online lobby", [](Game& g) { g.online.state->phase = online::OnlinePhase::Lobby; }},
      {"editor without an editor", [](Game& g) { g.scene = Scene::Editor; }},
      {"editor", [](Game& g) { g.editor = EditorState("Trial", "trial"); }},
      {"countdown without a session",
       [](Game& g) {
         g.scene = Scene::Countdown;
         g.race.session.reset();
       }},
      {"racing without a race",
       [](Game& g) {
         g.scene = Scene::Racing;
         g.race.state.reset();
       }},
  };
  for (const Step& step : steps) {
    step.apply(game);
    expect_every_stage_balanced(game, step.name);
  }

  for (const ModeKind mode : {ModeKind::Derby, ModeKind::TimeTrial}) {
    std::optional<Game> other;
    expect_every_stage_balanced(racing(other, {.seats = 1, .bots = 2, .mode = mode}),
                                mode == ModeKind::Derby ? "derby" : "time trial");
  }
}

TEST_F(Frame, EachDisplayLeavesTheCanvasStateAsItFoundIt) {
  std::optional<Game> slot;
  Game& game = racing(slot, {.seats = 3, .bots = 2, .weapons = true});
  RecordingCanvas canvas = recording_canvas();
  const auto pair = rallox::fonts::ensure_loaded(game.fonts, canvas);
  ASSERT_TRUE(pair);
  const std::vector<std::size_t> standings = race_standings(game.race);
  const rendering::SplitViews split = rendering::split_views(3, {1280, 720});
  for (std::size_t i = 0; i < split.count; ++i) {
    enter_caller_state(canvas);
    const plenvas::State before = canvas.state();
    const std::size_t depth = canvas.state_count();
    rendering::hud::draw_hud(canvas, race_picture(game), {*pair, standings}, i, split.views[i]);
    EXPECT_EQ(canvas.state_count(), depth) << i;
    EXPECT_EQ(canvas.state(), before) << i;
  }
}

// ---- start lights ----

TEST(StartLightsDrawing, LampsGlowWhenLitOverThePanelInTheUpperThird) {
  const Drawn panel = fill_of(theme::PANEL);
  const Drawn red = fill_of(theme::RED);
  const Drawn green = fill_of(theme::GREEN);
  const Drawn dark = recorded::fill(55, 55, 60);
  const Drawn glow{'G', 0, 0, 0, 0};  // colour of a gradient's first stop is not read back
  struct Case {
    float countdown;
    std::vector<Drawn> draws;
  };
  const Case cases[] = {
      {1.0f, {panel, red, dark, dark, dark}},
      {0.4f, {panel, red, glow, red, glow, red, dark}},
      {0.1f, {panel, green, glow, green, glow, green, glow, green}},
  };
  for (const Case& c : cases) {
    RecordingCanvas canvas = recording_canvas();
    frame::draw_start_lights(canvas, c.countdown, {1280, 720});
    std::vector<Drawn> draws = drawn(canvas);
    for (Drawn& d : draws) {
      if (d.kind == 'G') d = glow;
    }
    EXPECT_EQ(draws, c.draws) << c.countdown;
    const Recording recording(canvas);
    EXPECT_EQ(recording.count(panel, {536, 202, 208, 76}), 1u) << c.countdown;
    EXPECT_EQ(recording.count(c.countdown < 0.25f ? green : red, {536, 202, 208, 4}), 1u) << c.countdown;
    // The lamps, 22 in radius, 64 apart; lit ones with a glow of 39.6 around them.
    for (const float x : {576.0f, 640.0f, 704.0f}) {
      std::size_t lamps = 0;
      for (const plenvas::Bounds& b : recording.bounds) {
        if (std::fabs(b.minx - (x - 22)) <= fringe && std::fabs(b.maxy - 262) <= fringe) ++lamps;
      }
      EXPECT_EQ(lamps, 1u) << c.countdown << " lamp at " << x;
    }
  }
}

// ---- toasts ----

TEST_F(Frame, ToastsFadeInAndOutStackedInTheLetterboxedLayout) {
  Game game;
  // The oldest with 0.1 s left, one at the height of its life, the newest just pushed.
  game.toasts.push_kind(rallox_profile::ToastKind::Car{0});
  game.toasts.update(1.9f);
  game.toasts.push_kind(rallox_profile::ToastKind::Car{1});
  game.toasts.update(1.9f);
  game.toasts.push_kind(rallox_profile::ToastKind::Car{2});
  game.toasts.update(0.1f);

  struct Case {
    std::array<float, 2> window;
    float scale;
    float left;
    float top;
  };
  const Case cases[] = {{{1280, 720}, 1.0f, 0, 0}, {{1920, 1080}, 1.5f, 0, 0}, {{1920, 720}, 1.0f, 320, 0}};
  for (const Case& c : cases) {
    game.window_size = c.window;
    RecordingCanvas canvas =
        recording_canvas(static_cast<std::uint32_t>(c.window[0]), static_cast<std::uint32_t>(c.window[1]));
    frame::draw_toasts(game, canvas);
    const Recording recording(canvas);
    ASSERT_EQ(recording.draws.size(), 6u);
    // Newest first: alpha 0.2 at the bottom, 1 above it, 0.2 above that.
    const float alphas[] = {0.2f, 1.0f, 0.2f};
    const float tops[] = {600, 544, 488};
    for (std::size_t i = 0; i < 3; ++i) {
      const Rect box{c.left + 940 * c.scale, c.top + tops[i] * c.scale, 320 * c.scale, 46 * c.scale};
      const Rect strip{box.x, box.y, box.w, 4 * c.scale};
      EXPECT_EQ(recording.count(fill_of(theme::with_alpha(theme::PANEL, alphas[i])), box), 1u) << i;
      EXPECT_EQ(recording.count(fill_of(theme::with_alpha(theme::GREEN, alphas[i])), strip), 1u) << i;
    }
  }

  // Without toasts nothing at all is recorded.
  Game quiet;
  RecordingCanvas canvas = recording_canvas();
  const std::size_t commands = canvas.commands().size();
  frame::draw_toasts(quiet, canvas);
  EXPECT_EQ(canvas.commands().size(), commands);
}

// ---- split screen and displays ----

TEST_F(Frame, EachSeatsViewCarriesItsOwnDisplayAtFixedPixelSizes) {
  struct Case {
    std::size_t seats;
    std::vector<Rect> bottom_panels;
  };
  const Case cases[] = {
      {1, {{10, 654, 264, 56}}},
      {2, {{10, 654, 244, 56}, {650, 654, 244, 56}}},
      // The full-width third view keeps bars of 180.
      {3, {{10, 294, 244, 56}, {650, 294, 244, 56}, {10, 654, 264, 56}}},
      {4, {{10, 294, 244, 56}, {650, 294, 244, 56}, {10, 654, 244, 56}, {650, 654, 244, 56}}},
  };
  for (const Case& c : cases) {
    std::optional<Game> slot;
    Game& game = racing(slot, {.seats = c.seats, .bots = 1});
    RecordingCanvas canvas = recording_canvas();
    rendering::render_all_players(canvas, race_picture(game), game.fonts);
    const Recording recording(canvas);
    ASSERT_FALSE(recording.draws.empty());
    EXPECT_EQ(recording.draws.front().kind, 'G') << "the background comes first";
    for (const Rect& panel : c.bottom_panels) {
      EXPECT_EQ(recording.count(fill_of(theme::PANEL), panel), 1u)
          << c.seats << " seats, panel at " << panel.x << ", " << panel.y;
      EXPECT_EQ(recording.count(fill_of(theme::ACCENT), {panel.x, panel.y, panel.w, 4}), 1u) << c.seats << " seats";
    }
  }
}

TEST_F(Frame, ASeatWithoutARacePlayerAndAGameWithoutARaceShowNoDisplay) {
  std::optional<Game> slot;
  Game& game = racing(slot, {.seats = 1});
  // A seat that joined after the race was set up.
  try_join(game.seats.lobby, player::InputSource::arrows(), game.sounds);
  ASSERT_EQ(game.seats.lobby.slots.size(), 2u);
  ASSERT_EQ(game.race.state->players.size(), 1u);
  {
    RecordingCanvas canvas = recording_canvas();
    rendering::render_all_players(canvas, race_picture(game), game.fonts);
    const Recording recording(canvas);
    EXPECT_EQ(recording.count(fill_of(theme::PANEL), {10, 654, 244, 56}), 1u);
    EXPECT_EQ(recording.count(fill_of(theme::PANEL), {650, 654, 244, 56}), 0u);
  }
  game.race.state.reset();
  RecordingCanvas canvas = recording_canvas();
  rendering::render_all_players(canvas, race_picture(game), game.fonts);
  const Recording recording(canvas);
  ASSERT_EQ(recording.draws.size(), 1u);
  EXPECT_EQ(recording.draws.front().kind, 'G');
  EXPECT_EQ(recording.count(recording.draws.front(), {0, 0, 1280, 720}), 1u);
}

TEST_F(Frame, ThePlaceSuffixFollowsTheNumberWithoutTouchingIt) {
  struct Case {
    rallox_logic::Language language;
    std::size_t place;
    bool on_the_line;  // drawn at the number's size on its line, not raised and small
  };
  const Case cases[] = {
      {rallox_logic::Language::English, 2, false},  {rallox_logic::Language::English, 10, false},
      {rallox_logic::Language::English, 12, false}, {rallox_logic::Language::Japanese, 11, false},
      {rallox_logic::Language::German, 3, true},    {rallox_logic::Language::German, 10, true},
  };
  std::optional<Game> slot;
  Game& game = racing(slot, {.seats = 1, .bots = 2});
  for (const Case& c : cases) {
    game.language = c.language;
    // The seat's player at the place asked for; the places above it are only numbers here.
    std::vector<std::size_t> standings;
    for (std::size_t k = 1; k < c.place; ++k) standings.push_back(k);
    standings.push_back(0);
    RecordingCanvas canvas = recording_canvas();
    game.fonts.reset();  // they belong to the canvas they were loaded into
    const auto pair = rallox::fonts::ensure_loaded(game.fonts, canvas);
    ASSERT_TRUE(pair);
    rendering::hud::draw_hud(canvas, race_picture(game), {*pair, standings}, 0, {0, 0, 1280, 720});
    // The number and the suffix are the first two texts, inside the badge at (8, 8, 78, 56).
    std::vector<recorded::GlyphRun> badge;
    for (const recorded::GlyphRun& run : recorded::glyph_runs(canvas)) {
      if (run.bounds.maxx < 90.0f && run.bounds.maxy < 70.0f) badge.push_back(run);
    }
    ASSERT_EQ(badge.size(), 2u) << c.place;
    const plenvas::Bounds& number = badge[0].bounds;
    const plenvas::Bounds& suffix = badge[1].bounds;
    EXPECT_GE(suffix.minx, number.maxx - fringe) << static_cast<int>(c.language) << " place " << c.place;
    EXPECT_LE(suffix.maxx, 86.0f) << static_cast<int>(c.language) << " place " << c.place;
    if (c.on_the_line) {
      EXPECT_NEAR(suffix.maxy, number.maxy, 3.0f) << "place " << c.place;
    } else {
      EXPECT_LT(suffix.maxy, number.miny + 0.5f * (number.maxy - number.miny)) << "raised, place " << c.place;
      if (c.place < 10) {
        EXPECT_NEAR(suffix.minx, 52.0f, 3.0f) << "after one digit at x + 52";
      }
    }
  }
}

TEST_F(Frame, EachDisplayShowsWhatItsRaceCallsFor) {
  const Drawn panel = fill_of(theme::PANEL);
  const Drawn finish_line = stroke_of(theme::ACCENT);
  struct Case {
    std::string name;
    RaceChoice choice;
    bool badge;
    float panel_width;
    bool weapon_bar;
    bool times;
    bool split;
    bool finish;
  };
  const Case cases[] = {
      {"race of three laps", {.seats = 1, .bots = 2}, true, 264, false, true, false, true},
      {"weapons", {.seats = 1, .bots = 2, .weapons = true}, true, 264, true, true, false, true},
      {"open course", {.seats = 1, .bots = 1, .course = 8}, true, 208, false, true, false, true},
      {"time trial", {.seats = 1, .mode = ModeKind::TimeTrial}, false, 264, false, true, true, true},
      {"derby", {.seats = 1, .bots = 3, .mode = ModeKind::Derby}, true, 208, false, false, false, false},
  };
  for (const Case& c : cases) {
    std::optional<Game> slot;
    Game& game = racing(slot, c.choice);
    RecordingCanvas canvas = recording_canvas();
    const auto pair = rallox::fonts::ensure_loaded(game.fonts, canvas);
    ASSERT_TRUE(pair);
    const std::vector<std::size_t> standings = race_standings(game.race);
    rendering::hud::draw_hud(canvas, race_picture(game), {*pair, standings}, 0, {0, 0, 1280, 720});
    const Recording r(canvas);
    EXPECT_EQ(r.count(panel, {8, 8, 78, 56}), c.badge ? 1u : 0u) << c.name;
    EXPECT_EQ(r.count(panel, {10, 654, c.panel_width, 56}), 1u) << c.name;
    EXPECT_EQ(r.count(recorded::fill(255, 255, 255, 36), {22, 702, 180, 4}), c.weapon_bar ? 1u : 0u) << c.name;
    EXPECT_EQ(r.count(panel, {1126, 6, 144, 40}), c.times ? 1u : 0u) << c.name;
    EXPECT_EQ(r.count(panel, {530, 46, 220, 54}), c.split ? 1u : 0u) << c.name;
    EXPECT_EQ(r.count(panel, {1146, 52, 124, 88}), 1u) << c.name;
    EXPECT_EQ(r.count(finish_line), c.finish ? 1u : 0u) << c.name;
    // The own car with its halo, one dot for every other car still driving.
    std::size_t others = 0;
    for (std::size_t k = 1; k < game.race.state->players.size(); ++k)
      others += game.race.state->players[k].car.wrecked ? 0 : 1;
    EXPECT_EQ(r.count_round(4.5f), 1u) << c.name;
    EXPECT_EQ(r.count_round(3.0f), 1u) << c.name;
    EXPECT_EQ(r.count_round(2.4f), others) << c.name;
  }
}

// The race pictures of the views after the first, recorded on the recorders' threads and joined
// in view order, give the frame drawn view by view on one thread: every command and every vertex
// byte, for two to four seats, frame after frame with the threads and parts kept.
TEST_F(Frame, SplitScreenViewsRecordedOnThreadsJoinToTheFrameDrawnInOrder) {
  rendering::ViewRecorders recorders;
  for (const std::size_t seats : {2u, 3u, 4u, 4u}) {
    std::optional<Game> slot;
    Game& game = racing(slot, {.seats = seats, .bots = 3, .weapons = true});
    game.options.weather = rallox_profile::Weather::Rain;
    // Fonts belong to the canvas they were loaded into; each canvas's first frame loads them and
    // fills its glyph atlas, and the second is compared.
    const auto second_frame = [&](RecordingCanvas& canvas, rendering::ViewRecorders* on) {
      game.fonts.reset();
      rendering::render_all_players(canvas, race_picture(game), game.fonts, on);
      canvas.discard_frame();
      rendering::render_all_players(canvas, race_picture(game), game.fonts, on);
    };
    RecordingCanvas in_order = recording_canvas();
    second_frame(in_order, nullptr);
    RecordingCanvas joined = recording_canvas();
    second_frame(joined, &recorders);

    ASSERT_EQ(joined.commands().size(), in_order.commands().size()) << seats << " seats";
    for (std::size_t i = 0; i < in_order.commands().size(); ++i) {
      ASSERT_TRUE(joined.commands()[i] == in_order.commands()[i]) << seats << " seats, command " << i;
    }
    ASSERT_EQ(joined.verts().size(), in_order.verts().size()) << seats << " seats";
    EXPECT_EQ(
        std::memcmp(joined.verts().data(), in_order.verts().data(), in_order.verts().size() * sizeof(plenvas::Vertex)),
        0)
        << seats << " seats";
    // Every view and its display.
    EXPECT_EQ(Recording(joined).count(fill_of(theme::PANEL)), Recording(in_order).count(fill_of(theme::PANEL)));
    EXPECT_GT(in_order.verts().size(), 10000u * seats);
  }
}

}  // namespace
}  // namespace rallox::game
