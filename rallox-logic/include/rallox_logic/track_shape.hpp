#pragma once

// The simple shapes from which courses are drawn into distance fields, and the cutting of a
// track's finished fields into polygon meshes for the race view.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/field.hpp"
#include "rallox_logic/ground_type.hpp"

namespace rallox_logic {

// Round ends; the radius changes linearly from radius_a at a to radius_b at b.
struct TaperedCapsule {
  planar2::Vector a;
  planar2::Vector b;
  float radius_a = 0.0f;
  float radius_b = 0.0f;
};

// Runs exactly from a to b along its axis (no end caps), half_width to each side.
struct OrientedRectangle {
  float half_width = 0.0f;
  planar2::Vector a;
  planar2::Vector b;
};

struct Disc {
  float radius = 0.0f;
  planar2::Vector centre;
};

// A track shape; the variant index is the shape's tag (0 capsule, 1 rectangle, 2 disc).
struct Shape {
  std::variant<TaperedCapsule, OrientedRectangle, Disc> geometry;

  Shape(TaperedCapsule capsule) : geometry(capsule) {}
  Shape(OrientedRectangle rectangle) : geometry(rectangle) {}
  Shape(Disc disc) : geometry(disc) {}

  // Signed distance in px, negative inside.
  float distance(planar2::Vector point) const;

  // The box to stamp: the shape's points grown by its radius and by 256 px, so that it holds
  // every grid point where a track field can still be lowered.
  Bounds stamp_bounds() const;
};

// Merges the shape's region into the field as a union.
void stamp(Field& field, const Shape& shape);

struct MeshPolygon {
  std::vector<planar2::Vector> points;
  // Tile chequer of the cell: ((column / 2) + (row / 2)) % 2, so each 32 px tile has one shade.
  std::uint8_t shade = 0;
  GroundType ground = GroundType::Road;
};

// The polygons of one block of 16 x 16 grid cells.
struct MeshChunk {
  std::vector<MeshPolygon> polygons;
  // The road's outline inside the block; surface outlines are not kept.
  std::vector<Segment> edges;
  // The full block in px, even where the grid ends inside it.
  Bounds bounds;
};

inline constexpr std::size_t mesh_chunk_cells = 16;

// Cuts the road and surface fields into chunks of polygons, block row by block row, left to
// right; blocks without any polygon are dropped. `columns` and `rows` count grid cells (one less
// than the fields' width and height).
std::vector<MeshChunk> build_mesh(const Field& road, const std::vector<std::pair<GroundType, Field>>& surfaces,
                                  std::size_t columns, std::size_t rows);

}  // namespace rallox_logic
