#pragma once

// The car drawing table that the race view, its car effects and the menu's car picture share: the
// size and colour of each car type as drawn, and the car-local polygons the pictures are made of.
//
// Car-local frame: x forward along the car's heading, y to its right.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "plenvas/geometry.hpp"
#include "rallox_logic/car.hpp"

#include "look/colors.hpp"

namespace rallox::game {

// One car type as drawn: length L and width W in world units and its base colour.
struct CarLook {
  float length;
  float width;
  rendering::Rgb color;

  float half_length() const { return length / 2.0f; }
  float half_width() const { return width / 2.0f; }
};

// Indexed by CarVariant.
inline constexpr std::array<CarLook, rallox_logic::car_variant_count> car_looks{{
    {16.0f, 7.0f, {220, 30, 30}},    // Racer
    {11.0f, 9.0f, {30, 180, 30}},    // Buggy
    {15.0f, 6.5f, {180, 50, 220}},   // Drifter
    {14.0f, 10.0f, {60, 80, 140}},   // Tank
    {14.0f, 6.0f, {180, 220, 240}},  // Glass
    {18.0f, 11.0f, {200, 160, 50}},  // Truck
}};

// A value outside the six car types is drawn as a Racer.
const CarLook& car_look(rallox_logic::CarVariant variant);

// The shade of the roof and the second details, and the darker side walls.
inline constexpr float shade_factor = 0.8f;
inline constexpr float wall_factor = 0.6f;

// A closed car-local polygon of up to five corners; a rectangle runs (x0, y0), (x0 + w, y0),
// (x0 + w, y0 + h), (x0, y0 + h).
struct LocalShape {
  std::array<plenvas::Float2, 5> corners{};
  std::size_t count = 0;

  static LocalShape rect(plenvas::Float2 corner, plenvas::Float2 size);
  static LocalShape polygon(std::initializer_list<plenvas::Float2> points);

  std::span<const plenvas::Float2> points() const { return {corners.data(), count}; }
};

}  // namespace rallox::game
