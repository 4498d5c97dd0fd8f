#pragma once

// The obstacles of the race view: pillars, cones, tyre stacks and barriers. They are not sorted
// by distance; each kind collects its side faces and caps in one layer for the frame, and the
// layers are drawn in a fixed order, thirteen draws whatever their number.

#include <array>
#include <cstddef>
#include <span>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/path/path.hpp"
#include "rallox_logic/track.hpp"

#include "race/view/camera.hpp"

namespace rallox::game::rendering::obstacles {

// The side faces and the caps of one obstacle kind.
struct Layer {
  plenvas::Path3 sides;
  plenvas::Path3 caps;
};

struct Layers {
  Layer pillars;
  Layer tires;
  Layer barriers;
  Layer cones;  // the caps are the cones' base plates
  plenvas::Path3 tire_holes;
  plenvas::Path3 barrier_stripes;
  plenvas::Path3 cone_stripes;
};

inline constexpr std::size_t cylinder_faces = 14;

// Appends the 14 side faces of a (possibly tapered) cylinder from radius r0 at height z0 to r1
// at z1, each a solid quad, no caps.
void cylinder(plenvas::Path3& path, planar2::Vector centre, std::array<float, 2> radii, std::array<float, 2> heights);

// The four footprint corners of the capsule's bounding box, along its axis and across it.
std::array<planar2::Vector, 4> barrier_footprint(const rallox_logic::Obstacle& obstacle);

// The footprint, with its four side faces from the ground to `height` appended to `sides` as
// solid quads.
std::array<planar2::Vector, 4> barrier_box(const rallox_logic::Obstacle& obstacle, plenvas::Path3& sides, float height);

// A pillar is twice as high as its radius, at least 16 and at most 48.
float pillar_height(float radius);

// The pieces a barrier is cut into for its stripes, one every 24 pixels, at least one; every
// other piece, from the a end, carries a red stripe.
std::size_t barrier_pieces(const rallox_logic::Obstacle& obstacle);

// Whether the obstacle's axis comes nearer than R + r to the viewed car.
bool in_view(const rallox_logic::Obstacle& obstacle, const Sight& sight);

plenvas::Path3 shadows(std::span<const rallox_logic::Obstacle> obstacles, const Sight& sight);

Layers build_layers(std::span<const rallox_logic::Obstacle> obstacles, const Sight& sight);

template <class R>
void draw_obstacle_shadows(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::Obstacle> obstacles,
                           const Sight& sight);

template <class R>
void render_obstacles(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::Obstacle> obstacles,
                      const Sight& sight);

}  // namespace rallox::game::rendering::obstacles
