#include "seats/seats.hpp"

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

}  // namespace rallox::game
