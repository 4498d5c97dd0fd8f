#pragma once

// The chase camera of the race view and its fisheye projection.
//
// The camera sits behind and above the viewed car on a line rising 40.75° and looks 32.5° down,
// so the car lies 8.25° below the view axis: 0.15 of the viewport height below its centre,
// whatever the zoom. Every point of a 3D path is projected on its own through an equidistant
// fisheye (screen distance proportional to the angle off the view axis), so points beside or
// behind the camera still land at finite screen points and nothing needs clipping.
//
// World frame: x right and y down on the course plane, z up, all in pixels; heading a points
// along (cos a, sin a).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "planar2/vector.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/path/path.hpp"

#include "race/view/shapes.hpp"

namespace rallox::game::rendering {

// A rectangle of canvas pixels.
struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

// The viewport height spans 55° (0.95993102 rad); f is in pixels per radian.
inline constexpr float vertical_field_of_view = 0.95993102f;
inline constexpr float sin_camera_rise = 0.65275973f;  // sin 40.75°
inline constexpr float cos_camera_rise = 0.75756502f;  // cos 40.75°
inline constexpr float cos_pitch = 0.84339148f;        // cos 32.5°
inline constexpr float sin_pitch = 0.53729957f;        // sin 32.5°
inline constexpr float cot_top_edge = 11.430045f;      // cot 5°: the top edge of the view
inline constexpr float sin_top_edge = 0.087155804f;    // sin 5°
inline constexpr float max_view_radius = 3000.0f;

struct Camera {
  Viewport viewport;
  float focal = 0.0f;     // f
  float distance = 0.0f;  // d, from the eye to the car
  float height = 0.0f;    // H above the ground
  float back = 0.0f;      // B, behind the car along its heading
  float yaw_cos = 1.0f;   // of ψ = −π/2 − heading
  float yaw_sin = 0.0f;
  planar2::Vector target;    // T, the car's position
  planar2::Vector eye;       // E, the camera's point on the ground
  plenvas::Float2 centre{};  // C, the screen centre moved by the shake

  // The camera behind a car at `position` with `heading`. The zoom must be positive; a larger
  // zoom brings the camera closer. The shake moves only the screen centre.
  static Camera chase(Viewport viewport, float zoom, plenvas::Float2 shake, planar2::Vector position, float heading);
};

// The projection of world points to screen points, a function object for `Path::map`.
struct ScreenProjection {
  float target_x = 0.0f;
  float target_y = 0.0f;
  float centre_x = 0.0f;
  float centre_y = 0.0f;
  float yaw_cos = 1.0f;
  float yaw_sin = 0.0f;
  float focal = 0.0f;
  float height = 0.0f;
  float back = 0.0f;
  float pitch_cos = cos_pitch;
  float pitch_sin = sin_pitch;
  // The view's scissor rectangle widened by what a fill's anti-aliased fringe can reach beyond
  // its points: a contour wholly outside cannot colour a pixel of the view. Unbounded unless the
  // projection comes from a camera.
  float visible_min_x = -std::numeric_limits<float>::infinity();
  float visible_min_y = -std::numeric_limits<float>::infinity();
  float visible_max_x = std::numeric_limits<float>::infinity();
  float visible_max_y = std::numeric_limits<float>::infinity();

  plenvas::Float2 operator()(const plenvas::Float3& point) const;
  // Each point as the call above projects it, bit for bit, into `out` (at least as long).
  void project(std::span<const plenvas::Float3> points, std::span<plenvas::Float2> out) const;
};

ScreenProjection make_screen_projection(const Camera& camera);

// How far beyond its points a filled contour's geometry can reach with a fringe one pixel wide:
// at the sharp turns of a flattened curve (a flat circle seen edge-on) the fringe's corners are
// pushed out up to √600 times 1.5 pixels, about 37.
inline constexpr float fill_reach = 40.0f;

// Whether the contours wholly outside the visible rectangle may be left out of a fill, from the
// number of contours and the sum of their signed areas, of all and of those kept. Not when that
// could change how the canvas fills the rest: when the total winding would change sign (the
// fringe side follows it) or when a single contour would be left of several (a lone convex
// contour is filled without the stencil).
bool may_leave_out(std::size_t all_count, std::size_t kept_count, float all_area, float kept_area);

// The box around some screen points; NaN points are not in it but are noted.
struct ScreenExtent {
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();
  float max_x = -std::numeric_limits<float>::infinity();
  float max_y = -std::numeric_limits<float>::infinity();
  bool has_nan = false;

  void add(const plenvas::Float2& p) {
    if (std::isnan(p[0]) || std::isnan(p[1])) {
      has_nan = true;
      return;
    }
    // Plain comparisons instead of fmin and fmax (library calls): no NaN gets this far, and the box
    // is only compared with, so which zero a tie keeps does not matter.
    min_x = p[0] < min_x ? p[0] : min_x;
    min_y = p[1] < min_y ? p[1] : min_y;
    max_x = p[0] > max_x ? p[0] : max_x;
    max_y = p[1] > max_y ? p[1] : max_y;
  }
  // The box `add` makes of these points one by one, bit for bit.
  static ScreenExtent of(std::span<const plenvas::Float2> points);

  void add(const ScreenExtent& e) {
    min_x = e.min_x < min_x ? e.min_x : min_x;
    min_y = e.min_y < min_y ? e.min_y : min_y;
    max_x = e.max_x > max_x ? e.max_x : max_x;
    max_y = e.max_y > max_y ? e.max_y : max_y;
    has_nan = has_nan || e.has_nan;
  }

  // A NaN point keeps its contour in view: nothing is known about where it lands.
  bool wholly_outside(const ScreenProjection& view) const {
    return !has_nan && (max_x < view.visible_min_x || min_x > view.visible_max_x || max_y < view.visible_min_y ||
                        min_y > view.visible_max_y);
  }
  // Whether these points reach the edge of `outer` on some side.
  bool reaches_edge_of(const ScreenExtent& outer) const {
    return min_x <= outer.min_x || max_x >= outer.max_x || min_y <= outer.min_y || max_y >= outer.max_y;
  }
};

// The screen path of one fill built from closed polygons already projected, leaving out those that
// `project_visible` would leave out: for the same polygons it equals what that makes of them in
// 3D. Stages with many small polygons use it to project their shared corners once.
class ScreenFill {
 public:
  explicit ScreenFill(const ScreenProjection& projection) : view_(&projection) {}

  // Empty again for a fill through `projection`, keeping the storage grown so far.
  void restart(const ScreenProjection& projection);

  // A polygon without points adds nothing.
  void add_polygon(std::span<const plenvas::Float2> points) {
    add_polygon_of(points.size(), [points](std::size_t i) { return points[i]; });
  }
  // The polygon of `count` points, the i-th `point(i)`: what `add_polygon` adds for those points,
  // each written once straight into the fill's storage and boxed as it is written. Inline: the
  // surfaces and the grass add thousands of small polygons a view, and a copy through a polygon of
  // their own, a call and a second pass for the box cost more than writing the points.
  template <class PointAt>
  void add_polygon_of(std::size_t count, PointAt&& point) {
    if (count == 0) return;
    const std::size_t first = point_count_;
    if (points_.size() < first + count) points_.resize(std::max(first + count, 2 * points_.size()));
    plenvas::Float2* out = points_.data() + first;
    ScreenExtent box;
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = point(i);
      box.add(out[i]);
    }
    point_count_ = first + count;
    polygons_.push_back({box, point_count_});
  }
  // Empty when no polygon was added.
  plenvas::Path2 path() const;

 private:
  // A polygon's box and where its points end in `points_` (each begins where the one before ends).
  // Its verbs are known from its number of points and are written only for the path.
  struct Polygon {
    ScreenExtent box;
    std::size_t end_point = 0;
  };

  // The points added, the first `point_count_` of `points_`: the list only grows, so that adding a
  // polygon writes its points without resizing the list for each.
  std::span<const plenvas::Float2> added_points() const { return {points_.data(), point_count_}; }

  const ScreenProjection* view_;
  std::vector<plenvas::Float2> points_;
  std::size_t point_count_ = 0;
  std::vector<Polygon> polygons_;
};

// The distinct points of many polygons on the ground plane (z 0), repeats found by their bits:
// neighbouring surface polygons share their corners and edges, and equal bits project to equal
// screen points, so each is projected once, four at a time. Every repeat is found, so that an
// index names one point: the surface outlines tell shared edges apart by their corners' indices.
class GroundPoints {
 public:
  // Forgets every point, keeping the storage grown so far.
  void clear();
  // The index of the point in `points`, added unless a point with the same bits is there. Inline: a
  // view looks up every corner of thousands of polygons, and the call cost as much as the lookup.
  std::uint32_t index_of(planar2::Vector point) {
    if (2 * (points_.size() + 1) > slots_.size()) grow();
    const auto x = std::bit_cast<std::uint32_t>(point.x);
    const auto y = std::bit_cast<std::uint32_t>(point.y);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_of(x, y) & mask;; i = (i + 1) & mask) {
      Entry& entry = slots_[i];
      if (entry.round != round_) {
        entry = {x, y, static_cast<std::uint32_t>(points_.size()), round_};
        points_.push_back({point.x, point.y, 0.0f});
        return entry.index;
      }
      if (entry.x == x && entry.y == y) return entry.index;
    }
  }
  std::span<const plenvas::Float3> points() const { return points_; }

 private:
  // A slot holds a point of this round only when it carries the round's number: clearing counts
  // the rounds on instead of emptying every slot, which a view's tens of thousands would cost.
  struct Entry {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t index = 0;
    std::uint32_t round = 0;
  };

  static std::size_t slot_of(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t hash = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u);
    return hash ^ (hash >> 15);
  }
  // Twice the slots, the points so far entered anew: at most half the slots are taken, so a
  // lookup finds its point or an empty slot after a few steps.
  void grow();

  std::vector<Entry> slots_;
  std::vector<plenvas::Float3> points_;
  std::uint32_t round_ = 1;  // slots start at round 0: empty
};

// The path projected point by point like `Path::map`, without the contours that lie wholly outside
// the visible rectangle, as far as `may_leave_out` lets them go. Out of view it keeps the contours
// that may hold the path's outermost points, so that the box around all its points stays the same
// (the canvas covers a fill's stencil over that box).
plenvas::Path2 project_visible(const plenvas::Path3& path, const ScreenProjection& projection);
// What `project_visible` returns, put into `out` (whatever it held before), so that a path kept
// from call to call can take it in the storage it has.
void project_visible_into(const plenvas::Path3& path, const ScreenProjection& projection, plenvas::Path2& out);

// The path projected point by point: equal to `path.map(projection)`, its points projected four at
// a time.
plenvas::Path2 project_all(const plenvas::Path3& path, const ScreenProjection& projection);
// What `project_all` returns, put into `out` as `project_visible_into` puts its path.
void project_all_into(const plenvas::Path3& path, const ScreenProjection& projection, plenvas::Path2& out);

// How far the view reaches over the ground.
struct ViewReach {
  float far = 0.0f;         // ahead of the car, where the top edge of the view meets the ground
  float half_angle = 0.0f;  // α, the horizontal half-angle of the view, at most 1 radian
  float lateral = 0.0f;     // the half-width of the view at that far edge
  float radius = 0.0f;      // R: nothing farther from the car is drawn; at most 3000
};

ViewReach view_reach(const Camera& camera);

inline float view_radius(const Camera& camera) { return view_reach(camera).radius; }

// What one view sees: its projection, the viewed car's position T, the camera's eye E on the
// ground and the view radius R around T.
struct Sight {
  ScreenProjection projection;
  planar2::Vector target;
  planar2::Vector eye;
  float radius = 0.0f;

  static Sight of(const Camera& camera);

  // Within R of T, the boundary included.
  bool reaches(planar2::Vector point) const;
};

// A car's place on the course: local x forward along its heading, local y to its right.
struct CarFrame {
  planar2::Vector origin;
  float cos = 1.0f;
  float sin = 0.0f;

  static CarFrame of(planar2::Vector position, float heading);

  // The outline form: a car-local point on the course plane.
  planar2::Vector to_world(plenvas::Float2 local) const;
};

// A car-local point lifted to a world height: the body form at z 5, the ground form at z 0.
struct CarTransform {
  CarFrame frame;
  float z = 0.0f;

  plenvas::Float3 operator()(plenvas::Float2 local) const;
};

inline constexpr float car_roof_height = 5.0f;

inline CarTransform body_transform(const CarFrame& frame) { return {frame, car_roof_height}; }
inline CarTransform ground_transform(const CarFrame& frame) { return {frame, 0.0f}; }

// Appends the closed polygon of car-local points (a move-to, line-tos and a close).
void poly_c3d(plenvas::Path3& path, const CarTransform& transform, std::span<const plenvas::Float2> points);

// Appends the closed rectangle with the car-local corners (x0, y0), (x0 + w, y0), (x0 + w, y0 + h),
// (x0, y0 + h), in this order.
void rect_c3d(plenvas::Path3& path, const CarTransform& transform, plenvas::Float2 corner, plenvas::Float2 size);

}  // namespace rallox::game::rendering
