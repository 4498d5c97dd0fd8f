#pragma once

// Where a finished local race meets the profile: the hand-over of its outcome, and saving the
// profile.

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
