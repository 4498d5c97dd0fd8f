#pragma once

// What a locked course or car still needs, as the track cards, the course rows and the
// statistics page show it ("Locked: Wins 3/5").
//
// The requirements themselves are the profile's unlock rules (`rallox_profile::course_requirements`
// and `car_requirements`), so the text can never promise another rule than the one that unlocks.

#include "texts/texts.hpp"

#include "rallox_profile/stats.hpp"
#include "rallox_profile/unlocks.hpp"

#include <string>
#include <string_view>

namespace rallox::game {

// The name of a statistic in the table's language ("Races", "Wins", "Cup wins", ...).
std::string_view stat_name(const Texts& texts, rallox_profile::Stat stat);

// "{locked}: {statistic} {current}/{target}", the current count never above the target, so a
// requirement that is already met still reads "5/5"; the unlocked word for a requirement
// without a condition.
std::string requirement_text(const Texts& texts, const rallox_profile::Requirement& requirement,
                             const rallox_profile::Stats& stats);

}  // namespace rallox::game
