#pragma once

// The flat top-down picture of a car type in the menus: the race view's car (same sizes, colours
// and main shapes) seen straight from above, with a few touches of its own per type. It is drawn
// around the origin in car units under the canvas's current transform, nose towards +x; the
// caller places, turns and scales it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/geometry.hpp"
#include "rallox_logic/car.hpp"

#include "look/car_look.hpp"

namespace rallox::game::ui::car_picture {

// One piece of the picture, filled (or, for an outline, stroked) in its own colour.
struct Piece {
  enum class Shape : std::uint8_t { Rect = 0, Rounded = 1, Polygon = 2, Outline = 3 };

  Shape shape = Shape::Rect;
  plenvas::Float2 corner{};  // Rect, Rounded, Outline
  plenvas::Float2 size{};
  float radius = 0.0f;  // Rounded, Outline
  LocalShape polygon;   // Polygon
  plenvas::Color color;
};

// The body pieces, then the windshield (not on the Glass and the Truck), then the wheels.
struct Pieces {
  std::array<Piece, 12> list{};
  std::size_t count = 0;

  std::span<const Piece> pieces() const { return {list.data(), count}; }
  void add(const Piece& piece);
};

// The pieces of a car type in drawing order; a value outside the six types gives the Racer.
Pieces pieces_of(rallox_logic::CarVariant variant);

// The width of the Glass's outline.
inline constexpr float outline_width = 1.5f;

template <class R>
void render_car_body(plenvas::Canvas<R>& canvas, rallox_logic::CarVariant variant);

}  // namespace rallox::game::ui::car_picture
