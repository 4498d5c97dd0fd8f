/*
 * Turns the obstacles near the viewed car into 3D paths and paints them in two passes: flat
 * shadows on the ground, then the bodies. Each pass filters the obstacles through the same sight
 * test, so a body and its shadow come and go together. The bodies are first gathered by kind into
 * shared layers, then filled layer by layer, and what covers what follows from the order of those
 * fills.
 */
#include "race/view/obstacles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "basis/saturate.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "race/view/draw.hpp"

namespace rallox::game::rendering::obstacles {

using rallox_logic::Obstacle;
using rallox_logic::ObstacleKind;

// Neighbouring faces compute their shared corners from the same index, so they meet exactly; the
// last face ends at a full turn and meets the first up to rounding. Each face spans 360 / 14,
// about 25.7 degrees.
void cylinder(plenvas::Path3& path, planar2::Vector centre, std::array<float, 2> radii, std::array<float, 2> heights) {
  const auto [r0, r1] = radii;
  const auto [z0, z1] = heights;
  const auto ring_point = [&](std::size_t i, float radius, float z) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(cylinder_faces);
    return plenvas::Float3{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), z};
  };
  for (std::size_t i = 0; i < cylinder_faces; ++i) {
    add_solid_quad(
        path, {ring_point(i, r0, z0), ring_point(i + 1, r0, z0), ring_point(i + 1, r1, z1), ring_point(i, r1, z1)});
  }
}

// The corners run round the rectangle, so consecutive ones share an edge. With a (0, 0), b (10, 0)
// and radius 2 they are (-2, 2), (12, 2), (12, -2) and (-2, -2).
std::array<planar2::Vector, 4> barrier_footprint(const Obstacle& obstacle) {
  const planar2::Vector axis = obstacle.b - obstacle.a;
  // The lower bound keeps a barrier whose ends coincide from dividing by zero and spreading NaN
  // into the path.
  const planar2::Vector u = axis / std::max(planar2::length(axis), 0.001f);
  const planar2::Vector n{-u.y, u.x};
  const float r = obstacle.radius;
  return {obstacle.a - u * r + n * r, obstacle.b + u * r + n * r, obstacle.b + u * r - n * r,
          obstacle.a - u * r - n * r};
}

std::array<planar2::Vector, 4> barrier_box(const Obstacle& obstacle, plenvas::Path3& sides, float height) {
  const std::array<planar2::Vector, 4> corners = barrier_footprint(obstacle);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const planar2::Vector p = corners[i];
    const planar2::Vector q = corners[(i + 1) % corners.size()];
    add_solid_quad(sides, {{{p.x, p.y, 0.0f}, {q.x, q.y, 0.0f}, {q.x, q.y, height}, {p.x, p.y, height}}});
  }
  return corners;
}

float pillar_height(float radius) { return std::clamp(2.0f * radius, 16.0f, 48.0f); }

// A length of 60 gives ceil(2.5) = 3 pieces. The minimum of one matters to add_barrier, which
// divides by this count.
std::size_t barrier_pieces(const Obstacle& obstacle) {
  const float length = planar2::length(obstacle.b - obstacle.a);
  return std::max(basis::saturating_cast<std::size_t>(std::ceil(length / 24.0f)), std::size_t{1});
}

// Adding the obstacle's own radius keeps one whose centre line is outside the circle but whose
// edge reaches in; mere touching does not count.
bool in_view(const Obstacle& obstacle, const Sight& sight) {
  return planar2::length(obstacle.closest_point(sight.target) - sight.target) < sight.radius + obstacle.radius;
}

namespace {

void add_footprint(plenvas::Path3& path, const std::array<planar2::Vector, 4>& corners, float z) {
  add_quad(path, {{{corners[0].x, corners[0].y, z},
                   {corners[1].x, corners[1].y, z},
                   {corners[2].x, corners[2].y, z},
                   {corners[3].x, corners[3].y, z}}});
}

plenvas::Float3 lifted(planar2::Vector point, float z) { return {point.x, point.y, z}; }

void add_pillar(Layers& layers, const Obstacle& pillar) {
  const float h = pillar_height(pillar.radius);
  cylinder(layers.pillars.sides, pillar.a, {pillar.radius, pillar.radius}, {0.0f, h});
  add_flat_circle(layers.pillars.caps, lifted(pillar.a, h), pillar.radius);
}

// With radius 5 the cone is 15 high and narrows to 1 at the top, on a base plate of radius 6.5.
// The stripe is a short tapered band that shows because it is filled after the sides.
void add_cone(Layers& layers, const Obstacle& cone) {
  const float r = cone.radius;
  cylinder(layers.cones.sides, cone.a, {r, 0.2f * r}, {0.0f, 3.0f * r});
  cylinder(layers.cone_stripes, cone.a, {0.62f * r, 0.48f * r}, {1.2f * r, 1.65f * r});
  add_flat_circle(layers.cones.caps, lifted(cone.a, 0.5f), 1.3f * r);
}

// Three tyres, each 4.4 high at a spacing of 5, leave gaps of 0.6 that make the stack readable.
// The hole lies 0.1 above the cap.
void add_tire_stack(Layers& layers, const Obstacle& stack) {
  const float r = stack.radius;
  for (const float bottom : {0.0f, 5.0f, 10.0f}) {
    cylinder(layers.tires.sides, stack.a, {r, r}, {bottom, bottom + 4.4f});
  }
  add_flat_circle(layers.tires.caps, lifted(stack.a, 15.0f), r);
  add_flat_circle(layers.tire_holes, lifted(stack.a, 15.1f), 0.45f * r);
}

void add_barrier(Layers& layers, const Obstacle& barrier) {
  add_footprint(layers.barriers.caps, barrier_box(barrier, layers.barriers.sides, 12.0f), 12.0f);
  const std::size_t pieces = barrier_pieces(barrier);
  const planar2::Vector axis = barrier.b - barrier.a;
  const float m = static_cast<float>(pieces);
  // Even pieces get a stripe, slightly wider and higher than the cap. The footprint also extends
  // each piece by its radius: a barrier 60 long with radius 4 has stripes from -4.2 to 24.2 and
  // from 35.8 to 64.2 along its axis.
  for (std::size_t k = 0; k < pieces; k += 2) {
    Obstacle piece = barrier;
    piece.a = barrier.a + axis * (static_cast<float>(k) / m);
    piece.b = barrier.a + axis * (static_cast<float>(k + 1) / m);
    piece.radius = barrier.radius + 0.2f;
    add_footprint(layers.barrier_stripes, barrier_footprint(piece), 12.1f);
  }
}

}  // namespace

// Shadows are shifted by (2, 3) and a little larger than the obstacle, so a rim shows beside it.
// The sight test uses the unshifted obstacle, as build_layers does.
plenvas::Path3 shadows(std::span<const Obstacle> obstacles, const Sight& sight) {
  plenvas::Path3 path;
  for (const Obstacle& obstacle : obstacles) {
    if (!in_view(obstacle, sight)) continue;
    if (obstacle.kind == ObstacleKind::Barrier) {
      Obstacle moved = obstacle;
      moved.a += planar2::Vector{2.0f, 3.0f};
      moved.b += planar2::Vector{2.0f, 3.0f};
      moved.radius = obstacle.radius + 1.0f;
      add_footprint(path, barrier_footprint(moved), 0.0f);
    } else {
      add_flat_circle(path, {obstacle.a.x + 2.0f, obstacle.a.y + 3.0f, 0.0f}, obstacle.radius + 2.0f);
    }
  }
  return path;
}

Layers build_layers(std::span<const Obstacle> obstacles, const Sight& sight) {
  Layers layers;
  for (const Obstacle& obstacle : obstacles) {
    if (!in_view(obstacle, sight)) continue;
    switch (obstacle.kind) {
      case ObstacleKind::Pillar:
        add_pillar(layers, obstacle);
        break;
      case ObstacleKind::Cone:
        add_cone(layers, obstacle);
        break;
      case ObstacleKind::Tires:
        add_tire_stack(layers, obstacle);
        break;
      case ObstacleKind::Barrier:
        add_barrier(layers, obstacle);
        break;
    }
  }
  return layers;
}

template <class R>
void draw_obstacle_shadows(plenvas::Canvas<R>& canvas, std::span<const Obstacle> obstacles, const Sight& sight) {
  fill(canvas, shadows(obstacles, sight), rgba(0, 0, 0, 60), sight.projection);
}

// Cone plates go first, so that every other layer may cover them. Within a kind, the caps follow
// the sides and their strokes, hiding the walls and lines behind the top; holes and stripes come
// last because they lie on what was just filled.
template <class R>
void render_obstacles(plenvas::Canvas<R>& canvas, std::span<const Obstacle> obstacles, const Sight& sight) {
  const Layers layers = build_layers(obstacles, sight);
  const ScreenProjection& projection = sight.projection;
  fill(canvas, layers.cones.caps, rgba(230, 110, 20, 200), projection);
  fill(canvas, layers.pillars.sides, rgba(150, 40, 30, 230), projection);
  stroke(canvas, layers.pillars.sides, rgba(200, 80, 60, 100), 0.5f, projection);
  fill(canvas, layers.pillars.caps, rgba(170, 160, 150, 240), projection);
  fill(canvas, layers.tires.sides, rgba(28, 28, 32, 245), projection);
  stroke(canvas, layers.tires.sides, rgba(90, 90, 100, 160), 0.6f, projection);
  fill(canvas, layers.tires.caps, rgba(45, 45, 50, 250), projection);
  fill(canvas, layers.tire_holes, rgba(10, 10, 12), projection);
  fill(canvas, layers.barriers.sides, rgba(200, 200, 205, 240), projection);
  fill(canvas, layers.barriers.caps, rgba(235, 235, 240, 250), projection);
  fill(canvas, layers.barrier_stripes, rgba(200, 30, 30, 250), projection);
  fill(canvas, layers.cones.sides, rgba(255, 120, 20, 250), projection);
  fill(canvas, layers.cone_stripes, rgba(250, 250, 250, 250), projection);
}

// The template bodies are in this source file, so a further canvas type needs its own
// instantiation here to link.
template void draw_obstacle_shadows(GameCanvas&, std::span<const Obstacle>, const Sight&);
template void draw_obstacle_shadows(RecordingCanvas&, std::span<const Obstacle>, const Sight&);
template void draw_obstacle_shadows(plenvas::CanvasPart&, std::span<const Obstacle>, const Sight&);
template void render_obstacles(GameCanvas&, std::span<const Obstacle>, const Sight&);
template void render_obstacles(RecordingCanvas&, std::span<const Obstacle>, const Sight&);
template void render_obstacles(plenvas::CanvasPart&, std::span<const Obstacle>, const Sight&);

}  // namespace rallox::game::rendering::obstacles
