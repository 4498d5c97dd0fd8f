#include "rallox_logic/simulation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "race_fixture.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;
using namespace rallox_logic::testing;

constexpr float dt = 0.016666666f;

RaceState fixture_race(std::uint32_t laps = 3, std::uint8_t damage_mode = damage_off) {
  RaceState state;
  state.track = fixture_track(laps);
  state.damage_mode = damage_mode;
  return state;
}

std::vector<RaceEventKind> kinds(const std::vector<RaceEvent>& events) {
  std::vector<RaceEventKind> out;
  for (const RaceEvent& e : events) {
    out.push_back(e.kind);
  }
  return out;
}

std::size_t count_kind(const std::vector<RaceEvent>& events, RaceEventKind kind) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [kind](const RaceEvent& e) { return e.kind == kind; }));
}

// Moves a player to a new place without a line crossing in between.
void place(RacePlayer& player, Vector position) {
  player.car.position = position;
  player.previous_position = position;
}

TEST(SegmentsIntersect, Cases) {
  struct Case {
    const char* name;
    Vector p1, p2, q1, q2;
    bool crosses;
  };
  const Case cases[] = {
      {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"touching an end", {0, 0}, {5, 0}, {5, -5}, {5, 5}, true},
      {"short of it", {0, 0}, {4.9f, 0}, {5, -5}, {5, 5}, false},
      {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
      {"degenerate", {3, 0}, {3, 0}, {3, -5}, {3, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segments_intersect(c.p1, c.p2, c.q1, c.q2), c.crosses);
  }
}

TEST(WallPush, KeepsTheBodyOnTheRoad) {
  const Track track = fixture_track();
  // 10 px past the lower edge (y 224), driving outwards.
  Car car({500.0f, 234.0f}, 0.0f, CarVariant::Racer);
  car.velocity = {50.0f, 100.0f};
  wall_push(car, track);
  EXPECT_NEAR(car.position.y, 217.0f, 0.5f);
  EXPECT_NEAR(car.position.x, 500.0f, 0.01f);
  EXPECT_NEAR(car.velocity.y, -20.0f, 0.5f);
  EXPECT_NEAR(car.velocity.x, 50.0f, 0.01f);

  // Well inside: untouched.
  Car inside({500.0f, 200.0f}, 0.0f, CarVariant::Racer);
  inside.velocity = {0.0f, 100.0f};
  wall_push(inside, track);
  EXPECT_EQ(inside.position, (Vector{500.0f, 200.0f}));
  EXPECT_EQ(inside.velocity, (Vector{0.0f, 100.0f}));
}

TEST(RaceStep, ImpactThresholds) {
  // A standing car on a pad: the pad's push is the step's whole velocity change. With a step of
  // 1/16 s the push is exactly strength / 16.
  struct Case {
    CarVariant variant;
    float dv;
    std::uint8_t damage_mode;
    std::vector<RaceEventKind> events;
    float value;
    float damage;  // before the healing of the step
  };
  const Case cases[] = {
      {CarVariant::Glass, 20.0f, damage_respawn, {RaceEventKind::BoostPad, RaceEventKind::LightImpact}, 0.1f, 0.0005f},
      {CarVariant::Truck, 79.0f, damage_respawn, {RaceEventKind::BoostPad}, 0.0f, 0.0f},
      {CarVariant::Truck, 80.0f, damage_respawn, {RaceEventKind::BoostPad}, 0.0f, 0.0f},
      {CarVariant::Racer,
       81.0f,
       damage_respawn,
       {RaceEventKind::BoostPad, RaceEventKind::HardImpact},
       0.27f,
       41.0f * 41.0f / 250000.0f},
      {CarVariant::Glass,
       100.0f,
       damage_off,
       {RaceEventKind::BoostPad, RaceEventKind::HardImpact},
       100.0f / 300.0f,
       0.0f},
  };
  constexpr float step = 0.0625f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dv);
    RaceState state = fixture_race(3, c.damage_mode);
    state.track.boosts[0].strength = c.dv / step;
    state.add_player(pad_centre, 0.0f, c.variant);
    const auto events = state.tick(step);
    EXPECT_EQ(kinds(events), c.events);
    if (c.events.size() == 2) {
      EXPECT_FLOAT_EQ(events[1].value, c.value);
      EXPECT_EQ(events[1].player, 0u);
    }
    const float healed = c.damage * std::exp2(-step / 15.0f);
    EXPECT_NEAR(state.players[0].car.damage, healed, 1e-9f);
  }
}

TEST(RaceStep, SplashOnlyWhenEnteringWaterFasterThan20) {
  struct Case {
    float speed;
    bool splash;
  };
  for (const Case c : {Case{20.0f, false}, Case{20.5f, true}}) {
    SCOPED_TRACE(c.speed);
    RaceState state = fixture_race();
    state.accel_mult = 0.0f;  // no drive: the car keeps its speed exactly
    state.add_player({water_from_x + 10.0f, road_y}, 0.0f, CarVariant::Racer);
    state.players[0].car.velocity = {c.speed, 0.0f};
    EXPECT_EQ(count_kind(state.tick(dt), RaceEventKind::Splash), c.splash ? 1u : 0u);
    EXPECT_EQ(state.players[0].ground, GroundType::Water);
    // Staying in the water gives no further splash.
    EXPECT_EQ(count_kind(state.tick(dt), RaceEventKind::Splash), 0u);
  }
}

TEST(RaceStep, BoostPadEventOnlyWhenNoBoostRuns) {
  RaceState state = fixture_race();
  state.add_player(pad_centre, 0.0f, CarVariant::Racer);
  state.players[0].car.boost_timer = 0.3f;  // a drift boost is still on display
  EXPECT_EQ(count_kind(state.tick(dt), RaceEventKind::BoostPad), 0u);
  EXPECT_EQ(state.players[0].car.boost_timer, 0.4f);

  RaceState fresh = fixture_race();
  fresh.add_player(pad_centre, 0.0f, CarVariant::Racer);
  EXPECT_EQ(count_kind(fresh.tick(dt), RaceEventKind::BoostPad), 1u);
}

TEST(RaceStep, DriftBoostIsReportedOnceWithItsValue) {
  RaceState state = fixture_race();
  state.add_player({500.0f, road_y}, 0.0f, CarVariant::Racer);
  Car& car = state.players[0].car;
  car.drift_timer = 1.0f;
  car.drift_grace = 0.001f;
  const auto events = state.tick(dt);
  ASSERT_EQ(kinds(events), std::vector<RaceEventKind>{RaceEventKind::DriftBoost});
  EXPECT_EQ(events[0].value, 130.0f);
  EXPECT_FALSE(car.drift_boost);
  EXPECT_TRUE(state.tick(dt).empty());
}

TEST(RaceStep, PillarIsSolid) {
  RaceState state = fixture_race();
  // Driving straight at the pillar from the left at 200 px/s.
  state.add_player({pillar_centre.x - 40.0f, pillar_centre.y}, 0.0f, CarVariant::Tank);
  state.players[0].car.velocity = {200.0f, 0.0f};
  state.players[0].car.throttle = 1.0f;
  bool knocked = false;
  for (int i = 0; i < 30; ++i) {
    knocked = count_kind(state.tick(dt), RaceEventKind::HardImpact) > 0 || knocked;
    EXPECT_GE(planar2::length(state.players[0].car.position - pillar_centre), 21.0f - 1e-3f);
  }
  EXPECT_TRUE(knocked);
}

// Lava: 2 damage per second; a car standing in it.
struct LavaRun {
  std::vector<RaceEvent> events;
  RaceState state;
  int wrecked_at = -1;
  int respawned_at = -1;
  int over_at = -1;
};

LavaRun stand_in_lava(std::uint8_t damage_mode, int steps) {
  LavaRun run{{}, fixture_race(3, damage_mode)};
  run.state.add_player(lava_centre, 0.0f, CarVariant::Racer);
  for (int i = 0; i < steps; ++i) {
    auto events = run.state.tick(dt);
    run.events.insert(run.events.end(), events.begin(), events.end());
    const Car& car = run.state.players[0].car;
    if (car.wrecked && run.wrecked_at < 0) run.wrecked_at = i;
    if (!car.wrecked && run.wrecked_at >= 0 && run.respawned_at < 0) run.respawned_at = i;
    if (run.state.race_over && run.over_at < 0) run.over_at = i;
  }
  return run;
}

TEST(RaceStep, DamageModes) {
  // Off: never wrecked outside a derby.
  const LavaRun off = stand_in_lava(damage_off, 200);
  EXPECT_EQ(off.wrecked_at, -1);
  EXPECT_EQ(off.state.players[0].car.damage, 0.0f);
  EXPECT_FALSE(off.state.race_over);

  // Permanent: wrecked after 0.5 s in lava, stays where it is, and a race whose unfinished cars
  // are all wrecked ends at once.
  const LavaRun permanent = stand_in_lava(damage_permanent, 200);
  // 2 x dt summed 30 times stays a hair below 1 in float: the 31st step wrecks.
  EXPECT_EQ(permanent.wrecked_at, 30);
  EXPECT_EQ(permanent.respawned_at, -1);
  EXPECT_EQ(permanent.over_at, 30);
  EXPECT_EQ(permanent.state.players[0].car.position, lava_centre);

  // Respawn: the race goes on; the car comes back at the start after its time.
  const LavaRun respawn = stand_in_lava(damage_respawn, 200);
  EXPECT_EQ(respawn.wrecked_at, 30);
  EXPECT_FALSE(respawn.state.race_over);
  // The timer is set to 1.0 at the end of the wreck's step; counted down by the game step it
  // reaches 0 on the 61st step after that.
  EXPECT_EQ(respawn.respawned_at, 30 + 61);
  const RacePlayer& player = respawn.state.players[0];
  EXPECT_EQ(player.car.damage, 0.0f);
}

TEST(RaceStep, ExactlyOneExplosionEventPerWreck) {
  const LavaRun permanent = stand_in_lava(damage_permanent, 300);
  EXPECT_EQ(count_kind(permanent.events, RaceEventKind::WreckExplosion), 1u);

  // With respawns the car keeps driving back into the lava: one explosion per wreck.
  LavaRun respawn{{}, fixture_race(3, damage_respawn)};
  respawn.state.track.respawn = lava_centre;
  respawn.state.add_player(lava_centre, 0.0f, CarVariant::Racer);
  int wrecks = 0;
  bool was_wrecked = false;
  for (int i = 0; i < 600; ++i) {
    const auto events = respawn.state.tick(dt);
    respawn.events.insert(respawn.events.end(), events.begin(), events.end());
    const bool wrecked = respawn.state.players[0].car.wrecked;
    wrecks += wrecked && !was_wrecked ? 1 : 0;
    was_wrecked = wrecked;
  }
  EXPECT_GE(wrecks, 5);
  // The explosion of the last wreck may still be due when the run ends.
  const std::size_t explosions = count_kind(respawn.events, RaceEventKind::WreckExplosion);
  EXPECT_TRUE(explosions == static_cast<std::size_t>(wrecks) || explosions + 1 == static_cast<std::size_t>(wrecks))
      << explosions << " explosions for " << wrecks << " wrecks";
}

TEST(RaceStep, ExplosionPushesNearbyCars) {
  RaceState state = fixture_race(3, damage_permanent);
  state.add_player(lava_centre, 0.0f, CarVariant::Racer);
  state.add_player({lava_centre.x + 100.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player({lava_centre.x, road_y - 40.0f}, 0.0f, CarVariant::Racer);  // in lava too
  state.players[0].car.damage = 0.99f;
  state.players[2].car.damage = 0.0f;
  state.no_collision = true;
  state.tick(dt);
  ASSERT_TRUE(state.players[0].car.wrecked);
  EXPECT_EQ(state.players[0].car.respawn_timer, 1.0f);
  // 40 px away: half of 600 px/s, away from the wreck.
  EXPECT_NEAR(state.players[2].car.velocity.y, -300.0f, 0.5f);
  EXPECT_NEAR(state.players[2].car.velocity.x, 0.0f, 0.5f);
  // 100 px away: out of reach.
  EXPECT_EQ(state.players[1].car.velocity, Vector{});
  // The next step reports the explosion and pushes nobody again.
  const auto events = state.tick(dt);
  EXPECT_EQ(count_kind(events, RaceEventKind::WreckExplosion), 1u);
  EXPECT_EQ(events[0].kind, RaceEventKind::WreckExplosion);
  EXPECT_EQ(events[0].player, 0u);
}

TEST(RaceStep, DestroyingHitWrecksAtOnceAndExplodesNextStep) {
  RaceState state = fixture_race(3, damage_permanent);
  state.weapons.emplace();
  state.add_player({500.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player({530.0f, road_y}, 0.0f, CarVariant::Racer);
  state.players[1].car.damage = 0.96f;
  state.players[0].fire = true;
  std::vector<RaceEvent> all;
  for (int i = 0; i < 5 && !state.players[1].car.wrecked; ++i) {
    all = state.tick(dt);
  }
  ASSERT_TRUE(state.players[1].car.wrecked);
  ASSERT_EQ(count_kind(all, RaceEventKind::Hit), 1u);
  const auto hit =
      std::find_if(all.begin(), all.end(), [](const RaceEvent& e) { return e.kind == RaceEventKind::Hit; });
  EXPECT_EQ(hit->player, 1u);
  EXPECT_EQ(hit->other, 0u);
  EXPECT_EQ(count_kind(all, RaceEventKind::WreckExplosion), 0u);
  state.players[0].fire = false;
  const auto next = state.tick(dt);
  EXPECT_EQ(count_kind(next, RaceEventKind::WreckExplosion), 1u);
}

TEST(RaceStep, ShotsAndHitsWithDamageOff) {
  RaceState state = fixture_race(3, damage_off);
  state.weapons.emplace();
  state.add_player({500.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player({560.0f, road_y}, 0.0f, CarVariant::Racer);
  state.players[0].fire = true;
  std::size_t shots = 0;
  std::size_t hits = 0;
  for (int i = 0; i < 30; ++i) {
    const auto events = state.tick(dt);
    shots += count_kind(events, RaceEventKind::Shot);
    hits += count_kind(events, RaceEventKind::Hit);
  }
  // 0.15 s counted down by the game step ends in the 10th step: shots in steps 0, 10 and 20.
  EXPECT_EQ(shots, 3u);
  EXPECT_GE(hits, 3u);
  EXPECT_EQ(state.players[1].car.damage, 0.0f);
  EXPECT_FALSE(state.players[1].car.wrecked);
  EXPECT_GT(state.players[1].car.position.x, 560.0f);  // pushed along the shots
}

TEST(RaceStep, FinishTimerEndsTheRaceTenSecondsAfterTheFirstFinisher) {
  RaceState state = fixture_race(1);
  state.add_player({line_x - 2.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player({100.0f, road_y}, 0.0f, CarVariant::Racer);
  state.players[0].car.velocity = {300.0f, 0.0f};
  const auto events = state.tick(dt);
  ASSERT_EQ(kinds(events), std::vector<RaceEventKind>{RaceEventKind::Finished});
  ASSERT_TRUE(state.finish_timer);
  EXPECT_FLOAT_EQ(*state.finish_timer, 10.0f - dt);
  int steps = 1;
  while (!state.race_over && steps < 1000) {
    state.tick(dt);
    ++steps;
  }
  EXPECT_EQ(steps, 600);  // the finisher's step counts the first 1/60 s of the 10 s
}

TEST(RaceStep, RaceEndsWhenEveryCarIsFinishedOrWrecked) {
  RaceState state = fixture_race(1, damage_permanent);
  state.add_player({line_x - 2.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player(lava_centre, 0.0f, CarVariant::Racer);
  state.players[0].car.velocity = {300.0f, 0.0f};
  state.players[1].car.damage = 0.999f;
  state.tick(dt);
  EXPECT_TRUE(state.players[0].finished);
  EXPECT_TRUE(state.players[1].car.wrecked);
  EXPECT_TRUE(state.race_over);

  // With respawns the wrecked cars come back: no finisher, no end.
  RaceState respawning = fixture_race(1, damage_respawn);
  respawning.add_player(lava_centre, 0.0f, CarVariant::Racer);
  respawning.players[0].car.damage = 0.999f;
  respawning.tick(dt);
  EXPECT_TRUE(respawning.players[0].car.wrecked);
  EXPECT_FALSE(respawning.race_over);
}

TEST(RaceStep, DerbyEndsFourSecondsAfterOneCarIsLeft) {
  RaceState one = fixture_race(1, damage_permanent);
  one.derby = true;
  one.add_player({500.0f, road_y}, 0.0f, CarVariant::Racer);
  for (int i = 0; i < 600; ++i) {
    one.tick(dt);
  }
  EXPECT_FALSE(one.finish_timer);
  EXPECT_FALSE(one.race_over);

  RaceState two = fixture_race(1, damage_permanent);
  two.derby = true;
  two.add_player({500.0f, road_y}, 0.0f, CarVariant::Racer);
  two.add_player(lava_centre, 0.0f, CarVariant::Racer);
  two.players[1].car.damage = 0.999f;
  int steps = 0;
  while (!two.race_over && steps < 1000) {
    two.tick(dt);
    ++steps;
  }
  // Wrecked in the first step, which also counts the first 1/60 s of the 4 s; the float count
  // down reaches 0 one step after 4 s.
  EXPECT_EQ(steps, 241);
  // In a derby the race time is the time survived.
  EXPECT_FLOAT_EQ(two.players[1].race_time, dt);
  EXPECT_NEAR(two.players[0].race_time, 241 * dt, 1e-4f);
}

TEST(RaceStep, DerbyContactHurtsWhateverTheDamageMode) {
  RaceState state = fixture_race(1, damage_off);
  state.derby = true;
  state.add_player({500.0f, road_y}, 0.0f, CarVariant::Glass);
  state.add_player({510.0f, road_y}, 3.14159265f, CarVariant::Glass);
  state.players[0].car.velocity = {150.0f, 0.0f};
  state.players[1].car.velocity = {-150.0f, 0.0f};
  const auto events = state.tick(dt);
  EXPECT_EQ(count_kind(events, RaceEventKind::HardImpact), 2u);
  for (const RaceEvent& e : events) {
    if (e.kind == RaceEventKind::HardImpact) {
      EXPECT_LE(e.value, 1.0f);
    }
  }
  EXPECT_GT(state.players[0].car.damage, 0.0f);
}

// Drives player 0 across the line: one step at 300 px/s from 2 px before it (or after it, going
// backwards).
std::vector<RaceEvent> cross(RaceState& state, bool forward) {
  RacePlayer& player = state.players[0];
  place(player, {forward ? line_x - 2.0f : line_x + 2.0f, road_y});
  player.car.velocity = {forward ? 300.0f : -300.0f, 0.0f};
  player.car.orientation = planar2::Rotor::from_angle(forward ? 0.0f : 3.14159265f);
  auto events = state.tick(dt);
  place(player, {forward ? line_x + 200.0f : line_x - 60.0f, road_y});
  player.car.velocity = {};
  return events;
}

TEST(RaceStepLaps, FirstCrossingOfACircuitStartsLapOne) {
  RaceState state = fixture_race(3);
  state.add_player(start_point, 0.0f, CarVariant::Racer);
  for (int i = 0; i < 30; ++i) {
    state.tick(dt);  // standing on the grid: the race clock runs from the start signal
  }
  const RacePlayer& player = state.players[0];
  EXPECT_TRUE(cross(state, true).empty());
  EXPECT_TRUE(player.started);
  EXPECT_EQ(player.laps, 0u);
  EXPECT_TRUE(player.lap_times.empty());
  EXPECT_EQ(player.lap_time, 0.0f);
  EXPECT_NEAR(player.race_time, 31 * dt, 1e-5f);

  for (int i = 0; i < 60; ++i) {
    state.tick(dt);
  }
  EXPECT_EQ(kinds(cross(state, true)), std::vector<RaceEventKind>{RaceEventKind::Lap});
  EXPECT_EQ(player.laps, 1u);
  ASSERT_EQ(player.lap_times.size(), 1u);
  EXPECT_NEAR(player.lap_times[0], 61 * dt, 1e-5f);
  EXPECT_EQ(kinds(cross(state, true)), std::vector<RaceEventKind>{RaceEventKind::Lap});
  EXPECT_EQ(kinds(cross(state, true)), std::vector<RaceEventKind>{RaceEventKind::Finished});
  EXPECT_EQ(player.laps, 3u);
  EXPECT_EQ(player.lap_times.size(), 3u);
  EXPECT_TRUE(player.finished);
}

TEST(RaceStepLaps, CircuitRacedForOneLapStartsItsLapAtTheLine) {
  // The laps option may set 1 on a circuit: the grid still stands behind the line, so the first
  // crossing starts the lap and only the second one finishes the race.
  RaceState state = fixture_race(3);
  state.track.laps = 1;
  state.add_player(start_point, 0.0f, CarVariant::Racer);
  const RacePlayer& player = state.players[0];
  EXPECT_TRUE(cross(state, true).empty());
  EXPECT_FALSE(player.finished);
  for (int i = 0; i < 60; ++i) {
    state.tick(dt);
  }
  EXPECT_EQ(kinds(cross(state, true)), std::vector<RaceEventKind>{RaceEventKind::Finished});
  EXPECT_TRUE(player.finished);
  ASSERT_EQ(player.lap_times.size(), 1u);
  EXPECT_NEAR(player.lap_times[0], 61 * dt, 1e-5f);
}

TEST(RaceStepLaps, OpenCourseFinishesAtTheFirstCrossing) {
  RaceState state = fixture_race(1);
  state.add_player(start_point, 0.0f, CarVariant::Racer);
  EXPECT_EQ(kinds(cross(state, true)), std::vector<RaceEventKind>{RaceEventKind::Finished});
  EXPECT_TRUE(state.players[0].finished);
  EXPECT_EQ(state.players[0].lap_times.size(), 1u);
}

TEST(RaceStepLaps, BackwardCrossingUndoesTheLastCrossing) {
  RaceState state = fixture_race(3);
  state.add_player(start_point, 0.0f, CarVariant::Racer);
  const RacePlayer& player = state.players[0];
  cross(state, true);  // lap 1 starts
  for (int i = 0; i < 60; ++i) {
    state.tick(dt);
  }
  cross(state, true);  // lap 1 done
  const float first_lap = player.lap_times.at(0);
  for (int i = 0; i < 10; ++i) {
    state.tick(dt);
  }
  const float running = player.lap_time;

  EXPECT_EQ(kinds(cross(state, false)), std::vector<RaceEventKind>{RaceEventKind::Backwards});
  EXPECT_EQ(player.laps, 0u);
  EXPECT_TRUE(player.lap_times.empty());
  EXPECT_FLOAT_EQ(player.lap_time, running + dt + first_lap);
  EXPECT_TRUE(player.started);

  // Backing over the line once more: not started any more, and the next forward crossing only
  // starts lap 1 again.
  EXPECT_EQ(kinds(cross(state, false)), std::vector<RaceEventKind>{RaceEventKind::Backwards});
  EXPECT_FALSE(player.started);
  EXPECT_EQ(player.laps, 0u);
  EXPECT_TRUE(cross(state, true).empty());
  EXPECT_TRUE(player.started);
  EXPECT_EQ(player.laps, 0u);
}

TEST(RaceStepLaps, RespawnStartsTheLineTestAtTheStartPoint) {
  RaceState state = fixture_race(3, damage_respawn);
  state.add_player(start_point, 0.0f, CarVariant::Racer);
  RacePlayer& player = state.players[0];
  cross(state, true);
  cross(state, true);  // one lap done
  ASSERT_EQ(player.laps, 1u);
  // Wrecked just past the line.
  place(player, {line_x + 5.0f, road_y});
  player.car.damage = 1.0f;
  wreck(player);
  std::vector<RaceEvent> events;
  while (player.car.wrecked) {
    const auto step = state.tick(dt);
    events.insert(events.end(), step.begin(), step.end());
  }
  EXPECT_EQ(player.car.position, start_point);
  EXPECT_EQ(player.previous_position, start_point);
  // Put back behind the line, the car has its crossing taken back ...
  EXPECT_EQ(player.laps, 0u);
  EXPECT_TRUE(player.lap_times.empty());
  // ... and no backward crossing is seen between the wreck and the start point.
  for (int i = 0; i < 5; ++i) {
    const auto step = state.tick(dt);
    events.insert(events.end(), step.begin(), step.end());
  }
  EXPECT_EQ(count_kind(events, RaceEventKind::Backwards), 0u);
  // Crossing the line again completes the lap it had completed before.
  EXPECT_EQ(kinds(cross(state, true)), std::vector<RaceEventKind>{RaceEventKind::Lap});
  EXPECT_EQ(player.laps, 1u);
  EXPECT_EQ(player.lap_times.size(), 1u);
}

TEST(RaceStepLaps, RespawnInTheFirstLapIsNotALap) {
  RaceState state = fixture_race(3, damage_respawn);
  state.add_player(start_point, 0.0f, CarVariant::Racer);
  RacePlayer& player = state.players[0];
  cross(state, true);  // lap 1 starts
  player.car.damage = 1.0f;
  wreck(player);
  while (player.car.wrecked) {
    state.tick(dt);
  }
  EXPECT_FALSE(player.started);
  EXPECT_TRUE(cross(state, true).empty());  // starts lap 1 again, no lap gained
  EXPECT_EQ(player.laps, 0u);
}

TEST(RaceStepLaps, RaceTimeRunsWhileWreckedOutsideTheDerby) {
  RaceState state = fixture_race(3, damage_permanent);
  state.add_player({500.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player({100.0f, road_y}, 0.0f, CarVariant::Racer);
  state.players[0].car.damage = 1.0f;
  wreck(state.players[0]);
  for (int i = 0; i < 100; ++i) {
    state.tick(dt);
  }
  EXPECT_NEAR(state.players[0].race_time, 100 * dt, 1e-4f);
  EXPECT_EQ(state.players[0].lap_time, 0.0f);

  // A finished car's time stands still, wrecked or not.
  RaceState finished = fixture_race(1, damage_permanent);
  finished.add_player({line_x - 2.0f, road_y}, 0.0f, CarVariant::Racer);
  finished.add_player({100.0f, road_y}, 0.0f, CarVariant::Racer);
  finished.players[0].car.velocity = {300.0f, 0.0f};
  finished.tick(dt);
  ASSERT_TRUE(finished.players[0].finished);
  const float time = finished.players[0].race_time;
  wreck(finished.players[0]);
  finished.tick(dt);
  EXPECT_EQ(finished.players[0].race_time, time);
}

TEST(RaceStepLaps, FinishedCarKeepsItsResultThroughARespawn) {
  RaceState state = fixture_race(1, damage_respawn);
  state.add_player({line_x - 2.0f, road_y}, 0.0f, CarVariant::Racer);
  state.add_player({100.0f, road_y}, 0.0f, CarVariant::Racer);
  state.players[0].car.velocity = {300.0f, 0.0f};
  state.tick(dt);
  ASSERT_TRUE(state.players[0].finished);
  wreck(state.players[0]);
  for (int i = 0; i < 70; ++i) {
    state.tick(dt);
  }
  EXPECT_FALSE(state.players[0].car.wrecked);
  EXPECT_EQ(state.players[0].laps, 1u);
  EXPECT_EQ(state.players[0].lap_times.size(), 1u);
}

TEST(RacePlayer, ResetForRace) {
  RacePlayer player({10.0f, 10.0f}, 1.0f, CarVariant::Tank);
  player.lap_times = {1.0f, 2.0f};
  player.laps = 2;
  player.finished = true;
  player.started = true;
  player.fire = true;
  player.car.damage = 0.5f;
  wreck(player);
  player.reset_for_race({50.0f, 60.0f}, CarVariant::Glass);
  EXPECT_TRUE(player.lap_times.empty());
  EXPECT_EQ(player.laps, 0u);
  EXPECT_FALSE(player.finished);
  EXPECT_FALSE(player.started);
  EXPECT_TRUE(player.fire);
  EXPECT_FALSE(player.car.wrecked);
  EXPECT_EQ(player.car.damage, 0.0f);
  EXPECT_EQ(player.car.angle(), 0.0f);
  EXPECT_EQ(player.car.variant, CarVariant::Glass);
  EXPECT_EQ(player.previous_position, (Vector{50.0f, 60.0f}));
}

}  // namespace
}  // namespace rallox_logic
