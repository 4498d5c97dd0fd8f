#pragma once

// The leaderboard page's filter.

#include <cstdint>
#include <span>
#include <string_view>

#include "rallox_protocol/records.hpp"

#include "menu/row.hpp"

namespace rallox::game::ui::leaderboard {

// The part of the filter that a filter row steps.
enum class BoardField : std::uint8_t { Course = 0, Car = 1, Direction = 2, TimeKind = 3 };

// A row that does nothing when confirmed.
Row static_row(std::string_view label, std::string_view value, RowStyle style);

// The filter with one part stepped: the course and the car wrap around their 12 and 6 values;
// the direction and the time kind flip whatever delta is.
rallox_protocol::LeaderboardKey step_board(rallox_protocol::LeaderboardKey filter, BoardField field, int delta);

}  // namespace rallox::game::ui::leaderboard
