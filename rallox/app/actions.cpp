/*
 * Turns requests from menus, devices, the editor and the updates into changes of the one Game
 * object they share. Each action hands pieces of that object to a part's own function, often an
 * overload of the same name told apart by its arguments, and then sets the scene and music from
 * the result. Menu actions take a longer path: a context is built for the current scene, the menu
 * returns an Outcome, and act_on carries it out, often through the race, online and editor actions
 * here. Several steps read game.scene, so the point at which it changes matters.
 */
#include "app/actions.hpp"

#include "app/game.hpp"
#include "app/views.hpp"
#include "online/mode.hpp"
#include "race/flow.hpp"

#include <utility>

namespace rallox::game {

namespace {

// The rest of going back to the main menu, after the menu's page stack: a test drive belongs to
// the editor and goes straight back there, with one change of music; a cup ends.
void leave_for_main_menu(Game& game) {
  // Must come before the cup and the scene change: falling through would replace the Editor scene
  // with Menu and start the music a second time.
  if (game.editor && game.editor->test_drive) {
    finish_test_drive(game);
    return;
  }
  // end_cup is told whether the scene is still Finished, so it has to run before the scene turns
  // to Menu below; afterwards that argument would be false every time.
  if (game.race.cup) {
    end_cup(game.race, game.options, game.seats.lobby, game.scene == Scene::Finished, game.profile, game.toasts);
  }
  game.scene = Scene::Menu;
  if (game.sounds) {
    game.sounds->start_menu_music();
    game.sounds->stop_engines();
  }
}

// Connects with the online options as the menu stored them.
void connect(Game& game) {
  const rallox_profile::OnlineOptions& stored = game.profile.settings.online;
  connect_online(game.online, stored.room, stored.nickname, stored.server_url, game.time);
  game.scene = Scene::Online;
}

}  // namespace

// ---- races ----

void start_race(Game& game) {
  // Points into the editor's own plan rather than at a copy; null means an ordinary race from the
  // options.
  const rallox_logic::TrackPlan* test_drive =
      game.editor && game.editor->test_drive ? &game.editor->editor.plan : nullptr;
  const RaceStart start{game.seats.lobby, game.options, game.courses, test_drive, game.volumes, game.sounds, game.time};
  // A refused start leaves the scene alone, so the player stays on the screen that asked for the
  // race.
  if (start_race(game.race, start)) game.scene = Scene::Countdown;
}

void finish_race(Game& game) {
  // Returns before finish_local_race, so a test drive files nothing in the profile.
  if (game.editor && game.editor->test_drive) {
    finish_test_drive(game);
    return;
  }
  finish_local_race(game.race, game.seats.lobby, game.options.mode, game.profile, game.toasts);
  // Set before show_results, whose menu context takes its place from the scene.
  game.scene = Scene::Finished;
  show_results(game);
}

void finish_test_drive(Game& game) {
  // start_race, finish_race and leave_for_main_menu all branch on this flag. Left set, the next
  // race would run on the editor's plan. The editor itself stays open with its course.
  if (game.editor) game.editor->test_drive = false;
  end_test_drive(game.race);
  game.scene = Scene::Editor;
  if (game.sounds) {
    game.sounds->stop_engines();
    game.sounds->start_menu_music();
  }
}

// ---- online play ----

void fail_online(Game& game, std::string text) {
  fail_online_play(game.online, std::move(text));
  // Closes the page only if it is the leave question; any other open page stays where it was.
  if (game.menu.stack.page == ui::Page::LeaveRaceConfirm) game.menu.stack.pop(game.time);
  game.scene = Scene::Menu;
  if (game.sounds) game.sounds->start_menu_music();
}

void leave_online(Game& game) {
  leave_online_play(game.online);
  game.scene = Scene::Menu;
  if (game.sounds) game.sounds->start_menu_music();
}

// ---- the editor ----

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
      // The start reads its seats from the lobby, so the commanding device must be seated first; a
      // start without a seat does nothing.
      take_seat_zero(game.seats.lobby, outcome.driver);
      start_race(game);
      break;
    case EditorOutcome::Next::Leave:
      // Drops the editor with the course in it; the menu then opens from a reset page stack.
      game.editor.reset();
      game.scene = Scene::Menu;
      game.menu.stack.reset(game.time);
      break;
  }
}

void editor_key(Game& game, std::string_view code) {
  // A key that stands for no editor command gives an empty result and is ignored.
  if (const auto command = editor_key_command(code, shift_held(game.seats.held_keys))) {
    editor_command(game, *command, player::InputSource::arrows());
  }
}

// ---- the menu ----

menu::Context menu_context(Game& game, menu::Place place) {
  // Values are matched to menu::Context by position, so their order here must follow its
  // declaration.
  return {game.menu,  game.seats.lobby, game.options, game.volumes, game.language,
          game.texts, game.profile,     game.toasts,  game.sounds,  game.courses,
          game.race,  game.online,      place,        game.time,    game.window_size};
}

namespace {

// What a menu action works on in the game, in the place its scene shows the menu.
menu::Context menu_context(Game& game) { return menu_context(game, menu_place(game.scene)); }

// Carries out what a menu action asked of the rest of the game.
void act_on(Game& game, menu::Outcome outcome) {
  using menu::Outcome;
  switch (outcome) {
    case Outcome::None:
      break;
    case Outcome::StartRace:
      start_race(game);
      break;
    case Outcome::NextCupRace:
      // Runs first because the start then reads the same options to choose its race.
      next_cup_round(game.race, game.options);
      start_race(game);
      break;
    case Outcome::MainMenu:
      leave_for_main_menu(game);
      break;
    case Outcome::Resume:
      // Only the scene changes; the race in progress is kept as it stands.
      game.scene = Scene::Racing;
      break;
    case Outcome::Quit:
      // Only noted here, like the two window modes below; this function neither closes nor changes
      // the window.
      game.quit_request = true;
      break;
    case Outcome::Connect:
      connect(game);
      break;
    case Outcome::LeaveOnline:
      leave_online(game);
      break;
    case Outcome::OpenEditor:
      open_editor(game);
      break;
    case Outcome::ForgetConnectStatus:
      game.online.connect_status.clear();
      break;
    case Outcome::Windowed:
      game.fullscreen_request = FullscreenRequest::Windowed;
      break;
    case Outcome::Fullscreen:
      game.fullscreen_request = FullscreenRequest::Fullscreen;
      break;
  }
}

}  // namespace

// The menu function finishes before act_on starts. For example, a button that yields StartRace in
// the Menu scene runs start_race, which turns the scene to Countdown if the race starts.
void menu_button(Game& game, menu::MenuButton button) { act_on(game, menu::menu_button(menu_context(game), button)); }
void confirm(Game& game) { act_on(game, menu::confirm(menu_context(game))); }
void adjust_selected(Game& game, int delta) { act_on(game, menu::adjust_selected(menu_context(game), delta)); }
void adjust_setting(Game& game, SettingId id, int delta) {
  act_on(game, menu::adjust_setting(menu_context(game), id, delta));
}
void back(Game& game) { act_on(game, menu::back(menu_context(game))); }

// Hands back the menu's bool as it is; like the two functions below, it has no outcome to act on.
bool lobby_device(Game& game, player::InputSource source, menu::SeatAction action) {
  return menu::lobby_device(menu_context(game), source, action);
}
void step_slot_car(Game& game, std::size_t seat, int d) { menu::step_slot_car(menu_context(game), seat, d); }
void enforce_unlocks(Game& game) { menu::enforce_unlocks(menu_context(game)); }

void return_to_main_menu(Game& game) { act_on(game, menu::return_to_main_menu(menu_context(game))); }

void show_results(Game& game) { menu::show_results(menu_context(game)); }

}  // namespace rallox::game
