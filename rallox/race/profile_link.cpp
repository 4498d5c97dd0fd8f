/*
 * Files a finished race with the profile in a fixed order: the outcome is recorded first, then the
 * resulting rewards feed the toasts and the achievement reports, and the save comes last so that
 * it includes them.
 */
#include "race/profile_link.hpp"

#include "rallox_profile/portal.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace rallox::game::profile_link {

void save_profile(const rallox_profile::Profile& profile) {
  if (auto saved = profile.save(); !saved) {
    fmt::print(stderr, "Failed to save profile: {}\n", saved.error().message());
  }
}

bool finish_race(rallox_profile::Profile& profile, rallox_profile::Toasts& toasts,
                 const rallox_profile::RaceTracker& tracker, const rallox_logic::RaceState& race,
                 rallox_profile::ModeKind mode, std::span<const rallox_profile::Human> humans,
                 const RaceRecords& records) {
  // Without a course slot the flag is false, so the 0 is only a filler index.
  const rallox_profile::RaceOutcome outcome =
      tracker.outcome(race, mode, humans, records.apply && records.slot.has_value(), records.slot.value_or(0));
  const rallox_profile::Rewards rewards = profile.record_race(outcome);
  rewards.push_toasts(toasts);
  for (const rallox_profile::Achievement& achievement : rewards.achievements) {
    rallox_profile::portal::unlock(achievement.id);
  }
  save_profile(profile);
  // Reflects the profile in memory, even when the save failed.
  return rewards.new_record;
}

}  // namespace rallox::game::profile_link
