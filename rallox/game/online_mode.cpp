#include "rallox/game/online_mode.hpp"

#include "rallox/game/game.hpp"

namespace rallox::game {

void online_step(Game& game, float step) {
  game.time += step;
}

}  // namespace rallox::game
