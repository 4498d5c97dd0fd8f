// The fixed update, once per frame with the shell's constant step:
//   Online scene → the online step on the raw step, nothing else
//   frozen controls → nothing at all
//   scaled step → clock and toasts → by scene:
//     Countdown  countdown_step (race/step.cpp)
//     Racing     race_step
//     Menu, Paused, Finished, Editor: nothing more

#include "app/game.hpp"
#include "online/mode.hpp"
#include "race/step.hpp"

namespace rallox::game {

void Game::update(float step) {
  if (scene == Scene::Online) {
    online_step(*this, step);
    return;
  }
  if (portal.controls->paused) return;

  const float scaled = step * portal.controls->time_scale;
  time += scaled;
  toasts.update(scaled);
  switch (scene) {
    case Scene::Countdown:
      countdown_step(*this, scaled);
      break;
    case Scene::Racing:
      race_step(*this, scaled);
      break;
    case Scene::Menu:
    case Scene::Paused:
    case Scene::Finished:
    case Scene::Online:
    case Scene::Editor:
      break;
  }
}

}  // namespace rallox::game
