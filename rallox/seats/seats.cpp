/*
 * Builds the local seat lobby and brings devices into it, by an ordinary join or straight into
 * seat 0.
 */
#include "seats/seats.hpp"

#include <algorithm>
#include <utility>

namespace rallox::game {

SeatLobby new_seat_lobby() {
  SeatLobby lobby;
  lobby.max_seats = max_local_seats;
  lobby.min_seats = 1;
  lobby.min_humans = 1;
  lobby.allow_bots = false;
  return lobby;
}

void try_join(SeatLobby& lobby, player::InputSource source, std::optional<SoundPort>& sounds) {
  const auto event = lobby.press(source, seatplan::seats::LobbyButton::Join, [] { return player::Player{}; });
  if (event.kind != seatplan::seats::LobbyEvent::Kind::None) play(sounds, Cue::Join);
}

void take_seat_zero(SeatLobby& lobby, player::InputSource source) {
  if (const auto seat = lobby.slot_of(source)) {
    std::swap(lobby.slots[0], lobby.slots[*seat]);
    return;
  }
  // A lobby of four is cut to three first, so the join below finds room.
  if (lobby.slots.size() > max_local_seats - 1) lobby.slots.resize(max_local_seats - 1);
  const auto event = lobby.press(source, seatplan::seats::LobbyButton::Join, [] { return player::Player{}; });
  if (event.kind == seatplan::seats::LobbyEvent::Kind::Joined) {
    // The new seat comes in last; turning the list by one puts it first, so A, B, C, N becomes N,
    // A, B, C.
    std::rotate(lobby.slots.rbegin(), lobby.slots.rbegin() + 1, lobby.slots.rend());
  }
}

}  // namespace rallox::game
