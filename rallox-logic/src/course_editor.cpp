/*
 * Edits a course plan one segment at a time and turns it into a checked track, an outline of
 * points or a shortened test drive. The segment edits go through selected_segment() and do nothing
 * when it returns null; the item edits then act on the last item of that segment. Edits only
 * change the plan: whether it builds and obeys the rules is decided in check(). outline() works
 * straight from the plan, so it also covers plans that would not build.
 */
#include "rallox_logic/course_editor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "basis/saturate.hpp"
#include "numbrik/float_functions.hpp"
#include "plane_math.hpp"

namespace rallox_logic {

using planar2::Vector;
using track_plan::Curve;
using PlanSegment = track_plan::Segment;
using track_plan::Straight;

namespace {

constexpr std::array<ItemKind, 7> item_cycle{ItemKind::Cone, ItemKind::Tires, ItemKind::Pillar, ItemKind::Boost,
                                             ItemKind::Mud,  ItemKind::Lava,  ItemKind::Puddle};

// (index + step) mod count, into 0 ... count - 1. Worked out in 64 bits so that no step overflows.
std::size_t step_index(std::size_t index, std::int32_t step, std::size_t count) {
  // The Euclidean remainder keeps backward steps in range: index 0, step -1 and count 7 give 6.
  // The count must not be zero, which is why select() returns early on an empty plan.
  const auto wrapped =
      basis::rem_euclid<std::int64_t>(static_cast<std::int64_t>(index) + step, static_cast<std::int64_t>(count));
  return static_cast<std::size_t>(wrapped);
}

// The offset bound of a road of this width: the items stay one half tile inside its edges.
std::int64_t offset_limit(std::uint8_t width) { return 2 * std::int64_t{width} - 1; }

std::int8_t clamp_offset(std::int64_t offset, std::uint8_t width) {
  // Offsets are in half tiles: width 4 gives a limit of 7, which is 3.5 tiles either side of the
  // centre line.
  const std::int64_t m = offset_limit(width);
  // Widths above 64 would allow offsets beyond the item's range; the range wins.
  const std::int64_t clamped = std::clamp<std::int64_t>(std::clamp(offset, -m, m), -128, 127);
  return static_cast<std::int8_t>(clamped);
}

}  // namespace

// The order here is the order in which cycle_shape() steps, wrapping from the last right curve to
// the shortest straight.
std::array<track_plan::Shape, shape_palette_size> shape_palette() {
  using track_plan::Side;
  return {
      Straight{6, std::nullopt}, Straight{12, std::nullopt}, Straight{20, std::nullopt}, Straight{30, std::nullopt},
      Curve{Side::Left, 45, 7},  Curve{Side::Left, 45, 10},  Curve{Side::Left, 90, 7},   Curve{Side::Left, 90, 10},
      Curve{Side::Right, 45, 7}, Curve{Side::Right, 45, 10}, Curve{Side::Right, 90, 7},  Curve{Side::Right, 90, 10},
  };
}

CourseEditor CourseEditor::starter(std::string_view name) {
  CourseEditor editor{TrackPlan(name), 0};
  // Four right turns of 90 degrees add up to 360, and the equal straights cancel in pairs, so the
  // loop closes.
  for (int i = 0; i < 4; ++i) {
    editor.plan.segments.push_back({Straight{20, std::nullopt}, 4, {}});
    editor.plan.segments.push_back({Curve{Side::Right, 90, 10}, 4, {}});
  }
  return editor;
}

// The pointer goes into plan.segments, so inserting or erasing a segment invalidates it.
track_plan::Segment* CourseEditor::selected_segment() {
  return selected < plan.segments.size() ? &plan.segments[selected] : nullptr;
}

void CourseEditor::select(std::int32_t step) {
  if (plan.segments.empty()) {
    return;
  }
  selected = step_index(selected, step, plan.segments.size());
}

void CourseEditor::cycle_shape(std::int32_t step) {
  PlanSegment* segment = selected_segment();
  if (!segment) {
    return;
  }
  const auto palette = shape_palette();
  std::size_t index = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const auto* straight = std::get_if<Straight>(&segment->shape);
    const auto* entry_straight = std::get_if<Straight>(&palette[i]);
    // Straights are compared by length alone, because palette entries have no ground: an icy
    // straight of 12 still matches entry 1. A shape that matches nothing counts as entry 0.
    const bool same =
        straight ? entry_straight && entry_straight->length == straight->length : palette[i] == segment->shape;
    if (same) {
      index = i;
      break;
    }
  }
  // Taking the palette entry whole also drops any ground the straight had.
  segment->shape = palette[step_index(index, step, palette.size())];
  // Items belong to straights only; add_item() refuses curves too.
  if (std::holds_alternative<Curve>(segment->shape)) {
    segment->items.clear();
  }
}

void CourseEditor::cycle_width(std::int32_t step) {
  PlanSegment* segment = selected_segment();
  if (!segment) {
    return;
  }
  // These are positions in track_plan::widths, with any width other than 4 or 5 counted as 0, so
  // the mapping has to follow that table.
  const std::size_t index = segment->width == 5 ? 2 : (segment->width == 4 ? 1 : 0);
  segment->width = track_plan::widths[step_index(index, step, track_plan::widths.size())];
  // A narrower road pulls items inwards: offset 7 at width 4 becomes 5 at width 3. Widening again
  // does not restore it.
  for (track_plan::Item& item : segment->items) {
    item.offset = clamp_offset(item.offset, segment->width);
  }
}

void CourseEditor::cycle_ground() {
  PlanSegment* segment = selected_segment();
  if (!segment) {
    return;
  }
  // Steps from no ground to Ice, on through the enum values to Water, then back to none. This
  // relies on the values from Ice to Water being consecutive.
  if (auto* straight = std::get_if<Straight>(&segment->shape)) {
    if (!straight->ground) {
      straight->ground = SectionGround::Ice;
    } else if (*straight->ground == SectionGround::Water) {
      straight->ground.reset();
    } else {
      straight->ground = static_cast<SectionGround>(static_cast<std::uint8_t>(*straight->ground) + 1);
    }
  }
}

void CourseEditor::cycle_theme() {
  // Testing with >= also brings a theme beyond the last one back to 0.
  plan.theme = plan.theme >= track_plan::theme_count - 1 ? 0 : static_cast<std::uint8_t>(plan.theme + 1);
}

void CourseEditor::cycle_item_kind(std::int32_t step) {
  PlanSegment* segment = selected_segment();
  if (!segment || segment->items.empty()) {
    return;
  }
  track_plan::Item& item = segment->items.back();
  const auto position =
      static_cast<std::size_t>(std::find(item_cycle.begin(), item_cycle.end(), item.kind) - item_cycle.begin());
  // A kind outside the cycle counts as its first entry.
  const std::size_t index = position < item_cycle.size() ? position : 0;
  item.kind = item_cycle[step_index(index, step, item_cycle.size())];
}

void CourseEditor::insert_after() {
  if (plan.segments.empty()) {
    plan.segments.push_back({Straight{12, std::nullopt}, 4, {}});
    selected = 0;
    return;
  }
  const PlanSegment* segment = selected_segment();
  if (!segment) {
    return;
  }
  // Copied before the insert, which may move the segments and leave the pointer dangling. The
  // items are not copied.
  PlanSegment copy{segment->shape, segment->width, {}};
  plan.segments.insert(plan.segments.begin() + static_cast<std::ptrdiff_t>(selected + 1), std::move(copy));
  ++selected;
}

void CourseEditor::remove() {
  if (selected_segment()) {
    plan.segments.erase(plan.segments.begin() + static_cast<std::ptrdiff_t>(selected));
  }
  // The index now names the segment that followed; after removing the last of five, it falls from
  // 4 to 3.
  selected = plan.segments.empty() ? 0 : std::min(selected, plan.segments.size() - 1);
}

void CourseEditor::add_item() {
  PlanSegment* segment = selected_segment();
  if (!segment) {
    return;
  }
  const auto* straight = std::get_if<Straight>(&segment->shape);
  if (!straight || segment->items.size() >= track_plan::items_per_segment) {
    return;
  }
  segment->items.push_back({ItemKind::Cone, static_cast<std::uint8_t>(straight->length / 2), 0});
}

void CourseEditor::move_item(std::int32_t back, std::int32_t across) {
  PlanSegment* segment = selected_segment();
  if (!segment || segment->items.empty()) {
    return;
  }
  const auto* straight = std::get_if<Straight>(&segment->shape);
  if (!straight) {
    return;
  }
  track_plan::Item& item = segment->items.back();
  // Distance counts back from the segment's end, so a positive `back` moves the item forwards. 64
  // bits keep the subtraction from overflowing before the clamp.
  const std::int64_t distance = std::int64_t{item.distance} - back;
  item.distance = static_cast<std::uint8_t>(std::clamp<std::int64_t>(distance, 0, straight->length));
  item.offset = clamp_offset(std::int64_t{item.offset} + across, segment->width);
}

std::int32_t CourseEditor::turning_left_to_close() const {
  if (plan.segments.empty()) {
    return 360;
  }
  // The sign follows the turning so far: 270 leaves 90, -270 leaves -90, and 450 gives -90, a turn
  // back.
  const std::int64_t sum = plan.turning();
  const std::int64_t left = sum >= 0 ? 360 - sum : -360 - sum;
  return static_cast<std::int32_t>(left);
}

CourseStatus CourseEditor::check() const {
  auto track = plan.build(TrackDetail::Checked);
  if (!track) {
    return rules::BuildFailed{std::move(track.error())};
  }
  std::vector<Violation> violations = rules::validate(*track);
  if (violations.empty()) {
    return rules::Ready{std::move(*track)};
  }
  return rules::Invalid{std::move(*track), std::move(violations)};
}

CourseOutline outline(const TrackPlan& plan) {
  CourseOutline result;
  Vector current{0.0f, 0.0f};
  float heading = 0.0f;
  result.segments.reserve(plan.segments.size());
  for (const PlanSegment& segment : plan.segments) {
    SegmentOutline piece;
    piece.points.push_back(current);
    if (const auto* straight = std::get_if<Straight>(&segment.shape)) {
      current = current + unit(heading) * static_cast<float>(straight->length);
      piece.points.push_back(current);
    } else if (const auto* curve = std::get_if<Curve>(&segment.shape)) {
      const auto angle = static_cast<float>(curve->angle);
      const auto radius = static_cast<float>(curve->radius);
      const bool right = curve->side == Side::Right;
      const float turn = (right ? angle : -angle) * degrees_to_radians;
      // One step per started 15 degrees, at least two: 45 degrees gives 3 and 90 gives 6.
      const int steps = std::max(2, basis::saturating_cast<int>(std::ceil(angle / 15.0f)));
      const float side = right ? heading + pi / 2.0f : heading - pi / 2.0f;
      const Vector centre = current + unit(side) * radius;
      for (int i = 1; i <= steps; ++i) {
        // side + pi points from the centre back to the start of the arc. Each point is worked out
        // from the centre, so rounding does not build up along the curve.
        current = centre + unit(side + pi + static_cast<float>(i) * turn / static_cast<float>(steps)) * radius;
        piece.points.push_back(current);
      }
      heading += turn;
    }
    // Position and heading are already those of the segment's end, from which item distances are
    // measured.
    for (const track_plan::Item& item : segment.items) {
      const Vector position = current - unit(heading) * static_cast<float>(item.distance) +
                              unit(heading + pi / 2.0f) * (static_cast<float>(item.offset) / 2.0f);
      piece.items.push_back({position, item.kind});
    }
    piece.width = static_cast<float>(segment.width);
    result.segments.push_back(std::move(piece));
  }
  result.start = {0.0f, 0.0f};
  result.end = current;
  return result;
}

// Compares positions only, so a gap of zero says nothing about the headings meeting.
float CourseOutline::closing_gap() const { return planar2::length(end - start); }

std::expected<Track, PlanError> test_drive(const TrackPlan& plan) {
  auto track = plan.build();
  // Caps the laps at two; a one-lap course stays as it is, and a build error is passed on.
  if (track && track->laps > 2) {
    track->laps = 2;
  }
  return track;
}

}  // namespace rallox_logic
