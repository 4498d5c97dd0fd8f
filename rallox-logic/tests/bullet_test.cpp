#include "rallox_logic/bullet.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "race_fixture.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;
using testing::fixture_track;
using testing::road_y;

constexpr float dt = 0.016666666f;

TEST(Bullet, FiredFromTheMuzzle) {
  Car car({100.0f, 100.0f}, 0.0f, CarVariant::Truck);
  car.velocity = {100.0f, 50.0f};
  const Bullet bullet = Bullet::fired_by(car, 4);
  EXPECT_EQ(bullet.position, (Vector{113.0f, 100.0f}));
  EXPECT_FLOAT_EQ(bullet.velocity.x, 530.0f);
  EXPECT_FLOAT_EQ(bullet.velocity.y, 15.0f);
  EXPECT_EQ(bullet.owner, 4u);
  EXPECT_EQ(bullet.life, 2.0f);
}

TEST(Weapons, FireRespectsCooldownAndWrecks) {
  Weapons weapons;
  Car car({100.0f, road_y}, 0.0f, CarVariant::Racer);
  EXPECT_EQ(weapons.cooldown_fraction(3), 0.0f);

  // The first shot of player 3 grows the cooldown list to four entries.
  EXPECT_TRUE(weapons.fire(3, car));
  EXPECT_EQ(weapons.cooldowns, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.15f}));
  EXPECT_EQ(weapons.cooldown_fraction(3), 1.0f);
  EXPECT_EQ(weapons.cooldown_fraction(9), 0.0f);

  // A second shot within the interval: refused, cooldown untouched, one bullet.
  const Track track = fixture_track();
  std::vector<Car> cars;
  weapons.tick(dt, track, cars, 0.0f);
  EXPECT_FALSE(weapons.fire(3, car));
  EXPECT_FLOAT_EQ(weapons.cooldowns[3], 0.15f - dt);
  EXPECT_EQ(weapons.bullets.size(), 1u);
  EXPECT_NEAR(weapons.cooldown_fraction(3), (0.15f - dt) / 0.15f, 1e-6f);

  // The interval over (0.15 s is 9 game steps; the cooldown stops at 0).
  for (int i = 0; i < 9; ++i) {
    weapons.tick(dt, track, cars, 0.0f);
  }
  EXPECT_EQ(weapons.cooldowns[3], 0.0f);
  EXPECT_TRUE(weapons.fire(3, car));

  Car wrecked = car;
  wrecked.wrecked = true;
  EXPECT_FALSE(weapons.fire(0, wrecked));
  EXPECT_EQ(weapons.bullets.size(), 2u);
}

// One bullet flying along the road from x = 400, +x at 600 px/s (10 px per step).
Weapons one_bullet(std::size_t owner) {
  Weapons weapons;
  weapons.bullets.push_back(Bullet{{400.0f, road_y}, {600.0f, 0.0f}, owner, 2.0f});
  return weapons;
}

TEST(Weapons, HitsTheFirstLiveCarInPlayerOrderButNeverItsOwner) {
  const Track track = fixture_track();
  // Cars 0 (the owner) and 1 (wrecked) sit on the path, 2 and 3 both within this step's path.
  std::vector<Car> cars = {
      Car({402.0f, road_y}, 0.0f, CarVariant::Racer),
      Car({404.0f, road_y}, 0.0f, CarVariant::Racer),
      Car({409.0f, road_y + 5.0f}, 0.0f, CarVariant::Racer),
      Car({406.0f, road_y}, 0.0f, CarVariant::Racer),
  };
  cars[1].wrecked = true;
  Weapons weapons = one_bullet(0);
  const auto hits = weapons.tick(dt, track, cars, 0.05f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].target, 2u);
  EXPECT_EQ(hits[0].shooter, 0u);
  EXPECT_EQ(hits[0].position, cars[2].position);
  EXPECT_FALSE(hits[0].destroyed);
  EXPECT_EQ(cars[2].damage, 0.05f);
  EXPECT_EQ(cars[2].velocity, (Vector{25.0f, 0.0f}));
  EXPECT_EQ(cars[3].velocity, Vector{});
  EXPECT_TRUE(weapons.bullets.empty());
}

TEST(Weapons, HitOutcomes) {
  struct Case {
    float damage_before;
    float damage_per_hit;
    float damage_after;
    bool destroyed;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, false},   // no damage: still pushed and reported
      {1.0f, 0.0f, 1.0f, true},    // already at 1
      {0.97f, 0.05f, 1.0f, true},  // capped at 1
      {0.5f, 0.05f, 0.55f, false},
  };
  const Track track = fixture_track();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage_before);
    std::vector<Car> cars = {Car({300.0f, road_y}, 0.0f, CarVariant::Racer),
                             Car({405.0f, road_y}, 0.0f, CarVariant::Racer)};
    cars[1].damage = c.damage_before;
    Weapons weapons = one_bullet(0);
    const auto hits = weapons.tick(dt, track, cars, c.damage_per_hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].destroyed, c.destroyed);
    EXPECT_FLOAT_EQ(cars[1].damage, c.damage_after);
    EXPECT_EQ(cars[1].velocity.x, 25.0f);
    // Weapons do not wreck: that is the race step's call.
    EXPECT_FALSE(cars[1].wrecked);
  }
}

TEST(Weapons, BulletsStopAtTheRoadEdgeObstaclesAndOld) {
  const Track track = fixture_track();
  std::vector<Car> cars;
  struct Case {
    const char* name;
    Bullet bullet;
    int steps_alive;  // steps after which it still flies
  };
  const Case cases[] = {
      // From 20 px inside the edge, leaving at 900 px/s: 5 px inside, then 10 px out.
      {"edge", {{400.0f, road_y + 44.0f}, {0.0f, 900.0f}, 0, 2.0f}, 1},
      // Towards the pillar (radius 14 at x 700): stopped within 3 px of its surface.
      {"pillar", {{650.0f, 130.0f}, {300.0f, 0.0f}, 0, 2.0f}, 6},
      // Standing still on the road: lives its 2 s (the 121st step takes the last of it).
      {"life", {{500.0f, road_y}, {0.0f, 0.0f}, 0, 2.0f}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Weapons weapons;
    weapons.bullets.push_back(c.bullet);
    for (int i = 0; i < c.steps_alive; ++i) {
      EXPECT_TRUE(weapons.tick(dt, track, cars, 0.05f).empty());
    }
    EXPECT_EQ(weapons.bullets.size(), 1u);
    EXPECT_TRUE(weapons.tick(dt, track, cars, 0.05f).empty());
    EXPECT_TRUE(weapons.bullets.empty());
  }
}

TEST(Weapons, SurvivorsKeepTheirOrder) {
  const Track track = fixture_track();
  std::vector<Car> cars;
  Weapons weapons;
  weapons.bullets = {Bullet{{400.0f, road_y}, {100.0f, 0.0f}, 0, 2.0f},
                     Bullet{{400.0f, road_y}, {100.0f, 0.0f}, 1, 0.01f},
                     Bullet{{450.0f, road_y}, {100.0f, 0.0f}, 2, 2.0f}};
  weapons.tick(dt, track, cars, 0.0f);
  ASSERT_EQ(weapons.bullets.size(), 2u);
  EXPECT_EQ(weapons.bullets[0].owner, 0u);
  EXPECT_EQ(weapons.bullets[1].owner, 2u);
}

TEST(Weapons, SegmentDistance) {
  struct Case {
    Vector point, a, b;
    float distance;
  };
  const Case cases[] = {
      {{5.0f, 3.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 3.0f},
      {{-3.0f, 4.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 5.0f},   // before a
      {{13.0f, -4.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, 5.0f},  // beyond b
      {{3.0f, 4.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, 5.0f},     // a point
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(segment_distance(c.point, c.a, c.b), c.distance);
  }
}

TEST(Weapons, Blocked) {
  const Track track = fixture_track();
  EXPECT_FALSE(blocked(track, {500.0f, road_y}));
  EXPECT_TRUE(blocked(track, {500.0f, road_y + 80.0f}));  // off the road
  EXPECT_TRUE(blocked(track, {-5.0f, road_y}));           // off the grid
  // Pillar radius 14: clearance 3 px from its surface.
  EXPECT_TRUE(blocked(track, {700.0f - 16.9f, 130.0f}));
  EXPECT_FALSE(blocked(track, {700.0f - 17.1f, 130.0f}));
}

TEST(Weapons, AiTrigger) {
  struct Case {
    const char* name;
    Vector other;
    bool other_wrecked;
    bool fires;
  };
  const Case cases[] = {
      {"ahead", {150.0f, 100.0f}, false, true},
      {"too far", {181.0f, 100.0f}, false, false},
      {"40 degrees", {100.0f + 60.0f * 0.76604f, 100.0f + 60.0f * 0.64279f}, false, true},
      {"50 degrees", {100.0f + 60.0f * 0.64279f, 100.0f + 60.0f * 0.76604f}, false, false},
      {"behind", {50.0f, 100.0f}, false, false},
      {"wrecked", {150.0f, 100.0f}, true, false},
      {"same spot", {100.0f, 100.0f}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Car> cars = {Car({100.0f, 100.0f}, 0.0f, CarVariant::Racer), Car(c.other, 0.0f, CarVariant::Racer)};
    cars[1].wrecked = c.other_wrecked;
    EXPECT_EQ(ai_wants_to_fire(cars[0], 0, cars), c.fires);
  }
  // The shooter is skipped by its index, and a wrecked shooter never fires.
  std::vector<Car> cars = {Car({100.0f, 100.0f}, 0.0f, CarVariant::Racer),
                           Car({150.0f, 100.0f}, 0.0f, CarVariant::Racer)};
  EXPECT_TRUE(ai_wants_to_fire(cars[0], 0, cars));
  EXPECT_FALSE(ai_wants_to_fire(cars[0], 1, cars));
  cars[0].wrecked = true;
  EXPECT_FALSE(ai_wants_to_fire(cars[0], 0, cars));
}

}  // namespace
}  // namespace rallox_logic
