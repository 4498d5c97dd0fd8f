#pragma once

// The game's side of the course editor: the player's stored courses and the editing session.

#include <rallox_logic/course_editor.hpp>
#include <rallox_logic/track.hpp>
#include <rallox_logic/track_plan.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace rallox::game {

class Game;

// A stored course of the player: its plan (whose name labels it in the menus) and the track built
// from it. Custom course k is course index 12 + k.
struct CustomCourse {
  rallox_logic::TrackPlan plan;
  rallox_logic::Track track;
};

// The editing session while the editor is open.
struct EditorState {
  rallox_logic::CourseEditor editor;
  bool test_drive = false;  // a test drive of this course is running
};

// Back from a test drive to the editor: the race is dropped, the engines stop and the menu music
// plays again. The race session stays until the next race replaces it.
void finish_test_drive(Game& game);

// Every stored course that reads, parses and builds, in the order of their sorted slugs. A course
// that fails is skipped with one line on standard error and stays on disk untouched.
std::vector<CustomCourse> load_custom_courses();

}  // namespace rallox::game
