#include "app/actions.hpp"

#include "app/game.hpp"
#include "menu/menu.hpp"
#include "online/mode.hpp"
#include "race/flow.hpp"

namespace rallox::game {

void start_race(Game& game) {
  const rallox_logic::TrackPlan* test_drive =
      game.editor && game.editor->test_drive ? &game.editor->editor.plan : nullptr;
  const RaceStart start{game.seats.lobby, game.options, game.courses, test_drive, game.volumes, game.sounds, game.time};
  if (start_race(game.race, start)) game.scene = Scene::Countdown;
}

void finish_race(Game& game) {
  if (game.editor && game.editor->test_drive) {
    finish_test_drive(game);
    return;
  }
  finish_local_race(game.race, game.seats.lobby, game.options.mode, game.profile, game.toasts);
  game.scene = Scene::Finished;
  menu::show_results(game);
}

void finish_test_drive(Game& game) {
  if (game.editor) game.editor->test_drive = false;
  end_test_drive(game.race);
  game.scene = Scene::Editor;
  if (game.sounds) {
    game.sounds->stop_engines();
    game.sounds->start_menu_music();
  }
}

void fail_online(Game& game, std::string text) {
  fail_online_play(game.online, std::move(text));
  if (game.menu.stack.page == ui::Page::LeaveRaceConfirm) game.menu.stack.pop(game.time);
  game.scene = Scene::Menu;
  if (game.sounds) game.sounds->start_menu_music();
}

void open_editor(Game& game) {
  open_editor(game.editor, game.texts);
  game.scene = Scene::Editor;
}

void editor_command(Game& game, const EditorCommand& command, player::InputSource source) {
  const EditorOutcome outcome = editor_command(game.editor, command, source, game.sounds);
  // The course choice shows a saved course at once.
  if (outcome.saved) game.courses.custom = load_custom_courses();
  switch (outcome.next) {
    case EditorOutcome::Next::Stay:
      break;
    case EditorOutcome::Next::TestDrive:
      take_seat_zero(game.seats.lobby, outcome.driver);
      start_race(game);
      break;
    case EditorOutcome::Next::Leave:
      game.editor.reset();
      game.scene = Scene::Menu;
      game.menu.stack.reset(game.time);
      break;
  }
}

void editor_key(Game& game, std::string_view code) {
  if (const auto command = editor_key_command(code, shift_held(game.seats.held_keys))) {
    editor_command(game, *command, player::InputSource::arrows());
  }
}

RacePicture race_picture(const Game& game) {
  return {game.race,         game.seats.lobby.slots.size(), game.texts, game.language,
          game.options.mode, game.options.weather,          game.time,  game.window_size};
}

EditorPicture editor_picture(const Game& game) { return {*game.editor, game.texts, game.time, game.window_size}; }

OnlinePicture online_picture(const Game& game) { return {game.online, game.texts, game.time, game.window_size}; }

}  // namespace rallox::game
