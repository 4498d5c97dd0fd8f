/*
 * Turns each server snapshot into the players that the race renderer reads, matching cars to
 * players by their place in the list. A player's car is replaced whole; what carries over between
 * calls is the list of skid marks and, taken from the old car, the respawn countdown. Calls to
 * apply therefore act as the clock: the countdown and the fading advance once per snapshot and not
 * by measured time.
 */
#include "online/scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "numbrik/float_functions.hpp"

namespace rallox::online::scene {

namespace {

using planar2::Vector;
using rallox_logic::CarVariant;
using rallox_logic::GroundType;

// Half the width of each car type, in car-variant order; the two wheel tracks of a skid lie this
// far to either side of the car's centre.
constexpr std::array<float, 6> half_widths{3.5f, 4.5f, 3.25f, 5.0f, 3.0f, 5.5f};

// Sideways speed above which a car leaves marks, and the speed at which they are darkest.
constexpr float skid_threshold = 30.0f;
constexpr float skid_full = 60.0f;
constexpr float skid_alpha = 0.4f;

// A number above 5 is shown as a Racer, which keeps the variant a valid index into half_widths.
CarVariant shown_variant(std::uint8_t car) { return car <= 5 ? static_cast<CarVariant>(car) : CarVariant::Racer; }

bool leaves_marks(GroundType ground) {
  return ground == GroundType::Road || ground == GroundType::Slippery || ground == GroundType::SpeedFloor;
}

}  // namespace

OnlineScene::OnlineScene(std::size_t course)
    : track(rallox_logic::Track::generate(
          static_cast<rallox_logic::TrackVariant>(course < rallox_logic::track_variant_count ? course : 0))) {}

void OnlineScene::apply(std::span<const rallox_protocol::CarState> cars) {
  if (players.size() > cars.size()) {
    players.resize(cars.size());
  }
  drivers.clear();

  for (std::size_t j = 0; j < cars.size(); ++j) {
    const rallox_protocol::CarState& state = cars[j];
    drivers.push_back(state.driver);
    const CarVariant variant = shown_variant(state.car);
    const Vector position{state.x, state.y};
    if (j >= players.size()) {
      players.emplace_back(position, state.angle, variant);
    }
    rallox_logic::RacePlayer& player = players[j];
    const GroundType ground = track.ground_at(position);

    // Both are read before the car is replaced below, because the countdown continues from the
    // previous snapshot.
    const bool was_wrecked = player.car.wrecked;
    const float previous_respawn = player.car.respawn_timer;

    rallox_logic::Car car(position, state.angle, variant);
    car.velocity = Vector{state.velocity[0], state.velocity[1]};
    car.damage = state.damage;
    car.wrecked = state.wrecked;
    car.drift_timer = state.drift;
    car.boost_timer = state.boosting ? shown_boost_time : 0.0f;
    if (!state.wrecked) {
      car.respawn_timer = 0.0f;
    } else if (!was_wrecked) {
      car.respawn_timer = wreck_respawn_time;
    } else {
      // The server sends a snapshot per frame of 1/60 s.
      const float left = previous_respawn - 1.0f / 60.0f;
      // A wreck starts at 1.5, shows about 1.483 on the next snapshot and reaches zero after about
      // 90, where it stays while the server still reports the wreck.
      car.respawn_timer = left > 0.0f ? left : 0.0f;
    }

    player.car = car;
    player.laps = state.laps;
    player.lap_time = state.lap_time;
    player.race_time = state.race_time;
    player.finished = state.finished;
    player.ground = ground;
  }

  for (const rallox_logic::RacePlayer& player : players) {
    const rallox_logic::Car& car = player.car;
    if (car.wrecked || !leaves_marks(player.ground)) {
      continue;
    }
    const Vector right = car.right();
    const float sideways = std::fabs(planar2::dot(car.velocity, right));
    // The negated comparison also skips a sideways speed that is NaN.
    if (!(sideways > skid_threshold)) {
      continue;
    }
    // A sideways speed of 45 gives 45 / 60 * 0.4 = 0.3; from 60 upwards the result stays at 0.4.
    const float alpha = std::min(sideways / skid_full, 1.0f) * skid_alpha;
    const float half_width = half_widths[static_cast<std::size_t>(car.variant)];
    const Vector left_track = car.position - right * half_width;
    const Vector right_track = car.position + right * half_width;
    marks.push_back(OnlineMark{left_track.x, left_track.y, alpha});
    marks.push_back(OnlineMark{right_track.x, right_track.y, alpha});
  }

  // Marks fade per applied snapshot: an alpha halves after 3000 of them.
  const float fade = numbrik::exp2(-1.0f / 3000.0f);
  // Marks added above fade in this call too. One that starts at 0.4 takes about 16000 snapshots to
  // sink to 0.01.
  for (OnlineMark& mark : marks) {
    mark.alpha = mark.alpha * fade;
  }
  std::erase_if(marks, [](const OnlineMark& mark) { return !(mark.alpha > mark_alpha_floor); });
}

}  // namespace rallox::online::scene
