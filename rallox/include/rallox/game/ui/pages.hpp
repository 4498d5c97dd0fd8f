#pragma once

// Helpers of the information pages: their static rows and their time texts.

#include <optional>
#include <string>
#include <string_view>

#include "rallox/game/ui/row.hpp"

namespace rallox::game::ui::pages {

// A stored best time as minutes:seconds.milliseconds ("1:23.456"), or "—" when there is none.
std::string best_or_dash(std::optional<float> seconds);

// A label with its value on one line.
Row line(std::string_view label, std::string_view value);
// A line of text across the row.
Row text(std::string_view label);
// The heading of a group of rows.
Row header(std::string_view label);

}  // namespace rallox::game::ui::pages
