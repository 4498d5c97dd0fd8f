#include "rallox_logic/track_shape.hpp"

#include <cmath>

namespace rallox_logic {

using planar2::Vector;

namespace {

// Comparisons written out so that NaN behaves the same everywhere in the simulation:
// larger(a, b) gives b only when a < b, smaller(a, b) gives b only when b < a.
float larger(float a, float b) { return a < b ? b : a; }
float smaller(float a, float b) { return b < a ? b : a; }
float clamped(float value, float min, float max) { return value < min ? min : smaller(value, max); }

float capsule_distance(const TaperedCapsule& capsule, Vector q) {
  const Vector d = capsule.b - capsule.a;
  const float length = planar2::length(d);
  float t = 0.0f;
  if (!(length < 0.0001f)) {
    t = clamped(planar2::dot(q - capsule.a, d) / length / length, 0.0f, 1.0f);
  }
  const float radius = capsule.radius_a + (capsule.radius_b - capsule.radius_a) * t;
  return planar2::length(q - (capsule.a + d * t)) - radius;
}

float rectangle_distance(const OrientedRectangle& rectangle, Vector q) {
  const Vector d = rectangle.b - rectangle.a;
  const float length = planar2::length(d);
  const Vector offset = q - rectangle.a;
  float along = 0.0f;
  float across = 0.0f;
  float half = 0.0f;
  if (length < 0.0001f) {
    across = planar2::length(offset);
  } else {
    along = planar2::dot(offset, d) / length;
    across = (offset.x * d.y - offset.y * d.x) / length;
    half = length / 2.0f;
  }
  const float ex = std::abs(along - half) - half;
  const float ey = std::abs(across) - rectangle.half_width;
  return smaller(larger(ex, ey), 0.0f) + std::hypot(larger(ex, 0.0f), larger(ey, 0.0f));
}

float disc_distance(const Disc& disc, Vector q) {
  return planar2::length(q - disc.centre) - disc.radius;
}

Bounds grown_box(Vector p, Vector q, float r) {
  return {smaller(p.x, q.x) - r - 256.0f, smaller(p.y, q.y) - r - 256.0f,
          larger(p.x, q.x) + r + 256.0f, larger(p.y, q.y) + r + 256.0f};
}

std::uint8_t shade_of(std::size_t column, std::size_t row) {
  return static_cast<std::uint8_t>((column / 2 + row / 2) % 2);
}

}  // namespace

float Shape::distance(Vector point) const {
  struct Visitor {
    Vector q;
    float operator()(const TaperedCapsule& s) const { return capsule_distance(s, q); }
    float operator()(const OrientedRectangle& s) const { return rectangle_distance(s, q); }
    float operator()(const Disc& s) const { return disc_distance(s, q); }
  };
  return std::visit(Visitor{point}, geometry);
}

Bounds Shape::stamp_bounds() const {
  struct Visitor {
    Bounds operator()(const TaperedCapsule& s) const {
      return grown_box(s.a, s.b, larger(s.radius_a, s.radius_b));
    }
    Bounds operator()(const OrientedRectangle& s) const { return grown_box(s.a, s.b, s.half_width); }
    Bounds operator()(const Disc& s) const { return grown_box(s.centre, s.centre, s.radius); }
  };
  return std::visit(Visitor{}, geometry);
}

void stamp(Field& field, const Shape& shape) {
  // The per-shape parts of the distance (axis and its length) are worked out once instead of at
  // every grid point; each point still runs the same operations in the same order.
  struct Visitor {
    Field& field;
    Bounds bounds;
    void operator()(const TaperedCapsule& s) const {
      const Vector d = s.b - s.a;
      const float length = planar2::length(d);
      const bool degenerate = length < 0.0001f;
      const float taper = s.radius_b - s.radius_a;
      field.stamp(bounds, [&](Vector q) {
        float t = 0.0f;
        if (!degenerate) {
          t = clamped(planar2::dot(q - s.a, d) / length / length, 0.0f, 1.0f);
        }
        const float radius = s.radius_a + taper * t;
        return planar2::length(q - (s.a + d * t)) - radius;
      });
    }
    void operator()(const OrientedRectangle& s) const {
      field.stamp(bounds, [&](Vector q) { return rectangle_distance(s, q); });
    }
    void operator()(const Disc& s) const {
      field.stamp(bounds, [&](Vector q) { return disc_distance(s, q); });
    }
  };
  std::visit(Visitor{field, shape.stamp_bounds()}, shape.geometry);
}

std::vector<MeshChunk> build_mesh(const Field& road,
                                  const std::vector<std::pair<GroundType, Field>>& surfaces,
                                  std::size_t columns, std::size_t rows) {
  std::vector<MeshChunk> chunks;
  const std::size_t block = mesh_chunk_cells;
  for (std::size_t r0 = 0; r0 < rows; r0 += block) {
    for (std::size_t c0 = 0; c0 < columns; c0 += block) {
      MeshChunk chunk;
      const std::size_t r_end = r0 + block < rows ? r0 + block : rows;
      const std::size_t c_end = c0 + block < columns ? c0 + block : columns;
      for (std::size_t r = r0; r < r_end; ++r) {
        for (std::size_t c = c0; c < c_end; ++c) {
          const std::uint8_t shade = shade_of(c, r);
          road.trace_cell(
              c, r,
              [&](std::vector<Vector>&& polygon) {
                chunk.polygons.push_back({std::move(polygon), shade, GroundType::Road});
              },
              [&](const Segment& edge) { chunk.edges.push_back(edge); });
          for (const auto& [ground, field] : surfaces) {
            field.trace_cell(
                c, r,
                [&](std::vector<Vector>&& polygon) {
                  chunk.polygons.push_back({std::move(polygon), shade, ground});
                },
                [](const Segment&) {});
          }
        }
      }
      if (chunk.polygons.empty()) {
        continue;
      }
      const float cell = road.cell;
      chunk.bounds = {static_cast<float>(c0) * cell, static_cast<float>(r0) * cell,
                      static_cast<float>(c0 + block) * cell, static_cast<float>(r0 + block) * cell};
      chunks.push_back(std::move(chunk));
    }
  }
  return chunks;
}

}  // namespace rallox_logic
