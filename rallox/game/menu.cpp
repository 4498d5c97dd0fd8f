#include "rallox/game/menu.hpp"

#include "rallox/game/game.hpp"

#include <rallox_logic/car.hpp>

namespace rallox::game::menu {

void step_slot_car(Game& game, std::size_t seat, int d) {
  if (seat >= game.lobby.slots.size()) return;
  const std::vector<bool> unlocked = game.profile.unlocks().cars;
  const auto is_unlocked = [&](std::size_t car) { return car < unlocked.size() && unlocked[car]; };
  constexpr int count = static_cast<int>(rallox_logic::car_variant_count);

  SeatSlot& slot = game.lobby.slots[seat];
  std::size_t car = slot.player.car;
  int candidate = static_cast<int>(car % rallox_logic::car_variant_count);
  for (int i = 0; i < count; ++i) {
    candidate = ((candidate + d) % count + count) % count;
    if (is_unlocked(static_cast<std::size_t>(candidate))) {
      car = static_cast<std::size_t>(candidate);
      break;
    }
  }
  slot.player.car = car;
  slot.ready = false;
  play(game.sounds, Cue::Navigate);
}

}  // namespace rallox::game::menu
