// Cutting flattened contours into the on-pieces of a dash pattern.

#include "plenvas/path/dash.hpp"

#include <cmath>

namespace plenvas {
namespace {

// Every cut ends a dash or a gap, so twice the piece limit bounds the work of one stroke.
constexpr std::size_t max_dash_cuts = 2 * max_dash_pieces;

}  // namespace

std::optional<DashPattern> DashPattern::make(std::span<const float> dashes, float offset, float scale) {
  if (dashes.empty()) return std::nullopt;
  if (!(scale > 0.0f) || !std::isfinite(scale)) return std::nullopt;
  for (float length : dashes) {
    if (!std::isfinite(length) || length < 0.0f) return std::nullopt;
  }

  DashPattern pattern;
  pattern.lengths_.reserve(dashes.size() % 2 == 1 ? dashes.size() * 2 : dashes.size());
  for (float length : dashes) pattern.lengths_.push_back(length * scale);
  if (dashes.size() % 2 == 1) {
    for (std::size_t i = 0; i < dashes.size(); ++i) pattern.lengths_.push_back(pattern.lengths_[i]);
  }
  float total = 0.0f;
  for (float length : pattern.lengths_) total += length;
  if (!(total >= min_total)) return std::nullopt;

  const std::size_t count = pattern.lengths_.size();
  std::size_t index = 0;
  float h = 0.0f;
  float g = pattern.lengths_[0];
  if (std::isfinite(offset)) {
    h = std::fmod(offset * scale, total);
    if (h < 0.0f) h += std::fabs(total);
    // h stays below the total, so a couple of passes over the pattern always use it up; the
    // bound only guards against rounding.
    for (std::size_t step = 0; h > 0.0f && h >= g && step < 2 * count + 2; ++step) {
      index = (index + 1) % count;
      h -= g;
      g = pattern.lengths_[index];
    }
  }
  pattern.start_index_ = pattern.index = index;
  pattern.start_remainder_ = pattern.remainder = g - h;
  return pattern;
}

void push_run(std::vector<Point>& run, std::vector<Point>& points, std::vector<Contour>& contours) {
  if (run.size() > 1) {
    Contour contour;
    contour.point_range.first = points.size();
    points.insert(points.end(), run.begin(), run.end());
    contour.point_range.second = points.size();
    contours.push_back(std::move(contour));
  }
  run.clear();
}

std::optional<PathCache> PathCache::dashed(std::span<const float> dashes, float offset, float scale) const {
  std::optional<DashPattern> made = DashPattern::make(dashes, offset, scale);
  if (!made) return std::nullopt;
  DashPattern& pattern = *made;

  PathCache result;
  result.bounds = bounds;
  std::vector<Point> run;
  std::size_t cuts = 0;

  for (const Contour& contour : contours) {
    std::span<const Point> pts = contour_points(contour);
    const std::size_t n = pts.size();
    if (n == 0) continue;

    pattern.index = pattern.start_index();
    pattern.remainder = pattern.start_remainder();
    run.clear();
    if (pattern.index % 2 == 0) run.push_back(pts[0]);

    const std::size_t segments = contour.closed ? n : n - 1;
    for (std::size_t k = 0; k < segments; ++k) {
      const Point& p0 = pts[k];
      const Point& p1 = pts[(k + 1) % n];
      const float length = p0.len;
      float rest = length;
      if (pattern.remainder < length) {
        float t = 0.0f;
        do {
          const float next_t = t + pattern.remainder;
          // A positive step that no longer moves t means float precision along this segment
          // is exhausted: the pattern could never get past this point.
          if (pattern.remainder > 0.0f && next_t == t) return std::nullopt;
          if (++cuts > max_dash_cuts) return std::nullopt;
          t = next_t;

          Point cut;
          cut.pos = {p0.pos[0] + p0.dpos[0] * t, p0.pos[1] + p0.dpos[1] * t};
          cut.z = p0.z + (p1.z - p0.z) * t / length;
          cut.flags = PointFlags::CORNER;
          if (pattern.index % 2 == 0) {
            run.push_back(cut);
            push_run(run, result.points, result.contours);
          } else {
            run.clear();
            run.push_back(cut);
          }
          pattern.index = (pattern.index + 1) % pattern.count();
          pattern.remainder = pattern.length(pattern.index);
        } while (pattern.remainder < length - t);
        rest = length - t;
      }
      if (pattern.index % 2 == 0) run.push_back(p1);
      pattern.remainder -= rest;
    }
    push_run(run, result.points, result.contours);
  }

  for (const Contour& contour : result.contours) compute_directions(result.contour_points(contour));
  return result;
}

}  // namespace plenvas
