#include "rallox_logic/track_shape.hpp"

#include <cmath>

#include <numbrik/clamp.hpp>

namespace rallox_logic {

using planar2::Vector;

namespace {

// Comparisons written out so that NaN behaves the same everywhere in the simulation:
// larger(a, b) gives b only when a < b, smaller(a, b) gives b only when b < a.
float larger(float a, float b) { return a < b ? b : a; }
float smaller(float a, float b) { return b < a ? b : a; }

float capsule_distance(const TaperedCapsule& capsule, Vector q) {
  const Vector d = capsule.b - capsule.a;
  const float length = planar2::length(d);
  float t = 0.0f;
  if (!(length < 0.0001f)) {
    t = numbrik::clamp(planar2::dot(q - capsule.a, d) / length / length, 0.0f, 1.0f);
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
  const float outside_x = larger(ex, 0.0f);
  const float outside_y = larger(ey, 0.0f);
  // hypot(±0, y) is |y| exactly, so the library call is needed only beyond a corner.
  float beyond = 0.0f;
  if (ex <= 0.0f) {
    beyond = std::abs(outside_y);
  } else if (ey <= 0.0f) {
    beyond = std::abs(outside_x);
  } else {
    beyond = std::hypot(outside_x, outside_y);
  }
  return smaller(larger(ex, ey), 0.0f) + beyond;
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
          t = numbrik::clamp(planar2::dot(q - s.a, d) / length / length, 0.0f, 1.0f);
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

namespace {

// The columns of the cells in one row that have a corner below zero; empty when first > last.
struct CellSpan {
  std::size_t first = 1;
  std::size_t last = 0;
};

// For each cell row of a field, the span of cells that `trace_cell` can cut anything from: a
// cell yields pieces only when one of its four corners is below zero, so the cells left and right
// of the span are skipped without changing the mesh.
std::vector<CellSpan> cell_spans(const Field& field, std::size_t columns, std::size_t rows) {
  std::vector<CellSpan> spans(rows);
  if (field.outside < 0.0f) {
    // Every point off the stored values is below zero: no cell can be ruled out.
    for (CellSpan& span : spans) {
      span = {0, columns == 0 ? 0 : columns - 1};
    }
    if (columns == 0) {
      spans.assign(rows, CellSpan{});
    }
    return spans;
  }
  const std::size_t width = field.width;
  const std::size_t stored = field.values.size();
  // The first and last column of a negative point in a grid row; first > last when there is none.
  const auto point_span = [&](std::size_t row) {
    CellSpan span;
    if (width == 0 || row >= field.height) {
      return span;
    }
    const std::size_t begin = row * width;
    if (begin >= stored) {
      return span;
    }
    const std::size_t end = begin + width <= stored ? begin + width : stored;
    const float* values = field.values.data();
    const std::size_t i = first_below_zero(values, begin, end);
    if (i == end) {
      return span;
    }
    const std::size_t j = last_below_zero(values, i, end);
    return CellSpan{i - begin, j - begin};
  };
  CellSpan below = point_span(0);
  for (std::size_t r = 0; r < rows; ++r) {
    const CellSpan above = below;
    below = point_span(r + 1);
    const bool has_above = above.first <= above.last;
    const bool has_below = below.first <= below.last;
    if (!has_above && !has_below) {
      continue;
    }
    std::size_t lo = has_above ? above.first : below.first;
    std::size_t hi = has_above ? above.last : below.last;
    if (has_above && has_below) {
      lo = below.first < lo ? below.first : lo;
      hi = below.last > hi ? below.last : hi;
    }
    // Point column p is a corner of cells p - 1 and p.
    lo = lo == 0 ? 0 : lo - 1;
    if (columns == 0 || lo > columns - 1) {
      continue;
    }
    hi = hi < columns - 1 ? hi : columns - 1;
    spans[r] = {lo, hi};
  }
  return spans;
}

}  // namespace

std::vector<MeshChunk> build_mesh(const Field& road,
                                  const std::vector<std::pair<GroundType, Field>>& surfaces,
                                  std::size_t columns, std::size_t rows) {
  std::vector<MeshChunk> chunks;
  std::vector<std::vector<CellSpan>> spans;
  spans.reserve(surfaces.size() + 1);
  spans.push_back(cell_spans(road, columns, rows));
  for (const auto& surface : surfaces) {
    spans.push_back(cell_spans(surface.second, columns, rows));
  }
  std::vector<CellSpan> row_spans(spans.size());
  const std::size_t block = mesh_chunk_cells;
  for (std::size_t r0 = 0; r0 < rows; r0 += block) {
    for (std::size_t c0 = 0; c0 < columns; c0 += block) {
      MeshChunk chunk;
      const std::size_t r_end = r0 + block < rows ? r0 + block : rows;
      const std::size_t c_end = c0 + block < columns ? c0 + block : columns;
      for (std::size_t r = r0; r < r_end; ++r) {
        // Each field's span cut to the block, and the cells any of them reaches.
        std::size_t lo = c_end;
        std::size_t hi = c0;
        for (std::size_t f = 0; f < spans.size(); ++f) {
          CellSpan span = spans[f][r];
          span.first = span.first > c0 ? span.first : c0;
          span.last = span.last + 1 < c_end ? span.last + 1 : c_end;  // one past the end
          row_spans[f] = span;
          if (span.first < span.last) {
            lo = span.first < lo ? span.first : lo;
            hi = span.last > hi ? span.last : hi;
          }
        }
        for (std::size_t c = lo; c < hi; ++c) {
          const std::uint8_t shade = shade_of(c, r);
          if (c >= row_spans[0].first && c < row_spans[0].last) {
            road.trace_cell(
                c, r,
                [&](std::vector<Vector>&& polygon) {
                  chunk.polygons.push_back({std::move(polygon), shade, GroundType::Road});
                },
                [&](const Segment& edge) { chunk.edges.push_back(edge); });
          }
          for (std::size_t f = 0; f < surfaces.size(); ++f) {
            if (c < row_spans[f + 1].first || c >= row_spans[f + 1].last) {
              continue;
            }
            const GroundType ground = surfaces[f].first;
            surfaces[f].second.trace_cell(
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
