/*
 * Sets up a championship and scores its rounds. Courses and rain are fixed when the cup begins,
 * and the rain depends on nothing but the seed, so the same seed gives the same wet rounds.
 */
#include "race/cup.hpp"

#include "basis/hash.hpp"

#include <bit>
#include <cstring>
#include <random>
#include <string_view>

namespace rallox::game {

Championship Championship::begin(std::size_t first_course, std::size_t cars, std::uint64_t seed,
                                 rallox_profile::Weather weather) {
  Championship cup;
  // Steps of three wrap at 12: starting from course 10, the sequence runs 10, 1, 4, 7.
  for (std::size_t i = 0; i < cup_rounds; ++i) cup.tracks.push_back((first_course + 3 * i) % 12);
  cup.rain = rain_rounds(seed, cup_rounds);
  cup.points.assign(cars, 0);
  cup.weather = weather;
  return cup;
}

void Championship::award(std::span<const std::size_t> standings) {
  // The flag makes repeated calls for the same round harmless.
  if (awarded) return;
  for (std::size_t place = 0; place < standings.size() && place < cup_points_by_place.size(); ++place) {
    const std::size_t car = standings[place];
    if (car < points.size()) points[car] += cup_points_by_place[place];
  }
  awarded = true;
}

std::vector<bool> rain_rounds(std::uint64_t seed, std::size_t rounds) {
  std::vector<bool> rain;
  std::uint64_t x = seed;
  for (std::size_t i = 0; i < rounds; ++i) {
    // A zero would stay zero through these shifts and make every round wet, which is why cup_seed
    // sets the lowest bit.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    rain.push_back(x % 3 == 0);
  }
  return rain;
}

std::uint64_t cup_seed(float clock) {
  std::random_device fresh;
  const std::uint64_t key = (std::uint64_t{fresh()} << 32) | fresh();
  const std::uint32_t clock_bits = std::bit_cast<std::uint32_t>(clock);
  char bytes[sizeof key + sizeof clock_bits];
  std::memcpy(bytes, &key, sizeof key);
  std::memcpy(bytes + sizeof key, &clock_bits, sizeof clock_bits);
  return basis::siphash13(std::string_view(bytes, sizeof bytes)) | 1u;
}

}  // namespace rallox::game
