/*
 * Drives the course editor inside the test process: key codes become commands, commands change the
 * plan, and save, test drive and leave reach on into the course list, the seats, the race and the
 * scene. Many tests start from the starter square with one cone, send keys or commands, and check
 * the plan, the message, the cues and the files written. Cues pile up in the game, so a test
 * forgets the earlier ones before the step it judges. The key table, the free slugs and the map
 * transform are tested without a game.
 */
#include "editor/editor.hpp"

#include "app/actions.hpp"
#include "app/game.hpp"
#include "race/flow.hpp"
#include "texts/texts.hpp"

#include "game_fixture.hpp"
#include "race_harness.hpp"

#include "rallox_logic/course_editor.hpp"
#include "rallox_profile/courses.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rallox::game {
namespace {

using namespace harness;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Kind = EditorCommand::Kind;
using Message = EditorState::Message;
using rallox_logic::CourseOutline;
using rallox_logic::ItemKind;
using rallox_logic::Side;
using rallox_logic::track_plan::Curve;
using rallox_logic::track_plan::Straight;

using Editor = GameFixture;

// ---- The key table ----

TEST(EditorKeys, EveryKeyWithAndWithoutShift) {
  struct Case {
    const char* code;
    EditorCommand plain;
    EditorCommand shifted;
  };
  // The sign turns round with Shift on the vertical arrows: ArrowUp selects the previous segment
  // with -1, but moves an item forward with +1. Keys that ignore Shift have the same command in
  // both columns.
  const Case cases[] = {
      {"ArrowUp", {Kind::Select, -1, 0}, {Kind::MoveItem, 1, 0}},
      {"ArrowDown", {Kind::Select, 1, 0}, {Kind::MoveItem, -1, 0}},
      {"ArrowLeft", {Kind::CycleShape, -1, 0}, {Kind::MoveItem, 0, -1}},
      {"ArrowRight", {Kind::CycleShape, 1, 0}, {Kind::MoveItem, 0, 1}},
      {"Enter", {Kind::InsertAfter}, {Kind::InsertAfter}},
      {"NumpadEnter", {Kind::InsertAfter}, {Kind::InsertAfter}},
      {"Delete", {Kind::Remove}, {Kind::Remove}},
      {"KeyF", {Kind::Flip}, {Kind::Flip}},
      {"KeyW", {Kind::CycleWidth, 1, 0}, {Kind::CycleWidth, -1, 0}},
      {"KeyG", {Kind::CycleGround}, {Kind::CycleGround}},
      {"KeyI", {Kind::AddItem}, {Kind::CycleItemKind}},
      {"KeyK", {Kind::CycleItemKind}, {Kind::CycleItemKind}},
      {"Backspace", {Kind::RemoveItem}, {Kind::RemoveItem}},
      {"KeyB", {Kind::CycleTheme}, {Kind::CycleTheme}},
      {"KeyS", {Kind::Save}, {Kind::Save}},
      {"KeyT", {Kind::TestDrive}, {Kind::TestDrive}},
      {"Escape", {Kind::Leave}, {Kind::Leave}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor_key_command(c.code, false), c.plain) << c.code;
    EXPECT_EQ(editor_key_command(c.code, true), c.shifted) << c.code << " with Shift";
  }
  // Near misses are among them: the match is on the whole code and minds its case, so neither
  // "arrowup" nor the bare "Arrow" counts.
  for (const char* unused : {"KeyQ", "ShiftLeft", "Space", "arrowup", "Arrow", "", "KeyA"}) {
    EXPECT_EQ(editor_key_command(unused, false), std::nullopt) << unused;
    EXPECT_EQ(editor_key_command(unused, true), std::nullopt) << unused;
  }
}

// An editor on the starter square whose first straight carries one cone.
Game& editor_with_a_cone(std::optional<Game>& slot) {
  // The caller's slot owns the game. The returned reference is good until the slot is filled again
  // or goes out of scope.
  Game& game = slot.emplace();
  open_editor(game);
  editor_command(game, {Kind::AddItem}, InputSource::arrows());
  // Drops the cues of opening the editor and adding the cone, so that tests count from nothing.
  forget_sounds(game);
  return game;
}

const rallox_logic::track_plan::Item& first_item(const Game& game) {
  return game.editor->editor.plan.segments[0].items.at(0);
}

TEST_F(Editor, EitherShiftKeyTurnsTheArrowsIntoItemMoves) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  const std::uint8_t middle = first_item(game).distance;

  editor_key(game, "ArrowUp");  // no Shift: the selection moves to the previous segment, wrapping
  // The starter square has eight segments, so one step back from segment 0 lands on 7.
  EXPECT_EQ(game.editor->editor.selected, 7u);
  EXPECT_EQ(first_item(game).distance, middle);

  editor_key(game, "ArrowDown");
  // Either key has to work by itself, so one is released before the next is pressed. Each round
  // takes one off the distance, which therefore counts down towards the segment's end: two rounds
  // give middle - 2.
  for (const char* shift : {"ShiftLeft", "ShiftRight"}) {
    game.seats.held_keys.press(shift);
    editor_key(game, "ArrowUp");  // forward: nearer the segment's end
    game.seats.held_keys.release(shift);
  }
  EXPECT_EQ(game.editor->editor.selected, 0u);
  EXPECT_EQ(first_item(game).distance, middle - 2);

  // Stays held for both keys below: the arrow moves the item sideways and KeyW takes its shifted
  // meaning.
  game.seats.held_keys.press("ShiftRight");
  editor_key(game, "ArrowRight");
  editor_key(game, "KeyW");  // narrower: 4 → 3
  EXPECT_EQ(first_item(game).offset, 1);
  EXPECT_EQ(game.editor->editor.plan.segments[0].width, 3);
  // One tone for each editor key: ArrowUp, ArrowDown, ArrowUp twice under Shift, ArrowRight and
  // KeyW. Pressing Shift itself adds none.
  EXPECT_EQ(count_of(game, Cue::Navigate), 6u);
}

// ---- Edits ----

TEST_F(Editor, EveryEditClearsTheSaveMessageAndPlaysTheNavigateTone) {
  // The commands run in this order on one course that is not reset in between, and each runs
  // twice, once for either message. An edit that happens to find nothing to change must still
  // clear the message and play its tone.
  const EditorCommand edits[] = {
      {Kind::Select, 1},     {Kind::CycleShape, 1},  {Kind::InsertAfter}, {Kind::Remove},
      {Kind::Flip},          {Kind::CycleWidth, 1},  {Kind::CycleGround}, {Kind::AddItem},
      {Kind::CycleItemKind}, {Kind::MoveItem, 1, 1}, {Kind::RemoveItem},  {Kind::CycleTheme},
  };
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  for (const EditorCommand& edit : edits) {
    // Guards the table: save, test drive and leave follow other rules for message and tone and do
    // not belong in it.
    ASSERT_TRUE(edit.is_edit());
    for (const Message before : {Message::Saved, Message::SaveFailed}) {
      game.editor->message = before;
      forget_sounds(game);
      editor_command(game, edit, InputSource::arrows());
      EXPECT_EQ(game.editor->message, Message::None) << static_cast<int>(edit.kind);
      EXPECT_THAT(cues(game), ElementsAre(Cue::Navigate)) << static_cast<int>(edit.kind);
    }
  }
}

TEST_F(Editor, FlipAndRemoveItemChangeOnlyWhatTheyApplyTo) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  // A reference, so it shows the plan after every key, and also after the editor is assigned anew
  // further down, since that happens in place. The plans kept for comparison are copies.
  auto& plan = game.editor->editor.plan;
  const auto before = plan;

  // The selected straight: Flip changes nothing, Backspace drops its one item, then nothing more.
  game.editor->message = Message::Saved;
  editor_key(game, "KeyF");
  EXPECT_EQ(plan, before);
  // The message goes although the plan stayed the same: the command clears it, not the change.
  EXPECT_EQ(game.editor->message, Message::None);
  editor_key(game, "Backspace");
  EXPECT_TRUE(plan.segments[0].items.empty());
  const auto emptied = plan;
  editor_key(game, "Backspace");
  EXPECT_EQ(plan, emptied);
  // KeyF and both Backspaces played the tone, though just one of the three changed the plan.
  EXPECT_EQ(count_of(game, Cue::Navigate), 3u);

  // A curve turns the other way, and back.
  editor_key(game, "ArrowDown");
  editor_key(game, "KeyF");
  EXPECT_EQ(std::get<Curve>(plan.segments[1].shape), (Curve{Side::Left, 90, 10}));
  editor_key(game, "KeyF");
  // Two flips cancel out, so the plan equals the copy taken after the cone was removed.
  EXPECT_EQ(plan, emptied);

  // Without segments neither does anything.
  game.editor->editor = rallox_logic::CourseEditor{};
  // An empty plan has no selected segment to look up, so both commands must cope with a selection
  // that points at nothing.
  editor_key(game, "KeyF");
  editor_key(game, "Backspace");
  EXPECT_TRUE(plan.segments.empty());
}

TEST_F(Editor, TheItemKindCyclesForwardWhateverTheArgument) {
  // The state is used directly, without a game, because no key sends this command with an
  // argument.
  EditorState state("Kinds", "kinds");
  state.apply({Kind::AddItem});
  // If the argument counted, -1 would step back from the cone and 5 would move on by several
  // kinds. Instead both calls move on by one.
  state.apply({Kind::CycleItemKind, -1});
  state.apply({Kind::CycleItemKind, 5});
  EXPECT_EQ(state.editor.plan.segments[0].items.at(0).kind, ItemKind::Pillar);  // cone → tires → pillar
}

TEST_F(Editor, CommandsWithoutAnOpenEditorDoNothingButLeave) {
  Game game;
  join(game, {InputSource::wasd()});
  forget_sounds(game);
  // One key for an edit, one for saving and one for a test drive, with no editor to act on.
  for (const char* key : {"KeyI", "KeyS", "KeyT"}) editor_key(game, key);
  EXPECT_TRUE(cues(game).empty());
  EXPECT_EQ(game.scene, Scene::Menu);
  // The folder would appear with the first saved course, so its absence shows that KeyS wrote
  // nothing.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "courses"));

  // Sets up the editor scene with no editor in it. Escape must still lead to the menu, or the
  // player would be stuck there.
  game.scene = Scene::Editor;
  editor_key(game, "Escape");
  EXPECT_EQ(game.scene, Scene::Menu);
}

TEST_F(Editor, LeavingDropsTheEditorAndItsUnsavedEditsQuietlyForTheMainMenu) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  // Two pushes and a pop leave the menu below its main page, with a stored frame and a change time
  // of 3. Every field checked at the end therefore has something to be reset from.
  game.menu.stack.push(ui::Page::Settings, 2, 1.0f);
  game.menu.stack.push(ui::Page::Controls, 3, 2.0f);
  game.menu.stack.pop(3.0f);
  // The menu takes the game's time as the moment of its change, which is why 7.5 is expected
  // below.
  game.time = 7.5f;

  editor_key(game, "Escape");
  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_FALSE(game.editor.has_value());
  EXPECT_TRUE(cues(game).empty());
  // The added cone was not saved, and leaving must not save it either.
  EXPECT_TRUE(rallox_profile::courses::list().empty());
  const ui::stack::Stack& stack = game.menu.stack;
  EXPECT_EQ(stack.page, ui::Page::Main);
  EXPECT_EQ(stack.selection, 0u);
  EXPECT_TRUE(stack.frames.empty());
  EXPECT_EQ(stack.changed_at, 7.5f);
  EXPECT_FALSE(stack.back);
}

// ---- The course check ----

TEST_F(Editor, TheStatusFollowsEveryChangeOfThePlan) {
  EditorState state("Checked", "checked");
  // Asks for the status anew at each call, so a verdict left over from an earlier plan would show.
  const auto kind_of = [&state] { return state.status().index(); };
  // These are the positions of the alternatives in the status variant and must follow its order.
  constexpr std::size_t build_failed = 0, invalid = 1, ready = 2;

  EXPECT_EQ(kind_of(), ready);
  state.apply({Kind::Select, 1});
  state.apply({Kind::Remove});  // a bend less: the loop turns only 270°
  EXPECT_EQ(kind_of(), invalid);
  state.apply({Kind::Select, 3});  // the selection alone changes nothing
  EXPECT_EQ(kind_of(), invalid);
  state.apply({Kind::InsertAfter});
  // Compared with a fresh check instead of a fixed verdict, since what matters here is that the
  // status agrees with the plan as it is now.
  EXPECT_EQ(kind_of(), state.editor.check().index());

  // Changed without a command, as a test or a loader might.
  state.editor.plan.segments.clear();
  // Clearing the segments directly goes past apply(), so the status cannot depend on commands
  // alone to notice a change.
  EXPECT_EQ(kind_of(), build_failed);
  state.editor = rallox_logic::CourseEditor::starter("Again");
  EXPECT_EQ(kind_of(), ready);
  const auto& verdict = std::get<rallox_logic::rules::Ready>(state.status());
  // The index tells just the kind of verdict. Comparing the centre lines shows that the track
  // inside it belongs to the present plan.
  EXPECT_EQ(verdict.track.centerline, std::get<rallox_logic::rules::Ready>(state.editor.check()).track.centerline);
}

// ---- Opening and saving ----

TEST_F(Editor, OpensOnTheStarterCourseUnderAFreeSlug) {
  Game game;
  open_editor(game);
  EXPECT_EQ(game.scene, Scene::Editor);
  EXPECT_EQ(game.editor->slug, "new-course");
  EXPECT_EQ(game.editor->message, Message::None);
  EXPECT_FALSE(game.editor->test_drive);
  EXPECT_EQ(game.editor->editor.plan, rallox_logic::CourseEditor::starter(game.texts[text::new_course]).plan);

  open_editor(game);  // nothing saved in between: the same slug
  EXPECT_EQ(game.editor->slug, "new-course");
  // Saving is what takes the slug, so the next editor opened under the same name gets the number
  // 2.
  editor_key(game, "KeyS");
  open_editor(game);
  EXPECT_EQ(game.editor->slug, "new-course-2");

  // Name and slug both come from the texts in use when the editor opens. The German slug needs no
  // number, because the saved course has another one.
  game.texts = texts_of(rallox_logic::Language::German);
  open_editor(game);
  EXPECT_EQ(game.editor->editor.plan.name, "Neue Strecke");
  EXPECT_EQ(game.editor->slug, "neue-strecke");
}

TEST_F(Editor, SavingWritesTheCourseFileAndTheCourseChoiceReloadsIt) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  // Changes the theme as well, so that the saved file has more than the starter's values to carry.
  editor_key(game, "KeyB");
  forget_sounds(game);
  // The list must be empty first, or the one course found after saving would prove nothing.
  ASSERT_TRUE(game.courses.custom.empty());

  editor_key(game, "KeyS");
  const std::string text = read_file(data_dir() / "courses" / "new-course.course");
  EXPECT_THAT(text, StartsWith("course 1\n"));
  // Reading the file back must give an equal plan, cone and theme included.
  EXPECT_EQ(rallox_logic::TrackPlan::parse(text), game.editor->editor.plan);
  EXPECT_EQ(game.editor->message, Message::Saved);
  EXPECT_THAT(cues(game), ElementsAre(Cue::Confirm));
  ASSERT_EQ(game.courses.custom.size(), 1u);
  EXPECT_EQ(game.courses.custom[0].plan, game.editor->editor.plan);

  // Saving again replaces the file; the course list holds it once.
  editor_key(game, "Delete");
  editor_key(game, "KeyS");
  ASSERT_EQ(game.courses.custom.size(), 1u);
  // Deleting one of the eight segments leaves seven. The count shows that the list holds the new
  // version and not the one from the first save.
  EXPECT_EQ(game.courses.custom[0].plan.segments.size(), 7u);
}

TEST_F(Editor, AFailedSavePrintsItsLineAndKeepsTheEditsAndTheCourseList) {
  // Written before the game exists, so its course list starts with one course that a failed save
  // could lose.
  write_file(data_dir() / "courses" / "kept.course", rallox_logic::CourseEditor::starter("Kept").plan.to_text());
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  ASSERT_EQ(game.courses.custom.size(), 1u);
  const auto plan = game.editor->editor.plan;

  struct Case {
    const char* name;
    std::string slug;
    std::string error;
  };
  // The order matters: the second case clears the data folder's setting and nothing in the loop
  // brings it back, so it has to come last.
  const Case cases[] = {
      {"refused slug", "../escape", "`../escape` is not a course slug"},
      {"no data directory", "new-course", "no data directory"},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "no data directory") clear_data_home();
    // Set by hand, since a slug made from a name would not hold the path characters that the first
    // case needs.
    game.editor->slug = c.slug;
    game.editor->message = Message::None;
    forget_sounds(game);
    testing::internal::CaptureStderr();
    editor_key(game, "KeyS");
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_THAT(err, StartsWith("Error: saving course `" + c.slug + "`: ")) << c.name;
    EXPECT_THAT(err, HasSubstr(c.error)) << c.name;
    // One newline means the failure is told in a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name;
    EXPECT_EQ(game.editor->message, Message::SaveFailed) << c.name;
    EXPECT_THAT(cues(game), ElementsAre(Cue::Back)) << c.name;
    EXPECT_EQ(game.editor->editor.plan, plan) << c.name;
    // A reload after the failed save would find no data folder in the second case and empty the
    // list, so the list must be left as it was.
    ASSERT_EQ(game.courses.custom.size(), 1u) << c.name;
    EXPECT_EQ(game.courses.custom[0].plan.name, "Kept") << c.name;
  }
  // The place "../escape" would lead to when followed from the courses folder.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "escape.course"));
}

// ---- Test drives ----

std::vector<InputSource> seat_devices(const SeatLobby& lobby) {
  std::vector<InputSource> devices;
  // The devices come in seat order. Every seat must have a source, as it is read without a check.
  for (const SeatSlot& seat : lobby.slots) devices.push_back(*seat.source);
  return devices;
}

TEST_F(Editor, TheCommandingDeviceTakesSeatZero) {
  const InputSource wasd = InputSource::wasd(), arrows = InputSource::arrows();
  const InputSource pad1 = InputSource::gamepad(1), pad2 = InputSource::gamepad(2), pad3 = InputSource::gamepad(3);
  struct Case {
    const char* name;
    std::vector<InputSource> seats;
    InputSource commanding;
    std::vector<InputSource> expected;
  };
  // A device without a seat goes in front and the others move back by one. With four seats taken
  // the last one drops out: wasd, pad1, pad2, pad3 become arrows, wasd, pad1, pad2. A device that
  // already has a seat trades places with seat 0, and the rest stay put.
  const Case cases[] = {
      {"keyboard beside two pads", {pad1, pad2}, arrows, {arrows, pad1, pad2}},
      {"four seats, none commanding", {wasd, pad1, pad2, pad3}, arrows, {arrows, wasd, pad1, pad2}},
      {"three seats, none commanding", {wasd, pad1, pad2}, pad3, {pad3, wasd, pad1, pad2}},
      {"its own seat swaps with seat 0", {wasd, pad1, arrows}, arrows, {arrows, pad1, wasd}},
      {"already seat 0", {pad2, wasd}, pad2, {pad2, wasd}},
      {"nobody seated", {}, pad1, {pad1}},
  };
  for (const Case& c : cases) {
    SeatLobby lobby = new_seat_lobby();
    for (const InputSource& device : c.seats) {
      lobby.press(device, seatplan::seats::LobbyButton::Join, [] { return player::Player{}; });
    }
    for (SeatSlot& seat : lobby.slots) {
      // Marks the seats that were there before, so that a seat made by the call can be told from
      // one that was reused.
      seat.ready = true;
      seat.player.car = 3;
    }
    take_seat_zero(lobby, c.commanding);
    EXPECT_EQ(seat_devices(lobby), c.expected) << c.name;
    // A seat that joined for the drive starts unready with the first car.
    if (!std::count(c.seats.begin(), c.seats.end(), c.commanding)) {
      EXPECT_FALSE(lobby.slots[0].ready) << c.name;
      EXPECT_EQ(lobby.slots[0].player.car, 0u) << c.name;
    }
  }
}

TEST_F(Editor, ATestDriveSavesAndRacesTheCourseFromTheCommandingDevice) {
  struct Case {
    const char* name;
    std::vector<InputSource> seats;
    InputSource commanding;
  };
  // Covers a device without a seat, the left half of the keyboard and a pad that is already
  // seated.
  const Case cases[] = {
      {"keyboard beside two pads", {InputSource::gamepad(1), InputSource::gamepad(2)}, InputSource::arrows()},
      {"the left keys count as the keyboard", {InputSource::wasd()}, InputSource::wasd()},
      {"a pad with a seat", {InputSource::arrows(), InputSource::gamepad(4)}, InputSource::gamepad(4)},
  };
  for (const Case& c : cases) {
    // The rounds share one data folder. With the file of the round before still there, the course
    // would be named new-course-2 and the file check below would fail.
    std::filesystem::remove_all(data_dir() / "courses");
    std::optional<Game> slot;
    Game& game = editor_with_a_cone(slot);
    for (const InputSource& device : c.seats) try_join(game.seats.lobby, device, game.sounds);
    forget_sounds(game);

    editor_command(game, {Kind::TestDrive}, c.commanding);
    ASSERT_EQ(game.scene, Scene::Countdown) << c.name;
    // Both halves of the keyboard drive as the arrows, since a test drive has a single driver. A
    // pad stays itself.
    const InputSource driver = c.commanding.is_keyboard() ? InputSource::arrows() : c.commanding;
    // The other seats are gone: one device and one player race, however many had joined.
    EXPECT_EQ(seat_devices(game.seats.lobby), std::vector<InputSource>{driver}) << c.name;
    EXPECT_EQ(game.race.state->players.size(), 1u) << c.name;
    EXPECT_TRUE(game.editor->test_drive) << c.name;
    EXPECT_EQ(game.editor->message, Message::Saved) << c.name;
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "courses" / "new-course.course")) << c.name;
    // Saving and starting the race give one Confirm together, and the driver's seat is taken
    // without the usual Join.
    EXPECT_EQ(count_of(game, Cue::Confirm), 1u) << c.name;
    EXPECT_EQ(count_of(game, Cue::Join), 0u) << c.name;
  }
}

TEST_F(Editor, ACourseThatDoesNotBuildIsRefusedWithTheBackTone) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  join(game, {InputSource::gamepad(1)});
  // An editor without segments, the plan that the status test above finds not to build.
  game.editor->editor = rallox_logic::CourseEditor{};
  forget_sounds(game);

  editor_key(game, "KeyT");
  EXPECT_THAT(cues(game), ElementsAre(Cue::Back));
  EXPECT_EQ(game.scene, Scene::Editor);
  EXPECT_FALSE(game.editor->test_drive);
  EXPECT_FALSE(game.race.state.has_value());
  // The refusal comes before the seats are touched, so the joined pad keeps its place and the
  // arrows get none.
  EXPECT_EQ(seat_devices(game.seats.lobby), std::vector<InputSource>{InputSource::gamepad(1)});
  // It also comes before the save: a course that does not build leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "courses"));
}

// The editor's own side of its commands: what it returns for the game, with the seats, the scene,
// the race and the course list left to the game.
TEST_F(Editor, EachCommandSaysWhatTheGameIsToDo) {
  using Next = EditorOutcome::Next;
  struct Case {
    const char* name;
    bool open;
    bool builds;
    EditorCommand command;
    InputSource source;
    EditorOutcome expected;
    bool test_drive;  // the editor marks its course as test-driven
  };
  // The first field of the outcome is true in the cases that save, which a test drive does as
  // well. The device is given for a test drive alone, with the left keys already turned into the
  // arrows.
  const std::vector<Case> cases = {
      {"an edit", true, true, {Kind::CycleWidth, 1}, InputSource::arrows(), {}, false},
      {"save", true, true, {Kind::Save}, InputSource::arrows(), {true, Next::Stay}, false},
      {"save without an editor", false, true, {Kind::Save}, InputSource::arrows(), {}, false},
      {"a test drive from the keys",
       true,
       true,
       {Kind::TestDrive},
       InputSource::wasd(),
       {true, Next::TestDrive, InputSource::arrows()},
       true},
      {"a test drive from a pad",
       true,
       true,
       {Kind::TestDrive},
       InputSource::gamepad(3),
       {true, Next::TestDrive, InputSource::gamepad(3)},
       true},
      {"a test drive of a course that does not build",
       true,
       false,
       {Kind::TestDrive},
       InputSource::arrows(),
       {},
       false},
      {"a test drive without an editor", false, true, {Kind::TestDrive}, InputSource::arrows(), {}, false},
      {"leave", true, true, {Kind::Leave}, InputSource::arrows(), {false, Next::Leave}, false},
      {"leave without an editor", false, true, {Kind::Leave}, InputSource::arrows(), {false, Next::Leave}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    // This form of open_editor is given the editor and the texts and nothing else of the game,
    // which is why the scene is still the menu further down.
    if (c.open) open_editor(game.editor, game.texts);
    // Needs an open editor; the one case that does not build has one.
    if (!c.builds) game.editor->editor = rallox_logic::CourseEditor{};
    const std::size_t stored = game.courses.custom.size();

    EXPECT_EQ(editor_command(game.editor, c.command, c.source, game.sounds), c.expected);
    // Holds for leaving too: the editor is still there after the command, and dropping it is up to
    // the game.
    EXPECT_EQ(game.editor.has_value(), c.open);
    if (c.open) {
      EXPECT_EQ(game.editor->test_drive, c.test_drive);
    }
    EXPECT_EQ(game.scene, Scene::Menu);
    EXPECT_TRUE(game.seats.lobby.slots.empty());
    EXPECT_FALSE(game.race.state);
    // The list keeps its size even after a save, because reloading it is the game's part.
    EXPECT_EQ(game.courses.custom.size(), stored);
  }
}

TEST_F(Editor, AFinishedTestDriveReturnsToTheEditorWithThePlanUnchanged) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  // The changed theme and the moved selection differ from a newly opened editor, so a fresh one in
  // place of the old would be noticed.
  editor_key(game, "KeyB");
  editor_key(game, "ArrowDown");
  const auto plan = game.editor->editor.plan;
  const std::size_t selected = game.editor->editor.selected;

  editor_key(game, "KeyT");
  ASSERT_TRUE(run_countdown(game));
  run_updates(game, 30);
  // Ends the race by hand instead of driving it. The single update after it must lead back to the
  // editor.
  game.race.state->race_over = true;
  run_updates(game, 1);

  EXPECT_EQ(game.scene, Scene::Editor);
  EXPECT_FALSE(game.editor->test_drive);
  EXPECT_EQ(game.editor->editor.plan, plan);
  EXPECT_EQ(game.editor->editor.selected, selected);
  EXPECT_EQ(game.editor->slug, "new-course");
  // A test drive leaves no record in the profile.
  EXPECT_TRUE(game.profile.records.empty());

  // The editor goes on where it was.
  editor_key(game, "Escape");
  EXPECT_EQ(game.scene, Scene::Menu);
}

// ---- A course of one's own in the course choice ----

TEST_F(Editor, ACustomCourseBuiltInTheEditorIsRacedWithoutRecords) {
  std::optional<Game> slot;
  Game& game = editor_with_a_cone(slot);
  // Written beside the running game, which does not know of it yet. Saving the editor's own course
  // reloads the list and brings in both.
  write_file(data_dir() / "courses" / "a-first.course", rallox_logic::CourseEditor::starter("First").plan.to_text());
  editor_key(game, "KeyS");
  editor_key(game, "Escape");
  ASSERT_EQ(game.courses.custom.size(), 2u);  // sorted by slug: a-first, new-course
  EXPECT_EQ(game.courses.custom[1].plan.name, "New course");

  join(game, {InputSource::wasd()});
  game.options.mode = rallox_profile::ModeKind::TimeTrial;
  // Courses of one's own follow the built-in ones in the choice, from 12 on as the check below
  // bears out: 13 - 12 = 1, the second in the list.
  game.options.selected_track = 13;
  start_race(game);
  ASSERT_TRUE(run_countdown(game));
  EXPECT_EQ(game.race.state->track.centerline, game.courses.custom[1].track.centerline);
  // Without a record slot there is nowhere to store a time, whatever the result.
  EXPECT_FALSE(game.race.records.slot.has_value());

  // Finishes the race by hand with a time that would be a first record on a course that keeps
  // them.
  game.race.state->players[0].finished = true;
  game.race.state->players[0].race_time = 42.0f;
  game.race.state->race_over = true;
  run_updates(game, 1);
  // The editor was left before this race, so it ends on the results and not back in the editor.
  EXPECT_EQ(game.scene, Scene::Finished);
  EXPECT_FALSE(game.race.new_record);
  EXPECT_TRUE(game.profile.records.empty());
  // The race still counts in the statistics; records and ghosts are what such a course goes
  // without.
  EXPECT_EQ(game.profile.stats.get(rallox_profile::Stat::Races), 1.0);
  for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr("ghost")));
  }
}

// ---- Free slugs ----

TEST(FreeSlug, TheNamesSlugOrTheFirstFreeNumberedOne) {
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    const char* expected;
  };
  // A free plain slug is used even when numbered ones are taken. Otherwise counting starts at 2
  // and stops at the first gap, in whatever order the taken slugs come: with new-course-3 and
  // new-course taken, the answer is new-course-2. A name that leaves no characters for a slug
  // falls back to "course", which is numbered the same way.
  const Case cases[] = {
      {"New course", {}, "new-course"},
      {"New course", {"other", "new-course-2"}, "new-course"},
      {"New course", {"new-course"}, "new-course-2"},
      {"New course", {"new-course", "new-course-2"}, "new-course-3"},
      {"New course", {"new-course-3", "new-course"}, "new-course-2"},
      {"A", {"a-4", "a-3", "a-2", "a"}, "a-5"},
      {"新赛道", {}, "course"},
      {"新赛道", {"course", "course-2"}, "course-3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(free_slug(c.name, c.taken), c.expected) << c.name << " among " << c.taken.size();
  }
}

// ---- The map transform ----

CourseOutline outline_through(std::vector<std::vector<planar2::Vector>> segments) {
  CourseOutline outline;
  // The points are moved out of the parameter, which is the function's own copy. The 4.0 is the
  // same for every segment, and the expected scales below follow from the points alone.
  for (auto& points : segments) outline.segments.push_back({std::move(points), {}, 4.0f});
  return outline;
}

TEST(MapTransform, FitsTheOutlineIntoTheMapPanel) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    CourseOutline outline;
    planar2::Vector center;
    float scale;
  };
  // The scale is the smaller of 740 / width and 480 / height of the box around the points, 40
  // units being kept free on each side of the panel. The first case gives 740 / 74 = 10 against
  // 480 / 24 = 20, so 10. An axis without a usable number runs from -1 to 1, hence 480 / 2 = 240
  // for no points. With NaN left out coordinate by coordinate, the sixth case spans 8 by 4: 740 /
  // 8 = 92.5 against 120.
  const Case cases[] = {
      {"limited by its width", outline_through({{{0, 0}, {74, 0}}, {{74, 0}, {74, 24}}}), {37, 12}, 10.0f},
      {"limited by its height", outline_through({{{-10, -20}, {10, 20}}}), {0, 0}, 12.0f},
      {"no points", outline_through({}), {0, 0}, 240.0f},
      {"a segment without points", outline_through({{}}), {0, 0}, 240.0f},
      {"one point: a box of at least one tile", outline_through({{{5, 3}}}), {5, 3}, 480.0f},
      {"NaN coordinates are left out", outline_through({{{nan, 2}, {4, nan}, {0, 0}, {8, 4}}}), {4, 2}, 92.5f},
      {"an axis of NaN only counts as -1 to 1", outline_through({{{nan, 2}, {nan, 6}}}), {0, 4}, 120.0f},
  };
  for (const Case& c : cases) {
    const MapTransform transform = map_transform(c.outline);
    EXPECT_EQ(transform.center, c.center) << c.name;
    EXPECT_FLOAT_EQ(transform.scale, c.scale) << c.name;
    EXPECT_EQ(transform.x, 40.0f);
    EXPECT_EQ(transform.y, 90.0f);
    EXPECT_EQ(transform.width, 820.0f);
    EXPECT_EQ(transform.height, 560.0f);
    // The centre of the box lands in the middle of the panel: 40 + 820 / 2 = 450 and 90 + 560 / 2
    // = 370.
    EXPECT_EQ(transform.map(c.center), (planar2::Vector{450.0f, 370.0f})) << c.name;
  }
}

TEST(MapTransform, TheStarterCourseFillsTheFittedAreaAlongItsLimitingSide) {
  const CourseOutline outline = rallox_logic::outline(rallox_logic::CourseEditor::starter("Square").plan);
  const MapTransform transform = map_transform(outline);
  // The limits start far outside the panel on the wrong side, so the first mapped point replaces
  // all four.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const auto& segment : outline.segments) {
    for (const planar2::Vector point : segment.points) {
      const planar2::Vector mapped = transform.map(point);
      left = std::min(left, mapped.x);
      right = std::max(right, mapped.x);
      top = std::min(top, mapped.y);
      bottom = std::max(bottom, mapped.y);
    }
  }
  // A square is limited by the 480 units of height and centred in the panel.
  EXPECT_NEAR(top, 130.0f, 1e-3f);
  // The middle at 370 plus and minus 240 gives 130 and 610, which is 40 units inside the panel's
  // edges at 90 and 650.
  EXPECT_NEAR(bottom, 610.0f, 1e-3f);
  // The sides end at 210 and 690, well inside the panel's 40 to 860, so the height is what limits
  // the scale.
  EXPECT_NEAR(left, 450.0f - 240.0f, 1e-3f);
  EXPECT_NEAR(right, 450.0f + 240.0f, 1e-3f);
}

}  // namespace
}  // namespace rallox::game
