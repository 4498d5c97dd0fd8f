#include "race/view/camera.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "race/view/shapes.hpp"

namespace rallox::game::rendering {

Camera Camera::chase(Viewport viewport, float zoom, plenvas::Float2 shake, planar2::Vector position, float heading) {
  Camera camera;
  camera.viewport = viewport;
  camera.focal = viewport.h / vertical_field_of_view;
  camera.distance = camera.focal / zoom;
  camera.height = camera.distance * sin_camera_rise;
  camera.back = camera.distance * cos_camera_rise;
  const float yaw = -std::numbers::pi_v<float> / 2.0f - heading;
  camera.yaw_cos = std::cos(yaw);
  camera.yaw_sin = std::sin(yaw);
  camera.target = position;
  camera.eye = position - planar2::Vector{std::cos(heading), std::sin(heading)} * camera.back;
  camera.centre = {viewport.x + viewport.w / 2.0f + shake[0], viewport.y + viewport.h / 2.0f + shake[1]};
  return camera;
}

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// atan on [0, 1] within about 2e-7 radians, a ten-thousandth of a pixel at a 720-pixel-high view:
// the library's correctly rounded atan2 and hypot were a large share of projecting a view's
// thousands of ground points.
float atan_unit(float t) {
  constexpr float tan_eighth_pi = 0.41421356f;
  const bool upper = t > tan_eighth_pi;
  const float x = upper ? (t - 1.0f) / (t + 1.0f) : t;
  const float z = x * x;
  const float p = (((0.0805374449538f * z - 0.138776856032f) * z + 0.199777106478f) * z - 0.333329491539f) * z;
  return (upper ? pi / 4.0f : 0.0f) + (p * x + x);
}

// The angle of (depth, rho) for rho > 0: between 0 and π, as atan2(rho, depth).
float angle_off_axis(float rho, float depth) {
  const float ahead = std::fabs(depth);
  const float a = rho <= ahead ? atan_unit(rho / ahead) : pi / 2.0f - atan_unit(ahead / rho);
  return depth < 0.0f ? pi - a : a;
}

}  // namespace

plenvas::Float2 ScreenProjection::operator()(const plenvas::Float3& point) const {
  const float dx = point[0] - target_x;
  const float dy = point[1] - target_y;
  const float dz = point[2] - height;
  const float right = dx * yaw_cos - dy * yaw_sin;
  // Negative ahead of the camera: minus the distance ahead along the heading.
  const float fwd = dy * yaw_cos + dx * yaw_sin - back;
  const float up = dz * pitch_cos - fwd * pitch_sin;
  const float depth = -fwd * pitch_cos - dz * pitch_sin;
  const float rho = std::sqrt(right * right + up * up);
  // On the view axis the angle over its sine is 1; the test is false for NaN too.
  const float k = rho > 0.001f ? focal * angle_off_axis(rho, depth) / rho : focal / std::fmax(depth, 0.001f);
  return {centre_x + right * k, centre_y - up * k};
}

namespace {

#if defined(__SSE2__)
// Four lanes of the projection above, operation for operation in the same order, so that each lane
// gets the bits the one-point form gives: the view's points go through it four at a time.
using Four = __m128;

Four four_of(float v) { return _mm_set1_ps(v); }
Four pick(Four when, Four a, Four b) { return _mm_or_ps(_mm_and_ps(when, a), _mm_andnot_ps(when, b)); }

Four atan_unit(Four t) {
  const Four upper = _mm_cmpgt_ps(t, four_of(0.41421356f));
  const Four one = four_of(1.0f);
  const Four x = pick(upper, _mm_div_ps(_mm_sub_ps(t, one), _mm_add_ps(t, one)), t);
  const Four z = _mm_mul_ps(x, x);
  Four p = _mm_sub_ps(_mm_mul_ps(four_of(0.0805374449538f), z), four_of(0.138776856032f));
  p = _mm_add_ps(_mm_mul_ps(p, z), four_of(0.199777106478f));
  p = _mm_sub_ps(_mm_mul_ps(p, z), four_of(0.333329491539f));
  p = _mm_mul_ps(p, z);
  return _mm_add_ps(pick(upper, four_of(pi / 4.0f), _mm_setzero_ps()), _mm_add_ps(_mm_mul_ps(p, x), x));
}

Four angle_off_axis(Four rho, Four depth) {
  const Four ahead = _mm_andnot_ps(four_of(-0.0f), depth);
  const Four near_axis = _mm_cmple_ps(rho, ahead);
  const Four t = _mm_div_ps(pick(near_axis, rho, ahead), pick(near_axis, ahead, rho));
  const Four a_t = atan_unit(t);
  const Four a = pick(near_axis, a_t, _mm_sub_ps(four_of(pi / 2.0f), a_t));
  return pick(_mm_cmplt_ps(depth, _mm_setzero_ps()), _mm_sub_ps(four_of(pi), a), a);
}
#endif

}  // namespace

void ScreenProjection::project(std::span<const plenvas::Float3> points, std::span<plenvas::Float2> out) const {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= points.size(); i += 4) {
    const plenvas::Float3* p = points.data() + i;
    const Four dx = _mm_sub_ps(_mm_setr_ps(p[0][0], p[1][0], p[2][0], p[3][0]), four_of(target_x));
    const Four dy = _mm_sub_ps(_mm_setr_ps(p[0][1], p[1][1], p[2][1], p[3][1]), four_of(target_y));
    const Four dz = _mm_sub_ps(_mm_setr_ps(p[0][2], p[1][2], p[2][2], p[3][2]), four_of(height));
    const Four right = _mm_sub_ps(_mm_mul_ps(dx, four_of(yaw_cos)), _mm_mul_ps(dy, four_of(yaw_sin)));
    const Four fwd =
        _mm_sub_ps(_mm_add_ps(_mm_mul_ps(dy, four_of(yaw_cos)), _mm_mul_ps(dx, four_of(yaw_sin))), four_of(back));
    const Four up = _mm_sub_ps(_mm_mul_ps(dz, four_of(pitch_cos)), _mm_mul_ps(fwd, four_of(pitch_sin)));
    const Four depth =
        _mm_sub_ps(_mm_mul_ps(_mm_xor_ps(fwd, four_of(-0.0f)), four_of(pitch_cos)), _mm_mul_ps(dz, four_of(pitch_sin)));
    const Four rho = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(right, right), _mm_mul_ps(up, up)));
    const Four off_axis = _mm_div_ps(_mm_mul_ps(four_of(focal), angle_off_axis(rho, depth)), rho);
    // maxps gives its second operand for a NaN, as fmax gives the number.
    const Four on_axis = _mm_div_ps(four_of(focal), _mm_max_ps(depth, four_of(0.001f)));
    const Four k = pick(_mm_cmpgt_ps(rho, four_of(0.001f)), off_axis, on_axis);
    alignas(16) float xs[4];
    alignas(16) float ys[4];
    _mm_store_ps(xs, _mm_add_ps(four_of(centre_x), _mm_mul_ps(right, k)));
    _mm_store_ps(ys, _mm_sub_ps(four_of(centre_y), _mm_mul_ps(up, k)));
    for (std::size_t j = 0; j < 4; ++j) out[i + j] = {xs[j], ys[j]};
  }
#endif
  for (; i < points.size(); ++i) out[i] = (*this)(points[i]);
}

ScreenProjection make_screen_projection(const Camera& camera) {
  ScreenProjection projection;
  projection.target_x = camera.target.x;
  projection.target_y = camera.target.y;
  projection.centre_x = camera.centre[0];
  projection.centre_y = camera.centre[1];
  projection.yaw_cos = camera.yaw_cos;
  projection.yaw_sin = camera.yaw_sin;
  projection.focal = camera.focal;
  projection.height = camera.height;
  projection.back = camera.back;
  const Viewport& view = camera.viewport;
  projection.visible_min_x = view.x - fill_reach;
  projection.visible_min_y = view.y - fill_reach;
  projection.visible_max_x = view.x + view.w + fill_reach;
  projection.visible_max_y = view.y + view.h + fill_reach;
  return projection;
}

namespace {

// The canvas's own form of the signed area, so that the signs agree with how it orients a fill: the
// edges in order, the closing edge from the last point back to the first added last.
float winding_area(std::span<const plenvas::Float2> points) {
  if (points.empty()) return 0.0f;
  float area = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const plenvas::Float2& a = points[i];
    const plenvas::Float2& b = points[i + 1];
    area += (a[1] + b[1]) * (b[0] - a[0]);
  }
  const plenvas::Float2& a = points.back();
  const plenvas::Float2& b = points.front();
  area += (a[1] + b[1]) * (b[0] - a[0]);
  return area * 0.5f;
}

// One contour of a projected path and where its verbs and points lie in the path.
struct ContourOnScreen {
  ScreenExtent points;   // all its points, curve control points included
  ScreenExtent on_path;  // the points its outline passes through
  std::size_t first_verb = 0;
  std::size_t end_verb = 0;
  std::size_t first_point = 0;
  std::size_t end_point = 0;
  bool counted = true;  // begun by a move-to: a contour to the canvas
  bool marked = false;  // wound by the canvas its own way, outside the path's winding
  bool curved = false;  // has curves, whose control points its outline need not pass through
};

// The contours of a projected path, as `contours_to_keep` reads them.
struct PathContours {
  std::span<const ContourOnScreen> list;
  std::span<const plenvas::Float2> screen;

  std::size_t size() const { return list.size(); }
  const ScreenExtent& points(std::size_t i) const { return list[i].points; }
  const ScreenExtent& on_path(std::size_t i) const { return list[i].on_path; }
  bool counted(std::size_t i) const { return list[i].counted; }
  float area(std::size_t i) const {
    const ContourOnScreen& c = list[i];
    return c.marked ? 0.0f : winding_area(screen.subspan(c.first_point, c.end_point - c.first_point));
  }
};

// Which contours a fill keeps (`keep` gets one entry per contour): those in view and, out of
// view, every contour that may hold the path's outermost point on some side. The canvas covers a
// fill's stencil over the box of all its points, and the fringe of a sharp flattened turn can reach
// beyond that box, so a smaller box could change a pixel next to the shapes in view. A contour
// whose points reach past the outermost point that the outlines surely pass through may hold it;
// for polygons that is exactly the contour that holds it. When leaving the rest out could change
// the fill, everything is kept. Returns whether every contour is kept. The areas are only needed
// once some contour lies outside, and are only worked out then.
template <class Contours>
bool contours_to_keep(const Contours& contours, const ScreenProjection& view, std::vector<char>& keep) {
  keep.assign(contours.size(), 1);
  ScreenExtent surely;
  std::size_t all_count = 0;
  std::size_t visible_count = 0;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    surely.add(contours.on_path(i));
    const bool counted = contours.counted(i);
    keep[i] = !counted || !contours.points(i).wholly_outside(view);
    if (!counted) continue;
    ++all_count;
    visible_count += keep[i] ? 1 : 0;
  }
  if (visible_count == all_count) return true;

  std::size_t kept_count = 0;
  float all_area = 0.0f;
  float kept_area = 0.0f;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (!keep[i]) keep[i] = contours.points(i).reaches_edge_of(surely);
    if (!contours.counted(i)) continue;
    const float area = contours.area(i);
    all_area += area;
    if (keep[i]) {
      ++kept_count;
      kept_area += area;
    }
  }
  // With nothing in view nothing shows, however the canvas fills what is left.
  if (visible_count > 0 && !may_leave_out(all_count, kept_count, all_area, kept_area)) {
    keep.assign(keep.size(), 1);
    return true;
  }
  return std::ranges::all_of(keep, [](char k) { return k != 0; });
}

// What splitting a path into contours needs besides its result, kept from call to call: a view
// projects hundreds of paths a frame, and only their results need storage of their own.
struct ContourScratch {
  std::vector<plenvas::Float2> screen;
  std::vector<ContourOnScreen> contours;
  std::vector<char> keep;
  std::vector<plenvas::PackedVerb> kept_verbs;
  std::vector<plenvas::Float2> kept_points;
};

ContourScratch& contour_scratch() {
  thread_local ContourScratch scratch;
  return scratch;
}

// The path of the kept contours, appended to the empty `out` at once: a path grown contour by
// contour would move its points each time it outgrew its storage.
void kept_contours(std::span<const plenvas::PackedVerb> verbs, std::span<const plenvas::Float2> points,
                   std::span<const ContourOnScreen> contours, std::span<const char> keep, ContourScratch& scratch,
                   plenvas::Path2& out) {
  scratch.kept_verbs.clear();
  scratch.kept_points.clear();
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (!keep[i]) continue;
    const ContourOnScreen& c = contours[i];
    scratch.kept_verbs.insert(scratch.kept_verbs.end(), verbs.begin() + static_cast<std::ptrdiff_t>(c.first_verb),
                              verbs.begin() + static_cast<std::ptrdiff_t>(c.end_verb));
    scratch.kept_points.insert(scratch.kept_points.end(), points.begin() + static_cast<std::ptrdiff_t>(c.first_point),
                               points.begin() + static_cast<std::ptrdiff_t>(c.end_point));
  }
  if (!scratch.kept_verbs.empty()) out.append(scratch.kept_verbs, scratch.kept_points);
}

// The path of the contours that `contours_to_keep` keeps, appended to the empty `out`.
void visible_contours(std::span<const plenvas::PackedVerb> verbs, std::span<const plenvas::Float2> points,
                      std::span<const ContourOnScreen> contours, const ScreenProjection& view, plenvas::Path2& out) {
  ContourScratch& scratch = contour_scratch();
  if (!contours_to_keep(PathContours{contours, points}, view, scratch.keep)) {
    kept_contours(verbs, points, contours, scratch.keep, scratch, out);
    return;
  }
  if (!verbs.empty()) out.append(verbs, points);
}

#if defined(__SSE2__)
// The lanes min x, min y, −max x, −max y: negated, the maxima are minima too, and minps keeps its
// second operand unless the first is less, as `add` keeps the box's value on a tie. A point with a
// NaN coordinate leaves the box to `add`, which keeps the point's other coordinate out as well.
std::optional<ScreenExtent> extent_without_nan(std::span<const plenvas::Float2> points) {
  const __m128 negate_maxima = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
  __m128 box = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 unordered = _mm_setzero_ps();
  for (const plenvas::Float2& p : points) {
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p.data()));
    const __m128 lanes = _mm_xor_ps(_mm_movelh_ps(xy, xy), negate_maxima);
    box = _mm_min_ps(lanes, box);
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(xy, xy));
  }
  if (_mm_movemask_ps(unordered) != 0) return std::nullopt;
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, _mm_xor_ps(box, negate_maxima));
  ScreenExtent extent;
  extent.min_x = lanes[0];
  extent.min_y = lanes[1];
  extent.max_x = lanes[2];
  extent.max_y = lanes[3];
  return extent;
}
#endif

}  // namespace

ScreenExtent ScreenExtent::of(std::span<const plenvas::Float2> points) {
#if defined(__SSE2__)
  if (const std::optional<ScreenExtent> extent = extent_without_nan(points)) return *extent;
#endif
  ScreenExtent extent;
  for (const plenvas::Float2& p : points) extent.add(p);
  return extent;
}

bool may_leave_out(std::size_t all_count, std::size_t kept_count, float all_area, float kept_area) {
  if (kept_count == all_count) return false;
  return !(kept_count == 1 && all_count > 1) && (kept_area < 0.0f) == (all_area < 0.0f);
}

void ScreenFill::restart(const ScreenProjection& projection) {
  view_ = &projection;
  point_count_ = 0;
  polygons_.clear();
}

plenvas::Path2 ScreenFill::path() const {
  // The polygons as `contours_to_keep` reads them: each is a contour of its own, its box the box of
  // the points its outline passes through.
  struct Polygons {
    std::span<const Polygon> list;
    std::span<const plenvas::Float2> screen;

    std::size_t size() const { return list.size(); }
    std::size_t first_point(std::size_t i) const { return i == 0 ? 0 : list[i - 1].end_point; }
    const ScreenExtent& points(std::size_t i) const { return list[i].box; }
    const ScreenExtent& on_path(std::size_t i) const { return list[i].box; }
    bool counted(std::size_t) const { return true; }
    float area(std::size_t i) const {
      return winding_area(screen.subspan(first_point(i), list[i].end_point - first_point(i)));
    }
  };
  const Polygons polygons{polygons_, added_points()};
  ContourScratch& scratch = contour_scratch();
  const bool all_kept = contours_to_keep(polygons, *view_, scratch.keep);

  // Each polygon's verbs: a move-to, a line-to to each further point, a close.
  std::vector<plenvas::PackedVerb>& verbs = scratch.kept_verbs;
  std::vector<plenvas::Float2>& points = scratch.kept_points;
  std::size_t kept_points = point_count_;
  std::size_t kept_polygons = polygons_.size();
  if (!all_kept) {
    kept_points = 0;
    kept_polygons = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      if (!scratch.keep[i]) continue;
      kept_points += polygons_[i].end_point - polygons.first_point(i);
      ++kept_polygons;
    }
  }
  verbs.assign(kept_points + kept_polygons, plenvas::PackedVerb::LineTo);
  if (!all_kept) points.resize(kept_points);
  plenvas::PackedVerb* verb = verbs.data();
  plenvas::Float2* point = points.data();
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    if (!all_kept && !scratch.keep[i]) continue;
    const std::size_t first = polygons.first_point(i);
    const std::size_t count = polygons_[i].end_point - first;
    verb[0] = plenvas::PackedVerb::MoveTo;
    verb[count] = plenvas::PackedVerb::Close;
    verb += count + 1;
    if (all_kept) continue;
    std::copy_n(points_.begin() + static_cast<std::ptrdiff_t>(first), count, point);
    point += count;
  }
  plenvas::Path2 out;
  if (!verbs.empty()) out.append(verbs, all_kept ? added_points() : std::span<const plenvas::Float2>(points));
  return out;
}

plenvas::Path2 project_visible(const plenvas::Path3& path, const ScreenProjection& projection) {
  plenvas::Path2 out;
  project_visible_into(path, projection, out);
  return out;
}

void project_visible_into(const plenvas::Path3& path, const ScreenProjection& projection, plenvas::Path2& out) {
  out.clear();
  ContourScratch& scratch = contour_scratch();
  const std::span<const plenvas::Float3> coords = path.coords();
  scratch.screen.resize(coords.size());
  projection.project(coords, scratch.screen);
  const std::span<const plenvas::Float2> points{scratch.screen};
  const std::span<const plenvas::PackedVerb> verbs = path.verbs();

  // Split at every move-to, then box each contour's points: all at once, and again only the ends of
  // its verbs where it has curves (elsewhere every point is one).
  std::vector<ContourOnScreen>& contours = scratch.contours;
  contours.clear();
  ContourOnScreen contour;
  std::size_t point = 0;
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    const plenvas::PackedVerb verb = verbs[i];
    if (i == 0 || (verb == plenvas::PackedVerb::MoveTo && i > contour.first_verb)) {
      if (i > 0) {
        contour.end_verb = i;
        contour.end_point = point;
        contours.push_back(contour);
      }
      contour = {};
      contour.first_verb = i;
      contour.first_point = point;
      contour.counted = verb == plenvas::PackedVerb::MoveTo;
    }
    point += plenvas::point_count(verb);
    if (verb == plenvas::PackedVerb::BezierTo) contour.curved = true;
    if (verb == plenvas::PackedVerb::Solid || verb == plenvas::PackedVerb::Hole) contour.marked = true;
  }
  if (point > points.size()) {
    out = path.map(projection);
    return;
  }
  if (verbs.empty()) return;
  // A lone contour always stays: out of view it holds the path's outermost points itself, and a
  // box around all its points reaches the edge of the box around those its outline passes through.
  // Most of a view's paths are single parts of a car, a tree or a rock.
  if (contours.empty()) {
    out.append(verbs, points.first(point));
    return;
  }
  contour.end_verb = verbs.size();
  contour.end_point = point;
  contours.push_back(contour);

  for (ContourOnScreen& each : contours) {
    each.points = ScreenExtent::of(points.subspan(each.first_point, each.end_point - each.first_point));
    if (!each.curved) {
      each.on_path = each.points;
      continue;
    }
    std::size_t end = each.first_point;
    for (std::size_t i = each.first_verb; i < each.end_verb; ++i) {
      end += plenvas::point_count(verbs[i]);
      if (plenvas::point_count(verbs[i]) > 0) each.on_path.add(points[end - 1]);
    }
  }

  visible_contours(verbs, points.first(point), contours, projection, out);
}

plenvas::Path2 project_all(const plenvas::Path3& path, const ScreenProjection& projection) {
  plenvas::Path2 out;
  project_all_into(path, projection, out);
  return out;
}

void project_all_into(const plenvas::Path3& path, const ScreenProjection& projection, plenvas::Path2& out) {
  out.clear();
  const std::span<const plenvas::Float3> coords = path.coords();
  // Appending sets the last position to the last point; a path whose last position is another
  // point goes through `map`, which projects that too.
  if (coords.empty() ||
      std::bit_cast<std::array<std::uint32_t, 3>>(coords.back()) !=
          std::bit_cast<std::array<std::uint32_t, 3>>(path.last_pos()) ||
      path.dist_tol() != plenvas::Path2{}.dist_tol()) {
    out = path.map(projection);
    return;
  }
  ContourScratch& scratch = contour_scratch();
  scratch.screen.resize(coords.size());
  projection.project(coords, scratch.screen);
  out.append(path.verbs(), scratch.screen);
}

void GroundPoints::clear() {
  points_.clear();
  if (++round_ == 0) {
    // After four billion rounds the numbers come round again: empty every slot once.
    std::fill(slots_.begin(), slots_.end(), Entry{});
    round_ = 1;
  }
}

void GroundPoints::grow() {
  slots_.assign(std::max<std::size_t>(4096, 2 * slots_.size()), Entry{});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < points_.size(); ++k) {
    const auto x = std::bit_cast<std::uint32_t>(points_[k][0]);
    const auto y = std::bit_cast<std::uint32_t>(points_[k][1]);
    std::size_t i = slot_of(x, y) & mask;
    while (slots_[i].round == round_) i = (i + 1) & mask;
    slots_[i] = {x, y, static_cast<std::uint32_t>(k), round_};
  }
}

ViewReach view_reach(const Camera& camera) {
  ViewReach reach;
  reach.far = camera.height * cot_top_edge - camera.back;
  reach.half_angle = std::min(0.5f * camera.viewport.w / camera.focal, 1.0f);
  reach.lateral = (camera.height / sin_top_edge) * std::tan(reach.half_angle);
  reach.radius = std::min(std::hypot(reach.far, reach.lateral) + 64.0f, max_view_radius);
  return reach;
}

Sight Sight::of(const Camera& camera) {
  return {make_screen_projection(camera), camera.target, camera.eye, view_radius(camera)};
}

bool Sight::reaches(planar2::Vector point) const {
  const planar2::Vector d = point - target;
  return d.x * d.x + d.y * d.y <= radius * radius;
}

CarFrame CarFrame::of(planar2::Vector position, float heading) {
  return {position, std::cos(heading), std::sin(heading)};
}

planar2::Vector CarFrame::to_world(plenvas::Float2 local) const {
  return {origin.x + local[0] * cos - local[1] * sin, origin.y + local[0] * sin + local[1] * cos};
}

plenvas::Float3 CarTransform::operator()(plenvas::Float2 local) const {
  const planar2::Vector world = frame.to_world(local);
  return {world.x, world.y, z};
}

void poly_c3d(plenvas::Path3& path, const CarTransform& transform, std::span<const plenvas::Float2> points) {
  path.move_to(transform(points.front()));
  for (const plenvas::Float2& point : points.subspan(1)) path.line_to(transform(point));
  close_contour(path);
}

void rect_c3d(plenvas::Path3& path, const CarTransform& transform, plenvas::Float2 corner, plenvas::Float2 size) {
  const float x0 = corner[0];
  const float y0 = corner[1];
  add_quad(path, {transform({x0, y0}), transform({x0 + size[0], y0}), transform({x0 + size[0], y0 + size[1]}),
                  transform({x0, y0 + size[1]})});
}

}  // namespace rallox::game::rendering
