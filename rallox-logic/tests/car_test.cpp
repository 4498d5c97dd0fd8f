#include "rallox_logic/car.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "rallox_logic/race_session.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;

constexpr float dt = game_step;

const CarVariant all_variants[] = {CarVariant::Racer, CarVariant::Buggy, CarVariant::Drifter,
                                   CarVariant::Tank,  CarVariant::Glass, CarVariant::Truck};

// Road factors of a dry race.
void step_on_road(Car& car) { car.update(dt, 3.0f, 15.0f, 1.0f); }

TEST(CarTables, Values) {
  struct Row {
    CarVariant variant;
    CarStats stats;
    ImpactStats impact;
  };
  const Row rows[] = {
      {CarVariant::Racer, {1, 1, 1, 480, 5, 3, 235, 12}, {40, 250000}},
      {CarVariant::Buggy, {0.7f, 1.3f, 1.2f, 650, 8, 4.5f, 222, 9.5f}, {35, 200000}},
      {CarVariant::Drifter, {0.8f, 0.65f, 0.7f, 400, 4, 3.5f, 235, 11.5f}, {40, 225000}},
      {CarVariant::Tank, {1.5f, 2, 1.5f, 370, 10, 3, 225, 11}, {60, 400000}},
      {CarVariant::Glass, {0.5f, 1, 1, 300, 6, 3.5f, 240, 11}, {15, 50000}},
      {CarVariant::Truck, {2.5f, 2.5f, 1.8f, 280, 12, 2.5f, 225, 13}, {80, 750000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.variant));
    const CarStats& s = car_stats(row.variant);
    EXPECT_EQ(s.mass, row.stats.mass);
    EXPECT_EQ(s.grip, row.stats.grip);
    EXPECT_EQ(s.accel, row.stats.accel);
    EXPECT_EQ(s.strafe_accel, row.stats.strafe_accel);
    EXPECT_EQ(s.steer_rate, row.stats.steer_rate);
    EXPECT_EQ(s.max_turn, row.stats.max_turn);
    EXPECT_EQ(s.top_speed, row.stats.top_speed);
    EXPECT_EQ(s.muzzle, row.stats.muzzle);
    EXPECT_EQ(impact_stats(row.variant).threshold, row.impact.threshold);
    EXPECT_EQ(impact_stats(row.variant).toughness, row.impact.toughness);
  }

  const GroundStats grounds[] = {{5, 8, 0.3f, 0},       {3, 15, 1, 0}, {0.5f, 1.5f, 0.85f, 0}, {5, 9, 0.25f, 0},
                                 {1.5f, 2.5f, 0.8f, 0}, {4, 12, 2, 0}, {2, 6, 0.7f, 2},        {1, 3, 0.6f, 0}};
  for (int g = 0; g < 8; ++g) {
    SCOPED_TRACE(g);
    const GroundStats& s = ground_stats(static_cast<GroundType>(g));
    EXPECT_EQ(s.accel, grounds[g].accel);
    EXPECT_EQ(s.grip, grounds[g].grip);
    EXPECT_EQ(s.speed, grounds[g].speed);
    EXPECT_EQ(s.damage_per_second, grounds[g].damage_per_second);
  }
}

TEST(CarTablesDeathTest, VariantOutOfRangeAborts) {
  EXPECT_DEATH(car_stats(static_cast<CarVariant>(6)), "car variant 6 out of range");
}

TEST(Car, NewCarFacesItsAngleAtRest) {
  const Car car({10.0f, 20.0f}, std::numbers::pi_v<float> / 2.0f, CarVariant::Tank);
  EXPECT_FLOAT_EQ(car.angle(), std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(car.forward().x, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(car.forward().y, 1.0f);
  // Right of "down the screen" is towards negative x.
  EXPECT_FLOAT_EQ(car.right().x, -1.0f);
  EXPECT_EQ(car.velocity, Vector{});
  EXPECT_EQ(car.damage, 0.0f);
  EXPECT_FALSE(car.wrecked);
  EXPECT_FALSE(car.drift_boost);
  EXPECT_EQ(car.variant, CarVariant::Tank);
}

TEST(Car, StandingCarStillTurnsAtTheSlowestRate) {
  for (const CarVariant variant : all_variants) {
    SCOPED_TRACE(static_cast<int>(variant));
    Car car({100.0f, 100.0f}, 0.0f, variant);
    car.steer = 1.0f;
    const float target = 0.05f * car_stats(variant).max_turn;
    step_on_road(car);
    // One step closes the gap by 1 - 2^(-steer_rate dt).
    const float first = target * (1.0f - std::exp2(-car_stats(variant).steer_rate * dt));
    EXPECT_NEAR(car.turn_rate, first, 1e-6f);
    for (int i = 0; i < 300; ++i) {
      step_on_road(car);
    }
    EXPECT_NEAR(car.turn_rate, target, 1e-5f);
    EXPECT_EQ(car.velocity, Vector{});
    EXPECT_GT(car.angle(), 0.0f);  // clockwise on screen
  }
}

TEST(Car, SpeedFloorBringsASlowCarToTopSpeed) {
  struct Case {
    float start_speed;
    float throttle;
    bool lifted;  // ends at exactly top speed
  };
  const Case cases[] = {{0.0f, 1.0f, true}, {100.0f, 0.3f, true}, {400.0f, 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_speed);
    Car car({100.0f, 100.0f}, 0.0f, CarVariant::Racer);
    car.velocity = {c.start_speed, 0.0f};
    car.throttle = c.throttle;
    car.update(dt, 4.0f, 12.0f, 2.0f);
    if (c.lifted) {
      EXPECT_EQ(car.velocity, (Vector{235.0f, 0.0f}));
      EXPECT_FLOAT_EQ(car.position.x, 100.0f + 235.0f * dt);
    } else {
      // Above top speed only the drive towards 2 x top speed acts.
      EXPECT_GT(car.speed(), 400.0f);
      EXPECT_LT(car.speed(), 470.0f);
    }
  }
}

// Holds the car in a slide (100 px/s sideways at 200 px/s forward) for `steps`, lets it run
// straight for `pause` steps, slides again for `resume` steps, then runs straight until the drift
// is over. Each boost is taken and cleared as the race step does.
struct DriftResult {
  std::vector<float> boosts;
  float boost_timer;
  int steps_to_end;  // straight steps after the last slide until the drift ended
};

DriftResult drift(int steps, int pause = 0, int resume = 0) {
  Car car({500.0f, 500.0f}, 0.0f, CarVariant::Drifter);
  car.throttle = 1.0f;
  DriftResult result{{}, 0.0f, 0};
  const auto step = [&](bool sliding) {
    car.velocity = car.forward() * 200.0f + (sliding ? car.right() * 100.0f : Vector{});
    car.update(dt, 3.0f, 0.0f, 1.0f);
    if (car.drift_boost) {
      result.boosts.push_back(*car.drift_boost);
      result.boost_timer = car.boost_timer;
      car.drift_boost.reset();
    }
  };
  for (int i = 0; i < steps; ++i) step(true);
  for (int i = 0; i < pause; ++i) step(false);
  for (int i = 0; i < resume; ++i) step(true);
  while (car.drift_timer > 0.0f && result.steps_to_end < 100) {
    step(false);
    ++result.steps_to_end;
  }
  return result;
}

TEST(Car, DriftBoostByLength) {
  struct Case {
    int steps;
    std::vector<float> boosts;
  };
  const Case cases[] = {
      {24, {}},                  // 0.4 s: too short for a boost
      {29, {}},                  // just below 0.5 s
      {31, {31 * dt * 130.0f}},  // 130 px/s per second of drifting
      {60, {60 * dt * 130.0f}},
      {180, {260.0f}},  // 3 s: capped at two seconds' worth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const DriftResult r = drift(c.steps);
    ASSERT_EQ(r.boosts.size(), c.boosts.size());
    if (!c.boosts.empty()) {
      EXPECT_NEAR(r.boosts[0], c.boosts[0], 0.01f);
      // The boost display is set to 0.35 s and then counts down with the step.
      EXPECT_EQ(r.boost_timer, 0.35f - dt);
    }
  }
}

TEST(Car, DriftGraceLastsThirteenSteps) {
  // The grace of 0.2 s counted down by the game step reaches 0 only on the 13th step.
  EXPECT_EQ(drift(60).steps_to_end, 13);
  // A pause of 12 steps keeps the drift alive: one boost for both slides.
  const DriftResult kept = drift(20, 12, 20);
  ASSERT_EQ(kept.boosts.size(), 1u);
  EXPECT_NEAR(kept.boosts[0], 40 * dt * 130.0f, 0.01f);
  // A pause of 13 steps ends it: each slide of 20 steps is on its own too short.
  EXPECT_TRUE(drift(20, 13, 20).boosts.empty());
}

TEST(Car, BoostPushesAndRepairs) {
  Car car({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
  car.damage = 0.5f;
  car.apply_boost(400.0f, dt);
  EXPECT_FLOAT_EQ(car.velocity.x, 400.0f * dt);
  EXPECT_EQ(car.boost_timer, 0.4f);
  EXPECT_EQ(car.damage, 0.5f * 0.85f);
  car.apply_boost(400.0f, dt);
  EXPECT_EQ(car.damage, 0.5f * 0.85f * 0.85f);
}

TEST(Car, DashNeedsCooldownAndALiveCar) {
  Car car({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
  car.dash(1.0f);
  EXPECT_EQ(car.velocity, (Vector{0.0f, 480.0f}));
  EXPECT_EQ(car.dash_velocity, (Vector{0.0f, 480.0f}));
  EXPECT_EQ(car.dash_cooldown, 0.6f);
  car.dash(-1.0f);  // cooldown running
  EXPECT_EQ(car.velocity, (Vector{0.0f, 480.0f}));

  Car wrecked({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
  wrecked.wrecked = true;
  wrecked.dash(1.0f);
  EXPECT_EQ(wrecked.velocity, Vector{});
  EXPECT_EQ(wrecked.dash_cooldown, 0.0f);
}

TEST(Car, DashSpeedHalvesEveryQuarterSecond) {
  Car car({500.0f, 500.0f}, 0.0f, CarVariant::Racer);
  car.dash(-1.0f);
  for (int i = 0; i < 15; ++i) {
    car.update(dt, 0.0f, 0.0f, 1.0f);  // no drive and no grip: only the dash decays
  }
  EXPECT_NEAR(car.dash_velocity.y, -240.0f, 0.01f);
  EXPECT_NEAR(car.velocity.y, -240.0f, 0.01f);
  // The cooldown ran down with the timers and allows the next dash after 0.6 s.
  EXPECT_GT(car.dash_cooldown, 0.0f);
  // 0.6 s counted down by the game step reaches 0 on the 37th step.
  for (int i = 0; i < 21; ++i) {
    car.update(dt, 0.0f, 0.0f, 1.0f);
  }
  EXPECT_GT(car.dash_cooldown, 0.0f);
  car.update(dt, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(car.dash_cooldown, 0.0f);
}

TEST(Car, CollideCircle) {
  struct Case {
    Vector position;
    Vector velocity;
    Vector position_after;
    Vector velocity_after;
  };
  const Case cases[] = {
      // Inside and driving in: pushed to r + 7, the inward speed reflected at half strength.
      {{15.0f, 0.0f}, {-100.0f, 30.0f}, {17.0f, 0.0f}, {50.0f, 30.0f}},
      // Inside but leaving: pushed out, speed kept.
      {{15.0f, 0.0f}, {20.0f, 0.0f}, {17.0f, 0.0f}, {20.0f, 0.0f}},
      // Touching exactly: nothing.
      {{17.0f, 0.0f}, {-100.0f, 0.0f}, {17.0f, 0.0f}, {-100.0f, 0.0f}},
      // On the centre: no direction to push in.
      {{0.0f, 0.0005f}, {-100.0f, 0.0f}, {0.0f, 0.0005f}, {-100.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.x);
    Car car(c.position, 0.0f, CarVariant::Racer);
    car.velocity = c.velocity;
    car.collide_circle({0.0f, 0.0f}, 10.0f);
    EXPECT_EQ(car.position, c.position_after);
    EXPECT_EQ(car.velocity, c.velocity_after);
  }
}

TEST(Car, CollideCarSeparatesByMassAndExchangesMomentum) {
  Car truck({0.0f, 0.0f}, 0.0f, CarVariant::Truck);
  Car glass({8.0f, 0.0f}, 0.0f, CarVariant::Glass);
  truck.velocity = {100.0f, 0.0f};
  glass.velocity = {-100.0f, 0.0f};
  Car::collide_car(glass, truck);
  // Overlap 6: the Truck moves 1/6 of it, the Glass car 5/6.
  EXPECT_FLOAT_EQ(truck.position.x, -1.0f);
  EXPECT_FLOAT_EQ(glass.position.x, 13.0f);
  // Elastic: momentum and kinetic energy are kept.
  EXPECT_NEAR(2.5f * truck.velocity.x + 0.5f * glass.velocity.x, 2.5f * 100.0f - 0.5f * 100.0f, 1e-3f);
  EXPECT_NEAR(2.5f * truck.velocity.x * truck.velocity.x + 0.5f * glass.velocity.x * glass.velocity.x,
              2.5f * 10000.0f + 0.5f * 10000.0f, 1.0f);
  EXPECT_LT(truck.velocity.x, 100.0f);
  EXPECT_GT(glass.velocity.x, 100.0f);

  // Equal masses swap their speeds along the normal.
  Car a({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
  Car b({10.0f, 0.0f}, 0.0f, CarVariant::Racer);
  a.velocity = {50.0f, 5.0f};
  b.velocity = {-20.0f, 0.0f};
  Car::collide_car(a, b);
  EXPECT_FLOAT_EQ(a.velocity.x, -20.0f);
  EXPECT_FLOAT_EQ(b.velocity.x, 50.0f);
  EXPECT_FLOAT_EQ(a.velocity.y, 5.0f);
}

TEST(Car, CollideCarEdgeCases) {
  // Same position: nothing to separate along.
  Car a({5.0f, 5.0f}, 0.0f, CarVariant::Racer);
  Car b({5.0f, 5.0f}, 0.0f, CarVariant::Buggy);
  a.velocity = {10.0f, 0.0f};
  Car::collide_car(a, b);
  EXPECT_EQ(a.position, (Vector{5.0f, 5.0f}));
  EXPECT_EQ(b.position, (Vector{5.0f, 5.0f}));
  EXPECT_EQ(a.velocity, (Vector{10.0f, 0.0f}));

  // Moving apart: separated to 14 px, velocities kept.
  Car c({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
  Car d({10.0f, 0.0f}, 0.0f, CarVariant::Racer);
  c.velocity = {-30.0f, 0.0f};
  d.velocity = {30.0f, 0.0f};
  Car::collide_car(c, d);
  EXPECT_FLOAT_EQ(d.position.x - c.position.x, 14.0f);
  EXPECT_EQ(c.velocity, (Vector{-30.0f, 0.0f}));
  EXPECT_EQ(d.velocity, (Vector{30.0f, 0.0f}));

  // Exactly 14 apart: not touching.
  Car e({0.0f, 0.0f}, 0.0f, CarVariant::Racer);
  Car f({14.0f, 0.0f}, 0.0f, CarVariant::Racer);
  e.velocity = {30.0f, 0.0f};
  Car::collide_car(e, f);
  EXPECT_EQ(e.velocity, (Vector{30.0f, 0.0f}));
}

TEST(Car, TimersStopAtZero) {
  Car car({500.0f, 500.0f}, 0.0f, CarVariant::Racer);
  car.boost_timer = 0.01f;
  car.dash_cooldown = 0.01f;
  step_on_road(car);
  EXPECT_EQ(car.boost_timer, 0.0f);
  EXPECT_EQ(car.dash_cooldown, 0.0f);
}

TEST(Car, GripTakesAwaySidewaysSpeed) {
  // On ice a slide lasts, on the road it is gone within a few steps.
  Car ice({500.0f, 500.0f}, 0.0f, CarVariant::Racer);
  Car road({500.0f, 500.0f}, 0.0f, CarVariant::Racer);
  ice.velocity = road.velocity = {0.0f, 100.0f};
  for (int i = 0; i < 20; ++i) {
    ice.update(dt, 0.5f, 1.5f, 0.85f);
    road.update(dt, 3.0f, 15.0f, 1.0f);
  }
  EXPECT_GT(std::abs(planar2::dot(ice.velocity, ice.right())), 60.0f);
  EXPECT_LT(std::abs(planar2::dot(road.velocity, road.right())), 5.0f);
}

}  // namespace
}  // namespace rallox_logic
