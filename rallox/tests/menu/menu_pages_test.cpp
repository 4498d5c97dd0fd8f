// Golden English rows of every menu page. Each page is shown in a state that exercises what
// its rows depend on; a row is written "label | value | style".

#include "app/game.hpp"
#include "app/views.hpp"
#include "menu/menu.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using menu::Entry;
using ui::Page;
using ui::Row;
using ui::RowStyle;

// Turns a style into the last part of a golden line by visiting its variant. Sliders, toggles and
// achievements add their values, so a wrong fraction or state fails the comparison too. A style
// added to the variant needs a branch of its own here, or the lambda has no string to return for
// it.
std::string style_text(const RowStyle& style) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, RowStyle::Action>) return "action";
        if constexpr (std::is_same_v<S, RowStyle::Choice>) return "choice";
        // {fmt} prints the shortest digits that give the same float back, so a full slider reads
        // "1" and three bots of seven read "0.42857143".
        if constexpr (std::is_same_v<S, RowStyle::Slider>) return fmt::format("slider {}", s.fraction);
        if constexpr (std::is_same_v<S, RowStyle::Toggle>) return s.on ? "toggle on" : "toggle off";
        if constexpr (std::is_same_v<S, RowStyle::TextField>) return "field";
        if constexpr (std::is_same_v<S, RowStyle::Line>) return "line";
        if constexpr (std::is_same_v<S, RowStyle::Header>) return "header";
        if constexpr (std::is_same_v<S, RowStyle::Text>) return "text";
        if constexpr (std::is_same_v<S, RowStyle::TrackCard>) return "card";
        if constexpr (std::is_same_v<S, RowStyle::Achievement>)
          return fmt::format("achievement {} {} {}", s.unlocked ? "unlocked" : "locked", s.fraction, s.description);
      },
      style.value);
}

// Writes the rows of `page` as golden lines. The page is passed for the list of entries, while
// each row is made from the view of the game, so the caller must have put the same page on show.
// Otherwise labels that depend on the page, such as Back, come out differently.
std::vector<std::string> shown(const Game& game, Page page) {
  std::vector<std::string> lines;
  for (const Entry& entry : menu::entries_of(menu_view(game), page)) {
    const Row r = menu::row(menu_view(game), entry);
    lines.push_back(fmt::format("{} | {} | {}", r.label, r.value, style_text(r.style)));
  }
  return lines;
}

using Lines = std::vector<std::string>;

// A page shown in a state: the setup runs on a new game with an empty profile in English.
struct PageCase {
  // Also the source of the test's name, so it has to stay unique within the table.
  const char* name;
  Page page;
  // Must hold a callable, as the test calls it without a check. Cases with nothing to prepare pass
  // `nothing`.
  std::function<void(Game&)> setup;
  // The complete page from top to bottom, so order and number count as well as the text.
  Lines rows;
};

// Stands in where a page needs no state, because calling an empty std::function would throw.
void nothing(Game&) {}

// Built on the first call and kept, so the parameterised test and the check that every page is
// covered read the same table.
const std::vector<PageCase>& page_cases() {
  static const std::vector<PageCase> cases{
      {"main",
       Page::Main,
       nothing,
       {"Play |  | action", "Track editor |  | action", "Online |  | action", "Settings |  | action",
        "Controls |  | action", "Records |  | action", "Statistics |  | action", "Achievements |  | action",
        "Credits |  | action", "Quit |  | action"}},
      {"modes",
       Page::Play,
       nothing,
       {"Single Race | One race on one track | action", "Time trial | Alone against the clock and your ghost | action",
        "Cup | Four races, points decide | action", "Derby | Last car standing wins | action", "Back |  | action"}},
      {"tracks with one win and a custom course",
       Page::Tracks,
       [](Game& g) {
         // One win is short of every win lock: Speed shows 1/2 and Drag Strip 1/8. The custom
         // course has no lock and follows the built-in tracks.
         g.profile.stats.record(rallox_profile::Stat::Wins, 1);
         g.courses.custom.push_back(custom_course("Hill loop"));
       },
       {"Normal |  | card", "Water |  | card", "Ice |  | card", "Mud |  | card", "Turbo |  | card",
        "Speed | Locked: Wins 1/2 | card", "Lava | Locked: Wins 1/3 | card", "Fork | Locked: Wins 1/5 | card",
        "Zigzag | Locked: Cup wins 0/1 | card", "Drag Strip | Locked: Wins 1/8 | card",
        "Marathon | Locked: Cup wins 0/2 | card", "Finale | Locked: Cup wins 0/3 | card", "Hill loop |  | card"}},
      {"arenas never offer custom courses",
       Page::Tracks,
       [](Game& g) {
         // With everything unlocked, no lock can account for a missing card. Only the derby mode
         // keeps the added course off the list.
         g.options.mode = rallox_profile::ModeKind::Derby;
         g.profile.settings.unlock_all = true;
         g.courses.custom.push_back(custom_course("Hill loop"));
       },
       {"Normal |  | card", "Water |  | card", "Ice |  | card", "Mud |  | card", "Turbo |  | card", "Speed |  | card",
        "Lava |  | card", "Fork |  | card", "Zigzag |  | card", "Drag Strip |  | card", "Marathon |  | card",
        "Finale |  | card"}},
      {"race settings with a seat",
       Page::Players,
       [](Game& g) {
         // The taken seat makes the entry read "Start race". The derby and time trial cases take
         // none and read "Join first".
         join(g, {InputSource::wasd()});
         // Seven bots fill the slider, so its fraction is 1. The derby case has three, which gives
         // 3/7 or 0.42857143.
         g.options.bots = 7;
         g.options.difficulty = rallox_profile::Difficulty::Hard;
         g.options.reversed = true;
         g.options.weather = rallox_profile::Weather::Rain;
         g.options.damage = rallox_profile::Damage::Off;
         g.options.ghost_option = true;
         g.options.weapons = true;
         // A chosen number of laps shows as a number, while the time trial case leaves it unset
         // and shows "Default".
         g.options.laps = 3;
       },
       {"Bots | 7 | slider 1", "Difficulty | Hard | choice", "Direction | Reversed | choice", "Weather | Rain | choice",
        "Damage | Off | choice", "Ghost | On | toggle on", "Weapons | On | toggle on", "Laps | 3 | choice",
        "Start race |  | action", "Back |  | action"}},
      {"derby settings without a seat",
       Page::Players,
       [](Game& g) {
         // Derby leaves out the rows for direction, damage, ghost and laps, but keeps the bots and
         // their difficulty.
         g.options.mode = rallox_profile::ModeKind::Derby;
         g.options.bots = 3;
         g.options.weather = rallox_profile::Weather::Night;
       },
       {"Bots | 3 | slider 0.42857143", "Difficulty | Medium | choice", "Weather | Night | choice",
        "Weapons | Off | toggle off", "Join first |  | action", "Back |  | action"}},
      {"time trial settings",
       Page::Players,
       [](Game& g) { g.options.mode = rallox_profile::ModeKind::TimeTrial; },
       {"Direction | Normal | choice", "Weather | Day | choice", "Damage | Respawn | choice", "Laps | Default | choice",
        "Join first |  | action", "Back |  | action"}},
      {"online while connecting",
       Page::Online,
       [](Game& g) {
         // The field already holds "Player" and the text goes in at its end, which gives
         // "PlayerAda".
         g.menu.nickname.insert("Ada");
         // The status alone changes the Connect entry to "Connecting". The scene is left as it was
         // and no connection is made.
         g.online.connect_status.value = ConnectStatus::Connecting{1.0f};
       },
       {"Server | ws://127.0.0.1:3030/ws | field", "Room | default | field", "Nickname | PlayerAda | field",
        "Connecting |  | action", "Leaderboard |  | action", "Back |  | action"}},
      {"leaderboard answer of an unknown course and car",
       Page::Leaderboard,
       [](Game& g) {
         // Tracks run from 0 to 11 and cars from 0 to 5, so 13 and 7 name nothing in this game and
         // both show "?".
         g.menu.leaderboard_filter = {13, 7, true, rallox_protocol::TimeKind::RaceTime};
         online::OnlineState& board = g.menu.leaderboard.emplace("", "");
         board.phase = online::OnlinePhase::Lobby;
         // Stored under the filter on show, as any other would give "Loading …" instead of the
         // places. Times are seconds: 83.5 is 60 plus 23.5 and reads 1:23.500.
         board.leaderboard = online::Leaderboard{{{"Ada", 83.5f}, {"Bo", 91.25f}}, g.menu.leaderboard_filter};
       },
       {"Track | ? | choice", "Car | ? | choice", "Direction | Reversed | choice", "Time | Race time | choice",
        "Name | Time | header", "1. Ada | 1:23.500 | line", "2. Bo | 1:31.250 | line",
        "The server does not verify these times. |  | text", "Back |  | action"}},
      {"settings in the menu",
       Page::Settings,
       [](Game& g) {
         // Volumes are fractions of one: 0.7 shows as 70% and moves the slider to 0.7, and 0 still
         // shows as a number.
         g.volumes.music = 0.7f;
         g.volumes.effects = 0.0f;
         // Setting the field by hand changes only what the language row names, and it names the
         // language in its own word. The other rows stay in English.
         g.language = rallox_logic::Language::German;
         g.profile.settings.fullscreen = true;
         g.profile.settings.screen_shake = 0.3f;
       },
       {"Music | 70% | slider 0.7", "Effects | 0% | slider 0", "Ambience | 100% | slider 1",
        "Language | Deutsch | choice", "Fullscreen | On | toggle on", "Screen shake | 30% | slider 0.3",
        "Unlock everything | Off | toggle off", "Reset progress |  | action", "Back |  | action"}},
      {"settings from the pause page cannot reset progress",
       Page::Settings,
       [](Game& g) {
         // The paused scene is what takes "Reset progress" off the page. Everything else on it can
         // still be changed.
         g.scene = Scene::Paused;
         g.profile.settings.unlock_all = true;
       },
       {"Music | 100% | slider 1", "Effects | 100% | slider 1", "Ambience | 100% | slider 1",
        "Language | English | choice", "Fullscreen | Off | toggle off", "Screen shake | 100% | slider 1",
        "Unlock everything | On | toggle on", "Back |  | action"}},
      {"controls",
       Page::Controls,
       nothing,
       {"WASD |  | header",
        "Gas / brake | W / S | line",
        "Steer | A / D | line",
        "Strafe (2×: dash) | Q / E | line",
        "Fire (with weapons on) | F | line",
        "Join / ready | Space | line",
        "Choose car | Q / E | line",
        "Leave | Tab | line",
        "Arrow Keys |  | header",
        "Gas / brake | ↑ / ↓ | line",
        "Steer | ← / → | line",
        "Strafe (2×: dash) | PgUp / PgDn | line",
        "Fire (with weapons on) | Right Ctrl | line",
        "Join / ready | Enter | line",
        "Choose car | PgUp / PgDn | line",
        "Leave | Backspace | line",
        "Gamepad |  | header",
        "Gas / brake | RT / LT · A / B | line",
        "Steer | L-Stick | line",
        "Strafe (2×: dash) | LB / RB | line",
        "Fire (with weapons on) | X | line",
        "Join / ready | A | line",
        "Choose car | LB / RB | line",
        "Leave | B | line",
        "Everywhere |  | header",
        "Menus | ↑↓←→ · D-Pad · Enter / A · Esc / B | line",
        "Pause | Esc / P / Tab / Start | line",
        "Back |  | action"}},
      {"records of two cars",
       Page::Records,
       [](Game& g) {
         // Reversed records are kept twelve places after the normal ones, one for each built-in
         // track: Ice is 2, so Ice reversed is 14.
         g.profile.records.update(2 + 12, 0, 83.5f);  // Ice, reversed, Racer
         // The table at the top shows the best time of all cars. Ice in the normal direction has
         // 70 s for car 0 and 61.25 s for car 3, so it reads 1:01.250.
         g.profile.records.update(2, 3, 61.25f);      // Ice, Tank
         // Entered last although it is shown first among the cars: the lower part goes by car and
         // then by direction, not by when a time was set. Being slower than car 3, it appears only
         // there.
         g.profile.records.update(2, 0, 70.0f);       // Ice, Racer
       },
       {"Track | Normal  /  Reversed | header", "Normal | —  /  — | line", "Water | —  /  — | line",
        "Ice | 1:01.250  /  1:23.500 | line", "Mud | —  /  — | line", "Turbo | —  /  — | line",
        "Speed | —  /  — | line", "Lava | —  /  — | line", "Fork | —  /  — | line", "Zigzag | —  /  — | line",
        "Drag Strip | —  /  — | line", "Marathon | —  /  — | line", "Finale | —  /  — | line", "Racer |  | header",
        "Ice 1:10.000 |  | text", "Ice ⏴ 1:23.500 |  | text", "Tank |  | header", "Ice 1:01.250 |  | text",
        "Back |  | action"}},
      {"statistics with three wins",
       Page::Statistics,
       [](Game& g) {
         g.profile.stats.record(rallox_profile::Stat::Races, 12);
         // Three wins open Speed, which needs two, and Lava, which needs three. With the five
         // tracks that have no lock this makes 7/12, and the other five are listed with what they
         // lack.
         g.profile.stats.record(rallox_profile::Stat::Wins, 3);
         // Distance is counted in metres and shown in kilometres with one decimal: 12345 becomes
         // 12.3 km.
         g.profile.stats.record(rallox_profile::Stat::Distance, 12345);
       },
       {"Races | 12 | line", "Wins | 3 | line", "Cup wins | 0 | line", "Derby wins | 0 | line",
        "Distance driven | 12.3 km | line", "Wrecks | 0 | line", "Unlocked |  | header", "Track | 7/12 | line",
        "Fork | Locked: Wins 3/5 | line", "Zigzag | Locked: Cup wins 0/1 | line",
        "Drag Strip | Locked: Wins 3/8 | line", "Marathon | Locked: Cup wins 0/2 | line",
        "Finale | Locked: Cup wins 0/3 | line", "Choose car | 5/6 | line", "Truck | Locked: Cup wins 0/1 | line",
        "Back |  | action"}},
      {"statistics with everything unlocked",
       Page::Statistics,
       [](Game& g) { g.profile.settings.unlock_all = true; },
       {"Races | 0 | line", "Wins | 0 | line", "Cup wins | 0 | line", "Derby wins | 0 | line",
        "Distance driven | 0.0 km | line", "Wrecks | 0 | line", "Unlocked |  | header", "Track | 12/12 | line",
        "Choose car | 6/6 | line", "Back |  | action"}},
      {"achievements under way",
       Page::Achievements,
       [](Game& g) {
         // The fraction is count over goal: 5 of 50 races give 0.1 for Veteran, and the 2 of 10
         // wins below give 0.2 for Winner.
         g.profile.stats.record(rallox_profile::Stat::Races, 5);
         g.profile.stats.record(rallox_profile::Stat::Wins, 2);
         // Unlocked achievements show the check mark and a fraction of 1 in place of their count.
         g.profile.achievements.unlock("first_race");
         g.profile.achievements.unlock("first_win");
       },
       {"First Race | ✓ Unlocked | achievement unlocked 1 Finish a race.",
        "First Win | ✓ Unlocked | achievement unlocked 1 Win a race.",
        "Winner | 2 / 10 | achievement locked 0.2 Win ten races.",
        "Veteran | 5 / 50 | achievement locked 0.1 Finish fifty races.",
        "Cup Champion | 0 / 1 | achievement locked 0 Win a cup.",
        "Cup Master | 0 / 5 | achievement locked 0 Win five cups.",
        "Last One Standing | 0 / 1 | achievement locked 0 Win a derby.",
        "Crash Test | 0 / 25 | achievement locked 0 Wreck your car twenty-five times.",
        "Road Warrior | 0 / 42195 | achievement locked 0 Drive a marathon: 42.195 km.",
        "Record Setter | 0 / 1 | achievement locked 0 Set a best time.",
        "Time Collector | 0 / 6 | achievement locked 0 Set a best time on six different tracks.", "Back |  | action"}},
      {"credits",
       Page::Credits,
       nothing,
       {"RALLOX |  | header", "Top-down racing for up to four players |  | text", "Made with |  | header",
        "C++23 · SDL2 · OpenGL 3.3 · FreeType · HarfBuzz · ICU |  | text",
        "libsndfile · Boost.Beast · {fmt} · stb · CMake · GoogleTest |  | text", "Fonts |  | header",
        "DejaVu Sans — Bitstream Vera / DejaVu Fonts License |  | text",
        "Noto Sans CJK SC (subset) — SIL Open Font License 1.1 |  | text", "Thanks for playing! |  | header",
        "The Rallox team |  | text", "Back |  | action"}},
      {"quit question", Page::QuitConfirm, nothing, {"Cancel |  | action", "Quit |  | action"}},
      {"abandon-cup question", Page::AbandonCupConfirm, nothing, {"Cancel |  | action", "Leave |  | action"}},
      {"leave-race question", Page::LeaveRaceConfirm, nothing, {"Cancel |  | action", "Leave |  | action"}},
      {"reset question", Page::ResetConfirm, nothing, {"Cancel |  | action", "Reset progress |  | action"}},
      {"pause",
       Page::Pause,
       nothing,
       {"Continue |  | action", "Restart |  | action", "Settings |  | action", "Controls |  | action",
        "Main Menu |  | action"}},
      {"results of a single race", Page::Results, nothing, {"Restart |  | action", "Main Menu |  | action"}},
      {"results of a cup round with rounds left",
       Page::Results,
       [](Game& g) { g.race.cup = Championship::begin(0, 1, 7, rallox_profile::Weather::Day); },
       {"Next race |  | action", "Main Menu |  | action"}},
      {"results of the last cup round",
       Page::Results,
       [](Game& g) {
         // A cup just begun has rounds left, so the case before this one offers "Next race".
         // Moving the round to the last is what removes that entry here.
         g.race.cup = Championship::begin(0, 1, 7, rallox_profile::Weather::Day);
         // Rounds count from 0, so the last is one below their number.
         g.race.cup->round = cup_rounds - 1;
       },
       {"Main Menu |  | action"}},
  };
  return cases;
}

// Joins the game fixture with a parameter, so each case of the table runs as a test of its own.
class MenuPages : public GameFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(MenuPages, ShowTheirRowsInEnglish) {
  const PageCase& c = GetParam();
  // Created within the test, so no setup can affect another case.
  Game game;
  c.setup(game);
  // Back reads "Cancel" on the questions: the rows are made for the page on show.
  game.menu.stack.page = c.page;
  // Compares the whole list, so a missing, added or moved row fails just as a changed text does.
  EXPECT_EQ(shown(game, c.page), c.rows);
}

// The case names contain blanks and hyphens, which GoogleTest does not accept in test names, so
// `test_name` has to turn them into a valid form.
INSTANTIATE_TEST_SUITE_P(Table, MenuPages, ::testing::ValuesIn(page_cases()),
                         [](const auto& info) { return test_name(info.param.name); });

// Guards the table against gaps: a page added to the count without a case leaves its flag false
// and fails here. Several cases for one page set the same flag, which does no harm.
TEST(MenuPageTable, ShowsEveryPage) {
  std::vector<bool> covered(ui::page_count, false);
  // The page's value is used as an index, so the values must run from 0 to below the page count.
  for (const PageCase& c : page_cases()) covered[static_cast<std::size_t>(c.page)] = true;
  EXPECT_EQ(covered, std::vector<bool>(ui::page_count, true));
}

}  // namespace
}  // namespace rallox::game
