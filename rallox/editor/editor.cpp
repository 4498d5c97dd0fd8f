// The course editor in the game:
//   editor_key_command (the key table) → editor_command:
//     edits      → EditorState::apply → navigate tone
//     Save       → save_course → courses::save → confirm or back tone; saved: the stored courses
//                  are read again (by the game)
//     TestDrive  → status() builds? → save_course → test drive marked → the game seats the
//                  commanding device and starts the race
//     Leave      → the game drops the editor and shows the main menu
//   The racing update, and leaving through the pause page, end a test drive (app/actions.cpp).

#include "editor/editor.hpp"

#include "texts/texts.hpp"

#include "rallox_profile/courses.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <variant>

namespace rallox::game {
namespace {

namespace courses = rallox_profile::courses;
using Kind = EditorCommand::Kind;
using player::InputSource;
using rallox_logic::CourseEditor;

struct EditorKey {
  std::string_view code;
  EditorCommand plain;
  EditorCommand shifted;
};

// With Shift the arrows move the selected segment's last item instead of the selection and
// shape; Shift also turns a few commands around.
constexpr std::array<EditorKey, 17> editor_keys{{
    {"ArrowUp", {Kind::Select, -1}, {Kind::MoveItem, 1, 0}},
    {"ArrowDown", {Kind::Select, 1}, {Kind::MoveItem, -1, 0}},
    {"ArrowLeft", {Kind::CycleShape, -1}, {Kind::MoveItem, 0, -1}},
    {"ArrowRight", {Kind::CycleShape, 1}, {Kind::MoveItem, 0, 1}},
    {"Enter", {Kind::InsertAfter}, {Kind::InsertAfter}},
    {"NumpadEnter", {Kind::InsertAfter}, {Kind::InsertAfter}},
    {"Delete", {Kind::Remove}, {Kind::Remove}},
    {"KeyF", {Kind::Flip}, {Kind::Flip}},
    {"KeyW", {Kind::CycleWidth, 1}, {Kind::CycleWidth, -1}},
    {"KeyG", {Kind::CycleGround}, {Kind::CycleGround}},
    {"KeyI", {Kind::AddItem}, {Kind::CycleItemKind}},
    {"KeyK", {Kind::CycleItemKind}, {Kind::CycleItemKind}},
    {"Backspace", {Kind::RemoveItem}, {Kind::RemoveItem}},
    {"KeyB", {Kind::CycleTheme}, {Kind::CycleTheme}},
    {"KeyS", {Kind::Save}, {Kind::Save}},
    {"KeyT", {Kind::TestDrive}, {Kind::TestDrive}},
    {"Escape", {Kind::Leave}, {Kind::Leave}},
}};

rallox_logic::track_plan::Segment* selected_segment(CourseEditor& editor) {
  return editor.selected < editor.plan.segments.size() ? &editor.plan.segments[editor.selected] : nullptr;
}

void flip_selected_curve(CourseEditor& editor) {
  using rallox_logic::Side;
  auto* segment = selected_segment(editor);
  if (!segment) return;
  if (auto* curve = std::get_if<rallox_logic::track_plan::Curve>(&segment->shape)) {
    curve->side = curve->side == Side::Left ? Side::Right : Side::Left;
  }
}

void remove_last_item(CourseEditor& editor) {
  auto* segment = selected_segment(editor);
  if (segment && !segment->items.empty()) segment->items.pop_back();
}

EditorOutcome start_test_drive(std::optional<EditorState>& editor, InputSource driver,
                               std::optional<SoundPort>& sounds) {
  if (!editor) return {};
  // The screen shows why a course that does not build cannot be driven.
  if (std::holds_alternative<rallox_logic::rules::BuildFailed>(editor->status())) {
    play(sounds, Cue::Back);
    return {};
  }
  const bool saved = save_course(*editor, sounds);
  editor->test_drive = true;
  return {saved, EditorOutcome::Next::TestDrive, driver};
}

// The bounds of one axis over the values that are numbers; -1 to 1 when there are none.
struct AxisBounds {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();

  void take(float value) {
    if (std::isnan(value)) return;
    min = std::min(min, value);
    max = std::max(max, value);
  }
  bool empty() const { return min > max; }
  float low() const { return empty() ? -1.0f : min; }
  float high() const { return empty() ? 1.0f : max; }
  float size() const { return std::max(high() - low(), 1.0f); }
  // Worked out in double precision, so that a large box keeps its exact midpoint.
  float middle() const { return static_cast<float>((double{low()} + double{high()}) / 2.0); }
};

constexpr float map_fit_width = 740.0f;
constexpr float map_fit_height = 480.0f;

}  // namespace

std::optional<EditorCommand> editor_key_command(std::string_view code, bool shift) {
  for (const EditorKey& key : editor_keys) {
    if (key.code == code) return shift ? key.shifted : key.plain;
  }
  return std::nullopt;
}

bool shift_held(const HeldKeys& held) { return held.held("ShiftLeft") || held.held("ShiftRight"); }

EditorState::EditorState(std::string_view name, std::string slug)
    : editor(CourseEditor::starter(name)), slug(std::move(slug)) {}

void EditorState::apply(const EditorCommand& command) {
  switch (command.kind) {
    case Kind::Select:
      editor.select(command.a);
      break;
    case Kind::CycleShape:
      editor.cycle_shape(command.a);
      break;
    case Kind::InsertAfter:
      editor.insert_after();
      break;
    case Kind::Remove:
      editor.remove();
      break;
    case Kind::Flip:
      flip_selected_curve(editor);
      break;
    case Kind::CycleWidth:
      editor.cycle_width(command.a);
      break;
    case Kind::CycleGround:
      editor.cycle_ground();
      break;
    case Kind::AddItem:
      editor.add_item();
      break;
    case Kind::CycleItemKind:
      editor.cycle_item_kind(1);
      break;
    case Kind::MoveItem:
      editor.move_item(command.a, command.b);
      break;
    case Kind::RemoveItem:
      remove_last_item(editor);
      break;
    case Kind::CycleTheme:
      editor.cycle_theme();
      break;
    case Kind::Save:
    case Kind::TestDrive:
    case Kind::Leave:
      return;
  }
  message = Message::None;
}

const rallox_logic::CourseStatus& EditorState::status() const {
  if (!checked_ || checked_->plan != editor.plan) checked_.emplace(Checked{editor.plan, editor.check()});
  return checked_->status;
}

void open_editor(std::optional<EditorState>& editor, const Texts& texts) {
  const std::string_view name = texts[text::new_course];
  editor.emplace(name, free_slug(name, courses::list()));
}

EditorOutcome editor_command(std::optional<EditorState>& editor, const EditorCommand& command, InputSource source,
                             std::optional<SoundPort>& sounds) {
  switch (command.kind) {
    case Kind::Save:
      return {editor && save_course(*editor, sounds)};
    case Kind::TestDrive:
      return start_test_drive(editor, source.is_keyboard() ? InputSource::arrows() : source, sounds);
    case Kind::Leave:
      return {false, EditorOutcome::Next::Leave};
    default:
      break;
  }
  if (!editor) return {};
  editor->apply(command);
  play(sounds, Cue::Navigate);
  return {};
}

bool save_course(EditorState& state, std::optional<SoundPort>& sounds) {
  const auto saved = courses::save(state.slug, state.editor.plan.to_text());
  if (!saved) {
    fmt::print(stderr, "Error: saving course `{}`: {}\n", state.slug, saved.error().message);
    state.message = EditorState::Message::SaveFailed;
    play(sounds, Cue::Back);
    return false;
  }
  state.message = EditorState::Message::Saved;
  play(sounds, Cue::Confirm);
  return true;
}

std::string free_slug(std::string_view name, std::span<const std::string> taken) {
  const std::string slug = courses::slug(name);
  const auto is_taken = [taken](std::string_view candidate) {
    return std::find(taken.begin(), taken.end(), candidate) != taken.end();
  };
  if (!is_taken(slug)) return slug;
  // The slug itself is one of the taken ones, so at most taken.size() - 1 of the candidates 2 to
  // taken.size() + 1 are: the loop ends by then.
  for (std::size_t n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", slug, n);
    if (!is_taken(candidate)) return candidate;
  }
}

planar2::Vector MapTransform::map(planar2::Vector point) const {
  return {(point.x - center.x) * scale + x + width / 2.0f, (point.y - center.y) * scale + y + height / 2.0f};
}

MapTransform map_transform(const rallox_logic::CourseOutline& outline) {
  AxisBounds across, down;
  for (const rallox_logic::SegmentOutline& segment : outline.segments) {
    for (const planar2::Vector& point : segment.points) {
      across.take(point.x);
      down.take(point.y);
    }
  }
  MapTransform transform;
  transform.center = {across.middle(), down.middle()};
  transform.scale = std::min(map_fit_width / across.size(), map_fit_height / down.size());
  return transform;
}

}  // namespace rallox::game
