#pragma once

// The cup: four rounds on courses three apart, some of them in the rain, won on points.

#include "rallox_profile/options.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rallox::game {

inline constexpr std::size_t cup_rounds = 4;

// Points by finishing position, from first; later places get none.
inline constexpr std::array<std::uint32_t, 8> cup_points_by_place{10, 7, 5, 4, 3, 2, 1, 0};

struct Championship {
  std::vector<std::size_t> tracks;    // the course of each round
  std::vector<bool> rain;             // per round: rained on
  std::vector<std::uint32_t> points;  // per car of the race, seats first; sized when the cup began
  std::size_t round = 0;              // the current round, from 0
  bool awarded = false;               // the current round's points were added
  rallox_profile::Weather weather = rallox_profile::Weather::Day;  // the weather chosen before the cup

  // A cup starting on `first_course` for `cars` cars, its rain rounds drawn from `seed`.
  static Championship begin(std::size_t first_course, std::size_t cars, std::uint64_t seed,
                            rallox_profile::Weather weather);

  bool rains_this_round() const { return round < rain.size() && rain[round]; }

  // Adds each car's points for its place in `standings` (car indices in race order), once per
  // round: a second call for the same round adds nothing.
  void award(std::span<const std::size_t> standings);
};

// Which of `rounds` rounds are rained on: xorshift64 (shifts 13, 7, 17) from `seed`, a round
// raining when the generator's value is divisible by 3. The generator sticks at a seed of 0.
std::vector<bool> rain_rounds(std::uint64_t seed, std::size_t rounds);

// A seed for a new cup: the game clock's bits hashed with fresh randomness, made odd so that it is
// never 0.
std::uint64_t cup_seed(float clock);

}  // namespace rallox::game
