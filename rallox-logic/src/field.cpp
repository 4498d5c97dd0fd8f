#include "rallox_logic/field.hpp"

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rallox_logic {

using planar2::Vector;

namespace {

// The course editor builds a course's fields (up to seven of 600 KB for a large course) and drops
// the previous ones on every edit. Where freshly mapped pages are expensive (tens of microseconds
// each on some virtual machines), touching them costs more than stamping the fields; and the
// allocator hands large blocks back to the system as soon as they are freed. So the storage of a
// dropped large field is kept, a few blocks per thread, for the next field that fits in it.
constexpr std::size_t smallest_kept = std::size_t{1} << 14;  // values: 64 KB
constexpr std::size_t most_kept = 16;
constexpr std::size_t most_kept_values = std::size_t{1} << 23;  // 32 MB in all

struct KeptStorage {
  std::vector<std::vector<float>> blocks;
  std::size_t values = 0;
  ~KeptStorage();
};

// Trivially destructible, so that it can still be read while thread-local objects are destroyed:
// a field dropped after the kept storage is gone frees its block as usual.
thread_local bool storage_gone = false;
thread_local KeptStorage kept;

KeptStorage::~KeptStorage() { storage_gone = true; }

void keep_storage(std::vector<float>&& values) {
  const std::size_t capacity = values.capacity();
  if (storage_gone || capacity < smallest_kept || kept.blocks.size() >= most_kept ||
      kept.values + capacity > most_kept_values) {
    return;
  }
  if (kept.blocks.capacity() == 0) {
    kept.blocks.reserve(most_kept);
  }
  kept.values += capacity;
  kept.blocks.push_back(std::move(values));
}

// The smallest kept block that holds `count` values, filled; a new one when none does.
std::vector<float> storage_for(std::size_t count, float fill) {
  if (count >= smallest_kept && !storage_gone) {
    auto& blocks = kept.blocks;
    auto best = blocks.end();
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (it->capacity() >= count && (best == blocks.end() || it->capacity() < best->capacity())) {
        best = it;
      }
    }
    if (best != blocks.end()) {
      std::vector<float> values = std::move(*best);
      blocks.erase(best);
      kept.values -= values.capacity();
      values.assign(count, fill);
      return values;
    }
  }
  return std::vector<float>(count, fill);
}

}  // namespace

void append_below_zero_runs(const float* values, std::size_t from, std::size_t to,
                            std::vector<std::array<std::size_t, 2>>& runs) {
  bool open = false;
  std::size_t start = 0;
  const auto take = [&](std::size_t i, bool below) {
    if (below && !open) {
      open = true;
      start = i;
    } else if (!below && open) {
      open = false;
      runs.push_back({start, i - 1});
    }
  };
  std::size_t i = from;
#if defined(__SSE2__)
  // Fields are mostly far from zero either way: sixteen values at a time, one by one only where
  // a block of sixteen changes sign.
  const __m128 zero = _mm_setzero_ps();
  for (; i + 16 <= to; i += 16) {
    const int below = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(values + i), zero)) |
                      _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(values + i + 4), zero)) << 4 |
                      _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(values + i + 8), zero)) << 8 |
                      _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(values + i + 12), zero)) << 12;
    if (below == (open ? 0xFFFF : 0)) {
      continue;
    }
    for (int k = 0; k < 16; ++k) {
      take(i + static_cast<std::size_t>(k), (below >> k & 1) != 0);
    }
  }
#endif
  for (; i < to; ++i) {
    take(i, values[i] < 0.0f);
  }
  if (open) {
    runs.push_back({start, to - 1});
  }
}

Field::Field(std::size_t width, std::size_t height, float cell, float fill)
    : values(storage_for(width * height, fill)), width(width), height(height), cell(cell), outside(fill) {}

Field& Field::operator=(Field&& other) noexcept {
  if (this != &other) {
    keep_storage(std::move(values));
    values = std::move(other.values);
    width = other.width;
    height = other.height;
    cell = other.cell;
    outside = other.outside;
  }
  return *this;
}

Field::~Field() { keep_storage(std::move(values)); }

Vector Field::gradient(Vector point) const {
  const float h = cell / 2.0f;
  const float gx = sample({point.x + h, point.y}) - sample({point.x - h, point.y});
  const float gy = sample({point.x, point.y + h}) - sample({point.x, point.y - h});
  const float len = std::hypot(gx, gy);
  // A NaN length gives no direction either.
  if (!(len >= 0.0001f)) {
    return {0.0f, 0.0f};
  }
  return {gx / len, gy / len};
}

void Field::intersect(const Field& other) {
  const std::size_t count = values.size() < other.values.size() ? values.size() : other.values.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Written out instead of std::max: a NaN in `other` must leave the value.
    if (values[i] < other.values[i]) {
      values[i] = other.values[i];
    }
  }
}

void Field::intersect(const Field& other, const std::array<std::size_t, 4>& range) {
  const std::size_t count = values.size() < other.values.size() ? values.size() : other.values.size();
  const auto [c0, r0, c1, r1] = range;
  for (std::size_t r = r0; r <= r1; ++r) {
    std::size_t i = r * width + c0;
    const std::size_t end = r * width + c1 + 1;
#if defined(__SSE2__)
    // max(other, value) is other > value ? other : value: the same choice as below, NaN included.
    for (; i + 4 <= end && i + 4 <= count; i += 4) {
      const __m128 value = _mm_loadu_ps(values.data() + i);
      _mm_storeu_ps(values.data() + i, _mm_max_ps(_mm_loadu_ps(other.values.data() + i), value));
    }
#endif
    for (; i < end; ++i) {
      if (i < count && values[i] < other.values[i]) {
        values[i] = other.values[i];
      }
    }
  }
}

CellShape Field::cell_shape(std::size_t column, std::size_t row) const {
  CellShape shape;
  trace_cell(
      column, row, [&shape](std::vector<Vector>&& polygon) { shape.polygons.push_back(std::move(polygon)); },
      [&shape](const Segment& edge) { shape.edges.push_back(edge); });
  return shape;
}

}  // namespace rallox_logic
