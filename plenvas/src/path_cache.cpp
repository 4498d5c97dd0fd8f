#include "plenvas/path/cache.hpp"

#include "join_corner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace plenvas {
namespace {

constexpr std::array<FlagName, 4> kPointFlagNames{{
    {"CORNER", 0x1},
    {"LEFT", 0x2},
    {"BEVEL", 0x4},
    {"INNERBEVEL", 0x8},
}};

// Deepest subdivision level of a cubic: at most 2^10 segments per curve.
constexpr int kMaxBezierLevel = 10;

// The exact average of two floats, rounded once.
float mid(float a, float b) { return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0); }

Float3 mid3(const Float3& a, const Float3& b) { return {mid(a[0], b[0]), mid(a[1], b[1]), mid(a[2], b[2])}; }

bool is_finite3(const Float3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

Float3 transform3(const Transform2D& t, const PathPoint<3>& p) {
  const Float2 xy = t.transform_point({p[0], p[1]});
  return {xy[0], xy[1], p[2]};
}

bool valid_range(const IndexRange& range, std::size_t size) {
  return range.first <= range.second && range.second <= size;
}

bool valid_range(const Contour& c, std::size_t point_count) { return valid_range(c.point_range, point_count); }

std::span<const Vertex> part_of(const VertexArray& verts, const IndexRange& range) {
  if (!valid_range(range, verts.size())) return {};
  return std::span<const Vertex>(verts).subspan(range.first, range.second - range.first);
}

Float2 mid2(const Float2& a, const Float2& b) { return {mid(a[0], b[0]), mid(a[1], b[1])}; }

// The control points of a cubic's two halves, split at its middle: p1, p12, p123, p1234 and
// p1234, p234, p34, p4, one after the other with p1234 shared.
template <class P, class Mid>
std::array<P, 7> halves(const P& p1, const P& p2, const P& p3, const P& p4, Mid&& mid_point) {
  const P p12 = mid_point(p1, p2);
  const P p23 = mid_point(p2, p3);
  const P p34 = mid_point(p3, p4);
  const P p123 = mid_point(p12, p23);
  const P p234 = mid_point(p23, p34);
  return {p1, p12, p123, mid_point(p123, p234), p234, p34, p4};
}

// PathCache::flatten_cubic from level 0 for a cubic at depth 0 with z_scale 0, handing each end
// point with its flags to append in the same order. Its flatness test gives the same answers:
// with depth 0 the cross products' x and y components are zeros for finite input and NaN
// otherwise, where this z component alone is infinite or NaN, and no test passes then either.
// A stack of the pending right halves stands in for the recursion; it keeps each value in an
// array of its own, so that each is read back as wide as it was stored (a wide read of narrow
// stores still on their way stalls).
template <class Append>
void flatten_plane_cubic(Float2 p1, Float2 p2, Float2 p3, Float2 p4, float tess_tol, Append&& append) {
  // Each level leaves at most one right half waiting.
  constexpr std::size_t most_waiting = kMaxBezierLevel;
  std::array<Float2, most_waiting> waiting_p1, waiting_p2, waiting_p3, waiting_p4;
  std::array<int, most_waiting> waiting_level;
  std::array<PointFlags, most_waiting> waiting_flags;
  std::size_t waiting = 0;
  int level = 0;
  PointFlags flags = PointFlags::CORNER;
  while (true) {
    const Float2 d{p4[0] - p1[0], p4[1] - p1[1]};
    const auto cross_len = [&](const Float2& p) {
      const float cz = d[0] * (p[1] - p4[1]) - d[1] * (p[0] - p4[0]);
      return std::sqrt(cz * cz);
    };
    const float d2 = cross_len(p2);
    const float d3 = cross_len(p3);
    const float dd = d[0] * d[0] + d[1] * d[1];
    const bool flat = tess_tol * dd > (d2 + d3) * (d2 + d3);
    if (flat || level == kMaxBezierLevel) {
      if (flat || (std::isfinite(p4[0]) && std::isfinite(p4[1]))) append(p4[0], p4[1], flags);
      if (waiting == 0) return;
      --waiting;
      p1 = waiting_p1[waiting];
      p2 = waiting_p2[waiting];
      p3 = waiting_p3[waiting];
      p4 = waiting_p4[waiting];
      level = waiting_level[waiting];
      flags = waiting_flags[waiting];
      continue;
    }
    const std::array<Float2, 7> h = halves(p1, p2, p3, p4, mid2);
    ++level;
    waiting_p1[waiting] = h[3];
    waiting_p2[waiting] = h[4];
    waiting_p3[waiting] = h[5];
    waiting_p4[waiting] = h[6];
    waiting_level[waiting] = level;
    waiting_flags[waiting] = flags;
    ++waiting;
    p2 = h[1];
    p3 = h[2];
    p4 = h[3];
    flags = PointFlags();
  }
}

// A point as append_point makes it, written in place: built on the stack and copied, its
// narrow field stores would be read back wide before they land.
[[gnu::always_inline]] inline void write_point(Point& point, float x, float y, float z, PointFlags flags) {
  point.pos = {x, y};
  point.z = z;
  point.flags = flags;
}

void direction_to(Point& p0, const Point& p1) {
  p0.dpos = {p1.pos[0] - p0.pos[0], p1.pos[1] - p0.pos[1]};
  p0.len = hypot_of(p0.dpos[0], p0.dpos[1]);
  if (p0.len > 1e-6f) {
    p0.dpos[0] /= p0.len;
    p0.dpos[1] /= p0.len;
  }
}

bool has_nan_edge(const Bounds& box) {
  return std::isnan(box.minx) || std::isnan(box.miny) || std::isnan(box.maxx) || std::isnan(box.maxy);
}

// compute_directions and extend_bounds in one pass over the points. The bounds are kept apart
// from the points while they grow: written through the reference, every point's direction store
// could change them and they would go back to memory each time.
void directions_and_nan_bounds(std::span<Point> pts, Bounds& box) {
  const std::size_t n = pts.size();
  Bounds grown = box;
  for (std::size_t i = 0; i < n; ++i) {
    Point& p = pts[i];
    direction_to(p, pts[i + 1 == n ? 0 : i + 1]);
    grown.minx = min_of(grown.minx, p.pos[0]);
    grown.miny = min_of(grown.miny, p.pos[1]);
    grown.maxx = max_of(grown.maxx, p.pos[0]);
    grown.maxy = max_of(grown.maxy, p.pos[1]);
  }
  box = grown;
}

// The same for edges that are numbers, where min_of and max_of need not test for a NaN edge: an
// edge goes to x when x <= edge (x >= edge for a max), so a NaN x leaves it and an equal x (a zero
// of the other sign) replaces it. The four edges go in four lanes at once, the max edges negated:
// (minx, miny, -maxx, -maxy) each lowered towards (x, y, -x, -y). Negation is exact, so the
// negated max edge moves exactly when the max edge would.
void directions_and_number_bounds(std::span<Point> pts, Bounds& box) {
  using Lanes = float __attribute__((vector_size(16)));
  const std::size_t n = pts.size();
  Lanes edges = {box.minx, box.miny, -box.maxx, -box.maxy};
  for (std::size_t i = 0; i < n; ++i) {
    Point& p = pts[i];
    direction_to(p, pts[i + 1 == n ? 0 : i + 1]);
    const Lanes v = {p.pos[0], p.pos[1], -p.pos[0], -p.pos[1]};
    edges = v <= edges ? v : edges;
  }
  box = {edges[0], edges[1], -edges[2], -edges[3]};
}

void directions_and_bounds(std::span<Point> pts, Bounds& box) {
  if (has_nan_edge(box)) {
    directions_and_nan_bounds(pts, box);
  } else {
    directions_and_number_bounds(pts, box);
  }
}

// A component of the direction from p0 to its new successor p1 once a contour is reversed: the
// old direction of the segment between them (p1's) negated. The negation reproduces
// compute_directions bit for bit except where it would turn a zero or a NaN into its opposite
// sign; those are computed again, with p0's new length. (|old| > 0 holds for neither a zero nor
// a NaN: one comparison for the two.)
float reversed_component(float old, float p0_pos, float p1_pos, float len) {
  if (std::fabs(old) > 0.0f) return -old;
  const float d = p1_pos - p0_pos;
  return len > 1e-6f ? d / len : d;
}

// `from` as the reversed contour has it, in `to`: its new successor is `next`, whose old
// direction and distance led to `from`.
void put_reversed(const Point& from, const Point& next, Point& to) {
  to = from;
  to.len = next.len;
  to.dpos[0] = reversed_component(next.dpos[0], from.pos[0], next.pos[0], to.len);
  to.dpos[1] = reversed_component(next.dpos[1], from.pos[1], next.pos[1], to.len);
}

// src reversed, written to dst in one pass, each point with the direction and distance to its new
// successor: the i-th point is src's (n-1-i)-th, and its new successor the one before that in src
// (the last's is src's last).
void copy_reversed_with_directions(std::span<const Point> src, Point* dst) {
  const std::size_t n = src.size();
  if (n == 0) return;
  const Point* from = src.data() + n - 1;
  for (Point* const last = dst + n - 1; dst != last; ++dst, --from) put_reversed(*from, from[-1], *dst);
  put_reversed(src[0], src[n - 1], *dst);
}

// The same in place, through a copy: fills reverse into scratch storage, so this form is off
// the drawing path.
void reverse_with_directions(std::span<Point> pts) {
  const std::vector<Point> before(pts.begin(), pts.end());
  copy_reversed_with_directions(before, pts.data());
}

}  // namespace

std::string PointFlags::to_string() const { return detail::format_flags(bits_, kPointFlagNames); }

std::string PointFlags::debug_string() const {
  return "PointFlags(" + (bits_ == 0 ? std::string("0x0") : to_string()) + ")";
}

std::expected<PointFlags, FlagsParseError> PointFlags::parse(std::string_view text) {
  auto bits = detail::parse_flags(text, kPointFlagNames, 0xffu);
  if (!bits) return std::unexpected(bits.error());
  return PointFlags(*bits);
}

std::span<const Vertex> PathCache::fill(const Contour& contour) const {
  return part_of(fill_verts, contour.fill_range);
}

std::span<const Vertex> PathCache::fringe(const Contour& contour) const {
  return part_of(fringe_verts, contour.fringe_range);
}

std::span<const Vertex> PathCache::stroke(const Contour& contour) const {
  return part_of(stroke_verts, contour.stroke_range);
}

void PathCache::start_contour() {
  const std::size_t at = points.size();
  contours.emplace_back().point_range = {at, at};
}

// Inlined into the flattening loops: a call per point costs more than the point.
[[gnu::always_inline]] inline void PathCache::append_point(float x, float y, float z, PointFlags flags,
                                                           float dist_tol) {
  if (contours.empty()) return;
  Contour& contour = contours.back();
  if (contour.point_count() > 0 && contour.point_range.second <= points.size()) {
    Point& last = points[contour.point_range.second - 1];
    const float dx = x - last.pos[0];
    const float dy = y - last.pos[1];
    if (dist_tol * dist_tol > dx * dx + dy * dy) {
      last.flags |= flags;
      return;
    }
  }
  write_point(points.emplace_back(), x, y, z, flags);
  contour.point_range.second = points.size();
}

void PathCache::flatten_cubic(Float3 p1, Float3 p2, Float3 p3, Float3 p4, int level, PointFlags flags, float tess_tol,
                              float dist_tol, float z_scale) {
  if (level > kMaxBezierLevel) return;

  const Float3 d{p4[0] - p1[0], p4[1] - p1[1], (p4[2] - p1[2]) * z_scale};
  const auto cross_len = [&](const Float3& p) {
    const Float3 q{p[0] - p4[0], p[1] - p4[1], (p[2] - p4[2]) * z_scale};
    const float cx = d[1] * q[2] - d[2] * q[1];
    const float cy = d[2] * q[0] - d[0] * q[2];
    const float cz = d[0] * q[1] - d[1] * q[0];
    return std::sqrt(cx * cx + cy * cy + cz * cz);
  };
  const float d2 = cross_len(p2);
  const float d3 = cross_len(p3);
  const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];

  if (tess_tol * dd > (d2 + d3) * (d2 + d3)) {
    append_point(p4[0], p4[1], p4[2], flags, dist_tol);
    return;
  }
  if (level == kMaxBezierLevel) {
    // Still too curved at the deepest level: the segment to the end point is the best there is,
    // and dropping it would start the next segment in the wrong place.
    if (is_finite3(p4)) append_point(p4[0], p4[1], p4[2], flags, dist_tol);
    return;
  }

  const std::array<Float3, 7> h = halves(p1, p2, p3, p4, mid3);
  flatten_cubic(h[0], h[1], h[2], h[3], level + 1, PointFlags(), tess_tol, dist_tol, z_scale);
  flatten_cubic(h[3], h[4], h[5], h[6], level + 1, flags, tess_tol, dist_tol, z_scale);
}

// A verb whose points are on the device already: add_verb after the transform.
[[gnu::always_inline]] inline void PathCache::add_device_verb(PackedVerb kind, const std::array<Float3, 3>& p,
                                                              float tess_tol, float dist_tol, float z_scale) {
  switch (kind) {
    case PackedVerb::MoveTo:
      start_contour();
      append_point(p[0][0], p[0][1], p[0][2], PointFlags::CORNER, dist_tol);
      break;
    case PackedVerb::LineTo:
      append_point(p[0][0], p[0][1], p[0][2], PointFlags::CORNER, dist_tol);
      break;
    case PackedVerb::BezierTo: {
      if (points.empty()) break;
      const Point& last = points.back();
      flatten_cubic({last.pos[0], last.pos[1], last.z}, p[0], p[1], p[2], 0, PointFlags::CORNER, tess_tol, dist_tol,
                    z_scale);
      break;
    }
    case PackedVerb::Solid:
      if (!contours.empty()) contours.back().solidity = Solidity::Solid;
      break;
    case PackedVerb::Hole:
      if (!contours.empty()) contours.back().solidity = Solidity::Hole;
      break;
    case PackedVerb::Close:
      if (!contours.empty()) contours.back().closed = true;
      break;
  }
}

void PathCache::add_verb(const Verb<3>& verb, const Transform2D& transform, float tess_tol, float dist_tol,
                         float z_scale) {
  forget_expansions();
  std::array<Float3, 3> device{};
  for (std::size_t i = 0; i < point_count(verb.kind); ++i) device[i] = transform3(transform, verb.points[i]);
  add_device_verb(verb.kind, device, tess_tol, dist_tol, z_scale);
}

template <std::size_t N>
void PathCache::add_packed(std::span<const PackedVerb> verbs, std::span<const PathPoint<N>> coords,
                           const Transform2D& transform, float tess_tol, float dist_tol, float z_scale) {
  forget_expansions();
  if constexpr (N == 2) z_scale = 0.0f;
  // Room for a contour per move and a point per coordinate; curves may ask for more.
  contours.reserve(contours.size() + static_cast<std::size_t>(std::ranges::count(verbs, PackedVerb::MoveTo)));
  points.reserve(points.size() + coords.size());

  const auto on_device = [&](const PathPoint<N>& c) -> Float3 {
    const Float2 xy = transform.transform_point({c[0], c[1]});
    if constexpr (N == 2) {
      return {xy[0], xy[1], 0.0f};
    } else {
      return {xy[0], xy[1], c[2]};
    }
  };

  // Until the first move the verbs go on from whatever contour the cache ends with: add_verb's way.
  std::size_t next = 0;
  std::size_t v = 0;
  std::array<Float3, 3> device{};
  for (; v < verbs.size() && verbs[v] != PackedVerb::MoveTo; ++v) {
    const std::size_t count = point_count(verbs[v]);
    if (coords.size() - next < count) return;
    for (std::size_t i = 0; i < count; ++i) device[i] = on_device(coords[next + i]);
    add_device_verb(verbs[v], device, tess_tol, dist_tol, z_scale);
    next += count;
  }

  // From a move on, the last contour ends with the last point and holds at least that one, so a
  // line only compares with the point kept at hand here and appends, instead of going through
  // append_point's checks; the points made are append_point's.
  Contour* contour = nullptr;
  Contour started;
  Float2 last{};
  const auto append_line = [&](float x, float y, PointFlags flags, float z = 0.0f) {
    const float dx = x - last[0];
    const float dy = y - last[1];
    if (dist_tol * dist_tol > dx * dx + dy * dy) {
      points.back().flags |= flags;
      return;
    }
    write_point(points.emplace_back(), x, y, z, flags);
    ++contour->point_range.second;
    last = {x, y};
  };
  for (; v < verbs.size(); ++v) {
    switch (verbs[v]) {
      case PackedVerb::MoveTo: {
        if (next == coords.size()) return;
        const Float3 p = on_device(coords[next++]);
        const std::size_t at = points.size();
        // Copied from a contour at hand: a value-initialized one is zeroed by a string store,
        // slow to start for its size.
        started.point_range = {at, at + 1};
        contour = &contours.emplace_back(started);
        write_point(points.emplace_back(), p[0], p[1], p[2], PointFlags::CORNER);
        last = {p[0], p[1]};
        break;
      }
      case PackedVerb::LineTo: {
        if (next == coords.size()) return;
        const Float3 p = on_device(coords[next++]);
        append_line(p[0], p[1], PointFlags::CORNER, p[2]);
        break;
      }
      case PackedVerb::BezierTo: {
        if (coords.size() - next < 3) return;
        const Float3 c1 = on_device(coords[next]);
        const Float3 c2 = on_device(coords[next + 1]);
        const Float3 p = on_device(coords[next + 2]);
        next += 3;
        if constexpr (N == 2) {
          flatten_plane_cubic(last, {c1[0], c1[1]}, {c2[0], c2[1]}, {p[0], p[1]}, tess_tol,
                              [&](float x, float y, PointFlags flags) { append_line(x, y, flags); });
        } else {
          const Point& from = points.back();
          flatten_cubic({from.pos[0], from.pos[1], from.z}, c1, c2, p, 0, PointFlags::CORNER, tess_tol, dist_tol,
                        z_scale);
          last = points.back().pos;
        }
        break;
      }
      case PackedVerb::Solid:
        contour->solidity = Solidity::Solid;
        break;
      case PackedVerb::Hole:
        contour->solidity = Solidity::Hole;
        break;
      case PackedVerb::Close:
        contour->closed = true;
        break;
    }
  }
}

template void PathCache::add_packed<2>(std::span<const PackedVerb>, std::span<const PathPoint<2>>, const Transform2D&,
                                       float, float, float);
template void PathCache::add_packed<3>(std::span<const PackedVerb>, std::span<const PathPoint<3>>, const Transform2D&,
                                       float, float, float);

void PathCache::add_contour() {
  forget_expansions();
  start_contour();
}

void PathCache::add_point(float x, float y, float z, PointFlags flags, float dist_tol) {
  if (contours.empty()) return;
  forget_expansions();
  append_point(x, y, z, flags, dist_tol);
}

void PathCache::tesselate_bezier(Float3 p1, Float3 p2, Float3 p3, Float3 p4, int level, PointFlags flags,
                                 float tess_tol, float dist_tol, float z_scale) {
  forget_expansions();
  flatten_cubic(p1, p2, p3, p4, level, flags, tess_tol, dist_tol, z_scale);
}

void PathCache::finalize(float dist_tol) {
  forget_expansions();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    Contour& contour = contours[i];
    if (!valid_range(contour, points.size()) || contour.point_count() == 0) continue;

    const Point& first = points[contour.point_range.first];
    const Point& last = points[contour.point_range.second - 1];
    const float dx = last.pos[0] - first.pos[0];
    const float dy = last.pos[1] - first.pos[1];
    if (dist_tol * dist_tol > dx * dx + dy * dy) {
      --contour.point_range.second;
      contour.closed = true;
    }
    if (contour.point_count() < 2) continue;

    const std::span<Point> pts(points.data() + contour.point_range.first, contour.point_count());
    if (contour.solidity) {
      const float area = polygon_area(pts);
      if ((*contour.solidity == Solidity::Solid && area < 0.0f) ||
          (*contour.solidity == Solidity::Hole && area > 0.0f)) {
        std::reverse(pts.begin(), pts.end());
      }
    }
    directions_and_bounds(pts, bounds);
    if (kept != i) contours[kept] = contour;
    ++kept;
  }
  contours.resize(kept);
}

float PathCache::polygon_area(std::span<const Point> pts) {
  float area = 0.0f;
  // The pairs as PointPairsIter walks them, (last, first) first.
  const auto add_edge = [&](const Point& a, const Point& b) { area += (a.pos[1] + b.pos[1]) * (b.pos[0] - a.pos[0]); };
  if (!pts.empty()) add_edge(pts.back(), pts.front());
  for (std::size_t i = 1; i < pts.size(); ++i) add_edge(pts[i - 1], pts[i]);
  return area * 0.5f;
}

void PathCache::forget_expansions() {
  joined_.reset();
  filled_.reset();
  appended_.reset();
  stroked_.reset();
}

void PathCache::clear() {
  contours.clear();
  bounds = empty_bounds();
  points.clear();
  fill_verts.clear();
  fringe_verts.clear();
  stroke_verts.clear();
  forget_expansions();
}

namespace kept_caches {
namespace {

constexpr std::size_t most_kept = 8;
constexpr std::size_t most_kept_bytes = std::size_t{64} << 20;

std::size_t storage_bytes(const PathCache& cache) {
  return cache.contours.capacity() * sizeof(Contour) + cache.points.capacity() * sizeof(Point) +
         cache.reversed_capacity() * sizeof(Point) +
         (cache.fill_verts.capacity() + cache.fringe_verts.capacity() + cache.stroke_verts.capacity()) * sizeof(Vertex);
}

struct Kept {
  std::vector<std::unique_ptr<PathCache>> caches;
  std::size_t bytes = 0;
  ~Kept();
};

// Trivially destructible, so that it can still be read while thread-local objects are destroyed:
// a path dropped after the kept storage is gone frees its cache as usual.
thread_local bool kept_gone = false;
thread_local Kept kept;

Kept::~Kept() { kept_gone = true; }

}  // namespace

std::unique_ptr<PathCache> take(std::size_t points) {
  if (kept_gone || kept.caches.empty()) return std::make_unique<PathCache>();
  // The smallest that holds the points, else the largest: it grows least.
  std::size_t best = 0;
  std::size_t best_room = kept.caches[0]->points.capacity();
  for (std::size_t i = 1; i < kept.caches.size(); ++i) {
    const std::size_t room = kept.caches[i]->points.capacity();
    if (best_room >= points ? (room >= points && room < best_room) : room > best_room) {
      best = i;
      best_room = room;
    }
  }
  std::unique_ptr<PathCache> cache = std::move(kept.caches[best]);
  kept.caches[best] = std::move(kept.caches.back());
  kept.caches.pop_back();
  kept.bytes -= storage_bytes(*cache);
  return cache;
}

void give_back(std::unique_ptr<PathCache> cache) {
  if (!cache) return;
  const std::size_t bytes = storage_bytes(*cache);
  if (kept_gone || bytes == 0 || kept.caches.size() >= most_kept || kept.bytes + bytes > most_kept_bytes) return;
  if (kept.caches.capacity() == 0) kept.caches.reserve(most_kept);
  cache->clear();
  kept.bytes += bytes;
  kept.caches.push_back(std::move(cache));
}

}  // namespace kept_caches

// Reversing twice gives back the same points and directions.
void PathCache::reverse_unoriented_contours() {
  forget_expansions();
  for (const Contour& contour : contours) {
    if (contour.solidity || !valid_range(contour, points.size())) continue;
    reverse_with_directions(contour_points(contour));
  }
}

void PathCache::copy_reversed_unoriented_points(std::vector<Point>& dst) const {
  dst.resize(points.size());
  const std::span<const Point> all(points);
  std::size_t copied = 0;  // the points before are in dst
  for (const Contour& contour : contours) {
    if (contour.solidity || !valid_range(contour, points.size())) continue;
    const auto [first, end] = contour.point_range;
    if (first < copied) {
      // Contours that overlap are reversed one after another, as reverse_unoriented_contours does.
      dst.assign(points.begin(), points.end());
      for (const Contour& c : contours) {
        if (!c.solidity && valid_range(c, points.size())) {
          reverse_with_directions(std::span<Point>(dst).subspan(c.point_range.first, c.point_count()));
        }
      }
      return;
    }
    std::copy(all.begin() + copied, all.begin() + first, dst.begin() + copied);
    copy_reversed_with_directions(all.subspan(first, end - first), dst.data() + first);
    copied = end;
  }
  std::copy(all.begin() + copied, all.end(), dst.begin() + copied);
}

void PathCache::take_joins_from_reversed(const std::vector<Point>& reversed) {
  joined_.reset();
  if (reversed.size() != points.size()) return;
  for (const Contour& contour : contours) {
    if (!valid_range(contour, points.size())) continue;
    const std::size_t start = contour.point_range.first;
    const std::size_t n = contour.point_count();
    for (std::size_t k = 0; k < n; ++k) {
      const Point& from = reversed[start + (contour.solidity ? k : n - 1 - k)];
      Point& to = points[start + k];
      to.dmpos = from.dmpos;
      to.flags = from.flags;
    }
  }
}

void PathCache::calculate_joins(float w, LineJoin join, float miter_limit) {
  const float iw = w > 0.0f ? 1.0f / w : 0.0f;
  const bool bevel_corners = join != LineJoin::Miter;
  for (Contour& contour : contours) {
    std::span<Point> pts = contour_points(contour);
    JoinTally tally;
    for_each_point_pair(
        pts, [&](const Point& p0, Point& p1) { analyse_join(p0, p1, iw, bevel_corners, miter_limit, tally); });
    tally.judge(contour, pts.size());
  }
  joined_ = JoinsKey{w, join, miter_limit};
}

bool PathCache::contains_point(float x, float y, FillRule rule) const {
  if (std::isnan(x) || std::isnan(y)) return false;
  if (x < bounds.minx || x > bounds.maxx || y < bounds.miny || y > bounds.maxy) return false;

  for (const Contour& contour : contours) {
    PointPairsIter<const Point> pairs(contour_points(contour));
    const Point* pa = nullptr;
    const Point* pb = nullptr;
    if (rule == FillRule::NonZero) {
      int winding = 0;
      while (pairs.next(pa, pb)) {
        const float ax = pa->pos[0], ay = pa->pos[1], bx = pb->pos[0], by = pb->pos[1];
        if (ay <= y) {
          if (by > y && (y - ay) * (bx - ax) > (x - ax) * (by - ay)) ++winding;
        } else if (by <= y && (x - ax) * (by - ay) > (y - ay) * (bx - ax)) {
          --winding;
        }
      }
      if (winding != 0) return true;
    } else {
      bool inside = false;
      while (pairs.next(pa, pb)) {
        const float ax = pa->pos[0], ay = pa->pos[1], bx = pb->pos[0], by = pb->pos[1];
        if ((y < ay) != (y < by) && x < (y - by) * (ax - bx) / (ay - by) + bx) inside = !inside;
      }
      if (inside) return true;
    }
  }
  return false;
}

void PathCache::transform_into(PathCache& dest, const Transform2D& transform, float dist_tol) const {
  dest.contours.resize(contours.size());
  for (std::size_t i = 0; i < contours.size(); ++i) {
    Contour& out = dest.contours[i];
    out.point_range = contours[i].point_range;
    out.closed = contours[i].closed;
    out.solidity = contours[i].solidity;
    out.bevel = 0;
    out.convexity = Convexity::Unknown;
  }
  dest.points.clear();
  dest.points.reserve(points.size());
  for (const Point& p : points) {
    Point out;
    out.pos = transform.transform_point(p.pos);
    out.z = p.z;
    out.flags = p.flags;
    dest.points.push_back(out);
  }
  dest.bounds = empty_bounds();
  dest.finalize(dist_tol);
}

void PathCache::translate(float dx, float dy) {
  forget_expansions();
  for (VertexArray* vertices : {&fill_verts, &fringe_verts, &stroke_verts}) {
    for (Vertex& v : *vertices) {
      v.x += dx;
      v.y += dy;
    }
  }
  for (Point& p : points) {
    p.pos[0] += dx;
    p.pos[1] += dy;
  }
  bounds.minx += dx;
  bounds.maxx += dx;
  bounds.miny += dy;
  bounds.maxy += dy;
}

void compute_directions(std::span<Point> pts) {
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) direction_to(pts[i], pts[i + 1 == n ? 0 : i + 1]);
}

}  // namespace plenvas
