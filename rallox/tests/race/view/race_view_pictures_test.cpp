// The race view rendered through the GPU back end on a headless device and read back: the
// pictures of a few race situations, checked at points whose colour the geometry decides and,
// for some, against reference pictures. Every picture is also written as a PNG into
// RALLOX_PICTURE_DIR for a look.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "planar2/rotor.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/race_session.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "offscreen.hpp"
#include "png.hpp"
#include "race/view/obstacles.hpp"
#include "race/view/scene.hpp"
#include "race/view/weather.hpp"

namespace rallox::game::rendering {
namespace {

using offscreen::OffscreenCanvas;
using offscreen::Picture;
using rallox_logic::CarVariant;
using rallox_logic::GroundType;
using rallox_logic::ObstacleKind;
using rallox_profile::Weather;

constexpr std::uint32_t width = 640;
constexpr std::uint32_t height = 360;
constexpr Viewport full_view{0, 0, width, height};
// Comes to 6 here. The split-screen test applies the same division to a view half as high and gets
// 3, so its quarters show the scene at half this scale.
constexpr float zoom = height / 60.0f;
constexpr int golden_tolerance = 3;

using Pixel = std::array<int, 4>;

// The channel that differs most decides, so (220, 30, 30) against (200, 35, 30) gives 20. Only the
// first three channels are compared, and alpha has no influence.
int largest_difference(const Pixel& a, const Pixel& b) {
  int d = 0;
  for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
  return d;
}

// Mean brightness over the whole picture. The weights add up to 1, so the result stays on the
// scale of the channels: a uniform grey of 100 gives 100. The picture must have at least one
// pixel, as the sum is divided by the pixel count.
float luminance(const Picture& picture) {
  // Summed in double because 640 x 360 gives 230,400 terms, enough for rounding errors to build up
  // in a float.
  double sum = 0.0;
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    sum += 0.2126 * picture.rgba[i] + 0.7152 * picture.rgba[i + 1] + 0.0722 * picture.rgba[i + 2];
  }
  return static_cast<float>(sum / (static_cast<double>(picture.rgba.size()) / 4.0));
}

struct Race {
  rallox_logic::RaceSession session;
  rallox_logic::RaceState state;
};

// Player 0 is the Racer that the pictures follow, and the bots come after it, so 5 bots make 6
// players. With ticks at 0 the state is returned just as it was created.
Race start_race(rallox_logic::Track track, std::size_t bots, bool derby, int ticks) {
  rallox_logic::RaceSetup setup;
  setup.track = std::move(track);
  setup.cars = {CarVariant::Racer};
  setup.bot_count = bots;
  setup.countdown = 0.0f;
  setup.derby = derby;
  auto [session, state] = rallox_logic::RaceSession::create(setup);
  for (int i = 0; i < ticks; ++i) session.tick(state, rallox_logic::game_step);
  // Names from a structured binding are not moved implicitly, so without std::move both parts
  // would be copied.
  return {std::move(session), std::move(state)};
}

// Changes only the pose, with the heading in radians. Velocity, timers and damage stay as they
// were. The chase camera is built from the same position and angle, so moving the viewed car moves
// the picture with it.
void place(rallox_logic::Car& car, planar2::Vector position, float heading) {
  car.position = position;
  car.orientation = planar2::Rotor::from_angle(heading);
}

// Where a car stands `back` pixels before a point of the course, along the course's centre line.
std::pair<planar2::Vector, float> approach(const rallox_logic::Track& track, planar2::Vector target, float back) {
  // Needs a centre line with points, and the point nearest the target must differ from its
  // successor, because the step between the two is divided by its length.
  const std::vector<planar2::Vector>& line = track.centerline;
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (planar2::length(line[i] - target) < planar2::length(line[nearest] - target)) nearest = i;
  }
  // The remainder lets the last point take the first one as its successor, as the course is a
  // closed loop.
  const planar2::Vector along = line[(nearest + 1) % line.size()] - line[nearest];
  const planar2::Vector direction = along / planar2::length(along);
  // Steps back from the target itself and not from the centre line, so the target lies straight
  // ahead even when it stands beside the line. With target (300, 50), direction (1, 0) and back
  // 110 the result is (190, 50) with heading 0.
  return {target - direction * back, std::atan2(direction.y, direction.x)};
}

// All tests of the suite share one offscreen canvas, made once before the first of them. A test
// sets up a race, gets a picture through one_view or picture, and then probes pixels at points
// computed with projection_of.
class RaceViewPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto made = OffscreenCanvas::create(width, height);
    if (made) {
      offscreen_.emplace(std::move(*made));
    } else {
      // A failure here is only remembered. SetUp then turns it into a skip of each test, so a
      // machine without a usable GPU does not report failures.
      setup_error_ = made.error();
    }
  }
  // Releases the canvas while the test program is still running, instead of leaving it to the
  // destruction of static objects at exit.
  static void TearDownTestSuite() { offscreen_.reset(); }

  void SetUp() override {
    if (!offscreen_) GTEST_SKIP() << "no headless GPU device: " << setup_error_;
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after SetUp has skipped the test, so the canvas may be absent
    // here.
    if (offscreen_) {
      EXPECT_EQ(offscreen_->gpu_error_count(), 0u);
    }
  }

  // Renders the views on a dark background and writes the picture as <name>.png.
  template <class DrawViews>
  Picture picture(const std::string& name, DrawViews&& draw_views) {
    GameCanvas& canvas = offscreen_->canvas();
    // The canvas is shared between pictures, so each one starts by covering the full area. This
    // has to come before the views are drawn.
    canvas.clear_rect({0, 0}, {static_cast<float>(width), static_cast<float>(height)}, rgba(12, 14, 20));
    draw_views(canvas);
    const Picture result = offscreen_->render();
    const std::filesystem::path dir = RALLOX_PICTURE_DIR;
    std::filesystem::create_directories(dir);
    // Only an expectation, so the pixel checks of the calling test still run when the file cannot
    // be written. The name is the file name, so a second picture with the same name would replace
    // the first.
    EXPECT_TRUE(offscreen::write_png(dir / (name + ".png"), result));
    return result;
  }

  Picture one_view(const std::string& name, const SceneView& view, std::size_t player = 0) {
    return picture(name, [&](GameCanvas& canvas) { render_scene(canvas, view, player, full_view, zoom, {0, 0}); });
  }

  static void expect_golden(const Picture& actual, const std::string& name) {
    const auto checked =
        offscreen::check_golden(actual, std::filesystem::path(RALLOX_GOLDEN_DIR) / (name + ".png"),
                                std::filesystem::path(RALLOX_PICTURE_DIR) / "failed", golden_tolerance);
    // The streamed text is evaluated only when the check fails, which is also the only time there
    // is an error to read.
    EXPECT_TRUE(checked) << checked.error();
  }

  // Must use the same viewport, zoom and last camera argument as one_view, or the probed points
  // miss what was drawn. It does not fit the quarter views, and the car has to stand where it
  // stood when the picture was made.
  static ScreenProjection projection_of(const rallox_logic::Car& car) {
    return make_screen_projection(Camera::chase(full_view, zoom, {0, 0}, car.position, car.angle()));
  }

  // Cuts the fractions off, so (10.9, 4.2) reads pixel (10, 4). The point must lie inside the
  // picture; a negative coordinate has no defined conversion to an unsigned number.
  static Pixel at(const Picture& picture, plenvas::Float2 point) {
    return picture.at(static_cast<std::uint32_t>(point[0]), static_cast<std::uint32_t>(point[1]));
  }

  // Static because the suite's set-up and tear-down functions are static and because GoogleTest
  // builds a new fixture object for every test.
  static inline std::optional<OffscreenCanvas> offscreen_;
  static inline std::string setup_error_;
};

TEST_F(RaceViewPictures, CourseAtTwoHeadings) {
  Race race = start_race(rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal), 3, false, 0);
  const SceneView view{race.state.track, race.state.players, {}, {}, nullptr, 0.0f, Weather::Day};
  const Picture start = one_view("course_0_start", view);
  const Picture pixels_before_turn = start;

  rallox_logic::Car& car = race.state.players[0].car;
  // The view is not rebuilt after this, so the test relies on it seeing the change in the player
  // list. The camera turns with the car: the car stays at its place on screen while the ground
  // around it changes.
  place(car, car.position, car.angle() + 2.2f);
  const Picture turned = one_view("course_0_turned", view);

  // The viewed Racer stands 0.15 of the height below the centre, its red body over the ground.
  for (const Picture* p : {&start, &turned}) {
    // Column 320 and row 180 + 54 = 234.
    const Pixel body = p->at(width / 2, height / 2 + static_cast<std::uint32_t>(0.15f * height));
    EXPECT_GT(body[0], 150);
    EXPECT_LT(body[1], 80);
    EXPECT_EQ(body[3], 255);
  }
  std::size_t changed = 0;
  for (std::uint32_t y = 0; y < height; y += 4) {
    for (std::uint32_t x = 0; x < width; x += 4) {
      changed += largest_difference(pixels_before_turn.at(x, y), turned.at(x, y)) > 10 ? 1 : 0;
    }
  }
  // Every fourth pixel in both directions gives 160 x 90 = 14,400 samples, of which more than a
  // fifth, 2,880, must differ by over 10 in some channel.
  EXPECT_GT(changed, (width / 4) * (height / 4) / 5);
  expect_golden(start, "course_0_start");
}

TEST_F(RaceViewPictures, NightAndRain) {
  const Race race = start_race(rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal), 3, false, 150);
  // All three pictures share the race state and the time 2.0, so the weather is the only thing
  // that differs between them.
  const auto view = [&](Weather weather) {
    return SceneView{race.state.track, race.state.players, {}, {}, nullptr, 2.0f, weather};
  };
  const Picture day = one_view("course_0_day", view(Weather::Day));
  const Picture night = one_view("course_0_night", view(Weather::Night));
  const Picture rain = one_view("course_0_rain", view(Weather::Rain));

  EXPECT_LT(luminance(night), 0.7f * luminance(day));
  // The viewed car's own beams light the road ahead of it above the rest of the night: 60 ahead
  // and 7 to the right lies inside all three passes of its right beam.
  const rallox_logic::Car& car = race.state.players[0].car;
  const ScreenProjection project = projection_of(car);
  const planar2::Vector forward{std::cos(car.angle()), std::sin(car.angle())};
  // With y pointing down, (-forward.y, forward.x) is the car's right: for forward (1, 0) it is (0,
  // 1), and the lit point lies at (60, 7) from the car.
  const planar2::Vector lit = car.position + forward * 60.0f + planar2::Vector{-forward.y, forward.x} * 7.0f;
  const plenvas::Float2 beam = project({lit.x, lit.y, 0.0f});
  // The comparison point lies 40 to the car's left, level with it and away from the beams ahead.
  // For forward (1, 0) that is (0, -40).
  const plenvas::Float2 dark = project({car.position.x + forward.y * 40.0f, car.position.y - forward.x * 40.0f, 0.0f});
  // Measured against the day picture, so that a lighter or darker ground at one of the points does
  // not decide the result. Both values may be negative: a beam point going from 100 to 80 and a
  // dark one from 100 to 50 give -20 and -50, which passes.
  const auto brightening = [&](plenvas::Float2 point) { return at(night, point)[0] - at(day, point)[0]; };
  EXPECT_GT(brightening(beam), brightening(dark) + 20);

  // Rain streaks lighten and blue the ground along their length; the veil alone dims it.
  std::size_t streaks_seen = 0;
  for (std::size_t i = 0; i < rain_streak_count; ++i) {
    // Time and viewport must equal those of the rain picture, or the computed streaks would not
    // lie where the drawn ones are.
    const auto [top, bottom] = rain_streak(i, 2.0f, full_view);
    const plenvas::Float2 middle{(top[0] + bottom[0]) / 2.0f, (top[1] + bottom[1]) / 2.0f};
    // Keeps the lookup inside the picture. Streaks left out here still count in the total below,
    // so more than half of all streaks must be found among the remaining ones.
    if (middle[0] < 1 || middle[1] < 1 || middle[0] >= width - 1 || middle[1] >= height - 1) continue;
    streaks_seen += at(rain, middle)[2] > at(day, middle)[2] + 25 ? 1 : 0;
  }
  EXPECT_GT(streaks_seen, rain_streak_count / 2);
  EXPECT_LT(luminance(rain), luminance(day));
}

TEST_F(RaceViewPictures, SixCarsWithTheirEffects) {
  Race race = start_race(rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal), 5, false, 0);
  std::vector<rallox_logic::RacePlayer>& players = race.state.players;
  // The loop below indexes the six setups by player number, so a different count has to end the
  // test here.
  ASSERT_EQ(players.size(), 6u);
  const planar2::Vector origin = players[0].car.position;
  const float heading = players[0].car.angle();
  const planar2::Vector forward{std::cos(heading), std::sin(heading)};
  const planar2::Vector right{-forward.y, forward.x};
  struct Setup {
    CarVariant variant;
    float ahead;
    float side;
    GroundType ground;
    float speed;
  };
  const std::array<Setup, 6> setups{{{CarVariant::Racer, 0, 0, GroundType::Road, 120},
                                     {CarVariant::Buggy, 55, -30, GroundType::Road, 60},
                                     {CarVariant::Drifter, 55, 30, GroundType::Water, 150},
                                     {CarVariant::Tank, 130, -40, GroundType::Road, 100},
                                     {CarVariant::Glass, 130, 40, GroundType::Mud, 120},
                                     {CarVariant::Truck, 95, 0, GroundType::Road, 0}}};
  for (std::size_t i = 0; i < players.size(); ++i) {
    rallox_logic::RacePlayer& player = players[i];
    // Replaces the whole player, bot or not, so ground, velocity and the effect fields must be set
    // after this assignment or they would be lost.
    player = rallox_logic::RacePlayer(origin + forward * setups[i].ahead + right * setups[i].side, heading,
                                      setups[i].variant);
    player.ground = setups[i].ground;
    player.car.velocity = forward * setups[i].speed;
  }
  players[0].car.boost_timer = 0.5f;  // flame
  players[1].car.damage = 0.7f;       // smoke
  players[3].car.drift_timer = 1.2f;  // orange sparks
  players[5].car.wrecked = true;      // the explosion alone
  players[5].car.respawn_timer = 1.3f;
  const rallox_profile::Ghost ghost{{{origin.x + forward.x * 35, origin.y + forward.y * 35, heading}},
                                    CarVariant::Glass};
  std::vector<rallox_logic::Bullet> bullets = {{origin + forward * 40 + right * 8, forward * 500, 0, 1.0f},
                                               {origin + forward * 100 + right * 10, forward * 500, 0, 1.0f}};
  const SceneView view{race.state.track, players, {}, bullets, &ghost, 1.3f, Weather::Day};
  const Picture cars = one_view("six_cars", view);

  // Fire colours where the Truck stood, its last puffs red over yellow ones.
  const ScreenProjection project = projection_of(players[0].car);
  const planar2::Vector truck = players[5].car.position;
  const Pixel blast = at(cars, project({truck.x, truck.y, 0.0f}));
  EXPECT_GT(blast[0], 180);
  EXPECT_GT(blast[0], blast[1] + 80);
  EXPECT_LT(blast[2], 80);
  expect_golden(cars, "six_cars");
}

// Front and back faces of a body must add up, not cancel: a point on screen that both cover
// (above the back face's foot and below the front face's top) shows the body, not the ground.
TEST_F(RaceViewPictures, BatchedFacesUniteWhereTheyOverlap) {
  rallox_logic::Track track;
  track.width_tiles = 20;
  track.height_tiles = 20;
  track.ground_colors = {Rgb{40, 120, 40}, Rgb{50, 140, 50}};
  // Far outside the small track, so that the finish line does not show up in the compared
  // pictures.
  track.finish_line = {{-900, -900}, {-900, -900}, {1, 0}};
  std::vector<rallox_logic::RacePlayer> players;
  // Heading 0 looks along +x, so of two faces the one with the smaller x is nearer the camera. The
  // bodies stand about 100 ahead at the car's own y of 320.
  players.emplace_back(planar2::Vector{200, 320}, 0.0f, CarVariant::Racer);
  const ScreenProjection project = projection_of(players[0].car);

  struct Body {
    std::string name;
    std::vector<rallox_logic::Obstacle> obstacles;
    std::vector<std::array<planar2::Vector, 2>> walls;
    float near_x;  // the front face, nearer the camera
    float far_x;   // the back face
    float top;
  };
  // The face positions follow from the shapes: a pillar of radius 12 at x = 300 reaches from 288
  // to 312 and is 2 x 12 = 24 high, and a barrier of radius 6 reaches from 294 to 306. Changing a
  // shape means changing these numbers too.
  const std::vector<Body> bodies = {
      {"pillar", {{{300, 320}, {300, 320}, 12, ObstacleKind::Pillar}}, {}, 288, 312, 24},
      {"barrier", {{{300, 300}, {300, 340}, 6, ObstacleKind::Barrier}}, {}, 294, 306, 12},
      // Two walls running opposite ways, as the two edges of a road do.
      {"walls",
       {},
       {{planar2::Vector{300, 340}, planar2::Vector{300, 300}}, {planar2::Vector{310, 300}, planar2::Vector{310, 340}}},
       300,
       310,
       16},
  };
  const SceneView bare_view{track, players, {}, {}, nullptr, 0.0f, Weather::Day};
  // The same scene without a body, which shows what each probed point looks like when only the
  // ground is there.
  const Picture bare = one_view("faces_bare", bare_view);
  for (const Body& body : bodies) {
    rallox_logic::Track with_body = track;
    with_body.obstacles = body.obstacles;
    if (!body.walls.empty()) {
      rallox_logic::MeshChunk chunk;
      chunk.edges = body.walls;
      chunk.bounds = {0, 0, 640, 640};
      with_body.meshes.push_back(chunk);
    }
    const Picture seen = one_view("faces_" + body.name, {with_body, players, {}, {}, nullptr, 0.0f, Weather::Day});
    const float front_top = project({body.near_x, 320, body.top})[1];
    const float back_foot = project({body.far_x, 320, 0})[1];
    // Screen y grows downwards, so the strip covered by both faces runs from the front face's top
    // to the back face's foot. It must be more than 4 pixels high for the samples to fall well
    // inside it.
    ASSERT_LT(front_top + 4.0f, back_foot) << body.name;
    const float x = project({(body.near_x + body.far_x) / 2.0f, 320, 0})[0];
    for (const float share : {0.3f, 0.5f, 0.7f}) {
      const plenvas::Float2 point{x, front_top + share * (back_foot - front_top)};
      // If the two faces cancelled each other, the ground would show through and the difference
      // from the bare picture would be close to 0.
      EXPECT_GT(largest_difference(at(seen, point), at(bare, point)), 25) << body.name << " at " << share;
    }
  }
}

TEST_F(RaceViewPictures, ArenaWithPillars) {
  Race race = start_race(rallox_logic::arena::generate(rallox_logic::TrackVariant::Normal), 5, true, 0);
  // The viewed car drives in from the south towards the ring of pillars round the centre.
  place(race.state.players[0].car, rallox_logic::arena::centre + planar2::Vector{20, 215}, -1.72f);
  const SceneView view{race.state.track, race.state.players, {}, {}, nullptr, 0.0f, Weather::Day};
  const Picture arena = one_view("arena_pillars", view);

  // The pillar nearest ahead: red sides in the middle of its body.
  const rallox_logic::Car& car = race.state.players[0].car;
  const ScreenProjection project = projection_of(car);
  const planar2::Vector forward{std::cos(car.angle()), std::sin(car.angle())};
  const rallox_logic::Obstacle* nearest = nullptr;
  float best = INFINITY;
  for (const rallox_logic::Obstacle& pillar : race.state.track.obstacles) {
    const planar2::Vector to = pillar.a - car.position;
    const float ahead = planar2::dot(to, forward);
    const float side = std::fabs(to.x * forward.y - to.y * forward.x);
    // Accepts pillars in front of the car and within a wedge around its heading: at 100 ahead the
    // sideways distance must be below 50. Of these the one with the smallest distance ahead wins.
    if (ahead > 0 && side < 0.5f * ahead && ahead < best) {
      best = ahead;
      nearest = &pillar;
    }
  }
  ASSERT_NE(nearest, nullptr);
  const float h = obstacles::pillar_height(nearest->radius);
  // Probes at 30 percent of the height, well below the cap, so that the pixel shows a side: a
  // pillar 28 high is probed at 8.4.
  const Pixel side = at(arena, project({nearest->a.x, nearest->a.y, 0.3f * h}));
  EXPECT_GT(side[0], 110);
  EXPECT_LT(side[1], 70);
  EXPECT_LT(side[2], 70);
}

TEST_F(RaceViewPictures, SplitScreenOfConesTyreStacksAndBarriers) {
  Race race = start_race(rallox_logic::Track::generate(rallox_logic::TrackVariant::Normal), 3, false, 0);
  const rallox_logic::Track& track = race.state.track;
  // One view each before the first cone, the first tyre stack and the first barrier, and one
  // before the apex cones of the second bend.
  std::vector<planar2::Vector> targets;
  for (const ObstacleKind kind : {ObstacleKind::Cone, ObstacleKind::Tires, ObstacleKind::Barrier}) {
    const auto found = std::ranges::find(track.obstacles, kind, &rallox_logic::Obstacle::kind);
    ASSERT_NE(found, track.obstacles.end());
    // A barrier is aimed at by its middle, since its point a is only one end.
    targets.push_back(found->kind == ObstacleKind::Barrier ? (found->a + found->b) * 0.5f : found->a);
  }
  targets.push_back(track.obstacles[5].a);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto [position, heading] = approach(track, targets[i], 110.0f);
    // Target i goes to player i and is later drawn in quarter i, so the order of the targets
    // decides which quarter shows what. Four targets need the four players made above.
    place(race.state.players[i].car, position, heading);
  }
  const SceneView view{track, race.state.players, {}, {}, nullptr, 0.5f, Weather::Day};
  const std::array<Viewport, 4> quarters{{{0, 0, width / 2.0f, height / 2.0f},
                                          {width / 2.0f, 0, width / 2.0f, height / 2.0f},
                                          {0, height / 2.0f, width / 2.0f, height / 2.0f},
                                          {width / 2.0f, height / 2.0f, width / 2.0f, height / 2.0f}}};
  const Picture split = picture("obstacles_split", [&](GameCanvas& canvas) {
    for (std::size_t i = 0; i < quarters.size(); ++i)
      render_scene(canvas, view, i, quarters[i], height / 2.0f / 60.0f, {0, 0});
  });
  // Each quarter shows its own player's car below its centre, whatever the neighbours draw.
  const std::array<Pixel, 4> bodies{{{220, 30, 30, 255}, {24, 144, 24, 255}, {180, 50, 220, 255}, {60, 80, 140, 255}}};
  for (std::size_t i = 0; i < quarters.size(); ++i) {
    const Viewport& quarter = quarters[i];
    // 0.65 of the height is the same 0.15 below the centre as in a full view. The last quarter,
    // starting at (320, 180), is probed at about (480, 297).
    const Pixel car = split.at(static_cast<std::uint32_t>(quarter.x + quarter.w / 2),
                               static_cast<std::uint32_t>(quarter.y + 0.65f * quarter.h));
    EXPECT_LT(largest_difference(car, bodies[i]), 40) << "view " << i;
  }
  expect_golden(split, "obstacles_split");
}

}  // namespace
}  // namespace rallox::game::rendering
