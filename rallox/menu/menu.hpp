#pragma once

// The menu's pages: a stack of pages, each a list of entries rebuilt from the game whenever it is
// drawn, hit or stepped, so a page always shows the profile, the seats, the cup and the
// leaderboard as they are. Nothing of a page is kept between uses.
//
//   entries_of(page) ──row(entry)──▶ what is drawn and hit
//
// Everything here reads the game through a View, built by the caller for the call; what the menu
// does is in menu/actions.hpp.

#include "menu/layout.hpp"
#include "menu/leaderboard.hpp"
#include "menu/page.hpp"
#include "menu/row.hpp"
#include "menu/setting_id.hpp"
#include "menu/state.hpp"
#include "online/play.hpp"
#include "race/courses.hpp"
#include "race/options.hpp"
#include "race/state.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"
#include "texts/texts.hpp"

#include "rallox_logic/lang.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/profile.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rallox::game::menu {

using ui::Page;
using ui::leaderboard::BoardField;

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

// The scene the menu's pages are shown in, as far as they differ by it: the menu scene, the Online
// scene (the online page while connecting, the leave question over an online race), or any other
// (the pause and results pages over a race).
enum class Place : std::uint8_t { Menu = 0, Online = 1, Other = 2 };

// What the menu's pages are built from: the menu and what it shows of the rest of the game,
// read-only, for one call.
struct View {
  const MenuState& menu;
  Place place = Place::Menu;
  const Texts& texts;
  rallox_logic::Language language = rallox_logic::Language::English;
  const RaceOptions& options;
  const Volumes& volumes;
  const rallox_profile::Profile& profile;
  const SeatLobby& lobby;
  const Courses& courses;
  const LocalRace& race;
  const OnlinePlay& online;
  float time = 0.0f;              // the game clock
  std::array<float, 2> window{};  // pixels
};

// ---- pages and entries ----

// How an entry that opens the page names it ("Play"), and the heading the page shows; they
// differ only on the reset question. The derby names its track page and results its own way.
std::string_view page_name(const View& view, Page page);
std::string_view page_title(const View& view, Page page);
// The entries of a page, built afresh from the game.
std::vector<Entry> entries_of(const View& view, Page page);
// What the entry shows.
ui::Row row(const View& view, const Entry& entry);
// The race settings of the players-and-cars page for the mode.
std::span<const SettingId> race_settings(rallox_profile::ModeKind mode);
// The number of courses the track page offers: the 12 arenas in the derby, else the 12
// built-in courses and the custom ones.
std::size_t track_count(const View& view);
// The layout of the current page; the results page makes room for the race's players.
ui::layout::PageLayout page_layout(const View& view);
// The same for a caller that already holds the page's entries, so they are not built twice.
ui::layout::PageLayout page_layout(const View& view, std::size_t entry_count);
// The entry at the current selection; none when the selection lies beyond the page.
std::optional<Entry> selected_entry(const View& view);
// The entry index a page opened from the menu starts on.
std::size_t initial_selection(const View& view, Page page);

}  // namespace rallox::game::menu
