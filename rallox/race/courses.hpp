#pragma once

// The courses a race can be driven on: the twelve built-in courses, their derby arenas and the
// player's stored courses, and the slots their records are filed under.

#include "rallox_logic/track.hpp"
#include "rallox_logic/track_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rallox::game {

inline constexpr std::size_t builtin_course_count = 12;

// A stored course of the player: its plan (whose name labels it in the menus) and the track built
// from it. Custom course k is course index 12 + k.
struct CustomCourse {
  rallox_logic::TrackPlan plan;
  rallox_logic::Track track;
};

// The course lists, generated or loaded at start.
struct Courses {
  std::vector<rallox_logic::Track> tracks;  // the 12 built-in courses, in course order
  std::vector<rallox_logic::Track> arenas;  // the 12 derby arenas, in course order
  std::vector<CustomCourse> custom;         // course indices 12 and up
};

// The number under which a course's best times, ghost and lap reference are stored.
using CourseSlot = std::uint64_t;

// A built-in course's slot: its index, plus 12 when driven in reverse.
constexpr CourseSlot record_slot(std::size_t course, bool reversed) {
  return course + (reversed ? builtin_course_count : 0);
}

// What a race may store, fixed when it starts: the pause menu can change the options mid-race,
// and a finished race must be filed under the options it was driven with.
struct RaceRecords {
  // Only built-in courses have a slot: custom courses and test drives store nothing, and a slot
  // of theirs would collide with the reversed built-in slots.
  std::optional<CourseSlot> slot;
  // Best times and ghosts are stored: a built-in course at its own lap count.
  bool apply = false;
};

// Every stored course that reads, parses and builds, in the order of their sorted slugs. A course
// that fails is skipped with one line on standard error and stays on disk untouched.
std::vector<CustomCourse> load_custom_courses();

}  // namespace rallox::game
