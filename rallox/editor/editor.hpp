#pragma once

// The game's side of the course editor: the editing session, the commands that keys and buttons
// make, saving, and how the editor screen fits a course into its map panel.
//
//   key code (+ Shift) ──editor_key_command──▶ EditorCommand ──editor_command──▶ edit, save,
//                                                                                test drive or leave
//
// A test drive and leaving are the game's to carry out: the command says so in its outcome.

#include "seats/held_keys.hpp"
#include "seats/player.hpp"
#include "sound/port.hpp"
#include "texts/texts.hpp"

#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/rules.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_logic/track_plan.hpp"

#include "planar2/vector.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rallox::game {

struct EditorCommand {
  enum class Kind : std::uint32_t {
    Select = 0,      // a: selection step, wrapping
    CycleShape = 1,  // a: step through the shape palette
    InsertAfter = 2,
    Remove = 3,
    Flip = 4,        // a curve turns the other way
    CycleWidth = 5,  // a: step through the widths
    CycleGround = 6,
    AddItem = 7,
    CycleItemKind = 8,
    MoveItem = 9,     // a: step along the segment, b: step across
    RemoveItem = 10,  // the selected segment's last item
    CycleTheme = 11,
    Save = 12,
    TestDrive = 13,
    Leave = 14,
  };

  Kind kind = Kind::Select;
  std::int32_t a = 0;
  std::int32_t b = 0;

  // Kinds 0 to 11 change the course; the others act on the game.
  bool is_edit() const { return kind <= Kind::CycleTheme; }

  friend bool operator==(const EditorCommand&, const EditorCommand&) = default;
};

// The command of an editor key, by its key code, with or without Shift held; none for a key the
// editor does not use.
std::optional<EditorCommand> editor_key_command(std::string_view code, bool shift);

// Left or right Shift is held.
bool shift_held(const HeldKeys& held);

// The editing session while the editor is open.
struct EditorState {
  enum class Message : std::uint8_t { Saved = 0, SaveFailed = 1, None = 2 };

  rallox_logic::CourseEditor editor;
  std::string slug;                 // the file name stem the course is saved under
  Message message = Message::None;  // the last save's result; every edit clears it
  bool test_drive = false;          // a test drive of this course is running

  // The starter course of that name, unsaved.
  EditorState(std::string_view name, std::string slug);

  // Carries out an edit command and clears the save message; other commands change nothing.
  void apply(const EditorCommand& command);

  // The course rules' verdict on the plan. The screen asks every frame, and a check builds the
  // whole course, so the verdict is kept until the plan differs from the one it was worked out
  // for; moving the selection does not count.
  const rallox_logic::CourseStatus& status() const;

 private:
  struct Checked {
    rallox_logic::TrackPlan plan;
    rallox_logic::CourseStatus status;
  };
  mutable std::optional<Checked> checked_;
};

// Opens the editor on a new course named with the interface text "New course", saved under a
// slug that no stored course has yet. Replaces an editor that was open.
void open_editor(std::optional<EditorState>& editor, const Texts& texts);

// What an editor command asks of the rest of the game.
struct EditorOutcome {
  enum class Next : std::uint8_t { Stay = 0, TestDrive = 1, Leave = 2 };

  bool saved = false;  // a course was written: the stored courses are to be read again
  Next next = Next::Stay;
  player::InputSource driver{};  // the device that takes seat 0 for a test drive

  friend bool operator==(const EditorOutcome&, const EditorOutcome&) = default;
};

// One editor command from a device: the keyboard (any keyboard source stands for the arrows
// seat) or a gamepad. Edits, saving and test drives need an open editor; leaving asks to leave
// whether one is open or not. A test drive of a course that builds saves it first and marks the
// editor as test-driving.
EditorOutcome editor_command(std::optional<EditorState>& editor, const EditorCommand& command,
                             player::InputSource source, std::optional<SoundPort>& sounds);

// Writes the edited course to its file: true on success. A failure prints one line and keeps the
// edits.
bool save_course(EditorState& state, std::optional<SoundPort>& sounds);

// The slug of the name, or when that is taken the first of "<slug>-2", "<slug>-3", ... that is
// free.
std::string free_slug(std::string_view name, std::span<const std::string> taken);

// How the editor screen fits a course outline (tiles) into its map panel (layout units): the
// outline's bounding box is scaled to fill a 740 × 480 area centred in the panel, keeping its
// proportions.
struct MapTransform {
  planar2::Vector center;  // of the outline's bounding box, tiles
  float x = 40.0f;         // the panel
  float width = 820.0f;
  float scale = 1.0f;  // layout units per tile
  float y = 90.0f;
  float height = 560.0f;

  planar2::Vector map(planar2::Vector point) const;
};

// An outline without points (or only NaN coordinates on an axis) counts as the box from -1 to 1.
MapTransform map_transform(const rallox_logic::CourseOutline& outline);

}  // namespace rallox::game
