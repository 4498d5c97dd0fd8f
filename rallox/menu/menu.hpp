#pragma once

// The menu: a stack of pages, each a list of entries rebuilt from the game whenever it is drawn,
// hit or stepped, so a page always shows the profile, the seats, the cup and the leaderboard as
// they are. Nothing of a page is kept between uses.
//
//   entries_of(page) ──row(entry)──▶ what is drawn and hit
//   menu_button ──▶ selection moves │ adjust_selected ──▶ adjust_setting ──▶ settings write-back
//               │                   │                                        (profile saved)
//               └──▶ confirm / back ──▶ page stack, scene changes, races, connecting, the editor
//
// The keyboard, mouse and gamepad dispatch only turn devices into these calls.

#include "menu/layout.hpp"
#include "menu/leaderboard.hpp"
#include "menu/page.hpp"
#include "menu/row.hpp"
#include "menu/setting_id.hpp"
#include "menu/stack.hpp"
#include "menu/text_field.hpp"
#include "online/online_state.hpp"
#include "online/play.hpp"
#include "seats/player.hpp"

#include "rallox_profile/options.hpp"
#include "rallox_protocol/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rallox::game {
class Game;
}

namespace rallox::game::menu {

using ui::Page;
using ui::leaderboard::BoardField;

// The online page's text fields.
enum class FieldId : std::uint8_t { Server = 0, Room = 1, Nickname = 2 };
inline constexpr std::size_t field_count = 3;

// One menu entry: what confirming and adjusting it does, and what its row shows.
struct Entry {
  struct Page {
    ui::Page page;
    bool operator==(const Page&) const = default;
  };
  struct Mode {
    rallox_profile::ModeKind mode;
    bool operator==(const Mode&) const = default;
  };
  // 0 to 11 the built-in courses (the arenas in the derby), 12 + k the custom course k.
  struct Track {
    std::size_t index;
    bool operator==(const Track&) const = default;
  };
  struct Setting {
    SettingId id;
    bool operator==(const Setting&) const = default;
  };
  // A part of the leaderboard filter.
  struct Board {
    BoardField field;
    bool operator==(const Board&) const = default;
  };
  struct Field {
    FieldId field;
    bool operator==(const Field&) const = default;
  };
  struct Connect {
    bool operator==(const Connect&) const = default;
  };
  struct Editor {
    bool operator==(const Editor&) const = default;
  };
  struct StartRace {
    bool operator==(const StartRace&) const = default;
  };
  struct Back {
    bool operator==(const Back&) const = default;
  };
  struct Quit {
    bool operator==(const Quit&) const = default;
  };
  struct Resume {
    bool operator==(const Resume&) const = default;
  };
  struct Restart {
    bool operator==(const Restart&) const = default;
  };
  struct LeaveRace {
    bool operator==(const LeaveRace&) const = default;
  };
  struct NextRace {
    bool operator==(const NextRace&) const = default;
  };
  struct Leave {
    bool operator==(const Leave&) const = default;
  };
  struct ResetProgress {
    bool operator==(const ResetProgress&) const = default;
  };
  // A row that only shows something: confirming it does nothing.
  struct Row {
    ui::Row row;
    bool operator==(const Row&) const = default;
  };

  // Alternatives in kind order 0..17.
  using Value = std::variant<Page, Mode, Track, Setting, Board, Field, Connect, Editor, StartRace, Back, Quit, Resume,
                             Restart, LeaveRace, NextRace, Leave, ResetProgress, Row>;
  Value value;

  template <class Kind>
  requires std::is_constructible_v<Value, Kind>
  constexpr Entry(Kind kind) : value(std::move(kind)) {}

  std::size_t kind() const { return value.index(); }
  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  template <class Kind>
  const Kind* get_if() const {
    return std::get_if<Kind>(&value);
  }

  bool operator==(const Entry&) const = default;
};

// The abstract menu button that keys and gamepad buttons become.
enum class MenuButton : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Confirm = 4, Back = 5 };

// What one device does on the players-and-cars page.
enum class SeatAction : std::uint8_t { Confirm = 0, Back = 1, PreviousCar = 2, NextCar = 3 };

// The window mode that a menu action asked for and the input dispatch has not applied yet.
enum class FullscreenRequest : std::uint8_t { Windowed = 0, Fullscreen = 1, None = 2 };

struct MenuState {
  ui::stack::Stack stack;
  ui::text_field::TextField server{"", ui::text_field::server_chars};
  ui::text_field::TextField room{"", ui::text_field::room_chars};
  ui::text_field::TextField nickname{"", ui::text_field::nickname_chars};
  // A connection used only for leaderboard queries.
  std::optional<online::OnlineState> leaderboard;
  // The key of the leaderboard query, compared with the key of the answer.
  rallox_protocol::LeaderboardKey leaderboard_filter{0, 0, false, rallox_protocol::TimeKind::BestLap};
  float leaderboard_query_time = 0.0f;
  bool quit_request = false;
  FullscreenRequest fullscreen_request = FullscreenRequest::None;
  // The page (pause or results) the menu was last set up for in a race scene.
  std::optional<Page> overlay_page;

  MenuState() = default;
  // The text fields hold the stored server address, room and nickname.
  explicit MenuState(const rallox_profile::OnlineOptions& online);

  ui::text_field::TextField& field(FieldId id);
  const ui::text_field::TextField& field(FieldId id) const;
};

// ---- pages and entries ----

// How an entry that opens the page names it ("Play"), and the heading the page shows; they
// differ only on the reset question. The derby names its track page and results its own way.
std::string_view page_name(const Game& game, Page page);
std::string_view page_title(const Game& game, Page page);
// The entries of a page, built afresh from the game.
std::vector<Entry> entries_of(const Game& game, Page page);
// What the entry shows.
ui::Row row(const Game& game, const Entry& entry);
// The race settings of the players-and-cars page for the current mode.
std::span<const SettingId> race_settings(const Game& game);
// The number of courses the track page offers: the 12 arenas in the derby, else the 12
// built-in courses and the custom ones.
std::size_t track_count(const Game& game);
// The layout of the current page; the results page makes room for the race's players.
ui::layout::PageLayout page_layout(const Game& game);
// The same for a caller that already holds the page's entries, so they are not built twice.
ui::layout::PageLayout page_layout(const Game& game, std::size_t entry_count);
// The entry at the current selection; none when the selection lies beyond the page.
std::optional<Entry> selected_entry(const Game& game);
// The entry index a page opened from the menu starts on.
std::size_t initial_selection(const Game& game, Page page);

// ---- actions ----

// Moves the selection (the track grid steps by rows and columns) or runs the selected entry.
void menu_button(Game& game, MenuButton button);
void confirm(Game& game);
// Left (-1) or right (+1) on the selected entry: a setting changes, a leaderboard filter part
// steps; other entries do nothing.
void adjust_selected(Game& game, int delta);
// Changes one setting, hands the volumes to the sound set and stores the settings in the
// profile, which is saved.
void adjust_setting(Game& game, SettingId id, int delta);
void back(Game& game);
// Moves seats with a locked car, and a locked built-in course, to the next unlocked ones.
void enforce_unlocks(Game& game);
// Ends a running cup (recording the win when the player earned it) and shows the main menu. A
// test drive left this way goes straight back to the editor.
void return_to_main_menu(Game& game);
// Ends online play from the menu: disconnects, shows the menu scene and its music.
void leave_online(Game& game);
// Asks the server for the leaderboard of the filter, connecting first when needed.
void query_leaderboard(Game& game);

// The results page with its first entry chosen, set up once per finish, and a finished time
// trial's times sent to the leaderboard connection. The finish does it in the same step, so keys
// that come before the next frame already act on the results page.
void show_results(Game& game);

// ---- seats ----

// One device's action on the players-and-cars page: true when it was used there, false when it
// is ordinary menu input.
bool lobby_device(Game& game, player::InputSource source, SeatAction action);

// Moves the seat's car choice to the next unlocked car in direction `d` (+1 or -1), makes the
// seat unready and plays the navigate tone, even when no other car is unlocked. A seat index
// beyond the seats does nothing.
void step_slot_car(Game& game, std::size_t seat, int d);

}  // namespace rallox::game::menu
