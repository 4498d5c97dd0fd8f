// What the menu entries do: settings and their write-back into the profile file, Back on every
// page, unlock enforcement, the seats' page, the cup win, resetting progress, the editor entry and
// leaving a test drive.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "app/views.hpp"
#include "menu/menu.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using menu::Entry;
using menu::MenuButton;
using menu::SeatAction;
using rallox_profile::ModeKind;
using ::testing::HasSubstr;
using ::testing::Not;
using ui::Page;

// The tests call the menu's actions directly on a Game, then look at its state, its recorded
// sounds and the profile file. That file outlives a Game, so a second Game built in the same test
// shows what the first one really saved.
class MenuActions : public GameFixture {
 protected:
  std::string profile_file() const { return read_file(data_dir() / "profile.cfg"); }
  // Each case of a table starts from an empty profile.
  void forget_profile() const { std::filesystem::remove(data_dir() / "profile.cfg"); }

  // Puts `page` on show with `selection`, with the main page saved below it.
  static void show(Game& game, Page page, std::size_t selection = 0) {
    // The reset drops pages saved earlier, and the push then saves Main as the page to return to.
    // For Main itself nothing is pushed, so Back finds no saved page there.
    game.menu.stack.reset(0.0f);
    if (page != Page::Main) game.menu.stack.push(page, selection, 0.0f);
    // Needed for Page::Main, which skips the push that would otherwise have set the selection.
    game.menu.stack.selection = selection;
  }
};

// ---- settings ----

struct SettingCase {
  const char* name;
  SettingId id;
  // Brings a new game to the value the step starts from; an empty function keeps the default.
  std::function<void(Game&)> before;
  // Signed steps: -1 for left, 1 for right, and 3 for a drag over three values at once.
  int delta;
  const char* shown;         // the row's value afterwards
  const char* profile_line;  // and what the profile file holds
};

// Bot counts and sliders stop at their ends, so 7 bots plus 1 stays 7. Choices go round, so Hard
// plus 1 is Easy, and the laps go from 10 through Default. A switch with two values flips
// whichever way it is stepped, which is why some rows use -1 and others 1.
const std::vector<SettingCase> setting_cases{
    {"bots clamp at 7", SettingId::Bots, [](Game& g) { g.options.bots = 7; }, 1, "7", "race.bots=7"},
    {"bots down to none", SettingId::Bots, [](Game& g) { g.options.bots = 1; }, -1, "Off", "race.bots=0"},
    {"bots by a drag of three", SettingId::Bots, [](Game& g) { g.options.bots = 1; }, 3, "4", "race.bots=4"},
    {"difficulty wraps up", SettingId::Difficulty,
     [](Game& g) { g.options.difficulty = rallox_profile::Difficulty::Hard; }, 1, "Easy", "race.difficulty=easy"},
    {"direction flips on left", SettingId::Direction, [](Game&) {}, -1, "Reversed", "race.direction=reverse"},
    {"weather wraps down", SettingId::Weather, [](Game&) {}, -1, "Rain", "race.weather=rain"},
    {"damage wraps up", SettingId::Damage, [](Game& g) { g.options.damage = rallox_profile::Damage::Permanent; }, 1,
     "Off", "race.damage=off"},
    {"ghost flips on left", SettingId::Ghost, [](Game&) {}, -1, "On", "race.ghost=true"},
    {"weapons flip on right", SettingId::Weapons, [](Game& g) { g.options.weapons = true; }, 1, "Off",
     "race.weapons=false"},
    {"laps left of default", SettingId::Laps, [](Game&) {}, -1, "10", "race.laps=10"},
    {"laps right of ten", SettingId::Laps, [](Game& g) { g.options.laps = 10; }, 1, "Default", "race.laps=default"},
    {"music on the tenth grid", SettingId::MusicVolume, [](Game& g) { g.volumes.music = 0.7f; }, 1, "80%",
     "settings.music_volume=0.8"},
    {"effects stay at full", SettingId::EffectsVolume, [](Game&) {}, 1, "100%", "settings.effects_volume=1"},
    {"ambience stays silent", SettingId::AmbientVolume, [](Game& g) { g.volumes.ambient = 0.0f; }, -1, "0%",
     "settings.ambient_volume=0"},
    {"language left of German", SettingId::Language, [](Game& g) { g.language = rallox_logic::Language::German; }, -1,
     "日本語", "settings.language=ja"},
    {"fullscreen", SettingId::Fullscreen, [](Game&) {}, -1, "On", "settings.fullscreen=true"},
    {"screen shake", SettingId::ScreenShake, [](Game& g) { g.profile.settings.screen_shake = 0.3f; }, -1, "20%",
     "settings.screen_shake=0.2"},
    {"unlock everything", SettingId::UnlockAll, [](Game&) {}, 1, "On", "settings.unlock_all=true"},
};

class MenuSettings : public MenuActions, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(MenuSettings, StepAndAreWrittenToTheProfileFile) {
  const SettingCase& c = GetParam();
  Game game;
  c.before(game);
  // Drops what was recorded up to here, so that the sound checks below see the calls of
  // adjust_setting alone.
  forget_sounds(game);
  adjust_setting(game, c.id, c.delta);
  EXPECT_EQ(menu::row(menu_view(game), Entry::Setting{c.id}).value, c.shown);
  // The line break is part of the match, so that a value cannot pass as the start of a longer one,
  // such as race.laps=1 inside race.laps=10.
  EXPECT_THAT(profile_file(), HasSubstr(std::string(c.profile_line) + "\n"));
  // The Toggle cue is expected even where the value stays put, as with 7 bots or effects at full
  // volume.
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Toggle});
  // The volumes are sent once for every setting, not just for the three volume sliders. This has
  // to be an ASSERT, because front() below needs a recorded call.
  ASSERT_EQ(calls_of(game, SoundCall::Op::Volumes), 1u);
  const SoundCall volumes = game.sounds->recorded().front();
  EXPECT_EQ(volumes.op, SoundCall::Op::Volumes);
  EXPECT_EQ((std::array{volumes.a, volumes.b, volumes.c}),
            (std::array{game.volumes.music, game.volumes.effects, game.volumes.ambient}));
}

// GoogleTest allows only letters, digits and underscores in these names, and the table's names
// contain spaces, so they pass through test_name first.
INSTANTIATE_TEST_SUITE_P(Table, MenuSettings, ::testing::ValuesIn(setting_cases),
                         [](const auto& info) { return test_name(info.param.name); });

TEST_F(MenuActions, AVolumeStepLandsExactlyOnTheGrid) {
  Game game;
  game.volumes.music = 0.7f;
  adjust_setting(game, SettingId::MusicVolume, 1);
  // EXPECT_EQ compares floats exactly, so the volume has to be the grid value itself. A tolerance
  // would hide rounding errors that add up over many steps.
  EXPECT_EQ(game.volumes.music, 8 * 0.1f);
}

TEST_F(MenuActions, ALanguageChangeSwapsEveryTextAtOnce) {
  Game game;
  game.language = rallox_logic::Language::German;
  // Assigning the language field does not touch the texts, so both are set here to start from a
  // game that is wholly German.
  game.texts = texts_of(game.language);
  adjust_setting(game, SettingId::Language, -1);
  EXPECT_EQ(game.language, rallox_logic::Language::Japanese);
  EXPECT_EQ(game.texts, texts_of(rallox_logic::Language::Japanese));
  EXPECT_EQ(menu::row(menu_view(game), Entry::Page{Page::Settings}).label,
            texts_of(rallox_logic::Language::Japanese)[text::settings]);
}

TEST_F(MenuActions, AnAutomaticLanguageStaysAutomaticWhileItResolvesTheSame) {
  Game game;  // no language stored and no LANG: automatic English
  adjust_setting(game, SettingId::MusicVolume, -1);
  // Changing an unrelated setting saves the whole profile, and that must not turn the automatic
  // language into a chosen one: the file says auto, not en.
  EXPECT_THAT(profile_file(), HasSubstr("settings.language=auto\n"));

  // A language other than the one found automatically can only be a choice, so it is stored by its
  // code.
  adjust_setting(game, SettingId::Language, 1);
  EXPECT_THAT(profile_file(), HasSubstr("settings.language=fr\n"));
  // Back to English, chosen now: it stays a choice.
  adjust_setting(game, SettingId::Language, -1);
  EXPECT_THAT(profile_file(), HasSubstr("settings.language=en\n"));
}

TEST_F(MenuActions, TheFullscreenSettingAsksTheWindowForItsMode) {
  Game game;
  EXPECT_EQ(game.fullscreen_request, FullscreenRequest::None);
  // Both steps go to the right. The first switches Off to On and the second On to Off, and each
  // leaves the matching request for the window.
  adjust_setting(game, SettingId::Fullscreen, 1);
  EXPECT_EQ(game.fullscreen_request, FullscreenRequest::Fullscreen);
  adjust_setting(game, SettingId::Fullscreen, 1);
  EXPECT_EQ(game.fullscreen_request, FullscreenRequest::Windowed);
}

TEST_F(MenuActions, ConfirmStepsChoicesAndTogglesButNeverASlider) {
  Game game;
  show(game, Page::Settings);
  forget_sounds(game);
  for (const SettingId slider : {SettingId::MusicVolume, SettingId::ScreenShake}) {
    confirm_entry(game, Entry::Setting{slider});
  }
  EXPECT_EQ(game.volumes.music, 1.0f);
  EXPECT_EQ(game.profile.settings.screen_shake, 1.0f);
  // Both sliders stand at full, where a step to the right would not move them either.
  // adjust_setting plays Toggle even at a limit, so the empty list is what shows that no step was
  // tried.
  EXPECT_TRUE(cues(game).empty());

  confirm_entry(game, Entry::Setting{SettingId::Language});
  EXPECT_EQ(game.language, rallox_logic::Language::French);

  show(game, Page::Players);
  // Confirm steps to the right, and a step to the right that ends at 0 must have gone round. Bots
  // therefore wrap on a confirm, although adjust_setting stops them at 7.
  confirm_entry(game, Entry::Setting{SettingId::Bots});
  EXPECT_EQ(game.options.bots, 0u);
  // The laps start at Default, whose neighbour on the right is 1.
  confirm_entry(game, Entry::Setting{SettingId::Laps});
  EXPECT_EQ(game.options.laps, std::optional<std::uint32_t>(1));
}

TEST_F(MenuActions, ACupKeepsTheWeatherChosenBeforeItInTheProfile) {
  Game game;
  game.race.cup = Championship::begin(0, 1, 7, rallox_profile::Weather::Night);
  game.options.weather = rallox_profile::Weather::Rain;  // a rained-on round
  // Any setting would do here, as the step just causes a save. During a cup options.weather
  // belongs to the round, so the save has to take the player's own choice, Night, from the cup.
  adjust_setting(game, SettingId::Bots, 1);
  EXPECT_THAT(profile_file(), HasSubstr("race.weather=night\n"));
}

// ---- unlocks ----

TEST_F(MenuActions, SwitchingUnlockEverythingOffMovesLockedChoicesToUnlockedOnes) {
  // Written before the Game is built, since that is when the profile is read. One win is too few
  // for Glass or Fork, so both are open through unlock_all alone.
  write_file(data_dir() / "profile.cfg", "settings.unlock_all=true\nstats.wins=1\n");
  Game game;
  join(game, {InputSource::wasd(), InputSource::arrows(), InputSource::gamepad(0)});
  game.seats.lobby.slots[0].player.car = 4;  // Glass: three wins
  game.seats.lobby.slots[1].player.car = 1;  // Buggy: always open
  game.seats.lobby.slots[2].player.car = 5;  // Truck: a cup win
  // With every seat ready at first, a cleared flag marks a seat whose car was changed, and a flag
  // still set marks one left alone.
  for (SeatSlot& seat : game.seats.lobby.slots) seat.ready = true;
  game.options.selected_track = 7;  // Fork: five wins

  adjust_setting(game, SettingId::UnlockAll, 1);
  // The search goes upwards and round past the last car: from 4 it passes the locked 5 and reaches
  // 0.
  EXPECT_EQ(game.seats.lobby.slots[0].player.car, 0u);  // Truck is locked, Racer the next open car
  EXPECT_FALSE(game.seats.lobby.slots[0].ready);
  EXPECT_EQ(game.seats.lobby.slots[1].player.car, 1u);
  EXPECT_TRUE(game.seats.lobby.slots[1].ready);
  EXPECT_EQ(game.seats.lobby.slots[2].player.car, 0u);
  EXPECT_EQ(game.options.selected_track, 0u);  // 8 to 11 are locked too

  // One win from the file and two more make three, which opens Lava and Glass. The Tank asks for
  // races, not wins, so it stays locked.
  game.profile.stats.record(rallox_profile::Stat::Wins, 2);
  game.options.selected_track = 6;           // Lava: open with three wins
  game.seats.lobby.slots[2].player.car = 3;  // Tank: five races
  enforce_unlocks(game);
  EXPECT_EQ(game.options.selected_track, 6u);
  EXPECT_EQ(game.seats.lobby.slots[2].player.car, 4u);  // Glass opened with the third win

  // A custom course is never moved.
  game.options.selected_track = 13;
  enforce_unlocks(game);
  EXPECT_EQ(game.options.selected_track, 13u);
}

TEST_F(MenuActions, ALockedCourseCannotBeChosen) {
  Game game;
  show(game, Page::Tracks, 0);
  forget_sounds(game);
  // Course 4 is still locked in an empty profile. The refusal is heard as the Back cue, and
  // neither the page nor the selected course changes.
  confirm_entry(game, Entry::Track{4});
  EXPECT_EQ(game.menu.stack.page, Page::Tracks);
  EXPECT_EQ(game.options.selected_track, 0u);
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Back});

  confirm_entry(game, Entry::Track{2});
  EXPECT_EQ(game.options.selected_track, 2u);
  EXPECT_EQ(game.menu.stack.page, Page::Players);
  EXPECT_EQ(game.menu.stack.selection, 8u);  // Start race
  // The sounds were not cleared in between, so the Back of the refused course still comes first.
  EXPECT_EQ(cues(game), (std::vector<Cue>{Cue::Back, Cue::Confirm}));
}

// ---- opening pages ----

TEST_F(MenuActions, AModeIsStoredAndOpensTheCourseChoiceOnTheSelectedCourse) {
  Game game;
  // A course other than 0, so that opening on it cannot be mistaken for a default selection.
  game.options.selected_track = 5;
  show(game, Page::Play);
  confirm_entry(game, Entry::Mode{ModeKind::TimeTrial});
  EXPECT_EQ(game.options.mode, ModeKind::TimeTrial);
  EXPECT_THAT(profile_file(), HasSubstr("race.mode=time_trial\n"));
  EXPECT_EQ(game.menu.stack.page, Page::Tracks);
  EXPECT_EQ(game.menu.stack.selection, 5u);
  // The page was shown with row 0 selected, yet the saved frame holds row 1, that of the time
  // trial. Going back thus lands on the mode just chosen.
  EXPECT_EQ(game.menu.stack.frames.back(), (ui::stack::Frame{1, Page::Play}));
}

TEST_F(MenuActions, PagesOpenOnTheirInitialSelection) {
  Game game;
  game.options.mode = ModeKind::Cup;
  // The Play page opens on the row of the current mode: 2 for the cup, and 1 for the time trial
  // further down.
  EXPECT_EQ(menu::initial_selection(menu_view(game), Page::Play), 2u);
  // This row depends on the mode as well: 8 in a cup, but 4 in a time trial.
  EXPECT_EQ(menu::initial_selection(menu_view(game), Page::Players), 8u);
  EXPECT_EQ(menu::initial_selection(menu_view(game), Page::Online), 3u);
  game.options.selected_track = 9;
  EXPECT_EQ(menu::initial_selection(menu_view(game), Page::Tracks), 9u);
  EXPECT_EQ(menu::initial_selection(menu_view(game), Page::Settings), 0u);
  game.options.mode = ModeKind::TimeTrial;
  EXPECT_EQ(menu::initial_selection(menu_view(game), Page::Players), 4u);

  show(game, Page::Main, 0);
  // Goes through a real confirm to show that opening a page applies its initial selection. The
  // mode is still the time trial set above.
  confirm(game);  // Play
  EXPECT_EQ(game.menu.stack.page, Page::Play);
  EXPECT_EQ(game.menu.stack.selection, 1u);  // time trial
}

// ---- Back ----

struct BackCase {
  Page page;
  Scene scene;
  // Starts a cup that is still in its first round, so that leaving the results would abandon it.
  bool cup_rounds_left;
  Page page_after;
  Scene scene_after;
  std::vector<Cue> cues;
};

TEST_F(MenuActions, BackWithoutASavedPageActsByPage) {
  // With no saved page, Back depends on where it is pressed. Main asks whether to quit, Pause
  // resumes the race, and Results leaves for the main page, or asks first while cup rounds remain.
  // Tracks and Credits have nothing to go back to, so they stay as they are, without a sound.
  const std::vector<BackCase> cases{
      {Page::Main, Scene::Menu, false, Page::QuitConfirm, Scene::Menu, {Cue::Confirm}},
      {Page::Pause, Scene::Paused, false, Page::Pause, Scene::Racing, {Cue::Back}},
      {Page::Results, Scene::Finished, true, Page::AbandonCupConfirm, Scene::Finished, {Cue::Confirm}},
      {Page::Results, Scene::Finished, false, Page::Main, Scene::Menu, {}},
      {Page::Tracks, Scene::Menu, false, Page::Tracks, Scene::Menu, {}},
      {Page::Credits, Scene::Menu, false, Page::Credits, Scene::Menu, {}},
  };
  for (const BackCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(c.page));
    Game game;
    // The page is assigned rather than pushed, because a push would save a page for Back to return
    // to.
    game.menu.stack.page = c.page;
    game.menu.overlay_page = c.page;
    game.scene = c.scene;
    if (c.cup_rounds_left) game.race.cup = Championship::begin(0, 1, 7, rallox_profile::Weather::Day);
    forget_sounds(game);
    back(game);
    EXPECT_EQ(game.menu.stack.page, c.page_after);
    EXPECT_EQ(game.scene, c.scene_after);
    EXPECT_EQ(cues(game), c.cues);
    // Resuming clears the overlay while stack.page keeps its old value, so the overlay is what has
    // to be checked here.
    if (c.page == Page::Pause) {
      EXPECT_FALSE(game.menu.overlay_page.has_value());
    }
  }
}

TEST_F(MenuActions, BackOnEveryPageWithASavedPageBringsItBack) {
  Game game;
  for (std::size_t p = 0; p < ui::page_count; ++p) {
    SCOPED_TRACE(p);
    game.menu.stack.reset(0.0f);
    // This is the row the push saves. It differs from the 1 given to the new page, so the check
    // below can tell the two apart.
    game.menu.stack.selection = 6;
    game.menu.stack.push(static_cast<Page>(p), 1, 0.0f);
    // Later than the 0.0f of the push, so that changed_at shows whether Back set it.
    game.time = 2.0f;
    forget_sounds(game);
    back(game);
    EXPECT_EQ(game.menu.stack.page, Page::Main);
    EXPECT_EQ(game.menu.stack.selection, 6u);
    EXPECT_TRUE(game.menu.stack.back);
    EXPECT_EQ(game.menu.stack.changed_at, 2.0f);
    EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Back});
  }
}

TEST_F(MenuActions, TheQuitQuestionCancelsBackToTheMainPageOrQuits) {
  Game game;
  game.menu.stack.selection = 4;
  menu_button(game, MenuButton::Back);
  ASSERT_EQ(game.menu.stack.page, Page::QuitConfirm);
  // The question opens on Cancel, so a second press out of habit does not quit the game.
  EXPECT_EQ(menu::row(menu_view(game), *menu::selected_entry(menu_view(game))).label, "Cancel");
  confirm(game);
  EXPECT_EQ(game.menu.stack.page, Page::Main);
  EXPECT_EQ(game.menu.stack.selection, 4u);
  EXPECT_FALSE(game.quit_request);

  back(game);
  menu_button(game, MenuButton::Down);
  confirm(game);
  EXPECT_TRUE(game.quit_request);
}

TEST_F(MenuActions, LeavingTheOnlinePageForgetsWhyTheLastConnectionEnded) {
  Game game;
  show(game, Page::Online);
  // Back has to put a default status in place of this one, or the page would open again with the
  // old reason.
  game.online.connect_status.value = ConnectStatus::Failed{"Room is full"};
  back(game);
  EXPECT_EQ(game.menu.stack.page, Page::Main);
  EXPECT_EQ(game.online.connect_status, ConnectStatus{});
}

// ---- the seats' page ----

TEST_F(MenuActions, AJoinKeyJoinsThenReadiesThenReachesTheMenu) {
  Game game;
  show(game, Page::Players, 8);
  forget_sounds(game);
  // The result tells whether the seats' page used the press. Once the seat is ready, a further
  // Confirm gives false, which leaves the press to the menu's own rows.
  EXPECT_TRUE(lobby_device(game, InputSource::wasd(), SeatAction::Confirm));
  EXPECT_EQ(count_of(game, Cue::Join), 1u);
  EXPECT_TRUE(lobby_device(game, InputSource::wasd(), SeatAction::Confirm));
  EXPECT_TRUE(game.seats.lobby.slots[0].ready);
  EXPECT_EQ(count_of(game, Cue::Confirm), 1u);
  EXPECT_FALSE(lobby_device(game, InputSource::wasd(), SeatAction::Confirm));

  // Back unreadies, then leaves.
  EXPECT_TRUE(lobby_device(game, InputSource::wasd(), SeatAction::Back));
  // The first Back takes away the ready flag and must keep the seat; the line below also relies on
  // that seat being there.
  ASSERT_EQ(game.seats.lobby.slots.size(), 1u);
  EXPECT_FALSE(game.seats.lobby.slots[0].ready);
  EXPECT_TRUE(lobby_device(game, InputSource::wasd(), SeatAction::Back));
  EXPECT_TRUE(game.seats.lobby.slots.empty());
  EXPECT_EQ(count_of(game, Cue::Back), 2u);

  // A device without a seat only ever joins.
  EXPECT_FALSE(lobby_device(game, InputSource::arrows(), SeatAction::NextCar));
  EXPECT_FALSE(lobby_device(game, InputSource::arrows(), SeatAction::Back));
}

TEST_F(MenuActions, TheSeatsPageTakesDevicesOnlyWhenShownInTheMenu) {
  Game game;
  show(game, Page::Settings);
  EXPECT_FALSE(lobby_device(game, InputSource::wasd(), SeatAction::Confirm));
  show(game, Page::Players);
  // The page is still Players, so the scene alone makes the difference in this second half.
  game.scene = Scene::Paused;
  EXPECT_FALSE(lobby_device(game, InputSource::wasd(), SeatAction::Confirm));
  EXPECT_TRUE(game.seats.lobby.slots.empty());
}

TEST_F(MenuActions, ATimeTrialSeatsOneDriver) {
  Game game;
  game.options.mode = ModeKind::TimeTrial;
  show(game, Page::Players);
  EXPECT_TRUE(lobby_device(game, InputSource::wasd(), SeatAction::Confirm));
  forget_sounds(game);
  // The press counts as used although it seats nobody and makes no sound, so it does not go on to
  // the menu's rows.
  EXPECT_TRUE(lobby_device(game, InputSource::gamepad(3), SeatAction::Confirm));
  EXPECT_EQ(game.seats.lobby.slots.size(), 1u);
  EXPECT_TRUE(cues(game).empty());
}

TEST_F(MenuActions, AJoiningSeatWithALockedCarIsMovedToAnOpenOne) {
  Game game;
  show(game, Page::Players);
  join(game, {InputSource::wasd()});
  // Glass needs three wins and this profile has none. The car is set after the first seat has
  // joined, and it is the join of the second device that moves the first seat to an open car.
  game.seats.lobby.slots[0].player.car = 4;
  EXPECT_TRUE(lobby_device(game, InputSource::arrows(), SeatAction::Confirm));
  EXPECT_EQ(game.seats.lobby.slots[0].player.car, 0u);
  EXPECT_TRUE(lobby_device(game, InputSource::arrows(), SeatAction::PreviousCar));
  EXPECT_EQ(game.seats.lobby.slots[1].player.car, 1u);
}

TEST_F(MenuActions, StartRaceNeedsASeatAndReadiesEverySeat) {
  Game game;
  show(game, Page::Players);
  // With no seat taken the entry does nothing, and the scene stays Menu.
  confirm_entry(game, Entry::StartRace{});
  EXPECT_EQ(game.scene, Scene::Menu);

  join(game, {InputSource::wasd(), InputSource::arrows()});
  confirm_entry(game, Entry::StartRace{});
  EXPECT_EQ(game.scene, Scene::Countdown);
  for (const SeatSlot& seat : game.seats.lobby.slots) EXPECT_TRUE(seat.ready);
}

// ---- races and cups ----

TEST_F(MenuActions, ResumeAndRestartFromThePausePage) {
  Game game;
  join(game, {InputSource::wasd()});
  game.scene = Scene::Paused;
  game.menu.stack.page = Page::Pause;
  game.menu.overlay_page = Page::Pause;
  forget_sounds(game);
  confirm_entry(game, Entry::Resume{});
  EXPECT_EQ(game.scene, Scene::Racing);
  EXPECT_FALSE(game.menu.overlay_page.has_value());
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Back});

  game.scene = Scene::Paused;
  // Unlike Resume, which goes straight back to Racing, a restart begins again with the countdown.
  confirm_entry(game, Entry::Restart{});
  EXPECT_EQ(game.scene, Scene::Countdown);
}

struct CupEndCase {
  const char* name;
  std::vector<std::uint32_t> points;  // the seat first, then the computer drivers
  bool last_round;
  bool via_question;  // left through the abandon-cup question
  bool cup_won;
};

TEST_F(MenuActions, LeavingACupRecordsTheWinOnlyWhenThePlayerEarnedIt) {
  // A win takes both the last round and a total that no computer driver exceeds: 24 against 24 is
  // enough, 23 against 24 is not. A lead of 40 to 0 counts for nothing when the cup is left in its
  // first round.
  const std::vector<CupEndCase> cases{
      {"a tie goes to the player", {24, 24, 10}, true, false, true},
      {"an outright win", {30, 24}, true, false, true},
      {"a computer driver ahead", {23, 24}, true, false, false},
      {"abandoned early", {40, 0}, false, true, false},
  };
  for (const CupEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the cup win saved by the first case would be loaded by the next ones and spoil
    // their counts.
    forget_profile();
    Game game;
    join(game, {InputSource::wasd()});
    // The second argument is the number of drivers, kept equal to the length of the points
    // assigned below.
    game.race.cup = Championship::begin(0, c.points.size(), 7, rallox_profile::Weather::Night);
    game.race.cup->points = c.points;
    if (c.last_round) game.race.cup->round = cup_rounds - 1;
    // Stands for the weather of the last round. It differs from the cup's Night, so the check
    // below shows that the player's choice came back.
    game.options.weather = rallox_profile::Weather::Rain;
    game.scene = Scene::Finished;
    game.menu.stack.reset(0.0f);
    game.menu.stack.page = Page::Results;
    forget_sounds(game);

    confirm_entry(game, Entry::LeaveRace{});
    // While rounds are left, LeaveRace just opens the question, and Leave is what ends the cup.
    if (c.via_question) {
      ASSERT_EQ(game.menu.stack.page, Page::AbandonCupConfirm);
      confirm_entry(game, Entry::Leave{});
    }
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_EQ(game.menu.stack.page, Page::Main);
    EXPECT_TRUE(game.menu.stack.frames.empty());
    EXPECT_FALSE(game.race.cup.has_value());
    EXPECT_EQ(game.options.weather, rallox_profile::Weather::Night);
    EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
    EXPECT_EQ(calls_of(game, SoundCall::Op::StopEngines), 1u);
    // Built anew so that the count comes from the file: a win kept only in memory would not pass.
    const Game reloaded;
    EXPECT_EQ(reloaded.profile.stats.count(rallox_profile::Stat::CupWins), c.cup_won ? 1u : 0u);
    // The first cup win opens the Truck and Zigzag and the cup champion achievement.
    EXPECT_EQ(game.toasts.size(), c.cup_won ? 3u : 0u);
  }
}

TEST_F(MenuActions, NextRaceDrivesTheCupsNextCourse) {
  Game game;
  join(game, {InputSource::wasd()});
  game.race.cup = Championship::begin(2, 1, 7, rallox_profile::Weather::Day);
  // Set as it would be after the first round's points were given. NextRace has to clear it along
  // with moving to the next round.
  game.race.cup->awarded = true;
  game.scene = Scene::Finished;
  game.menu.stack.page = Page::Results;
  confirm_entry(game, Entry::NextRace{});
  EXPECT_EQ(game.race.cup->round, 1u);
  EXPECT_FALSE(game.race.cup->awarded);
  EXPECT_EQ(game.options.selected_track, 5u);
  EXPECT_EQ(game.scene, Scene::Countdown);
}

TEST_F(MenuActions, LeavingATestDriveThroughThePausePageReturnsStraightToTheEditor) {
  Game game;
  join(game, {InputSource::wasd()});
  game.editor.emplace("Trial", "trial");
  // This flag is what sends LeaveRace back to the editor instead of the main menu, and leaving has
  // to clear it again.
  game.editor->test_drive = true;
  start_race(game);
  ASSERT_TRUE(run_countdown(game));
  game.scene = Scene::Paused;
  game.menu.stack.reset(0.0f);
  game.menu.stack.page = Page::Pause;
  forget_sounds(game);

  confirm_entry(game, Entry::LeaveRace{});
  // The checks wait for a few updates, so that a scene that does not hold, or a sound call
  // repeated on each update, would be noticed.
  run_updates(game, 3);
  EXPECT_EQ(game.scene, Scene::Editor);
  EXPECT_FALSE(game.race.state.has_value());
  EXPECT_FALSE(game.editor->test_drive);
  EXPECT_EQ(game.menu.stack.page, Page::Main);
  EXPECT_EQ(calls_of(game, SoundCall::Op::MenuMusic), 1u);
  EXPECT_EQ(calls_of(game, SoundCall::Op::StopEngines), 1u);
}

// ---- progress and the editor ----

TEST_F(MenuActions, ResettingProgressEmptiesTheProfileFileAndReturnsToTheSettings) {
  write_file(data_dir() / "profile.cfg",
             "stats.races=9\nstats.wins=4\nstats.cup_wins=1\nrecord.3.0=61.5\nachievement.first_race=unlocked\n"
             "settings.music_volume=0.4\n");
  Game game;
  join(game, {InputSource::wasd()});
  // The Truck is open through the cup win in the file. The reset takes that win away, so the seat
  // has to change cars.
  game.seats.lobby.slots[0].player.car = 5;
  game.options.selected_track = 8;
  show(game, Page::Settings, 7);
  // Opening the question saves the settings page with row 7, which is where the reset has to
  // return.
  confirm_entry(game, Entry::Page{Page::ResetConfirm});
  ASSERT_EQ(game.menu.stack.page, Page::ResetConfirm);
  confirm_entry(game, Entry::ResetProgress{});

  EXPECT_EQ(game.menu.stack.page, Page::Settings);
  EXPECT_EQ(game.menu.stack.selection, 7u);
  const std::string file = profile_file();
  for (const char* gone : {"stats.", "record.", "achievement."}) EXPECT_THAT(file, Not(HasSubstr(gone)));
  EXPECT_THAT(file, HasSubstr("settings.music_volume=0.4\n"));
  const Game reloaded;
  // Compares with the unlocks of empty statistics and unlock_all off, so neither progress nor the
  // switch may have survived in the file.
  EXPECT_EQ(reloaded.profile.unlocks(), rallox_profile::Unlocks::of({}, false));
  // The running game is corrected at once too, without waiting for the profile to be loaded again.
  EXPECT_EQ(game.seats.lobby.slots[0].player.car, 0u);
  EXPECT_EQ(game.options.selected_track, 0u);
}

TEST_F(MenuActions, TheEditorEntryOpensANewCourse) {
  Game game;
  confirm_entry(game, Entry::Editor{});
  EXPECT_EQ(game.scene, Scene::Editor);
  ASSERT_TRUE(game.editor.has_value());
  EXPECT_EQ(game.editor->editor.plan.name, "New course");
  // The slug is the course's name in small letters with a hyphen for the space.
  EXPECT_EQ(game.editor->slug, "new-course");
  EXPECT_FALSE(game.editor->test_drive);
}

}  // namespace
}  // namespace rallox::game
