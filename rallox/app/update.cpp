// The fixed update, once per frame with the shell's constant step, as a list of stages:
//   Online scene → the online step on the raw step, nothing else
//   frozen controls → nothing at all
//   scaled step → clock and toasts → by scene:
//     Countdown  the countdown (race/step.cpp); Racing when the race starts
//     Racing     the racing step; a race that is over is filed (app/actions.cpp)
//     Menu, Paused, Finished, Editor: nothing more

#include "app/actions.hpp"
#include "app/game.hpp"
#include "online/mode.hpp"
#include "race/step.hpp"

namespace rallox::game {
namespace {

// The game clock runs on the raw step here, neither scaled nor frozen.
void run_online(Game& game, float step) {
  game.time += step;
  const OnlineStep around{
      game.seats, game.menu.stack.page == ui::Page::LeaveRaceConfirm, game.texts, game.toasts, game.sounds, game.time};
  if (std::optional<std::string> failure = online_step(game.online, around, step)) {
    fail_online(game, std::move(*failure));
  }
}

void run_countdown(Game& game, float step) {
  if (countdown_step(game.race, game.sounds, step)) game.scene = Scene::Racing;
}

void run_race(Game& game, float step) {
  const RacingStep around{game.seats,          game.options, game.profile.settings.screen_shake,
                          game.window_size[1], game.time,    game.sounds};
  if (race_step(game.race, around, step)) finish_race(game);
}

}  // namespace

void Game::update(float step) {
  if (scene == Scene::Online) {
    run_online(*this, step);
    return;
  }
  if (portal.controls->paused) return;

  const float scaled = step * portal.controls->time_scale;
  time += scaled;
  toasts.update(scaled);
  switch (scene) {
    case Scene::Countdown:
      run_countdown(*this, scaled);
      break;
    case Scene::Racing:
      run_race(*this, scaled);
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
