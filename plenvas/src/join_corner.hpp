#pragma once

// What the fill fringe, the stroke and the join analysis build on: a vertex at a point, the left
// normal of a direction, the corner a join makes on its inner side, the count of direction
// reversals that tells a convex contour, the smaller and larger of two floats, lengths, the
// bounds of points, and strips joined into one batch.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "plenvas/path/cache.hpp"

namespace plenvas {

inline Vertex vertex_at(float x, float y, float z, float u, float v) {
  Vertex out(x, y, u, v);
  out.z = z;
  return out;
}

// The unit vector to the left of the unit direction d.
inline Float2 left_normal(Float2 d) { return {d[1], -d[0]}; }

// The inner side of the join at p1, where the edge before it (left normal dl0) meets the edge
// after it (left normal dl1), both offset by `offset` along their left normals (a negative
// offset is the right side): the ends of the two offset edges when p1 has an inner bevel,
// else the miter point twice.
struct JoinCorner {
  float x0, y0;  // on the edge before p1
  float x1, y1;  // on the edge after p1
};

inline JoinCorner inner_corner(const Point& p1, Float2 dl0, Float2 dl1, float offset) {
  const float px = p1.pos[0];
  const float py = p1.pos[1];
  if (p1.flags.contains(PointFlags::INNERBEVEL)) {
    return {px + dl0[0] * offset, py + dl0[1] * offset, px + dl1[0] * offset, py + dl1[1] * offset};
  }
  const float mx = px + p1.dmpos[0] * offset;
  const float my = py + p1.dmpos[1] * offset;
  return {mx, my, mx, my};
}

// std::fmin and std::fmax as the C library computes them (a NaN argument yields the other one,
// otherwise the first when it is smaller or larger, else the second), inline: the library calls
// cost more than the comparisons in the loops over every point.
inline float min_of(float a, float b) { return a != a ? b : (b != b ? a : (a < b ? a : b)); }
inline float max_of(float a, float b) { return a != a ? b : (b != b ? a : (a > b ? a : b)); }

// The length of (x, y) with the bits of std::hypot: for finite arguments the C library squares
// and sums in double and rounds the root once, which is this; the rest goes to the library.
inline float hypot_of(float x, float y) {
  if (std::isfinite(x) && std::isfinite(y)) {
    return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
  }
  return std::hypot(x, y);
}

// Where a contour's strip begins in a batch of strips joined as extend_strip joins them: the
// joint's degenerate vertices that repeat the strip's first vertex are written once that vertex
// is known.
struct StripJoint {
  std::size_t joint = 0;  // the batch's size before the joint
  std::size_t start = 0;  // where the contour's own vertices begin
};

// The joint before a contour's strip in a batch that begins at batch[base] (what lies before it
// belongs to others) and is written up to `out`, which moves past the joint.
inline StripJoint begin_joined_strip(Vertex* batch, std::size_t base, Vertex*& out) {
  const std::size_t size = static_cast<std::size_t>(out - batch);
  StripJoint at{size, size};
  if (size > base) {
    const Vertex last = out[-1];
    *out++ = last;
    *out++ = last;
    if ((at.joint - base) % 2 == 1) *out++ = last;
    at.start = static_cast<std::size_t>(out - batch);
  }
  return at;
}

// The same for a batch that is the whole array.
inline StripJoint begin_joined_strip(VertexArray& batch) {
  const std::size_t size = batch.size();
  batch.resize(size + 3);
  Vertex* out = batch.data() + size;
  const StripJoint at = begin_joined_strip(batch.data(), 0, out);
  batch.resize(static_cast<std::size_t>(out - batch.data()));
  return at;
}

// The contour's range in the batch written up to `out`; a contour that wrote nothing takes its
// joint back.
inline IndexRange end_joined_strip(Vertex* batch, Vertex*& out, StripJoint at) {
  const std::size_t end = static_cast<std::size_t>(out - batch);
  if (end == at.start) {
    out = batch + at.joint;
    return {at.joint, at.joint};
  }
  for (std::size_t i = at.joint + 1; i < at.start; ++i) batch[i] = batch[at.start];
  return {at.start, end};
}

inline IndexRange end_joined_strip(VertexArray& batch, StripJoint at) {
  Vertex* out = batch.data() + batch.size();
  const IndexRange range = end_joined_strip(batch.data(), out, at);
  batch.resize(static_cast<std::size_t>(out - batch.data()));
  return range;
}

// bevel_join written through a cursor into storage with room for ten more vertices; answers
// the cursor past them.
Vertex* bevel_join(Vertex* out, Float2 p0_dpos, const Point& p1, float lw, float rw, float lu, float ru);

// Grows `bounds` to hold the position of every point.
inline void extend_bounds(Bounds& bounds, std::span<const Point> pts) {
  for (const Point& p : pts) {
    bounds.minx = min_of(bounds.minx, p.pos[0]);
    bounds.miny = min_of(bounds.miny, p.pos[1]);
    bounds.maxx = max_of(bounds.maxx, p.pos[0]);
    bounds.maxy = max_of(bounds.maxy, p.pos[1]);
  }
}

// Counts direction reversals of one component along a contour, the wrap-around included.
struct SignFlips {
  int first = 0;
  int current = 0;
  int flips = 0;

  void track(float component) {
    const int sign = component > 0.0f ? 1 : (component < 0.0f ? -1 : 0);
    if (sign == 0) return;
    if (current == 0) {
      first = current = sign;
    } else if (sign != current) {
      ++flips;
      current = sign;
    }
  }

  int total() const { return flips + ((current != 0 && first != 0 && current != first) ? 1 : 0); }
};

// Calls f(previous, current) for every point of a contour, starting with (last, first): the
// walk of PointPairsIter, without working out the previous index at every step.
template <class F>
inline void for_each_point_pair(std::span<Point> pts, F&& f) {
  if (pts.empty()) return;
  Point* p0 = &pts.back();
  for (Point& p1 : pts) {
    f(*p0, p1);
    p0 = &p1;
  }
}

// What the join analysis of one contour counts as it goes: left turns and direction reversals,
// which tell a convex contour, and the points bevelled on both sides.
struct JoinTally {
  std::size_t nleft = 0;
  std::size_t bevel = 0;
  SignFlips x_flips;
  SignFlips y_flips;

  bool convex(std::size_t points) const { return nleft == points && x_flips.total() == 2 && y_flips.total() == 2; }

  // What the contour of `points` points learns from its analysis.
  void judge(Contour& contour, std::size_t points) const {
    contour.bevel = bevel;
    contour.convexity = convex(points) ? Convexity::Convex : Convexity::Concave;
  }
};

// The join at p1, after p0 (the same point in a one-point contour): its miter direction and its
// turn and bevel flags. iw is the inverse fringe width (0 for none); a corner is bevelled when
// every corner is, or when its miter exceeds miter_limit. The flags are gathered in a local
// because a store through them (a byte) would make the compiler reload every other field.
inline void analyse_join(const Point& p0, Point& p1, float iw, bool bevel_corners, float miter_limit,
                         JoinTally& tally) {
  const float dlx0 = p0.dpos[1];
  const float dly0 = -p0.dpos[0];
  const float dlx1 = p1.dpos[1];
  const float dly1 = -p1.dpos[0];
  float dmx = (dlx0 + dlx1) * 0.5f;
  float dmy = (dly0 + dly1) * 0.5f;
  const float dmr2 = dmx * dmx + dmy * dmy;
  if (dmr2 > 1e-6f) {
    // No NaN comes out of 1 / dmr2 here, so a plain comparison gives min_of's result.
    const float inverse = 1.0f / dmr2;
    const float scale = inverse < 600.0f ? inverse : 600.0f;
    dmx *= scale;
    dmy *= scale;
  }
  p1.dmpos = {dmx, dmy};

  PointFlags flags = p1.flags & PointFlags::CORNER;
  const float cross = p1.dpos[0] * p0.dpos[1] - p0.dpos[0] * p1.dpos[1];
  if (cross > 0.0f) {
    ++tally.nleft;
    flags |= PointFlags::LEFT;
  }

  // max_of(1.01f, shorter): a NaN gives 1.01f, as the comparison does.
  const float shorter = min_of(p0.len, p1.len) * iw;
  const float limit = shorter > 1.01f ? shorter : 1.01f;
  if (dmr2 * limit * limit < 1.0f) flags |= PointFlags::INNERBEVEL;

  if (flags.contains(PointFlags::CORNER) && (bevel_corners || dmr2 * miter_limit * miter_limit < 1.0f)) {
    flags |= PointFlags::BEVEL;
  }
  if (flags.contains(PointFlags::BEVEL | PointFlags::INNERBEVEL)) ++tally.bevel;
  p1.flags = flags;

  tally.x_flips.track(p1.dpos[0]);
  tally.y_flips.track(p1.dpos[1]);
}

}  // namespace plenvas
