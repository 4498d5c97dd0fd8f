#pragma once

// Geometry shared by the solid bodies of the race view: drawing order by distance and the side
// faces of an extruded outline that the camera can see.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "planar2/vector.hpp"

#include "race/view/shapes.hpp"

namespace rallox::game::rendering {

// The indices of the positions, the farthest from the eye first. Equal distances keep index
// order; distances compare by the total order of floats, so a NaN cannot break the sort.
std::vector<std::size_t> far_to_near(std::span<const planar2::Vector> positions, planar2::Vector eye);

// The side faces, from the ground to `height`, of a closed outline on the ground that face the
// eye, in outline order: (a, 0), (b, 0), (b, height), (a, height) for the edge from a to b. The
// outline may run either way round; a face seen exactly edge-on is left out.
std::vector<Quad3> visible_sides(std::span<const planar2::Vector> outline, planar2::Vector eye, float height);

// Each face that `visible_sides` lists, in its order, handed to `face` instead of listed.
template <class Face>
void for_each_visible_side(std::span<const planar2::Vector> outline, planar2::Vector eye, float height, Face&& face);

namespace body_detail {
float twice_signed_area(std::span<const planar2::Vector> outline);
}  // namespace body_detail

template <class Face>
void for_each_visible_side(std::span<const planar2::Vector> outline, planar2::Vector eye, float height, Face&& face) {
  // The sign bit decides, so −0 turns the normals round just as a negative area does.
  const float side = std::signbit(0.5f * body_detail::twice_signed_area(outline)) ? -1.0f : 1.0f;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const planar2::Vector a = outline[i];
    const planar2::Vector b = outline[(i + 1) % outline.size()];
    const planar2::Vector outward = planar2::Vector{b.y - a.y, -(b.x - a.x)} * side;
    const planar2::Vector middle = (a + b) * 0.5f;
    if (planar2::dot(eye - middle, outward) > 0.0f) {
      face(Quad3{{{a.x, a.y, 0.0f}, {b.x, b.y, 0.0f}, {b.x, b.y, height}, {a.x, a.y, height}}});
    }
  }
}

}  // namespace rallox::game::rendering
