#include "rallox_logic/ai.hpp"

#include "lava_way.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "numbrik/clamp.hpp"
#include "numbrik/float_functions.hpp"
#include "plane_math.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

constexpr std::array<DriverStats, 3> driver_table{{
    {1.0f, 0.7f},
    {0.8f, 0.85f},
    {0.6f, 1.0f},
}};

float length_squared(Vector v) { return planar2::dot(v, v); }

// The turn from heading `theta` to the direction of `v`, in [-pi, pi).
float heading_error(Vector v, float theta) {
  float wrapped = std::fmod(numbrik::atan2(v.y, v.x) - theta + pi, 2.0f * pi);
  if (wrapped < 0.0f) {
    wrapped += 2.0f * pi;
  }
  return wrapped - pi;
}

std::size_t segment_count(const Track& track) {
  const std::size_t len = track.centerline.size();
  if (len == 0) {
    return 0;
  }
  return is_circuit(track) ? len : len - 1;
}

// The scan of `nearest_segment` over the first `segments` segments of a line.
std::size_t nearest_segment_of(const std::vector<Vector>& line, std::size_t segments, Vector position) {
  std::size_t best = 0;
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < segments; ++i) {
    const float d = point_to_segment_distance(position, line[i], line[(i + 1) % line.size()]);
    if (i == 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Laps times the number of centerline points, plus segment i and the fraction along it.
float progress_on(const Track& track, std::size_t i, Vector position, std::uint32_t laps) {
  const auto& line = track.centerline;
  const std::size_t len = line.size();
  if (len <= 1) {
    return static_cast<float>(laps);
  }
  const Vector s = line[(i + 1) % len] - line[i];
  const float s2 = length_squared(s);
  float f = planar2::dot(position - line[i], s) / s2;
  if (f < 0.0f) {
    f = 0.0f;
  }
  if (s2 > 0.001f) {
    f = f < 1.0f ? f : 1.0f;
  } else {
    f = 0.0f;
  }
  return static_cast<float>(laps) * static_cast<float>(len) + static_cast<float>(i) + f;
}

// How many segments lie between i and j along the route, the shorter way round on a circuit.
std::size_t steps_apart(std::size_t i, std::size_t j, std::size_t segments, bool circuit) {
  const std::size_t forward = i < j ? j - i : i - j;
  return circuit ? std::min(forward, segments - forward) : forward;
}

// Rounding in the distances is far below this: the proof that no segment outside the searched
// run is nearer keeps this much to spare.
constexpr float finder_margin = 0.5f;

// A car held in place for more than 1.2 s backs out for 0.9 s.
void watch_for_stuck(AiDriver& driver, bool held, float dt) {
  if (!held) {
    driver.stuck_timer = 0.0f;
    return;
  }
  driver.stuck_timer += dt;
  if (driver.stuck_timer > 1.2f) {
    driver.stuck_timer = 0.0f;
    driver.reverse_timer = 0.9f;
  }
}

// A driver that backs out or is wrecked again within `same_trouble` px of an earlier place of
// trouble has met the same trouble twice: its lane runs into a barrier's end there, or it takes
// the place too fast for its car. From then on, within `trouble_reach` px of that place, it
// drives the centerline and at no more than `careful_throttle`.
constexpr float same_trouble = 48.0f;
constexpr float trouble_reach = 200.0f;
constexpr float careful_throttle = 0.5f;

// Two derby cars of equal pace chasing each other can settle into a circle, or a chase nose to
// tail, or a shove at walking pace, in which neither ever hurts the other. A driver that has not
// taken a knock for this long backs off from its target and then charges it, aiming where the
// target will be when it gets there.
constexpr float restless_after = 5.0f;
constexpr float run_up_time = 3.0f;
constexpr float run_up_distance = 300.0f;
// Centre distance at or below which two cars touch.
constexpr float touching_distance = 2.0f * car_radius + 2.0f;
// How far ahead a charging driver leads a target that is not coming at it, at most.
constexpr float max_lead = 1.0f;
// Ground with less grip than this (ice, slippery ground, water) lets a car slide.
constexpr float sliding_grip = 5.0f;
// A boost pad in the car's path within this many px ahead, passing closer to the car's centre
// than the pad's radius plus the margin, is steered round at full lock.
constexpr float pad_lookahead = 130.0f;
constexpr float pad_margin = 14.0f;
// Ground that slows a car below this share of its top speed (mud, off the road) bogs it down.
constexpr float bogging_speed = 0.5f;
// How far ahead a derby driver feels for such ground, and how far its side feelers turn, rad.
constexpr float mud_lookahead = 70.0f;
constexpr float mud_feeler_angle = 0.7f;

// The target nearest to `from` by squared distance, the first of equals.
std::optional<AiDriver::Chase> nearest_target(std::span<const DerbyTarget> targets, Vector from) {
  std::optional<AiDriver::Chase> nearest;
  for (const DerbyTarget& target : targets) {
    const float d = length_squared(target.position - from);
    if (!nearest || d < nearest->distance_squared) {
      nearest = AiDriver::Chase{target, d};
    }
  }
  return nearest;
}

// On ground where the car slides, turning back costs it seconds and a U-turn keeps it in one
// place for as long: the driver goes for the nearest target the way the car is going (or, at a
// crawl, facing), or one close by; with none, it sweeps on.
constexpr float close_target = 60.0f;

Vector way_going(const Car& car) {
  const float speed = car.speed();
  return speed > 40.0f ? car.velocity / speed : car.forward();
}

std::optional<AiDriver::Chase> target_ahead(std::span<const DerbyTarget> targets, const Car& car) {
  const Vector going = way_going(car);
  std::optional<AiDriver::Chase> nearest;
  for (const DerbyTarget& target : targets) {
    const Vector to = target.position - car.position;
    const float d = length_squared(to);
    if (planar2::dot(to, going) < 0.0f && d > close_target * close_target) {
      continue;
    }
    if (!nearest || d < nearest->distance_squared) {
      nearest = AiDriver::Chase{target, d};
    }
  }
  return nearest;
}

// A boost pad repairs a derby car, so a chase that keeps crossing pads never wears a car down:
// a derby driver steers round the pads in its path.
float steer_clear_of_pads(const Car& car, std::span<const Boost> pads, float steer) {
  const Vector forward = car.forward();
  const Vector right{-forward.y, forward.x};
  for (const Boost& pad : pads) {
    const Vector k = pad.position - car.position;
    const float ahead = planar2::dot(k, forward);
    const float side = planar2::dot(k, right);
    if (ahead <= 0.0f || ahead > pad_lookahead || std::abs(side) >= pad.radius + pad_margin) {
      continue;
    }
    return side >= 0.0f ? -1.0f : 1.0f;
  }
  return steer;
}

// In mud a driver leaves its target be unless it is this close: the mud takes the force out of
// any blow.
constexpr float close_in_mud = 30.0f;

// A derby driver notes where its car is about every `place_interval` s. When its latest notes,
// five of them (two seconds) or on slippery ground, where a car gets going slowly, four, lie no
// further than `patch_span` px apart, it has kept to one small patch of the arena however it went
// about it: it breaks away at full throttle for up to `break_time` s, until `break_distance` px
// from where it was.
constexpr float place_interval = 0.5f;
constexpr std::size_t notes_on_firm_ground = 5;
constexpr std::size_t notes_sliding = 4;
constexpr float patch_span = 130.0f;
constexpr float break_time = 2.0f;
constexpr float break_distance = 150.0f;
static_assert(notes_on_firm_ground <= std::tuple_size_v<decltype(AiDriver::places)>);

// How far a driver turns its car's nose from where it slides, rad.
constexpr float max_slip = 0.6f;

// How far ahead a sliding car looks for the rim, s.
constexpr float rim_foresight = 2.0f;

// A car pinned against the rim or a pillar backs out turning its nose towards its aim until the
// aim lies less than a quarter turn off its nose, for at most this long: at a crawl it turns
// slowly, and on ice more slowly still.
constexpr float pinned_back_out_time = 3.0f;
constexpr float pinned_patience = 0.5f;

// Above a twentieth of its top speed, a car at full lock turns on a circle of the same radius
// at any speed, since its turn rate grows with its speed; below that, on a smaller one. A point
// that stays inside that circle never comes before its nose by turning harder: a driver that goes
// for it at full lock goes round and round it. It drives straight on until the point lies
// outside the circle.
bool inside_turning_circle(const Car& car, Vector aim) {
  const CarStats& stats = car_stats(car.variant);
  const float speed = car.speed();
  const float radius = speed / (stats.max_turn * numbrik::clamp(speed / stats.top_speed, 0.05f, 1.0f));
  const Vector right = car.right();
  const float side = planar2::dot(aim - car.position, right) >= 0.0f ? 1.0f : -1.0f;
  const Vector pivot = car.position + right * (side * radius);
  return length_squared(aim - pivot) < radius * radius;
}

bool bogs_down(const Track& arena, Vector point) { return ground_stats(arena.ground_at(point)).speed < bogging_speed; }

// In mud a car turns as slowly as it goes, on a circle as wide as anywhere: the quickest way out
// is the one with the least mud before firm ground plus the way the car covers turning to it.
// The driver feels in `mud_ways` directions, `mud_feel_step` px apart out to `mud_feel_reach`.
constexpr int mud_ways = 16;
constexpr float mud_feel_step = 25.0f;
constexpr float mud_feel_reach = 200.0f;
constexpr float mud_room = 50.0f;

Vector way_out_of_mud(const Track& arena, const Car& car) {
  const CarStats& stats = car_stats(car.variant);
  const float turning_radius = stats.top_speed / stats.max_turn;
  const float theta = car.angle();
  float best_cost = std::numeric_limits<float>::infinity();
  Vector best = car.position + car.forward() * mud_feel_reach;
  for (int k = 0; k < mud_ways; ++k) {
    const float turn = 2.0f * pi * static_cast<float>(k) / static_cast<float>(mud_ways) - pi;
    const Vector way = unit(theta + turn);
    for (float r = mud_feel_step; r <= mud_feel_reach; r += mud_feel_step) {
      const Vector at = car.position + way * r;
      if (bogs_down(arena, at)) {
        continue;
      }
      // Firm ground with room to drive on, not a strip along the rim.
      const Vector beyond = at + way * mud_room;
      if (!bogs_down(arena, beyond) && arena.edge_distance(beyond) + mud_room < 0.0f) {
        const float cost = r + turning_radius * std::abs(turn);
        if (cost < best_cost) {
          best_cost = cost;
          best = beyond;
        }
      }
      break;
    }
  }
  return best;
}

// Mud slows a car to a crawl, and a knock at a crawl hurts nobody: unless its aim lies in the mud
// close by, a derby driver feels ahead and turns to the one side that stays on firm ground.
float steer_clear_of_mud(const Car& car, const Track& arena, Vector aim, float steer) {
  const float theta = car.angle();
  const auto feel = [&](float turn) {
    const auto [sine, cosine] = numbrik::sin_cos(theta + turn);
    return bogs_down(arena, car.position + Vector{cosine, sine} * mud_lookahead);
  };
  const bool waits_in_mud = bogs_down(arena, aim) && planar2::length(aim - car.position) < 2.0f * mud_lookahead;
  if (waits_in_mud || !feel(0.0f)) {
    return steer;
  }
  const bool left_clear = !feel(-mud_feeler_angle);
  const bool right_clear = !feel(mud_feeler_angle);
  if (left_clear == right_clear) {
    return steer;  // both or neither: keep on
  }
  return right_clear ? 1.0f : -1.0f;
}

void back_out(AiDriver& driver, Car& car, float dt) {
  driver.reverse_timer -= dt;
  car.throttle = -0.6f;
  car.steer = driver.reverse_steer;
  car.strafe = 0.0f;
}

// A driver passes an obstacle by a car's width beyond its surface.
constexpr float passing_room = 2.0f * car_radius;

// A bar's free end: the one that lies deeper inside the road, and the unit vector along the bar
// out past it.
struct FreeEnd {
  Vector end;
  Vector out;
};

FreeEnd free_end(const Obstacle& bar, const Track& track) {
  const bool a_deeper = track.road.sample(bar.a) <= track.road.sample(bar.b);
  const Vector end = a_deeper ? bar.a : bar.b;
  const Vector out = end - (a_deeper ? bar.b : bar.a);
  return {end, out / planar2::length(out)};
}

// Where a driver passes a bar: beyond its free end by the bar's radius and a car's width.
Vector past_bar(const Obstacle& bar, const Track& track) {
  const FreeEnd free = free_end(bar, track);
  return free.end + free.out * (bar.radius + passing_room);
}

// How far the point lies beyond the bar's free end, along the bar.
float beyond_free_end(const Obstacle& bar, const Track& track, Vector point) {
  const FreeEnd free = free_end(bar, track);
  return planar2::dot(point - free.end, free.out);
}

// Below this speed a car is at a crawl. Pressed against an obstacle at a crawl, it is pinned
// there: driving on for its aim point, which lies behind the obstacle, it would only grind along it.
constexpr float crawl_speed = 40.0f;
constexpr float touching_slack = 1.0f;

// The first obstacle the car touches and has yet to get past, if any: a bar whose free end the
// car has reached is behind it.
std::optional<std::size_t> pressed_against(const Track& track, Vector position) {
  for (std::size_t i = 0; i < track.obstacles.size(); ++i) {
    const Obstacle& obstacle = track.obstacles[i];
    if (planar2::length(position - obstacle.closest_point(position)) <= obstacle.radius + car_radius + touching_slack &&
        (obstacle.a == obstacle.b || beyond_free_end(obstacle, track, position) <= 0.0f)) {
      return i;
    }
  }
  return std::nullopt;
}

// Where a driver pinned against an obstacle makes for instead of its aim point: past the bar's
// free end, or beside a round obstacle on the side of the aim point.
Vector way_past(const Obstacle& obstacle, const Track& track, Vector position, Vector aim) {
  if (!(obstacle.a == obstacle.b)) {
    return past_bar(obstacle, track);
  }
  const Vector into = obstacle.a - position;
  const float length = planar2::length(into);
  if (!(length > 0.001f)) {
    return aim;
  }
  Vector across{-into.y / length, into.x / length};
  if (planar2::dot(across, aim - obstacle.a) < 0.0f) {
    across = across * -1.0f;
  }
  return obstacle.a + across * (obstacle.radius + passing_room);
}

// A driver swerves from an obstacle, or makes for the way round it, once it lies this far ahead.
constexpr float obstacle_lookahead = 130.0f;

// Swerves from an obstacle close ahead, the harder the closer.
float steer_round_obstacles(const Track& track, Vector position, Vector forward, float steer) {
  const Vector right{-forward.y, forward.x};
  for (const Obstacle& obstacle : track.obstacles) {
    const Vector k = obstacle.closest_point(position) - position;
    const float ahead = planar2::dot(k, forward);
    const float side = planar2::dot(k, right);
    if (ahead <= 0.0f || ahead > obstacle_lookahead || std::abs(side) >= obstacle.radius + passing_room) {
      continue;
    }
    const float urgency = 1.0f - ahead / obstacle_lookahead;
    float turn = 0.0f;
    if (obstacle.a == obstacle.b) {
      // Steer left of an obstacle on the right or dead ahead.
      turn = side >= 0.0f ? -1.0f : 1.0f;
    } else {
      // Pass a bar round its end that lies deeper inside the road.
      turn = planar2::dot(past_bar(obstacle, track) - position, right) >= 0.0f ? 1.0f : -1.0f;
    }
    steer = numbrik::clamp(steer + urgency * turn * 1.5f, -1.0f, 1.0f);
  }
  return steer;
}

// An obstacle within `obstacle_lookahead` ahead that the straight way to the aim point passes
// closer than a car's half width plus this margin is driven round.
constexpr float obstacle_margin = 4.0f;

// Where a driver makes for instead of its aim point when the straight way there runs into a bar
// ahead (its lane lies behind the bar's wall end, say): past the bar's free end. On ground where
// the car slides it cannot swerve round a round obstacle at the last moment either, so it makes
// for the side of one of those as well.
Vector clear_of_obstacles(const Track& track, Vector position, Vector forward, Vector aim, bool sliding) {
  for (const Obstacle& obstacle : track.obstacles) {
    const bool round = obstacle.a == obstacle.b;
    if (round && !sliding) {
      continue;
    }
    const float ahead = planar2::dot(obstacle.closest_point(position) - position, forward);
    if (ahead <= 0.0f || ahead > obstacle_lookahead || (!round && beyond_free_end(obstacle, track, position) > 0.0f)) {
      continue;
    }
    if (segments_distance(position, aim, obstacle.a, obstacle.b) < obstacle.radius + car_radius + obstacle_margin) {
      return way_past(obstacle, track, position, aim);
    }
  }
  return aim;
}

// A driver makes for the way past an obstacle it was pinned against until it is past it: beyond
// a bar's free end by a car's width, or with a round obstacle behind it, or well clear of it, or
// for at most this long.
constexpr float escape_time = 3.0f;
constexpr float escape_clear = 40.0f;

bool got_past(const Obstacle& obstacle, const Track& track, const Car& car) {
  const Vector position = car.position;
  if (planar2::length(position - obstacle.closest_point(position)) > obstacle.radius + escape_clear) {
    return true;
  }
  if (obstacle.a == obstacle.b) {
    return planar2::dot(obstacle.a - position, car.forward()) < 0.0f;
  }
  return beyond_free_end(obstacle, track, position) > obstacle.radius + car_radius;
}

// Counts down the time left making for the way past an obstacle, ending it once the car is past;
// a car at a crawl pressed against an obstacle starts making for the way past that one. Whether
// the driver makes for a way past an obstacle, `escape_from`.
bool watch_for_pinning(AiDriver& driver, const Track& track, const Car& car, float dt) {
  if (driver.escape_timer > 0.0f) {
    driver.escape_timer -= dt;
    if (driver.escape_from >= track.obstacles.size() || got_past(track.obstacles[driver.escape_from], track, car)) {
      driver.escape_timer = 0.0f;
    }
  }
  if (!(driver.escape_timer > 0.0f) && car.speed() < crawl_speed) {
    if (const auto pressed = pressed_against(track, car.position)) {
      driver.escape_from = *pressed;
      driver.escape_timer = escape_time;
    }
  }
  return driver.escape_timer > 0.0f;
}

}  // namespace

void AiDriver::note_trouble(Vector at) {
  for (TroubleSpot& spot : trouble_spots) {
    if (spot.times > 0 && planar2::length(at - spot.position) < same_trouble) {
      spot.times = spot.times < 255 ? spot.times + 1 : spot.times;
      return;
    }
  }
  trouble_spots[next_trouble_spot] = {at, 1};
  next_trouble_spot = (next_trouble_spot + 1) % trouble_spots.size();
}

bool AiDriver::near_repeated_trouble(Vector position) const {
  return std::ranges::any_of(trouble_spots, [&](const TroubleSpot& spot) {
    return spot.times >= 2 && planar2::length(position - spot.position) < trouble_reach;
  });
}

void AiDriver::note_place(Vector position, float dt) {
  place_clock += dt;
  if (place_clock < place_interval) {
    return;
  }
  place_clock = 0.0f;
  std::shift_right(places.begin(), places.end(), 1);
  places[0] = position;
  place_count = std::min<std::uint8_t>(place_count + 1, static_cast<std::uint8_t>(places.size()));
}

bool AiDriver::held_in_patch(std::size_t notes) const {
  if (place_count < notes) {
    return false;
  }
  for (std::size_t i = 0; i < notes; ++i) {
    for (std::size_t j = i + 1; j < notes; ++j) {
      if (length_squared(places[i] - places[j]) > patch_span * patch_span) {
        return false;
      }
    }
  }
  return true;
}

void AiDriver::update_temper(const Car& car, bool touching, float dt) {
  // Pillars and shots hurt too, but only a blow traded with another car counts.
  const bool knocked = touching && car.damage > last_damage;
  last_damage = car.damage;
  calm_timer = knocked ? 0.0f : calm_timer + dt;
  if ((knocked && charging && run_up_timer <= 0.0f) || calm_timer > restless_after) {
    calm_timer = 0.0f;
    run_up_timer = run_up_time;
    charging = true;
  }
}

const DriverStats& driver_stats(std::uint8_t difficulty) {
  if (difficulty >= driver_table.size()) {
    std::fprintf(stderr, "difficulty %u out of range\n", static_cast<unsigned>(difficulty));
    std::abort();
  }
  return driver_table[difficulty];
}

std::size_t nearest_segment(const Track& track, Vector position) {
  return nearest_segment_of(track.centerline, segment_count(track), position);
}

SegmentFinder::SegmentFinder(const Track& track)
    : line_(track.centerline), circuit_(is_circuit(track)), segments_(segment_count(track)) {
  // A short route is scanned whole; so is one with a point that is not a number, whose distances
  // prove nothing.
  const bool finite = std::ranges::all_of(line_, [](Vector p) { return std::isfinite(p.x) && std::isfinite(p.y); });
  if (segments_ < 2 * reach + 2 || !finite) {
    return;
  }
  clearance_.assign(segments_ * (reach + 1), std::numeric_limits<float>::infinity());
  const std::size_t len = line_.size();
  for (std::size_t i = 0; i < segments_; ++i) {
    for (std::size_t j = i + 1; j < segments_; ++j) {
      const std::size_t apart = steps_apart(i, j, segments_, circuit_);
      const float d = segments_distance(line_[i], line_[(i + 1) % len], line_[j], line_[(j + 1) % len]);
      for (std::size_t r = 0; r < apart && r <= reach; ++r) {
        float& at_i = clearance_[i * (reach + 1) + r];
        float& at_j = clearance_[j * (reach + 1) + r];
        at_i = std::min(at_i, d);
        at_j = std::min(at_j, d);
      }
    }
  }
}

bool SegmentFinder::made_for(const Track& track) const {
  return circuit_ == is_circuit(track) && line_ == track.centerline;
}

std::size_t SegmentFinder::nearest(Vector position, std::size_t hint) const {
  if (clearance_.empty()) {
    return nearest_segment_of(line_, segments_, position);
  }
  const std::size_t len = line_.size();
  std::size_t centre = hint < segments_ ? hint : 0;
  // When the nearest of the searched segments lies at the edge of the run, the search moves once
  // to a run around it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The run of segments searched: `reach` on either side of the centre, wrapping round a
    // circuit and cut short at the ends of an open route.
    std::size_t first = 0;
    std::size_t count = 2 * reach + 1;
    if (circuit_) {
      first = (centre + segments_ - reach) % segments_;
    } else {
      first = centre > reach ? centre - reach : 0;
      count = std::min(centre + reach, segments_ - 1) + 1 - first;
    }
    std::size_t best = first;
    std::size_t offset = 0;
    float best_distance = 0.0f;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = (first + k) % segments_;
      const float d = point_to_segment_distance(position, line_[i], line_[(i + 1) % len]);
      if (k == 0 || d < best_distance || (d == best_distance && i < best)) {
        best = i;
        offset = k;
        best_distance = d;
      }
    }
    // Every segment outside the run lies more than `beyond` segments from the best one along the
    // route: at least its distance from the nearer end of the run, on a side where the route
    // goes on past the run.
    std::size_t beyond = reach;
    if (circuit_ || first > 0) {
      beyond = std::min(beyond, offset);
    }
    if (circuit_ || first + count < segments_) {
      beyond = std::min(beyond, count - 1 - offset);
    }
    // A segment j beyond is at least clearance - best_distance from the position, by the
    // triangle inequality, so it is farther than the best one when this holds.
    if (2.0f * best_distance + finder_margin < clearance_[best * (reach + 1) + beyond]) {
      return best;
    }
    if (best == centre) {
      break;
    }
    centre = best;
  }
  return nearest_segment_of(line_, segments_, position);
}

float progress(const Track& track, Vector position, std::uint32_t laps) {
  return progress_on(track, nearest_segment(track, position), position, laps);
}

float finish_progress(const Track& track) {
  const FinishLine& finish = track.finish_line;
  return progress(track, (finish.a + finish.b) * 0.5f, 0);
}

float race_distance(const Track& track, const RacePlayer& player) {
  return race_distance(track, player, finish_progress(track));
}

float race_distance(const Track& track, const RacePlayer& player, float line_progress) {
  return race_distance(track, player, line_progress, nearest_segment(track, player.car.position));
}

float race_distance(const Track& track, const RacePlayer& player, float line_progress, std::size_t segment) {
  const bool started = player.started || !is_circuit(track);
  const std::size_t len = track.centerline.size();
  if (len <= 1) {
    return static_cast<float>(player.laps) - (started ? 0.0f : 1.0f);
  }
  const float lap = static_cast<float>(len);
  const FinishLine& finish = track.finish_line;
  const Vector centre = (finish.a + finish.b) * 0.5f;
  float into_lap = progress_on(track, segment, player.car.position, 0) - line_progress;
  if (into_lap < 0.0f) {
    into_lap += lap;
  }
  // Within a segment of the line, the nearest-segment projection and the crossing test may
  // disagree by a few px; the side of the line decides there, so that no car jumps a lap.
  const float side = planar2::dot(player.car.position - centre, finish.direction);
  if (into_lap > lap - 1.0f && side > 0.0f) {
    into_lap = 0.0f;
  } else if (into_lap < 1.0f && side < 0.0f) {
    into_lap = lap;
  }
  if (!started) {
    return into_lap - lap;
  }
  return static_cast<float>(player.laps) * lap + into_lap;
}

float rubber_band_factor(float own, float leading) {
  return numbrik::clamp(1.0f + 0.012f * (leading - own), 0.85f, 1.15f);
}

AiDriver::AiDriver(std::size_t player, std::uint8_t difficulty, float lane, const Track& track, Vector position)
    : player(player), lane(lane), difficulty(difficulty) {
  const std::size_t len = track.centerline.size();
  waypoint = len == 0 ? 0 : (nearest_segment(track, position) + 1) % len;
}

void AiDriver::drive(RacePlayer& driven, const Track& track, float band, float dt, std::optional<std::size_t> nearest) {
  Car& car = driven.car;
  const auto& line = track.centerline;
  if (car.wrecked) {
    if (!wreck_noted) {
      note_trouble(car.position);
      wreck_noted = true;
    }
    return;
  }
  wreck_noted = false;
  if (line.empty()) {
    return;
  }
  if (reverse_timer > 0.0f) {
    back_out(*this, car, dt);
    return;
  }

  const std::size_t len = line.size();
  const bool circuit = is_circuit(track);
  const auto point = [&](std::size_t k) { return circuit ? line[k % len] : line[k < len - 1 ? k : len - 1]; };
  const Vector position = car.position;

  if (planar2::length(position - point(waypoint)) > 600.0f) {
    if (!nearest) {
      nearest = nearest_segment(track, position);
    }
    waypoint = (*nearest + 1) % len;
  }

  for (std::size_t n = 0; n < len; ++n) {
    const Vector w = point(waypoint);
    const Vector s = point(waypoint + 1) - w;
    const bool passed =
        planar2::length(position - w) < 70.0f || (length_squared(s) > 0.001f && planar2::dot(position - w, s) > 0.0f);
    if (!passed) {
      break;
    }
    if (!circuit) {
      if (waypoint + 1 >= len) {
        break;
      }
      waypoint += 1;
    } else {
      waypoint = (waypoint + 1) % len;
    }
  }

  const Vector t0 = point(waypoint);
  const Vector t1 = point(waypoint + 1);
  const Vector s = t1 - t0;
  const bool careful = near_repeated_trouble(position);
  const float line_offset = careful ? 0.0f : lane;
  Vector aim = t0;
  if (length_squared(s) > 0.001f) {
    aim = t0 + Vector{-s.y, s.x} / planar2::length(s) * line_offset;
  }

  const float theta = car.angle();
  const Vector forward = car.forward();
  Vector way = clear_of_lava(track, position, forward, aim, line_offset, nearest);
  const bool escaping = watch_for_pinning(*this, track, car, dt);
  if (escaping) {
    way = way_past(track.obstacles[escape_from], track, position, way);
  } else {
    way = clear_of_obstacles(track, position, forward, way, ground_stats(driven.ground).grip < sliding_grip);
  }
  const float error = heading_error(way - position, theta);
  float steer = numbrik::clamp(2.5f * error, -1.0f, 1.0f);

  float bend = 0.0f;
  if (length_squared(t1 - aim) > 0.001f) {
    bend = 0.3f * std::abs(heading_error(t1 - aim, theta));
  }

  car.steer = steer_round_obstacles(track, position, forward, steer);

  const DriverStats& stats = driver_stats(difficulty);
  if (driven.ground == GroundType::Lava || ground_stats(driven.ground).speed < bogging_speed) {
    // Drive straight out: lava wrecks the car, and mud holds it to a crawl.
    car.throttle = 1.0f;
  } else {
    const float slow = 1.0f - (0.8f * std::abs(error) + bend) * stats.caution;
    const float throttle = band * stats.pace * (slow > 0.35f ? slow : 0.35f);
    const float most = careful ? careful_throttle : 1.0f;
    car.throttle = throttle < most ? throttle : most;
    if (escaping || car.speed() < crawl_speed) {
      // A car at a crawl has no speed to lose in a bend and turns only as fast as it goes; slowed
      // for the turn towards the way past an obstacle, it would only crawl along it.
      car.throttle = 1.0f;
    }
  }
  car.strafe = 0.0f;

  watch_for_stuck(*this, car.speed() < 15.0f && car.throttle > 0.3f, dt);
  if (reverse_timer > 0.0f) {
    note_trouble(position);  // it starts backing out here
    // Backing out of an obstacle, it turns its nose towards the way past it.
    reverse_steer = escaping ? (error >= 0.0f ? 1.0f : -1.0f) : 0.0f;
  }
}

void AiDriver::drive_derby(RacePlayer& driven, std::span<const DerbyTarget> targets, Vector centre, float radius,
                           float dt, const Track& arena) {
  // The choices, each one overruling those before it: the target's place (or its way ahead, or
  // away from it for a run-up); the way out of a patch it kept to; the middle, near the rim; the
  // way out of mud; the way round or past a pillar. Then the steering towards that aim: kept near
  // the way it slides, straight while the aim lies inside its turning circle, round pillars in
  // mud and while breaking away, round pads and mud. Last, whether it is pinned or stuck.
  Car& car = driven.car;
  if (car.wrecked) {
    return;
  }
  note_place(car.position, dt);
  if (reverse_timer > 0.0f && reverse_steer != 0.0f &&
      std::abs(heading_error(turn_towards - car.position, car.angle())) < 0.5f * pi) {
    reverse_timer = 0.0f;
  }
  if (reverse_timer > 0.0f) {
    back_out(*this, car, dt);
    if (reverse_steer != 0.0f) {
      // Pinned, it backs out as fast as it can: it turns only as fast as it goes.
      car.throttle = -1.0f;
    }
    return;
  }
  const Vector position = car.position;
  Vector aim = centre;
  const bool sliding = ground_stats(driven.ground).grip < sliding_grip;
  // Where a charging driver leads its target, the aim moves on with it.
  bool leading = false;
  if (const auto chase = nearest_target(targets, position)) {
    update_temper(car, chase->distance_squared <= touching_distance * touching_distance, dt);
    const auto ahead = sliding && run_up_timer <= 0.0f ? target_ahead(targets, car) : chase;
    if (ahead) {
      std::tie(aim, leading) = aim_at(*ahead, car, sliding, dt);
    } else {
      aim = position + way_going(car) * 300.0f;
    }
  }
  if (break_timer > 0.0f) {
    break_timer -= dt;
    if (length_squared(position - patch) > break_distance * break_distance) {
      break_timer = 0.0f;
    }
  } else if (held_in_patch(sliding ? notes_sliding : notes_on_firm_ground)) {
    // Whichever way the car is going forwards, it keeps going: on ice or in mud that is the
    // quickest way out. Else, whatever holds it may lie ahead: it makes for the middle of the
    // arena, or from near the middle, the way it faces.
    const float speed = car.speed();
    patch = position;
    place_count = 0;
    if (speed > 30.0f && planar2::dot(car.velocity, car.forward()) > 0.0f) {
      break_aim = position + car.velocity / speed * 300.0f;
    } else {
      break_aim = length_squared(position - centre) > 150.0f * 150.0f ? centre : position + car.forward() * 300.0f;
    }
    break_timer = break_time;
  }
  const bool breaking = break_timer > 0.0f;
  if (breaking) {
    aim = break_aim;
    leading = false;
  }
  // Near the rim, head back to the middle first, unless the aim already lies inwards: turning
  // for the centre then would only spoil a run-up or a charge. A car that slides is near the rim
  // where it will be `rim_foresight` s on.
  const Vector bound = sliding ? position + car.velocity * rim_foresight : position;
  const bool rim_ahead =
      planar2::length(bound - centre) > 0.8f * radius && planar2::dot(aim - position, bound - centre) > 0.0f;
  if (rim_ahead && sliding && car.speed() > 40.0f) {
    // Sliding, it could only stop and turn back, which takes seconds: it sweeps round along the
    // rim, and a little inwards.
    const Vector out = (bound - centre) / planar2::length(bound - centre);
    Vector along{-out.y, out.x};
    if (planar2::dot(along, car.velocity) < 0.0f) {
      along = along * -1.0f;
    }
    aim = position + along * 300.0f - out * 100.0f;
  } else if (rim_ahead) {
    aim = centre;
  }
  const bool in_mud = ground_stats(driven.ground).speed < bogging_speed;
  if (in_mud && !(length_squared(aim - position) < close_in_mud * close_in_mud)) {
    aim = way_out_of_mud(arena, car);
    leading = false;
  }
  // A pillar in the straight way to the aim is driven round, and pressed against one at a crawl, it
  // makes for the way past it until it is past.
  aim = clear_of_obstacles(arena, position, car.forward(), aim, true);
  if (watch_for_pinning(*this, arena, car, dt)) {
    aim = way_past(arena.obstacles[escape_from], arena, position, aim);
    leading = false;
  }
  float error = heading_error(aim - position, car.angle());
  if (sliding && car.speed() > 40.0f) {
    // The nose never points further than `max_slip` from where the car slides: a car sliding
    // across its nose loses its speed, and on such ground it takes seconds to gain it back.
    const float velocity_angle = numbrik::atan2(car.velocity.y, car.velocity.x);
    const float off_slide = heading_error(aim - position, velocity_angle);
    error = heading_error(unit(velocity_angle + numbrik::clamp(off_slide, -max_slip, max_slip)), car.angle());
  }
  float steer = numbrik::clamp(2.5f * error, -1.0f, 1.0f);
  if (!leading && inside_turning_circle(car, aim)) {
    steer = 0.0f;
  }
  if (in_mud || breaking) {
    steer = steer_round_obstacles(arena, position, car.forward(), steer);
  }
  steer = steer_clear_of_pads(car, arena.boosts, steer);
  car.steer = in_mud ? steer : steer_clear_of_mud(car, arena, aim, steer);
  car.throttle = charging || in_mud || breaking ? 1.0f : driver_stats(difficulty).pace;
  car.strafe = 0.0f;

  const bool against_wall = arena.edge_distance(position) + car_radius + touching_slack >= 0.0f ||
                            pressed_against(arena, position).has_value();
  const bool pinned = against_wall && car.speed() < crawl_speed && std::abs(error) > 0.25f * pi;
  reverse_steer = 0.0f;
  if (pinned) {
    stuck_timer += dt;
    if (stuck_timer > pinned_patience) {
      stuck_timer = 0.0f;
      reverse_timer = pinned_back_out_time;
      reverse_steer = error >= 0.0f ? 1.0f : -1.0f;
      turn_towards = aim;
    }
  } else {
    watch_for_stuck(*this, car.speed() < 15.0f, dt);
  }
}

std::pair<Vector, bool> AiDriver::aim_at(const Chase& chase, const Car& car, bool sliding, float dt) {
  if (run_up_timer > 0.0f) {
    run_up_timer -= dt;
    if (chase.distance_squared > run_up_distance * run_up_distance) {
      run_up_timer = 0.0f;
    }
    return {car.position + (car.position - chase.target.position), false};
  }
  if (!charging) {
    return {chase.target.position, false};
  }
  // A target coming at the driver is met head on: leading it would turn a full blow into a
  // glancing one. On slippery ground the car slides wide of a target met head on, so it leads.
  const Vector ahead = chase.target.position - car.position;
  if (!sliding && planar2::dot(chase.target.velocity, ahead) < 0.0f) {
    return {chase.target.position, false};
  }
  const float lead = std::min(std::sqrt(chase.distance_squared) / std::max(car.speed(), 50.0f), max_lead);
  return {chase.target.position + chase.target.velocity * lead, true};
}

}  // namespace rallox_logic
