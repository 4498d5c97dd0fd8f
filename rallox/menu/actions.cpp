// What the menu entries do: confirming, adjusting left and right, Back on every page, the
// settings with their write-back into the profile, connecting and leaving online play, the
// leaderboard query, unlock enforcement and the return to the main menu with the cup win.
//
//   confirm ──by entry──▶ push a page │ adjust_setting │ start_race │ connect │ leave │ ...
//   adjust_setting ──▶ the setting ──▶ sound set volumes, toggle tone ──▶ write_back_settings
//   back ──▶ pop a page, or by page: quit question, resume, abandon-cup question, main menu

#include "menu/menu.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "editor/editor.hpp"
#include "menu/settings.hpp"
#include "online/mode.hpp"
#include "race/flow.hpp"

#include "rallox_logic/car.hpp"
#include "rallox_profile/settings.hpp"

#include <algorithm>
#include <cstdint>

namespace rallox::game::menu {

namespace {

using rallox_profile::OnlineOptions;
namespace settings = ui::settings;

constexpr std::uint8_t leaderboard_rows_wanted = 10;
constexpr std::uint32_t max_bots = rallox_profile::RaceOptions::max_bots;
// Easy, medium, hard; day, night, rain; off, respawn, permanent.
constexpr std::size_t difficulty_count = 3;
constexpr std::size_t weather_count = 3;
constexpr std::size_t damage_count = 3;

float now(const Game& game) { return game.time; }

// The Online scene shows a menu page only while connecting (the online page) and for the
// leave-race question over an online race. While connecting, the only way off the page is to
// leave online play: anything else would drop the connect status (and with it the time-out) or
// start a local race beside the open connection.
bool connecting(const Game& game) {
  return game.scene == Scene::Online && game.menu.stack.page != Page::LeaveRaceConfirm;
}

bool builtin_course_locked(const Game& game, std::size_t track) {
  return track < builtin_course_count && !settings::is_open(game.profile.unlocks().tracks, track);
}

template <class Enum>
Enum cycled(Enum value, std::size_t count, int delta) {
  return static_cast<Enum>(settings::cycle(static_cast<std::size_t>(value), count, delta));
}

float stepped_level(float level, int delta) {
  return settings::step_slider(level, settings::unit_range, settings::unit_step, delta);
}

// ---- the write-back ----

// Every setting the menus change goes into the profile, which is saved at once.
void write_back_settings(Game& game) {
  rallox_profile::Settings& stored = game.profile.settings;
  stored.music_volume = game.volumes.music;
  stored.effects_volume = game.volumes.effects;
  stored.ambient_volume = game.volumes.ambient;
  // An automatic language stays automatic for as long as it resolves to the language in use.
  if (rallox_profile::language(stored) != game.language) stored.language = game.language;

  rallox_profile::RaceOptions& race = stored.race;
  race.bots = static_cast<std::uint32_t>(std::min<std::size_t>(game.options.bots, max_bots));
  race.difficulty = game.options.difficulty;
  race.direction = game.options.reversed ? rallox_profile::Direction::Reverse : rallox_profile::Direction::Forward;
  race.mode = game.options.mode;
  race.damage = game.options.damage;
  race.ghost = game.options.ghost_option;
  race.weapons = game.options.weapons;
  race.laps = game.options.laps;
  // Cup rounds overwrite the weather; the player's own choice is the one kept.
  race.weather = game.race.cup ? game.race.cup->weather : game.options.weather;

  stored.normalize();
  game.write_profile();
}

void change_setting(Game& game, SettingId id, int delta) {
  rallox_profile::Settings& stored = game.profile.settings;
  switch (id) {
    case SettingId::Bots: {
      const auto bots = static_cast<std::int64_t>(std::min<std::size_t>(game.options.bots, max_bots));
      game.options.bots = static_cast<std::size_t>(std::clamp<std::int64_t>(bots + delta, 0, max_bots));
      break;
    }
    case SettingId::Difficulty:
      game.options.difficulty = cycled(game.options.difficulty, difficulty_count, delta);
      break;
    case SettingId::Direction:
      game.options.reversed = !game.options.reversed;
      break;
    case SettingId::Weather:
      game.options.weather = cycled(game.options.weather, weather_count, delta);
      break;
    case SettingId::Damage:
      game.options.damage = cycled(game.options.damage, damage_count, delta);
      break;
    case SettingId::Ghost:
      game.options.ghost_option = !game.options.ghost_option;
      break;
    case SettingId::Weapons:
      game.options.weapons = !game.options.weapons;
      break;
    case SettingId::Laps:
      game.options.laps = settings::laps_choice(game.options.laps, delta);
      break;
    case SettingId::MusicVolume:
      game.volumes.music = stepped_level(game.volumes.music, delta);
      break;
    case SettingId::EffectsVolume:
      game.volumes.effects = stepped_level(game.volumes.effects, delta);
      break;
    case SettingId::AmbientVolume:
      game.volumes.ambient = stepped_level(game.volumes.ambient, delta);
      break;
    case SettingId::Language:
      game.language = cycled(game.language, rallox_logic::language_count, delta);
      game.texts = texts_of(game.language);
      break;
    case SettingId::Fullscreen:
      stored.fullscreen = !stored.fullscreen;
      game.menu.fullscreen_request = stored.fullscreen ? FullscreenRequest::Fullscreen : FullscreenRequest::Windowed;
      break;
    case SettingId::ScreenShake:
      stored.screen_shake = stepped_level(stored.screen_shake, delta);
      break;
    case SettingId::UnlockAll:
      stored.unlock_all = !stored.unlock_all;
      enforce_unlocks(game);
      break;
  }
}

// ---- pages ----

void open_page(Game& game, Page page, std::size_t selection, Cue tone) {
  game.menu.stack.push(page, selection, now(game));
  play(game.sounds, tone);
}

void open_leaderboard(Game& game) {
  rallox_protocol::LeaderboardKey& filter = game.menu.leaderboard_filter;
  filter.track = static_cast<std::uint8_t>(game.options.selected_track & 0xff);
  filter.reversed = game.options.reversed;
  if (!game.seats.lobby.slots.empty())
    filter.car = static_cast<std::uint8_t>(game.seats.lobby.slots.front().player.car & 0xff);
  open_page(game, Page::Leaderboard, 0, Cue::Confirm);
  query_leaderboard(game);
}

bool leaderboard_usable(const Game& game) {
  return game.menu.leaderboard && game.menu.leaderboard->phase != online::OnlinePhase::Closed;
}

void send_leaderboard_query(Game& game) {
  game.menu.leaderboard->query_leaderboard(game.menu.leaderboard_filter, leaderboard_rows_wanted);
}

void step_board(Game& game, BoardField field, int delta) {
  game.menu.leaderboard_filter = ui::leaderboard::step_board(game.menu.leaderboard_filter, field, delta);
  play(game.sounds, Cue::Toggle);
  game.menu.leaderboard_query_time = now(game);
  if (leaderboard_usable(game)) send_leaderboard_query(game);
}

void choose_mode(Game& game, rallox_profile::ModeKind mode) {
  game.options.mode = mode;
  write_back_settings(game);
  open_page(game, Page::Tracks, game.options.selected_track, Cue::Confirm);
}

void choose_track(Game& game, std::size_t track) {
  if (builtin_course_locked(game, track)) {
    play(game.sounds, Cue::Back);
    return;
  }
  game.options.selected_track = track;
  enforce_unlocks(game);
  open_page(game, Page::Players, initial_selection(game, Page::Players), Cue::Confirm);
}

void start_race_when_ready(Game& game) {
  enforce_unlocks(game);
  if (game.seats.lobby.slots.empty() || builtin_course_locked(game, game.options.selected_track)) return;
  for (SeatSlot& seat : game.seats.lobby.slots) seat.ready = true;
  start_race(game);
}

// ---- online play ----

void connect(Game& game) {
  MenuState& menu = game.menu;
  OnlineOptions& stored = game.profile.settings.online;
  stored.server_url = menu.server.trimmed_or(OnlineOptions::default_server_url);
  stored.room = menu.room.trimmed_or(OnlineOptions::default_room);
  stored.nickname = menu.nickname.trimmed_or(OnlineOptions::default_nickname);
  game.profile.settings.normalize();
  game.write_profile();

  connect_online(game.online, stored.room, stored.nickname, stored.server_url, now(game));
  game.scene = Scene::Online;
}

// The Leave entry: of the leave-race question over an online race, or of the abandon-cup
// question.
void leave(Game& game) {
  ui::stack::Stack& stack = game.menu.stack;
  const Page asked_on = stack.page;
  stack.pop(now(game));
  if (asked_on != Page::LeaveRaceConfirm) {
    return_to_main_menu(game);
    return;
  }
  if (stack.page == Page::LeaveRaceConfirm) stack.pop(now(game));
  leave_online(game);
}

// ---- the cup ----

void next_cup_race(Game& game) {
  next_cup_round(game.race, game.options);
  start_race(game);
}

// The race time counts only with the course's own lap count; the best lap counts always.
void submit_time_trial(Game& game) {
  online::OnlineState* board = game.menu.leaderboard ? &*game.menu.leaderboard : nullptr;
  if (game.options.mode != rallox_profile::ModeKind::TimeTrial || board == nullptr ||
      board->phase == online::OnlinePhase::Closed)
    return;
  if (!game.race.state || game.race.state->players.empty() || game.seats.lobby.slots.empty()) return;
  const rallox_logic::RacePlayer& first = game.race.state->players[0];
  if (!first.finished) return;
  const auto key = [&](rallox_protocol::TimeKind kind) {
    return rallox_protocol::LeaderboardKey{static_cast<std::uint8_t>(game.options.selected_track),
                                           static_cast<std::uint8_t>(game.seats.lobby.slots[0].player.car),
                                           game.options.reversed, kind};
  };
  const std::string& nickname = game.profile.settings.online.nickname;
  if (!game.options.laps) board->submit_time(key(rallox_protocol::TimeKind::RaceTime), nickname, first.race_time);
  if (!first.lap_times.empty()) {
    const float best_lap = *std::min_element(first.lap_times.begin(), first.lap_times.end());
    board->submit_time(key(rallox_protocol::TimeKind::BestLap), nickname, best_lap);
  }
}

void run_entry(Game& game, const Entry& entry) {
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Entry::Page>) {
          if (kind.page == Page::Leaderboard) {
            open_leaderboard(game);
          } else {
            open_page(game, kind.page, initial_selection(game, kind.page), Cue::Confirm);
          }
        } else if constexpr (std::is_same_v<Kind, Entry::Mode>) {
          choose_mode(game, kind.mode);
        } else if constexpr (std::is_same_v<Kind, Entry::Track>) {
          choose_track(game, kind.index);
        } else if constexpr (std::is_same_v<Kind, Entry::Setting>) {
          if (!is_slider(kind.id)) adjust_setting(game, kind.id, 1);
        } else if constexpr (std::is_same_v<Kind, Entry::Board>) {
          step_board(game, kind.field, 1);
        } else if constexpr (std::is_same_v<Kind, Entry::Field>) {
          ui::stack::Stack& stack = game.menu.stack;
          const std::size_t count = entries_of(game, stack.page).size();
          stack.selection = std::min(stack.selection + 1, count == 0 ? 0 : count - 1);
        } else if constexpr (std::is_same_v<Kind, Entry::Connect>) {
          if (!game.online.connect_status.is_connecting()) connect(game);
        } else if constexpr (std::is_same_v<Kind, Entry::Editor>) {
          open_editor(game);
        } else if constexpr (std::is_same_v<Kind, Entry::StartRace>) {
          start_race_when_ready(game);
        } else if constexpr (std::is_same_v<Kind, Entry::Back>) {
          back(game);
        } else if constexpr (std::is_same_v<Kind, Entry::Quit>) {
          game.menu.quit_request = true;
        } else if constexpr (std::is_same_v<Kind, Entry::Resume>) {
          game.scene = Scene::Racing;
          game.menu.overlay_page.reset();
          play(game.sounds, Cue::Back);
        } else if constexpr (std::is_same_v<Kind, Entry::Restart>) {
          start_race(game);
        } else if constexpr (std::is_same_v<Kind, Entry::LeaveRace>) {
          if (cup_has_round_after_this(game.race)) {
            open_page(game, Page::AbandonCupConfirm, 0, Cue::Confirm);
          } else {
            return_to_main_menu(game);
          }
        } else if constexpr (std::is_same_v<Kind, Entry::NextRace>) {
          if (cup_has_round_after_this(game.race)) {
            next_cup_race(game);
          } else {
            return_to_main_menu(game);
          }
        } else if constexpr (std::is_same_v<Kind, Entry::Leave>) {
          leave(game);
        } else if constexpr (std::is_same_v<Kind, Entry::ResetProgress>) {
          game.profile.reset_progress();
          enforce_unlocks(game);
          write_back_settings(game);
          back(game);
        } else {
          static_assert(std::is_same_v<Kind, Entry::Row>);
        }
      },
      entry.value);
}

}  // namespace

void confirm(Game& game) {
  const std::optional<Entry> entry = selected_entry(game);
  if (!entry) return;
  if (connecting(game) && !entry->is<Entry::Field>() && !entry->is<Entry::Back>()) return;
  run_entry(game, *entry);
}

void adjust_selected(Game& game, int delta) {
  const std::optional<Entry> entry = selected_entry(game);
  if (!entry) return;
  if (const Entry::Setting* setting = entry->get_if<Entry::Setting>()) {
    adjust_setting(game, setting->id, delta);
  } else if (const Entry::Board* board = entry->get_if<Entry::Board>()) {
    step_board(game, board->field, delta);
  }
}

void adjust_setting(Game& game, SettingId id, int delta) {
  change_setting(game, id, delta);
  if (game.sounds) {
    game.sounds->set_volumes(game.volumes.music, game.volumes.effects, game.volumes.ambient);
    game.sounds->play(Cue::Toggle);
  }
  write_back_settings(game);
}

void back(Game& game) {
  if (connecting(game)) {
    leave_online(game);
    return;
  }
  ui::stack::Stack& stack = game.menu.stack;
  const Page left = stack.page;
  if (stack.pop(now(game))) {
    if (left == Page::Online) game.online.connect_status.clear();
    play(game.sounds, Cue::Back);
    return;
  }
  switch (stack.page) {
    case Page::Main:
      open_page(game, Page::QuitConfirm, 0, Cue::Confirm);
      break;
    case Page::Pause:
      game.scene = Scene::Racing;
      game.menu.overlay_page.reset();
      play(game.sounds, Cue::Back);
      break;
    case Page::Results:
      if (cup_has_round_after_this(game.race)) {
        open_page(game, Page::AbandonCupConfirm, 0, Cue::Confirm);
      } else {
        return_to_main_menu(game);
      }
      break;
    default:
      break;
  }
}

void enforce_unlocks(Game& game) {
  const rallox_profile::Unlocks unlocks = game.profile.unlocks();
  for (SeatSlot& seat : game.seats.lobby.slots) {
    if (settings::is_open(unlocks.cars, seat.player.car)) continue;
    seat.player.car = settings::next_open(seat.player.car, rallox_logic::car_variant_count, 1, unlocks.cars);
    seat.ready = false;
  }
  if (game.options.selected_track < builtin_course_count &&
      !settings::is_open(unlocks.tracks, game.options.selected_track)) {
    game.options.selected_track =
        settings::next_open(game.options.selected_track, builtin_course_count, 1, unlocks.tracks);
  }
}

void return_to_main_menu(Game& game) {
  game.menu.stack.reset(now(game));
  // A test drive belongs to the editor: it goes straight back there, with one change of music.
  if (game.editor && game.editor->test_drive) {
    finish_test_drive(game);
    return;
  }
  if (game.race.cup) {
    end_cup(game.race, game.options, game.seats.lobby, game.scene == Scene::Finished, game.profile, game.toasts);
  }
  game.scene = Scene::Menu;
  if (game.sounds) {
    game.sounds->start_menu_music();
    game.sounds->stop_engines();
  }
}

void show_results(Game& game) {
  submit_time_trial(game);
  game.menu.stack.reset(ui::Page::Results, initial_selection(game, ui::Page::Results), game.time);
  game.menu.overlay_page = ui::Page::Results;
}

void leave_online(Game& game) {
  leave_online_play(game.online);
  game.scene = Scene::Menu;
  if (game.sounds) game.sounds->start_menu_music();
}

void query_leaderboard(Game& game) {
  MenuState& menu = game.menu;
  if (!leaderboard_usable(game)) {
    menu.leaderboard.emplace("", "");
    menu.leaderboard->connect_for_queries(menu.server.trimmed_or(OnlineOptions::default_server_url));
  }
  menu.leaderboard_query_time = now(game);
  if (leaderboard_usable(game)) send_leaderboard_query(game);
}

bool lobby_device(Game& game, player::InputSource source, SeatAction action) {
  using seatplan::seats::LobbyButton;
  if (game.scene != Scene::Menu || game.menu.stack.page != Page::Players) return false;
  const auto new_player = [] { return player::Player{}; };
  const std::optional<std::size_t> seat = game.seats.lobby.slot_of(source);
  if (!seat) {
    if (action != SeatAction::Confirm) return false;
    // A time trial has one driver.
    if (!game.seats.lobby.slots.empty() && game.options.mode == rallox_profile::ModeKind::TimeTrial) return true;
    try_join(game.seats.lobby, source, game.sounds);
    enforce_unlocks(game);
    return true;
  }
  switch (action) {
    case SeatAction::Confirm:
      // A ready seat's join key goes on to the menu, where it normally starts the race.
      if (game.seats.lobby.slots[*seat].ready) return false;
      game.seats.lobby.press(source, LobbyButton::Ready, new_player);
      play(game.sounds, Cue::Confirm);
      return true;
    case SeatAction::Back:
      game.seats.lobby.press(source, LobbyButton::Back, new_player);
      play(game.sounds, Cue::Back);
      return true;
    case SeatAction::PreviousCar:
      step_slot_car(game, *seat, -1);
      return true;
    case SeatAction::NextCar:
      step_slot_car(game, *seat, 1);
      return true;
  }
  return false;
}

}  // namespace rallox::game::menu
