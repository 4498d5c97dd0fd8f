#include "rallox_logic/race_session.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "race_fixture.hpp"
#include "race_watch.hpp"
#include "rallox_logic/arena.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;
using namespace rallox_logic::testing;

constexpr float dt = game_step;

TEST(GameStep, IsOneUlpBelowASixtieth) {
  EXPECT_EQ(game_step, static_cast<float>(16666666.0 / 1e9));
  EXPECT_EQ(std::nextafter(game_step, 1.0f), 1.0f / 60.0f);
}

TEST(SpawnPoints, RaceGridOfSix) {
  const Track track = fixture_track();
  const auto spawns = spawn_points(track, false, 6);
  ASSERT_EQ(spawns.size(), 6u);
  // Direction +x, right-hand side +y; two rows, centred on the start point (224, 160).
  const float sideways[] = {-37.5f, -12.5f, 12.5f, 37.5f, -12.5f, 12.5f};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(spawns[i].position.x, i < 4 ? 239.0f : 209.0f);
    EXPECT_FLOAT_EQ(spawns[i].position.y, road_y + sideways[i]);
    EXPECT_EQ(spawns[i].angle, 0.0f);
  }
  // One car stands on the start point itself.
  const auto single = spawn_points(track, false, 1);
  EXPECT_EQ(single[0].position, start_point);
  EXPECT_TRUE(spawn_points(track, false, 0).empty());
}

TEST(SpawnPoints, DerbyRingOfEight) {
  const auto spawns = spawn_points(fixture_track(), true, 8);
  ASSERT_EQ(spawns.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const Vector offset = spawns[i].position - derby_centre;
    EXPECT_NEAR(planar2::length(offset), 422.4f, 1e-3f);
    const float phi = std::atan2(offset.y, offset.x);
    const float expected = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
    EXPECT_NEAR(std::remainder(phi - expected, 2.0f * std::numbers::pi_v<float>), 0.0f, 1e-5f);
    // Facing the centre.
    const Car car(spawns[i].position, spawns[i].angle, CarVariant::Racer);
    EXPECT_NEAR(planar2::dot(car.forward(), offset / planar2::length(offset)), -1.0f, 1e-5f);
  }
}

// No two starts so close that the cars touch, or nearly.
void expect_starts_apart(const std::vector<SpawnPoint>& spawns) {
  for (std::size_t i = 0; i < spawns.size(); ++i) {
    for (std::size_t j = i + 1; j < spawns.size(); ++j) {
      EXPECT_GE(planar2::length(spawns[i].position - spawns[j].position), 2.0f * car_radius + 6.0f)
          << "starts " << i << " and " << j;
    }
  }
}

// How far the body of a car launched from `start` towards the centre keeps from every obstacle
// over its first `run` px (negative where it would hit one), measured every half px.
float launch_clearance(const Track& arena, Vector start, float run) {
  const Vector inwards = (derby_centre - start) / planar2::length(derby_centre - start);
  float least = std::numeric_limits<float>::infinity();
  for (float t = 0.0f; t <= run; t += 0.5f) {
    const Vector at = start + inwards * t;
    for (const Obstacle& obstacle : arena.obstacles) {
      least = std::min(least, planar2::length(at - obstacle.closest_point(at)) - obstacle.radius - car_radius);
    }
  }
  return least;
}

TEST(SpawnPoints, DerbyCarsStartClearOfPillarsLavaAndWater) {
  // Some arenas put pillars, lava or water on the ring (all eight places of the Finale arena lie
  // inside pillars, three of eight in the Water arena's pools), or a pillar right in front of a
  // place (each of eight places of the Ice arena faces one 19 px off, which the car would hit at
  // launch speed): such a place moves along the ring to the nearest free one from which the first
  // 96 px of the launch pass every pillar with a car radius to spare; the others stay.
  constexpr float pi = std::numbers::pi_v<float>;
  constexpr float launch_run = 96.0f;
  std::size_t moved_on_finale = 0;
  std::size_t moved_out_of_water = 0;
  std::size_t moved_for_launch_on_ice = 0;
  for (std::size_t v = 0; v < track_variant_count; ++v) {
    const Track arena = arena::generate(static_cast<TrackVariant>(v));
    for (const std::size_t count : {2u, 5u, 8u, 12u}) {
      const auto spawns = spawn_points(arena, true, count);
      ASSERT_EQ(spawns.size(), count);
      for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(::testing::Message() << "arena " << v << ", car " << i << " of " << count);
        const Vector offset = spawns[i].position - derby_centre;
        EXPECT_NEAR(planar2::length(offset), derby_ring, 1e-3f);
        const Car car(spawns[i].position, spawns[i].angle, CarVariant::Racer);
        EXPECT_NEAR(planar2::dot(car.forward(), offset / planar2::length(offset)), -1.0f, 1e-5f);
        EXPECT_FALSE(blocked_start(arena, spawns[i].position));
        EXPECT_GE(launch_clearance(arena, spawns[i].position, launch_run), car_radius - 0.01f);

        const float planned = static_cast<float>(i) * 2.0f * pi / static_cast<float>(count);
        const Vector planned_at = derby_centre + Vector{std::cos(planned), std::sin(planned)} * derby_ring;
        const float moved = derby_ring * std::abs(std::remainder(std::atan2(offset.y, offset.x) - planned, 2.0f * pi));
        const float clearance = launch_clearance(arena, planned_at, launch_run);
        if (blocked_start(arena, planned_at) || clearance < car_radius - 0.5f) {
          // Off the pillar or the lava patch (102.4 px in radius) at its nearer edge, or out of
          // the way of the pillar ahead.
          EXPECT_GT(moved, 1.0f);
          EXPECT_LT(moved, 102.4f);
          moved_on_finale += v == static_cast<std::size_t>(TrackVariant::Finale) && count == 8;
          moved_out_of_water += arena.ground_at(planned_at) == GroundType::Water;
          moved_for_launch_on_ice += v == static_cast<std::size_t>(TrackVariant::Ice) && count == 8;
        } else if (clearance > car_radius + 0.5f) {
          EXPECT_LT(moved, 1e-3f);
        }
      }
      expect_starts_apart(spawns);
    }
  }
  EXPECT_EQ(moved_on_finale, 8u);
  EXPECT_GT(moved_out_of_water, 0u);
  EXPECT_EQ(moved_for_launch_on_ice, 8u);
}

// The grid as laid out before any slot moves: rows of four, 25 px apart, 30 px between rows.
std::vector<Vector> plain_grid(const Track& track, std::size_t count) {
  const Vector d = track.finish_line.direction;
  const Vector r{-d.y, d.x};
  const std::size_t rows = (count + 3) / 4;
  std::vector<Vector> slots;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = i / 4;
    const std::size_t in_row = std::min<std::size_t>(count - 4 * row, 4);
    const float sideways = ((static_cast<float>(in_row) - 1.0f) * -0.5f + static_cast<float>(i % 4)) * 25.0f;
    slots.push_back(track.respawn + d * (static_cast<float>(rows - 1) * 15.0f - static_cast<float>(row) * 30.0f) +
                    r * sideways);
  }
  return slots;
}

// Every grid of 1 to 12 cars on every course both ways: a slot on free ground stays where the
// grid puts it; one that is not (the reversed Lava course has lava under its front row) moves a
// little, to free ground on its side of the finish line, keeping the start heading.
TEST(SpawnPoints, GridSlotsStartOnFreeGround) {
  std::size_t moved_slots = 0;
  for (std::size_t v = 0; v < track_variant_count; ++v) {
    for (const bool reversed : {false, true}) {
      Track track = Track::generate(static_cast<TrackVariant>(v));
      if (reversed) {
        track.reverse();
      }
      const FinishLine& line = track.finish_line;
      for (std::size_t count = 1; count <= 12; ++count) {
        SCOPED_TRACE(::testing::Message() << "course " << v << (reversed ? " reversed, " : ", ") << count << " cars");
        const auto spawns = spawn_points(track, false, count);
        const auto planned = plain_grid(track, count);
        ASSERT_EQ(spawns.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
          EXPECT_FALSE(blocked_start(track, spawns[i].position)) << "slot " << i;
          EXPECT_EQ(spawns[i].angle, track.start_angle());
          if (!blocked_start(track, planned[i])) {
            EXPECT_LT(planar2::length(spawns[i].position - planned[i]), 1e-3f) << "slot " << i;
            continue;
          }
          ++moved_slots;
          EXPECT_LT(planar2::length(spawns[i].position - planned[i]), 40.0f) << "slot " << i;
          EXPECT_FALSE(segments_intersect(planned[i], spawns[i].position, line.a, line.b)) << "slot " << i;
        }
        expect_starts_apart(spawns);
      }
    }
  }
  EXPECT_GT(moved_slots, 0u);
}

// A slot in a pillar moves to the nearest free place, straight back when that is as near as any;
// where the way back is blocked too and the line lies just ahead, it moves aside instead of over
// the line.
TEST(SpawnPoints, GridSlotLeavesAPillarOnItsSideOfTheLine) {
  Track track = fixture_track();
  track.obstacles = {{start_point, start_point, 10.0f, ObstacleKind::Pillar}};
  auto spawns = spawn_points(track, false, 1);
  EXPECT_EQ(spawns[0].position, (Vector{start_point.x - 10.0f - 2.0f * car_radius, road_y}));
  EXPECT_EQ(spawns[0].angle, 0.0f);

  track.respawn = {line_x - 4.0f, road_y};
  const Vector pillar{line_x - 20.0f, road_y};
  track.obstacles = {{pillar, pillar, 20.0f, ObstacleKind::Pillar}};
  spawns = spawn_points(track, false, 1);
  const Vector moved = spawns[0].position;
  EXPECT_LT(moved.x, line_x);
  EXPECT_FALSE(blocked_start(track, moved));
  EXPECT_GE(planar2::length(moved - pillar), 20.0f + 2.0f * car_radius);
  // Across the line it would be 18 px away; this side of it, the nearest free place lies beside
  // the pillar right behind the line, 27.8 px away, found on rings 2 px apart.
  EXPECT_GE(planar2::length(moved - track.respawn), 27.8f);
  EXPECT_LE(planar2::length(moved - track.respawn), 30.01f);
}

TEST(BotVariants, WalkSkipsTheHumansCars) {
  using V = CarVariant;
  EXPECT_EQ(bot_variants({V::Racer, V::Buggy, V::Drifter}, 5),
            (std::vector<V>{V::Tank, V::Glass, V::Truck, V::Tank, V::Glass}));
  EXPECT_EQ(bot_variants({}, 7),
            (std::vector<V>{V::Racer, V::Buggy, V::Drifter, V::Tank, V::Glass, V::Truck, V::Racer}));
  EXPECT_EQ(bot_variants({V::Glass, V::Glass}, 2), (std::vector<V>{V::Racer, V::Buggy}));
  EXPECT_EQ(bot_variants({V::Racer, V::Buggy, V::Drifter, V::Tank, V::Glass, V::Truck}, 3),
            (std::vector<V>{V::Racer, V::Racer, V::Racer}));
}

RaceSetup setup_on(Track track, std::vector<CarVariant> cars, std::size_t bots) {
  RaceSetup setup;
  setup.track = std::move(track);
  setup.cars = std::move(cars);
  setup.bot_count = bots;
  setup.difficulty = 1;
  return setup;
}

TEST(RaceSession, NewPlacesHumansThenBotsWithLanes) {
  RaceSetup setup = setup_on(fixture_track(), {CarVariant::Racer, CarVariant::Buggy, CarVariant::Drifter}, 4);
  setup.weapons = true;
  setup.grip_mult = 0.55f;
  setup.accel_mult = 0.8f;
  setup.damage_mode = damage_respawn;
  const auto [session, state] = RaceSession::create(setup);
  ASSERT_EQ(state.players.size(), 7u);
  const auto spawns = spawn_points(setup.track, false, 7);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(state.players[i].car.position, spawns[i].position);
  }
  EXPECT_EQ(state.players[3].car.variant, CarVariant::Tank);
  EXPECT_EQ(state.players[6].car.variant, CarVariant::Tank);
  ASSERT_EQ(session.bots.size(), 4u);
  const float lanes[] = {-27.0f, -9.0f, 9.0f, 27.0f};
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(session.bots[j].player, 3 + j);
    EXPECT_EQ(session.bots[j].lane, lanes[j]);
    EXPECT_EQ(session.bots[j].difficulty, 1);
  }
  EXPECT_EQ(session.humans, 3u);
  EXPECT_EQ(session.phase, RacePhase::Countdown);
  EXPECT_EQ(session.countdown, 1.0f);
  ASSERT_TRUE(state.weapons);
  EXPECT_TRUE(state.weapons->bullets.empty());
  EXPECT_EQ(state.grip_mult, 0.55f);
  EXPECT_EQ(state.accel_mult, 0.8f);
  EXPECT_EQ(state.damage_mode, damage_respawn);
  EXPECT_FALSE(state.finish_timer);

  const auto [one, one_state] = RaceSession::create(setup_on(fixture_track(), {}, 1));
  EXPECT_EQ(one.bots[0].lane, 0.0f);
}

TEST(RaceSession, CountdownOfOneSecondEndsOnThe61stStep) {
  auto [session, state] = RaceSession::create(setup_on(fixture_track(), {CarVariant::Racer}, 3));
  const auto before = state.players;
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(session.tick(state, dt).empty());
    EXPECT_EQ(session.phase, RacePhase::Countdown);
  }
  EXPECT_GT(session.countdown, 0.0f);
  EXPECT_TRUE(session.tick(state, dt).empty());
  EXPECT_EQ(session.phase, RacePhase::Racing);
  EXPECT_EQ(session.countdown, 0.0f);
  EXPECT_EQ(session.ticks, 0u);
  for (std::size_t i = 0; i < state.players.size(); ++i) {
    const Car& car = state.players[i].car;
    // Launched along its heading, but not moved yet.
    EXPECT_EQ(car.position, before[i].car.position);
    EXPECT_FLOAT_EQ(car.velocity.x, 250.0f);
    EXPECT_NEAR(car.velocity.y, 0.0f, 1e-4f);
    EXPECT_EQ(car.boost_timer, 1.5f);
  }
  session.tick(state, dt);
  EXPECT_EQ(session.ticks, 1u);
  EXPECT_GT(state.players[0].car.position.x, before[0].car.position.x);
}

TEST(RaceSession, TickLimitEndsTheRace) {
  RaceSetup setup = setup_on(fixture_track(), {}, 2);
  setup.tick_limit = 10;
  setup.countdown = 0.0f;
  auto [session, state] = RaceSession::create(setup);
  session.tick(state, dt);  // the start
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(session.phase, RacePhase::Racing);
    session.tick(state, dt);
  }
  EXPECT_EQ(session.phase, RacePhase::Over);
  EXPECT_EQ(session.ticks, 10u);
  const auto frozen = state.players[0].car.position;
  EXPECT_TRUE(session.tick(state, dt).empty());
  EXPECT_EQ(state.players[0].car.position, frozen);
  EXPECT_EQ(session.ticks, 10u);
}

TEST(RaceSession, RemoveCarShiftsPlayersAndDrivers) {
  RaceSetup setup = setup_on(fixture_track(), {CarVariant::Racer, CarVariant::Buggy}, 3);
  setup.weapons = true;
  auto [session, state] = RaceSession::create(setup);
  state.weapons->fire(2, state.players[2].car);
  const Vector third = state.players[2].car.position;
  session.remove_car(state, 0);
  EXPECT_EQ(state.players.size(), 4u);
  EXPECT_EQ(state.players[1].car.position, third);
  EXPECT_EQ(session.humans, 1u);
  ASSERT_EQ(session.bots.size(), 3u);
  EXPECT_EQ(session.bots[0].player, 1u);
  EXPECT_EQ(session.bots[2].player, 3u);
  EXPECT_TRUE(state.weapons->bullets.empty());
  EXPECT_TRUE(state.weapons->cooldowns.empty());

  // Removing a bot drops its driver.
  session.remove_car(state, 2);
  ASSERT_EQ(session.bots.size(), 2u);
  EXPECT_EQ(session.bots[0].player, 1u);
  EXPECT_EQ(session.bots[1].player, 2u);
  EXPECT_EQ(session.humans, 1u);

  session.remove_car(state, 7);  // not a player
  EXPECT_EQ(state.players.size(), 3u);
}

TEST(Progress, CountsFromTheFirstCenterlinePoint) {
  Track track = loop_track();
  // 40 points on a circle.
  track.centerline.clear();
  for (int i = 0; i < 40; ++i) {
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 40.0f;
    track.centerline.push_back({640.0f + 300.0f * std::cos(a), 416.0f + 300.0f * std::sin(a)});
  }
  EXPECT_EQ(progress(track, track.centerline[0], 2), 80.0f);
  EXPECT_NEAR(progress(track, (track.centerline[5] + track.centerline[6]) * 0.5f, 0), 5.5f, 1e-4f);
  // The closing segment counts on a circuit ...
  EXPECT_NEAR(progress(track, (track.centerline[39] + track.centerline[0]) * 0.5f, 1), 79.5f, 1e-4f);
  // ... but not on an open course.
  track.laps = 1;
  track.closed = false;
  EXPECT_EQ(nearest_segment(track, (track.centerline[39] + track.centerline[0]) * 0.5f) < 39, true);

  Track tiny = loop_track();
  tiny.centerline = {{10.0f, 10.0f}};
  EXPECT_EQ(progress(tiny, {50.0f, 50.0f}, 3), 3.0f);
  tiny.centerline.clear();
  EXPECT_EQ(nearest_segment(tiny, {50.0f, 50.0f}), 0u);
}

// The finder must give the full scan's answer for any point and any hint: on every course both
// ways (the Fork's, the Zigzag's and the Finale's routes cross or pass close to themselves, the
// open courses end), on small routes, over and far off the road.
TEST(SegmentFinder, AgreesWithTheFullScanForAnyPointAndHint) {
  std::vector<std::pair<std::string, Track>> tracks;
  for (std::size_t v = 0; v < track_variant_count; ++v) {
    Track track = Track::generate(static_cast<TrackVariant>(v));
    tracks.emplace_back("course " + std::to_string(v), track);
    track.reverse();
    tracks.emplace_back("course " + std::to_string(v) + " reversed", std::move(track));
  }
  tracks.emplace_back("rectangle of 8 segments", loop_track());
  tracks.emplace_back("open straight", fixture_track(1));
  Track figure_eight = loop_track();
  figure_eight.centerline.clear();
  for (int i = 0; i < 36; ++i) {
    const float t = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 36.0f;
    figure_eight.centerline.push_back({640.0f + 400.0f * std::sin(t), 416.0f + 200.0f * std::sin(2.0f * t)});
  }
  figure_eight.centerline[7] = figure_eight.centerline[8];  // a segment of no length
  tracks.emplace_back("figure eight", figure_eight);
  figure_eight.laps = 1;
  figure_eight.closed = false;
  tracks.emplace_back("open figure eight", std::move(figure_eight));

  for (const auto& [what, track] : tracks) {
    SCOPED_TRACE(what);
    const SegmentFinder finder(track);
    EXPECT_TRUE(finder.made_for(track));
    const std::size_t segments = is_circuit(track) ? track.centerline.size() : track.centerline.size() - 1;
    std::size_t checked = 0;
    const float width = 32.0f * static_cast<float>(track.width_tiles);
    const float height = 32.0f * static_cast<float>(track.height_tiles);
    for (float y = -200.0f; y < height + 200.0f; y += 37.0f) {
      for (float x = -200.0f; x < width + 200.0f; x += 37.0f) {
        const Vector point{x, y};
        const std::size_t expected = nearest_segment(track, point);
        const std::size_t hints[] = {
            expected, expected + 1, expected + SegmentFinder::reach + 1, expected + segments / 2, 0, segments + 5};
        for (const std::size_t hint : hints) {
          ASSERT_EQ(finder.nearest(point, hint % (segments + 7)), expected)
              << "at [" << x << ", " << y << "] from hint " << hint;
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 1000u);
  }

  // A route changed after the finder was made is noticed.
  Track moved = loop_track();
  const SegmentFinder finder(moved);
  moved.centerline[3].x += 1.0f;
  EXPECT_FALSE(finder.made_for(moved));
  moved.centerline[3].x -= 1.0f;
  moved.closed = false;
  EXPECT_FALSE(finder.made_for(moved));
}

TEST(RubberBand, Clamp) {
  EXPECT_EQ(rubber_band_factor(10.0f, 10.0f), 1.0f);
  EXPECT_FLOAT_EQ(rubber_band_factor(9.0f, 10.0f), 1.012f);
  EXPECT_EQ(rubber_band_factor(0.0f, 100.0f), 1.15f);
  EXPECT_EQ(rubber_band_factor(100.0f, 0.0f), 0.85f);
  // No human in the race: every bot at the lower bound.
  EXPECT_EQ(rubber_band_factor(5.0f, std::numeric_limits<float>::lowest()), 0.85f);
}

RacePlayer player_at(Vector position, std::uint32_t laps, bool started) {
  RacePlayer player(position, 0.0f, CarVariant::Racer);
  player.laps = laps;
  player.started = started;
  return player;
}

TEST(RaceDistance, MeasuredFromTheLineAcrossTheFirstCenterlinePoint) {
  const Track track = loop_track();
  // On the grid, behind the line: not started, negative.
  const float grid = race_distance(track, player_at(track.respawn, 0, false));
  EXPECT_LT(grid, 0.0f);
  EXPECT_GT(grid, -1.0f);
  // Just past the line in lap 1.
  const float lap_one = race_distance(track, player_at({loop_line_x + 10.0f, loop_top}, 0, true));
  EXPECT_GE(lap_one, 0.0f);
  EXPECT_LT(lap_one, 0.1f);

  // End of lap 2, between centerline[0] (the corner) and the line; and a car still coming up the
  // left side. The plain progress puts the second car ahead by almost a lap.
  const RacePlayer ahead = player_at({260.0f, loop_top}, 1, true);
  const RacePlayer behind = player_at({192.0f, 500.0f}, 1, true);
  EXPECT_LT(progress(track, ahead.car.position, ahead.laps), progress(track, behind.car.position, behind.laps));
  EXPECT_GT(race_distance(track, ahead), race_distance(track, behind));
  EXPECT_NEAR(race_distance(track, ahead), 16.0f - (loop_line_x - 260.0f) / 448.0f, 1e-3f);
}

TEST(RaceDistance, ContinuousOverWholeLaps) {
  // One computer driver around the loop: its distance never jumps.
  RaceSetup setup = setup_on(loop_track(2), {}, 1);
  setup.countdown = 0.0f;
  auto [session, state] = RaceSession::create(setup);
  float last = race_distance(state.track, state.players[0]);
  int steps = 0;
  float largest_jump = 0.0f;
  while (session.phase != RacePhase::Over && steps < 20000) {
    session.tick(state, dt);
    if (state.players[0].finished) {
      break;
    }
    const float now = race_distance(state.track, state.players[0]);
    largest_jump = std::max(largest_jump, std::abs(now - last));
    last = now;
    ++steps;
  }
  EXPECT_TRUE(state.players[0].finished);
  EXPECT_LT(largest_jump, 0.1f);
  EXPECT_GT(last, 15.5f);  // two laps of 8 points
}

TEST(RaceSession, RubberBandMeasuresFromTheLine) {
  // The human is about to complete lap 2, between centerline[0] and the line; the bot is still
  // coming up the left side in the same lap. By plain progress the bot would lead and slow down.
  RaceSetup setup = setup_on(loop_track(), {CarVariant::Racer}, 1);
  setup.countdown = 0.0f;
  auto [session, state] = RaceSession::create(setup);
  session.tick(state, dt);  // the start
  RacePlayer& human = state.players[0];
  RacePlayer& bot = state.players[1];
  human = player_at({260.0f, loop_top}, 1, true);
  bot = player_at({192.0f, 500.0f}, 1, true);
  bot.car.orientation = planar2::Rotor::from_angle(-std::numbers::pi_v<float> / 2.0f);
  bot.car.velocity = {0.0f, -200.0f};

  // What the bot would do at an even band.
  RacePlayer even = bot;
  AiDriver even_driver = session.bots[0];
  even_driver.drive(even, state.track, 1.0f, dt);

  session.tick(state, dt);
  EXPECT_GT(bot.car.throttle, even.car.throttle);
}

TEST(RaceSession, RubberBandMeasuresFromTheLineWhereverTheCenterlineBegins) {
  // The loop's centerline begins at the bottom-right corner, so the line lies more than four
  // points along it. The human has just started lap 2; the bot, coming up the left side, is
  // about to complete its lap 2 and leads by most of a lap: it eases off. Measured from
  // centerline[0] it would trail the human.
  Track track = loop_track();
  std::rotate(track.centerline.begin(), track.centerline.begin() + 4, track.centerline.end());
  RaceSetup setup = setup_on(std::move(track), {CarVariant::Racer}, 1);
  setup.countdown = 0.0f;
  auto [session, state] = RaceSession::create(setup);
  session.tick(state, dt);  // the start
  RacePlayer& human = state.players[0];
  RacePlayer& bot = state.players[1];
  human = player_at({loop_line_x + 10.0f, loop_top}, 1, true);
  bot = player_at({192.0f, 304.0f}, 1, true);
  bot.car.orientation = planar2::Rotor::from_angle(-std::numbers::pi_v<float> / 2.0f);
  bot.car.velocity = {0.0f, -200.0f};
  ASSERT_GT(race_distance(state.track, bot), race_distance(state.track, human) + 5.0f);

  RacePlayer even = bot;
  AiDriver even_driver = session.bots[0];
  even_driver.drive(even, state.track, 1.0f, dt);

  session.tick(state, dt);
  EXPECT_LT(bot.car.throttle, even.car.throttle);
}

TEST(Standings, FinishedByTimeThenByDistanceFromTheLine) {
  RaceState state;
  state.track = loop_track();
  state.players = {player_at({192.0f, 500.0f}, 1, true),   player_at(state.track.respawn, 0, false),
                   player_at({260.0f, loop_top}, 1, true), player_at({600.0f, 640.0f}, 2, true),
                   player_at({700.0f, loop_top}, 0, true), player_at({700.0f, loop_top}, 0, true)};
  state.players[3].finished = true;
  state.players[3].race_time = 80.0f;
  state.players[4].finished = true;
  state.players[4].race_time = 75.0f;
  EXPECT_EQ(standings(state), (std::vector<std::size_t>{4, 3, 2, 0, 5, 1}));

  state.derby = true;
  state.players[0].car.wrecked = true;
  state.players[0].race_time = 50.0f;
  state.players[1].car.wrecked = true;
  state.players[1].race_time = 60.0f;
  for (std::size_t i = 2; i < 6; ++i) {
    state.players[i].race_time = 70.0f;
  }
  state.players[5].race_time = 71.0f;
  EXPECT_EQ(standings(state), (std::vector<std::size_t>{5, 2, 3, 4, 1, 0}));
}

// Two unfinished cars on a built-in circuit, each given as the laps it has completed and how far
// it has come since it last crossed the finish line (in centerline segments, negative while it
// stands on the grid behind the line before the start). The standings follow that race order.
// `progress` (laps times the centerline points plus the place on the centerline) counts from
// centerline[0], which on every built-in circuit lies a little off the line: in each case below
// it ranks the two cars the other way round.
TEST(Standings, UnfinishedCarsRankByTheirWayFromTheLineNotByCenterlineProgress) {
  struct Car {
    std::uint32_t laps;
    bool started;
    float past_line;
  };
  struct Case {
    const char* name;
    TrackVariant course;
    Car ahead, behind;
  };
  const Case cases[] = {
      // Normal: the line lies 0.37 segments before centerline[0].
      {"just across the line, behind a car mid-lap", TrackVariant::Normal, {1, true, 20.0f}, {1, true, 0.15f}},
      {"past centerline[0] in lap 1, a car still on the grid",
       TrackVariant::Normal,
       {0, true, 2.0f},
       {0, false, -0.1f}},
      // Water: the line lies 0.25 segments after centerline[0].
      {"about to cross the line, ahead of a car mid-lap", TrackVariant::Water, {1, true, 50.9f}, {1, true, 30.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceState state;
    state.track = Track::generate(c.course);
    const auto& line = state.track.centerline;
    const float len = static_cast<float>(line.size());
    const auto place = [&](const Car& car) {
      float at = std::fmod(finish_progress(state.track) + car.past_line + len, len);
      const auto i = static_cast<std::size_t>(at);
      const Vector from = line[i];
      const Vector to = line[(i + 1) % line.size()];
      return player_at(from + (to - from) * (at - static_cast<float>(i)), car.laps, car.started);
    };
    state.players = {place(c.behind), place(c.ahead)};
    ASSERT_GT(progress(state.track, state.players[0].car.position, c.behind.laps),
              progress(state.track, state.players[1].car.position, c.ahead.laps));
    EXPECT_EQ(standings(state), (std::vector<std::size_t>{1, 0}));
  }
}

TEST(Standings, FinishTimesCompareByTheirTotalOrderAndTiesKeepIndexOrder) {
  RaceState state;
  state.track = loop_track();
  const float times[] = {std::numeric_limits<float>::quiet_NaN(), 70.0f, 65.0f, 70.0f};
  for (const float time : times) {
    state.players.push_back(player_at({260.0f, loop_top}, 3, true));
    state.players.back().finished = true;
    state.players.back().race_time = time;
  }
  EXPECT_EQ(standings(state), (std::vector<std::size_t>{2, 1, 3, 0}));
}

TEST(AiDriver, WaypointStopsAtTheEndOfAnOpenCourse) {
  const Track track = fixture_track(1);
  AiDriver driver(0, 1, 0.0f, track, {1200.0f, road_y});
  RacePlayer player({1200.0f, road_y}, 0.0f, CarVariant::Racer);
  for (int i = 0; i < 10; ++i) {
    driver.drive(player, track, 1.0f, dt);
    EXPECT_EQ(driver.waypoint, track.centerline.size() - 1);
  }
  // On a circuit it wraps to the first point: coming up the left side of the loop.
  const Track circuit = loop_track();
  AiDriver wrapping(0, 1, 0.0f, circuit, {192.0f, 300.0f});
  EXPECT_EQ(wrapping.waypoint, 0u);
  RacePlayer climbing({192.0f, 200.0f}, -std::numbers::pi_v<float> / 2.0f, CarVariant::Racer);
  wrapping.drive(climbing, circuit, 1.0f, dt);
  EXPECT_EQ(wrapping.waypoint, 1u);
}

TEST(AiDriver, LostDriverPicksThePointAfterTheNearestSegment) {
  const Track track = loop_track();
  AiDriver driver(0, 1, 0.0f, track, {loop_line_x, loop_top});
  driver.waypoint = 6;  // the bottom-left corner, more than 600 px away
  RacePlayer player({900.0f, loop_top}, 0.0f, CarVariant::Racer);
  driver.drive(player, track, 1.0f, dt);
  EXPECT_EQ(driver.waypoint, 2u);  // nearest segment 1 (640 -> 1088 along the top)
  EXPECT_GT(player.car.throttle, 0.3f);
}

TEST(AiDriver, StuckDriverBacksOut) {
  const Track track = loop_track();
  AiDriver driver(0, 2, 0.0f, track, {loop_line_x, loop_top});
  RacePlayer player({loop_line_x, loop_top}, 0.0f, CarVariant::Racer);
  int stuck_steps = 0;
  while (driver.reverse_timer == 0.0f && stuck_steps < 200) {
    driver.drive(player, track, 1.0f, dt);  // the car never moves: held against a wall
    ++stuck_steps;
  }
  EXPECT_EQ(stuck_steps, 73);  // more than 1.2 s
  EXPECT_EQ(driver.reverse_timer, 0.9f);
  int reversing = 0;
  while (driver.reverse_timer > 0.0f) {
    driver.drive(player, track, 1.0f, dt);
    EXPECT_EQ(player.car.throttle, -0.6f);
    EXPECT_EQ(player.car.steer, 0.0f);
    ++reversing;
  }
  EXPECT_EQ(reversing, 55);  // 0.9 s counted down by the game step
}

TEST(AiDriver, HeldDriverPushesOnAtFullThrottleThenBacksOut) {
  // Held against something at 10 px/s, a slow driver pushes on at full throttle whichever way it
  // faces, even across the road, where it would slow for the bend at speed: a car at a crawl has
  // no speed to lose. Held, it backs out after 1.2 s.
  struct Case {
    const char* what;
    float heading;
  };
  const Case cases[] = {
      {"pushing on", 0.0f},
      {"facing across the road", std::numbers::pi_v<float> / 2.0f},
  };
  const Track track = loop_track();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiDriver driver(0, 0, 0.0f, track, {500.0f, loop_top});
    RacePlayer player({500.0f, loop_top}, c.heading, CarVariant::Racer);
    player.car.velocity = player.car.forward() * 10.0f;
    int steps = 0;
    while (driver.reverse_timer == 0.0f && steps < 1000) {
      driver.drive(player, track, 0.85f, dt);
      EXPECT_EQ(player.car.throttle, 1.0f);
      ++steps;
    }
    EXPECT_NEAR(steps, 73, 1);
    EXPECT_EQ(driver.reverse_timer, 0.9f);
  }
}

// Troubles of a driver on the top straight of the loop, driven east at lane 40 (40 px below the
// centerline).
enum class Trouble : std::uint8_t { BackOut, Wreck };

void come_to_grief(AiDriver& driver, const Track& track, Trouble trouble, Vector at) {
  RacePlayer player(at, 0.0f, CarVariant::Racer);
  if (trouble == Trouble::Wreck) {
    player.car.wrecked = true;
    driver.drive(player, track, 1.15f, dt);
    player.car.wrecked = false;  // respawned
    driver.drive(player, track, 1.15f, dt);
    return;
  }
  // Held still against a wall until it backs out, then backed out.
  while (driver.reverse_timer <= 0.0f) {
    driver.drive(player, track, 1.15f, dt);
  }
  while (driver.reverse_timer > 0.0f) {
    driver.drive(player, track, 1.15f, dt);
  }
}

TEST(AiDriver, TroubleTwiceAtOnePlaceMakesTheDriverTakeTheCenterlineSlowly) {
  struct Case {
    const char* what;
    std::vector<std::pair<Trouble, Vector>> troubles;
    bool careful;
  };
  const Vector spot{600.0f, loop_top + 40.0f};
  const Case cases[] = {
      {"backed out once", {{Trouble::BackOut, spot}}, false},
      {"backed out twice", {{Trouble::BackOut, spot}, {Trouble::BackOut, spot + Vector{30.0f, 0.0f}}}, true},
      {"wrecked twice", {{Trouble::Wreck, spot}, {Trouble::Wreck, spot}}, true},
      {"backed out, then wrecked", {{Trouble::BackOut, spot}, {Trouble::Wreck, spot}}, true},
      {"twice, far apart", {{Trouble::BackOut, spot}, {Trouble::BackOut, spot + Vector{100.0f, 0.0f}}}, false},
  };
  const Track track = loop_track();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiDriver driver(0, 2, 40.0f, track, {500.0f, loop_top});
    for (const auto& [trouble, at] : c.troubles) {
      come_to_grief(driver, track, trouble, at);
    }
    // On the centerline 150 px before the place, heading east at speed.
    RacePlayer player({450.0f, loop_top}, 0.0f, CarVariant::Racer);
    player.car.velocity = {200.0f, 0.0f};
    driver.drive(player, track, 1.15f, dt);
    if (c.careful) {
      EXPECT_NEAR(player.car.steer, 0.0f, 1e-3f);
      EXPECT_LE(player.car.throttle, 0.5f);
    } else {
      EXPECT_GT(player.car.steer, 0.1f);  // towards its lane
      EXPECT_GT(player.car.throttle, 0.5f);
    }
  }
}

// A straight road 96 px wide each side of y = 208 with a lava puddle of radius 32 centred 48 px
// right of the centerline at x = 900, where a driver at lane 48 would run through its middle.
Track puddle_track() {
  Track track;
  track.width_tiles = 50;
  track.height_tiles = 13;
  track.road = blank_field(track);
  stamp(track.road, TaperedCapsule{{64.0f, 208.0f}, {1536.0f, 208.0f}, 96.0f, 96.0f});
  Field lava = blank_field(track);
  stamp(lava, Disc{32.0f, {900.0f, 256.0f}});
  lava.intersect(track.road);
  track.surfaces = {{GroundType::Lava, lava}};
  for (float x = 64.0f; x <= 1536.0f; x += 256.0f) {
    track.centerline.push_back({x, 208.0f});
  }
  track.finish_line = {{1400.0f, 304.0f}, {1400.0f, 112.0f}, {1.0f, 0.0f}};
  track.respawn = {128.0f, 208.0f};
  track.laps = 1;
  return track;
}

TEST(AiDriver, KeepsItsWayOffLava) {
  RaceState state;
  state.track = puddle_track();
  state.damage_mode = damage_respawn;
  state.add_player({600.0f, 256.0f}, 0.0f, CarVariant::Racer);
  AiDriver driver(0, 2, 48.0f, state.track, {600.0f, 256.0f});
  RacePlayer& player = state.players[0];
  player.car.velocity = {200.0f, 0.0f};
  int steps_on_lava = 0;
  for (int step = 0; step < 600 && player.car.position.x < 1100.0f; ++step) {
    driver.drive(player, state.track, 1.0f, dt);
    state.tick(dt);
    steps_on_lava += player.ground == GroundType::Lava ? 1 : 0;
  }
  EXPECT_GT(player.car.position.x, 1100.0f);
  EXPECT_EQ(steps_on_lava, 0);
  EXPECT_EQ(player.car.damage, 0.0f);
}

TEST(AiDriver, OnLavaHeadsForTheNearestEdgeOnTheRoad) {
  // In the fixture's lava disc (radius 40 at y 160), 10 px above its middle and facing along the
  // road: the edge above is 30 px away, the one ahead 39 px.
  const Track track = fixture_track();
  AiDriver driver(0, 1, 0.0f, track, lava_centre);
  RacePlayer player(lava_centre - Vector{0.0f, 10.0f}, 0.0f, CarVariant::Racer);
  player.ground = GroundType::Lava;
  player.car.velocity = {100.0f, 0.0f};
  driver.drive(player, track, 1.0f, dt);
  EXPECT_LT(player.car.steer, -0.9f);
  EXPECT_EQ(player.car.throttle, 1.0f);
}

TEST(AiDriver, FullThrottleOnLavaWhateverTheDifficulty) {
  const Track track = fixture_track();
  for (std::uint8_t difficulty = 0; difficulty < 3; ++difficulty) {
    AiDriver driver(0, difficulty, 0.0f, track, lava_centre);
    RacePlayer player(lava_centre, 1.0f, CarVariant::Racer);
    player.ground = GroundType::Lava;
    driver.drive(player, track, 0.85f, dt);
    EXPECT_EQ(player.car.throttle, 1.0f);
    // Off the lava the pace and the band cap it.
    player.ground = GroundType::Road;
    player.car.velocity = {100.0f, 0.0f};
    driver.drive(player, track, 0.85f, dt);
    EXPECT_LE(player.car.throttle, 0.85f * driver_stats(difficulty).pace);
  }
}

TEST(AiDriver, SteersAroundAPillarAhead) {
  const Track track = fixture_track();
  // Heading straight for the pillar (y 130), slightly to its left: swerve further left.
  AiDriver driver(0, 2, 0.0f, track, {600.0f, 128.0f});
  RacePlayer player({600.0f, 128.0f}, 0.0f, CarVariant::Racer);
  player.car.velocity = {200.0f, 0.0f};
  driver.drive(player, track, 1.0f, dt);
  EXPECT_LT(player.car.steer, 0.0f);
  // Slightly to its right: swerve right.
  RacePlayer right({600.0f, 134.0f}, 0.0f, CarVariant::Racer);
  right.car.velocity = {200.0f, 0.0f};
  driver.drive(right, track, 1.0f, dt);
  EXPECT_GT(right.car.steer, 0.0f);
}

// The loop with a barrier across the upper half of its top straight: from beyond the road's upper
// edge at x 600 down to 8 px below the centerline, its free end. The way past it runs below.
constexpr Vector barrier_wall_end{600.0f, 130.0f};
constexpr Vector barrier_free_end{600.0f, 200.0f};

Track barrier_track() {
  Track track = loop_track();
  track.obstacles = {{barrier_wall_end, barrier_free_end, 7.0f, ObstacleKind::Barrier}};
  return track;
}

// A driver on the lane above the centerline (30 px to the left of the way on), whose aim point
// lies behind the barrier.
AiDriver upper_lane_driver(const Track& track, std::uint8_t difficulty = 0) {
  return AiDriver(0, difficulty, -30.0f, track, {400.0f, loop_top - 30.0f});
}

TEST(AiDriver, MakesForABarriersFreeEndWhenItsWayRunsIntoIt) {
  // 120 px before the barrier, heading along the upper lane at speed: it turns down towards the
  // way past the free end, where without the barrier it keeps straight on.
  const Vector at{480.0f, loop_top - 30.0f};
  for (const bool barrier : {true, false}) {
    SCOPED_TRACE(barrier ? "barrier" : "no barrier");
    const Track track = barrier ? barrier_track() : loop_track();
    AiDriver driver = upper_lane_driver(track);
    RacePlayer player(at, 0.0f, CarVariant::Racer);
    player.car.velocity = {150.0f, 0.0f};
    driver.drive(player, track, 1.0f, dt);
    if (barrier) {
      EXPECT_GT(player.car.steer, 0.2f);
    } else {
      EXPECT_NEAR(player.car.steer, 0.0f, 0.05f);
    }
    EXPECT_LT(player.car.throttle, 1.0f);
    EXPECT_EQ(driver.escape_timer, 0.0f);
  }
}

TEST(AiDriver, PinnedAgainstABarrierDrivesOutPastItsFreeEnd) {
  // Pressed against the barrier's side at a crawl, facing into it: full throttle, full lock
  // towards the free end; the same car moving on at speed is not pinned.
  const Track track = barrier_track();
  const Vector touching{barrier_wall_end.x - 14.0f, loop_top - 12.0f};
  struct Case {
    const char* what;
    float speed;
    bool pinned;
  };
  const Case cases[] = {{"at a crawl", 10.0f, true}, {"at speed", 150.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiDriver driver = upper_lane_driver(track);
    RacePlayer player(touching, 0.0f, CarVariant::Racer);
    player.car.velocity = {c.speed, 0.0f};
    driver.drive(player, track, 0.85f, dt);
    EXPECT_EQ(driver.escape_timer > 0.0f, c.pinned);
    EXPECT_EQ(player.car.steer, 1.0f);
    EXPECT_EQ(player.car.throttle == 1.0f, c.pinned);
  }

  // Held there, it backs out after 1.2 s turning its nose towards the way past, so that it comes
  // back alongside the barrier instead of into it again.
  AiDriver driver = upper_lane_driver(track);
  RacePlayer player(touching, 0.0f, CarVariant::Racer);
  player.car.velocity = {10.0f, 0.0f};
  int steps = 0;
  while (driver.reverse_timer == 0.0f && steps < 1000) {
    driver.drive(player, track, 0.85f, dt);
    ++steps;
  }
  EXPECT_NEAR(steps, 73, 1);
  driver.drive(player, track, 0.85f, dt);
  EXPECT_EQ(player.car.throttle, -0.6f);
  EXPECT_EQ(player.car.steer, 1.0f);

  // Once level with the free end, the barrier is behind it: touching the end at a crawl is no
  // reason to turn back to it.
  AiDriver past = upper_lane_driver(track);
  RacePlayer beyond(barrier_free_end + Vector{10.0f, 8.0f}, 0.0f, CarVariant::Racer);
  beyond.car.velocity = {10.0f, 0.0f};
  past.drive(beyond, track, 0.85f, dt);
  EXPECT_EQ(past.escape_timer, 0.0f);
}

TEST(AiDriver, ThrottleWhereHoldingBackOnlyKeepsTheCarSlow) {
  // Facing across the road, a driver slows for the turn; not at a crawl, nor in mud.
  const Track track = loop_track();
  struct Case {
    const char* what;
    GroundType ground;
    float speed;
    bool full;
  };
  const Case cases[] = {
      {"on the road at speed", GroundType::Road, 100.0f, false},
      {"on the road at a crawl", GroundType::Road, 30.0f, true},
      {"in mud", GroundType::Mud, 60.0f, true},
      {"on ice at speed", GroundType::Ice, 100.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiDriver driver(0, 0, 0.0f, track, {500.0f, loop_top});
    RacePlayer player({500.0f, loop_top}, std::numbers::pi_v<float> / 2.0f, CarVariant::Racer);
    player.ground = c.ground;
    player.car.velocity = player.car.forward() * c.speed;
    driver.drive(player, track, 0.85f, dt);
    if (c.full) {
      EXPECT_EQ(player.car.throttle, 1.0f);
    } else {
      EXPECT_LT(player.car.throttle, 0.85f * driver_stats(0).pace * 0.5f);
    }
  }
}

// An arena with pillars only: no pads or mud to steer round.
const Track& plain_arena() {
  static const Track arena = arena::generate(TrackVariant::Normal);
  return arena;
}

TEST(AiDriver, DerbyChasesTheNearestTargetAndAvoidsTheRim) {
  AiDriver driver;
  driver.difficulty = 0;
  RacePlayer player({832.0f, 832.0f}, 0.0f, CarVariant::Racer);
  // The second is nearer, below.
  const DerbyTarget targets[] = {{{832.0f, 1032.0f}, {}}, {{832.0f, 882.0f}, {}}};
  driver.drive_derby(player, targets, derby_centre, derby_radius, dt, plain_arena());
  EXPECT_EQ(player.car.steer, 1.0f);  // turn right (clockwise) towards +y
  EXPECT_EQ(player.car.throttle, 0.7f);

  // Near the rim the centre wins over a target further out.
  RacePlayer rim({832.0f + 600.0f, 832.0f}, 0.0f, CarVariant::Racer);
  const DerbyTarget outside[] = {{{832.0f + 650.0f, 832.0f}, {}}};
  driver.drive_derby(rim, outside, derby_centre, derby_radius, dt, plain_arena());
  EXPECT_EQ(std::abs(rim.car.steer), 1.0f);  // turning about
  // A target further in is chased from the rim as anywhere: the car heads east, the target lies
  // ahead and a little to the left, closer to the centre.
  RacePlayer inwards({832.0f - 600.0f, 832.0f}, 0.0f, CarVariant::Racer);
  const DerbyTarget inside[] = {{{832.0f - 500.0f, 822.0f}, {}}};
  driver.drive_derby(inwards, inside, derby_centre, derby_radius, dt, plain_arena());
  EXPECT_LT(inwards.car.steer, 0.0f);

  // No targets: head for the centre.
  RacePlayer alone({832.0f + 100.0f, 832.0f}, std::numbers::pi_v<float>, CarVariant::Racer);
  driver.drive_derby(alone, {}, derby_centre, derby_radius, dt, plain_arena());
  EXPECT_NEAR(alone.car.steer, 0.0f, 1e-5f);
}

// The Normal arena without its pillars: nothing to steer round.
const Track& open_arena() {
  static const Track arena = [] {
    Track track = arena::generate(TrackVariant::Normal);
    track.obstacles.clear();
    return track;
  }();
  return arena;
}

// A derby car driving east through the middle of an open arena at 100 px/s (so that it never
// counts as stuck, nor as keeping to one place), with one target kept where `offset` puts it
// from the car.
struct DerbyDuel {
  AiDriver driver;
  RacePlayer player{derby_centre - Vector{450.0f, 0.0f}, 0.0f, CarVariant::Racer};
  Vector offset{100.0f, 0.0f};
  DerbyTarget target{player.car.position + offset, {0.0f, 20.0f}};

  DerbyDuel() {
    driver.difficulty = 1;
    player.car.velocity = {100.0f, 0.0f};
  }
  void drive() {
    player.car.position += player.car.velocity * dt;
    target.position = player.car.position + offset;
    driver.drive_derby(player, {&target, 1}, derby_centre, derby_radius, dt, open_arena());
  }
  // Drives `steps` steps or until the inputs change, whichever comes first; returns the steps.
  int drive_until_change(int steps) {
    const float steer = player.car.steer;
    const float throttle = player.car.throttle;
    for (int step = 1; step <= steps; ++step) {
      drive();
      if (player.car.steer != steer || player.car.throttle != throttle) {
        return step;
      }
    }
    return steps;
  }
};

TEST(AiDriver, DerbyDriverWithoutContactBacksOffAndCharges) {
  DerbyDuel duel;
  duel.drive();
  EXPECT_NEAR(duel.player.car.steer, 0.0f, 1e-5f);  // straight at the target
  EXPECT_EQ(duel.player.car.throttle, 0.85f);

  // Five seconds (300 steps, give or take one for the summed step) without a blow: it turns
  // away from the target at full throttle ...
  EXPECT_NEAR(1 + duel.drive_until_change(2000), 300, 1);
  EXPECT_EQ(std::abs(duel.player.car.steer), 1.0f);
  EXPECT_EQ(duel.player.car.throttle, 1.0f);
  // ... until it is 300 px away, then charges, leading the target, which moves towards +y.
  duel.offset = {350.0f, 0.0f};
  duel.drive();
  duel.drive();
  EXPECT_GT(duel.player.car.steer, 0.1f);
  EXPECT_EQ(duel.player.car.throttle, 1.0f);

  // A blow traded with the target sends it off for the next run-up at once.
  duel.offset = {15.0f, 0.0f};
  duel.player.car.damage = 0.2f;
  duel.drive();
  EXPECT_EQ(std::abs(duel.player.car.steer), 1.0f);
}

TEST(AiDriver, DerbyDriverCalmedOnlyByBlowsTradedWithACar) {
  struct Case {
    const char* what;
    float target_distance;  // when the damage rises
    int steps_to_run_up;    // counted from the start
  };
  const Case cases[] = {
      {"hit by another car", 15.0f, 240 + 300},
      {"hurt by a pillar or a shot", 100.0f, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DerbyDuel duel;
    EXPECT_EQ(duel.drive_until_change(240), 1);  // the first step sets the throttle
    EXPECT_EQ(duel.drive_until_change(239), 239);
    duel.offset = {c.target_distance, 0.0f};
    duel.player.car.damage = 0.1f;
    EXPECT_NEAR(240 + duel.drive_until_change(2000), c.steps_to_run_up, 1);
  }
}

TEST(AiDriver, ChargingDerbyDriverMeetsAnOncomingTargetHeadOnUnlessItSlides) {
  struct Case {
    const char* what;
    Vector target_velocity;
    GroundType ground;
    bool leads;
  };
  const Case cases[] = {
      {"coming at it, a little sideways", {-150.0f, 40.0f}, GroundType::Road, false},
      {"coming at it while the car slides on ice", {-150.0f, 40.0f}, GroundType::Ice, true},
      {"crossing its path", {0.0f, 100.0f}, GroundType::Road, true},
      {"running away and sideways", {100.0f, 60.0f}, GroundType::Road, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DerbyDuel duel;
    duel.driver.charging = true;
    duel.player.ground = c.ground;
    duel.offset = {200.0f, 0.0f};
    duel.target.velocity = c.target_velocity;
    duel.drive();
    // The target lies dead ahead: without a lead the driver keeps straight on.
    if (c.leads) {
      EXPECT_GT(duel.player.car.steer, 0.1f);
    } else {
      EXPECT_NEAR(duel.player.car.steer, 0.0f, 1e-5f);
    }
  }
}

TEST(AiDriver, DerbyDriverTakesTheWayThatGetsItMoving) {
  constexpr float pi = std::numbers::pi_v<float>;
  // One step of a medium driver; the car is a Racer, whose full lock turns it on a circle of
  // 78 px at any speed.
  struct Case {
    const char* what;
    const Track* arena;
    Vector position;
    float heading;
    Vector velocity;
    GroundType ground;
    Vector target;
    float steer_low;  // the steer expected, within [low, high]
    float steer_high;
  };
  const Track mud = arena::generate(TrackVariant::Mud);
  const Vector patch = derby_centre + Vector{145.0f, 0.0f};
  ASSERT_EQ(mud.ground_at(patch), GroundType::Mud);
  const Vector pillar = plain_arena().obstacles[0].a;
  ASSERT_EQ(pillar, (derby_centre + Vector{128.0f, 0.0f}));
  const Vector c = derby_centre;
  const Case cases[] = {
      // It would go round and round the target at full lock.
      {"target inside its turning circle",
       &open_arena(),
       c,
       0.0f,
       {150.0f, 0.0f},
       GroundType::Road,
       c + Vector{10.0f, 40.0f},
       0.0f,
       0.0f},
      {"target as far to the side, outside its turning circle",
       &open_arena(),
       c,
       0.0f,
       {150.0f, 0.0f},
       GroundType::Road,
       c + Vector{10.0f, 250.0f},
       1.0f,
       1.0f},
      {"pillar on the straight way to the target: round it on the right",
       &plain_arena(),
       pillar - Vector{100.0f, 0.0f},
       0.0f,
       {200.0f, 0.0f},
       GroundType::Road,
       pillar + Vector{140.0f, 0.0f},
       0.3f,
       1.0f},
      {"pressed against a pillar, target beyond: for the way past it",
       &plain_arena(),
       pillar - Vector{22.5f, 0.0f},
       0.0f,
       {},
       GroundType::Road,
       pillar + Vector{140.0f, 18.0f},
       1.0f,
       1.0f},
      // Turning for the target across the mud, it would only go round in it: straight on, the
      // mud ends 75 px ahead.
      {"in mud near its edge, target across it",
       &mud,
       patch + Vector{73.0f, 0.0f},
       -0.5f * pi,
       {0.0f, -50.0f},
       GroundType::Mud,
       c - Vector{300.0f, 0.0f},
       -0.05f,
       0.05f},
      // Sliding on ice, its nose 0.6 rad right of its slide: turned further, the car would only
      // slide across its nose and lose its speed.
      {"sliding, target square to the slide",
       &open_arena(),
       c,
       0.6f,
       {150.0f, 0.0f},
       GroundType::Ice,
       c + Vector{0.0f, 300.0f},
       -0.05f,
       0.05f},
      {"sliding, the only target far behind: sweeps on",
       &open_arena(),
       c,
       0.0f,
       {150.0f, 0.0f},
       GroundType::Ice,
       c - Vector{300.0f, 0.0f},
       -0.05f,
       0.05f},
      {"sliding, a target close behind",
       &open_arena(),
       c,
       0.0f,
       {150.0f, 0.0f},
       GroundType::Ice,
       c - Vector{40.0f, 0.0f},
       -1.0f,
       -1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AiDriver driver;
    driver.difficulty = 1;
    RacePlayer player(k.position, k.heading, CarVariant::Racer);
    player.car.velocity = k.velocity;
    player.ground = k.ground;
    const DerbyTarget target{k.target, {}};
    driver.drive_derby(player, {&target, 1}, derby_centre, derby_radius, dt, *k.arena);
    EXPECT_GE(player.car.steer, k.steer_low);
    EXPECT_LE(player.car.steer, k.steer_high);
    EXPECT_GT(player.car.throttle, 0.0f);
    if (k.ground == GroundType::Mud) {
      EXPECT_EQ(player.car.throttle, 1.0f);
    }
  }
}

TEST(AiDriver, DerbyDriverPinnedAgainstTheRimBacksOutTurningTowardsItsAim) {
  constexpr float pi = std::numbers::pi_v<float>;
  // Nose against the rim, standing, the target in the middle behind it.
  AiDriver driver;
  driver.difficulty = 1;
  const Vector at_rim = derby_centre + Vector{derby_radius - car_radius, 0.0f};
  RacePlayer player(at_rim, 0.0f, CarVariant::Racer);
  const DerbyTarget target{derby_centre, {}};
  const auto drive = [&] { driver.drive_derby(player, {&target, 1}, derby_centre, derby_radius, dt, open_arena()); };
  // Half a second of pushing ...
  for (int step = 0; step < 30; ++step) {
    drive();
    ASSERT_GT(player.car.throttle, 0.0f) << "step " << step;
  }
  // ... and it backs out at full reverse, the wheels turned so that its nose swings round.
  drive();
  drive();
  EXPECT_EQ(player.car.throttle, -1.0f);
  EXPECT_EQ(std::abs(player.car.steer), 1.0f);
  // Turned so far that the middle lies less than a quarter turn off its nose, it drives again.
  player.car.orientation = planar2::Rotor::from_angle(pi - 1.2f * player.car.steer);
  drive();
  EXPECT_GT(player.car.throttle, 0.0f);
}

TEST(AiDriver, DerbyDriverKeptToOnePlaceBreaksAwayTheWayItIsGoing) {
  // Driven in place, as if held, at 100 px/s heading east, the target 100 px ahead: once it has
  // noted its place five times, long before a run-up, it goes on the way it is going at full
  // throttle.
  DerbyDuel duel;
  const Vector kept = duel.player.car.position;
  int steps = 0;
  float throttle = 0.0f;
  for (; steps < 400; ++steps) {
    duel.player.car.position = kept;
    duel.drive();
    if (steps > 0 && duel.player.car.throttle != throttle) {
      break;
    }
    throttle = duel.player.car.throttle;
  }
  EXPECT_EQ(throttle, 0.85f);
  EXPECT_GE(steps, 150);  // a note of its place about every half second
  EXPECT_LE(steps, 160);
  EXPECT_EQ(duel.player.car.throttle, 1.0f);
  EXPECT_NEAR(duel.player.car.steer, 0.0f, 1e-5f);
}

TEST(AiDriver, DerbyDriverSteersRoundBoostPadsAndMud) {
  // The car heads east at `target`, 150 px beyond `across`; a pad or a mud patch lies on or near
  // the way.
  struct Case {
    const char* what;
    TrackVariant arena;
    Vector start;   // from `across`
    Vector target;  // from `across`
    float steer;    // NaN: anything but full lock
  };
  const Track turbo = arena::generate(TrackVariant::Turbo);
  ASSERT_FALSE(turbo.boosts.empty());
  const Vector pad = turbo.boosts[0].position;
  const Vector patch = derby_centre + Vector{145.0f, 0.0f};
  const Track mud = arena::generate(TrackVariant::Mud);
  ASSERT_EQ(mud.ground_at(patch), GroundType::Mud);
  constexpr float any = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"pad a little to the right", TrackVariant::Turbo, {-80.0f, -5.0f}, {150.0f, -5.0f}, -1.0f},
      {"pad a little to the left", TrackVariant::Turbo, {-80.0f, 5.0f}, {150.0f, 5.0f}, 1.0f},
      {"pad still far ahead", TrackVariant::Turbo, {-200.0f, 5.0f}, {150.0f, 5.0f}, any},
      {"mud ahead, firm ground right", TrackVariant::Mud, {-150.0f, 60.0f}, {300.0f, 60.0f}, 1.0f},
      {"mud ahead, firm ground left", TrackVariant::Mud, {-150.0f, -60.0f}, {300.0f, -60.0f}, -1.0f},
      {"target waiting in the mud", TrackVariant::Mud, {-150.0f, 60.0f}, {-70.0f, 60.0f}, any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool on_pads = c.arena == TrackVariant::Turbo;
    const Track& arena = on_pads ? turbo : mud;
    const Vector across = on_pads ? pad : patch;
    AiDriver driver;
    driver.difficulty = 1;
    RacePlayer player(across + c.start, 0.0f, CarVariant::Racer);
    player.car.velocity = {200.0f, 0.0f};
    const DerbyTarget target{across + c.target, {}};
    driver.drive_derby(player, {&target, 1}, derby_centre, derby_radius, dt, arena);
    if (std::isnan(c.steer)) {
      EXPECT_LT(std::abs(player.car.steer), 1.0f);
    } else {
      EXPECT_EQ(player.car.steer, c.steer);
    }
  }
}

}  // namespace
}  // namespace rallox_logic
