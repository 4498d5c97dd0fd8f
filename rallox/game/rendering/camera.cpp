/*
 * Places a camera behind and above a car and maps world points to the screen through it. The chase
 * camera is built first; the projection, the reach of the view and the sight test are all derived
 * from its fields, so they agree for one frame. The car frames work the other way, carrying points
 * from a car's own axes into the world, where the contour helpers append them to 3D paths.
 */
#include "rallox/game/rendering/camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rallox/game/rendering/shapes.hpp"

namespace rallox::game::rendering {

Camera Camera::chase(Viewport viewport, float zoom, plenvas::Float2 shake, planar2::Vector position,
                     float heading) {
  Camera camera;
  camera.viewport = viewport;
  // Pixels per radian, since the projection scales angles; the field of view then fills the
  // viewport's height.
  camera.focal = viewport.h / vertical_field_of_view;
  // On the view axis at this distance, one world unit covers focal / distance = zoom pixels.
  camera.distance = camera.focal / zoom;
  camera.height = camera.distance * sin_camera_rise;
  camera.back = camera.distance * cos_camera_rise;
  // Turns the heading onto the negative second axis. With heading 0 the cosine is 0 and the sine
  // -1, so a point 10 ahead of the target gets fwd = -10 - back.
  const float yaw = -std::numbers::pi_v<float> / 2.0f - heading;
  camera.yaw_cos = std::cos(yaw);
  camera.yaw_sin = std::sin(yaw);
  camera.target = position;
  camera.eye = position - planar2::Vector{std::cos(heading), std::sin(heading)} * camera.back;
  camera.centre = {viewport.x + viewport.w / 2.0f + shake[0], viewport.y + viewport.h / 2.0f + shake[1]};
  return camera;
}

plenvas::Float2 ScreenProjection::operator()(const plenvas::Float3& point) const {
  const float dx = point[0] - target_x;
  const float dy = point[1] - target_y;
  const float dz = point[2] - height;
  const float right = dx * yaw_cos - dy * yaw_sin;
  // Negative ahead of the camera: minus the distance ahead along the heading.
  const float fwd = dy * yaw_cos + dx * yaw_sin - back;
  const float up = dz * pitch_cos - fwd * pitch_sin;
  const float depth = -fwd * pitch_cos - dz * pitch_sin;
  const float rho = std::hypot(right, up);
  // On the view axis the angle over its sine is 1; the test is false for NaN too.
  const float k = rho > 0.001f ? focal * std::atan2(rho, depth) / rho : focal / std::fmax(depth, 0.001f);
  return {centre_x + right * k, centre_y - up * k};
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
  return projection;
}

ViewReach view_reach(const Camera& camera) {
  ViewReach reach;
  // The top edge's ray meets the ground this far ahead of the eye; taking off `back` measures it
  // from the target instead.
  reach.far = camera.height * cot_top_edge - camera.back;
  // Half the width in radians, capped at 1 so that the tangent below stays finite on very wide
  // viewports.
  reach.half_angle = std::min(0.5f * camera.viewport.w / camera.focal, 1.0f);
  reach.lateral = (camera.height / sin_top_edge) * std::tan(reach.half_angle);
  // The distance to the far corner plus a margin of 64; the cap can make it shorter than that
  // corner.
  reach.radius = std::min(std::hypot(reach.far, reach.lateral) + 64.0f, max_view_radius);
  return reach;
}

Sight Sight::of(const Camera& camera) {
  return {make_screen_projection(camera), camera.target, camera.eye, view_radius(camera)};
}

bool Sight::reaches(planar2::Vector point) const {
  // Measured from the target, not the eye. Squares save the root, and the rim counts: with radius
  // 100, an offset of (60, 80) is reached.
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

// Needs at least one point, as the first is read without a check.
void poly_c3d(plenvas::Path3& path, const CarTransform& transform, std::span<const plenvas::Float2> points) {
  path.move_to(transform(points.front()));
  for (const plenvas::Float2& point : points.subspan(1)) path.line_to(transform(point));
  close_contour(path);
}

void rect_c3d(plenvas::Path3& path, const CarTransform& transform, plenvas::Float2 corner, plenvas::Float2 size) {
  const float x0 = corner[0];
  const float y0 = corner[1];
  const std::array<plenvas::Float2, 4> corners{{{x0, y0}, {x0 + size[0], y0}, {x0 + size[0], y0 + size[1]},
                                                 {x0, y0 + size[1]}}};
  poly_c3d(path, transform, corners);
}

}  // namespace rallox::game::rendering
