#pragma once

// The editing model behind the course editor screen: a plan and a selected segment, and the few
// editing steps the screen's keys and buttons map to. It draws nothing; the screen reads `plan`,
// `outline`, `turning_left_to_close` and `check` on every frame it draws.
//
// Editing steps never fail: one that does not apply (no valid selection, a curve where a straight
// is needed, a ninth item, no item to move) leaves the editor as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/rules.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_logic/track_plan.hpp"

namespace rallox_logic {

inline constexpr std::size_t shape_palette_size = 12;

// Straights of 6, 12, 20 and 30 tiles; left curves of 45° radius 7 and 10, 90° radius 7 and 10;
// the same four curves to the right.
std::array<track_plan::Shape, shape_palette_size> shape_palette();

struct CourseEditor {
  TrackPlan plan;
  // Below the segment count, or 0 when there is no segment.
  std::size_t selected = 0;

  // A closed square of four right turns: straights of 20 tiles and right curves of 90° with
  // radius 10, all of width 4, the first straight selected.
  static CourseEditor starter(std::string_view name);

  // Moves the selection, wrapping around at both ends.
  void select(std::int32_t step);
  // Steps the selected segment through the shape palette. A straight's ground is cleared; a
  // segment that becomes a curve loses its items.
  void cycle_shape(std::int32_t step);
  // Steps through widths 3, 4, 5 and pulls the items' offsets onto the new road.
  void cycle_width(std::int32_t step);
  // Steps a straight through no ground, ice, slippery, speed and water.
  void cycle_ground();
  void cycle_theme();
  // Steps the selected segment's last item through cone, tires, pillar, boost, mud, lava, puddle.
  void cycle_item_kind(std::int32_t step);
  // A copy of the selected segment's shape and width after it, without items; a straight of
  // 12 tiles in an empty plan. The new segment is selected.
  void insert_after();
  void remove();
  // A cone half way along the selected straight, on its centre line.
  void add_item();
  // Moves the selected straight's last item back (towards the segment's start) and across.
  void move_item(std::int32_t back, std::int32_t across);

  // Degrees the course still has to turn to close: 360 for an empty plan, towards +360 when the
  // curves turn right overall and towards -360 when they turn left.
  std::int32_t turning_left_to_close() const;
  // Builds the plan and runs the course rules. The status's track is built as checked, without
  // meshes and decorations: a course to drive or draw is built anew (`test_drive`).
  CourseStatus check() const;

 private:
  track_plan::Segment* selected_segment();
};

struct ItemOutline {
  planar2::Vector position;  // tiles
  ItemKind kind = ItemKind::Cone;
};

struct SegmentOutline {
  // Tiles: the segment's start point, then the end of a straight or the points of an arc.
  std::vector<planar2::Vector> points;
  std::vector<ItemOutline> items;
  float width = 0.0f;
};

// A quick walk of a plan in tiles from (0, 0) facing right, for the editor screen.
struct CourseOutline {
  std::vector<SegmentOutline> segments;
  planar2::Vector start;
  planar2::Vector end;

  // How far in tiles the walk ends from where it began; 0 for a loop that closes exactly.
  float closing_gap() const;
};

CourseOutline outline(const TrackPlan& plan);

// The plan built for a test drive: at most two laps.
std::expected<Track, PlanError> test_drive(const TrackPlan& plan);

}  // namespace rallox_logic
