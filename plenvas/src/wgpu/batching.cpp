#include "plenvas/renderer/batching.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plenvas {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr Bounds everywhere{-infinity, -infinity, infinity, infinity};

// Touching edges count: a pixel centre on a shared edge may be covered by both.
bool touch(const Bounds& a, const Bounds& b) {
  return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

std::size_t tile_index(float coordinate, float per_tile, std::size_t count) {
  const float cell = coordinate * per_tile;
  if (!(cell > 0.0f)) return 0;
  if (!(cell < static_cast<float>(count - 1))) return count - 1;
  return static_cast<std::size_t>(cell);
}

// Bounds growing vertex by vertex.
struct Running {
  float minx = infinity, miny = infinity, maxx = -infinity, maxy = -infinity;
  // A NaN corner passes the comparisons below without a trace, so it is looked for apart.
  bool nan = false;

  void take(const Vertex& v) {
    minx = v.x < minx ? v.x : minx;
    miny = v.y < miny ? v.y : miny;
    maxx = v.x > maxx ? v.x : maxx;
    maxy = v.y > maxy ? v.y : maxy;
    nan |= std::isnan(v.x) | std::isnan(v.y);
  }
};

}  // namespace

Bounds vertex_bounds(std::span<const Vertex> verts) {
  Running r;
  for (const Vertex& v : verts) r.take(v);
  // An infinite corner leaves an infinite edge, which reaches as far as it needs to.
  if (r.nan) return everywhere;
  return {r.minx, r.miny, r.maxx, r.maxy};
}

#if defined(__SSE2__)
namespace {

// The (x, y) of two vertices side by side: x₀ y₀ x₁ y₁.
__m128 corners_of_two(const Vertex* v) {
  const __m128 first = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v[0].x));
  return _mm_loadh_pi(first, reinterpret_cast<const __m64*>(&v[1].x));
}

// The bits the plain loop gives for a zero bound: it keeps the first zero it meets, +0 or −0.
float first_zero(std::span<const Vertex> verts, float Vertex::*axis) {
  for (const Vertex& v : verts) {
    if (v.*axis == 0.0f) return v.*axis;
  }
  return 0.0f;
}

}  // namespace

// The corners of four vertices in two registers, two vertices each; each lane keeps the smallest
// (largest) value it met. Among equal values a lane may keep another than the plain loop's first,
// which makes a difference only for a zero's sign, settled afterwards. A NaN may enter a lane, as
// minps gives its second operand when one is NaN, but a NaN anywhere reaches everywhere anyway.
Bounds quick_vertex_bounds(std::span<const Vertex> verts) {
  const std::size_t n = verts.size();
  const std::size_t wide = n - n % 4;
  const __m128 far = _mm_set1_ps(infinity);
  __m128 low_a = far, low_b = far;
  __m128 high_a = _mm_set1_ps(-infinity), high_b = high_a;
  __m128 nan = _mm_setzero_ps();
  const auto take = [&](const Vertex* v) {
    const __m128 a = corners_of_two(v);
    const __m128 b = corners_of_two(v + 2);
    low_a = _mm_min_ps(low_a, a);
    low_b = _mm_min_ps(low_b, b);
    high_a = _mm_max_ps(high_a, a);
    high_b = _mm_max_ps(high_b, b);
    nan = _mm_or_ps(nan, _mm_cmpunord_ps(a, b));
  };
  std::size_t i = 0;
  for (; i + 8 <= wide; i += 8) {
    take(&verts[i]);
    take(&verts[i + 4]);
  }
  if (i < wide) take(&verts[i]);
  alignas(16) float low[4], high[4];
  _mm_store_ps(low, _mm_min_ps(low_a, low_b));
  _mm_store_ps(high, _mm_max_ps(high_a, high_b));
  Running r{low[0] < low[2] ? low[0] : low[2], low[1] < low[3] ? low[1] : low[3], high[0] > high[2] ? high[0] : high[2],
            high[1] > high[3] ? high[1] : high[3], _mm_movemask_ps(nan) != 0};
  for (const Vertex& v : verts.subspan(wide)) r.take(v);
  if (r.nan) return everywhere;
  float minx = r.minx, miny = r.miny, maxx = r.maxx, maxy = r.maxy;
  if (minx == 0.0f || maxx == 0.0f) {
    const float zero = first_zero(verts, &Vertex::x);
    if (minx == 0.0f) minx = zero;
    if (maxx == 0.0f) maxx = zero;
  }
  if (miny == 0.0f || maxy == 0.0f) {
    const float zero = first_zero(verts, &Vertex::y);
    if (miny == 0.0f) miny = zero;
    if (maxy == 0.0f) maxy = zero;
  }
  return {minx, miny, maxx, maxy};
}
#else
Bounds quick_vertex_bounds(std::span<const Vertex> verts) { return vertex_bounds(verts); }
#endif

Bounds bounds_union(const Bounds& a, const Bounds& b) {
  return {std::fmin(a.minx, b.minx), std::fmin(a.miny, b.miny), std::fmax(a.maxx, b.maxx), std::fmax(a.maxy, b.maxy)};
}

Bounds command_bounds(std::span<const Vertex> verts, const Command& cmd) {
  Bounds bounds{infinity, infinity, -infinity, -infinity};
  const auto add = [&](const std::optional<VertexRange>& range) {
    if (!range || range->count == 0) return;
    if (!range->fits_in(verts.size())) return;
    bounds = bounds_union(bounds, quick_vertex_bounds(verts.subspan(range->offset, range->count)));
  };
  for (const Drawable& d : cmd.drawables) {
    add(d.fill_verts);
    add(d.stroke_verts);
  }
  add(cmd.triangles_verts);
  return bounds;
}

void BoundsGrid::reset(float width, float height) {
  const auto tiles = [](float extent) {
    return extent > 0.0f && extent < 1.0e6f ? static_cast<std::size_t>(std::ceil(extent / tile_size)) : 1;
  };
  columns_ = std::max<std::size_t>(tiles(width), 1);
  rows_ = std::max<std::size_t>(tiles(height), 1);
  tiles_.resize(columns_ * rows_);
  for (auto& tile : tiles_) tile.clear();
  latest_.reset();
}

BoundsGrid::TileSpan BoundsGrid::tiles_of(const Bounds& b) const {
  constexpr float per_tile = 1.0f / tile_size;
  return {tile_index(b.minx, per_tile, columns_), tile_index(b.miny, per_tile, rows_),
          tile_index(b.maxx, per_tile, columns_), tile_index(b.maxy, per_tile, rows_)};
}

std::optional<std::size_t> BoundsGrid::largest_touching(const Bounds& bounds) const {
  if (latest_ && latest_->bounds == bounds) return latest_->largest;
  const std::optional<std::size_t> largest = walk_for_largest(bounds);
  latest_ = Latest{bounds, largest, std::nullopt};
  return largest;
}

void BoundsGrid::file(const Bounds& bounds, std::size_t number) {
  // Bounds that touch themselves lie in every tile they are looked up in and are found there:
  // filed again with a number no larger, they change no answer; with a larger one, their own
  // answer becomes that number.
  if (latest_ && latest_->bounds == bounds && touch(bounds, bounds)) {
    Latest& latest = *latest_;
    if (latest.filed && number <= *latest.filed) return;
    file_in_tiles(bounds, number);
    latest.filed = number;
    if (!latest.largest || *latest.largest < number) latest.largest = number;
    return;
  }
  latest_.reset();
  file_in_tiles(bounds, number);
}

std::optional<std::size_t> BoundsGrid::walk_for_largest(const Bounds& bounds) const {
  std::optional<std::size_t> largest;
  const TileSpan span = tiles_of(bounds);
  for (std::size_t y = span.y0; y <= span.y1; ++y) {
    for (std::size_t x = span.x0; x <= span.x1; ++x) {
      const std::vector<Entry>& tile = tiles_[y * columns_ + x];
      // Sorted by number: the first touching entry from the back holds the tile's largest.
      for (auto it = tile.rbegin(); it != tile.rend() && !(largest && it->number <= *largest); ++it) {
        if (touch(it->bounds, bounds)) {
          largest = it->number;
          break;
        }
      }
    }
  }
  return largest;
}

void BoundsGrid::file_in_tiles(const Bounds& bounds, std::size_t number) {
  const TileSpan span = tiles_of(bounds);
  for (std::size_t y = span.y0; y <= span.y1; ++y) {
    for (std::size_t x = span.x0; x <= span.x1; ++x) {
      std::vector<Entry>& tile = tiles_[y * columns_ + x];
      if (tile.empty() || tile.back().number <= number) {
        tile.push_back(Entry{bounds, number});
        continue;
      }
      auto at = tile.end();
      while (at != tile.begin() && std::prev(at)->number > number) --at;
      tile.insert(at, Entry{bounds, number});
    }
  }
}

void DrawBatcher::reset(float width, float height, bool merge) {
  merge_ = merge;
  placed_.reset(width, height);
  batch_kinds_.clear();
  for (auto& list : batches_of_kind_) list.clear();
}

std::size_t DrawBatcher::place(std::uint32_t kind, const Bounds& bounds) {
  if (batches_of_kind_.size() <= kind) batches_of_kind_.resize(kind + 1);
  std::vector<std::size_t>& own = batches_of_kind_[kind];
  std::size_t batch = batch_kinds_.size();
  if (merge_) {
    const std::size_t earliest = placed_.largest_touching(bounds).value_or(0);
    const auto reachable = std::lower_bound(own.begin(), own.end(), earliest);
    if (reachable != own.end()) batch = *reachable;
  }
  if (batch == batch_kinds_.size()) {
    batch_kinds_.push_back(kind);
    own.push_back(batch);
  }
  if (merge_) placed_.file(bounds, batch);
  return batch;
}

void append_strip(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t count) {
  if (count < 3) return;
  const std::size_t at = out.size();
  out.resize(at + count + 1);
  for (std::uint32_t i = 0; i < count; ++i) out[at + i] = first + i;
  out[at + count] = restart_index;
}

void append_list(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t count) {
  const std::uint32_t whole = count / 3 * 3;
  const std::size_t at = out.size();
  out.resize(at + whole);
  for (std::uint32_t i = 0; i < whole; ++i) out[at + i] = first + i;
}

void append_strip_as_list(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t count) {
  if (count < 3) return;
  const std::size_t at = out.size();
  out.resize(at + std::size_t{count - 2} * 3);
  std::uint32_t* o = out.data() + at;
  for (std::uint32_t i = 0; i + 2 < count; ++i, o += 3) {
    // GL turns a strip's odd triangles round to keep their winding: (i + 1, i, i + 2).
    const std::uint32_t odd = i & 1u;
    o[0] = first + i + odd;
    o[1] = first + i + 1 - odd;
    o[2] = first + i + 2;
  }
}

}  // namespace plenvas
