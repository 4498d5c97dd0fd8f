/*
 * Keeps the skid marks as one list, oldest first. Each step appends a pair per sliding or braking
 * car, fades the whole list, then trims it, so new marks already fade once in the step that adds
 * them.
 */
#include "race/simulation.hpp"

#include "numbrik/float_functions.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace rallox::game::simulation {
namespace {

using rallox_logic::GroundType;
using rallox_logic::RacePlayer;

// Rubber only shows on the hard surfaces.
bool marks_show_on(GroundType ground) {
  return ground == GroundType::Road || ground == GroundType::Slippery || ground == GroundType::SpeedFloor;
}

void add_marks_of(std::vector<TireMark>& marks, const RacePlayer& player) {
  const rallox_logic::Car& car = player.car;
  if (car.wrecked || !marks_show_on(player.ground)) return;
  const planar2::Vector right = car.right();
  // Speed across the car: the velocity projected on its right-hand vector, either way.
  const float sideways = std::abs(car.velocity.x * right.x + car.velocity.y * right.y);
  const bool braking = car.speed() > 10.0f && car.throttle < -0.3f;
  // Written as a negation so that a NaN slide leaves no mark.
  if (!(sideways > 30.0f) && !braking) return;

  // A slide of 45 gives 0.75, so alpha 0.3; braking as well caps at 1, so 0.4.
  float alpha = std::min(sideways / 60.0f, 1.0f);
  if (braking) alpha = std::min(alpha + 0.5f, 1.0f);
  alpha = alpha * 0.4f;
  const float half_width = half_track_width[static_cast<std::size_t>(car.variant)];
  marks.push_back({car.position.x - right.x * half_width, car.position.y - right.y * half_width, alpha});
  marks.push_back({car.position.x + right.x * half_width, car.position.y + right.y * half_width, alpha});
}

}  // namespace

void update_tire_marks(std::vector<TireMark>& marks, std::span<const RacePlayer> players, float step, std::size_t cap) {
  for (const RacePlayer& player : players) add_marks_of(marks, player);

  // Exponential, so the fade over a second doesn't depend on the step length.
  const float fade = 1.0f - numbrik::exp2(-0.02f * step);
  for (TireMark& mark : marks) mark.alpha = mark.alpha - fade * mark.alpha;
  std::erase_if(marks, [](const TireMark& mark) { return !(mark.alpha > 0.01f); });

  // The front holds the oldest marks.
  if (marks.size() > cap) marks.erase(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(marks.size() - cap));
}

}  // namespace rallox::game::simulation
