#include "rallox/game/ui/pages.hpp"

#include <cstdint>

#include <basis/saturate.hpp>
#include <fmt/format.h>

#include "rallox/game/ui/leaderboard.hpp"

namespace rallox::game::ui::pages {

std::string best_or_dash(std::optional<float> seconds) {
  if (!seconds) return "\u2014";
  const float t = *seconds;
  const auto minutes = basis::saturating_cast<std::uint32_t>(t / 60.0f);
  const float within_minute = t - 60.0f * static_cast<float>(minutes);
  const auto whole_seconds = basis::saturating_cast<std::uint32_t>(within_minute);
  const auto millis =
      basis::saturating_cast<std::uint32_t>(1000.0f * (within_minute - static_cast<float>(whole_seconds)));
  return fmt::format("{}:{:02}.{:03}", minutes, whole_seconds, millis);
}

Row line(std::string_view label, std::string_view value) {
  return leaderboard::static_row(label, value, RowStyle::Line{});
}

Row text(std::string_view label) { return leaderboard::static_row(label, "", RowStyle::Text{}); }

Row header(std::string_view label) { return leaderboard::static_row(label, "", RowStyle::Header{}); }

}  // namespace rallox::game::ui::pages
