#include "rallox_logic/rules.hpp"

#include "ground_lookup.hpp"
#include "obstacle_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include <fmt/format.h>
#include "basis/float_text.hpp"
#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"
#include "numbrik/float_functions.hpp"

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
  return numbrik::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y) * radians_to_degrees;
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
  // fmod gives d itself there, exactly; the library call is only needed beyond.
  if (d >= 0.0f && d < total) {
    return d;
  }
  float w = std::fmod(d, total);
  if (w < 0.0f) {
    w += total;
  }
  return w;
}

// How far an obstacle's body reaches from the middle of its axis.
float reach_of(const Obstacle& o) { return planar2::length(o.b - o.a) * 0.5f + o.radius; }

// Whether an obstacle's body may come within 7 px of the stretch from `from` to `to`: its reach
// from the middle of its axis, with a pixel to spare, decides. A NaN anywhere counts as near.
bool may_come_near(const Obstacle& o, Vector from, Vector to) {
  const Vector centre = (o.a + o.b) * 0.5f;
  return !(point_to_segment_distance(centre, from, to) - reach_of(o) >= keep_off + 1.0f);
}

// Every obstacle of a track, for the single lanes that `widest_lane` measures.
struct EveryObstacle {
  const Track& track;
  void operator()(Vector, Vector, std::vector<std::uint32_t>& near) const {
    near.clear();
    for (std::uint32_t i = 0; i < track.obstacles.size(); ++i) {
      near.push_back(i);
    }
  }
};

// The obstacles filed near a stretch, for the many lanes that the rules measure along a route.
struct FiledObstacles {
  const ObstacleGrid& grid;
  void operator()(Vector from, Vector to, std::vector<std::uint32_t>& near) const { grid.gather(from, to, near); }
};

// Files every obstacle where `may_come_near` can hold for it.
ObstacleGrid lane_obstacles(const Track& track) {
  return ObstacleGrid(track.obstacles, [](const Obstacle& o) -> std::optional<float> {
    return planar2::length(o.b - o.a) * 0.5f + o.radius + keep_off + 1.0f;
  });
}

// Lanes across the road as `widest_lane` measures them, with the ground from `ground_at` and the
// obstacles from `candidates`, which names at least every obstacle that `may_come_near` a
// stretch. Keeps its lists from lane to lane.
//
// The rules only ask whether a lane is narrower than 10 px, and how narrow. A lane is at least
// 10 px wide as soon as six samples in a row are free, and that can often be shown from the road
// next to the point alone: a sample whose on-road neighbours reach 7 px beyond it on both sides
// keeps 7 px from the edges wherever the walk across the road would end, and whether it is free
// depends on nothing further out. So the walk goes out a few samples each way and looks for six
// free ones; only when it finds none does it go further, up to the full walk across the road.
template <class GroundAt, class Candidates>
class LaneProbe {
 public:
  LaneProbe(const Track& track, const GroundAt& ground_at, const Candidates& candidates)
      : track_(track), ground_at_(ground_at), candidates_(candidates) {}

  // The width of the widest free stretch, as `widest_lane` gives it.
  float width(Vector point, Vector across) {
    start(point, across);
    walk(lane_samples);
    return widest();
  }

  // The width of the lane when it is narrower than 10 px; nothing when it is 10 px or wider.
  std::optional<float> narrower_than_passable(Vector point, Vector across) {
    start(point, across);
    for (const int reach : {7, 24, 64, lane_samples}) {
      walk(reach);
      const float widest_so_far = widest();
      if (widest_so_far >= narrowest_passable) {
        return std::nullopt;
      }
      if (ended_against_ && ended_along_) {
        return widest_so_far;
      }
    }
    return widest();
  }

 private:
  struct Sample {
    float offset;
    GroundType ground;
  };

  // Samples k = -1, -2, ... against `across` and k = 0, 1, ... along it, each side until a sample
  // is off the road or the offset reaches 512 px.
  static constexpr int lane_samples = 256;

  void start(Vector point, Vector across) {
    point_ = point;
    across_ = across;
    against_.clear();
    along_.clear();
    ended_against_ = false;
    ended_along_ = false;
  }

  // Extends each side to `reach` samples unless it has ended.
  void walk(int reach) {
    for (int k = static_cast<int>(against_.size()) + 1; !ended_against_ && k <= reach; ++k) {
      ended_against_ = !take(-lane_step * static_cast<float>(k), against_);
    }
    for (int k = static_cast<int>(along_.size()); !ended_along_ && k < reach; ++k) {
      ended_along_ = !take(lane_step * static_cast<float>(k), along_);
    }
  }

  // Samples the offset onto `side`; false when the side ends there.
  bool take(float offset, std::vector<Sample>& side) {
    if (!(magnitude(offset) < lane_reach)) {
      return false;
    }
    const GroundType ground = ground_at_(point_ + across_ * offset);
    if (ground == GroundType::OffRoad) {
      return false;
    }
    side.push_back({offset, ground});
    return true;
  }

  // The widest run of free samples among those walked so far. Once both sides have ended it is
  // the lane's width; before that every sample counted free is free in the full walk too, whose
  // outermost samples lie at least as far out.
  float widest() {
    auto& samples = samples_;
    samples.assign(against_.rbegin(), against_.rend());
    samples.insert(samples.end(), along_.begin(), along_.end());
    if (samples.empty()) {
      return 0.0f;
    }
    const float first = samples.front().offset;
    const float last = samples.back().offset;

    // Only obstacles that come near the sampled stretch can take a sample's clearance below 7.
    find_near(point_ + across_ * first, point_ + across_ * last);

    // The samples lie 2 px apart, so the hazards within 7 px of a sample are at most 3 places
    // away, and all of them have been walked for a sample 7 px inside the outermost ones.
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
      const Vector p = point_ + across_ * f;
      for (const Obstacle* o : near_) {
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

  // The obstacles that `may_come_near` the stretch, into `near_`.
  void find_near(Vector from, Vector to) {
    candidates_(from, to, indices_);
    near_.clear();
    for (const std::uint32_t i : indices_) {
      const Obstacle& o = track_.obstacles[i];
      if (may_come_near(o, from, to)) {
        near_.push_back(&o);
      }
    }
  }

  const Track& track_;
  const GroundAt& ground_at_;
  const Candidates& candidates_;
  Vector point_;
  Vector across_;
  std::vector<Sample> against_;
  std::vector<Sample> along_;
  bool ended_against_ = false;
  bool ended_along_ = false;
  std::vector<Sample> samples_;
  std::vector<std::uint32_t> indices_;
  std::vector<const Obstacle*> near_;
};

// One ground along a row of the rules' cell grid: cells `first` to `last`.
struct CellRun {
  std::size_t row;
  std::size_t first;
  std::size_t last;
  GroundType ground;
};

// The rules' cell grid: 8 px cells over the playing area, row by row, and the cells whose centre
// lies on one of the grounds asked for, as runs of one ground in scan order (row by row, left to
// right).
struct CellGrid {
  std::size_t columns = 0;
  std::size_t rows = 0;
  std::vector<CellRun> runs;

  Vector centre(std::size_t column, std::size_t row) const {
    return {(static_cast<float>(column) + 0.5f) * grid_cell, (static_cast<float>(row) + 0.5f) * grid_cell};
  }

  void add(std::size_t column, std::size_t row, GroundType ground) {
    if (!runs.empty() && runs.back().row == row && runs.back().last + 1 == column && runs.back().ground == ground) {
      runs.back().last = column;
    } else {
      runs.push_back({row, column, column, ground});
    }
  }
};

// The columns of the cell grid whose centres can lie in cells `first` to `last` of the road's
// grid, with a column to spare on each side against rounding.
std::pair<std::size_t, std::size_t> grid_columns_over(std::size_t first, std::size_t last, float cell,
                                                      std::size_t columns) {
  const float scale = cell / grid_cell;
  const auto lo = basis::saturating_cast<std::size_t>(std::floor(static_cast<float>(first) * scale - 0.5f));
  const auto hi = basis::saturating_cast<std::size_t>(std::ceil(static_cast<float>(last + 1) * scale - 0.5f));
  return {lo == 0 ? 0 : lo - 1, std::min(hi + 1, columns - 1)};
}

// The grid with the cells whose centre lies on one of `wanted`. Only the cells within the runs of
// the wanted surfaces (where they have a negative grid point) are asked; no other can be on them.
CellGrid classify_cells(const Track& track, const GroundLookup& ground_at, std::initializer_list<GroundType> wanted) {
  CellGrid grid;
  grid.columns = 4 * track.width_tiles;
  grid.rows = 4 * track.height_tiles;
  if (grid.columns == 0 || grid.rows == 0) {
    return grid;
  }
  const auto is_wanted = [&wanted](GroundType g) { return std::find(wanted.begin(), wanted.end(), g) != wanted.end(); };
  std::uint32_t wanted_surfaces = 0;
  bool ask_every_cell = false;
  for (std::size_t i = 0; i < track.surfaces.size(); ++i) {
    if (!is_wanted(track.surfaces[i].first)) {
      continue;
    }
    if (i < 32 && (ground_at.noted() >> i & 1u) != 0) {
      wanted_surfaces |= 1u << i;
    } else {
      ask_every_cell = true;  // a surface without runs
    }
  }
  const Field& road = track.road;
  if (ask_every_cell || road.outside < 0.0f) {
    for (std::size_t row = 0; row < grid.rows; ++row) {
      for (std::size_t column = 0; column < grid.columns; ++column) {
        const GroundType ground = ground_at(grid.centre(column, row));
        if (is_wanted(ground)) {
          grid.add(column, row, ground);
        }
      }
    }
    return grid;
  }
  if (wanted_surfaces == 0) {
    return grid;
  }
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t row = 0; row < grid.rows; ++row) {
    // Every centre of a row of the cell grid lies in one row of the road's cells, or off its grid
    // and off the road.
    const auto location = road.locate(grid.centre(0, row));
    const auto last_location = road.locate(grid.centre(grid.columns - 1, row));
    if (!location && !last_location) {
      continue;
    }
    const std::size_t road_row = location ? location->row : last_location->row;
    spans.clear();
    for (const GroundLookup::Run& run : ground_at.runs(road_row)) {
      if ((run.surfaces & wanted_surfaces) != 0) {
        const auto span = grid_columns_over(run.first, run.last, road.cell, grid.columns);
        if (!spans.empty() && span.first <= spans.back().second + 1) {
          spans.back().second = std::max(spans.back().second, span.second);
        } else {
          spans.push_back(span);
        }
      }
    }
    for (const auto& [first, last] : spans) {
      for (std::size_t column = first; column <= last; ++column) {
        const GroundType ground = ground_at(grid.centre(column, row));
        if (is_wanted(ground)) {
          grid.add(column, row, ground);
        }
      }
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
// filed near the point; those it tests and projects, keeping the lower segment on a tie as a
// walk over all segments in order would.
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
      // The lower segment on a tie, as a walk in segment order would keep it.
      if (foot.distance < best || (foot.distance == best && i < best_segment)) {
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
      if (!finite(box)) {
        return;  // every query walks all segments
      }
      all = joined(all, box);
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
  static std::pair<std::size_t, std::size_t> bucket_range(float lo, float hi, float origin, std::size_t count) {
    const auto first = basis::saturating_cast<std::size_t>(std::floor((lo - origin) / bucket_size));
    const auto last = basis::saturating_cast<std::size_t>(std::floor((hi - origin) / bucket_size));
    return {std::min(first, count - 1), std::min(last, count - 1)};
  }

  // The segments filed in the buckets around `point` that a box within `bound` could be in, each
  // once; false when the grid cannot answer and every segment has to be looked at.
  bool gather(Vector point, float bound) const {
    if (columns_ == 0 || !std::isfinite(bound) || !std::isfinite(point.x) || !std::isfinite(point.y)) {
      return false;
    }
    // A pixel to spare: boxes outside the square of the bound grown by it fail the box test.
    const float reach = bound + 1.0f;
    const float lo_x = point.x - reach;
    const float hi_x = point.x + reach;
    const float lo_y = point.y - reach;
    const float hi_y = point.y + reach;
    if (hi_x < origin_.x || hi_y < origin_.y || lo_x > origin_.x + static_cast<float>(columns_) * bucket_size ||
        lo_y > origin_.y + static_cast<float>(rows_) * bucket_size) {
      candidates_.clear();
      gathered_.reset();
      return true;
    }
    const auto [c0, c1] = bucket_range(lo_x, hi_x, origin_.x, columns_);
    const auto [r0, r1] = bucket_range(lo_y, hi_y, origin_.y, rows_);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
      return false;  // a far point: the plain walk is as quick
    }
    // Neighbouring points mostly ask the same buckets, whose segments are gathered already.
    const std::array<std::size_t, 4> buckets{c0, c1, r0, r1};
    if (gathered_ == buckets) {
      return true;
    }
    gathered_ = buckets;
    candidates_.clear();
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
  // The buckets (columns and rows, first and last) that `candidates_` were gathered from.
  mutable std::optional<std::array<std::size_t, 4>> gathered_;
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
    out.push_back({fmt::format("curves sum to {}°, not ±360°", fixed(sum, 2)), std::nullopt, Rule::LoopCloses});
  }
  if (segments > 0 && magnitude(largest) > 20.0f) {
    const std::size_t k = (largest_at + 1) % segments;
    const Vector waypoint = line.points[k];
    out.push_back({fmt::format("kink of {}° at waypoint {} Some({}) (loop does not close smoothly)", fixed(largest, 2),
                               k, point_text(waypoint)),
                   waypoint, Rule::LoopCloses});
  }
}

void check_line_on_road(const Track& track, const Centerline& line, std::vector<Violation>& out) {
  for (std::size_t k = 0; k < line.points.size(); ++k) {
    const Vector p = line.points[k];
    if (track.ground_at(p) == GroundType::OffRoad) {
      out.push_back(
          {fmt::format("waypoint {} at [{}, {}] lies on grass", k, plain(p.x), plain(p.y)), p, Rule::LineOnRoad});
    }
    for (const Obstacle& obstacle : track.obstacles) {
      const float clearance = obstacle.surface_distance(p);
      if (clearance < keep_off) {
        out.push_back({fmt::format("waypoint {} at [{}, {}] is {}px from an obstacle at {}", k, plain(p.x), plain(p.y),
                                   fixed(clearance, 1), point_text(obstacle.a)),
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
  // Neighbouring cells mostly see the same two segments: their bend is worked out once.
  std::optional<std::array<std::size_t, 2>> bent;
  float bend = 0.0f;
  for (const CellRun& run : grid.runs) {
    if (run.ground != GroundType::SpeedFloor) {
      continue;
    }
    for (std::size_t column = run.first; column <= run.last; ++column) {
      const Vector centre = grid.centre(column, run.row);
      const float u = route.position(centre, nearest);
      float before = u - bend_reach;
      float after = u + bend_reach;
      if (line.closed) {
        before = wrap(before, total);
        after = wrap(after, total);
      } else if (!(before >= 0.0f && before <= total && after >= 0.0f && after <= total)) {
        continue;
      }
      const std::array<std::size_t, 2> segments{line.segment_at(before), line.segment_at(after)};
      if (bent != segments) {
        bent = segments;
        bend = magnitude(turn_degrees(line.direction(segments[0]), line.direction(segments[1])));
      }
      if (bend > 1.0f && (!worst || bend > worst->second)) {
        worst = {centre, bend};
      }
    }
  }
  if (worst) {
    out.push_back({fmt::format("speed floor at {} lies within {}px of a {}° bend", point_text(worst->first),
                               plain(bend_reach), fixed(worst->second, 1)),
                   worst->first, Rule::SpeedFloorStraight});
  }
}

// The regions of one hazard ground, found from the runs of the cell grid: runs in neighbouring
// rows that overlap and hold the same ground join, and a region is reported where its first cell
// in scan order lies, in the order of those cells: the order in which a fill started from each
// unvisited cell, row by row, would find them.
void check_hazard_regions(const CellGrid& grid, std::vector<Violation>& out) {
  std::vector<std::size_t> hazards;
  for (std::size_t k = 0; k < grid.runs.size(); ++k) {
    if (is_hazard(grid.runs[k].ground)) {
      hazards.push_back(k);
    }
  }
  // Each region's root is its first run: the union keeps the lower root.
  std::vector<std::size_t> root(hazards.size());
  for (std::size_t k = 0; k < root.size(); ++k) {
    root[k] = k;
  }
  const auto find = [&root](std::size_t k) {
    while (root[k] != k) {
      root[k] = root[root[k]];
      k = root[k];
    }
    return k;
  };
  const auto join = [&](std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) {
      root[std::max(a, b)] = std::min(a, b);
    }
  };
  // Runs of the row above [above, row_start) and of this row [row_start, k).
  std::size_t above = 0;
  std::size_t row_start = 0;
  for (std::size_t k = 0; k < hazards.size();) {
    const std::size_t row = grid.runs[hazards[k]].row;
    std::size_t row_end = k;
    while (row_end < hazards.size() && grid.runs[hazards[row_end]].row == row) {
      ++row_end;
    }
    const bool touches = row_start < k && grid.runs[hazards[row_start]].row + 1 == row;
    if (touches) {
      above = row_start;
      std::size_t i = above;
      std::size_t j = k;
      while (i < k && j < row_end) {
        const CellRun& up = grid.runs[hazards[i]];
        const CellRun& down = grid.runs[hazards[j]];
        if (up.first <= down.last && down.first <= up.last && up.ground == down.ground) {
          join(i, j);
        }
        if (up.last < down.last) {
          ++i;
        } else {
          ++j;
        }
      }
    }
    row_start = k;
    k = row_end;
  }
  std::vector<std::size_t> cells(hazards.size(), 0);
  for (std::size_t k = 0; k < hazards.size(); ++k) {
    const CellRun& run = grid.runs[hazards[k]];
    cells[find(k)] += run.last - run.first + 1;
  }

  std::size_t specks = 0;
  Vector first_speck;
  for (std::size_t k = 0; k < hazards.size(); ++k) {
    if (find(k) != k) {
      continue;
    }
    const CellRun& start = grid.runs[hazards[k]];
    const float area = static_cast<float>(cells[k]) * cell_area;
    const Vector corner{static_cast<float>(start.first) * grid_cell, static_cast<float>(start.row) * grid_cell};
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
    out.push_back({fmt::format("{} hazard specks smaller than {} tiles², first at {}", specks, plain(speck_area),
                               point_text(first_speck)),
                   first_speck, Rule::HazardsArePuddles});
  }
}

// `Centerline::frame_at` for route distances that mostly grow: the segment is found from the one
// of the distance before instead of from the start, and its direction is kept.
class RouteWalk {
 public:
  explicit RouteWalk(const Centerline& line) : line_(line) {}

  std::optional<Centerline::Frame> frame_at(float distance) {
    const auto& lengths = line_.lengths;
    if (lengths.size() < 2 || line_.points.empty()) {
      return std::nullopt;
    }
    const float total = line_.total_length();
    if (!(total > 0.0f)) {
      return std::nullopt;
    }
    float w = distance;
    if (line_.closed) {
      w = wrap(distance, total);
    } else if (!(distance >= 0.0f && distance <= total)) {
      return std::nullopt;
    }
    std::size_t i = 0;
    if (!std::isfinite(total) || !(w >= lengths[0])) {
      i = line_.segment_at(w);  // what the walk below cannot follow
    } else {
      // The lengths never decrease: the segment is the last one starting at or before w.
      if (w < walked_) {
        segment_ = 0;
      }
      walked_ = w;
      const std::size_t last = lengths.size() - 2;
      while (segment_ < last && lengths[segment_ + 1] <= w) {
        ++segment_;
      }
      i = segment_;
    }
    if (!has_direction_ || direction_of_ != i) {
      has_direction_ = true;
      direction_of_ = i;
      direction_ = line_.direction(i);
    }
    return Centerline::Frame{line_.points[i % line_.points.size()] + direction_ * (w - lengths[i]), direction_};
  }

 private:
  const Centerline& line_;
  std::size_t segment_ = 0;
  float walked_ = 0.0f;
  bool has_direction_ = false;
  std::size_t direction_of_ = 0;
  Vector direction_;
};

template <class Probe>
void check_shortcuts(const Track& track, Probe& lanes, const Centerline& line, std::vector<Violation>& out) {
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
        // A lane of 10 px or more cannot be the narrowest place that is reported.
        const auto lane = lanes.narrower_than_passable(shortcut.from + d * t, across);
        if (lane && *lane < narrowest) {
          narrowest = *lane;
        }
      }
    }
    const float x = wrap(line.route_position(shortcut.to) - line.route_position(shortcut.from), total);
    const float skipped = x < total - x ? x : total - x;
    if (narrowest < narrowest_passable) {
      out.push_back({fmt::format("shortcut {} narrows to {}px, a car cannot pass", k, fixed(narrowest, 1)),
                     shortcut.from, Rule::ShortcutsWorthTaking});
    }
    if (length >= 0.8f * skipped) {
      out.push_back(
          {fmt::format("shortcut {} is {}px and skips only {}px of track", k, fixed(length, 0), fixed(skipped, 0)),
           shortcut.from, Rule::ShortcutsWorthTaking});
    }
  }
}

template <class Probe>
void check_road_passable(Probe& lanes, const Centerline& line, std::vector<Violation>& out) {
  const float total = line.total_length();
  if (!(total > 0.0f) || !std::isfinite(total)) {
    return;
  }
  std::optional<std::pair<Vector, float>> narrowest;
  RouteWalk walk(line);
  for (std::size_t step = 0;; ++step) {
    const float t = static_cast<float>(step) * 8.0f;
    if (!(t < total)) {
      break;
    }
    const auto frame = walk.frame_at(t);
    if (!frame) {
      break;
    }
    const auto lane = lanes.narrower_than_passable(frame->point, right_of(frame->direction));
    if (lane && (!narrowest || *lane < narrowest->second)) {
      narrowest = {frame->point, *lane};
    }
  }
  if (narrowest) {
    out.push_back({fmt::format("obstacles, hazards and walls leave only {}px for the car center at {}",
                               fixed(narrowest->second, 1), point_text(narrowest->first)),
                   narrowest->first, Rule::RoadPassable});
  }
}

}  // namespace

Centerline::Centerline(const Track& track) : points(track.centerline), lengths{0.0f}, closed(track.closed) {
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
    count = static_cast<std::size_t>(
        std::count_if(lengths.begin(), lengths.end(), [distance](float l) { return l <= distance; }));
  } else if (!std::isnan(distance)) {
    count = static_cast<std::size_t>(std::upper_bound(lengths.begin(), lengths.end(), distance) - lengths.begin());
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
  const auto ground_at = [&track](Vector p) { return track.ground_at(p); };
  const EveryObstacle every{track};
  LaneProbe lanes(track, ground_at, every);
  return lanes.width(point, across);
}

void boosts_clear(const Track& track, std::vector<Violation>& out) {
  constexpr float turn = 2.0f * pi;
  for (std::size_t k = 0; k < track.boosts.size(); ++k) {
    const Boost& pad = track.boosts[k];
    for (const Obstacle& obstacle : track.obstacles) {
      const float clearance = obstacle.surface_distance(pad.position);
      if (clearance < pad.radius) {
        out.push_back(
            {fmt::format("obstacle at {} reaches {}px from the center of boost {} at {} "
                         "(radius {})",
                         point_text(obstacle.a), fixed(clearance, 1), k, point_text(pad.position), plain(pad.radius)),
             pad.position, Rule::BoostsClear});
      }
    }
    bool overlaps = false;
    for (const float fraction : {0.0f, 0.5f, 1.0f}) {
      for (int i = 0; i < 16 && !overlaps; ++i) {
        const auto [sin, cos] = numbrik::sin_cos(static_cast<float>(i) * turn / 16.0f);
        const Vector sample = pad.position + Vector{cos, sin} * pad.radius * fraction;
        if (is_hazard(track.ground_at(sample))) {
          out.push_back({fmt::format("boost {} at {} overlaps lava or mud at {}", k, point_text(pad.position),
                                     point_text(sample)),
                         pad.position, Rule::BoostsClear});
          overlaps = true;
        }
      }
    }
  }
}

void hazards_are_puddles(const Track& track, std::vector<Violation>& out) {
  check_hazard_regions(classify_cells(track, GroundLookup(track), {GroundType::Mud, GroundType::Lava}), out);
}

void line_clear_of_round_obstacles(const Track& track, const Centerline& line, std::vector<Violation>& out) {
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
  // Only an obstacle that the point comes within 7 px of can have its smallest clearance below 7,
  // where it matters; at the other points its clearance is larger than that, and they are not
  // looked at.
  std::vector<std::size_t> slot(track.obstacles.size(), round.size());
  for (std::size_t k = 0; k < round.size(); ++k) {
    slot[round[k].index] = k;
  }
  const ObstacleGrid grid(track.obstacles, [](const Obstacle& o) -> std::optional<float> {
    if (o.kind == ObstacleKind::Barrier) {
      return std::nullopt;
    }
    return o.radius + keep_off;
  });
  std::vector<std::uint32_t> near;
  RouteWalk walk(line);
  for (std::size_t step = 0;; ++step) {
    const float t = static_cast<float>(step) * 4.0f;
    if (!(t <= total)) {
      break;
    }
    const auto frame = walk.frame_at(t);
    if (!frame) {
      break;
    }
    grid.gather(frame->point, frame->point, near);
    for (const std::uint32_t i : near) {
      Closest& c = round[slot[i]];
      const float clearance = track.obstacles[i].surface_distance(frame->point);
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
                                 fixed(c.clearance, 1), c.index, point_text(o.a), plain(o.radius), point_text(c.at)),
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
  const CellGrid grid = classify_cells(track, ground_at, {GroundType::SpeedFloor, GroundType::Mud, GroundType::Lava});
  check_speed_floors(line, grid, out);
  check_hazard_regions(grid, out);
  const ObstacleGrid obstacles = lane_obstacles(track);
  const FiledObstacles filed{obstacles};
  LaneProbe lanes(track, ground_at, filed);
  check_shortcuts(track, lanes, line, out);
  check_road_passable(lanes, line, out);
  line_clear_of_round_obstacles(track, line, out);
  return out;
}

}  // namespace rallox_logic::rules
