/*
 * Steps a lobby seat's car among the unlocked ones, then clears the ready flag and plays the tone
 * without checking whether the car changed.
 */
#include "rallox/game/menu.hpp"

#include "rallox/game/game.hpp"
#include "rallox/game/ui/settings.hpp"

#include <rallox_logic/car.hpp>

namespace rallox::game::menu {

void step_slot_car(Game& game, std::size_t seat, int d) {
  if (seat >= game.lobby.slots.size()) return;
  SeatSlot& slot = game.lobby.slots[seat];
  slot.player.car =
      ui::settings::next_open(slot.player.car, rallox_logic::car_variant_count, d, game.profile.unlocks().cars);
  slot.ready = false;
  play(game.sounds, Cue::Navigate);
}

}  // namespace rallox::game::menu
