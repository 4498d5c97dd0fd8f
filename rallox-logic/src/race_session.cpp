#include "rallox_logic/race_session.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>
#include <span>

#include "numbrik/float_functions.hpp"

#include "plane_math.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

// Room for every shot the field can have in flight, so that firing does not allocate mid-race.
constexpr std::size_t bullets_per_player = 16;

// A car must start on the road with its whole body, on ground that neither wrecks it (lava) nor
// bogs it down at the launch (water), and clear of every obstacle by one more car radius, so that
// it does not start touching one.
bool free_start(const Track& track, Vector position) {
  for (const Obstacle& obstacle : track.obstacles) {
    const float clear = obstacle.radius + 2.0f * car_radius;
    if (!(planar2::length(position - obstacle.closest_point(position)) >= clear)) {
      return false;
    }
  }
  const GroundType ground = track.ground_at(position);
  return ground != GroundType::Lava && ground != GroundType::Water && ground != GroundType::OffRoad &&
         track.edge_distance(position) + car_radius <= 0.0f;
}

// A start moved off bad ground keeps this far from every other start: two cars' bodies and room
// to spare.
constexpr float start_gap = 2.0f * car_radius + 6.0f;

bool clear_of_other_starts(Vector position, std::span<const SpawnPoint> spawns, std::size_t self) {
  for (std::size_t j = 0; j < spawns.size(); ++j) {
    if (j != self && !(planar2::length(spawns[j].position - position) >= start_gap)) {
      return false;
    }
  }
  return true;
}

// A derby car is launched straight at the centre at 250 px/s: an obstacle in its first this many
// px is hit at that speed before the driver can steer round it.
constexpr float launch_run = 96.0f;

// A free place from which the first `launch_run` px of the launch towards the centre pass every
// obstacle with a car radius to spare.
bool free_derby_start(const Track& track, Vector position) {
  if (!free_start(track, position)) {
    return false;
  }
  const Vector inwards = derby_centre - position;
  const float distance = planar2::length(inwards);
  const Vector run_end = distance > launch_run ? position + inwards * (launch_run / distance) : derby_centre;
  return std::ranges::all_of(track.obstacles, [&](const Obstacle& obstacle) {
    return segments_distance(position, run_end, obstacle.a, obstacle.b) >= obstacle.radius + 2.0f * car_radius;
  });
}

Vector on_derby_ring(float phi) {
  const auto [sine, cosine] = numbrik::sin_cos(phi);
  return derby_centre + Vector{cosine, sine} * derby_ring;
}

// The free place with a clear launch on the ring nearest to angle `phi`, searched in steps of 2 px along the ring,
// clockwise first at equal distance; `phi` itself when the whole ring is blocked.
float nearest_free_angle(const Track& track, float phi, std::span<const SpawnPoint> spawns, std::size_t self) {
  constexpr float step = 2.0f / derby_ring;
  const auto steps = static_cast<int>(std::numbers::pi_v<float> / step);
  for (int k = 0; k <= steps; ++k) {
    for (const float candidate : {phi + static_cast<float>(k) * step, phi - static_cast<float>(k) * step}) {
      const Vector position = on_derby_ring(candidate);
      if (free_derby_start(track, position) && (k == 0 || clear_of_other_starts(position, spawns, self))) {
        return candidate;
      }
    }
  }
  return phi;
}

// The free place nearest to a grid slot that is not free, searched on rings 2 px apart up to ten
// tiles out, each ring from straight behind the slot round both sides at once: a place that keeps
// clear of the other starts and is not across the finish line from the slot. The slot itself when
// there is none.
Vector nearest_free_slot(const Track& track, std::span<const SpawnPoint> spawns, std::size_t self, Vector back) {
  constexpr float step = 2.0f;
  constexpr float reach = 320.0f;
  const Vector slot = spawns[self].position;
  const FinishLine& line = track.finish_line;
  for (float r = step; r <= reach; r += step) {
    const int count = static_cast<int>(std::ceil(2.0f * pi * r / step));
    for (int k = 0; 2 * k <= count; ++k) {
      for (const float side : {1.0f, -1.0f}) {
        if (side < 0.0f && (k == 0 || 2 * k == count)) {
          continue;
        }
        const auto [sine, cosine] =
            numbrik::sin_cos(side * 2.0f * pi * static_cast<float>(k) / static_cast<float>(count));
        const Vector way{back.x * cosine - back.y * sine, back.x * sine + back.y * cosine};
        const Vector candidate = slot + way * r;
        if (free_start(track, candidate) && clear_of_other_starts(candidate, spawns, self) &&
            !segments_intersect(slot, candidate, line.a, line.b)) {
          return candidate;
        }
      }
    }
  }
  return slot;
}

}  // namespace

std::vector<SpawnPoint> spawn_points(const Track& track, bool derby, std::size_t count) {
  std::vector<SpawnPoint> spawns;
  spawns.reserve(count);
  if (derby) {
    const float steps = static_cast<float>(count > 1 ? count : 1);
    const auto planned = [&](std::size_t i) { return static_cast<float>(i) * 2.0f * pi / steps; };
    for (std::size_t i = 0; i < count; ++i) {
      spawns.push_back({on_derby_ring(planned(i)), 0.0f});
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Vector position = on_derby_ring(nearest_free_angle(track, planned(i), spawns, i));
      const Vector to_centre = derby_centre - position;
      spawns[i] = {position, numbrik::atan2(to_centre.y, to_centre.x)};
    }
    return spawns;
  }
  const Vector d = track.finish_line.direction;
  const Vector r{-d.y, d.x};
  const float angle = track.start_angle();
  const std::size_t rows = (count + 3) / 4;
  const Vector base = track.respawn + d * (static_cast<float>(rows > 0 ? rows - 1 : 0) * 15.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = i / 4;
    const std::size_t column = i % 4;
    const std::size_t left = count - 4 * row;
    const std::size_t in_row = left < 4 ? left : 4;
    const float sideways = ((static_cast<float>(in_row) - 1.0f) * -0.5f + static_cast<float>(column)) * 25.0f;
    spawns.push_back({base - d * (static_cast<float>(row) * 30.0f) + r * sideways, angle});
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!free_start(track, spawns[i].position)) {
      spawns[i].position = nearest_free_slot(track, spawns, i, d * -1.0f);
    }
  }
  return spawns;
}

std::vector<CarVariant> bot_variants(const std::vector<CarVariant>& humans, std::size_t bots) {
  std::vector<CarVariant> variants;
  variants.reserve(bots);
  const auto taken = [&](std::size_t v) {
    return std::find(humans.begin(), humans.end(), static_cast<CarVariant>(v)) != humans.end();
  };
  bool any_free = false;
  for (std::size_t v = 0; v < car_variant_count; ++v) {
    any_free = any_free || !taken(v);
  }
  std::size_t next = 0;
  for (std::size_t j = 0; j < bots; ++j) {
    if (!any_free) {
      variants.push_back(CarVariant::Racer);
      continue;
    }
    while (taken(next % car_variant_count)) {
      ++next;
    }
    variants.push_back(static_cast<CarVariant>(next % car_variant_count));
    ++next;
  }
  return variants;
}

std::vector<std::size_t> standings(const RaceState& state) {
  const auto& players = state.players;
  std::vector<std::size_t> order(players.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  if (state.derby) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const RacePlayer& pa = players[a];
      const RacePlayer& pb = players[b];
      if (pa.car.wrecked != pb.car.wrecked) {
        return !pa.car.wrecked;
      }
      return std::strong_order(pa.race_time, pb.race_time) > 0;
    });
    return order;
  }
  // Unfinished cars rank by their way from the finish line, not by `progress`: that counts from
  // centerline[0], which on every built-in circuit lies a little off the line, so a car between
  // the two would rank a lap too high or too low, and a car of lap 1 past centerline[0] behind
  // one still on the grid.
  std::vector<float> distance(players.size());
  const float line = finish_progress(state.track);
  for (std::size_t i = 0; i < players.size(); ++i) {
    distance[i] = race_distance(state.track, players[i], line);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const RacePlayer& pa = players[a];
    const RacePlayer& pb = players[b];
    if (pa.finished != pb.finished) {
      return pa.finished;
    }
    if (pa.finished) {
      return std::strong_order(pa.race_time, pb.race_time) < 0;
    }
    return std::strong_order(distance[a], distance[b]) > 0;
  });
  return order;
}

std::pair<RaceSession, RaceState> RaceSession::create(const RaceSetup& setup) {
  const std::size_t human_count = setup.cars.size();
  const auto spawns = spawn_points(setup.track, setup.derby, human_count + setup.bot_count);

  RaceState state;
  state.track = setup.track;
  state.players.reserve(spawns.size());
  for (std::size_t i = 0; i < human_count && i < spawns.size(); ++i) {
    state.players.emplace_back(spawns[i].position, spawns[i].angle, setup.cars[i]);
  }

  RaceSession session;
  const auto variants = bot_variants(setup.cars, setup.bot_count);
  session.bots.reserve(setup.bot_count);
  for (std::size_t j = 0; j < setup.bot_count && human_count + j < spawns.size(); ++j) {
    const std::size_t index = human_count + j;
    state.players.emplace_back(spawns[index].position, spawns[index].angle, variants[j]);
    const float lane = (static_cast<float>(j) - (static_cast<float>(setup.bot_count) - 1.0f) / 2.0f) * 18.0f;
    session.bots.emplace_back(index, setup.difficulty, lane, setup.track, spawns[index].position);
  }

  // A step then never grows a list: lap times stay within the lap count.
  for (RacePlayer& player : state.players) {
    player.lap_times.reserve(setup.track.laps);
  }
  if (setup.weapons) {
    state.weapons.emplace();
    state.weapons->bullets.reserve(bullets_per_player * state.players.size());
    state.weapons->cooldowns.reserve(state.players.size());
  }
  state.grip_mult = setup.grip_mult;
  state.accel_mult = setup.accel_mult;
  state.no_collision = setup.no_collision;
  state.derby = setup.derby;
  state.damage_mode = setup.damage_mode;

  session.line_progress_ = finish_progress(state.track);
  session.route_ = SegmentFinder(state.track);
  session.segment_hints_.reserve(state.players.size());
  for (const RacePlayer& player : state.players) {
    session.segment_hints_.push_back(nearest_segment(state.track, player.car.position));
  }
  session.tick_limit = setup.tick_limit;
  session.humans = human_count;
  session.countdown = setup.countdown;
  session.cars_.reserve(state.players.size());
  session.wrecked_.reserve(state.players.size());
  session.targets_.reserve(state.players.size());
  return {std::move(session), std::move(state)};
}

std::vector<RaceEvent> RaceSession::tick(RaceState& state, float dt) {
  switch (phase) {
    case RacePhase::Countdown:
      countdown -= dt;
      if (countdown <= 0.0f) {
        countdown = 0.0f;
        for (RacePlayer& player : state.players) {
          player.car.boost_timer = 1.5f;
          player.car.velocity = player.car.forward() * 250.0f;
        }
        phase = RacePhase::Racing;
      }
      return {};
    case RacePhase::Racing:
      return tick_race(state, dt);
    case RacePhase::Over:
      break;
  }
  return {};
}

std::vector<RaceEvent> RaceSession::tick_race(RaceState& state, float dt) {
  auto& players = state.players;
  if (state.derby) {
    cars_.clear();
    wrecked_.clear();
    for (const RacePlayer& player : players) {
      cars_.push_back({player.car.position, player.car.velocity});
      wrecked_.push_back(player.car.wrecked);
    }
    for (AiDriver& driver : bots) {
      if (driver.player >= players.size()) {
        continue;
      }
      targets_.clear();
      for (std::size_t i = 0; i < cars_.size(); ++i) {
        if (i != driver.player && !wrecked_[i]) {
          targets_.push_back(cars_[i]);
        }
      }
      driver.drive_derby(players[driver.player], targets_, derby_centre, derby_radius, dt, state.track);
    }
  } else {
    if (!route_.made_for(state.track)) {
      route_ = SegmentFinder(state.track);
    }
    segment_hints_.resize(players.size());
    const auto distance = [&](std::size_t i) {
      segment_hints_[i] = route_.nearest(players[i].car.position, segment_hints_[i]);
      return race_distance(state.track, players[i], line_progress_, segment_hints_[i]);
    };
    // The leading human, measured from the finish line so that nobody gains or loses a lap where
    // the centerline happens to begin.
    float best = std::numeric_limits<float>::lowest();
    const std::size_t human_end = humans < players.size() ? humans : players.size();
    for (std::size_t i = 0; i < human_end; ++i) {
      const float d = distance(i);
      if (d > best) {
        best = d;
      }
    }
    for (AiDriver& driver : bots) {
      if (driver.player >= players.size()) {
        continue;
      }
      const float band = rubber_band_factor(distance(driver.player), best);
      driver.drive(players[driver.player], state.track, band, dt, segment_hints_[driver.player]);
    }
  }

  state.aim_bots(bots);

  auto events = state.tick(dt);
  ticks += 1;
  if (state.race_over || (tick_limit && ticks >= *tick_limit)) {
    phase = RacePhase::Over;
  }
  return events;
}

void RaceSession::remove_car(RaceState& state, std::size_t index) {
  if (index >= state.players.size()) {
    return;
  }
  state.players.erase(state.players.begin() + static_cast<std::ptrdiff_t>(index));
  if (state.weapons) {
    state.weapons->bullets.clear();
    state.weapons->cooldowns.clear();
  }
  if (index < segment_hints_.size()) {
    segment_hints_.erase(segment_hints_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (index < humans) {
    humans -= 1;
  }
  std::erase_if(bots, [index](const AiDriver& driver) { return driver.player == index; });
  for (AiDriver& driver : bots) {
    if (driver.player > index) {
      driver.player -= 1;
    }
  }
}

}  // namespace rallox_logic
