/*
 * Looks up how a car type is drawn and builds car-local outlines; rect works out its corners and
 * passes them to polygon.
 */
#include "look/car_look.hpp"

namespace rallox::game {

using plenvas::Float2;
using rallox_logic::CarVariant;

const CarLook& car_look(CarVariant variant) {
  const auto index = static_cast<std::size_t>(variant);
  return car_looks[index < car_looks.size() ? index : 0];
}

LocalShape LocalShape::rect(Float2 corner, Float2 size) {
  const float x0 = corner[0];
  const float y0 = corner[1];
  return polygon({{x0, y0}, {x0 + size[0], y0}, {x0 + size[0], y0 + size[1]}, {x0, y0 + size[1]}});
}

LocalShape LocalShape::polygon(std::initializer_list<Float2> points) {
  LocalShape shape;
  for (const Float2& point : points) {
    // Points past the fifth are dropped, so count never exceeds the array that points() spans.
    if (shape.count == shape.corners.size()) break;
    shape.corners[shape.count++] = point;
  }
  return shape;
}

}  // namespace rallox::game
