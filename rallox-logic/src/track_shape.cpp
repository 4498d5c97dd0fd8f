#include "rallox_logic/track_shape.hpp"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numbrik/clamp.hpp"
#include "plane_math.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

// Written out so that NaN behaves the same everywhere in the simulation: smaller(a, b) gives b
// only when b < a (larger() is its mirror).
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

float disc_distance(const Disc& disc, Vector q) { return planar2::length(q - disc.centre) - disc.radius; }

Bounds grown_box(Vector p, Vector q, float r) {
  return {smaller(p.x, q.x) - r - 256.0f, smaller(p.y, q.y) - r - 256.0f, larger(p.x, q.x) + r + 256.0f,
          larger(p.y, q.y) + r + 256.0f};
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
    Bounds operator()(const TaperedCapsule& s) const { return grown_box(s.a, s.b, larger(s.radius_a, s.radius_b)); }
    Bounds operator()(const OrientedRectangle& s) const { return grown_box(s.a, s.b, s.half_width); }
    Bounds operator()(const Disc& s) const { return grown_box(s.centre, s.centre, s.radius); }
  };
  return std::visit(Visitor{}, geometry);
}

namespace {

// Stamping works out a shape's distance at every grid point of its box, which is most of the
// time it takes to build a course. Where SSE2 is there (always on x86-64), four points of a row
// go through each instruction; every lane runs the operations of the point-by-point distance in
// the same order, and the two minimums are the `lower` of `Field::stamp`, so the fields come out
// bit for bit the same. Elsewhere the points go one by one.
#if defined(__SSE2__)
#define RALLOX_LOGIC_STAMP_SSE2 1
using Four = __m128;

Four four_of(float v) { return _mm_set1_ps(v); }
Four add(Four a, Four b) { return _mm_add_ps(a, b); }
Four sub(Four a, Four b) { return _mm_sub_ps(a, b); }
Four mul(Four a, Four b) { return _mm_mul_ps(a, b); }
Four div(Four a, Four b) { return _mm_div_ps(a, b); }
// Lane by lane: `when` (all ones or all zeros) ? a : b.
Four pick(Four when, Four a, Four b) { return _mm_or_ps(_mm_and_ps(when, a), _mm_andnot_ps(when, b)); }
Four magnitude(Four v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
// numbrik::clamp(v, 0, 1): a NaN becomes 0.
Four clamp_unit(Four v) {
  const Four at_least_zero = _mm_and_ps(_mm_cmpge_ps(v, _mm_setzero_ps()), v);
  return pick(_mm_cmplt_ps(four_of(1.0f), at_least_zero), four_of(1.0f), at_least_zero);
}
// larger(a, b) and smaller(a, b) of the point-by-point distances.
Four larger(Four a, Four b) { return pick(_mm_cmplt_ps(a, b), b, a); }
Four smaller(Four a, Four b) { return pick(_mm_cmplt_ps(b, a), b, a); }
#endif

// The per-shape parts of each distance (axis, length, taper) are worked out once instead of at
// every grid point; each point still runs the same operations in the same order.
struct CapsuleDistance {
  Vector a;
  Vector d;
  float length;
  bool degenerate;
  float radius_a;
  float taper;

  explicit CapsuleDistance(const TaperedCapsule& s)
      : a(s.a),
        d(s.b - s.a),
        length(planar2::length(d)),
        degenerate(length < 0.0001f),
        radius_a(s.radius_a),
        taper(s.radius_b - s.radius_a) {}

  float operator()(Vector q) const {
    float t = 0.0f;
    if (!degenerate) {
      t = numbrik::clamp(planar2::dot(q - a, d) / length / length, 0.0f, 1.0f);
    }
    const float radius = radius_a + taper * t;
    return planar2::length(q - (a + d * t)) - radius;
  }

#if defined(RALLOX_LOGIC_STAMP_SSE2)
  Four operator()(Four x, float y) const {
    Four t = _mm_setzero_ps();
    if (!degenerate) {
      const Four dot = add(mul(sub(x, four_of(a.x)), four_of(d.x)), four_of((y - a.y) * d.y));
      t = clamp_unit(div(div(dot, four_of(length)), four_of(length)));
    }
    const Four radius = add(four_of(radius_a), mul(four_of(taper), t));
    const Four off_x = sub(x, add(four_of(a.x), mul(four_of(d.x), t)));
    const Four off_y = sub(four_of(y), add(four_of(a.y), mul(four_of(d.y), t)));
    return sub(_mm_sqrt_ps(add(mul(off_x, off_x), mul(off_y, off_y))), radius);
  }
#endif
};

struct RectangleDistance {
  OrientedRectangle rectangle;
  Vector d;
  float length;

  explicit RectangleDistance(const OrientedRectangle& s) : rectangle(s), d(s.b - s.a), length(planar2::length(d)) {}

  float operator()(Vector q) const { return rectangle_distance(rectangle, q); }

#if defined(RALLOX_LOGIC_STAMP_SSE2)
  Four operator()(Four x, float y) const {
    const Four offset_x = sub(x, four_of(rectangle.a.x));
    const float offset_y = y - rectangle.a.y;
    Four along = _mm_setzero_ps();
    Four across;
    Four half = _mm_setzero_ps();
    if (length < 0.0001f) {
      const Four y2 = four_of(offset_y * offset_y);
      across = _mm_sqrt_ps(add(mul(offset_x, offset_x), y2));
    } else {
      along = div(add(mul(offset_x, four_of(d.x)), four_of(offset_y * d.y)), four_of(length));
      across = div(sub(mul(offset_x, four_of(d.y)), four_of(offset_y * d.x)), four_of(length));
      half = four_of(length / 2.0f);
    }
    const Four ex = sub(magnitude(sub(along, half)), half);
    const Four ey = sub(magnitude(across), four_of(rectangle.half_width));
    const Four zero = _mm_setzero_ps();
    const Four outside_x = larger(ex, zero);
    const Four outside_y = larger(ey, zero);
    const Four ex_inside = _mm_cmple_ps(ex, zero);
    const Four ey_inside = _mm_cmple_ps(ey, zero);
    Four corner = zero;
    // Beyond a corner the point-by-point distance calls hypot, which has no SSE2 form.
    if (_mm_movemask_ps(_mm_or_ps(ex_inside, ey_inside)) != 0xF) {
      alignas(16) float xs[4];
      alignas(16) float ys[4];
      alignas(16) float hs[4];
      _mm_store_ps(xs, outside_x);
      _mm_store_ps(ys, outside_y);
      for (int k = 0; k < 4; ++k) {
        hs[k] = std::hypot(xs[k], ys[k]);
      }
      corner = _mm_load_ps(hs);
    }
    const Four beyond = pick(ex_inside, magnitude(outside_y), pick(ey_inside, magnitude(outside_x), corner));
    return add(smaller(larger(ex, ey), zero), beyond);
  }
#endif
};

struct DiscDistance {
  Disc disc;

  float operator()(Vector q) const { return disc_distance(disc, q); }

#if defined(RALLOX_LOGIC_STAMP_SSE2)
  Four operator()(Four x, float y) const {
    const Four dx = sub(x, four_of(disc.centre.x));
    const float dy = y - disc.centre.y;
    return sub(_mm_sqrt_ps(add(mul(dx, dx), four_of(dy * dy))), four_of(disc.radius));
  }
#endif
};

// `Field::stamp` with a shape's distance, four points at a time where it can.
template <class Distance>
void stamp_distance(Field& field, const Bounds& bounds, const Distance& distance) {
#if defined(RALLOX_LOGIC_STAMP_SSE2)
  const auto range = field.stamp_range(bounds);
  if (!range) {
    return;
  }
  const auto [c0, r0, c1, r1] = *range;
  const std::size_t stored = field.values.size();
  // Columns go through a 32-bit conversion, exact below 2^24 like the float of the column.
  constexpr std::size_t exact_columns = std::size_t{1} << 24;
  const Four outside = four_of(field.outside);
  const Four cell = four_of(field.cell);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  for (std::size_t r = r0; r <= r1; ++r) {
    const float y = static_cast<float>(r) * field.cell;
    const std::size_t row = r * field.width;
    std::size_t c = c0;
    for (; c + 3 <= c1 && row + c + 3 < stored && c + 3 < exact_columns; c += 4) {
      const __m128i columns = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(c)), lane);
      const Four x = mul(_mm_cvtepi32_ps(columns), cell);
      float* values = field.values.data() + row + c;
      // min(d, outside) is d < outside ? d : outside, so a NaN distance counts as `outside`.
      const Four d = _mm_min_ps(distance(x, y), outside);
      _mm_storeu_ps(values, _mm_min_ps(d, _mm_loadu_ps(values)));
    }
    for (; c <= c1; ++c) {
      field.lower(row + c, distance(Vector{static_cast<float>(c) * field.cell, y}));
    }
  }
#else
  field.stamp(bounds, distance);
#endif
}

}  // namespace

void stamp(Field& field, const Shape& shape) {
  struct Visitor {
    Field& field;
    Bounds bounds;
    void operator()(const TaperedCapsule& s) const { stamp_distance(field, bounds, CapsuleDistance(s)); }
    void operator()(const OrientedRectangle& s) const { stamp_distance(field, bounds, RectangleDistance(s)); }
    void operator()(const Disc& s) const { stamp_distance(field, bounds, DiscDistance{s}); }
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

std::vector<MeshChunk> build_mesh(const Field& road, const std::vector<std::pair<GroundType, Field>>& surfaces,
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
