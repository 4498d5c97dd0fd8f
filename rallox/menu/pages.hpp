#pragma once

// The information pages: the leaderboard, the controls, the records, the statistics, the
// achievements and the credits. Their rows are rebuilt on every use from what they show; the menu
// adds the leaderboard's filter entries in front and the Back entry at the end of each page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/row.hpp"
#include "online/online_state.hpp"
#include "texts/texts.hpp"

#include "rallox_logic/lang.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/records.hpp"
#include "rallox_profile/stats.hpp"
#include "rallox_protocol/records.hpp"

namespace rallox::game::ui::pages {

// A stored best time as minutes:seconds.milliseconds ("1:23.456"), or "—" when there is none.
std::string best_or_dash(std::optional<float> seconds);

// A label with its value on one line.
Row line(std::string_view label, std::string_view value);
// A line of text across the row.
Row text(std::string_view label);
// The heading of a group of rows.
Row header(std::string_view label);

// The column heads, the answer to the filter's query (or why there is none) and the note that
// the server takes times on trust.
std::vector<Row> leaderboard_rows(const Texts& texts, const std::optional<online::OnlineState>& board,
                                  const rallox_protocol::LeaderboardKey& filter);
// The keys of both keyboard layouts and the gamepad, and the keys that work everywhere.
std::vector<Row> controls_rows(const Texts& texts);
// The best time of every course both ways, then `record_entries`.
std::vector<Row> records_rows(const Texts& texts, const rallox_profile::Records& records);
// Per car, a heading and every course slot it holds a best time on.
std::vector<Row> record_entries(const Texts& texts, const rallox_profile::Records& records);
// `stat_entries`, then how many courses and cars are unlocked and what each locked one needs.
std::vector<Row> statistics_rows(const Texts& texts, const rallox_profile::Profile& profile);
// The six statistics with their values.
std::vector<Row> stat_entries(const Texts& texts, const rallox_profile::Stats& stats);
// One row per achievement with its progress, in the interface language.
std::vector<Row> achievement_entries(const Texts& texts, rallox_logic::Language language,
                                     const rallox_profile::Profile& profile);
std::vector<Row> credits_rows(const Texts& texts);

}  // namespace rallox::game::ui::pages
