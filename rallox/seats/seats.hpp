#pragma once

// The local seats: up to four people at one computer, each on one device. Seat i drives race
// player i in every local race and owns the i-th split-screen view.

#include "seats/player.hpp"

#include "seatplan/seats.hpp"

#include <cstddef>

namespace rallox::game {

class Game;

using SeatLobby = seatplan::seats::Lobby<player::InputSource, player::Player>;
using SeatSlot = SeatLobby::SlotType;

inline constexpr std::size_t max_local_seats = 4;

// No seats; all ready needs one seat and one human; no computer seats (the race's computer
// drivers are a race option of their own).
SeatLobby new_seat_lobby();

// Presses Join for the device; a new seat plays the two join tones.
void try_join(Game& game, player::InputSource source);

}  // namespace rallox::game
