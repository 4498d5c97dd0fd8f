#pragma once
// The retained description of a shape: packed verbs and their points, in 2 or 3 dimensions, with
// a slot for the last flattening so a path drawn again under the same transform is not flattened
// again.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "plenvas/geometry.hpp"
#include "plenvas/path/cache.hpp"
#include "plenvas/path/verb.hpp"

namespace plenvas {

// 3-vector helpers of the path module.
float length3(const Float3& v);
// v / |v|, or (0, 0, 1) for a vector not longer than 1e-6.
Float3 normalize3(const Float3& v);
Float3 sub3(const Float3& a, const Float3& b);
Float3 scale3(const Float3& v, float s);
Float3 cross3(const Float3& a, const Float3& b);
// Two unit axes (u, v) spanning the plane whose unit normal is n.
std::pair<Float3, Float3> build_basis(const Float3& n);
// Applies f to each pair of components.
template <class F>
Float3 combine(const Float3& a, const Float3& b, F&& f) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2])};
}

template <std::size_t N>
class Path;

// Exclusive access to a path's flattening for the span of one fill or stroke.
template <std::size_t N>
class PathCacheBorrow {
 public:
  PathCacheBorrow(const PathCacheBorrow&) = delete;
  PathCacheBorrow& operator=(const PathCacheBorrow&) = delete;
  ~PathCacheBorrow() { *borrowed_ = false; }

  PathCache& operator*() const { return *cache_; }
  PathCache* operator->() const { return cache_; }

 private:
  friend class Path<N>;
  PathCacheBorrow(PathCache* cache, bool* borrowed) : cache_(cache), borrowed_(borrowed) {}
  PathCache* cache_;
  bool* borrowed_;
};

template <std::size_t N>
class Path {
  static_assert(N == 2 || N == 3, "paths have two or three dimensions");

 public:
  using Point = PathPoint<N>;

  Path() = default;
  // A copy starts without a flattening of its own.
  Path(const Path& other)
      : verbs_(other.verbs_), coords_(other.coords_), last_pos_(other.last_pos_), dist_tol_(other.dist_tol_) {}
  Path& operator=(const Path& other) {
    if (this != &other) {
      check_not_borrowed();
      verbs_ = other.verbs_;
      coords_ = other.coords_;
      last_pos_ = other.last_pos_;
      dist_tol_ = other.dist_tol_;
      slot_.reset();
    }
    return *this;
  }
  Path(Path&&) noexcept = default;
  Path& operator=(Path&&) noexcept = default;

  // Empties the path as a new one is empty, keeping the storage of its verbs and points for the
  // next ones; its flattening goes.
  void clear() {
    invalidate();
    verbs_.clear();
    coords_.clear();
    last_pos_ = Point{};
    dist_tol_ = default_dist_tol;
  }

  std::span<const PackedVerb> verbs() const { return verbs_; }
  std::span<const Point> coords() const { return coords_; }
  Point last_pos() const { return last_pos_; }
  float dist_tol() const { return dist_tol_; }
  PathIter<N> iter() const { return PathIter<N>(verbs_, coords_); }

  void move_to(Point pt) { push(PackedVerb::MoveTo, {pt}); }
  void line_to(Point pt) { push(PackedVerb::LineTo, {pt}); }

  // The verbs and points must agree: one point per MoveTo and LineTo, three per BezierTo.
  void append(std::span<const PackedVerb> verbs, std::span<const Point> coords) {
    invalidate();
    verbs_.insert(verbs_.end(), verbs.begin(), verbs.end());
    coords_.insert(coords_.end(), coords.begin(), coords.end());
    if (!coords.empty()) last_pos_ = coords.back();
  }

  // Runs down the left side first: counter-clockwise on screen for a positive size.
  void rect(Float2 pos, Float2 size) requires(N == 2);
  // Exactly `rect` below a radius of 0.1; the corner radii follow the signs of the size.
  void rounded_rect(Float2 pos, Float2 size, float radius) requires(N == 2);
  void ellipse(Float2 center, Float2 radii) requires(N == 2);
  // An ellipse in the plane through `center` with the given normal; it starts at center − rx·U.
  void ellipse(Float3 center, Float3 normal, Float2 radii) requires(N == 3);

  // The interface through which a font reader hands over a glyph outline, in its own units.
  void move_to(float x, float y) requires(N == 2) { move_to(Point{x, y}); }
  void line_to(float x, float y) requires(N == 2) { line_to(Point{x, y}); }
  // The quadratic raised to a cubic.
  void quad_to(float x1, float y1, float x, float y) requires(N == 2);
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) requires(N == 2) {
    push(PackedVerb::BezierTo, {Point{x1, y1}, Point{x2, y2}, Point{x, y}});
  }
  void close() requires(N == 2) {
    invalidate();
    verbs_.push_back(PackedVerb::Close);
  }

  // A 2D path with every point sent through the projection (once per coordinate and once for the
  // last position); the projection must not depend on the order of its calls.
  template <class Projection>
  Path<2> map(const Projection& projection) const requires(N == 3) {
    Path<2> out;
    out.verbs_ = verbs_;
    out.coords_.reserve(coords_.size());
    for (const Point& pt : coords_) out.coords_.push_back(projection(pt));
    out.last_pos_ = projection(last_pos_);
    out.dist_tol_ = dist_tol_;
    return out;
  }

  // The flattening of the path under the transform and tolerances, reused while the transform's
  // bits and the tolerances stay the same and the path is not extended. z_scale weighs depth in
  // the flatness test of 3D paths (2D paths ignore it).
  PathCacheBorrow<N> cache(const Transform2D& transform, float tess_tol, float dist_tol, float z_scale) {
    check_not_borrowed();
    const SlotKey slot_key{transform, std::bit_cast<std::uint32_t>(tess_tol), std::bit_cast<std::uint32_t>(dist_tol),
                           std::bit_cast<std::uint32_t>(z_scale)};
    if (!slot_ || !slot_->key.reuses_for(slot_key)) {
      slot_.reset();
      slot_.emplace(slot_key, build_cache(transform, tess_tol, dist_tol, z_scale));
    }
    borrowed_ = true;
    return PathCacheBorrow<N>(slot_->cache.get(), &borrowed_);
  }

  bool has_cache() const { return slot_.has_value(); }

  // Bounds that hold the bounds of every flattening of the path under the transform, grown from
  // PathCache::empty_bounds() as a flattening's are: a fill can be culled on them before the
  // path is flattened. None when the points or their transform are not all finite.
  std::optional<Bounds> flattening_bounds(const Transform2D& transform) const requires(N == 2);

 private:
  template <std::size_t>
  friend class Path;

  // A flattening is reused when the tolerances' bits match and the transforms' hashes (with
  // the z scale's bits mixed in for 3D paths) do. Most paths are flattened once, so the hash is
  // only taken when a flattening is there to compare with, and not at all for equal bits.
  struct SlotKey {
    Transform2D transform;
    std::uint32_t tess_tol_bits;
    std::uint32_t dist_tol_bits;
    std::uint32_t z_scale_bits;

    std::uint64_t transform_key() const {
      std::uint64_t key = transform.cache_key();
      if constexpr (N == 3) key ^= static_cast<std::uint64_t>(z_scale_bits) << 32;
      return key;
    }
    bool reuses_for(const SlotKey& next) const {
      if (tess_tol_bits != next.tess_tol_bits || dist_tol_bits != next.dist_tol_bits) return false;
      using Bits = std::array<std::uint32_t, 6>;
      if (std::bit_cast<Bits>(transform) == std::bit_cast<Bits>(next.transform) &&
          (N == 2 || z_scale_bits == next.z_scale_bits)) {
        return true;
      }
      return transform_key() == next.transform_key();
    }
  };
  struct Slot {
    SlotKey key;
    std::unique_ptr<PathCache> cache;

    Slot(SlotKey k, std::unique_ptr<PathCache> c) : key(k), cache(std::move(c)) {}
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&&) noexcept = default;
    ~Slot() { kept_caches::give_back(std::move(cache)); }
  };

  void check_not_borrowed() const {
    if (borrowed_) {
      std::fprintf(stderr, "Path: the flattening cache is already borrowed\n");
      std::abort();
    }
  }

  // Room for n more elements. Growing geometrically: a path of many shapes would otherwise be
  // copied whole for every shape appended to it.
  template <class T>
  static void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() - v.size() < n) v.reserve(std::max(v.size() + n, 2 * v.capacity()));
  }

  // Any change to the verbs makes the stored flattening stale.
  void invalidate() {
    check_not_borrowed();
    slot_.reset();
  }

  void push(PackedVerb verb, std::initializer_list<Point> points) {
    invalidate();
    verbs_.push_back(verb);
    // One point or three, each copied in place: a range insert copies through a library call.
    for (const Point& pt : points) coords_.push_back(pt);
    last_pos_ = *(points.end() - 1);
  }

  std::unique_ptr<PathCache> build_cache(const Transform2D& transform, float tess_tol, float dist_tol,
                                         float z_scale) const {
    std::unique_ptr<PathCache> cache = kept_caches::take(coords_.size());
    cache->add_packed<N>(verbs_, coords_, transform, tess_tol, dist_tol, z_scale);
    cache->finalize(dist_tol);
    return cache;
  }

  std::vector<PackedVerb> verbs_;
  std::vector<Point> coords_;
  Point last_pos_{};
  static constexpr float default_dist_tol = 0.01f;
  float dist_tol_ = default_dist_tol;
  std::optional<Slot> slot_;
  bool borrowed_ = false;
};

using Path2 = Path<2>;
using Path3 = Path<3>;

// ---------------------------------------------------------------------------------------------

namespace path_detail {
inline constexpr float kappa = 0.5522848f;
inline constexpr float one_minus_kappa = 0.44771522f;

// −1 for a negative sign bit (−0 included), +1 otherwise, NaN for NaN.
inline float signum(float v) {
  if (std::isnan(v)) return v;
  return std::signbit(v) ? -1.0f : 1.0f;
}

// The thirteen (s, t) offsets from the centre of an ellipse drawn as four cubics.
inline std::array<Float2, 13> ellipse_offsets(float rx, float ry) {
  const float k = kappa;
  return {{
      {-rx, 0.0f},
      {-rx, ry * k},
      {-rx * k, ry},
      {0.0f, ry},
      {rx * k, ry},
      {rx, ry * k},
      {rx, 0.0f},
      {rx, -ry * k},
      {rx * k, -ry},
      {0.0f, -ry},
      {-rx * k, -ry},
      {-rx, -ry * k},
      {-rx, 0.0f},
  }};
}

inline constexpr std::array<PackedVerb, 6> ellipse_verbs{PackedVerb::MoveTo,   PackedVerb::BezierTo,
                                                         PackedVerb::BezierTo, PackedVerb::BezierTo,
                                                         PackedVerb::BezierTo, PackedVerb::Close};
}  // namespace path_detail

// A flattened curve stays within the box of its control points (each point it adds is an
// average of two within the box, rounded once), and each transformed component is monotonic
// in x and in y (every rounding step is), so the transformed corners of the box bound every
// point. A point with a NaN coordinate is NaN on both axes once transformed and counts in no
// bounds; min and max in the form `p < lo ? p : lo` leave it out of the box too.
template <std::size_t N>
std::optional<Bounds> Path<N>::flattening_bounds(const Transform2D& transform) const requires(N == 2) {
  // Two points at a time in four lanes (x, y, x, y): the pass costs a fraction of a flattening.
  using Lanes = float __attribute__((vector_size(16)));
  static_assert(sizeof(Lanes) == 2 * sizeof(Point));
  constexpr float inf = std::numeric_limits<float>::infinity();
  Lanes lo = {inf, inf, inf, inf};
  Lanes hi = -lo;
  const auto take = [&](const Lanes& v) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(coords_.data());
  const std::size_t pairs = coords_.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    Lanes v;
    std::memcpy(&v, bytes + i * sizeof(Lanes), sizeof(Lanes));
    take(v);
  }
  if (coords_.size() % 2 == 1) {
    const Point& last = coords_.back();
    take(Lanes{last[0], last[1], last[0], last[1]});
  }
  const float lox = lo[2] < lo[0] ? lo[2] : lo[0];
  const float loy = lo[3] < lo[1] ? lo[3] : lo[1];
  const float hix = hi[2] > hi[0] ? hi[2] : hi[0];
  const float hiy = hi[3] > hi[1] ? hi[3] : hi[1];
  Bounds out = PathCache::empty_bounds();
  for (const Float2& corner : {Float2{lox, loy}, Float2{lox, hiy}, Float2{hix, loy}, Float2{hix, hiy}}) {
    const Float2 at = transform.transform_point(corner);
    if (!std::isfinite(at[0]) || !std::isfinite(at[1])) return std::nullopt;
    out.minx = std::min(out.minx, at[0]);
    out.miny = std::min(out.miny, at[1]);
    out.maxx = std::max(out.maxx, at[0]);
    out.maxy = std::max(out.maxy, at[1]);
  }
  return out;
}

template <std::size_t N>
void Path<N>::rect(Float2 pos, Float2 size) requires(N == 2) {
  const float x = pos[0], y = pos[1], w = size[0], h = size[1];
  invalidate();
  make_room(verbs_, 5);
  make_room(coords_, 4);
  verbs_.insert(verbs_.end(),
                {PackedVerb::MoveTo, PackedVerb::LineTo, PackedVerb::LineTo, PackedVerb::LineTo, PackedVerb::Close});
  coords_.insert(coords_.end(), {Point{x, y}, Point{x, y + h}, Point{x + w, y + h}, Point{x + w, y}});
  last_pos_ = {x + w, y};
}

template <std::size_t N>
void Path<N>::rounded_rect(Float2 pos, Float2 size, float radius) requires(N == 2) {
  if (radius < 0.1f) {
    rect(pos, size);
    return;
  }
  const float x = pos[0], y = pos[1], w = size[0], h = size[1];
  const float rx = std::fmin(radius, std::fabs(w) * 0.5f) * path_detail::signum(w);
  const float ry = std::fmin(radius, std::fabs(h) * 0.5f) * path_detail::signum(h);
  const float k = path_detail::one_minus_kappa;
  invalidate();
  make_room(verbs_, 10);
  make_room(coords_, 17);
  verbs_.insert(verbs_.end(), {PackedVerb::MoveTo, PackedVerb::LineTo, PackedVerb::BezierTo, PackedVerb::LineTo,
                               PackedVerb::BezierTo, PackedVerb::LineTo, PackedVerb::BezierTo, PackedVerb::LineTo,
                               PackedVerb::BezierTo, PackedVerb::Close});
  coords_.insert(coords_.end(), {
                                    Point{x, y + ry},
                                    Point{x, y + h - ry},
                                    Point{x, y + h - ry * k},
                                    Point{x + rx * k, y + h},
                                    Point{x + rx, y + h},
                                    Point{x + w - rx, y + h},
                                    Point{x + w - rx * k, y + h},
                                    Point{x + w, y + h - ry * k},
                                    Point{x + w, y + h - ry},
                                    Point{x + w, y + ry},
                                    Point{x + w, y + ry * k},
                                    Point{x + w - rx * k, y},
                                    Point{x + w - rx, y},
                                    Point{x + rx, y},
                                    Point{x + rx * k, y},
                                    Point{x, y + ry * k},
                                    Point{x, y + ry},
                                });
  last_pos_ = {x, y + ry};
}

template <std::size_t N>
void Path<N>::ellipse(Float2 center, Float2 radii) requires(N == 2) {
  invalidate();
  const auto offsets = path_detail::ellipse_offsets(radii[0], radii[1]);
  verbs_.insert(verbs_.end(), path_detail::ellipse_verbs.begin(), path_detail::ellipse_verbs.end());
  make_room(coords_, offsets.size());
  for (const Float2& st : offsets) coords_.push_back({center[0] + st[0], center[1] + st[1]});
  last_pos_ = coords_.back();
}

template <std::size_t N>
void Path<N>::ellipse(Float3 center, Float3 normal, Float2 radii) requires(N == 3) {
  invalidate();
  const auto [u, v] = build_basis(normalize3(normal));
  const auto offsets = path_detail::ellipse_offsets(radii[0], radii[1]);
  verbs_.insert(verbs_.end(), path_detail::ellipse_verbs.begin(), path_detail::ellipse_verbs.end());
  make_room(coords_, offsets.size());
  for (const Float2& st : offsets) {
    // All three terms every time: a non-finite axis must give NaN, not be skipped for s or t = 0.
    Point p;
    for (std::size_t i = 0; i < 3; ++i) p[i] = center[i] + st[0] * u[i] + st[1] * v[i];
    coords_.push_back(p);
  }
  last_pos_ = coords_.back();
}

template <std::size_t N>
void Path<N>::quad_to(float x1, float y1, float x, float y) requires(N == 2) {
  const float two_thirds = 0.6666667f;
  const Point s = last_pos_;
  push(PackedVerb::BezierTo, {
                                 Point{s[0] + two_thirds * (x1 - s[0]), s[1] + two_thirds * (y1 - s[1])},
                                 Point{x + two_thirds * (x1 - x), y + two_thirds * (y1 - y)},
                                 Point{x, y},
                             });
}

}  // namespace plenvas
