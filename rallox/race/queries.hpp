#pragma once

// Questions about the local race that the menus, the drawing and the update share.

#include "race/state.hpp"
#include "seats/seats.hpp"
#include "texts/texts.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace rallox::game {

// Race player indices in race order; empty without a race. Derby: cars still driving first,
// then by time survived. Race: finished cars by race time, then the others by distance from the
// finish line. Ties keep index order.
std::vector<std::size_t> race_standings(const LocalRace& race);

// The 1-based place of a race player in standings from `race_standings`; 1 when it is not listed.
std::size_t place_in(std::span<const std::size_t> standings, std::size_t player);

// A car's display name: its seat's device, or "Bot n" for computer driver n (from 1).
std::string driver_name(const Texts& texts, const SeatLobby& lobby, std::size_t player);

// "m:ss.mmm"; each part truncated, never rounded. Negative and NaN times show as 0:00.000.
std::string format_time(float seconds);

}  // namespace rallox::game
