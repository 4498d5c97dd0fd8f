// The keyboard, the pointer and the frame's chores, driven through window events as the shell
// hands them over: whole flows through the menus and a race, the layers of the menu keys, the
// pointer on the pages, and what a redraw does.

#include "app/actions.hpp"
#include "app/input.hpp"

#include "app/game.hpp"
#include "app/views.hpp"
#include "editor/editor.hpp"
#include "menu/layout.hpp"
#include "menu/menu.hpp"
#include "menu/settings.hpp"
#include "menu/view.hpp"
#include "texts/texts.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"
#include "test_server.hpp"
#include "window_driver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using hostrig_window::MouseButton;
using menu::Entry;
using testing::finish_race_now;
using testing::WindowDriver;
using ui::Page;
using ui::layout::MenuHit;

using InputKeys = GameFixture;

// The page and selection the menu shows.
struct Shown {
  Scene scene;
  Page page;
  std::size_t selection;
  bool operator==(const Shown&) const = default;
};

Shown shown(const Game& game) { return {game.scene, game.menu.stack.page, game.menu.stack.selection}; }

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "scene " << int(s.scene) << ", page " << int(s.page) << ", selection " << s.selection;
}

std::size_t index_of(const Game& game, const Entry& entry) {
  const std::vector<Entry> entries = menu::entries_of(menu_view(game), game.menu.stack.page);
  return static_cast<std::size_t>(std::find(entries.begin(), entries.end(), entry) - entries.begin());
}

// From the main menu to a single race's countdown: Play, the mode, the course, then Space joins
// the WASD seat, readies it and starts the race.
void start_single_race_by_keys(Game& game, WindowDriver& window) {
  window.key("Enter");  // Play
  ASSERT_EQ(game.menu.stack.page, Page::Play);
  window.key("Enter");  // the single race, chosen already
  ASSERT_EQ(game.menu.stack.page, Page::Tracks);
  window.key("Enter");  // the first course
  ASSERT_EQ(game.menu.stack.page, Page::Players);
  window.key("Space", " ");
  ASSERT_EQ(game.seats.lobby.slots.size(), 1u);
  window.key("Space", " ");
  ASSERT_TRUE(game.seats.lobby.slots[0].ready);
  window.key("Space", " ");
  ASSERT_EQ(game.scene, Scene::Countdown);
}

// The WASD seat joined and its race begun, past the countdown.
void race_on_wasd(Game& game, WindowDriver& window) {
  join(game, {InputSource::wasd()});
  start_race(game);
  ASSERT_TRUE(window.frames_until_racing());
}

TEST_F(InputKeys, FromTheMainMenuThroughARaceToTheResultsAndARestartOrTheMainMenu) {
  for (const bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restart" : "main menu");
    Game game;
    WindowDriver window(game);
    window.redraw();
    start_single_race_by_keys(game, window);

    // The pause keys wait for the countdown to end.
    window.key("Escape");
    EXPECT_EQ(game.scene, Scene::Countdown);
    ASSERT_TRUE(window.frames_until_racing());
    EXPECT_EQ(game.menu.overlay_page, std::nullopt);

    finish_race_now(game);
    ASSERT_EQ(game.scene, Scene::Finished);
    window.redraw();
    EXPECT_EQ(shown(game), (Shown{Scene::Finished, Page::Results, 0}));

    if (restart) {
      window.key("Enter");
      EXPECT_EQ(game.scene, Scene::Countdown);
      ASSERT_TRUE(window.frames_until_racing());
    } else {
      window.key("ArrowDown");
      window.key("Enter");
      EXPECT_EQ(shown(game), (Shown{Scene::Menu, Page::Main, 0}));
    }
  }
}

// The results page used to be set up on the first frame of the results, so keys arriving before
// that frame acted on the players page the race was started from.
TEST_F(InputKeys, KeysRightAfterTheFinishActOnTheResultsPage) {
  Game game;
  WindowDriver window(game);
  start_single_race_by_keys(game, window);
  ASSERT_TRUE(window.frames_until_racing());
  finish_race_now(game);
  EXPECT_EQ(shown(game), (Shown{Scene::Finished, Page::Results, 0}));
  EXPECT_EQ(game.menu.overlay_page, Page::Results);

  window.key("ArrowDown");
  window.key("Enter");  // leave the race, before any frame has been drawn
  EXPECT_EQ(shown(game), (Shown{Scene::Menu, Page::Main, 0}));
}

TEST_F(InputKeys, PauseKeysOpenThePausePageOnItsFirstEntryAndItResumes) {
  Game game;
  WindowDriver window(game);
  ASSERT_NO_FATAL_FAILURE(race_on_wasd(game, window));

  for (const char* pause_key : {"KeyP", "Tab", "Escape"}) {
    SCOPED_TRACE(pause_key);
    forget_sounds(game);
    window.key(pause_key);
    EXPECT_EQ(shown(game), (Shown{Scene::Paused, Page::Pause, 0}));
    EXPECT_EQ(game.menu.overlay_page, Page::Pause);
    EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Back});
    window.frame();

    // Down to another entry, then Escape on the pause page resumes the race.
    window.key("ArrowDown");
    EXPECT_EQ(game.menu.stack.selection, 1u);
    window.key("Escape");
    EXPECT_EQ(game.scene, Scene::Racing);
    window.frame();
    EXPECT_EQ(game.menu.overlay_page, std::nullopt);
  }

  // Resume as an entry of the pause page.
  window.key("KeyP");
  window.key("Enter");
  EXPECT_EQ(game.scene, Scene::Racing);
}

TEST_F(InputKeys, RepeatsOfAHeldKeyMoveTheSelectionAsPressesDo) {
  Game game;
  WindowDriver window(game);
  window.hold("ArrowDown");
  window.repeat("ArrowDown");
  window.repeat("ArrowDown");
  EXPECT_EQ(game.menu.stack.selection, 3u);
  EXPECT_TRUE(game.seats.held_keys.held("ArrowDown"));
  window.send(hostrig_window::KeyboardInput{"ArrowDown", false, false, ""});
  EXPECT_FALSE(game.seats.held_keys.held("ArrowDown"));
  // A key without a code is no key.
  window.key("", "x");
  EXPECT_EQ(game.menu.stack.selection, 3u);
  EXPECT_TRUE(game.seats.held_keys.empty());
}

TEST_F(InputKeys, LosingFocusLetsGoOfEveryHeldKey) {
  Game game;
  WindowDriver window(game);
  ASSERT_NO_FATAL_FAILURE(race_on_wasd(game, window));
  window.hold("KeyW");
  window.hold("KeyA");
  window.frame();
  ASSERT_GT(game.race.state->players[0].car.throttle, 0.0f);

  // The releases happen while another window has the keyboard and never arrive.
  window.send(hostrig_window::Focused{false});
  EXPECT_TRUE(game.seats.held_keys.empty());
  window.frame();
  EXPECT_EQ(game.race.state->players[0].car.throttle, 0.0f);
  EXPECT_EQ(game.race.state->players[0].car.steer, 0.0f);
}

// ---- text fields ----

TEST_F(InputKeys, TextFieldsTakeTypedTextAndKeepTheirMovementKeys) {
  Game game;
  WindowDriver window(game);
  window.key("ArrowDown");
  window.key("ArrowDown");
  window.key("Enter");  // the online page, on Connect
  ASSERT_EQ(game.menu.stack.page, Page::Online);
  for (int i = 0; i < 3; ++i) window.key("ArrowUp");  // up from Connect to the server field
  ASSERT_EQ(game.menu.stack.selection, 0u);
  game.menu.server = ui::text_field::TextField("ws://", ui::text_field::server_chars);
  game.online.connect_status.value = ConnectStatus::Failed{"Room not found"};

  window.key("KeyW", "w");
  window.key("KeyW", "W");
  window.key("KeyS", "s");  // a letter here, not a move
  EXPECT_EQ(game.menu.server.text(), "ws://wWs");
  EXPECT_EQ(game.menu.stack.selection, 0u);
  EXPECT_EQ(game.online.connect_status.failure(), nullptr);

  game.online.connect_status.value = ConnectStatus::Failed{"Room not found"};
  window.key("ShiftLeft");  // types nothing: the failure stays
  EXPECT_NE(game.online.connect_status.failure(), nullptr);
  window.key("Backspace");
  EXPECT_EQ(game.menu.server.text(), "ws://wW");
  EXPECT_EQ(game.online.connect_status.failure(), nullptr);

  window.key("ArrowDown");
  EXPECT_EQ(game.menu.stack.selection, 1u);
  window.key("Tab");
  EXPECT_EQ(game.menu.stack.selection, 2u);
  window.key("ArrowUp");
  EXPECT_EQ(game.menu.stack.selection, 1u);
  window.key("Escape");
  EXPECT_EQ(shown(game), (Shown{Scene::Menu, Page::Main, 2}));
}

// ---- the players-and-cars page ----

TEST_F(InputKeys, OnThePlayersPageTheKeyboardSeatsJoinReadyAndLeave) {
  Game game;
  WindowDriver window(game);
  game.menu.stack.push(Page::Players, menu::initial_selection(menu_view(game), Page::Players), 0.0f);
  const std::size_t start = game.menu.stack.selection;

  window.key("Space", " ");
  ASSERT_EQ(game.seats.lobby.slots.size(), 1u);
  EXPECT_TRUE(game.seats.lobby.slots[0].source->kind == InputSource::Kind::Wasd);
  window.key("Enter");
  ASSERT_EQ(game.seats.lobby.slots.size(), 2u);
  EXPECT_EQ(game.menu.stack.selection, start);

  // Car choice of each seat.
  const std::size_t car = game.seats.lobby.slots[1].player.car;
  window.key("PageDown");
  EXPECT_NE(game.seats.lobby.slots[1].player.car, car);
  window.key("PageUp");
  EXPECT_EQ(game.seats.lobby.slots[1].player.car, car);

  window.key("Space", " ");
  EXPECT_TRUE(game.seats.lobby.slots[0].ready);
  window.key("Tab");
  EXPECT_FALSE(game.seats.lobby.slots[0].ready);
  window.key("Tab");
  ASSERT_EQ(game.seats.lobby.slots.size(), 1u);
  window.key("Delete");
  EXPECT_TRUE(game.seats.lobby.slots.empty());

  // Keys without a meaning here do nothing, not even the general ones.
  window.key("KeyX", "x");
  EXPECT_EQ(shown(game), (Shown{Scene::Menu, Page::Players, start}));
  window.key("Escape");
  EXPECT_EQ(game.menu.stack.page, Page::Main);
}

// ---- pointer ----

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

// The window point over the middle of entry `index` of the current page (the window has the
// layout's size, so layout units are pixels).
Point entry_point(const Game& game, std::size_t index) {
  const auto rect = menu::page_layout(menu_view(game)).entry_rect(index);
  EXPECT_TRUE(rect.has_value());
  if (!rect) return {0.0f, 0.0f};
  return {rect->x + rect->w / 2.0f, rect->y + rect->h / 2.0f};
}

TEST_F(InputKeys, HoverSelectsWithATickAndAClickConfirms) {
  Game game;
  WindowDriver window(game);
  const Point settings = entry_point(game, index_of(game, Entry::Page{Page::Settings}));
  window.move_to(5.0f, 5.0f);  // where the pointer rested when the window appeared
  window.move_to(settings.x, settings.y);
  EXPECT_EQ(game.menu.stack.selection, index_of(game, Entry::Page{Page::Settings}));
  EXPECT_EQ(count_of(game, Cue::Navigate), 1u);
  window.move_to(settings.x + 1.0f, settings.y);  // still the same entry: no second tick
  EXPECT_EQ(count_of(game, Cue::Navigate), 1u);
  EXPECT_EQ(game.mouse[0], settings.x + 1.0f);

  window.click(MouseButton::Left, settings.x, settings.y);
  EXPECT_EQ(game.menu.stack.page, Page::Settings);
  window.click(MouseButton::Middle, settings.x, settings.y);
  EXPECT_EQ(game.menu.stack.page, Page::Settings);
}

// The pointer resting where the window appears is no choice of the player's: the first position
// the window reports, the same position reported again, and the first one after the focus came
// back select nothing, so Enter right after start opens the first entry.
TEST_F(InputKeys, APointerThatOnlyRestsSelectsNothing) {
  Game game;
  WindowDriver window(game);
  const std::size_t settings_index = index_of(game, Entry::Page{Page::Settings});
  const Point settings = entry_point(game, settings_index);
  window.move_to(settings.x, settings.y);
  window.move_to(settings.x, settings.y);
  window.redraw();
  EXPECT_EQ(game.menu.stack.selection, 0u);
  EXPECT_EQ(count_of(game, Cue::Navigate), 0u);

  window.send(hostrig_window::Focused{false});
  window.move_to(settings.x, settings.y - 50.0f);  // the pointer comes back elsewhere
  window.send(hostrig_window::Focused{true});
  window.move_to(settings.x, settings.y - 50.0f);
  EXPECT_EQ(game.menu.stack.selection, 0u);

  window.move_to(settings.x, settings.y);  // a movement
  EXPECT_EQ(game.menu.stack.selection, settings_index);

  Game started;
  WindowDriver start(started);
  start.move_to(settings.x, settings.y);
  start.key("Enter");
  EXPECT_EQ(started.menu.stack.page, Page::Play);
}

// Pointing at a lower entry of a list longer than the page must not scroll the list, or the next
// entry slides under the still pointer and the click opens it.
TEST_F(InputKeys, AClickOpensTheEntryThePointerRestsOnInAScrollingList) {
  Game game;
  WindowDriver window(game);
  const auto rows_before = menu::page_layout(menu_view(game));
  ASSERT_LT(rows_before.visible, rows_before.count);  // the main page scrolls
  const std::size_t records_index = index_of(game, Entry::Page{Page::Records});
  ASSERT_GT(records_index, rows_before.visible / 2);  // far enough down to have scrolled
  const Point records = entry_point(game, records_index);
  window.move_to(records.x, 5.0f);
  window.move_to(records.x, records.y);
  EXPECT_EQ(game.menu.stack.selection, records_index);
  EXPECT_EQ(menu::page_layout(menu_view(game)).first, rows_before.first);
  window.click(MouseButton::Left, records.x, records.y);
  EXPECT_EQ(game.menu.stack.page, Page::Records);

  // Back on the main page, a key step scrolls to keep the selection in view again.
  window.key("Escape");
  ASSERT_EQ(game.menu.stack.page, Page::Main);
  for (std::size_t i = game.menu.stack.selection; i < rows_before.count - 1; ++i) window.key("ArrowDown");
  const auto rows_at_end = menu::page_layout(menu_view(game));
  EXPECT_GT(rows_at_end.first, 0u);
  EXPECT_TRUE(rows_at_end.entry_rect(rows_before.count - 1).has_value());
  // The pointer on the top shown row selects it and the rows stay.
  const Point top = entry_point(game, rows_at_end.first);
  window.move_to(top.x, top.y);
  EXPECT_EQ(game.menu.stack.selection, rows_at_end.first);
  EXPECT_EQ(menu::page_layout(menu_view(game)).first, rows_at_end.first);
}

// Pointing does not scroll, so the scroll hints do: a click on "⏷" shows the next row and keeps
// the selection, and so the pointer reaches the last entry of the main page; "⏶" goes back.
TEST_F(InputKeys, AClickOnAScrollHintShowsOneMoreRowThatWay) {
  Game game;
  WindowDriver window(game);
  const auto top = menu::page_layout(menu_view(game));
  ASSERT_EQ(top.first, 0u);
  ASSERT_FALSE(top.scroll_hint(-1).has_value());
  const auto down = top.scroll_hint(1);
  ASSERT_TRUE(down.has_value());
  window.move_to(5.0f, 5.0f);
  window.click(MouseButton::Left, (*down)[0], (*down)[1]);
  EXPECT_EQ(menu::page_layout(menu_view(game)).first, 1u);
  EXPECT_EQ(game.menu.stack.selection, 0u);
  EXPECT_EQ(count_of(game, Cue::Navigate), 1u);
  window.click(MouseButton::Left, (*down)[0], (*down)[1]);  // no rows below any more
  EXPECT_EQ(menu::page_layout(menu_view(game)).first, 1u);

  const std::size_t quit_index = index_of(game, Entry::Quit{});
  const Point quit = entry_point(game, quit_index);
  window.click(MouseButton::Left, quit.x, quit.y);
  EXPECT_TRUE(game.quit_request);
  ASSERT_EQ(shown(game), (Shown{Scene::Menu, Page::Main, quit_index}));

  const auto up = menu::page_layout(menu_view(game)).scroll_hint(-1);
  ASSERT_TRUE(up.has_value());
  window.click(MouseButton::Left, (*up)[0], (*up)[1]);
  EXPECT_EQ(menu::page_layout(menu_view(game)).first, 0u);
  EXPECT_EQ(game.menu.stack.selection, quit_index);
}

TEST_F(InputKeys, ARightClickIsBackOnEveryMenuPageAndNothingInARace) {
  Game game;
  WindowDriver window(game);
  game.menu.stack.push(Page::Play, 0, 0.0f);
  game.menu.stack.push(Page::Tracks, 0, 0.0f);
  window.click(MouseButton::Right, 5.0f, 5.0f);
  EXPECT_EQ(game.menu.stack.page, Page::Play);
  window.click(MouseButton::Right, 5.0f, 5.0f);
  EXPECT_EQ(game.menu.stack.page, Page::Main);

  ASSERT_NO_FATAL_FAILURE(race_on_wasd(game, window));
  const Shown racing = shown(game);
  window.click(MouseButton::Right, 5.0f, 5.0f);
  const Point middle{640.0f, 360.0f};
  window.click(MouseButton::Left, middle.x, middle.y);
  EXPECT_EQ(shown(game), racing);
  EXPECT_EQ(game.mouse, (std::array<float, 2>{middle.x, middle.y}));
}

// Finds along the row of the selected slider a window point whose value lies `steps` steps
// from the setting.
std::optional<Point> slider_point(const Game& game, std::size_t index, float current, float step, int steps) {
  const Point row = entry_point(game, index);
  for (float x = 0.0f; x < 1280.0f; x += 1.0f) {
    const MenuHit hit = ui::view::hit_test(menu_view(game), {x, row.y});
    if (hit.kind != MenuHit::Kind::Slider || hit.index != index) continue;
    const float value = ui::settings::slider_value(hit.fraction, ui::settings::unit_range, step);
    if (std::fabs(value - (current + steps * step)) < step / 4.0f) return Point{x, row.y};
  }
  return std::nullopt;
}

TEST_F(InputKeys, ASliderClickMovesTheSettingInOneAdjustment) {
  Game game;
  WindowDriver window(game);
  game.menu.stack.push(Page::Settings, 0, 0.0f);
  const std::size_t music = index_of(game, Entry::Setting{SettingId::MusicVolume});
  game.volumes.music = 0.5f;

  // A click on the setting's own value changes nothing and plays no tone of the setting.
  const auto same = slider_point(game, music, 0.5f, 0.1f, 0);
  ASSERT_TRUE(same.has_value());
  window.click(MouseButton::Left, same->x, same->y);
  forget_sounds(game);
  window.click(MouseButton::Left, same->x, same->y);
  EXPECT_EQ(game.volumes.music, 0.5f);
  EXPECT_TRUE(cues(game).empty());
  EXPECT_EQ(calls_of(game, SoundCall::Op::Volumes), 0u);

  // Two steps down: one change of two steps, one volume hand-over, one save.
  const auto two_down = slider_point(game, music, 0.5f, 0.1f, -2);
  ASSERT_TRUE(two_down.has_value());
  window.click(MouseButton::Left, two_down->x, two_down->y);
  EXPECT_NEAR(game.volumes.music, 0.3f, 1e-6f);
  EXPECT_EQ(calls_of(game, SoundCall::Op::Volumes), 1u);
  EXPECT_THAT(read_file(data_dir() / "profile.cfg"), ::testing::HasSubstr("music_volume=0.3"));
}

TEST_F(InputKeys, HoverOnTheCourseCardsChoosesTheCourse) {
  Game game;
  WindowDriver window(game);
  game.menu.stack.push(Page::Tracks, 0, 0.0f);
  const Point third = entry_point(game, 2);
  window.move_to(5.0f, 5.0f);
  window.move_to(third.x, third.y);
  EXPECT_EQ(game.menu.stack.selection, 2u);
  EXPECT_EQ(game.options.selected_track, 2u);
}

// The pause page of a cup's first round asks before the cup is lost, by the pointer as by the
// keys: the click on "Main Menu" opens the question and nothing else, its release and a second
// click where the pointer rests answer nothing, and only a click on the question's own entries
// does.
TEST_F(InputKeys, MainMenuOnAPausedCupAsksFirstWhenClickedToo) {
  Game game;
  WindowDriver window(game);
  for (const char* key : {"Enter", "ArrowDown", "ArrowDown"}) window.key(key);  // Play, down to the cup
  ASSERT_EQ(menu::selected_entry(menu_view(game)), Entry{Entry::Mode{rallox_profile::ModeKind::Cup}});
  window.key("Enter");                                   // the cup
  window.key("Enter");                                   // its first course
  for (int i = 0; i < 3; ++i) window.key("Space", " ");  // join, ready, start
  ASSERT_TRUE(window.frames_until_racing());
  ASSERT_TRUE(game.race.cup.has_value());
  ASSERT_EQ(game.race.cup->round, 0u);
  window.key("Escape");
  window.frame();
  ASSERT_EQ(shown(game), (Shown{Scene::Paused, Page::Pause, 0}));

  const Point main_menu = entry_point(game, index_of(game, Entry::LeaveRace{}));
  window.move_to(5.0f, 5.0f);
  window.move_to(main_menu.x, main_menu.y);
  window.send(hostrig_window::MouseInput{MouseButton::Left, true});
  const Shown asking{Scene::Paused, Page::AbandonCupConfirm, 0};
  EXPECT_EQ(shown(game), asking);
  window.send(hostrig_window::MouseInput{MouseButton::Left, false});
  window.move_to(main_menu.x + 2.0f, main_menu.y + 1.0f);  // the hand settles
  window.frame();
  window.click(MouseButton::Left, main_menu.x + 2.0f, main_menu.y + 1.0f);  // the second click of a double click
  window.frame();
  EXPECT_EQ(shown(game), asking);
  ASSERT_TRUE(game.race.cup.has_value());
  EXPECT_EQ(game.race.cup->round, 0u);

  const Point cancel = entry_point(game, index_of(game, Entry::Back{}));
  window.click(MouseButton::Left, cancel.x, cancel.y);
  EXPECT_EQ(shown(game).page, Page::Pause);
  EXPECT_TRUE(game.race.cup.has_value());

  window.click(MouseButton::Left, main_menu.x, main_menu.y);
  ASSERT_EQ(game.menu.stack.page, Page::AbandonCupConfirm);
  const Point leave = entry_point(game, index_of(game, Entry::Leave{}));
  window.click(MouseButton::Left, leave.x, leave.y);
  EXPECT_EQ(shown(game), (Shown{Scene::Menu, Page::Main, 0}));
  EXPECT_FALSE(game.race.cup.has_value());
}

// A test drive's pause page leads back to the editor, and its entry says so.
TEST_F(InputKeys, ThePausePageOfATestDriveNamesTheEditorItLeadsTo) {
  Game game;
  WindowDriver window(game);
  const auto leave_label = [&] { return menu::row(menu_view(game), Entry::LeaveRace{}).label; };
  window.key("ArrowDown");
  window.key("Enter");  // the editor
  ASSERT_EQ(game.scene, Scene::Editor);
  window.key("KeyT");  // test drive
  ASSERT_TRUE(window.frames_until_racing());
  window.key("Escape");
  window.frame();
  ASSERT_EQ(shown(game).page, Page::Pause);
  EXPECT_EQ(leave_label(), game.texts[text::track_editor]);
  const Point editor = entry_point(game, index_of(game, Entry::LeaveRace{}));
  window.click(MouseButton::Left, editor.x, editor.y);
  window.frame();
  EXPECT_EQ(game.scene, Scene::Editor);
}

// ---- the other scenes ----

TEST_F(InputKeys, TheEditorTakesItsKeys) {
  Game game;
  WindowDriver window(game);
  open_editor(game);
  ASSERT_EQ(game.scene, Scene::Editor);
  window.key("Escape");  // leave the editor
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.editor.has_value());
}

class InputOnline : public GameFixture {
 protected:
  // An online game in `phase` with a loopback server whose first message, the join, is read.
  void connect(Game& game, online::OnlinePhase phase) {
    game.scene = Scene::Online;
    game.online.state.emplace("room", "Ada");
    game.online.state->connect(server_.url());
    session_ = server_.next_session();
    ASSERT_TRUE(session_.has_value());
    ASSERT_TRUE(session_->receive().has_value());
    game.online.state->phase = phase;
  }

  online::testing::TestServer server_;
  std::optional<online::testing::TestSession> session_;
};

TEST_F(InputOnline, LobbyKeysAskTheServerForEachChange) {
  using rallox_protocol::ClientMessage;
  struct Case {
    const char* key;
    ClientMessage sent;
  };
  const std::vector<Case> cases{
      {"KeyA", ClientMessage{ClientMessage::SelectTrack{11}}},
      {"ArrowRight", ClientMessage{ClientMessage::SelectTrack{1}}},
      {"KeyE", ClientMessage{ClientMessage::SelectCar{1}}},
      {"PageUp", ClientMessage{ClientMessage::SelectCar{5}}},
      {"ArrowUp", ClientMessage{ClientMessage::SetBots{1, 0}}},
      {"KeyS", ClientMessage{ClientMessage::SetBots{0, 0}}},
      {"Tab", ClientMessage{ClientMessage::SetBots{0, 1}}},
      {"KeyF", ClientMessage{ClientMessage::SetWeapons{true}}},
      {"NumpadEnter", ClientMessage{ClientMessage::StartRace{}}},
      {"Space", ClientMessage{ClientMessage::ConfirmCar{}}},
  };
  Game game;
  WindowDriver window(game);
  connect(game, online::OnlinePhase::Lobby);
  for (const Case& c : cases) {
    window.key(c.key);
    EXPECT_EQ(session_->receive(), std::optional(c.sent)) << c.key;
  }
  window.key("KeyP");  // no lobby key
  EXPECT_FALSE(session_->receive(std::chrono::milliseconds(50)).has_value());

  window.key("Escape");
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
}

TEST_F(InputOnline, EscapeInAnOnlineRaceAsksFirstAndTheQuestionTakesTheMenuKeys) {
  Game game;
  WindowDriver window(game);
  game.menu.stack.push(Page::Online, 3, 0.0f);
  connect(game, online::OnlinePhase::Racing);
  forget_sounds(game);
  window.key("Escape");
  EXPECT_EQ(shown(game), (Shown{Scene::Online, Page::LeaveRaceConfirm, 0}));
  EXPECT_EQ(cues(game), std::vector<Cue>{Cue::Confirm});
  // The pointer works on the question only.
  window.click(MouseButton::Right, 5.0f, 5.0f);
  EXPECT_EQ(shown(game), (Shown{Scene::Online, Page::Online, 3}));

  window.key("Escape");
  window.key("ArrowDown");
  window.key("Enter");  // leave
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.online.state.has_value());
  EXPECT_EQ(game.menu.stack.page, Page::Online);
}

TEST_F(InputOnline, EnterOnTheResultsGoesBackToTheLobby) {
  Game game;
  WindowDriver window(game);
  connect(game, online::OnlinePhase::Results);
  window.key("Enter");
  EXPECT_EQ(game.online.state->phase, online::OnlinePhase::Lobby);
}

// ---- the frame ----

TEST_F(InputKeys, QuitAsksFirstAndEndsTheLoopOnTheNextRedraw) {
  Game game;
  WindowDriver window(game);
  window.key("Escape");
  EXPECT_EQ(shown(game), (Shown{Scene::Menu, Page::QuitConfirm, 0}));
  window.key("Enter");  // the first entry stays
  EXPECT_EQ(game.menu.stack.page, Page::Main);
  window.key("Escape");
  window.key("ArrowDown");
  window.key("Enter");
  EXPECT_TRUE(game.quit_request);
  EXPECT_FALSE(window.loop().exiting());
  window.redraw();
  EXPECT_TRUE(window.loop().exiting());
}

TEST_F(InputKeys, ClosingTheOnlyWindowEndsTheLoopWithoutSaving) {
  Game game;
  WindowDriver window(game);
  window.send(hostrig_window::Resized{800, 600});
  EXPECT_EQ(game.window_size, (std::array<float, 2>{800.0f, 600.0f}));
  window.send(hostrig_window::CloseRequested{});
  EXPECT_TRUE(window.loop().exiting());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "profile.cfg"));
}

TEST_F(InputKeys, AFrameSetsUpThePausePageOnceAndDropsItInTheRace) {
  Game game;
  WindowDriver window(game);
  ASSERT_NO_FATAL_FAILURE(race_on_wasd(game, window));
  game.scene = Scene::Paused;  // as the pause entry of a pad or an action would leave it
  game.menu.stack.reset(3.0f);
  window.redraw();
  EXPECT_EQ(shown(game), (Shown{Scene::Paused, Page::Pause, 0}));
  window.key("ArrowDown");
  window.redraw();  // once per entry into the scene: the selection stays
  EXPECT_EQ(game.menu.stack.selection, 1u);
}

TEST_F(InputKeys, AFullscreenRequestIsTakenOnTheNextFrame) {
  Game game;
  WindowDriver window(game);
  game.fullscreen_request = FullscreenRequest::Fullscreen;
  window.redraw();
  EXPECT_EQ(game.fullscreen_request, FullscreenRequest::None);
}

// ---- the leaderboard connection ----

class InputLeaderboard : public GameFixture {
 protected:
  // The game's leaderboard connection to the loopback server, and the server's side of it.
  std::optional<online::testing::TestSession> connect_leaderboard(Game& game) {
    game.menu.leaderboard.emplace("", "");
    game.menu.leaderboard->connect_for_queries(server_.url());
    return server_.next_session();
  }

  static std::vector<rallox_protocol::ClientMessage> messages(online::testing::TestSession& session, std::size_t n) {
    std::vector<rallox_protocol::ClientMessage> got;
    for (std::size_t i = 0; i < n; ++i) {
      auto message = session.receive();
      if (!message) break;
      got.push_back(*message);
    }
    return got;
  }

  online::testing::TestServer server_;
};

TEST_F(InputLeaderboard, AFinishedTimeTrialSendsItsRaceTimeAndBestLap) {
  using rallox_protocol::ClientMessage;
  using rallox_protocol::TimeKind;
  for (const bool own_laps : {true, false}) {
    SCOPED_TRACE(own_laps ? "the course's laps" : "two laps");
    Game game;
    WindowDriver window(game);
    auto session = connect_leaderboard(game);
    ASSERT_TRUE(session.has_value());
    join(game, {InputSource::wasd()});
    game.seats.lobby.slots[0].player.car = 2;
    game.options.mode = rallox_profile::ModeKind::TimeTrial;
    game.options.selected_track = 4;
    game.options.reversed = true;
    if (!own_laps) game.options.laps = 2;
    start_race(game);
    ASSERT_TRUE(window.frames_until_racing());
    finish_race_now(game);

    std::vector<ClientMessage> expected;
    if (own_laps)
      expected.push_back(ClientMessage{
          ClientMessage::SubmitTime{{4, 2, true, TimeKind::RaceTime}, online::client_text("Player"), 30.0f}});
    expected.push_back(ClientMessage{
        ClientMessage::SubmitTime{{4, 2, true, TimeKind::BestLap}, online::client_text("Player"), 12.0f}});
    EXPECT_EQ(messages(*session, expected.size()), expected);
    // The results were set up by the finish; frames on them send nothing more.
    window.redraw();
    window.redraw();
    EXPECT_FALSE(session->receive(std::chrono::milliseconds(50)).has_value());
  }
}

TEST_F(InputLeaderboard, AnOpenLeaderboardPageAsksAboutOnceASecondUntilAnswered) {
  using rallox_protocol::ClientMessage;
  Game game;
  WindowDriver window(game);
  auto session = connect_leaderboard(game);
  ASSERT_TRUE(session.has_value());
  game.menu.stack.push(Page::Leaderboard, 0, 0.0f);
  const auto filter = game.menu.leaderboard_filter;

  // Sixty frames are one second of game time: not yet more than a second.
  for (int i = 0; i < 60; ++i) window.frame();
  EXPECT_EQ(game.menu.leaderboard_query_time, 0.0f);
  for (int i = 0; i < 2; ++i) window.frame();
  EXPECT_GT(game.menu.leaderboard_query_time, 1.0f);
  EXPECT_EQ(messages(*session, 1), (std::vector{ClientMessage{ClientMessage::QueryLeaderboard{filter, 10}}}));

  // Answered: no more questions however long the page stays open.
  game.menu.leaderboard->leaderboard = online::Leaderboard{{}, filter};
  const float asked = game.menu.leaderboard_query_time;
  for (int i = 0; i < 150; ++i) window.frame();
  EXPECT_EQ(game.menu.leaderboard_query_time, asked);

  // A new place of the player's for the filter shows as a toast and asks again at once; a time
  // that did not improve shows nothing.
  rallox_protocol::LeaderboardKey race_time = filter;
  race_time.kind = rallox_protocol::TimeKind::RaceTime;
  game.menu.leaderboard->recorded = {{3, filter, true}, {7, race_time, false}, {std::nullopt, filter, true}};
  window.redraw();
  ASSERT_EQ(game.toasts.size(), 1u);
  EXPECT_EQ(game.toasts.items()[0].kind, rallox_profile::ToastKind(rallox_profile::ToastKind::LapTimePlace{3}));
  EXPECT_TRUE(game.menu.leaderboard->recorded.empty());
  EXPECT_EQ(messages(*session, 1), (std::vector{ClientMessage{ClientMessage::QueryLeaderboard{filter, 10}}}));
}

}  // namespace
}  // namespace rallox::game
