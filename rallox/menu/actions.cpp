// What the menu entries do: confirming, adjusting left and right, Back on every page, the
// settings with their write-back into the profile, the leaderboard query, unlock enforcement,
// the seats of the players-and-cars page and the results page.
//
//   confirm ──by entry──▶ push a page │ adjust_setting │ start a race │ connect │ leave │ ...
//   adjust_setting ──▶ the setting ──▶ sound set volumes, toggle tone ──▶ write_back_settings
//   back ──▶ pop a page, or by page: quit question, resume, abandon-cup question, main menu
//
// What reaches beyond the menu and the state it edits (races, scenes, connecting, the editor, the
// window) is returned as an Outcome.

#include "menu/actions.hpp"

#include "menu/layout.hpp"
#include "menu/settings.hpp"
#include "race/flow.hpp"
#include "race/profile_link.hpp"

#include "rallox_logic/car.hpp"
#include "rallox_profile/settings.hpp"
#include "rallox_profile/unlocks.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace rallox::game::menu {

namespace {

using rallox_profile::OnlineOptions;
namespace settings = ui::settings;

constexpr std::uint8_t leaderboard_rows_wanted = 10;
// The profile's own limit serves the menu too, so the clamp while stepping and the clamp in the
// write-back cannot disagree.
constexpr std::uint32_t max_bots = rallox_profile::RaceOptions::max_bots;
// Easy, medium, hard; day, night, rain; off, respawn, permanent.
constexpr std::size_t difficulty_count = 3;
constexpr std::size_t weather_count = 3;
constexpr std::size_t damage_count = 3;

// The Online scene shows a menu page only while connecting (the online page) and for the
// leave-race question over an online race. While connecting, the only way off the page is to
// leave online play: anything else would drop the connect status (and with it the time-out) or
// start a local race beside the open connection.
bool connecting(const Context& at) { return at.place == Place::Online && at.menu.stack.page != Page::LeaveRaceConfirm; }

// The unlock list covers the built-in courses alone, so an index at or past builtin_course_count
// is never locked and the list is not asked about it.
bool builtin_course_locked(const Context& at, std::size_t track) {
  return track < builtin_course_count && !settings::is_open(at.profile.unlocks().tracks, track);
}

// The value is used as an index and cast back, so the enumerators must run from 0 to count − 1
// without gaps, and `count` must follow when one is added.
template <class Enum>
Enum cycled(Enum value, std::size_t count, int delta) {
  return static_cast<Enum>(settings::cycle(static_cast<std::size_t>(value), count, delta));
}

float stepped_level(float level, int delta) {
  return settings::step_slider(level, settings::unit_range, settings::unit_step, delta);
}

// ---- the write-back ----

// Every setting the menus change goes into the profile, which is saved at once.
void write_back_settings(const Context& at) {
  // Copies what the menus keep outside the profile. Fullscreen, screen shake and unlock-all are
  // missing here because change_setting edits them in the stored settings directly.
  rallox_profile::Settings& stored = at.profile.settings;
  stored.music_volume = at.volumes.music;
  stored.effects_volume = at.volumes.effects;
  stored.ambient_volume = at.volumes.ambient;
  // An automatic language stays automatic for as long as it resolves to the language in use.
  if (rallox_profile::language(stored) != at.language) stored.language = at.language;

  const RaceOptions& options = at.options;
  rallox_profile::RaceOptions& race = stored.race;
  // Capped while still a size_t, before the narrowing to 32 bits, so a huge count ends at max_bots
  // instead of losing its high bits.
  race.bots = static_cast<std::uint32_t>(std::min<std::size_t>(options.bots, max_bots));
  race.difficulty = options.difficulty;
  race.direction = options.reversed ? rallox_profile::Direction::Reverse : rallox_profile::Direction::Forward;
  race.mode = options.mode;
  race.damage = options.damage;
  race.ghost = options.ghost_option;
  race.weapons = options.weapons;
  race.laps = options.laps;
  // Cup rounds overwrite the weather; the player's own choice is the one kept.
  race.weather = at.race.cup ? at.race.cup->weather : options.weather;

  // Normalized before saving, so the file receives the adjusted values and not the raw ones copied
  // above.
  stored.normalize();
  profile_link::save_profile(at.profile);
}

// The setting changed; the window mode asks the game to apply it.
Outcome change_setting(const Context& at, SettingId id, int delta) {
  RaceOptions& options = at.options;
  Volumes& volumes = at.volumes;
  rallox_profile::Settings& stored = at.profile.settings;
  switch (id) {
    case SettingId::Bots: {
      // Signed arithmetic lets the sum fall below zero before the clamp: 0 bots with delta −1
      // gives −1, then 0, where an unsigned count would wrap to a huge number. A count above the
      // limit is first pulled down to it, so one step left then lands on max_bots − 1.
      const auto bots = static_cast<std::int64_t>(std::min<std::size_t>(options.bots, max_bots));
      options.bots = static_cast<std::size_t>(std::clamp<std::int64_t>(bots + delta, 0, max_bots));
      break;
    }
    case SettingId::Difficulty:
      options.difficulty = cycled(options.difficulty, difficulty_count, delta);
      break;
    case SettingId::Direction:
      // The two-way settings ignore delta: left and right both flip them.
      options.reversed = !options.reversed;
      break;
    case SettingId::Weather:
      options.weather = cycled(options.weather, weather_count, delta);
      break;
    case SettingId::Damage:
      options.damage = cycled(options.damage, damage_count, delta);
      break;
    case SettingId::Ghost:
      options.ghost_option = !options.ghost_option;
      break;
    case SettingId::Weapons:
      options.weapons = !options.weapons;
      break;
    case SettingId::Laps:
      options.laps = settings::laps_choice(options.laps, delta);
      break;
    case SettingId::MusicVolume:
      volumes.music = stepped_level(volumes.music, delta);
      break;
    case SettingId::EffectsVolume:
      volumes.effects = stepped_level(volumes.effects, delta);
      break;
    case SettingId::AmbientVolume:
      volumes.ambient = stepped_level(volumes.ambient, delta);
      break;
    case SettingId::Language:
      at.language = cycled(at.language, rallox_logic::language_count, delta);
      // Follows the language change because the table is looked up from the new value; the pages
      // read both through the view.
      at.texts = texts_of(at.language);
      break;
    case SettingId::Fullscreen:
      stored.fullscreen = !stored.fullscreen;
      // Returns early with the new mode for the game to apply. The flag is already in the stored
      // settings, and adjust_setting still saves them after this return.
      return stored.fullscreen ? Outcome::Fullscreen : Outcome::Windowed;
    case SettingId::ScreenShake:
      stored.screen_shake = stepped_level(stored.screen_shake, delta);
      break;
    case SettingId::UnlockAll:
      stored.unlock_all = !stored.unlock_all;
      // Checked at once, so a car or course that is no longer open does not stay chosen until the
      // next race start.
      enforce_unlocks(at);
      break;
  }
  return Outcome::None;
}

// ---- pages ----

void open_page(const Context& at, Page page, std::size_t selection, Cue tone) {
  at.menu.stack.push(page, selection, at.time);
  play(at.sounds, tone);
}

// Starts the filter from the current choices. Without a seat the car of the previous filter stays,
// and the kind of time is left as it was last set.
void open_leaderboard(const Context& at) {
  rallox_protocol::LeaderboardKey& filter = at.menu.leaderboard_filter;
  // The key holds the track in eight bits, so only the low byte of the index goes in; the car
  // below is treated the same way.
  filter.track = static_cast<std::uint8_t>(at.options.selected_track & 0xff);
  filter.reversed = at.options.reversed;
  if (!at.lobby.slots.empty()) filter.car = static_cast<std::uint8_t>(at.lobby.slots.front().player.car & 0xff);
  open_page(at, Page::Leaderboard, 0, Cue::Confirm);
  query_leaderboard(at.menu, at.time);
}

// A closed connection counts as none, which is what makes query_leaderboard replace it with a new
// one.
bool leaderboard_usable(const MenuState& menu) {
  return menu.leaderboard && menu.leaderboard->phase != online::OnlinePhase::Closed;
}

// Callers must have checked leaderboard_usable first: the connection is dereferenced here without
// a test.
void send_leaderboard_query(MenuState& menu) {
  menu.leaderboard->query_leaderboard(menu.leaderboard_filter, leaderboard_rows_wanted);
}

// Unlike query_leaderboard this never opens a connection. Without a usable one the filter and the
// query time still change, but nothing is sent.
void step_board(const Context& at, BoardField field, int delta) {
  MenuState& menu = at.menu;
  menu.leaderboard_filter = ui::leaderboard::step_board(menu.leaderboard_filter, field, delta);
  play(at.sounds, Cue::Toggle);
  menu.leaderboard_query_time = at.time;
  if (leaderboard_usable(menu)) send_leaderboard_query(menu);
}

void choose_mode(const Context& at, rallox_profile::ModeKind mode) {
  at.options.mode = mode;
  write_back_settings(at);
  open_page(at, Page::Tracks, at.options.selected_track, Cue::Confirm);
}

// A locked course answers with the Back tone and leaves the page open. An open one becomes the
// choice, and the seats' cars are checked before the players page takes its first selection.
void choose_track(const Context& at, std::size_t track) {
  if (builtin_course_locked(at, track)) {
    play(at.sounds, Cue::Back);
    return;
  }
  at.options.selected_track = track;
  enforce_unlocks(at);
  open_page(at, Page::Players, initial_selection(at.view(), Page::Players), Cue::Confirm);
}

// Confirming the start speaks for everyone: each seat is marked ready, even one that
// enforce_unlocks has just made unready. The lock is tested again afterwards because the track
// grid can leave a locked course selected; without seats nothing starts either.
Outcome start_race_when_ready(const Context& at) {
  enforce_unlocks(at);
  if (at.lobby.slots.empty() || builtin_course_locked(at, at.options.selected_track)) return Outcome::None;
  for (SeatSlot& seat : at.lobby.slots) seat.ready = true;
  return Outcome::StartRace;
}

// ---- online play ----

// The online options are stored before connecting, so the connection uses the stored ones.
Outcome connect(const Context& at) {
  MenuState& menu = at.menu;
  OnlineOptions& stored = at.profile.settings.online;
  stored.server_url = menu.server.trimmed_or(OnlineOptions::default_server_url);
  stored.room = menu.room.trimmed_or(OnlineOptions::default_room);
  stored.nickname = menu.nickname.trimmed_or(OnlineOptions::default_nickname);
  at.profile.settings.normalize();
  profile_link::save_profile(at.profile);
  return Outcome::Connect;
}

// The Leave entry: of the leave-race question over an online race, or of the abandon-cup
// question.
Outcome leave(const Context& at) {
  ui::stack::Stack& stack = at.menu.stack;
  // Read before the pop, which changes stack.page; afterwards the two questions could not be told
  // apart.
  const Page asked_on = stack.page;
  stack.pop(at.time);
  if (asked_on != Page::LeaveRaceConfirm) return return_to_main_menu(at);
  // When the question lies on the stack twice in a row, the second copy goes as well, so the
  // player does not meet it again after leaving.
  if (stack.page == Page::LeaveRaceConfirm) stack.pop(at.time);
  return Outcome::LeaveOnline;
}

// ---- the results ----

// The race time counts only with the course's own lap count; the best lap counts always.
void submit_time_trial(const Context& at) {
  online::OnlineState* board = at.menu.leaderboard ? &*at.menu.leaderboard : nullptr;
  if (at.options.mode != rallox_profile::ModeKind::TimeTrial || board == nullptr ||
      board->phase == online::OnlinePhase::Closed)
    return;
  const LocalRace& race = at.race;
  // Each of these is indexed or dereferenced below, so a missing race, an empty player list or an
  // empty lobby ends the submission quietly.
  if (!race.state || race.state->players.empty() || at.lobby.slots.empty()) return;
  // The times come from the race's first player and the car from the first seat, so the two must
  // describe the same driver.
  const rallox_logic::RacePlayer& first = race.state->players[0];
  if (!first.finished) return;
  // Both submissions share track, car and direction; only the kind of time differs.
  const auto key = [&](rallox_protocol::TimeKind kind) {
    return rallox_protocol::LeaderboardKey{static_cast<std::uint8_t>(at.options.selected_track),
                                           static_cast<std::uint8_t>(at.lobby.slots[0].player.car), at.options.reversed,
                                           kind};
  };
  const std::string& nickname = at.profile.settings.online.nickname;
  if (!at.options.laps) board->submit_time(key(rallox_protocol::TimeKind::RaceTime), nickname, first.race_time);
  if (!first.lap_times.empty()) {
    // The list is known not to be empty here, so the iterator may be dereferenced. Laps of 31.2,
    // 30.4 and 30.9 submit 30.4.
    const float best_lap = *std::min_element(first.lap_times.begin(), first.lap_times.end());
    board->submit_time(key(rallox_protocol::TimeKind::BestLap), nickname, best_lap);
  }
}

// The results page and the pause page both end a race; a cup with a round to come asks first.
Outcome leave_race(const Context& at) {
  // With a round still to come this only opens the question and returns None; the cup is given up
  // later, when the question's Leave entry runs leave.
  if (!cup_has_round_after_this(at.race)) return return_to_main_menu(at);
  open_page(at, Page::AbandonCupConfirm, 0, Cue::Confirm);
  return Outcome::None;
}

Outcome resume(const Context& at) {
  // Only the overlay is taken down; the page stack stays as it is.
  at.menu.overlay_page.reset();
  play(at.sounds, Cue::Back);
  return Outcome::Resume;
}

// Dispatches on the entry's type at compile time. Branches that return hand their outcome straight
// to the caller; the others do their work and fall through to None.
Outcome run_entry(const Context& at, const Entry& entry) {
  return std::visit(
      [&](const auto& kind) -> Outcome {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Entry::Page>) {
          if (kind.page == Page::Leaderboard) {
            open_leaderboard(at);
          } else {
            open_page(at, kind.page, initial_selection(at.view(), kind.page), Cue::Confirm);
          }
        } else if constexpr (std::is_same_v<Kind, Entry::Mode>) {
          choose_mode(at, kind.mode);
        } else if constexpr (std::is_same_v<Kind, Entry::Track>) {
          choose_track(at, kind.index);
        } else if constexpr (std::is_same_v<Kind, Entry::Setting>) {
          // Confirm acts as one step to the right, except on sliders, which move only by left and
          // right.
          if (!is_slider(kind.id)) return adjust_setting(at, kind.id, 1);
        } else if constexpr (std::is_same_v<Kind, Entry::Board>) {
          step_board(at, kind.field, 1);
        } else if constexpr (std::is_same_v<Kind, Entry::Field>) {
          ui::stack::Stack& stack = at.menu.stack;
          const std::size_t count = entries_of(at.view(), stack.page).size();
          // Confirm on a text field moves on to the next entry and stops at the last: with 4
          // entries, selection 2 becomes 3 and 3 stays 3. The test for 0 keeps count − 1 from
          // wrapping on an empty page.
          stack.select(std::min(stack.selection + 1, count == 0 ? 0 : count - 1));
        } else if constexpr (std::is_same_v<Kind, Entry::Connect>) {
          // While an attempt is running, a further confirm falls through and does not start a
          // second one.
          if (!at.online.connect_status.is_connecting()) return connect(at);
        } else if constexpr (std::is_same_v<Kind, Entry::Editor>) {
          return Outcome::OpenEditor;
        } else if constexpr (std::is_same_v<Kind, Entry::StartRace>) {
          return start_race_when_ready(at);
        } else if constexpr (std::is_same_v<Kind, Entry::Back>) {
          return back(at);
        } else if constexpr (std::is_same_v<Kind, Entry::Quit>) {
          return Outcome::Quit;
        } else if constexpr (std::is_same_v<Kind, Entry::Resume>) {
          return resume(at);
        } else if constexpr (std::is_same_v<Kind, Entry::Restart>) {
          return Outcome::StartRace;
        } else if constexpr (std::is_same_v<Kind, Entry::LeaveRace>) {
          return leave_race(at);
        } else if constexpr (std::is_same_v<Kind, Entry::NextRace>) {
          return cup_has_round_after_this(at.race) ? Outcome::NextCupRace : return_to_main_menu(at);
        } else if constexpr (std::is_same_v<Kind, Entry::Leave>) {
          return leave(at);
        } else if constexpr (std::is_same_v<Kind, Entry::ResetProgress>) {
          // The order matters: the unlocks are checked against the reset profile, the settings are
          // then saved, and back closes the question last.
          at.profile.reset_progress();
          enforce_unlocks(at);
          write_back_settings(at);
          return back(at);
        } else {
          // Row is the one kind that does nothing on confirm. A new kind of entry without its own
          // branch stops the build here.
          static_assert(std::is_same_v<Kind, Entry::Row>);
        }
        return Outcome::None;
      },
      entry.value);
}

}  // namespace

View Context::view() const {
  // Filled by position, so this list must keep the order of View's fields.
  return {menu, place, texts, language, options, volumes, profile, lobby, courses, race, online, time, window};
}

Outcome menu_button(const Context& at, MenuButton button) {
  ui::stack::Stack& stack = at.menu.stack;
  // On the track grid both axes move the selection. On other pages up and down move it, while left
  // and right adjust the entry and return before the navigate tone, since adjusting plays its own.
  const auto step = [&](int dx, int dy) -> Outcome {
    if (stack.page == Page::Tracks) {
      stack.select(ui::layout::grid_step(stack.selection, track_count(at.view()), dx, dy));
      // The choice follows the highlight without an unlock check, so a locked course can be
      // selected while browsing; choose_track and start_race_when_ready are where it is refused.
      at.options.selected_track = stack.selection;
    } else if (dy != 0) {
      stack.step(entries_of(at.view(), stack.page).size(), dy);
    } else {
      return adjust_selected(at, dx);
    }
    play(at.sounds, Cue::Navigate);
    return Outcome::None;
  };
  switch (button) {
    case MenuButton::Up:
      return step(0, -1);
    case MenuButton::Down:
      return step(0, 1);
    case MenuButton::Left:
      return step(-1, 0);
    case MenuButton::Right:
      return step(1, 0);
    case MenuButton::Confirm:
      return confirm(at);
    case MenuButton::Back:
      return back(at);
  }
  return Outcome::None;
}

Outcome confirm(const Context& at) {
  const std::optional<Entry> entry = selected_entry(at.view());
  if (!entry) return Outcome::None;
  // Editing the fields and going back remain possible while connecting; other entries are ignored
  // without a tone.
  if (connecting(at) && !entry->is<Entry::Field>() && !entry->is<Entry::Back>()) return Outcome::None;
  return run_entry(at, *entry);
}

Outcome adjust_selected(const Context& at, int delta) {
  const std::optional<Entry> entry = selected_entry(at.view());
  if (!entry) return Outcome::None;
  if (const Entry::Setting* setting = entry->get_if<Entry::Setting>()) {
    return adjust_setting(at, setting->id, delta);
  }
  if (const Entry::Board* board = entry->get_if<Entry::Board>()) step_board(at, board->field, delta);
  return Outcome::None;
}

Outcome adjust_setting(const Context& at, SettingId id, int delta) {
  const Outcome outcome = change_setting(at, id, delta);
  if (at.sounds) {
    // The new levels are handed over before the tone is played, so the tone can already sound at
    // the changed volume.
    at.sounds->set_volumes(at.volumes);
    at.sounds->play(Cue::Toggle);
  }
  write_back_settings(at);
  return outcome;
}

Outcome back(const Context& at) {
  // Tested before the pop, so the online page stays on the stack until the game has acted on the
  // outcome.
  if (connecting(at)) return Outcome::LeaveOnline;
  ui::stack::Stack& stack = at.menu.stack;
  const Page left = stack.page;
  // A successful pop ends the matter. When it fails there is no page to return to, and the switch
  // below decides by the page that is still open.
  if (stack.pop(at.time)) {
    play(at.sounds, Cue::Back);
    return left == Page::Online ? Outcome::ForgetConnectStatus : Outcome::None;
  }
  switch (stack.page) {
    case Page::Main:
      open_page(at, Page::QuitConfirm, 0, Cue::Confirm);
      break;
    case Page::Pause:
      return resume(at);
    case Page::Results:
      return leave_race(at);
    default:
      break;
  }
  return Outcome::None;
}

// Seats whose car is open keep their readiness; a seat that is moved loses it, so its player sees
// the new car before confirming again. Courses past the built-in ones are left alone.
void enforce_unlocks(const Context& at) {
  const rallox_profile::Unlocks unlocks = at.profile.unlocks();
  for (SeatSlot& seat : at.lobby.slots) {
    if (settings::is_open(unlocks.cars, seat.player.car)) continue;
    seat.player.car = settings::next_open(seat.player.car, rallox_logic::car_variant_count, 1, unlocks.cars);
    seat.ready = false;
  }
  RaceOptions& options = at.options;
  if (options.selected_track < builtin_course_count && !settings::is_open(unlocks.tracks, options.selected_track)) {
    options.selected_track = settings::next_open(options.selected_track, builtin_course_count, 1, unlocks.tracks);
  }
}

Outcome return_to_main_menu(const Context& at) {
  at.menu.stack.reset(at.time);
  return Outcome::MainMenu;
}

void show_results(const Context& at) {
  // Nothing here remembers an earlier submission, so a second call for the same finish would send
  // the times again.
  submit_time_trial(at);
  at.menu.stack.reset(Page::Results, initial_selection(at.view(), Page::Results), at.time);
  at.menu.overlay_page = Page::Results;
}

void query_leaderboard(MenuState& menu, float time) {
  if (!leaderboard_usable(menu)) {
    // Builds a new connection in place, dropping a closed one if there was one.
    menu.leaderboard.emplace("", "");
    menu.leaderboard->connect_for_queries(menu.server.trimmed_or(OnlineOptions::default_server_url));
  }
  menu.leaderboard_query_time = time;
  // Tested again because connecting may have left the new connection closed; the query time is
  // recorded either way.
  if (leaderboard_usable(menu)) send_leaderboard_query(menu);
}

bool lobby_device(const Context& at, player::InputSource source, SeatAction action) {
  using seatplan::seats::LobbyButton;
  // Outside the players page each action is reported as unused, so the caller treats it as
  // ordinary menu input.
  if (at.place != Place::Menu || at.menu.stack.page != Page::Players) return false;
  SeatLobby& lobby = at.lobby;
  const auto new_player = [] { return player::Player{}; };
  const std::optional<std::size_t> seat = lobby.slot_of(source);
  if (!seat) {
    // A device without a seat can only join; its other actions go on to the menu, so it can still
    // move the selection or leave the page.
    if (action != SeatAction::Confirm) return false;
    // A time trial has one driver.
    if (!lobby.slots.empty() && at.options.mode == rallox_profile::ModeKind::TimeTrial) return true;
    try_join(lobby, source, at.sounds);
    // A joining player may bring a car that is not unlocked, so the seats are checked right after.
    // The key counts as used even when no seat was taken.
    enforce_unlocks(at);
    return true;
  }
  switch (action) {
    case SeatAction::Confirm:
      // A ready seat's join key goes on to the menu, where it normally starts the race.
      if (lobby.slots[*seat].ready) return false;
      lobby.press(source, LobbyButton::Ready, new_player);
      play(at.sounds, Cue::Confirm);
      return true;
    case SeatAction::Back:
      // A seated device's Back goes to its seat and is used up here, so it does not also close the
      // page.
      lobby.press(source, LobbyButton::Back, new_player);
      play(at.sounds, Cue::Back);
      return true;
    case SeatAction::PreviousCar:
      step_slot_car(at, *seat, -1);
      return true;
    case SeatAction::NextCar:
      step_slot_car(at, *seat, 1);
      return true;
  }
  return false;
}

void step_slot_car(const Context& at, std::size_t seat, int d) {
  if (seat >= at.lobby.slots.size()) return;
  SeatSlot& slot = at.lobby.slots[seat];
  // Only the unlocks are consulted, not the other seats, so two players may drive the same car.
  slot.player.car = settings::next_open(slot.player.car, rallox_logic::car_variant_count, d, at.profile.unlocks().cars);
  slot.ready = false;
  play(at.sounds, Cue::Navigate);
}

}  // namespace rallox::game::menu
