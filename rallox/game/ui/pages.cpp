/*
 * Builds the information pages' static rows, which differ in style; text and header rows carry an
 * empty value.
 */
#include "rallox/game/ui/pages.hpp"

#include "rallox/game/race_queries.hpp"
#include "rallox/game/ui/leaderboard.hpp"

namespace rallox::game::ui::pages {

std::string best_or_dash(std::optional<float> seconds) {
  // Only a missing time gives the dash; a stored 0 is still formatted.
  return seconds ? format_time(*seconds) : "\u2014";
}

Row line(std::string_view label, std::string_view value) {
  return leaderboard::static_row(label, value, RowStyle::Line{});
}

Row text(std::string_view label) { return leaderboard::static_row(label, "", RowStyle::Text{}); }

Row header(std::string_view label) { return leaderboard::static_row(label, "", RowStyle::Header{}); }

}  // namespace rallox::game::ui::pages
