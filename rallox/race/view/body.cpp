/*
 * Orders ground positions for far-to-near drawing and collects an extruded outline's side faces
 * towards the eye; the area sum's sign tells the header's template which way edge normals point
 * outward.
 */
#include "race/view/body.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numeric>

namespace rallox::game::rendering {

std::vector<std::size_t> far_to_near(std::span<const planar2::Vector> positions, planar2::Vector eye) {
  std::vector<float> distances;
  distances.reserve(positions.size());
  for (const planar2::Vector& position : positions) {
    distances.push_back(std::hypot(position.x - eye.x, position.y - eye.y));
  }
  std::vector<std::size_t> order(positions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only indices move, so `distances` stays aligned with `positions`: distances 2, 5, 5 give 1, 2,
  // 0.
  std::ranges::stable_sort(order, [&](std::size_t i, std::size_t j) {
    return std::strong_order(distances[i], distances[j]) == std::strong_ordering::greater;
  });
  return order;
}

namespace body_detail {

// Twice the signed area, as the shoelace sum over the closed outline.
float twice_signed_area(std::span<const planar2::Vector> outline) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const planar2::Vector a = outline[i];
    // The modulo closes the outline; an empty one skips the loop, so nothing is divided by zero.
    const planar2::Vector b = outline[(i + 1) % outline.size()];
    // The corners (0, 0), (1, 0), (1, 1), (0, 1) sum to 2, and to −2 in reverse order.
    sum += a.x * b.y - a.y * b.x;
  }
  return sum;
}

}  // namespace body_detail

std::vector<Quad3> visible_sides(std::span<const planar2::Vector> outline, planar2::Vector eye, float height) {
  std::vector<Quad3> faces;
  for_each_visible_side(outline, eye, height, [&faces](const Quad3& face) { faces.push_back(face); });
  return faces;
}

}  // namespace rallox::game::rendering
