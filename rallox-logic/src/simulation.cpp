#include "rallox_logic/simulation.hpp"

#include <array>
#include <cmath>

#include "numbrik/float_functions.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

// Collects a step's events. The list is the one allocation a step makes: it is sized for a busy
// step at the first event, and a quiet step allocates nothing.
class EventLog {
 public:
  explicit EventLog(std::size_t players) : players_(players) {}

  void add(RaceEventKind kind, std::size_t player, float value = 0.0f, std::size_t other = 0) {
    if (events_.capacity() == 0) {
      events_.reserve(2 * players_ + 8);
    }
    events_.push_back(RaceEvent{kind, value, player, other});
  }

  std::size_t size() const { return events_.size(); }
  const RaceEvent& operator[](std::size_t i) const { return events_[i]; }
  std::vector<RaceEvent> take() { return std::move(events_); }

 private:
  std::size_t players_;
  std::vector<RaceEvent> events_;
};

float min1(float value) { return value < 1.0f ? value : 1.0f; }

// Takes back the player's last crossing of the line: the last completed lap becomes part of the
// running lap again, and on a circuit a car that had only started lap 1 is behind the line again.
void undo_last_crossing(RacePlayer& player, bool circuit) {
  if (player.laps > 0) {
    player.laps -= 1;
    if (!player.lap_times.empty()) {
      player.lap_time += player.lap_times.back();
      player.lap_times.pop_back();
    }
  } else if (circuit) {
    player.started = false;
  }
}

void respawn(RacePlayer& player, const Track& track) {
  Car& car = player.car;
  car.wrecked = false;
  car.damage = 0.0f;
  car.position = track.respawn;
  car.orientation = planar2::Rotor::from_angle(track.start_angle());
  car.velocity = {};
  car.turn_rate = 0.0f;
  // The start point lies behind the line, so the car will cross it again: the crossing it made
  // before the wreck must not count twice. A finished car keeps its result.
  if (!player.finished) {
    undo_last_crossing(player, is_circuit(track));
  }
  // The line test must run from the start point, not from where the car was wrecked.
  player.previous_position = track.respawn;
}

void check_line(RacePlayer& player, const Track& track, std::optional<float>& finish_timer, std::size_t index,
                EventLog& events) {
  const FinishLine& line = track.finish_line;
  const Vector position = player.car.position;
  if (segments_intersect(player.previous_position, position, line.a, line.b)) {
    const bool circuit = is_circuit(track);
    if (planar2::dot(position - player.previous_position, line.direction) > 0.0f) {
      if (circuit && !player.started) {
        // The grid stands behind the line: this crossing starts lap 1.
        player.started = true;
        player.lap_time = 0.0f;
      } else {
        player.lap_times.push_back(player.lap_time);
        player.lap_time = 0.0f;
        player.laps += 1;
        if (player.laps >= track.laps) {
          player.finished = true;
          if (!finish_timer) {
            finish_timer = race_finish_time;
          }
          events.add(RaceEventKind::Finished, index);
        } else {
          events.add(RaceEventKind::Lap, index);
        }
      }
    } else {
      undo_last_crossing(player, circuit);
      events.add(RaceEventKind::Backwards, index);
    }
  }
  player.previous_position = position;
}

void add_damage(Car& car, float dv, const ImpactStats& impact) {
  const float excess = dv - impact.threshold;
  car.damage = min1(car.damage + excess * excess / impact.toughness);
}

void step_driving_car(RacePlayer& player, std::size_t index, const RaceParts& race, float dt, EventLog& events) {
  const Track& track = race.track;
  const std::uint8_t damage_mode = race.damage_mode;
  const bool derby = race.derby;
  Car& car = player.car;

  const GroundType previous_ground = player.ground;
  const GroundType ground = track.ground_at(car.position);
  player.ground = ground;

  const GroundStats& stats = ground_stats(ground);
  car.update(dt, stats.accel * race.accel_mult, stats.grip * race.grip_mult, stats.speed);

  if (car.drift_boost) {
    events.add(RaceEventKind::DriftBoost, index, *car.drift_boost);
    car.drift_boost.reset();
  }

  if (ground == GroundType::Water && previous_ground != GroundType::Water && car.speed() > 20.0f) {
    events.add(RaceEventKind::Splash, index);
  }

  if (damage_mode != damage_off && ground == GroundType::Lava) {
    car.damage = min1(car.damage + stats.damage_per_second * dt);
    if (car.damage >= 1.0f) {
      wreck(player);
    }
  }

  const Vector before_contacts = car.velocity;
  Vector v = before_contacts;
  for (const Obstacle& obstacle : track.obstacles) {
    const Vector c = obstacle.closest_point(car.position);
    const Vector d = car.position - c;
    const float dist = planar2::length(d);
    if (dist < obstacle.radius + car_radius && dist > 0.001f) {
      const Vector n = d / dist;
      car.position = c + n * (obstacle.radius + car_radius);
      const float vn = planar2::dot(n, v);
      if (vn < 0.0f) {
        v -= n * vn * 1.5f;
        car.velocity = v;
      }
    }
  }

  wall_push(car, track);

  const float boost_before = car.boost_timer;
  for (const Boost& boost : track.boosts) {
    if (planar2::length(boost.position - car.position) < boost.radius) {
      car.apply_boost(boost.strength, dt);
    }
  }
  if (boost_before <= 0.0f && car.boost_timer > 0.0f) {
    events.add(RaceEventKind::BoostPad, index);
  }

  const float dv = planar2::length(car.velocity - before_contacts);
  const ImpactStats& impact = impact_stats(car.variant);
  if (dv > impact.threshold && !car.wrecked) {
    if (dv > 80.0f) {
      events.add(RaceEventKind::HardImpact, index, dv / 300.0f);
    } else {
      events.add(RaceEventKind::LightImpact, index, dv / 200.0f);
    }
    if (damage_mode != damage_off) {
      add_damage(car, dv, impact);
      if (car.damage >= 1.0f) {
        wreck(player);
      }
    }
  }

  // Damage halves every 15 s.
  if (!derby && !car.wrecked) {
    car.damage -= car.damage * (1.0f - numbrik::exp2(-dt / 15.0f));
  }

  if (derby) {
    player.race_time += dt;
    player.previous_position = car.position;
  } else if (player.finished) {
    player.previous_position = car.position;
  } else {
    player.lap_time += dt;
    player.race_time += dt;
    check_line(player, track, race.finish_timer, index, events);
  }
}

// Velocities before the contacts of a derby step; the usual field fits on the stack.
class VelocityMemory {
 public:
  explicit VelocityMemory(std::size_t count) {
    if (count > local_.size()) {
      heap_.resize(count);
    }
  }
  Vector& operator[](std::size_t i) { return heap_.empty() ? local_[i] : heap_[i]; }

 private:
  std::array<Vector, 32> local_{};
  std::vector<Vector> heap_;
};

// A wrecked car counts down to its respawn and reports its explosion once.
void step_wrecked_car(RacePlayer& player, std::size_t index, const RaceParts& race, float dt, EventLog& events) {
  Car& car = player.car;
  car.respawn_timer -= dt;
  if (player.explosion_pending) {
    player.explosion_pending = false;
    events.add(RaceEventKind::WreckExplosion, index);
  }
  // A race is ranked by the time since the start signal, wrecks included; a derby ranks by
  // the time survived.
  if (!race.derby && !player.finished) {
    player.race_time += dt;
  }
  if (race.damage_mode == damage_respawn && car.respawn_timer <= 0.0f) {
    respawn(player, race.track);
  }
}

void step_cars(const RaceParts& race, float dt, EventLog& events) {
  for (std::size_t i = 0; i < race.players.size(); ++i) {
    RacePlayer& player = race.players[i];
    if (player.car.wrecked) {
      step_wrecked_car(player, i, race, dt, events);
    } else {
      step_driving_car(player, i, race, dt, events);
    }
  }
}

void tick_weapons(const RaceParts& race, Weapons& weapons, float dt, EventLog& events) {
  const std::span<RacePlayer> players = race.players;
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (players[i].fire && !players[i].finished && weapons.fire(i, players[i].car)) {
      events.add(RaceEventKind::Shot, i);
    }
  }
  const std::size_t first_hit = events.size();
  weapons.advance(
      dt, race.track, players, race.damage_mode != damage_off ? 0.05f : 0.0f,
      [&events](const BulletHit& hit) { events.add(RaceEventKind::Hit, hit.target, 0.0f, hit.shooter); },
      &RacePlayer::car);
  // Damage only grows within a step, so a target whose damage ends at 1 was destroyed by its
  // last hit; wrecking after all bullets moved lets later bullets of this step still hit it.
  for (std::size_t e = first_hit; e < events.size(); ++e) {
    const std::size_t target = events[e].player;
    if (target < players.size() && players[target].car.damage >= 1.0f && !players[target].car.wrecked) {
      wreck(players[target]);
    }
  }
}

// Every pair of cars pushes apart; in a derby the blows also do damage.
void collide_cars(const RaceParts& race, EventLog& events) {
  const std::span<RacePlayer> players = race.players;
  VelocityMemory before(race.derby ? players.size() : 0);
  if (race.derby) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      before[i] = players[i].car.velocity;
    }
  }
  for (std::size_t i = 0; i < players.size(); ++i) {
    for (std::size_t j = i + 1; j < players.size(); ++j) {
      Car::collide_car(players[i].car, players[j].car);
    }
  }
  if (race.derby) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      Car& car = players[i].car;
      if (car.wrecked) {
        continue;
      }
      const float dv = planar2::length(car.velocity - before[i]);
      const ImpactStats& impact = impact_stats(car.variant);
      if (dv > impact.threshold) {
        add_damage(car, dv, impact);
        events.add(RaceEventKind::HardImpact, i, min1(dv / 300.0f));
        if (car.damage >= 1.0f) {
          wreck(players[i]);
        }
      }
    }
  }
}

// A car wrecked in this step pushes the cars near it away, once.
void push_away_from_explosions(std::span<RacePlayer> players) {
  for (std::size_t i = 0; i < players.size(); ++i) {
    Car& exploding = players[i].car;
    if (!exploding.wrecked || !(exploding.respawn_timer > 1.4f)) {
      continue;
    }
    for (std::size_t j = 0; j < players.size(); ++j) {
      if (j == i) {
        continue;
      }
      Car& other = players[j].car;
      const Vector offset = other.position - exploding.position;
      const float dist = planar2::length(offset);
      if (dist < 80.0f && dist > 0.001f) {
        other.velocity += offset / dist * (1.0f - dist / 80.0f) * 600.0f;
      }
    }
    exploding.respawn_timer = 1.0f;
  }
}

// The finish countdown runs out, or no car is left to drive (with respawns, a wrecked car
// comes back: the race then needs a finisher to end).
void end_race_when_due(const RaceParts& race, float dt) {
  const std::span<RacePlayer> players = race.players;
  if (race.derby && players.size() >= 2) {
    std::size_t standing = 0;
    for (const RacePlayer& player : players) {
      standing += player.car.wrecked ? 0 : 1;
    }
    if (standing < 2 && !race.finish_timer) {
      race.finish_timer = derby_finish_time;
    }
  }
  if (race.finish_timer) {
    *race.finish_timer -= dt;
    if (*race.finish_timer <= 0.0f) {
      race.race_over = true;
      return;
    }
  }
  if (!race.derby && !players.empty()) {
    bool all_out = true;
    bool any_finished = false;
    for (const RacePlayer& player : players) {
      all_out = all_out && (player.finished || player.car.wrecked);
      any_finished = any_finished || player.finished;
    }
    if (all_out && (race.damage_mode != damage_respawn || any_finished)) {
      race.race_over = true;
    }
  }
}

}  // namespace

RacePlayer::RacePlayer(Vector position, float angle, CarVariant variant)
    : previous_position(position), car(position, angle, variant) {}

void RacePlayer::reset_for_race(Vector position, CarVariant variant) {
  car = Car(position, 0.0f, variant);
  previous_position = position;
  lap_times.clear();
  laps = 0;
  lap_time = 0.0f;
  race_time = 0.0f;
  finished = false;
  ground = GroundType::Road;
  started = false;
  explosion_pending = false;
}

void wreck(RacePlayer& player) {
  Car& car = player.car;
  car.wrecked = true;
  car.respawn_timer = respawn_time;
  car.velocity = {};
  car.throttle = 0.0f;
  car.steer = 0.0f;
  car.strafe = 0.0f;
  player.explosion_pending = true;
}

bool segments_intersect(Vector p1, Vector p2, Vector q1, Vector q2) {
  const Vector d = p2 - p1;
  const Vector e = q2 - q1;
  const float den = d.x * e.y - d.y * e.x;
  if (!(std::abs(den) >= 0.0001f)) {
    return false;
  }
  const Vector w = q1 - p1;
  const float t = (w.x * e.y - w.y * e.x) / den;
  const float u = (w.x * d.y - w.y * d.x) / den;
  return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

void wall_push(Car& car, const Track& track) {
  const float f = track.edge_distance(car.position) + car_radius;
  if (!(f > 0.0f)) {
    return;
  }
  const Vector n = track.edge_normal(car.position);
  if (n.x == 0.0f && n.y == 0.0f) {
    return;
  }
  car.position -= n * f;
  const float vn = planar2::dot(car.velocity, n);
  if (vn > 0.0f) {
    car.velocity -= n * vn * 1.2f;
  }
}

std::vector<RaceEvent> RaceState::tick_inner(const RaceParts& race, float dt) {
  EventLog events(race.players.size());
  step_cars(race, dt, events);
  if (race.weapons) {
    tick_weapons(race, *race.weapons, dt, events);
  }
  if (!race.no_collision) {
    collide_cars(race, events);
  }
  push_away_from_explosions(race.players);
  end_race_when_due(race, dt);
  return events.take();
}

RaceParts RaceState::parts_with(std::span<RacePlayer> racing) {
  return RaceParts{track,       racing,       finish_timer, race_over, weapons,
                   damage_mode, no_collision, derby,        grip_mult, accel_mult};
}

std::vector<RaceEvent> RaceState::tick(float dt) { return tick_inner(parts_with(players), dt); }

std::vector<RaceEvent> RaceState::tick_players(std::span<RacePlayer> other_players, float dt) {
  return tick_inner(parts_with(other_players), dt);
}

void RaceState::add_player(Vector position, float angle, CarVariant variant) {
  players.emplace_back(position, angle, variant);
}

}  // namespace rallox_logic
