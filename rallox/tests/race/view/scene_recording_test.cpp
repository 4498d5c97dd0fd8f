// What render_scene records, read back from a canvas that only records: the order of its
// stages by their colours, one draw per colour whatever the number of objects, the view radius
// limits and the canvas state around each view.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/race_session.hpp"

#include "look/canvas.hpp"
#include "race/view/cars.hpp"
#include "race/view/decorations.hpp"
#include "race/view/ground.hpp"
#include "race/view/obstacles.hpp"
#include "race/view/scene.hpp"
#include "recorded_draws.hpp"

namespace rallox::game::rendering {
namespace {

using rallox_logic::CarVariant;
using rallox_logic::GroundType;
using rallox_logic::ObstacleKind;
using rallox_profile::Weather;

using recorded::drawn;
using recorded::Drawn;
using recorded::fill;
using recorded::recording_canvas;
using recorded::stroke;

constexpr Viewport full_view{0, 0, 1280, 720};

rallox_logic::Track empty_course(std::size_t tiles) {
  rallox_logic::Track track;
  track.width_tiles = tiles;
  track.height_tiles = tiles;
  track.ground_colors = {Rgb{40, 120, 40}, Rgb{50, 140, 50}};
  // Keep the finish line far out of the way unless a test places it.
  track.finish_line = {{-9000, -9000}, {-9000, -9000}, {1, 0}};
  return track;
}

rallox_logic::MeshPolygon square(float x0, float y0, float x1, float y1, std::uint8_t shade, GroundType ground) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, shade, ground};
}

// One of everything ahead of a Racer at (200, 200) heading along +x, and a boosting Buggy.
struct HandMadeScene {
  rallox_logic::Track track = empty_course(20);
  std::vector<rallox_logic::RacePlayer> players;
  std::vector<TireMark> marks = {{230, 190, 0.5f}, {230, 210, 1.0f}};
  std::vector<rallox_logic::Bullet> bullets;
  rallox_profile::Ghost ghost{{{220, 190, 0}, {222, 190, 0}}, CarVariant::Glass};

  HandMadeScene() {
    rallox_logic::MeshChunk chunk;
    chunk.polygons = {square(150, 150, 400, 250, 0, GroundType::Road),
                      square(150, 250, 400, 260, 1, GroundType::OffRoad),
                      square(300, 150, 320, 170, 1, GroundType::Ice), square(300, 150, 320, 170, 2, GroundType::Lava)};
    chunk.edges = {{planar2::Vector{300, 260}, planar2::Vector{340, 262}}};
    chunk.bounds = {0, 0, 640, 640};
    track.meshes.push_back(chunk);
    track.finish_line = {{260, 180}, {260, 220}, {1, 0}};
    track.boosts = {{{320, 200}, 10, 400}};
    track.decorations = {{{300, 165}, 10, 0}, {{270, 235}, 10, 1}, {{350, 150}, 10, 2}};
    track.obstacles = {{{340, 230}, {340, 230}, 10, ObstacleKind::Pillar},
                       {{280, 170}, {280, 170}, 6, ObstacleKind::Cone},
                       {{360, 200}, {360, 200}, 15, ObstacleKind::Tires},
                       {{300, 250}, {340, 250}, 7, ObstacleKind::Barrier}};
    players.emplace_back(planar2::Vector{200, 200}, 0.0f, CarVariant::Racer);
    players.emplace_back(planar2::Vector{250, 215}, 0.0f, CarVariant::Buggy);
    players[1].car.boost_timer = 0.5f;
    bullets.push_back({{300, 200}, {500, 0}, 0, 1.0f});
  }

  SceneView view(Weather weather) const { return {track, players, marks, bullets, &ghost, 0.0f, weather}; }
};

TEST(RenderScene, DrawsItsStagesInOrderOneDrawPerColour) {
  const HandMadeScene scene;
  RecordingCanvas canvas = recording_canvas();
  render_scene(canvas, scene.view(Weather::Night), 0, full_view, 12.0f, {0, 0});

  std::vector<Drawn> expected = {
      fill(50, 140, 50),
      fill(40, 120, 40),  // ground quad, the grass squares that differ from it
      fill(83, 83, 83),
      fill(90, 90, 90),
      fill(160, 210, 230),  // road (both layers), ice; no lava
      fill(255, 255, 255),
      fill(20, 20, 20),  // finish line
      fill(255, 200, 0, 35),
      fill(255, 220, 0, 112),
      fill(255, 255, 150, 84),  // boost pad at t = 0
      fill(20, 20, 20, 135),
      fill(20, 20, 20, 247),  // tire marks, buckets 8 and 15
      fill(0, 0, 0, 40),
      fill(42, 105, 48, 240),
      fill(64, 135, 64, 220),  // decoration shadows, bush
      fill(82, 58, 34),
      fill(32, 92, 42, 240),
      fill(52, 122, 58, 240),  // the tree, farther than the rock
      fill(104, 104, 112),
      fill(136, 136, 144),  // the rock
      fill(0, 0, 0, 60),    // obstacle shadows
      fill(0, 0, 0, 50),    // car shadows
      // The Buggy, farther from the eye: wheels, walls, roof, details, windshield.
      fill(30, 30, 30),
      fill(18, 108, 18),
      fill(24, 144, 24),
      fill(30, 180, 30),
      fill(24, 144, 24),
      fill(130, 190, 240),
      // The viewed Racer, with its marker.
      fill(30, 30, 30),
      fill(132, 18, 18),
      fill(176, 24, 24),
      fill(220, 30, 30),
      fill(176, 24, 24),
      fill(130, 190, 240),
      fill(255, 255, 255, 60),
      // The ghost, a Glass.
      fill(180, 220, 240, 70),
      fill(255, 255, 255, 40),
      stroke(255, 255, 255),
  };
  const CarEffects flame = car_effects(scene.players[1], 0.0f);
  for (const Puff& puff : flame.puffs()) {
    expected.push_back({'G', puff.color[0], puff.color[1], puff.color[2], puff.alpha});
  }
  const std::vector<Drawn> rest = {
      stroke(255, 190, 60),     stroke(255, 255, 200),                               // bullets
      fill(70, 80, 85, 220),    stroke(255, 255, 255),                               // chunk walls
      fill(230, 110, 20, 200),                                                       // cone base plates
      fill(150, 40, 30, 230),   stroke(200, 80, 60),      fill(170, 160, 150, 240),  // pillars
      fill(28, 28, 32, 245),    stroke(90, 90, 100),      fill(45, 45, 50, 250),    fill(10, 10, 12),  // tyre stacks
      fill(200, 200, 205, 240), fill(235, 235, 240, 250), fill(200, 30, 30, 250),                      // barriers
      fill(255, 120, 20, 250),  fill(250, 250, 250, 250),                                              // cones
      fill(8, 10, 35, 115),                                                                            // night veil
      fill(255, 240, 170, 34),  fill(255, 240, 170, 26),  fill(255, 240, 170, 16),                     // headlights
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(drawn(canvas), expected);
}

TEST(RenderScene, WeatherLayers) {
  const HandMadeScene scene;
  const auto last_draws = [&](Weather weather, std::size_t count) {
    RecordingCanvas canvas = recording_canvas();
    render_scene(canvas, scene.view(weather), 0, full_view, 12.0f, {0, 0});
    const std::vector<Drawn> all = drawn(canvas);
    return std::vector<Drawn>(all.end() - static_cast<std::ptrdiff_t>(count), all.end());
  };
  // By day the cone stripes are the last thing drawn.
  EXPECT_EQ(last_draws(Weather::Day, 1), (std::vector<Drawn>{fill(250, 250, 250, 250)}));
  EXPECT_EQ(last_draws(Weather::Rain, 2), (std::vector<Drawn>{fill(40, 55, 85, 45), stroke(180, 210, 255)}));
  EXPECT_EQ(last_draws(static_cast<Weather>(7), 1), (std::vector<Drawn>{fill(250, 250, 250, 250)}));
}

TEST(RenderScene, NothingForAPlayerBeyondTheRace) {
  const HandMadeScene scene;
  RecordingCanvas canvas = recording_canvas();
  canvas.translate({5, 6});
  const plenvas::State before = canvas.state();
  render_scene(canvas, scene.view(Weather::Night), 2, full_view, 12.0f, {0, 0});
  EXPECT_TRUE(canvas.commands().empty());
  EXPECT_EQ(canvas.state_count(), 1u);
  EXPECT_EQ(canvas.state(), before);
}

// Shapes of one colour share one path: many obstacles, marks, bullets, walls, pads and bushes
// cost no more draws than one of each.
TEST(RenderScene, DrawsPerColourNotPerObject) {
  const auto draws_with = [](std::size_t copies) {
    HandMadeScene scene;
    const HandMadeScene one;
    for (std::size_t k = 1; k < copies; ++k) {
      const float shift = 3.0f * static_cast<float>(k);
      for (rallox_logic::Obstacle obstacle : one.track.obstacles) {
        obstacle.a.y += shift;
        obstacle.b.y += shift;
        scene.track.obstacles.push_back(obstacle);
      }
      for (TireMark mark : one.marks) {
        mark.x += shift;
        scene.marks.push_back(mark);
      }
      scene.bullets.push_back({{300, 200 + shift}, {500, 0}, 0, 1.0f});
      scene.track.meshes[0].edges.push_back({planar2::Vector{300, 260 + shift}, planar2::Vector{340, 262 + shift}});
      scene.track.boosts.push_back({{320 + shift, 200}, 10, 400});
      scene.track.decorations.push_back({{350 + shift, 150}, 10, 2});
    }
    RecordingCanvas canvas = recording_canvas();
    render_scene(canvas, scene.view(Weather::Rain), 0, full_view, 12.0f, {0, 0});
    return canvas.commands().size();
  };
  const std::size_t once = draws_with(1);
  EXPECT_EQ(draws_with(2), once);
  EXPECT_EQ(draws_with(25), once);
}

// The view radius limits, at exactly R from the viewed car. Everything at R lies off screen, so a
// canvas far larger than the view and a sight without the view's edges keep the canvas and the
// stages from leaving out what lands beside the view (or behind the car); only the radius decides.
TEST(RenderScene, ViewRadiusLimits) {
  const Viewport viewport{0, 0, 1280, 720};
  Sight sight = Sight::of(Camera::chase(viewport, 12.0f, {0, 0}, {0, 0}, 0.0f));
  const ScreenProjection unbounded;
  sight.projection.visible_min_x = unbounded.visible_min_x;
  sight.projection.visible_min_y = unbounded.visible_min_y;
  sight.projection.visible_max_x = unbounded.visible_max_x;
  sight.projection.visible_max_y = unbounded.visible_max_y;
  const float r = sight.radius;
  const rallox_logic::Track bare = empty_course(0);

  // The stages whose reach the radius bounds.
  const auto draws = [&](const rallox_logic::Track& track, std::span<const TireMark> marks) {
    RecordingCanvas canvas = recording_canvas(1u << 20, 1u << 20);
    draw_boost_pads(canvas, track.boosts, sight, 0.0f);
    draw_tire_marks(canvas, marks, sight);
    decorations::draw_decorations(canvas, track.decorations, sight);
    obstacles::draw_obstacle_shadows(canvas, track.obstacles, sight);
    obstacles::render_obstacles(canvas, track.obstacles, sight);
    return canvas.commands().size();
  };
  const std::size_t base = draws(bare, {});
  const float inside = r - 0.01f;

  struct Case {
    std::string name;
    rallox_logic::Track track;
    std::vector<TireMark> marks;
    std::size_t extra;
  };
  std::vector<Case> cases;
  cases.push_back({"tire mark at R", bare, {{0, r, 1.0f}}, 0});
  cases.push_back({"tire mark inside R", bare, {{0, inside, 1.0f}}, 1});
  Case bush{"bush at R", bare, {}, 3};
  bush.track.decorations = {{{0, r}, 10, 2}};
  cases.push_back(bush);
  Case pad{"boost pad at R", bare, {}, 3};
  pad.track.boosts = {{{-r, 0}, 10, 400}};
  cases.push_back(pad);
  Case beyond{"boost pad beyond R", bare, {}, 0};
  beyond.track.boosts = {{{-(r + 0.01f), 0}, 10, 400}};
  cases.push_back(beyond);
  Case pillar{"pillar at R + r", bare, {}, 0};
  pillar.track.obstacles = {{{-(r + 10.0f), 0}, {-(r + 10.0f), 0}, 10, ObstacleKind::Pillar}};
  cases.push_back(pillar);
  Case near_pillar{"pillar inside R + r", bare, {}, 4};
  near_pillar.track.obstacles = {{{-(r + 9.0f), 0}, {-(r + 9.0f), 0}, 10, ObstacleKind::Pillar}};
  cases.push_back(near_pillar);

  for (const Case& c : cases) {
    EXPECT_EQ(draws(c.track, c.marks), base + c.extra) << c.name;
  }
}

TEST(RenderScene, VeilsAndRainIgnoreTheShakeWhileTheWorldMoves) {
  const HandMadeScene scene;
  const auto render = [&](plenvas::Float2 shake) {
    RecordingCanvas canvas = recording_canvas();
    render_scene(canvas, scene.view(Weather::Rain), 0, {100, 50, 800, 450}, 7.5f, shake);
    std::vector<plenvas::VertexArray> per_command;
    for (const plenvas::Command& command : canvas.commands()) {
      plenvas::VertexArray verts;
      for (const plenvas::Drawable& drawable : command.drawables) {
        for (const auto& range : {drawable.fill_verts, drawable.stroke_verts}) {
          if (range)
            verts.insert(verts.end(), canvas.verts().begin() + static_cast<std::ptrdiff_t>(range->offset),
                         canvas.verts().begin() + static_cast<std::ptrdiff_t>(range->offset + range->count));
        }
      }
      per_command.push_back(verts);
    }
    return per_command;
  };
  const auto still = render({0, 0});
  const auto shaken = render({6, -4});
  ASSERT_EQ(still.size(), shaken.size());
  ASSERT_GT(still.size(), 2u);
  EXPECT_NE(still.front(), shaken.front());
  EXPECT_EQ(still[still.size() - 2], shaken[shaken.size() - 2]);
  EXPECT_EQ(still.back(), shaken.back());
}

// A real course with computer drivers: every view of every player in every weather leaves the
// caller's canvas state as it was, with the stack balanced.
TEST(RenderScene, KeepsTheCallersStateOnEveryView) {
  rallox_logic::RaceSetup setup;
  setup.track = rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal);
  setup.cars = {CarVariant::Racer};
  setup.bot_count = 3;
  setup.countdown = 0.0f;
  auto [session, race] = rallox_logic::RaceSession::create(setup);
  for (int i = 0; i < 180; ++i) session.tick(race, rallox_logic::game_step);

  RecordingCanvas canvas = recording_canvas();
  canvas.translate({13, 7});
  canvas.scale({2, 2});
  canvas.scissor({1, 2}, {300, 200});
  canvas.state().alpha = 0.75f;
  const plenvas::State caller = canvas.state();
  const std::array<Viewport, 2> halves{{{0, 0, 640, 720}, {640, 0, 640, 720}}};
  for (const Weather weather : {Weather::Day, Weather::Night, Weather::Rain}) {
    for (std::size_t player = 0; player < race.players.size(); ++player) {
      const SceneView view{race.track, race.players, {}, {}, nullptr, 3.0f, weather};
      const std::size_t before = canvas.commands().size();
      render_scene(canvas, view, player, halves[player % 2], 12.0f, {2, 1});
      EXPECT_GT(canvas.commands().size(), before + 20) << "player " << player;
      EXPECT_EQ(canvas.state_count(), 1u);
      EXPECT_EQ(canvas.state(), caller);
    }
  }
}

}  // namespace
}  // namespace rallox::game::rendering
