// The menu's side of the actions that reach beyond the menu: each returns its outcome for the game
// and leaves the scene, the race, online play and the editor as they were; what the game then
// does with the outcome is tested with the game's actions (menu_actions_test.cpp and others).

#include "menu/actions.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "menu/menu.hpp"
#include "race/cup.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace rallox::game {
namespace {

using menu::Entry;
using menu::Outcome;
using menu::Place;
using player::InputSource;
using ui::Page;

// Puts `page` on show: over the main page, or alone as the pause and results pages start.
void show(Game& game, Page page, bool alone) {
  // Alone, the page is the bottom of the stack, so Back finds no page beneath it and has to
  // produce an outcome such as Resume or MainMenu.
  if (alone) {
    game.menu.stack.reset(page, 0, 0.0f);
  } else {
    game.menu.stack.reset(0.0f);
    game.menu.stack.push(page, 0, 0.0f);
  }
}

// Moves the selection to the given entry by searching the page on show, so `show` has to run
// first. The place matters too, since the entries come from that context's view. A failed ASSERT
// returns only from this function, so the caller has to check for it.
void select(Game& game, Place place, const Entry& entry) {
  const std::vector<Entry> entries = menu::entries_of(menu_context(game, place).view(), game.menu.stack.page);
  const auto found = std::find(entries.begin(), entries.end(), entry);
  ASSERT_NE(found, entries.end());
  game.menu.stack.selection = static_cast<std::size_t>(found - entries.begin());
}

// One action with the state it starts from and the outcome it must return.
struct OutcomeCase {
  const char* name;
  Page page;
  bool alone;
  Place place;
  // Runs on the new game before the page is put on show, and so before the entries are listed.
  std::function<void(Game&)> before;
  // Confirmed when set; otherwise Back is pressed.
  std::optional<Entry> entry;
  Outcome expected;
};

// Several cases come in pairs that differ in one condition. StartRace gives an outcome only with a
// seat taken, Back on the Online page depends on the place, and the fullscreen entry returns
// Fullscreen or Windowed after the value it finds.
const std::vector<OutcomeCase> outcome_cases{
    {"start race with a seat", Page::Players, false, Place::Menu,
     [](Game& g) { try_join(g.seats.lobby, InputSource::wasd(), g.sounds); }, Entry::StartRace{}, Outcome::StartRace},
    {"start race without a seat", Page::Players, false, Place::Menu, [](Game&) {}, Entry::StartRace{}, Outcome::None},
    {"restart", Page::Pause, true, Place::Other, [](Game&) {}, Entry::Restart{}, Outcome::StartRace},
    {"resume", Page::Pause, true, Place::Other, [](Game&) {}, Entry::Resume{}, Outcome::Resume},
    {"back on the pause page", Page::Pause, true, Place::Other, [](Game&) {}, std::nullopt, Outcome::Resume},
    {"next race of a cup", Page::Results, true, Place::Other,
     [](Game& g) { g.race.cup = Championship::begin(0, 2, 7, rallox_profile::Weather::Day); }, Entry::NextRace{},
     Outcome::NextCupRace},
    {"leaving the results without a cup", Page::Results, true, Place::Other, [](Game&) {}, Entry::LeaveRace{},
     Outcome::MainMenu},
    {"back on the results without a cup", Page::Results, true, Place::Other, [](Game&) {}, std::nullopt,
     Outcome::MainMenu},
    {"quit", Page::QuitConfirm, false, Place::Menu, [](Game&) {}, Entry::Quit{}, Outcome::Quit},
    {"the editor entry", Page::Main, true, Place::Menu, [](Game&) {}, Entry::Editor{}, Outcome::OpenEditor},
    {"connect", Page::Online, false, Place::Menu, [](Game&) {}, Entry::Connect{}, Outcome::Connect},
    {"back while connecting", Page::Online, false, Place::Online, [](Game&) {}, std::nullopt, Outcome::LeaveOnline},
    {"back off the online page", Page::Online, false, Place::Menu, [](Game&) {}, std::nullopt,
     Outcome::ForgetConnectStatus},
    {"leaving an online race", Page::LeaveRaceConfirm, false, Place::Online, [](Game&) {}, Entry::Leave{},
     Outcome::LeaveOnline},
    {"fullscreen on", Page::Settings, false, Place::Menu, [](Game& g) { g.profile.settings.fullscreen = false; },
     Entry::Setting{SettingId::Fullscreen}, Outcome::Fullscreen},
    {"fullscreen off", Page::Settings, false, Place::Menu, [](Game& g) { g.profile.settings.fullscreen = true; },
     Entry::Setting{SettingId::Fullscreen}, Outcome::Windowed},
    {"an ordinary setting", Page::Settings, false, Place::Menu, [](Game&) {}, Entry::Setting{SettingId::ScreenShake},
     Outcome::None},
};

class MenuOutcomes : public GameFixture {};

// Each case gets its own game, so nothing carries over from one outcome to the next.
TEST_F(MenuOutcomes, ActionsReturnWhatTheGameIsToDoAndLeaveTheOtherPartsAlone) {
  for (const OutcomeCase& c : outcome_cases) {
    SCOPED_TRACE(c.name);
    Game game;
    c.before(game);
    // Showing the page resets the selection to 0, so the entry can be selected only afterwards.
    show(game, c.page, c.alone);
    if (c.entry) {
      // Ends the test if the entry is not on the page. Without the wrapper the run would go on and
      // confirm whatever stood at index 0.
      ASSERT_NO_FATAL_FAILURE(select(game, c.place, *c.entry));
    }
    const menu::Context at = menu_context(game, c.place);
    const Outcome outcome = c.entry ? menu::confirm(at) : menu::back(at);
    EXPECT_EQ(outcome, c.expected);
    // The same checks hold for every case: StartRace is returned with no race state made, Quit
    // with no quit request, and Fullscreen with no fullscreen request. Carrying these out is left
    // to the caller.
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_FALSE(game.race.state);
    EXPECT_FALSE(game.online.state);
    EXPECT_FALSE(game.editor);
    EXPECT_FALSE(game.quit_request);
    EXPECT_EQ(game.fullscreen_request, FullscreenRequest::None);
  }
}

TEST_F(MenuOutcomes, GoingToTheMainMenuResetsThePagesAndLeavesTheCupToTheGame) {
  Game game;
  game.race.cup = Championship::begin(0, 2, 7, rallox_profile::Weather::Day);
  // Rounds count from 0 and a cup has four races, so 3 is the last.
  game.race.cup->round = 3;  // the last round: leaving asks nothing
  show(game, Page::Results, true);
  EXPECT_EQ(menu::return_to_main_menu(menu_context(game, Place::Other)), Outcome::MainMenu);
  EXPECT_EQ(game.menu.stack.page, Page::Main);
  // No page may remain below the main page, or Back could lead to the results again.
  EXPECT_TRUE(game.menu.stack.frames.empty());
  // The cup outlives the call: the menu only reports MainMenu and does not clear it.
  EXPECT_TRUE(game.race.cup);
}

}  // namespace
}  // namespace rallox::game
