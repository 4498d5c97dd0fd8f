#pragma once

// Building blocks of the race view's 3D paths.

#include <array>

#include "plenvas/path/path.hpp"

namespace rallox::game::rendering {

// Ends the current contour.
void close_contour(plenvas::Path3& path);

// Ends the current contour and marks it solid: the canvas winds it counter-clockwise on screen
// whichever way it projects. Batched faces of one body need this, as a face seen from behind
// projects with the opposite winding and would cancel an overlapping front face under the
// non-zero rule, leaving a see-through band.
void close_solid_contour(plenvas::Path3& path);

using Quad3 = std::array<plenvas::Float3, 4>;

void add_quad(plenvas::Path3& path, const Quad3& quad);
void add_solid_quad(plenvas::Path3& path, const Quad3& quad);

// A circle lying flat at the centre's height.
void add_flat_circle(plenvas::Path3& path, plenvas::Float3 centre, float radius);

}  // namespace rallox::game::rendering
