// The game's handling of window events (see input.hpp for the map):
//   handle_window_event ─┬─ resize, close request
//                        ├─ key_pressed ──▶ menu_key (text field │ players page │ general) │ pause │
//                        │                  online_key │ editor_key
//                        ├─ hover, click (behind the pointer gate)
//                        └─ frame: overlay page, gamepads, leaderboard, live split, fullscreen, quit

#include "app/input.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "editor/editor.hpp"
#include "menu/leaderboard.hpp"
#include "menu/settings.hpp"
#include "menu/view.hpp"
#include "online/mode.hpp"
#include "race/flow.hpp"

#include "basis/saturate.hpp"
#include "rallox_logic/ai.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>

namespace rallox::game::input {
namespace {

using hostrig_window::KeyboardInput;
using menu::SeatAction;
using online::OnlinePhase;
using player::InputSource;
using ui::Page;
using ui::layout::MenuHit;

template <class Action>
struct KeyBinding {
  std::string_view code;
  Action action;
};

// Scans the table from the top and returns the first match. A code that is not listed gives an
// empty optional, which each caller treats in its own way.
template <class Action, std::size_t N>
std::optional<Action> binding_of(const std::array<KeyBinding<Action>, N>& table, std::string_view code) {
  for (const auto& [key, action] : table) {
    if (key == code) return action;
  }
  return std::nullopt;
}

constexpr std::array<KeyBinding<MenuButton>, 12> general_menu_keys{{
    {"KeyW", MenuButton::Up},
    {"ArrowUp", MenuButton::Up},
    {"KeyS", MenuButton::Down},
    {"ArrowDown", MenuButton::Down},
    {"KeyA", MenuButton::Left},
    {"ArrowLeft", MenuButton::Left},
    {"KeyD", MenuButton::Right},
    {"ArrowRight", MenuButton::Right},
    {"Enter", MenuButton::Confirm},
    {"NumpadEnter", MenuButton::Confirm},
    {"Space", MenuButton::Confirm},
    {"Escape", MenuButton::Back},
}};

// On the players-and-cars page the two keyboard seats have their own keys; the movement keys
// stay menu buttons.
struct SeatKey {
  InputSource source;
  SeatAction action;
};
using PlayersKey = std::variant<MenuButton, SeatKey>;

// Every code of the general table is bound here too, but Space, Enter and NumpadEnter name a seat
// instead of the plain Confirm. That is what lets two players at one keyboard confirm separately.
constexpr std::array<KeyBinding<PlayersKey>, 19> players_page_keys{{
    {"KeyA", MenuButton::Left},
    {"ArrowLeft", MenuButton::Left},
    {"KeyD", MenuButton::Right},
    {"ArrowRight", MenuButton::Right},
    {"KeyW", MenuButton::Up},
    {"ArrowUp", MenuButton::Up},
    {"KeyS", MenuButton::Down},
    {"ArrowDown", MenuButton::Down},
    {"Escape", MenuButton::Back},
    {"Space", SeatKey{InputSource::wasd(), SeatAction::Confirm}},
    {"Enter", SeatKey{InputSource::arrows(), SeatAction::Confirm}},
    {"NumpadEnter", SeatKey{InputSource::arrows(), SeatAction::Confirm}},
    {"Tab", SeatKey{InputSource::wasd(), SeatAction::Back}},
    {"Backspace", SeatKey{InputSource::arrows(), SeatAction::Back}},
    {"Delete", SeatKey{InputSource::arrows(), SeatAction::Back}},
    {"KeyQ", SeatKey{InputSource::wasd(), SeatAction::PreviousCar}},
    {"KeyE", SeatKey{InputSource::wasd(), SeatAction::NextCar}},
    {"PageUp", SeatKey{InputSource::arrows(), SeatAction::PreviousCar}},
    {"PageDown", SeatKey{InputSource::arrows(), SeatAction::NextCar}},
}};

enum class LobbyKey : std::uint8_t {
  TrackBack,
  TrackOn,
  CarOn,
  CarBack,
  BotsUp,
  BotsDown,
  Weapons,
  Start,
  Ready,
  Difficulty
};

// Escape is missing on purpose of order: `online_key` handles it before it looks here, so a
// binding for it in this table would have no effect.
constexpr std::array<KeyBinding<LobbyKey>, 17> online_lobby_keys{{
    {"KeyA", LobbyKey::TrackBack},
    {"ArrowLeft", LobbyKey::TrackBack},
    {"KeyD", LobbyKey::TrackOn},
    {"ArrowRight", LobbyKey::TrackOn},
    {"KeyE", LobbyKey::CarOn},
    {"PageDown", LobbyKey::CarOn},
    {"KeyQ", LobbyKey::CarBack},
    {"PageUp", LobbyKey::CarBack},
    {"KeyW", LobbyKey::BotsUp},
    {"ArrowUp", LobbyKey::BotsUp},
    {"KeyS", LobbyKey::BotsDown},
    {"ArrowDown", LobbyKey::BotsDown},
    {"KeyF", LobbyKey::Weapons},
    {"Enter", LobbyKey::Start},
    {"NumpadEnter", LobbyKey::Start},
    {"Space", LobbyKey::Ready},
    {"Tab", LobbyKey::Difficulty},
}};

bool is_enter(std::string_view code) { return code == "Enter" || code == "NumpadEnter"; }

float now(const Game& game) { return game.time; }

// ---- menu keys ----

bool text_field_key(Game& game, std::string_view code, const KeyboardInput& key) {
  // `menu_key` also serves the pause page, the results page and the online leave question. Only in
  // the Menu scene can a selected field take the typing.
  if (game.scene != Scene::Menu) return false;
  const std::optional<menu::Entry> entry = menu::selected_entry(menu_view(game));
  const menu::Entry::Field* field = entry ? entry->get_if<menu::Entry::Field>() : nullptr;
  // With no entry selected, or one that is not a field, the key stays unused and `menu_key` tries
  // its next table.
  if (field == nullptr) return false;
  ui::text_field::TextField& text = game.menu.field(field->field);
  // Editing a field answers the failure shown under it.
  const auto clear_failure = [&] {
    // A status that reports no failure is left standing while the player types.
    if (game.online.connect_status.failure()) game.online.connect_status.clear();
  };
  // The named keys are tested before the event's text, so text that comes with one of them is not
  // inserted. W, A, S, D and Space are not named, so they type into the field, and moving between
  // entries is left to Tab and the vertical arrows.
  if (code == "Backspace") {
    if (text.backspace()) clear_failure();
  } else if (is_enter(code)) {
    confirm(game);
  } else if (code == "Tab" || code == "ArrowDown") {
    menu_button(game, MenuButton::Down);
  } else if (code == "ArrowUp") {
    menu_button(game, MenuButton::Up);
  } else if (code == "Escape") {
    back(game);
  } else if (!key.text.empty() && text.insert(key.text)) {
    clear_failure();
  }
  // The key counts as used even when nothing was inserted. Otherwise a letter the field refuses,
  // such as S, would go on to the general table and move the selection.
  return true;
}

// True when the key was used here; a seat's confirm that the seat does not take falls through.
bool players_page_key(Game& game, std::string_view code) {
  if (game.menu.stack.page != Page::Players) return false;
  const std::optional<PlayersKey> bound = binding_of(players_page_keys, code);
  // An unbound key ends here. Nothing is lost by that, as the general table has no code that this
  // page lacks.
  if (!bound) return true;
  if (const auto* button = std::get_if<MenuButton>(&*bound)) {
    menu_button(game, *button);
    return true;
  }
  const SeatKey& seat = std::get<SeatKey>(*bound);
  // The seat acts first, then the result decides. If `lobby_device` returns false for Space, the
  // function returns false and the general table turns Space into a menu Confirm. Tab in the same
  // case still returns true, because only Confirm may fall through.
  return lobby_device(game, seat.source, seat.action) || seat.action != SeatAction::Confirm;
}

// ---- scene keys ----

void online_lobby_key(Game& game, LobbyKey key) {
  // The online state must exist here; `online_key` returns early without one.
  online::OnlineState& online = *game.online.state;
  switch (key) {
    case LobbyKey::TrackBack:
      online_step_track(game.online, -1);
      break;
    case LobbyKey::TrackOn:
      online_step_track(game.online, 1);
      break;
    case LobbyKey::CarOn:
      online_step_car(game.online, 1);
      break;
    case LobbyKey::CarBack:
      online_step_car(game.online, -1);
      break;
    case LobbyKey::BotsUp:
      online_step_bots(game.online, 1);
      break;
    case LobbyKey::BotsDown:
      online_step_bots(game.online, -1);
      break;
    case LobbyKey::Weapons:
      online.set_weapons(!online.weapons);
      break;
    case LobbyKey::Start:
      online.start_race();
      break;
    case LobbyKey::Ready:
      online.confirm_car();
      break;
    case LobbyKey::Difficulty:
      online_step_difficulty(game.online);
      break;
  }
}

// The start phase counts as racing, so leaving during the countdown asks first as well.
bool racing_online(OnlinePhase phase) { return phase == OnlinePhase::Starting || phase == OnlinePhase::Racing; }

// The order of the tests sets the priority: the leave question takes every key, then Escape leaves
// or asks, and only then do the keys of the lobby or the results page apply.
void online_key(Game& game, std::string_view code, const KeyboardInput& key) {
  if (!game.online.state) return;
  // While the question is open, Escape has to reach the menu as Back. Tested later, it would push
  // the question a second time.
  if (leave_question_open(game)) {
    menu_key(game, code, key);
    return;
  }
  const OnlinePhase phase = game.online.state->phase;
  if (code == "Escape") {
    // Only a race that is starting or running needs the question. In the other phases, such as the
    // lobby or the results, Escape leaves at once.
    if (racing_online(phase)) {
      ask_to_leave_online_race(game);
    } else {
      leave_online_play(game);
    }
    return;
  }
  if (phase == OnlinePhase::Lobby) {
    if (const auto bound = binding_of(online_lobby_keys, code)) online_lobby_key(game, *bound);
  } else if (phase == OnlinePhase::Results && is_enter(code)) {
    game.online.state->return_to_lobby();
  }
}

bool is_pause_key(std::string_view code) { return code == "KeyP" || code == "Tab" || code == "Escape"; }

void key_pressed(Game& game, std::string_view code, const KeyboardInput& key) {
  // Recorded in every scene, before any scene acts on the key. A key pressed during the countdown
  // does nothing else there, but it is already held when the race begins.
  game.seats.held_keys.press(code);
  switch (game.scene) {
    case Scene::Menu:
    case Scene::Paused:
    case Scene::Finished:
      menu_key(game, code, key);
      break;
    case Scene::Countdown:
      break;
    case Scene::Racing:
      if (is_pause_key(code)) pause_race(game);
      break;
    case Scene::Online:
      online_key(game, code, key);
      break;
    case Scene::Editor:
      editor_key(game, code);
      break;
  }
}

// ---- pointer ----

bool pointer_allowed(const Game& game) {
  switch (game.scene) {
    case Scene::Menu:
    case Scene::Paused:
    case Scene::Finished:
      return true;
    case Scene::Online:
      // The online scene shows the menu only while connecting or under the leave question. At
      // other times a hit test would find entries that are not on the screen.
      return game.online.state && (game.online.state->phase == OnlinePhase::Connecting || leave_question_open(game));
    case Scene::Countdown:
    case Scene::Racing:
    case Scene::Editor:
      return false;
  }
  // Gives a result for a value that no case names.
  return false;
}

// Tests the stored pointer position against a view built for this call, so `mouse` must be up to
// date before it is called.
MenuHit pointer_hit(const Game& game) { return ui::view::hit_test(menu_view(game), {game.mouse[0], game.mouse[1]}); }

void select_pointed(Game& game, const MenuHit& hit) {
  // Seat buttons, seat cards and empty space leave the selection as it is.
  if (hit.kind != MenuHit::Kind::Entry && hit.kind != MenuHit::Kind::Slider) return;
  ui::stack::Stack& stack = game.menu.stack;
  // Without this return, every small movement inside one entry would play the tone again.
  if (hit.index == stack.selection) return;
  stack.point_at(hit.index);
  // On the tracks page the selection is already the choice: pointing at entry 3 sets
  // `selected_track` to 3 before any click.
  if (stack.page == Page::Tracks) game.options.selected_track = hit.index;
  play(game.sounds, Cue::Navigate);
}

// Only a movement of the pointer over an entry selects it. The first position the window
// learns (at start, or when the pointer comes back after the focus went away) is where the
// pointer happened to rest, and a report of the same position again (the window library repeats
// it when the window appears or the layout changes) is no movement either.
void pointer_moved(Game& game, std::array<float, 2> position) {
  // Compared before `mouse` is overwritten. After a focus change, a first report of (400, 300) is
  // only stored; a second one of (400, 300) is no movement either, and (401, 300) is the first
  // that can select.
  const bool moved = game.mouse_known && position != game.mouse;
  game.mouse = position;
  game.mouse_known = true;
  if (moved && pointer_allowed(game)) select_pointed(game, pointer_hit(game));
}

// All three are in the setting's own unit, so a difference divided by `step` is a number of steps.
struct SliderScale {
  float current = 0.0f;
  ui::settings::SliderRange range;
  float step = 1.0f;
};

// Volumes and bots are read from the values in use, the screen shake from the profile. A setting
// without a slider gives an empty optional, and `move_slider_to` then does nothing.
std::optional<SliderScale> slider_scale(const Game& game, SettingId id) {
  using namespace ui::settings;
  switch (id) {
    case SettingId::MusicVolume:
      return SliderScale{game.volumes.music, unit_range, unit_step};
    case SettingId::EffectsVolume:
      return SliderScale{game.volumes.effects, unit_range, unit_step};
    case SettingId::AmbientVolume:
      return SliderScale{game.volumes.ambient, unit_range, unit_step};
    case SettingId::ScreenShake:
      return SliderScale{game.profile.settings.screen_shake, unit_range, unit_step};
    case SettingId::Bots:
      return SliderScale{static_cast<float>(game.options.bots), bots_range, bots_step};
    default:
      return std::nullopt;
  }
}

// One adjustment by as many steps as lie between the setting and the pointed value, so a click
// far along the slider plays one tone and saves the profile once.
void move_slider_to(Game& game, float fraction) {
  // Works on the selected entry, not on the one under the pointer, so the caller has to select the
  // pointed slider first.
  const std::optional<menu::Entry> entry = menu::selected_entry(menu_view(game));
  const menu::Entry::Setting* setting = entry ? entry->get_if<menu::Entry::Setting>() : nullptr;
  if (setting == nullptr) return;
  const std::optional<SliderScale> scale = slider_scale(game, setting->id);
  if (!scale) return;
  const float value = ui::settings::slider_value(fraction, scale->range, scale->step);
  // With a step of 0.1, going from 0.3 to 0.7 should be 4 steps, but float division may give
  // slightly less. Rounding first yields 4, where a bare conversion could cut it down to 3. The
  // saturating cast covers values outside the integer's range, whose plain conversion is
  // undefined.
  const auto delta = basis::saturating_cast<std::int32_t>(std::round((value - scale->current) / scale->step));
  if (delta != 0) adjust_setting(game, setting->id, delta);
}

void remove_seat_by_pointer(Game& game, std::size_t seat) {
  // The index is checked before the slot is read, and `source` is dereferenced only for a human
  // slot. The click then presses Back for that seat's device, so a ready seat needs two clicks to
  // leave: one to become unready, one to go.
  if (seat < game.seats.lobby.slots.size() && game.seats.lobby.slots[seat].is_human())
    seat_back(game, *game.seats.lobby.slots[seat].source);
}

// A click on a scroll hint shows one more row that way; the selection stays. Pointing does not
// scroll, so this is how the pointer reaches the rows beyond the shown ones.
void scroll_by_hint(Game& game) {
  // One view serves both the hit test and the new layout, so the hint that was hit belongs to the
  // rows being scrolled.
  const menu::View view = menu_view(game);
  const int direction = ui::view::scroll_hint_hit(view, {game.mouse[0], game.mouse[1]});
  // Zero means that the click met no hint; it stays silent.
  if (direction == 0) return;
  game.menu.stack.scroll_rows_for(menu::page_layout(view).scrolled_by_one(direction));
  play(game.sounds, Cue::Navigate);
}

void left_click(Game& game) {
  const MenuHit hit = pointer_hit(game);
  switch (hit.kind) {
    case MenuHit::Kind::Entry:
      // `confirm` is not told what was hit, so the clicked entry must be selected before the call.
      // The slider case below depends on the same order.
      select_pointed(game, hit);
      confirm(game);
      break;
    case MenuHit::Kind::Slider:
      select_pointed(game, hit);
      move_slider_to(game, hit.fraction);
      break;
    case MenuHit::Kind::SeatButton:
      remove_seat_by_pointer(game, hit.index);
      break;
    case MenuHit::Kind::SeatCard:
      // A click on a card steps its car forward by one; the pointer has no step back.
      step_slot_car(game, hit.index, 1);
      break;
    // Scroll hints have a hit test of their own, tried only when the click met nothing else.
    case MenuHit::Kind::None:
      scroll_by_hint(game);
      break;
  }
}

void mouse_pressed(Game& game, hostrig_window::MouseButton button) {
  if (!pointer_allowed(game)) return;
  // A right click means Back wherever the pointer is, so no hit test is made.
  if (button == hostrig_window::MouseButton::Right) {
    menu_button(game, MenuButton::Back);
  } else if (button == hostrig_window::MouseButton::Left) {
    left_click(game);
  }
}

// ---- the frame ----

// The pause and results pages are set up once per entry into their scene.
void keep_overlay_page(Game& game) {
  std::optional<Page>& overlay = game.menu.overlay_page;
  switch (game.scene) {
    case Scene::Countdown:
    case Scene::Racing:
      // Forgetting the page while the race runs makes the next pause or finish set its page up
      // anew.
      overlay.reset();
      break;
    case Scene::Paused:
      // True for an empty optional as well. `pause_race` has already marked its page, so this
      // branch serves a pause entered without it. Once marked, the page is not reset again, or the
      // player's selection would jump back every frame.
      if (overlay != Page::Pause) {
        game.menu.stack.reset(Page::Pause, menu::initial_selection(menu_view(game), Page::Pause), now(game));
        overlay = Page::Pause;
      }
      break;
    case Scene::Finished:
      if (overlay != Page::Results) show_results(game);
      break;
    case Scene::Menu:
    case Scene::Online:
    case Scene::Editor:
      break;
  }
}

GamepadPresses drain_gamepad_presses(Game& game, hostrig_window::ActiveEventLoop& event_loop) {
  // The empty result has no pad in its sets and all its flags false, so the dispatch needs no
  // special case for missing gamepads.
  if (!game.seats.gamepads) return {};
  const std::vector<GamepadEvent> events = game.seats.gamepads->drain_events(event_loop);
  return collect_presses(events);
}

// An open leaderboard page asks about once a second until its answer is there, and again when
// one of the player's times for its filter is recorded.
void poll_leaderboard(Game& game) {
  menu::MenuState& menu = game.menu;
  if (!menu.leaderboard) return;
  online::OnlineState& board = *menu.leaderboard;
  // Runs on whatever page is open, so answers are still collected after the player has left the
  // leaderboard.
  board.update();
  // Taking the list and emptying it in one step makes each recorded time count once, for its toast
  // and for the refresh below.
  const std::vector<online::RecordedTime> answers = std::exchange(board.recorded, {});
  push_recorded(game.toasts, answers);

  const auto& filter = menu.leaderboard_filter;
  // A board that belongs to another filter is no answer, so changing the filter starts the asking
  // again.
  const bool answered = board.leaderboard && board.leaderboard->key == filter;
  bool fresh = false;
  for (const online::RecordedTime& answer : answers) fresh = fresh || (answer.improved && answer.key == filter);
  // Only the queries stop here. The toasts were pushed above, so a recorded time is announced on
  // other pages too.
  if (menu.stack.page != Page::Leaderboard || board.phase == OnlinePhase::Closed) return;
  const bool stale = now(game) - menu.leaderboard_query_time > 1.0f;
  // A fresh time asks at once, even when a board is already shown. Otherwise the wait applies:
  // after a query at 12.0 s without an answer, the next goes out in the first frame past 13.0 s.
  if (fresh || (!answered && stale)) {
    menu.leaderboard_query_time = now(game);
    board.query_leaderboard(filter, 10);
  }
}

void feed_live_split(Game& game) {
  if (game.scene == Scene::Racing) observe_live_split(game.race);
}

void apply_fullscreen_request(Game& game, GameWindows& windows) {
  // Reading the request also resets it, so the window mode is set once and not in every frame.
  const FullscreenRequest request = std::exchange(game.fullscreen_request, FullscreenRequest::None);
  if (request == FullscreenRequest::None) return;
  for (auto& [id, entry] : windows) {
    entry.data.window->set_borderless_fullscreen(request == FullscreenRequest::Fullscreen);
  }
}

// The overlay page is set up before the gamepad presses are dispatched; otherwise a press in the
// first results frame would act on the page left from before. Fullscreen and quit come after the
// dispatch, so a choice made with a pad takes effect in the same frame.
void frame(Game& game, hostrig_window::ActiveEventLoop& event_loop, GameWindows& windows) {
  const GamepadPresses presses = drain_gamepad_presses(game, event_loop);
  keep_overlay_page(game);
  dispatch_gamepads(game, presses);
  poll_leaderboard(game);
  feed_live_split(game);
  apply_fullscreen_request(game, windows);
  if (game.quit_request) event_loop.exit();
}

}  // namespace

void pause_race(Game& game) {
  game.scene = Scene::Paused;
  game.menu.stack.reset(Page::Pause, 0, now(game));
  // Marks the page as set up. Without it `keep_overlay_page` would reset the stack again in the
  // next frame.
  game.menu.overlay_page = Page::Pause;
  play(game.sounds, Cue::Back);
}

void ask_to_leave_online_race(Game& game) {
  // Pushed rather than reset, so the page beneath is kept and comes back when the question is
  // popped. The scene stays Online and the race goes on behind it.
  game.menu.stack.push(Page::LeaveRaceConfirm, 0, now(game));
  play(game.sounds, Cue::Confirm);
}

bool leave_question_open(const Game& game) {
  // All three conditions must hold. Once the phase moves on from the race, the question no longer
  // counts as open, even if its page is still on top.
  return game.online.state && racing_online(game.online.state->phase) && game.menu.stack.page == Page::LeaveRaceConfirm;
}

void leave_online_play(Game& game) {
  ui::stack::Stack& stack = game.menu.stack;
  // Tests the page alone, not `leave_question_open`, so the question is also taken down when the
  // race has ended behind it.
  if (stack.page == Page::LeaveRaceConfirm) stack.pop(now(game));
  leave_online(game);
}

void seat_back(Game& game, InputSource source) {
  game.seats.lobby.press(source, seatplan::seats::LobbyButton::Back, [] { return player::Player{}; });
  // The tone does not depend on what the press changed.
  play(game.sounds, Cue::Back);
}

// The most specific use of a key is tried first. KeyS types a letter in a selected text field and
// otherwise moves the selection down; with the general table first, such letters could not be
// typed.
void menu_key(Game& game, std::string_view code, const KeyboardInput& key) {
  if (text_field_key(game, code, key)) return;
  if (players_page_key(game, code)) return;
  if (const auto button = binding_of(general_menu_keys, code)) menu_button(game, *button);
}

void handle_window_event(Game& game, hostrig_window::WindowId id, const hostrig_window::WindowEvent& event,
                         hostrig_window::ActiveEventLoop& event_loop, GameWindows& windows) {
  using namespace hostrig_window;
  if (const auto* resize = std::get_if<Resized>(&event)) {
    // The game's size is stored even when the window is not found in the map; only the canvas
    // needs its entry.
    game.window_size = {static_cast<float>(resize->width), static_cast<float>(resize->height)};
    if (auto* entry = windows.find(id)) entry->canvas.set_size(resize->width, resize->height, 1.0f);
  } else if (std::holds_alternative<CloseRequested>(event)) {
    windows.erase(id);
    // Checked after the erase, so closing the last window ends the loop.
    if (windows.empty()) event_loop.exit();
  } else if (const auto* focus = std::get_if<Focused>(&event)) {
    // Releases that happen in another window never arrive: without this a car would keep
    // driving on a key let go while the game was in the background.
    if (!focus->gained) game.seats.held_keys.clear();
    // The window learns where the pointer rests when it comes back; that is not a movement.
    game.mouse_known = false;
  } else if (const auto* key = std::get_if<KeyboardInput>(&event)) {
    // A key without a code matches no table, and its release could not be told from that of
    // another such key.
    if (key->code.empty()) return;
    if (key->pressed) {
      key_pressed(game, key->code, *key);
    } else {
      // Releases are taken in every scene, so a key let go on a menu page does not stay held into
      // the race.
      game.seats.held_keys.release(key->code);
    }
  } else if (const auto* cursor = std::get_if<CursorMoved>(&event)) {
    pointer_moved(game, {static_cast<float>(cursor->x), static_cast<float>(cursor->y)});
  } else if (const auto* mouse = std::get_if<MouseInput>(&event)) {
    // Only the press acts; letting the button go does nothing.
    if (mouse->pressed) mouse_pressed(game, mouse->button);
  } else if (std::holds_alternative<RedrawRequested>(event)) {
    frame(game, event_loop, windows);
  }
}

}  // namespace rallox::game::input

namespace rallox::game {

template <class Windows>
void Game::input(hostrig_window::WindowId id, const hostrig_window::WindowEvent& event,
                 hostrig_window::ActiveEventLoop& event_loop, hostrig_window::NoContext&, Windows& windows) {
  input::handle_window_event(*this, id, event, event_loop, windows);
}

// The template's body is in this file alone, so callers that see only its declaration link against
// this instantiation.
template void Game::input(hostrig_window::WindowId, const hostrig_window::WindowEvent&,
                          hostrig_window::ActiveEventLoop&, hostrig_window::NoContext&, GameWindows&);

}  // namespace rallox::game
