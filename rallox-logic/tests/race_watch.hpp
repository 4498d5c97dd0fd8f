#pragma once

// Watches a whole race of computer drivers as a player would: who finished, how long any car sat
// still, went without gaining ground or kept to one small patch of the course, whether a car began
// its race anywhere but on free, drivable ground, when the race ended, and a digest of everything
// that happened, so that two versions of the drivers can be compared race by race.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "basis/hash.hpp"

#include "rallox_logic/race_session.hpp"

namespace rallox_logic::testing {

// A car below this speed that is neither wrecked nor finished is stuck.
inline constexpr float stuck_speed = 15.0f;

// A car that keeps within this many px of one point is held there, however much it moves: a car
// that backs out of a wall and drives into it again, over and over, is held as surely as one that
// stands still.
inline constexpr float hold_radius = 80.0f;
// Longer than this within `hold_radius` of one point, a car is stuck there.
inline constexpr float hold_limit = 5.0f;

struct Circle {
  planar2::Vector centre;
  float radius = 0.0f;
};

// The smallest circle that holds every point (none: radius 0 at the origin), by the randomised
// incremental construction. The points are visited in a fixed pseudo-random order, since a car's
// path in time order is the slowest order for it; the arithmetic is in double, as the circle
// through three nearly collinear points is ill-conditioned.
inline Circle enclosing_circle(std::span<const planar2::Vector> path) {
  struct Point {
    double x, y;
  };
  struct Disc {
    Point c;
    double r;
    bool holds(Point p) const {
      const double dx = p.x - c.x, dy = p.y - c.y;
      return dx * dx + dy * dy <= r * r * (1.0 + 1e-12) + 1e-9;
    }
  };
  std::vector<Point> points;
  points.reserve(path.size());
  for (const planar2::Vector v : path) {
    points.push_back({v.x, v.y});
  }
  std::uint64_t lcg = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = points.size(); i > 1; --i) {
    lcg = lcg * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(points[i - 1], points[(lcg >> 33) % i]);
  }
  const auto diameter = [](Point a, Point b) {
    return Disc{{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}, std::hypot(a.x - b.x, a.y - b.y) / 2.0};
  };
  const auto through = [&](Point a, Point b, Point c) {
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double d = 2.0 * (bx * cy - by * cx);
    if (std::abs(d) < 1e-12) {
      // Collinear: the two points farthest apart span the circle.
      const Disc discs[] = {diameter(a, b), diameter(a, c), diameter(b, c)};
      return *std::ranges::max_element(discs, {}, &Disc::r);
    }
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const Point centre{a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
    return Disc{centre, std::hypot(a.x - centre.x, a.y - centre.y)};
  };
  Disc disc{{0.0, 0.0}, 0.0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0 && disc.holds(points[i])) {
      continue;
    }
    disc = {points[i], 0.0};
    for (std::size_t j = 0; j < i; ++j) {
      if (disc.holds(points[j])) {
        continue;
      }
      disc = diameter(points[i], points[j]);
      for (std::size_t k = 0; k < j; ++k) {
        if (!disc.holds(points[k])) {
          disc = through(points[i], points[j], points[k]);
        }
      }
    }
  }
  return {{static_cast<float>(disc.c.x), static_cast<float>(disc.c.y)}, static_cast<float>(disc.r)};
}

// The circle of `hold_radius` about some point that holds the whole path, if there is one. The
// path's bounding box settles most paths without the smallest circle.
inline std::optional<planar2::Vector> holding_centre(std::span<const planar2::Vector> path) {
  planar2::Vector low = path.front();
  planar2::Vector high = path.front();
  for (const planar2::Vector v : path) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y)};
  }
  const planar2::Vector span = high - low;
  if (span.x > 2.0f * hold_radius || span.y > 2.0f * hold_radius) {
    return std::nullopt;
  }
  if (planar2::dot(span, span) <= 4.0f * hold_radius * hold_radius) {
    return (low + high) * 0.5f;
  }
  const Circle circle = enclosing_circle(path);
  return circle.radius <= hold_radius ? std::optional(circle.centre) : std::nullopt;
}

// How long a car has kept within `hold_radius` of one point: fed the car's position once a step,
// it gives the number of steps since the earliest position from which every position up to now
// fits in a circle of that radius. Exact from `exact_from` steps (2 s) on; a shorter hold may be
// given as up to that long. Each step costs little while the car drives on.
class HoldWatch {
 public:
  static constexpr std::size_t exact_from = 120;

  void reset() {
    path_.clear();
    held_ = false;
  }

  std::size_t add(planar2::Vector position) {
    path_.push_back(position);
    constexpr float radius_squared = hold_radius * hold_radius;
    if (held_ && length_squared(position - centre_) <= radius_squared) {
      return path_.size() - 1;
    }
    held_ = false;
    // A position farther than the circle's diameter from this one cannot share a circle with
    // it now or later, nor can anything before it.
    std::size_t first = path_.size() - 1;
    while (first > 0 && length_squared(path_[first - 1] - position) <= 4.0f * radius_squared) {
      --first;
    }
    forget_before(first);
    if (path_.size() <= exact_from) {
      return path_.size() - 1;
    }
    // A circle that fails keeps failing as the path grows: whatever lies before the latest
    // failing start is forgotten.
    const auto fits_from = [&](std::size_t start) { return holding_centre(std::span(path_).subspan(start)); };
    if (const auto centre = fits_from(0)) {
      centre_ = *centre;
      held_ = true;
      return path_.size() - 1;
    }
    std::size_t failing = 0;
    std::size_t fitting = path_.size() - exact_from;
    if (!fits_from(fitting)) {
      forget_before(fitting + 1);
      return path_.size() - 1;
    }
    while (fitting - failing > 1) {
      const std::size_t middle = failing + (fitting - failing) / 2;
      (fits_from(middle) ? fitting : failing) = middle;
    }
    forget_before(fitting);
    centre_ = *fits_from(0);
    held_ = true;
    return path_.size() - 1;
  }

  // Where the car is held: the centre of the circle, once the hold is exact.
  planar2::Vector centre() const { return held_ ? centre_ : path_.empty() ? planar2::Vector{} : path_.back(); }

 private:
  static float length_squared(planar2::Vector v) { return planar2::dot(v, v); }
  void forget_before(std::size_t index) {
    path_.erase(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  std::vector<planar2::Vector> path_;
  planar2::Vector centre_{};
  bool held_ = false;
};

// What a car had about it in one step: a car that is not wrecked touching it, or one within
// ramming range; a wreck, a pillar or the road's edge touching it; ground that holds a car to a
// crawl (mud, off the road); ground where it slides (ice, slippery ground, water).
enum class Nearby : std::uint8_t { TouchingCar, CarInRange, Wreck, Pillar, Rim, Mud, Slippery };
inline constexpr std::size_t nearby_count = 7;
using Surroundings = std::array<bool, nearby_count>;

// A car touches another when their centres are this close; a pillar or the road's edge when it
// is this close to it.
inline constexpr float touch_slack = 2.0f;
// Cars are 14 px across and bounce apart after every blow: two cars fighting in one place touch
// for a moment and come back for the next blow from a few car lengths off. Another car this close
// (centre to centre) is within ramming range.
inline constexpr float ramming_range = 50.0f;

// What kept a car within `hold_radius` of one point, judged by the share of the hold's steps
// each thing was about the car: another car, when one was within ramming range for at least half
// of them (a fight); else the car was alone, and held by the wreck, pillar or edge it touched the
// most, if for a fifth of them, else by the mud it stood in or the ground it slid on, for at least
// half of them, else by nothing but its own driving.
enum class HoldCause : std::uint8_t { WithCar, Wreck, Pillar, Rim, Mud, Slide, Open };
inline constexpr std::size_t hold_cause_count = 7;

inline std::string_view hold_cause_name(HoldCause cause) {
  constexpr std::array<std::string_view, hold_cause_count> names{
      "with another car", "alone against a wreck", "alone at a pillar", "alone at the rim",
      "alone in mud",     "alone sliding",         "alone in the open"};
  return names[static_cast<std::size_t>(cause)];
}

inline HoldCause hold_cause(const std::array<float, nearby_count>& shares) {
  const auto share = [&](Nearby n) { return shares[static_cast<std::size_t>(n)]; };
  if (share(Nearby::CarInRange) >= 0.5f) {
    return HoldCause::WithCar;
  }
  constexpr std::array<std::pair<Nearby, HoldCause>, 3> touched{
      {{Nearby::Wreck, HoldCause::Wreck}, {Nearby::Pillar, HoldCause::Pillar}, {Nearby::Rim, HoldCause::Rim}}};
  const auto most = std::ranges::max_element(touched, {}, [&](const auto& t) { return share(t.first); });
  if (share(most->first) >= 0.2f) {
    return most->second;
  }
  if (share(Nearby::Mud) >= 0.5f) {
    return HoldCause::Mud;
  }
  if (share(Nearby::Slippery) >= 0.5f) {
    return HoldCause::Slide;
  }
  return HoldCause::Open;
}

// Derby: a car fighting another may keep to one place for longer than a car alone, since
// shoving is what a derby is about; but two cars locked in one place for longer than this are
// stuck there as surely.
inline constexpr float fight_hold_limit = 8.0f;

// The limit of a derby hold of that cause.
inline float hold_limit_of(HoldCause cause) { return cause == HoldCause::WithCar ? fight_hold_limit : hold_limit; }

// One stretch of time in which a car kept within `hold_radius` of one point, at its longest.
struct Hold {
  std::size_t player = 0;
  float seconds = 0.0f;
  planar2::Vector centre{};
  // Seconds from the start signal to the end of the hold.
  float ended = 0.0f;
  HoldCause cause = HoldCause::Open;
  // The share of the hold's steps each thing was about the car.
  std::array<float, nearby_count> shares{};
};

struct RaceWatch {
  std::size_t cars = 0;
  std::size_t finishers = 0;
  // Cars that completed at least one lap or finished.
  std::size_t lapped = 0;
  // Cars that neither completed a lap nor came half a lap's way (on an open course: half the
  // route) by the end.
  std::size_t fell_short = 0;
  // Cars wrecked for good at the end (permanent damage).
  std::size_t out = 0;
  // Race: cars that neither finished, nor were out for good, nor were still racing when the race
  // ended by its rules (the finish countdown, or every car finished or out).
  std::size_t short_of_laps = 0;
  // Cars whose start was not on free, drivable ground (`blocked_start`).
  std::size_t blocked_starts = 0;
  // The longest time any car was stuck in a row, which car and where it ended.
  float longest_stuck = 0.0f;
  std::size_t stuck_player = 0;
  planar2::Vector stuck_at{};
  // The longest time any car, neither wrecked nor finished, kept within `hold_radius` of one
  // point (exact from one second on), which car, around which point, and when it let go.
  float longest_hold = 0.0f;
  std::size_t hold_player = 0;
  planar2::Vector hold_at{};
  float hold_ended = 0.0f;
  // Derby: the longest hold of a car alone and of a car with another, and every hold longer
  // than `hold_limit` s, at its longest, in the order they ended.
  Hold longest_alone;
  Hold longest_with_car;
  std::vector<Hold> long_holds;
  // Race: the longest time any car drove without gaining ground along the course, and where.
  float longest_without_gain = 0.0f;
  planar2::Vector gainless_at{};
  // The most wrecks of any one car.
  std::size_t most_wrecks = 0;
  // Seconds from the start signal to the end of the race, or to the cap.
  float race_time = 0.0f;
  bool over = false;
  // Of every event and of every car's final state.
  std::uint64_t digest = basis::fnv1a64_offset_basis;
};

inline bool overlaps_obstacle(const Track& track, planar2::Vector position) {
  return std::ranges::any_of(track.obstacles, [&](const Obstacle& obstacle) {
    return planar2::length(position - obstacle.closest_point(position)) < obstacle.radius + car_radius;
  });
}

// Whether a car starting here would not stand on free, drivable ground: touching an obstacle,
// on lava or in water, or not with its whole body on the road.
inline bool blocked_start(const Track& track, planar2::Vector position) {
  const GroundType ground = track.ground_at(position);
  return overlaps_obstacle(track, position) || ground == GroundType::Lava || ground == GroundType::Water ||
         ground == GroundType::OffRoad || !(track.edge_distance(position) + car_radius <= 0.0f);
}

class RaceDigest {
 public:
  template <class T>
  void add(const T& value) {
    const auto bytes = std::bit_cast<std::array<char, sizeof(T)>>(value);
    state_ = basis::fnv1a64_continue(state_, std::string_view(bytes.data(), bytes.size()));
  }
  void add(const RaceEvent& event) {
    add(event.kind);
    add(event.value);
    add(event.player);
    add(event.other);
  }
  void add(const RacePlayer& player) {
    const Car& car = player.car;
    add(car.position);
    add(car.velocity);
    add(car.orientation);
    add(car.damage);
    add(car.wrecked);
    add(player.laps);
    add(player.race_time);
    add(player.finished);
    for (const float lap : player.lap_times) {
      add(lap);
    }
  }
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = basis::fnv1a64_offset_basis;
};

inline Surroundings surroundings(const RaceState& state, std::size_t index) {
  const Car& car = state.players[index].car;
  const Track& track = state.track;
  Surroundings found{};
  const auto set = [&](Nearby n) { found[static_cast<std::size_t>(n)] = true; };
  for (std::size_t j = 0; j < state.players.size(); ++j) {
    const Car& other = state.players[j].car;
    const float apart = planar2::length(other.position - car.position);
    const bool touching = apart <= 2.0f * car_radius + touch_slack;
    if (j == index) {
      continue;
    }
    if (other.wrecked) {
      if (touching) {
        set(Nearby::Wreck);
      }
    } else if (apart <= ramming_range) {
      set(Nearby::CarInRange);
      if (touching) {
        set(Nearby::TouchingCar);
      }
    }
  }
  if (std::ranges::any_of(track.obstacles, [&](const Obstacle& obstacle) {
        return planar2::length(car.position - obstacle.closest_point(car.position)) <=
               obstacle.radius + car_radius + touch_slack;
      })) {
    set(Nearby::Pillar);
  }
  if (track.edge_distance(car.position) + car_radius + touch_slack >= 0.0f) {
    set(Nearby::Rim);
  }
  const GroundStats& ground = ground_stats(track.ground_at(car.position));
  if (ground.speed < 0.5f) {
    set(Nearby::Mud);
  }
  if (ground.grip < 5.0f) {
    set(Nearby::Slippery);
  }
  return found;
}

// How many steps of a car's path each thing was about it, counted up from the path's start, so
// that the count over any stretch up to now is a difference.
class NearbyTally {
 public:
  void reset() { counts_.assign(1, {}); }
  void add(const Surroundings& found) {
    auto next = counts_.back();
    for (std::size_t n = 0; n < nearby_count; ++n) {
      next[n] += found[n] ? 1 : 0;
    }
    counts_.push_back(next);
  }
  // The share of the last `steps` steps each thing was about the car.
  std::array<float, nearby_count> shares_of_last(std::size_t steps) const {
    steps = std::min(steps, counts_.size() - 1);
    const auto& now = counts_.back();
    const auto& then = counts_[counts_.size() - 1 - steps];
    std::array<float, nearby_count> shares{};
    for (std::size_t n = 0; n < nearby_count && steps > 0; ++n) {
      shares[n] = static_cast<float>(now[n] - then[n]) / static_cast<float>(steps);
    }
    return shares;
  }

 private:
  std::vector<std::array<std::uint32_t, nearby_count>> counts_{1};
};

// What one car has been doing, step by step.
struct CarRecord {
  float stuck = 0.0f;
  float without_gain = 0.0f;
  float best_distance = 0.0f;
  bool wrecked = false;
  std::size_t wrecks = 0;
  HoldWatch hold;
  NearbyTally tally;
  // Derby: the hold longer than `hold_limit` s going on now, at its longest so far.
  std::optional<Hold> long_hold;
};

// Runs the race from its countdown until it is over or `time_cap` seconds after the start. With
// a `stand_in` difficulty the setup's first human car is driven by a computer driver of that
// difficulty at an even band, so that the other drivers race against a human as in the game.
inline RaceWatch watch_race(const RaceSetup& setup, float time_cap,
                            std::optional<std::uint8_t> stand_in = std::nullopt) {
  auto [session, state] = RaceSession::create(setup);
  RaceWatch watch;
  watch.cars = state.players.size();
  for (const RacePlayer& player : state.players) {
    watch.blocked_starts += blocked_start(state.track, player.car.position) ? 1 : 0;
  }
  std::optional<AiDriver> human;
  if (stand_in && !setup.cars.empty()) {
    human.emplace(0, *stand_in, 0.0f, state.track, state.players[0].car.position);
  }

  RaceDigest digest;
  std::vector<CarRecord> records(state.players.size());
  const float line = finish_progress(state.track);
  const SegmentFinder route(state.track);
  std::vector<std::size_t> hints(state.players.size());
  const auto distance_of = [&](std::size_t i) {
    hints[i] = route.nearest(state.players[i].car.position, hints[i]);
    return race_distance(state.track, state.players[i], line, hints[i]);
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].best_distance = distance_of(i);
  }
  while (session.phase == RacePhase::Countdown) {
    session.tick(state, game_step);
  }
  const auto tick_cap = static_cast<std::uint32_t>(time_cap / game_step);
  while (session.phase == RacePhase::Racing && session.ticks < tick_cap) {
    if (human) {
      human->drive(state.players[0], state.track, 1.0f, game_step);
    }
    for (const RaceEvent& event : session.tick(state, game_step)) {
      digest.add(event);
    }
    for (std::size_t i = 0; i < state.players.size(); ++i) {
      const RacePlayer& player = state.players[i];
      CarRecord& record = records[i];
      // The last car standing in a derby has won it: it has finished as surely as a racer over
      // the line.
      const bool driving = !player.car.wrecked && !player.finished && !(setup.derby && state.finish_timer);
      const bool was_wrecked = record.wrecked;
      record.wrecks += player.car.wrecked && !was_wrecked ? 1 : 0;
      record.wrecked = player.car.wrecked;
      record.stuck = driving && player.car.speed() < stuck_speed ? record.stuck + game_step : 0.0f;
      if (record.stuck > watch.longest_stuck) {
        watch.longest_stuck = record.stuck;
        watch.stuck_player = i;
        watch.stuck_at = player.car.position;
      }
      const float now = static_cast<float>(session.ticks) * game_step;
      bool holding_long = false;
      if (driving) {
        const std::size_t held_steps = record.hold.add(player.car.position);
        const float held = static_cast<float>(held_steps) * game_step;
        if (held > watch.longest_hold) {
          watch.longest_hold = held;
          watch.hold_player = i;
          watch.hold_at = record.hold.centre();
          watch.hold_ended = now;
        }
        if (setup.derby) {
          record.tally.add(surroundings(state, i));
          const auto shares = record.tally.shares_of_last(held_steps);
          const Hold hold{i, held, record.hold.centre(), now, hold_cause(shares), shares};
          Hold& longest = hold.cause == HoldCause::WithCar ? watch.longest_with_car : watch.longest_alone;
          if (held > longest.seconds) {
            longest = hold;
          }
          holding_long = held > hold_limit;
          if (holding_long && (!record.long_hold || held >= record.long_hold->seconds)) {
            record.long_hold = hold;
          }
        }
      } else {
        record.hold.reset();
        record.tally.reset();
      }
      if (record.long_hold && holding_long) {
        record.long_hold->ended = now;
      } else if (record.long_hold) {
        watch.long_holds.push_back(*record.long_hold);
        record.long_hold.reset();
      }
      if (setup.derby) {
        continue;
      }
      // A respawn puts the car back behind the line: it gains ground again from there.
      const float distance = distance_of(i);
      if (!driving || was_wrecked || distance > record.best_distance) {
        record.without_gain = 0.0f;
        record.best_distance = distance;
      } else {
        record.without_gain += game_step;
      }
      if (record.without_gain > watch.longest_without_gain) {
        watch.longest_without_gain = record.without_gain;
        watch.gainless_at = player.car.position;
      }
    }
  }
  watch.over = session.phase == RacePhase::Over;
  watch.race_time = static_cast<float>(session.ticks) * game_step;

  for (CarRecord& record : records) {
    if (record.long_hold) {
      watch.long_holds.push_back(*record.long_hold);
    }
  }
  const float half_lap = 0.5f * static_cast<float>(state.track.centerline.size());
  for (std::size_t i = 0; i < state.players.size(); ++i) {
    const RacePlayer& player = state.players[i];
    digest.add(player);
    const bool lapped = player.finished || !player.lap_times.empty();
    watch.finishers += player.finished ? 1 : 0;
    watch.lapped += lapped ? 1 : 0;
    watch.fell_short += !setup.derby && !lapped && race_distance(state.track, player) < half_lap ? 1 : 0;
    const bool out_for_good = player.car.wrecked && setup.damage_mode == damage_permanent;
    watch.out += out_for_good ? 1 : 0;
    watch.short_of_laps += !setup.derby && !player.finished && !out_for_good && !state.race_over ? 1 : 0;
    watch.most_wrecks = std::max(watch.most_wrecks, records[i].wrecks);
  }
  watch.digest = digest.value();
  return watch;
}

// What the sweep holds every race to. A course race: every car starts on free, drivable ground;
// the race ends by its rules, every car having finished, gone out for good or been racing on when
// it ended; no car drives for `gain_limit` s without gaining ground along the course, nor keeps
// within `hold_radius` px of one point for more than `hold_limit` s unless wrecked or finished.
// A derby: every car starts on free, drivable ground; the derby ends within `derby_limit` s; no
// car keeps within `hold_radius` px of one point for more than `hold_limit` s alone, nor for more
// than `fight_hold_limit` s with another car, unless wrecked or the derby is won.
inline constexpr float gain_limit = 10.0f;
inline constexpr float derby_limit = 180.0f;

// The faults of one watched race, each a line a person can act on; none for a sound race.
inline std::vector<std::string> faults(const RaceWatch& watch, bool derby) {
  std::vector<std::string> found;
  if (watch.blocked_starts > 0) {
    found.push_back(fmt::format("{} cars started off free, drivable ground", watch.blocked_starts));
  }
  if (derby) {
    if (!watch.over || watch.race_time > derby_limit) {
      found.push_back(fmt::format("the derby ran {:.1f} s{}", watch.race_time, watch.over ? "" : " without ending"));
    }
    for (const Hold& hold : {watch.longest_alone, watch.longest_with_car}) {
      if (hold.seconds > hold_limit_of(hold.cause)) {
        found.push_back(fmt::format("car {} kept within {:.0f} px of [{:.0f}, {:.0f}] {} for {:.1f} s, until {:.1f} s",
                                    hold.player, hold_radius, hold.centre.x, hold.centre.y, hold_cause_name(hold.cause),
                                    hold.seconds, hold.ended));
      }
    }
    return found;
  }
  if (!watch.over) {
    found.push_back(fmt::format("the race did not end within {:.0f} s", watch.race_time));
  }
  if (watch.short_of_laps > 0) {
    found.push_back(fmt::format("{} cars neither finished nor were racing on at the end", watch.short_of_laps));
  }
  if (watch.longest_hold > hold_limit) {
    found.push_back(fmt::format("car {} kept within {:.0f} px of [{:.0f}, {:.0f}] for {:.1f} s, until {:.1f} s",
                                watch.hold_player, hold_radius, watch.hold_at.x, watch.hold_at.y, watch.longest_hold,
                                watch.hold_ended));
  }
  if (watch.longest_without_gain > gain_limit) {
    found.push_back(fmt::format("a car gained no ground for {:.1f} s at [{:.0f}, {:.0f}]", watch.longest_without_gain,
                                watch.gainless_at.x, watch.gainless_at.y));
  }
  return found;
}

}  // namespace rallox_logic::testing
