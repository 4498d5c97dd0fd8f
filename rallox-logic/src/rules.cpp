#include "rallox_logic/rules.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include <basis/float_text.hpp>
#include <basis/saturate.hpp>
#include <fmt/format.h>
#include <numbrik/clamp.hpp>
#include <numbrik/float_functions.hpp>

namespace rallox_logic::rules {

using planar2::Vector;

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float radians_to_degrees = 180.0f / pi;

// How close a car centre may come to an edge, a hazard or an obstacle, in px.
constexpr float keep_off = 7.0f;
// The narrowest lane a car passes through, in px.
constexpr float narrowest_passable = 10.0f;
constexpr float lane_step = 2.0f;
constexpr float lane_reach = 512.0f;
constexpr float grid_cell = 8.0f;
constexpr float bend_reach = 32.0f;
constexpr float cell_area = 0.0625f;  // tiles² of one grid cell
constexpr float speck_area = 2.0f;
constexpr float section_area = 50.0f;

float magnitude(float v) { return v < 0.0f ? -v : v; }

bool is_hazard(GroundType ground) { return ground == GroundType::Mud || ground == GroundType::Lava; }

Vector right_of(Vector direction) { return {-direction.y, direction.x}; }

// The signed angle in degrees from one unit direction to another, positive to the right.
float turn_degrees(Vector from, Vector to) {
  return numbrik::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y) *
         radians_to_degrees;
}

// A plain number: shortest round-trip text, no fraction when whole.
std::string plain(float value) { return basis::shortest_text(value); }

// A coordinate of a point: shortest round-trip text, with ".0" when whole.
std::string coordinate(float value) {
  std::string text = basis::shortest_text(value);
  if (std::isfinite(value) && text.find('.') == std::string::npos) {
    text += ".0";
  }
  return text;
}

std::string point_text(Vector p) { return fmt::format("[{}, {}]", coordinate(p.x), coordinate(p.y)); }

std::string fixed(float value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

// d mod total, into 0 ... total.
float wrap(float d, float total) {
  float w = std::fmod(d, total);
  if (w < 0.0f) {
    w += total;
  }
  return w;
}

// `Track::ground_at` for many points of one track. A bilinear sample is negative only when one of
// the four grid points around it is, so for each cell of the road's grid it notes which surfaces
// have a negative grid point at a corner and samples only those; the rest read as they would,
// not below zero. Surfaces on another grid, or negative off their grid, are always sampled.
class GroundLookup {
 public:
  explicit GroundLookup(const Track& track) : track_(track) {
    const Field& road = track.road;
    const bool usable_grid = road.width >= 2 && road.height >= 2 && road.cell > 0.0f;
    if (usable_grid) {
      cells_.assign((road.width - 1) * (road.height - 1), 0);
    }
    for (std::size_t i = 0; i < track.surfaces.size(); ++i) {
      const Field& field = track.surfaces[i].second;
      const bool same_grid = usable_grid && field.width == road.width &&
                             field.height == road.height && field.cell == road.cell &&
                             !(field.outside < 0.0f);
      if (i >= 32 || !same_grid) {
        if (i < 32) {
          always_ |= 1u << i;
        } else {
          sample_the_rest_ = true;
        }
        continue;
      }
      const std::uint32_t bit = 1u << i;
      const std::size_t columns = road.width - 1;
      const std::size_t count = std::min(field.values.size(), field.width * field.height);
      for (std::size_t index = first_below_zero(field.values.data(), 0, count); index < count;
           index = first_below_zero(field.values.data(), index + 1, count)) {
        const std::size_t c = index % field.width;
        const std::size_t r = index / field.width;
        for (std::size_t cr = r == 0 ? 0 : r - 1; cr <= std::min(r, road.height - 2); ++cr) {
          for (std::size_t cc = c == 0 ? 0 : c - 1; cc <= std::min(c, columns - 1); ++cc) {
            cells_[cr * columns + cc] |= bit;
          }
        }
      }
    }
  }

  GroundType operator()(Vector point) const {
    const Field& road = track_.road;
    if (!(road.sample(point) < 0.0f)) {
      return GroundType::OffRoad;
    }
    // The cell that `Field::sample` reads; off the grid every surface is asked.
    std::uint32_t candidates = ~0u;
    if (!cells_.empty()) {
      const float u = point.x / road.cell;
      const float v = point.y / road.cell;
      if (u >= 0.0f && v >= 0.0f && u < static_cast<float>(road.width) - 1.0f &&
          v < static_cast<float>(road.height) - 1.0f) {
        const auto c = basis::saturating_cast<std::size_t>(u);
        const auto r = basis::saturating_cast<std::size_t>(v);
        const std::size_t index = r * (road.width - 1) + c;
        candidates = (index < cells_.size() ? cells_[index] : ~0u) | always_;
      }
    }
    const auto& surfaces = track_.surfaces;
    const std::size_t masked = std::min<std::size_t>(surfaces.size(), 32);
    for (std::size_t i = 0; i < masked; ++i) {
      if ((candidates >> i & 1u) != 0 && surfaces[i].second.sample(point) < 0.0f) {
        return surfaces[i].first;
      }
    }
    if (sample_the_rest_) {
      for (std::size_t i = masked; i < surfaces.size(); ++i) {
        if (surfaces[i].second.sample(point) < 0.0f) {
          return surfaces[i].first;
        }
      }
    }
    return GroundType::Road;
  }

 private:
  const Track& track_;
  std::vector<std::uint32_t> cells_;
  std::uint32_t always_ = 0;
  bool sample_the_rest_ = false;
};

// `widest_lane` with the ground lookup as a parameter, so that the rules can use a faster one.
template<class GroundAt>
float lane_width(const Track& track, GroundAt&& ground_at, Vector point, Vector across) {
  struct Sample {
    float offset;
    GroundType ground;
  };
  std::vector<Sample> samples;
  // Against `across` first, then turned round so that the offsets ascend.
  for (int k = 1;; ++k) {
    const float offset = -lane_step * static_cast<float>(k);
    if (!(magnitude(offset) < lane_reach)) {
      break;
    }
    const GroundType ground = ground_at(point + across * offset);
    if (ground == GroundType::OffRoad) {
      break;
    }
    samples.push_back({offset, ground});
  }
  std::reverse(samples.begin(), samples.end());
  for (int k = 0;; ++k) {
    const float offset = lane_step * static_cast<float>(k);
    if (!(offset < lane_reach)) {
      break;
    }
    const GroundType ground = ground_at(point + across * offset);
    if (ground == GroundType::OffRoad) {
      break;
    }
    samples.push_back({offset, ground});
  }
  if (samples.empty()) {
    return 0.0f;
  }
  const float first = samples.front().offset;
  const float last = samples.back().offset;

  // Only obstacles that come near the sampled stretch can take a sample's clearance below 7; the
  // extra pixel of margin covers rounding in the bound.
  const Vector from = point + across * first;
  const Vector to = point + across * last;
  std::vector<const Obstacle*> near;
  for (const Obstacle& o : track.obstacles) {
    const Vector centre = (o.a + o.b) * 0.5f;
    const float reach = planar2::length(o.b - o.a) * 0.5f + o.radius;
    if (!(point_to_segment_distance(centre, from, to) - reach >= keep_off + 1.0f)) {
      near.push_back(&o);
    }
  }

  // The samples lie 2 px apart, so the hazards within 7 px of a sample are at most 3 places away.
  const std::size_t count = samples.size();
  const auto is_free = [&](std::size_t j) {
    const float f = samples[j].offset;
    if (!(f - first >= keep_off) || !(last - f >= keep_off)) {
      return false;
    }
    const std::size_t lo = j >= 3 ? j - 3 : 0;
    const std::size_t hi = std::min(j + 3, count - 1);
    for (std::size_t h = lo; h <= hi; ++h) {
      if (is_hazard(samples[h].ground) && magnitude(samples[h].offset - f) < keep_off) {
        return false;
      }
    }
    const Vector p = point + across * f;
    for (const Obstacle* o : near) {
      if (!(o->surface_distance(p) >= keep_off)) {
        return false;
      }
    }
    return true;
  };

  float widest = 0.0f;
  bool in_run = false;
  float run_start = 0.0f;
  for (std::size_t j = 0; j < count; ++j) {
    if (!is_free(j)) {
      in_run = false;
      continue;
    }
    if (!in_run) {
      in_run = true;
      run_start = samples[j].offset;
    }
    const float width = samples[j].offset - run_start;
    if (width > widest) {
      widest = width;
    }
  }
  return widest;
}

// Whether the lane through `point` is at least 10 px wide, found from the road next to the point
// alone: when the samples from -12 to +14 are all on the road, none from -10 to +12 is lava or mud
// and the samples from -4 to +6 keep 7 px from every obstacle, those six samples are free and make
// a run of 10. Rules that only ask whether a lane is narrower than 10 skip the full walk across
// the road this way on every ordinary stretch. False means only that the full walk is needed.
template<class GroundAt>
bool clearly_passable(const Track& track, GroundAt&& ground_at, Vector point, Vector across) {
  for (int k = -6; k <= 7; ++k) {
    const float offset = lane_step * static_cast<float>(k);
    const GroundType ground = ground_at(point + across * offset);
    if (ground == GroundType::OffRoad || (is_hazard(ground) && k >= -5 && k <= 6)) {
      return false;
    }
  }
  const Vector from = point + across * (-2.0f * lane_step);
  const Vector to = point + across * (3.0f * lane_step);
  for (const Obstacle& o : track.obstacles) {
    const Vector centre = (o.a + o.b) * 0.5f;
    const float reach = planar2::length(o.b - o.a) * 0.5f + o.radius;
    if (point_to_segment_distance(centre, from, to) - reach >= keep_off + 1.0f) {
      continue;
    }
    for (int k = -2; k <= 3; ++k) {
      if (!(o.surface_distance(point + across * (lane_step * static_cast<float>(k))) >= keep_off)) {
        return false;
      }
    }
  }
  return true;
}

// The rules' cell grid: 8 px cells over the playing area, row by row.
struct CellGrid {
  std::size_t columns = 0;
  std::size_t rows = 0;
  // The ground of each cell centre, kept only where it is one of the grounds asked for, else
  // `OffRoad`.
  std::vector<GroundType> ground;
  // The indices of the cells that hold a ground, in scan order (row by row, left to right).
  std::vector<std::size_t> held;

  Vector centre(std::size_t column, std::size_t row) const {
    return {(static_cast<float>(column) + 0.5f) * grid_cell,
            (static_cast<float>(row) + 0.5f) * grid_cell};
  }
};

// Marks the cells whose centre can sample below zero in `field`: a bilinear sample is negative
// only when one of its four grid points is, so only cells near a negative grid point qualify.
void mark_cells_near_negative_points(const Field& field, const CellGrid& grid,
                                     std::vector<std::uint8_t>& marked) {
  if (!(field.outside >= 0.0f) || !(field.cell > 0.0f) || !std::isfinite(field.cell)) {
    // A negative outside value reaches every cell (a NaN one none, but marking costs nothing).
    std::fill(marked.begin(), marked.end(), std::uint8_t{1});
    return;
  }
  const float scale = field.cell / grid_cell;
  const auto last_column = static_cast<std::ptrdiff_t>(grid.columns) - 1;
  const auto last_row = static_cast<std::ptrdiff_t>(grid.rows) - 1;
  // Grid point i is used by samples with x in [(i - 1) * cell, (i + 1) * cell); cell c has its
  // centre at (c + 0.5) * 8. One cell of margin on each side absorbs rounding.
  const auto cell_range = [scale](std::size_t i, std::ptrdiff_t last) {
    const float index = static_cast<float>(i);
    const auto lo = basis::saturating_cast<std::ptrdiff_t>(std::floor((index - 1.0f) * scale - 0.5f)) - 1;
    const auto hi = basis::saturating_cast<std::ptrdiff_t>(std::ceil((index + 1.0f) * scale - 0.5f)) + 1;
    return std::pair{std::max<std::ptrdiff_t>(lo, 0), std::min(hi, last)};
  };
  const std::size_t count = std::min(field.values.size(), field.width * field.height);
  for (std::size_t index = first_below_zero(field.values.data(), 0, count); index < count;
       index = first_below_zero(field.values.data(), index + 1, count)) {
    const auto [c0, c1] = cell_range(index % field.width, last_column);
    const auto [r0, r1] = cell_range(index / field.width, last_row);
    for (std::ptrdiff_t r = r0; r <= r1; ++r) {
      for (std::ptrdiff_t c = c0; c <= c1; ++c) {
        marked[static_cast<std::size_t>(r) * grid.columns + static_cast<std::size_t>(c)] = 1;
      }
    }
  }
}

// The grid with the ground of every cell whose centre lies on one of `wanted`. Only cells near the
// wanted surfaces are sampled; the others cannot be on them.
CellGrid classify_cells(const Track& track, const GroundLookup& ground_at,
                        std::initializer_list<GroundType> wanted) {
  CellGrid grid;
  grid.columns = 4 * track.width_tiles;
  grid.rows = 4 * track.height_tiles;
  grid.ground.assign(grid.columns * grid.rows, GroundType::OffRoad);
  if (grid.ground.empty()) {
    return grid;
  }
  const auto is_wanted = [&wanted](GroundType g) {
    return std::find(wanted.begin(), wanted.end(), g) != wanted.end();
  };
  std::vector<std::uint8_t> marked(grid.ground.size(), 0);
  bool any = false;
  for (const auto& [ground, field] : track.surfaces) {
    if (is_wanted(ground)) {
      mark_cells_near_negative_points(field, grid, marked);
      any = true;
    }
  }
  if (!any) {
    return grid;
  }
  for (std::size_t row = 0; row < grid.rows; ++row) {
    const std::uint8_t* marks = marked.data() + row * grid.columns;
    if (std::find(marks, marks + grid.columns, std::uint8_t{1}) == marks + grid.columns) {
      continue;
    }
    for (std::size_t column = 0; column < grid.columns; ++column) {
      const std::size_t index = row * grid.columns + column;
      if (marked[index] == 0) {
        continue;
      }
      const GroundType ground = ground_at(grid.centre(column, row));
      if (!is_wanted(ground)) {
        continue;
      }
      grid.ground[index] = ground;
      grid.held.push_back(index);
    }
  }
  return grid;
}

// The foot of `point` on segment i of a route: the parameter along the segment (clamped to
// 0 ... 1) and the distance to it.
struct Foot {
  float t;
  float distance;
};

Foot project(const Centerline& line, std::size_t i, Vector point) {
  const Vector a = line.points[i];
  const Vector d = line.points[(i + 1) % line.points.size()] - a;
  float length_squared = planar2::dot(d, d);
  if (length_squared < 0.0001f) {
    length_squared = 0.0001f;
  }
  float t = planar2::dot(point - a, d) / length_squared;
  t = numbrik::clamp(t, 0.0f, 1.0f);
  return {t, planar2::length(point - (a + d * t))};
}

// `Centerline::route_position` for many nearby points: the segment nearest to the previous point
// gives a bound, and segments whose bounding box lies beyond it cannot be the nearest, so they are
// not projected. The bound has half a pixel to spare against rounding; the answer is the same.
// The boxes are filed in a coarse grid of buckets, so that a query looks only at the segments
// filed near the point; those it still tests and projects in segment order, as a walk over all
// segments would.
class RouteIndex {
 public:
  explicit RouteIndex(const Centerline& line) : line_(line) {
    const std::size_t segments = line.lengths.size() < 2 ? 0 : line.lengths.size() - 1;
    boxes_.reserve(segments);
    for (std::size_t i = 0; i < segments && !line.points.empty(); ++i) {
      const Vector a = line.points[i];
      const Vector b = line.points[(i + 1) % line.points.size()];
      boxes_.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    file_boxes();
  }

  // `nearest` is the hint on entry and the nearest segment on return.
  float position(Vector point, std::size_t& nearest) const {
    if (boxes_.empty()) {
      return 0.0f;
    }
    const float bound = project(line_, nearest < boxes_.size() ? nearest : 0, point).distance + 0.5f;
    float best = std::numeric_limits<float>::infinity();
    std::size_t best_segment = 0;
    float best_t = 0.0f;
    const auto consider = [&](std::size_t i) {
      const Bounds& box = boxes_[i];
      const float dx = std::max({box.min_x - point.x, 0.0f, point.x - box.max_x});
      const float dy = std::max({box.min_y - point.y, 0.0f, point.y - box.max_y});
      if (dx * dx + dy * dy > bound * bound) {
        return;
      }
      const Foot foot = project(line_, i, point);
      if (foot.distance < best) {
        best = foot.distance;
        best_segment = i;
        best_t = foot.t;
      }
    };
    if (gather(point, bound)) {
      for (const std::uint32_t i : candidates_) {
        consider(i);
      }
    } else {
      for (std::size_t i = 0; i < boxes_.size(); ++i) {
        consider(i);
      }
    }
    nearest = best_segment;
    const auto& lengths = line_.lengths;
    return lengths[best_segment] + best_t * (lengths[best_segment + 1] - lengths[best_segment]);
  }

 private:
  static constexpr float bucket_size = 64.0f;
  static constexpr std::size_t max_buckets = std::size_t{1} << 16;

  void file_boxes() {
    if (boxes_.empty() || boxes_.size() > std::numeric_limits<std::uint32_t>::max()) {
      return;
    }
    Bounds all = boxes_.front();
    for (const Bounds& box : boxes_) {
      if (!std::isfinite(box.min_x) || !std::isfinite(box.min_y) || !std::isfinite(box.max_x) ||
          !std::isfinite(box.max_y)) {
        return;  // every query walks all segments
      }
      all = {std::min(all.min_x, box.min_x), std::min(all.min_y, box.min_y),
             std::max(all.max_x, box.max_x), std::max(all.max_y, box.max_y)};
    }
    const float span_x = (all.max_x - all.min_x) / bucket_size;
    const float span_y = (all.max_y - all.min_y) / bucket_size;
    if (!(span_x < 4096.0f) || !(span_y < 4096.0f)) {
      return;
    }
    origin_ = {all.min_x, all.min_y};
    columns_ = basis::saturating_cast<std::size_t>(span_x) + 1;
    rows_ = basis::saturating_cast<std::size_t>(span_y) + 1;
    if (columns_ * rows_ > max_buckets) {
      columns_ = 0;
      rows_ = 0;
      return;
    }
    // Two passes: count per bucket, then fill, so the segments of each bucket ascend.
    starts_.assign(columns_ * rows_ + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::uint32_t> fill;
      if (pass == 1) {
        for (std::size_t k = 1; k < starts_.size(); ++k) {
          starts_[k] += starts_[k - 1];
        }
        entries_.assign(starts_.back(), 0);
        fill.assign(starts_.begin(), starts_.end() - 1);
      }
      for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const Bounds& box = boxes_[i];
        const auto [c0, c1] = bucket_range(box.min_x, box.max_x, origin_.x, columns_);
        const auto [r0, r1] = bucket_range(box.min_y, box.max_y, origin_.y, rows_);
        for (std::size_t r = r0; r <= r1; ++r) {
          for (std::size_t c = c0; c <= c1; ++c) {
            const std::size_t bucket = r * columns_ + c;
            if (pass == 0) {
              ++starts_[bucket + 1];
            } else {
              entries_[fill[bucket]++] = static_cast<std::uint32_t>(i);
            }
          }
        }
      }
    }
    seen_.assign(boxes_.size(), 0);
  }

  // The buckets that hold any part of [lo, hi] along one axis, clamped to the grid.
  static std::pair<std::size_t, std::size_t> bucket_range(float lo, float hi, float origin,
                                                          std::size_t count) {
    const auto first = basis::saturating_cast<std::size_t>(std::floor((lo - origin) / bucket_size));
    const auto last = basis::saturating_cast<std::size_t>(std::floor((hi - origin) / bucket_size));
    return {std::min(first, count - 1), std::min(last, count - 1)};
  }

  // The segments filed in the buckets around `point` that a box within `bound` could be in, in
  // ascending order; false when the grid cannot answer and every segment has to be looked at.
  bool gather(Vector point, float bound) const {
    if (columns_ == 0 || !std::isfinite(bound) || !std::isfinite(point.x) ||
        !std::isfinite(point.y)) {
      return false;
    }
    // A pixel to spare: boxes outside the square of the bound grown by it fail the box test.
    const float reach = bound + 1.0f;
    const float lo_x = point.x - reach;
    const float hi_x = point.x + reach;
    const float lo_y = point.y - reach;
    const float hi_y = point.y + reach;
    candidates_.clear();
    if (hi_x < origin_.x || hi_y < origin_.y ||
        lo_x > origin_.x + static_cast<float>(columns_) * bucket_size ||
        lo_y > origin_.y + static_cast<float>(rows_) * bucket_size) {
      return true;
    }
    const auto [c0, c1] = bucket_range(lo_x, hi_x, origin_.x, columns_);
    const auto [r0, r1] = bucket_range(lo_y, hi_y, origin_.y, rows_);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
      return false;  // a far point: the plain walk is as quick
    }
    ++epoch_;
    if (epoch_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      epoch_ = 1;
    }
    for (std::size_t r = r0; r <= r1; ++r) {
      for (std::size_t c = c0; c <= c1; ++c) {
        const std::size_t bucket = r * columns_ + c;
        for (std::uint32_t k = starts_[bucket]; k < starts_[bucket + 1]; ++k) {
          const std::uint32_t i = entries_[k];
          if (seen_[i] != epoch_) {
            seen_[i] = epoch_;
            candidates_.push_back(i);
          }
        }
      }
    }
    std::sort(candidates_.begin(), candidates_.end());
    return true;
  }

  const Centerline& line_;
  std::vector<Bounds> boxes_;
  Vector origin_{};
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  // Bucket b holds entries_[starts_[b]] up to entries_[starts_[b + 1]].
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> entries_;
  // Scratch of `gather`.
  mutable std::vector<std::uint32_t> candidates_;
  mutable std::vector<std::uint32_t> seen_;
  mutable std::uint32_t epoch_ = 0;
};

void check_loop(const Centerline& line, std::vector<Violation>& out) {
  if (!line.closed) {
    return;
  }
  const std::size_t segments = line.segment_count();
  float sum = 0.0f;
  float largest = 0.0f;
  std::size_t largest_at = 0;
  for (std::size_t j = 0; j < segments; ++j) {
    const float turn = turn_degrees(line.direction(j), line.direction((j + 1) % segments));
    sum += turn;
    if (j == 0 || magnitude(turn) > magnitude(largest)) {
      largest = turn;
      largest_at = j;
    }
  }
  // Without segments the sum is 0, which reports too.
  if (magnitude(magnitude(sum) - 360.0f) > 0.5f) {
    out.push_back({fmt::format("curves sum to {}°, not ±360°", fixed(sum, 2)), std::nullopt,
                   Rule::LoopCloses});
  }
  if (segments > 0 && magnitude(largest) > 20.0f) {
    const std::size_t k = (largest_at + 1) % segments;
    const Vector waypoint = line.points[k];
    out.push_back({fmt::format("kink of {}° at waypoint {} Some({}) (loop does not close smoothly)",
                               fixed(largest, 2), k, point_text(waypoint)),
                   waypoint, Rule::LoopCloses});
  }
}

void check_line_on_road(const Track& track, const Centerline& line, std::vector<Violation>& out) {
  for (std::size_t k = 0; k < line.points.size(); ++k) {
    const Vector p = line.points[k];
    if (track.ground_at(p) == GroundType::OffRoad) {
      out.push_back({fmt::format("waypoint {} at [{}, {}] lies on grass", k, plain(p.x), plain(p.y)),
                     p, Rule::LineOnRoad});
    }
    for (const Obstacle& obstacle : track.obstacles) {
      const float clearance = obstacle.surface_distance(p);
      if (clearance < keep_off) {
        out.push_back({fmt::format("waypoint {} at [{}, {}] is {}px from an obstacle at {}", k,
                                   plain(p.x), plain(p.y), fixed(clearance, 1),
                                   point_text(obstacle.a)),
                       p, Rule::LineOnRoad});
      }
    }
  }
}

void check_speed_floors(const Centerline& line, const CellGrid& grid, std::vector<Violation>& out) {
  const float total = line.total_length();
  if (line.lengths.size() < 2 || !(total > 0.0f)) {
    return;
  }
  std::optional<std::pair<Vector, float>> worst;
  const RouteIndex route(line);
  std::size_t nearest = 0;
  for (const std::size_t index : grid.held) {
    if (grid.ground[index] != GroundType::SpeedFloor) {
      continue;
    }
    const Vector centre = grid.centre(index % grid.columns, index / grid.columns);
    const float u = route.position(centre, nearest);
    float before = u - bend_reach;
    float after = u + bend_reach;
    if (line.closed) {
      before = wrap(before, total);
      after = wrap(after, total);
    } else if (!(before >= 0.0f && before <= total && after >= 0.0f && after <= total)) {
      continue;
    }
    const float bend = magnitude(turn_degrees(line.direction(line.segment_at(before)),
                                              line.direction(line.segment_at(after))));
    if (bend > 1.0f && (!worst || bend > worst->second)) {
      worst = {centre, bend};
    }
  }
  if (worst) {
    out.push_back({fmt::format("speed floor at {} lies within {}px of a {}° bend",
                               point_text(worst->first), plain(bend_reach), fixed(worst->second, 1)),
                   worst->first, Rule::SpeedFloorStraight});
  }
}

void check_hazard_regions(const CellGrid& grid, std::vector<Violation>& out) {
  std::vector<std::uint8_t> visited(grid.ground.size(), 0);
  std::size_t specks = 0;
  Vector first_speck;
  std::deque<std::size_t> queue;
  for (const std::size_t start : grid.held) {
    const std::size_t start_column = start % grid.columns;
    const std::size_t start_row = start / grid.columns;
    const GroundType ground = grid.ground[start];
    if (!is_hazard(ground) || visited[start] != 0) {
      continue;
    }
    std::size_t cells = 0;
    visited[start] = 1;
    queue.push_back(start);
    while (!queue.empty()) {
      const std::size_t index = queue.front();
      queue.pop_front();
      ++cells;
      const std::size_t column = index % grid.columns;
      const std::size_t row = index / grid.columns;
      const auto visit = [&](std::size_t next) {
        if (visited[next] == 0 && grid.ground[next] == ground) {
          visited[next] = 1;
          queue.push_back(next);
        }
      };
      if (column > 0) {
        visit(index - 1);
      }
      if (column + 1 < grid.columns) {
        visit(index + 1);
      }
      if (row > 0) {
        visit(index - grid.columns);
      }
      if (row + 1 < grid.rows) {
        visit(index + grid.columns);
      }
    }
    const float area = static_cast<float>(cells) * cell_area;
    const Vector corner{static_cast<float>(start_column) * grid_cell,
                        static_cast<float>(start_row) * grid_cell};
    if (area < speck_area) {
      if (specks == 0) {
        first_speck = corner;
      }
      ++specks;
    } else if (area > section_area) {
      out.push_back({fmt::format("hazard region at {} covers {} tiles², a road section rather "
                                 "than a puddle",
                                 point_text(corner), fixed(area, 1)),
                     corner, Rule::HazardsArePuddles});
    }
  }
  if (specks > 0) {
    out.push_back({fmt::format("{} hazard specks smaller than {} tiles², first at {}", specks,
                               plain(speck_area), point_text(first_speck)),
                   first_speck, Rule::HazardsArePuddles});
  }
}

void check_shortcuts(const Track& track, const GroundLookup& ground_at, const Centerline& line,
                     std::vector<Violation>& out) {
  const float total = line.total_length();
  for (std::size_t k = 0; k < track.shortcuts.size(); ++k) {
    const Shortcut& shortcut = track.shortcuts[k];
    const Vector span = shortcut.to - shortcut.from;
    const float length = std::max(planar2::length(span), 0.0001f);
    const Vector d = span / length;
    const Vector across = right_of(d);
    float narrowest = std::numeric_limits<float>::infinity();
    if (std::isfinite(length)) {
      for (std::size_t step = 0;; ++step) {
        const float t = static_cast<float>(step) * 8.0f;
        if (!(t <= length)) {
          break;
        }
        const Vector p = shortcut.from + d * t;
        if (clearly_passable(track, ground_at, p, across)) {
          continue;  // at least 10: it cannot be the narrowest place that is reported
        }
        const float lane = lane_width(track, ground_at, p, across);
        if (lane < narrowest) {
          narrowest = lane;
        }
      }
    }
    const float x = wrap(line.route_position(shortcut.to) - line.route_position(shortcut.from), total);
    const float skipped = x < total - x ? x : total - x;
    if (narrowest < narrowest_passable) {
      out.push_back({fmt::format("shortcut {} narrows to {}px, a car cannot pass", k,
                                 fixed(narrowest, 1)),
                     shortcut.from, Rule::ShortcutsWorthTaking});
    }
    if (length >= 0.8f * skipped) {
      out.push_back({fmt::format("shortcut {} is {}px and skips only {}px of track", k,
                                 fixed(length, 0), fixed(skipped, 0)),
                     shortcut.from, Rule::ShortcutsWorthTaking});
    }
  }
}

void check_road_passable(const Track& track, const GroundLookup& ground_at, const Centerline& line,
                         std::vector<Violation>& out) {
  const float total = line.total_length();
  if (!(total > 0.0f) || !std::isfinite(total)) {
    return;
  }
  std::optional<std::pair<Vector, float>> narrowest;
  for (std::size_t step = 0;; ++step) {
    const float t = static_cast<float>(step) * 8.0f;
    if (!(t < total)) {
      break;
    }
    const auto frame = line.frame_at(t);
    if (!frame) {
      break;
    }
    const Vector across = right_of(frame->direction);
    if (clearly_passable(track, ground_at, frame->point, across)) {
      continue;
    }
    const float lane = lane_width(track, ground_at, frame->point, across);
    if (lane < narrowest_passable && (!narrowest || lane < narrowest->second)) {
      narrowest = {frame->point, lane};
    }
  }
  if (narrowest) {
    out.push_back({fmt::format("obstacles, hazards and walls leave only {}px for the car center at {}",
                               fixed(narrowest->second, 1), point_text(narrowest->first)),
                   narrowest->first, Rule::RoadPassable});
  }
}

}  // namespace

Centerline::Centerline(const Track& track)
    : points(track.centerline), lengths{0.0f}, closed(track.closed) {
  const std::size_t n = points.size();
  const std::size_t segments = closed ? n : (n == 0 ? 0 : n - 1);
  lengths.reserve(segments + 1);
  for (std::size_t i = 0; i < segments; ++i) {
    lengths.push_back(lengths.back() + planar2::length(points[(i + 1) % n] - points[i]));
  }
}

Vector Centerline::direction(std::size_t segment) const {
  const std::size_t n = points.size();
  if (n == 0) {
    return {0.0f, 0.0f};
  }
  const Vector d = points[(segment + 1) % n] - points[segment % n];
  const float length = planar2::length(d);
  return d / (length < 0.0001f ? 0.0001f : length);
}

std::size_t Centerline::segment_at(float distance) const {
  if (lengths.size() < 2) {
    return 0;
  }
  // The lengths never decrease, so the entries not above the distance are a prefix (with a NaN
  // anywhere the count is taken one by one).
  std::size_t count = 0;
  if (std::isnan(lengths.back())) {
    count = static_cast<std::size_t>(std::count_if(lengths.begin(), lengths.end(),
                                                   [distance](float l) { return l <= distance; }));
  } else if (!std::isnan(distance)) {
    count = static_cast<std::size_t>(std::upper_bound(lengths.begin(), lengths.end(), distance) -
                                     lengths.begin());
  }
  const std::size_t last = lengths.size() - 2;
  if (count == 0) {
    return 0;
  }
  return std::min(count - 1, last);
}

std::optional<Centerline::Frame> Centerline::frame_at(float distance) const {
  if (lengths.size() < 2 || points.empty()) {
    return std::nullopt;
  }
  const float total = total_length();
  if (!(total > 0.0f)) {
    return std::nullopt;
  }
  float w = distance;
  if (closed) {
    w = wrap(distance, total);
  } else if (!(distance >= 0.0f && distance <= total)) {
    return std::nullopt;
  }
  const std::size_t i = segment_at(w);
  const Vector u = direction(i);
  return Frame{points[i % points.size()] + u * (w - lengths[i]), u};
}

float Centerline::route_position(Vector point) const {
  if (lengths.size() < 2 || points.empty()) {
    return 0.0f;
  }
  float best = std::numeric_limits<float>::infinity();
  std::size_t best_segment = 0;
  float best_t = 0.0f;
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
    const Foot foot = project(*this, i, point);
    if (foot.distance < best) {
      best = foot.distance;
      best_segment = i;
      best_t = foot.t;
    }
  }
  return lengths[best_segment] + best_t * (lengths[best_segment + 1] - lengths[best_segment]);
}

float widest_lane(const Track& track, Vector point, Vector across) {
  return lane_width(track, [&track](Vector p) { return track.ground_at(p); }, point, across);
}

void boosts_clear(const Track& track, std::vector<Violation>& out) {
  constexpr float turn = 2.0f * pi;
  for (std::size_t k = 0; k < track.boosts.size(); ++k) {
    const Boost& pad = track.boosts[k];
    for (const Obstacle& obstacle : track.obstacles) {
      const float clearance = obstacle.surface_distance(pad.position);
      if (clearance < pad.radius) {
        out.push_back({fmt::format("obstacle at {} reaches {}px from the center of boost {} at {} "
                                   "(radius {})",
                                   point_text(obstacle.a), fixed(clearance, 1), k,
                                   point_text(pad.position), plain(pad.radius)),
                       pad.position, Rule::BoostsClear});
      }
    }
    bool overlaps = false;
    for (const float fraction : {0.0f, 0.5f, 1.0f}) {
      for (int i = 0; i < 16 && !overlaps; ++i) {
        const auto [sin, cos] = numbrik::sin_cos(static_cast<float>(i) * turn / 16.0f);
        const Vector sample = pad.position + Vector{cos, sin} * pad.radius * fraction;
        if (is_hazard(track.ground_at(sample))) {
          out.push_back({fmt::format("boost {} at {} overlaps lava or mud at {}", k,
                                     point_text(pad.position), point_text(sample)),
                         pad.position, Rule::BoostsClear});
          overlaps = true;
        }
      }
    }
  }
}

void hazards_are_puddles(const Track& track, std::vector<Violation>& out) {
  check_hazard_regions(classify_cells(track, GroundLookup(track), {GroundType::Mud, GroundType::Lava}),
                       out);
}

void line_clear_of_round_obstacles(const Track& track, const Centerline& line,
                                   std::vector<Violation>& out) {
  struct Closest {
    std::size_t index;
    float clearance;
    Vector at;
  };
  std::vector<Closest> round;
  for (std::size_t i = 0; i < track.obstacles.size(); ++i) {
    if (track.obstacles[i].kind != ObstacleKind::Barrier) {
      round.push_back({i, std::numeric_limits<float>::infinity(), {}});
    }
  }
  const float total = line.total_length();
  if (round.empty() || !std::isfinite(total)) {
    return;
  }
  for (std::size_t step = 0;; ++step) {
    const float t = static_cast<float>(step) * 4.0f;
    if (!(t <= total)) {
      break;
    }
    const auto frame = line.frame_at(t);
    if (!frame) {
      break;
    }
    for (Closest& c : round) {
      const float clearance = track.obstacles[c.index].surface_distance(frame->point);
      if (clearance < c.clearance) {
        c.clearance = clearance;
        c.at = frame->point;
      }
    }
  }
  for (const Closest& c : round) {
    if (c.clearance < keep_off) {
      const Obstacle& o = track.obstacles[c.index];
      out.push_back({fmt::format("the racing line passes {}px from round obstacle {} at {} (radius "
                                 "{}) at {}",
                                 fixed(c.clearance, 1), c.index, point_text(o.a), plain(o.radius),
                                 point_text(c.at)),
                     o.a, Rule::LineClearOfRoundObstacles});
    }
  }
}

std::vector<Violation> validate(const Track& track) {
  std::vector<Violation> out;
  const Centerline line(track);
  check_loop(line, out);
  check_line_on_road(track, line, out);
  boosts_clear(track, out);
  const GroundLookup ground_at(track);
  const CellGrid grid =
      classify_cells(track, ground_at, {GroundType::SpeedFloor, GroundType::Mud, GroundType::Lava});
  check_speed_floors(line, grid, out);
  check_hazard_regions(grid, out);
  check_shortcuts(track, ground_at, line, out);
  check_road_passable(track, ground_at, line, out);
  line_clear_of_round_obstacles(track, line, out);
  return out;
}

}  // namespace rallox_logic::rules
