// Stroke geometry: one triangle strip per contour, the band around its polyline with caps and
// joins. u runs across the band (0 left edge, 1 right edge) so the shader fades the outermost
// fringe; v is 0 only on the outer edge of butt and square caps.

#include "plenvas/path/cache.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "basis/saturate.hpp"

#include "join_corner.hpp"

namespace plenvas {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Ring steps of a round cap for half width w: enough that no step strays more than tess_tol
// from the arc. A width so large that w / (w + tess_tol) rounds to 1 asks for infinitely many.
std::uint32_t cap_steps(float w, float tess_tol) {
  const float steps = std::ceil(pi / (2.0f * std::acos(w / (w + tess_tol))));
  return std::clamp(basis::saturating_cast<std::uint32_t>(steps), std::uint32_t{2}, max_cap_steps);
}

struct StrokeStyle {
  float w = 0.0f;  // half width with half the fringe added
  float aa = 0.0f;
  float u0 = 0.0f;
  float u1 = 0.0f;
  std::uint32_t ncap = 2;
  // A turn whose cosine lies above this takes the fewest ring steps, two, whatever its angle's
  // rounding: 2π/ncap is where a third step starts, and the margin keeps clear of the rounding.
  float two_step_cos = -2.0f;
};

StrokeStyle stroke_style(float w, float aa, float tess_tol) {
  StrokeStyle style;
  // The cap's ring steps follow the visible width, before the fringe is added.
  style.ncap = cap_steps(w, tess_tol);
  style.w = w + aa * 0.5f;
  style.aa = aa;
  if (aa == 0.0f) {
    style.u0 = style.u1 = 0.5f;
  } else {
    style.u0 = 0.0f;
    style.u1 = 1.0f;
  }
  if (style.ncap > 2) style.two_step_cos = std::cos(2.0f * pi / static_cast<float>(style.ncap)) + 1e-4f;
  return style;
}

// Butt caps fade out centred on the end point, square caps half a stroke width beyond it.
float cap_offset(LineCap cap, const StrokeStyle& s) { return cap == LineCap::Square ? s.w - s.aa : -s.aa * 0.5f; }

void butt_cap_start(VertexArray& dst, const Point& pt, float dx, float dy, float d, const StrokeStyle& s) {
  const float qx = pt.pos[0] - dx * d;
  const float qy = pt.pos[1] - dy * d;
  const Float2 dl{dy, -dx};
  dst.push_back(vertex_at(qx + dl[0] * s.w - dx * s.aa, qy + dl[1] * s.w - dy * s.aa, pt.z, s.u0, 0.0f));
  dst.push_back(vertex_at(qx - dl[0] * s.w - dx * s.aa, qy - dl[1] * s.w - dy * s.aa, pt.z, s.u1, 0.0f));
  dst.push_back(vertex_at(qx + dl[0] * s.w, qy + dl[1] * s.w, pt.z, s.u0, 1.0f));
  dst.push_back(vertex_at(qx - dl[0] * s.w, qy - dl[1] * s.w, pt.z, s.u1, 1.0f));
}

float ring_angle(std::uint32_t k, std::uint32_t ncap) {
  return static_cast<float>(k) / static_cast<float>(ncap - 1) * pi;
}

// The ring of a round cap runs from the right side of the end (k = 0) round to its left side
// (k = ncap − 1), where the band's first pair starts: the strip fans each step around the centre.
// The last step is that left side itself, with the same coverage coordinate, so its fan
// triangle would be empty and is left out.
void round_cap_start(VertexArray& dst, const Point& pt, float dx, float dy, const StrokeStyle& s) {
  const Float2 dl{dy, -dx};
  const float px = pt.pos[0];
  const float py = pt.pos[1];
  for (std::uint32_t k = 0; k + 1 < s.ncap; ++k) {
    const float a = ring_angle(k, s.ncap);
    const float ax = std::cos(a) * s.w;
    const float ay = std::sin(a) * s.w;
    dst.push_back(vertex_at(px - dl[0] * ax - dx * ay, py - dl[1] * ax - dy * ay, pt.z, s.u0, 1.0f));
    dst.push_back(vertex_at(px, py, pt.z, 0.5f, 1.0f));
  }
  dst.push_back(vertex_at(px + dl[0] * s.w, py + dl[1] * s.w, pt.z, s.u0, 1.0f));
  dst.push_back(vertex_at(px - dl[0] * s.w, py - dl[1] * s.w, pt.z, s.u1, 1.0f));
}

// The end cap's ring starts at the right side of the end like the band's last vertex, but with
// the rim's coverage coordinate rather than the band's edge's, so it is a vertex of its own.
void round_cap_end(VertexArray& dst, const Point& pt, float dx, float dy, const StrokeStyle& s) {
  const Float2 dl{dy, -dx};
  const float px = pt.pos[0];
  const float py = pt.pos[1];
  dst.push_back(vertex_at(px + dl[0] * s.w, py + dl[1] * s.w, pt.z, s.u0, 1.0f));
  dst.push_back(vertex_at(px - dl[0] * s.w, py - dl[1] * s.w, pt.z, s.u1, 1.0f));
  for (std::uint32_t k = 0; k < s.ncap; ++k) {
    const float a = ring_angle(k, s.ncap);
    const float ax = std::cos(a) * s.w;
    const float ay = std::sin(a) * s.w;
    dst.push_back(vertex_at(px, py, pt.z, 0.5f, 1.0f));
    dst.push_back(vertex_at(px - dl[0] * ax + dx * ay, py - dl[1] * ax + dy * ay, pt.z, s.u0, 1.0f));
  }
}

void cap_start(VertexArray& dst, LineCap cap, const Point& pt, const StrokeStyle& s) {
  const float dx = pt.dpos[0];
  const float dy = pt.dpos[1];
  if (cap == LineCap::Round) {
    round_cap_start(dst, pt, dx, dy, s);
  } else {
    butt_cap_start(dst, pt, dx, dy, cap_offset(cap, s), s);
  }
}

void cap_end(VertexArray& dst, LineCap cap, const Point& pt, Float2 dir, const StrokeStyle& s) {
  if (cap == LineCap::Round) {
    round_cap_end(dst, pt, dir[0], dir[1], s);
  } else {
    butt_cap_end(dst, pt, dir[0], dir[1], s.w, cap_offset(cap, s), s.aa, s.u0, s.u1);
  }
}

// Ring steps of a round join turning through `angle` radians, at most those of a half circle cap.
std::uint32_t join_steps(float angle, std::uint32_t ncap) {
  const float steps = std::ceil(angle / pi * static_cast<float>(ncap));
  return std::clamp(basis::saturating_cast<std::uint32_t>(steps), std::uint32_t{2}, ncap);
}

// A round join fans ring steps around its point on the outer side, from the offset edge of the
// segment before (step 0) to that of the segment after (step m − 1). Both end steps are those
// edges' corners, placed exactly there; the fan triangle that one of them would add next to the
// corner it repeats is empty and left out, so the strip keeps every triangle that covers pixels,
// in the same order and facing.
void round_join(VertexArray& dst, const Point& p0, const Point& p1, const StrokeStyle& s) {
  const Float2 dl0 = left_normal(p0.dpos);
  const Float2 dl1 = left_normal(p1.dpos);
  const float px = p1.pos[0];
  const float py = p1.pos[1];
  const float z = p1.z;
  const float w = s.w;
  const auto put = [&](float x, float y, float u) { dst.push_back(vertex_at(x, y, z, u, 1.0f)); };
  // Most turns are small enough for two steps, which need neither angles nor the ring between.
  const bool two_steps = p0.dpos[0] * p1.dpos[0] + p0.dpos[1] * p1.dpos[1] > s.two_step_cos;

  if (p1.flags.contains(PointFlags::LEFT)) {
    const auto [lx0, ly0, lx1, ly1] = inner_corner(p1, dl0, dl1, w);
    put(lx0, ly0, s.u0);
    put(px - dl0[0] * w, py - dl0[1] * w, s.u1);
    if (!two_steps) {
      const float a0 = std::atan2(p0.dpos[0], -p0.dpos[1]);
      float a1 = std::atan2(p1.dpos[0], -p1.dpos[1]);
      if (a1 > a0) a1 -= pi * 2.0f;
      const std::uint32_t m = join_steps(a0 - a1, s.ncap);
      for (std::uint32_t k = 1; k + 1 < m; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(m - 1);
        const float a = a0 + u * (a1 - a0);
        put(px, py, 0.5f);
        put(px + std::cos(a) * w, py + std::sin(a) * w, s.u1);
      }
    }
    put(px, py, 0.5f);
    put(px - dl1[0] * w, py - dl1[1] * w, s.u1);
    put(lx1, ly1, s.u0);
    put(px - dl1[0] * w, py - dl1[1] * w, s.u1);
  } else {
    const auto [rx0, ry0, rx1, ry1] = inner_corner(p1, dl0, dl1, -w);
    put(px + dl0[0] * w, py + dl0[1] * w, s.u0);
    put(rx0, ry0, s.u1);
    put(px + dl0[0] * w, py + dl0[1] * w, s.u0);
    put(px, py, 0.5f);
    if (!two_steps) {
      const float a0 = std::atan2(-p0.dpos[0], p0.dpos[1]);
      float a1 = std::atan2(-p1.dpos[0], p1.dpos[1]);
      if (a1 < a0) a1 += pi * 2.0f;
      const std::uint32_t m = join_steps(a1 - a0, s.ncap);
      for (std::uint32_t k = 1; k + 1 < m; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(m - 1);
        const float a = a0 + u * (a1 - a0);
        put(px + std::cos(a) * w, py + std::sin(a) * w, s.u0);
        put(px, py, 0.5f);
      }
    }
    put(px + dl1[0] * w, py + dl1[1] * w, s.u0);
    put(rx1, ry1, s.u1);
  }
}

// Clearance kept between parts of a stroke that must not share a pixel, in device pixels.
constexpr float overlap_margin = 1e-3f;
// A stroke of more contours than this is not looked at for overlaps between them.
constexpr std::size_t max_apart_contours = 16;

// Where the strip's vertices at one point of a contour lie: none further than `radius` from the
// point, and none further than `along` from it along the segments on either side.
struct Reach {
  float radius = 0.0f;
  float along = 0.0f;
};

// A join's vertices lie on the point's miter line (its miter direction times w'), at w' across
// its segments, or on the circle of radius w'. None when the join cuts into its segments (an
// inner bevel) or its miter direction misses the corner of the offset edges (a near reversal,
// whose direction calculate_joins leaves unscaled or caps).
std::optional<Reach> join_reach(const Point& previous, const Point& p, float w) {
  if (p.flags.contains(PointFlags::INNERBEVEL)) return std::nullopt;
  const float m2 = p.dmpos[0] * p.dmpos[0] + p.dmpos[1] * p.dmpos[1];
  if (!(m2 >= 0.5f && m2 <= 100.0f)) return std::nullopt;
  const float in = std::fabs(p.dmpos[0] * previous.dpos[0] + p.dmpos[1] * previous.dpos[1]);
  const float out = std::fabs(p.dmpos[0] * p.dpos[0] + p.dmpos[1] * p.dpos[1]);
  return Reach{w * std::sqrt(m2), w * max_of(in, out)};
}

// Every cap starts or ends its segment at most half a fringe beyond the end point, and no cap
// vertex lies further than a square cap's corner and a fringe from it.
Reach cap_reach(float w, float aa) { return {std::numbers::sqrt2_v<float> * w + aa, aa * 0.5f}; }

bool apart(const Bounds& a, const Bounds& b) {
  return a.maxx + overlap_margin < b.minx || b.maxx + overlap_margin < a.minx || a.maxy + overlap_margin < b.miny ||
         b.maxy + overlap_margin < a.miny;
}

// Whether the strip of one contour may cover a point twice; `box` receives the bounds of the
// strip. Each segment's part of the strip lies between the join corners at its ends, which must
// leave room for each other; parts that are not neighbours lie apart when a closed contour is
// convex, or when those of an open one follow each other along its chord.
bool contour_may_cover_twice(std::span<const Point> pts, bool closed, float w, float aa, Bounds& box) {
  const std::size_t n = pts.size();
  if (n < 2) return true;
  const auto reach_at = [&](std::size_t j) -> std::optional<Reach> {
    if (!closed && (j == 0 || j + 1 == n)) return cap_reach(w, aa);
    return join_reach(pts[j == 0 ? n - 1 : j - 1], pts[j], w);
  };
  Float2 chord{0.0f, 0.0f};
  if (!closed) {
    const float dx = pts[n - 1].pos[0] - pts[0].pos[0];
    const float dy = pts[n - 1].pos[1] - pts[0].pos[1];
    const float length = hypot_of(dx, dy);
    if (length > overlap_margin) chord = {dx / length, dy / length};
  }

  constexpr float infinity = std::numeric_limits<float>::infinity();
  float far_before = -infinity;  // furthest any segment but the last two reaches along the chord
  float far_previous = -infinity;
  float radius = 0.0f;
  std::size_t left = 0;
  std::size_t right = 0;
  SignFlips x_flips;
  SignFlips y_flips;
  std::optional<Reach> start = reach_at(0);
  for (std::size_t i = 0; i + 1 < n || (closed && i < n); ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const std::optional<Reach> end = reach_at(j);
    if (!start || !end) return true;
    if (!(pts[i].len >= start->along + end->along + overlap_margin)) return true;
    const float segment_radius = max_of(start->radius, end->radius);
    radius = max_of(radius, segment_radius);
    if (closed) {
      const float cross = pts[j].dpos[0] * pts[i].dpos[1] - pts[i].dpos[0] * pts[j].dpos[1];
      left += cross > 0.0f ? 1 : 0;
      right += cross < 0.0f ? 1 : 0;
      x_flips.track(pts[j].dpos[0]);
      y_flips.track(pts[j].dpos[1]);
    } else if (n > 3) {
      const float s0 = pts[i].pos[0] * chord[0] + pts[i].pos[1] * chord[1];
      const float s1 = pts[j].pos[0] * chord[0] + pts[j].pos[1] * chord[1];
      const float near = min_of(s0, s1) - segment_radius;
      if (!(far_before + overlap_margin < near)) return true;
      far_before = max_of(far_before, far_previous);
      far_previous = max_of(s0, s1) + segment_radius;
    }
    start = end;
  }
  if (closed && !((left == 0 || right == 0) && x_flips.total() == 2 && y_flips.total() == 2)) return true;

  box = PathCache::empty_bounds();
  extend_bounds(box, pts);
  box = {box.minx - radius, box.miny - radius, box.maxx + radius, box.maxy + radius};
  return false;
}

}  // namespace

void butt_cap_end(VertexArray& dst, const Point& pt, float dx, float dy, float w, float d, float aa, float u0,
                  float u1) {
  const float qx = pt.pos[0] + dx * d;
  const float qy = pt.pos[1] + dy * d;
  const Float2 dl{dy, -dx};
  dst.push_back(vertex_at(qx + dl[0] * w, qy + dl[1] * w, pt.z, u0, 1.0f));
  dst.push_back(vertex_at(qx - dl[0] * w, qy - dl[1] * w, pt.z, u1, 1.0f));
  dst.push_back(vertex_at(qx + dl[0] * w + dx * aa, qy + dl[1] * w + dy * aa, pt.z, u0, 0.0f));
  dst.push_back(vertex_at(qx - dl[0] * w + dx * aa, qy - dl[1] * w + dy * aa, pt.z, u1, 0.0f));
}

void PathCache::expand_stroke(float w, float aa, LineCap start_cap, LineCap end_cap, LineJoin join, float miter_limit,
                              float tess_tol) {
  const StrokeKey key{w, aa, start_cap, end_cap, join, miter_limit, tess_tol};
  if (stroked_ && stroked_->key == key) return;
  const StrokeStyle style = stroke_style(w, aa, tess_tol);
  calculate_joins(style.w, join, miter_limit);
  stroked_ = StrokeExpansion{key, *joined_, std::nullopt};

  VertexArray& strip = stroke_verts;
  strip.clear();
  for (Contour& contour : contours) {
    const StripJoint joint = begin_joined_strip(strip);
    std::span<const Point> pts = contour_points(contour);
    const std::size_t n = pts.size();
    const bool closed = contour.closed;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p0 = pts[i == 0 ? n - 1 : i - 1];
      const Point& p1 = pts[i];
      if (i == 1 && !closed) cap_start(strip, start_cap, p0, style);
      if (closed || (i >= 1 && i + 2 <= n)) {
        if (p1.flags.contains(PointFlags::BEVEL) || p1.flags.contains(PointFlags::INNERBEVEL)) {
          if (join == LineJoin::Round) {
            round_join(strip, p0, p1, style);
          } else {
            bevel_join(strip, p0.dpos, p1, style.w, style.w, style.u0, style.u1);
          }
        } else {
          strip.push_back(
              vertex_at(p1.pos[0] + p1.dmpos[0] * style.w, p1.pos[1] + p1.dmpos[1] * style.w, p1.z, style.u0, 1.0f));
          strip.push_back(
              vertex_at(p1.pos[0] - p1.dmpos[0] * style.w, p1.pos[1] - p1.dmpos[1] * style.w, p1.z, style.u1, 1.0f));
        }
      }
      if (!closed && i + 1 == n) cap_end(strip, end_cap, p1, p0.dpos, style);
    }
    if (closed && strip.size() - joint.start >= 2) {
      const Vertex first = strip[joint.start];
      const Vertex second = strip[joint.start + 1];
      strip.push_back(vertex_at(first.x, first.y, first.z, style.u0, 1.0f));
      strip.push_back(vertex_at(second.x, second.y, second.z, style.u1, 1.0f));
    }
    contour.stroke_range = end_joined_strip(strip, joint);
  }
}

bool PathCache::stroke_may_cover_twice(float w, float aa) {
  const bool remembered = stroked_ && stroked_->key.w == w && stroked_->key.aa == aa;
  if (remembered && stroked_->covers_twice) return *stroked_->covers_twice;
  // The answer reads the join analysis the strips were made with; a fill may have redone it.
  if (stroked_ && joined_ != stroked_->joins) {
    calculate_joins(stroked_->joins.w, stroked_->joins.join, stroked_->joins.miter_limit);
  }
  const bool covers_twice = [&] {
    if (contours.size() > max_apart_contours) return true;
    std::array<Bounds, max_apart_contours> boxes;
    for (std::size_t c = 0; c < contours.size(); ++c) {
      if (contour_may_cover_twice(contour_points(contours[c]), contours[c].closed, w + aa * 0.5f, aa, boxes[c])) {
        return true;
      }
      for (std::size_t earlier = 0; earlier < c; ++earlier) {
        if (!apart(boxes[earlier], boxes[c])) return true;
      }
    }
    return false;
  }();
  if (remembered) stroked_->covers_twice = covers_twice;
  return covers_twice;
}

}  // namespace plenvas
