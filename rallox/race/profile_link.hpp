#pragma once

// Where a finished local race meets the profile: which course slot a race files its best times,
// ghost and lap references under, and the hand-over of its outcome.

#include "race/courses.hpp"

#include "rallox_logic/simulation.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/race_tracker.hpp"
#include "rallox_profile/toasts.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rallox::game {

// A built-in course's slot: its index, plus 12 when driven in reverse.
constexpr std::uint64_t record_slot(std::size_t course, bool reversed) {
  return course + (reversed ? builtin_course_count : 0);
}

// What a race may store, fixed when it starts: the pause menu can change the options mid-race,
// and a finished race must be filed under the options it was driven with.
struct RaceRecords {
  // Only built-in courses have a slot: custom courses and test drives store nothing, and a slot
  // of theirs would collide with the reversed built-in slots.
  std::optional<std::uint64_t> slot;
  // Best times and ghosts are stored: a built-in course at its own lap count.
  bool apply = false;
};

}  // namespace rallox::game

namespace rallox::game::profile_link {

// Saves the profile; a failure prints one line and the profile stays in memory.
void save_profile(const rallox_profile::Profile& profile);

// Records the race in the profile, shows what it unlocked as toasts, reports new achievements
// and saves the profile (a failure prints one line). Returns whether a best time was stored.
bool finish_race(rallox_profile::Profile& profile, rallox_profile::Toasts& toasts,
                 const rallox_profile::RaceTracker& tracker, const rallox_logic::RaceState& race,
                 rallox_profile::ModeKind mode, std::span<const rallox_profile::Human> humans,
                 const RaceRecords& records);

}  // namespace rallox::game::profile_link
