// Fill geometry: a triangle fan per contour, turned into a triangle list, and an anti-aliasing
// fringe strip along its edges.

#include "plenvas/path/cache.hpp"

#include <algorithm>

#include "join_corner.hpp"

namespace plenvas {
namespace {

// pos + dir · k
Vertex offset_vertex(const Point& p, Float2 dir, float k, float u) {
  return vertex_at(p.pos[0] + dir[0] * k, p.pos[1] + dir[1] * k, p.z, u, 1.0f);
}

}  // namespace

void PathCache::expand_fill(float w, LineJoin join, float miter_limit) {
  const JoinsKey key{w, join, miter_limit};
  if (filled_ == key) {
    // A stroke's join analysis since may have judged the contours in the other orientation.
    for (Contour& contour : contours) contour.convexity = contour.filled_convexity;
    return;
  }
  fill_verts.clear();
  fringe_verts.clear();
  expand_fill_into(fill_verts, fringe_verts, w, join, miter_limit);
  filled_ = key;
}

std::size_t PathCache::append_fill(VertexArray& dst, float w, LineJoin join, float miter_limit) {
  const JoinsKey key{w, join, miter_limit};
  // Asked again for the same fill: from now on it is kept.
  if (filled_ == key || appended_ == key) {
    expand_fill(w, join, miter_limit);
    dst.insert(dst.end(), fill_verts.begin(), fill_verts.end());
    const std::size_t fringe_start = dst.size();
    dst.insert(dst.end(), fringe_verts.begin(), fringe_verts.end());
    return fringe_start;
  }
  const std::size_t fringe_start = expand_fill_into(dst, dst, w, join, miter_limit);
  // The ranges would lie in dst, not in this cache's expansions.
  for (Contour& contour : contours) {
    contour.fill_range = {};
    contour.fringe_range = {};
  }
  appended_ = key;
  return fringe_start;
}

std::size_t PathCache::expand_fill_into(VertexArray& fills, VertexArray& fringes, float w, LineJoin join,
                                        float miter_limit) {
  float total = 0.0f;
  if (w > 0.0f) {
    for (const Contour& contour : contours) {
      if (!contour.solidity) total += polygon_area(contour_points(contour));
    }
  }
  // The fringe assumes miter directions that point into the shape, which holds for
  // counter-clockwise contours; a clockwise group is expanded reversed and put back.
  std::size_t fills_end = 0;
  if (total < 0.0f) {
    // Expanded on a reversed copy, whose join analysis then goes back to the points: as if the
    // points were reversed and put back, without moving them twice.
    copy_reversed_unoriented_points(reversed_);
    std::swap(points, reversed_);
    fills_end = expand_oriented_fill_into(fills, fringes, w, join, miter_limit);
    std::swap(points, reversed_);
    take_joins_from_reversed(reversed_);
  } else {
    fills_end = expand_oriented_fill_into(fills, fringes, w, join, miter_limit);
  }
  for (Contour& contour : contours) contour.filled_convexity = contour.convexity;
  return fills_end;
}

namespace {

// The fill of one contour: its fan of points (or of their inset corners, with a fringe) as a
// triangle list, since the back end draws triangle lists and strips only. Written through a
// cursor into storage sized beforehand: three checked appends per triangle cost more than the
// vertices themselves.
class FanToList {
 public:
  explicit FanToList(Vertex* out) : out_(out) {}

  void add(const Vertex& v) {
    if (count_ >= 2) {
      out_[0] = first_;
      out_[1] = previous_;
      out_[2] = v;
      out_ += 3;
    } else if (count_ == 0) {
      first_ = v;
    }
    previous_ = v;
    ++count_;
  }

  Vertex* end() const { return out_; }

 private:
  Vertex* out_;
  Vertex first_;
  Vertex previous_;
  std::size_t count_ = 0;
};

}  // namespace

void PathCache::expand_oriented_fill(float w, LineJoin join, float miter_limit) {
  fill_verts.clear();
  fringe_verts.clear();
  expand_oriented_fill_into(fill_verts, fringe_verts, w, join, miter_limit);
}

std::size_t PathCache::expand_oriented_fill_into(VertexArray& fills, VertexArray& fringes, float w, LineJoin join,
                                                 float miter_limit) {
  filled_.reset();
  const float iw = w > 0.0f ? 1.0f / w : 0.0f;
  const bool bevel_corners = join != LineJoin::Miter;
  const float woff = w * 0.5f;

  // A fan of n points has n - 2 triangles of three vertices; with a fringe, each point may
  // have two corners.
  std::size_t fill_room = 0;
  for (const Contour& contour : contours) {
    // contour_points(contour).size(), without the call for every contour.
    const std::size_t n = contour.point_range.second <= points.size() ? contour.point_count() : 0;
    if (n >= 2) fill_room += w > 0.0f ? 6 * n - 6 : 3 * n - 6;
  }
  // A strip of two vertices per point, ten per bevelled one, closed with two more and joined
  // with at most three.
  std::size_t fringe_room = 0;
  const std::size_t fills_start = fills.size();
  fills.resize(fills_start + fill_room);
  Vertex* const fills_data = fills.data();
  Vertex* out = fills_data + fills_start;

  // Every contour's fill first, then every fringe: the two may share one array. The join
  // analysis (calculate_joins) goes along with the fill, in one pass over the points.
  for (Contour& contour : contours) {
    std::span<Point> pts = contour_points(contour);
    const std::size_t fill_start = static_cast<std::size_t>(out - fills_data);
    FanToList fan(out);
    JoinTally tally;
    if (w > 0.0f) {
      for_each_point_pair(pts, [&](const Point& p0, Point& p1) {
        analyse_join(p0, p1, iw, bevel_corners, miter_limit, tally);
        if (p1.flags.contains(PointFlags::BEVEL) && !p1.flags.contains(PointFlags::LEFT)) {
          fan.add(offset_vertex(p1, left_normal(p0.dpos), woff, 0.5f));
          fan.add(offset_vertex(p1, left_normal(p1.dpos), woff, 0.5f));
        } else {
          fan.add(offset_vertex(p1, p1.dmpos, woff, 0.5f));
        }
      });
    } else {
      for_each_point_pair(pts, [&](const Point& p0, Point& p1) {
        analyse_join(p0, p1, iw, bevel_corners, miter_limit, tally);
        fan.add(vertex_at(p1.pos[0], p1.pos[1], p1.z, 0.5f, 1.0f));
      });
    }
    out = fan.end();
    tally.judge(contour, pts.size());
    fringe_room += 2 * pts.size() + 8 * tally.bevel + 5;
    contour.fill_range = {fill_start, static_cast<std::size_t>(out - fills_data)};
  }
  const std::size_t fills_end = static_cast<std::size_t>(out - fills_data);
  joined_ = JoinsKey{w, join, miter_limit};

  const bool convex = contours.size() == 1 && contours[0].convexity == Convexity::Convex;
  // A convex fill is drawn directly: its fringe starts at the inset edge with full coverage. A
  // concave one goes through the stencil and its fringe starts further in, without coverage.
  const float lw = convex ? woff : w + woff;
  const float rw = w - woff;
  const float lu = convex ? 0.5f : 0.0f;
  const float ru = 1.0f;

  if (!(w > 0.0f)) {
    fills.resize(fills_end);
    for (Contour& contour : contours) contour.fringe_range = {fringes.size(), fringes.size()};
    return fills_end;
  }

  // The strip is written through a cursor like the fan. In the fills' own array it begins where
  // they end, in the room the fan left over, which then needs no zeroing of its own.
  const bool shared = &fringes == &fills;
  if (!shared) fills.resize(fills_end);
  const std::size_t fringe_base = shared ? fills_end : fringes.size();
  if (fringes.size() < fringe_base + fringe_room) fringes.resize(fringe_base + fringe_room);
  Vertex* const batch = fringes.data();
  out = batch + fringe_base;
  for (Contour& contour : contours) {
    std::span<Point> pts = contour_points(contour);
    const StripJoint joint = begin_joined_strip(batch, fringe_base, out);
    for_each_point_pair(pts, [&](const Point& p0, const Point& p1) {
      if (p1.flags.contains(PointFlags::BEVEL | PointFlags::INNERBEVEL)) {
        out = bevel_join(out, p0.dpos, p1, lw, rw, lu, ru);
      } else {
        out[0] = offset_vertex(p1, p1.dmpos, lw, lu);
        out[1] = offset_vertex(p1, p1.dmpos, -rw, 1.0f);
        out += 2;
      }
    });
    if (static_cast<std::size_t>(out - batch) - joint.start >= 2) {
      const Vertex first = batch[joint.start];
      const Vertex second = batch[joint.start + 1];
      out[0] = vertex_at(first.x, first.y, first.z, lu, 1.0f);
      out[1] = vertex_at(second.x, second.y, second.z, 1.0f, 1.0f);
      out += 2;
    }
    contour.fringe_range = end_joined_strip(batch, out, joint);
  }
  fringes.resize(static_cast<std::size_t>(out - batch));
  return fills_end;
}

Vertex* bevel_join(Vertex* out, Float2 p0_dpos, const Point& p1, float lw, float rw, float lu, float ru) {
  const Float2 dl0 = left_normal(p0_dpos);
  const Float2 dl1 = left_normal(p1.dpos);
  const float px = p1.pos[0];
  const float py = p1.pos[1];
  const float z = p1.z;
  const auto put = [&](float x, float y, float u) { *out++ = vertex_at(x, y, z, u, 1.0f); };
  const bool bevel = p1.flags.contains(PointFlags::BEVEL);

  if (p1.flags.contains(PointFlags::LEFT)) {
    // Turning left: the outer side is the right one.
    const auto [lx0, ly0, lx1, ly1] = inner_corner(p1, dl0, dl1, lw);
    put(lx0, ly0, lu);
    put(px - dl0[0] * rw, py - dl0[1] * rw, ru);
    if (bevel) {
      put(lx0, ly0, lu);
      put(px - dl0[0] * rw, py - dl0[1] * rw, ru);
      put(lx1, ly1, lu);
      put(px - dl1[0] * rw, py - dl1[1] * rw, ru);
    } else {
      const float rx = px - p1.dmpos[0] * rw;
      const float ry = py - p1.dmpos[1] * rw;
      put(px, py, 0.5f);
      put(px - dl0[0] * rw, py - dl0[1] * rw, ru);
      put(rx, ry, ru);
      put(rx, ry, ru);
      put(px, py, 0.5f);
      put(px - dl1[0] * rw, py - dl1[1] * rw, ru);
    }
    put(lx1, ly1, lu);
    put(px - dl1[0] * rw, py - dl1[1] * rw, ru);
  } else {
    // Turning right: the outer side is the left one.
    const auto [rx0, ry0, rx1, ry1] = inner_corner(p1, dl0, dl1, -rw);
    put(px + dl0[0] * lw, py + dl0[1] * lw, lu);
    put(rx0, ry0, ru);
    if (bevel) {
      put(px + dl0[0] * lw, py + dl0[1] * lw, lu);
      put(rx0, ry0, ru);
      put(px + dl1[0] * lw, py + dl1[1] * lw, lu);
      put(rx1, ry1, ru);
    } else {
      const float lx = px + p1.dmpos[0] * lw;
      const float ly = py + p1.dmpos[1] * lw;
      put(px + dl0[0] * lw, py + dl0[1] * lw, lu);
      put(px, py, 0.5f);
      put(lx, ly, lu);
      put(lx, ly, lu);
      put(px + dl1[0] * lw, py + dl1[1] * lw, lu);
      put(px, py, 0.5f);
    }
    put(px + dl1[0] * lw, py + dl1[1] * lw, lu);
    put(rx1, ry1, ru);
  }
  return out;
}

void bevel_join(VertexArray& dst, Float2 p0_dpos, const Point& p1, float lw, float rw, float lu, float ru) {
  const std::size_t size = dst.size();
  dst.resize(size + 10);
  Vertex* const end = bevel_join(dst.data() + size, p0_dpos, p1, lw, rw, lu, ru);
  dst.resize(static_cast<std::size_t>(end - dst.data()));
}

std::optional<Rect> PathCache::path_fill_is_rect() const {
  if (contours.size() != 1) return std::nullopt;
  const std::span<const Vertex> v = fill(contours[0]);
  if (v.size() != 6) return std::nullopt;
  // Two triangles (A, B, C), (A, C, D) of a contour traced like `rect`, without rotation.
  if (!(v[3] == v[0]) || !(v[4] == v[2])) return std::nullopt;
  if (v[1].x != v[0].x || v[5].y != v[0].y || v[5].x != v[2].x || v[2].y != v[1].y) return std::nullopt;
  return Rect{v[0].x, v[0].y, v[5].x - v[0].x, v[1].y - v[0].y};
}

void extend_strip(VertexArray& dst, std::size_t start, std::span<const Vertex> src) {
  if (dst.size() > start && !src.empty()) {
    const std::size_t before = dst.size() - start;
    const Vertex last = dst.back();
    dst.push_back(last);
    dst.push_back(src[0]);
    if (before % 2 == 1) dst.push_back(src[0]);
  }
  dst.insert(dst.end(), src.begin(), src.end());
}

}  // namespace plenvas
