/*
 * Steps one part of the leaderboard filter and builds display rows from copies of their texts.
 * step_board changes a copy of the filter and returns it, so the caller has to store the result.
 */
#include "menu/leaderboard.hpp"

#include <string>

#include "rallox_logic/car.hpp"

#include "menu/settings.hpp"

namespace rallox::game::ui::leaderboard {

using rallox_protocol::LeaderboardKey;
using rallox_protocol::TimeKind;

namespace {

constexpr std::size_t board_courses = 12;

// The counts used here, 12 and 6, fit into a byte.
std::uint8_t cycled_byte(std::uint8_t value, std::size_t count, int delta) {
  return static_cast<std::uint8_t>(settings::cycle(value, count, delta));
}

}  // namespace

Row static_row(std::string_view label, std::string_view value, RowStyle style) {
  return {std::string(label), std::string(value), style};
}

LeaderboardKey step_board(LeaderboardKey filter, BoardField field, int delta) {
  switch (field) {
    case BoardField::Course:
      filter.track = cycled_byte(filter.track, board_courses, delta);
      break;
    case BoardField::Car:
      filter.car = cycled_byte(filter.car, rallox_logic::car_variant_count, delta);
      break;
    case BoardField::Direction:
      filter.reversed = !filter.reversed;
      break;
    case BoardField::TimeKind:
      // Goes by the lowest bit, so an even kind becomes BestLap and an odd one RaceTime, even
      // outside the enum.
      filter.kind = (static_cast<std::uint8_t>(filter.kind) & 1u) == 0 ? TimeKind::BestLap : TimeKind::RaceTime;
      break;
  }
  return filter;
}

}  // namespace rallox::game::ui::leaderboard
