#pragma once

// Geometry shared by the solid bodies of the race view: drawing order by distance and the side
// faces of an extruded outline that the camera can see.

#include <cstddef>
#include <span>
#include <vector>

#include <planar2/vector.hpp>

#include "rallox/game/rendering/shapes.hpp"

namespace rallox::game::rendering {

// The indices of the positions, the farthest from the eye first. Equal distances keep index
// order; distances compare by the total order of floats, so a NaN cannot break the sort.
std::vector<std::size_t> far_to_near(std::span<const planar2::Vector> positions, planar2::Vector eye);

// The side faces, from the ground to `height`, of a closed outline on the ground that face the
// eye, in outline order: (a, 0), (b, 0), (b, height), (a, height) for the edge from a to b. The
// outline may run either way round; a face seen exactly edge-on is left out.
std::vector<Quad3> visible_sides(std::span<const planar2::Vector> outline, planar2::Vector eye, float height);

}  // namespace rallox::game::rendering
