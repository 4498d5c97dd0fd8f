#pragma once

// The local seats: up to four people at one computer, each on one device. Seat i drives race
// player i in every local race and owns the i-th split-screen view.

#include "seats/gamepads.hpp"
#include "seats/held_keys.hpp"
#include "seats/player.hpp"
#include "sound/port.hpp"

#include "seatplan/seats.hpp"

#include <cstddef>
#include <optional>

namespace rallox::game {

using SeatLobby = seatplan::seats::Lobby<player::InputSource, player::Player>;
using SeatSlot = SeatLobby::SlotType;

inline constexpr std::size_t max_local_seats = 4;

// No seats; all ready needs one seat and one human; no computer seats (the race's computer
// drivers are a race option of their own).
SeatLobby new_seat_lobby();

// The seats and the devices they play with: the lobby, the keys held down and the gamepads.
struct Seats {
  SeatLobby lobby = new_seat_lobby();  // the local seats, humans first in race order
  HeldKeys held_keys;
  std::optional<Gamepads> gamepads;  // absent when the service did not start

  const Gamepads* pads() const { return gamepads ? &*gamepads : nullptr; }
};

// Presses Join for the device; a new seat plays the two join tones.
void try_join(SeatLobby& lobby, player::InputSource source, std::optional<SoundPort>& sounds);

// A test drive is driven from seat 0, so the commanding device takes it: its own seat swaps
// places with seat 0, or it joins without the join tones (a fourth seat is dropped to make room)
// and moves in front of the others.
void take_seat_zero(SeatLobby& lobby, player::InputSource source);

}  // namespace rallox::game
