/*
 * Keeps a path's flattened points for reuse across draws at similar scales. The flattening is made
 * in the path's own space under an identity transform, and the draw's transform only picks a
 * power-of-two level that tightens the tolerances. The level in use is returned, or nothing when
 * the scale is unusable. A path lends this state to one borrower at a time and drops it on
 * assignment.
 */
#include "plenvas/path/prepared.hpp"

#include <algorithm>
#include <cmath>

#include "basis/saturate.hpp"

namespace plenvas {
namespace {

constexpr std::int32_t min_level = -24;
constexpr std::int32_t max_level = 24;

// The largest singular value of the transform's linear part.
float largest_scale(const Transform2D& t) {
  const float det = t.a * t.d - t.b * t.c;
  const float q = t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d;
  // Rounding can push the difference below zero when both singular values are equal, hence the
  // floor. For a = 3, d = 2 and b = c = 0, q is 13, det 6, root 5, and the result sqrt(18 / 2) =
  // 3.
  const float root = std::sqrt(std::fmax(q * q - 4.0f * det * det, 0.0f));
  const double sum = static_cast<double>(root) + static_cast<double>(q);
  return std::sqrt(static_cast<float>(sum / 2.0));
}

}  // namespace

std::optional<std::int32_t> PreparedState::flattened(std::span<const Verb<2>> verbs, const Transform2D& transform,
                                                     float tess_tol, float dist_tol) {
  const float s = largest_scale(transform);
  // The negated test also catches NaN; a zero scale has no finite logarithm. An earlier flattening
  // stays cached.
  if (!(s > 0.0f) || !std::isfinite(s)) return std::nullopt;
  const std::int32_t level =
      std::clamp(basis::saturating_cast<std::int32_t>(std::ceil(std::log2(s))), min_level, max_level);

  // A finer flattening serves up to two levels down: one made at level 4 is reused for levels 2 to
  // 4, while level 1 or 5 rebuilds.
  if (flattened_ && flattened_->tess_tol == tess_tol && flattened_->dist_tol == dist_tol &&
      level <= flattened_->level && flattened_->level <= level + 2) {
    return flattened_->level;
  }

  // Tolerances shrink with the scale the flattening must serve.
  const float k = std::ldexp(1.0f, level);
  Flattened made;
  made.cache = PathCache::flattened(verbs, Transform2D::identity(), tess_tol / (k * k), dist_tol / k, 0.0f);
  for (const Point& p : made.cache.points) {
    made.local_bounds.minx = std::fmin(made.local_bounds.minx, p.pos[0]);
    made.local_bounds.miny = std::fmin(made.local_bounds.miny, p.pos[1]);
    made.local_bounds.maxx = std::fmax(made.local_bounds.maxx, p.pos[0]);
    made.local_bounds.maxy = std::fmax(made.local_bounds.maxy, p.pos[1]);
  }
  made.level = level;
  made.tess_tol = tess_tol;
  made.dist_tol = dist_tol;
  flattened_ = std::move(made);
  return level;
}

PreparedPath::PreparedPath(const Path2& path) {
  PathIter<2> it = path.iter();
  it.for_each([&](const Verb<2>& verb) { verbs_.push_back(verb); });
}

PreparedPath& PreparedPath::operator=(const PreparedPath& other) {
  if (this != &other) {
    check_not_borrowed();
    verbs_ = other.verbs_;
    // The old state was derived from the replaced verbs, and the other path's state is not copied.
    state_ = PreparedState{};
  }
  return *this;
}

// The borrow points into this object, so the path must stay at its address while the borrow is in
// use.
PreparedStateBorrow PreparedPath::borrow_state() {
  check_not_borrowed();
  borrowed_ = true;
  return PreparedStateBorrow(&state_, &borrowed_);
}

void PreparedPath::check_not_borrowed() const {
  if (borrowed_) {
    std::fprintf(stderr, "PreparedPath: the prepared state is already borrowed\n");
    std::abort();
  }
}

// Rotation or reflection can make any corner the extreme one, so all four are mapped. The result
// encloses the turned box: a unit square turned 45 degrees gives sides of about 1.41.
Bounds transformed_bounds(const Bounds& bounds, const Transform2D& transform) {
  Bounds out = PathCache::empty_bounds();
  const Float2 corners[4] = {
      {bounds.minx, bounds.miny}, {bounds.maxx, bounds.miny}, {bounds.minx, bounds.maxy}, {bounds.maxx, bounds.maxy}};
  for (const Float2& corner : corners) {
    const Float2 p = transform.transform_point(corner);
    out.minx = std::fmin(out.minx, p[0]);
    out.miny = std::fmin(out.miny, p[1]);
    out.maxx = std::fmax(out.maxx, p[0]);
    out.maxy = std::fmax(out.maxy, p[1]);
  }
  return out;
}

}  // namespace plenvas
