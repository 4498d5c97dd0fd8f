/*
 * Starts a whole Game on a data folder prepared on disk, then checks what it loaded, what it
 * printed to standard error and what a save does. Construction reads the profile, the language and
 * the custom courses and opens the gamepads, so files, environment and scripted failures have to
 * be in place before the Game is made. Error output is captured around the start or around the
 * save, depending on which of the two is being checked. Where the text is compared whole, the
 * order of the messages counts as well.
 */
#include "app/game.hpp"

#include "game_fixture.hpp"
#include "gamepad_script.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rallox_logic/course_editor.hpp"
#include "rallox_profile/courses.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST_F(GameFixture, StartsInTheMenuWithEveryCourseAndTheStoredOptions) {
  write_file(data_dir() / "profile.cfg",
             "# Rallox profile\nrace.bots=5\nrace.weather=night\nrace.mode=time_trial\nrace.direction=reverse\n"
             "settings.music_volume=0.4\n");
  Game game;

  EXPECT_EQ(game.scene, Scene::Menu);
  EXPECT_EQ(game.courses.tracks.size(), 12u);
  EXPECT_EQ(game.courses.arenas.size(), 12u);
  EXPECT_TRUE(game.courses.custom.empty());
  EXPECT_FALSE(game.race.state.has_value());
  EXPECT_FALSE(game.race.session.has_value());
  EXPECT_EQ(game.options.bots, 5u);
  EXPECT_EQ(game.options.weather, rallox_profile::Weather::Night);
  EXPECT_EQ(game.options.mode, rallox_profile::ModeKind::TimeTrial);
  EXPECT_TRUE(game.options.reversed);
  EXPECT_FLOAT_EQ(game.volumes.music, 0.4f);
  ASSERT_TRUE(game.sounds.has_value());
  // The sound set gets the stored volumes before any music starts.
  ASSERT_FALSE(game.sounds->recorded().empty());
  // Reading front() needs the check above, since it is undefined on an empty list.
  const SoundCall first = game.sounds->recorded().front();
  EXPECT_EQ(first.op, SoundCall::Op::Volumes);
  EXPECT_FLOAT_EQ(first.a, 0.4f);
  EXPECT_FLOAT_EQ(first.b, 1.0f);
}

struct LanguageCase {
  const char* lang;  // nullptr: no LANG variable
  // "auto" leaves the choice to LANG; a language code here wins over it.
  const char* setting;
  rallox_logic::Language expected;
};

class LanguageAtStart : public GameFixture, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageAtStart, ComesFromTheSettingOrTheEnvironment) {
  const LanguageCase& c = GetParam();
  // Both the variable and the profile have to be set before the Game exists, because the language
  // is chosen during its construction.
  set_lang(c.lang);
  write_file(data_dir() / "profile.cfg", std::string("# Rallox profile\nsettings.language=") + c.setting + "\n");
  Game game;
  EXPECT_EQ(game.language, c.expected);
  EXPECT_EQ(game.texts, texts_of(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageAtStart,
                         ::testing::Values(LanguageCase{nullptr, "auto", rallox_logic::Language::English},
                                           LanguageCase{"de_DE.UTF-8", "auto", rallox_logic::Language::German},
                                           LanguageCase{"ja_JP.UTF-8", "auto", rallox_logic::Language::Japanese},
                                           LanguageCase{"de_DE.UTF-8", "fr", rallox_logic::Language::French}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                           // Test names may hold just letters, digits and underscores, so
                           // "de_DE.UTF-8" can't be used as it is. Its first two letters and the
                           // setting give names such as "de_auto" and "de_fr", which also stay
                           // distinct as gtest demands.
                           return std::string(info.param.lang ? std::string(info.param.lang).substr(0, 2) : "unset") +
                                  "_" + info.param.setting;
                         });

TEST_F(GameFixture, KeepsOnlyTheCustomCoursesThatReadParseAndBuild) {
  const fs::path courses = data_dir() / "courses";
  fs::create_directories(courses);
  // One good file and one for each stage that can fail: the garbled file fails at its first line,
  // the empty one parses but has nothing to build, and the last holds the lone byte 0xE9, which is
  // not valid UTF-8.
  write_file(courses / "good.course", rallox_logic::CourseEditor::starter("Good one").plan.to_text());
  write_file(courses / "garbled.course", "this is not a course\n");
  write_file(courses / "empty.course", "course 1\nname Nothing\n");
  write_file(courses / "latin1.course", "course 1\nname Caf\xe9\n");

  testing::internal::CaptureStderr();
  Game game;
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(game.courses.custom.size(), 1u);
  EXPECT_EQ(game.courses.custom[0].plan.name, "Good one");
  // The messages come sorted by course name, not in the order the files were written: `empty` is
  // reported before `garbled`. The wording also tells the stage: loading, reading or building.
  EXPECT_EQ(err,
            "Error: building course `empty`: the course has no segments\n"
            "Error: reading course `garbled`: the first line is not `course 1`\n"
            "Error: loading course `latin1`: the course file is not valid UTF-8\n");
  // Nothing that failed is touched.
  EXPECT_EQ(read_file(courses / "garbled.course"), "this is not a course\n");
}

// Every entry below the folder with its kind, and for a regular file its size and time.
std::vector<std::string> folder_state(const fs::path& folder) {
  std::vector<std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Looks at the entry itself and doesn't follow links, so the link to /dev/zero is recorded as
    // a link.
    const fs::file_status status = fs::symlink_status(entry.path());
    std::string line = fs::relative(entry.path(), folder).string() + " " + std::to_string(int(status.type()));
    // Size and time are asked for regular files alone, because file_size reports an error for a
    // FIFO.
    if (status.type() == fs::file_type::regular) {
      line += " " + std::to_string(fs::file_size(entry.path())) + " " +
              std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    }
    state.push_back(line);
  }
  // A directory is listed in no fixed order; without sorting, two equal folders could compare as
  // different.
  std::sort(state.begin(), state.end());
  return state;
}

// A profile or a course that is a FIFO, a link to /dev/zero or far too large is read no further
// than its first look: the start neither waits for a writer nor fills the memory, each such file
// gets the error line of its kind, the rest of the data is used, and nothing in the folder changes,
// a save of the profile included.
TEST_F(GameFixture, StartsAtOnceWhateverStandsWhereDataFilesBelong) {
  const fs::path courses = data_dir() / "courses";
  fs::create_directories(courses);
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here, so the start must find out the kind of file before it opens it that way.
  ASSERT_EQ(mkfifo((data_dir() / "profile.cfg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((courses / "fifo.course").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", courses / "zero.course");
  const std::string good = rallox_logic::CourseEditor::starter("Good one").plan.to_text();
  write_file(courses / "good.course", good);
  write_file(courses / "huge.course", good);
  // Grows the file to one byte over the limit. It still begins with a good course, so its size is
  // what has to turn it away.
  fs::resize_file(courses / "huge.course", rallox_profile::courses::course_file_limit + 1);
  const std::vector<std::string> before = folder_state(data_dir());

  testing::internal::CaptureStderr();
  // The start runs on its own thread so that the wait for it can have a limit; on the test's
  // thread a blocked start would hang the whole run.
  auto started = std::async(std::launch::async, [] { return std::make_unique<Game>(); });
  if (started.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Lets a start that waits on a FIFO go on, so that the test ends with the failure.
    for (const fs::path& fifo : {data_dir() / "profile.cfg", courses / "fifo.course"}) {
      // If a reader is waiting, this open succeeds and wakes it, and the close then gives it the
      // end of the file. With no reader, O_NONBLOCK makes the open fail at once instead of
      // blocking the test too.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    ADD_FAILURE() << "the start waited on a FIFO";
  }
  const std::unique_ptr<Game> game = started.get();
  // Saving after a failed read must be refused: the Game holds defaults, and writing them would
  // replace whatever stands at the profile's path.
  game->write_profile();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(game->profile, rallox_profile::Profile{});
  ASSERT_EQ(game->courses.custom.size(), 1u);
  EXPECT_EQ(game->courses.custom[0].plan.name, "Good one");
  EXPECT_EQ(err, "[rallox] cannot read the profile " + (data_dir() / "profile.cfg").string() +
                     ": not a regular file; playing with defaults and leaving the file untouched\n"
                     "Error: loading course `fifo`: not a regular file\n"
                     "Error: loading course `huge`: file too large\n"
                     "Error: loading course `zero`: not a regular file\n"
                     "Failed to save profile: the profile file could not be read at start and is kept as it is\n");
  EXPECT_EQ(folder_state(data_dir()), before);
}

TEST_F(GameFixture, AFailedGamepadServiceIsReportedFirstAndPlayGoesOn) {
  const fs::path courses = data_dir() / "courses";
  fs::create_directories(courses);
  write_file(courses / "broken.course", "nope\n");
  // Has to be set before the Game is made, as the gamepads are opened during its start.
  GamepadScript::fail_next_open = true;

  testing::internal::CaptureStderr();
  Game game;
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_FALSE(game.seats.gamepads.has_value());
  EXPECT_EQ(err,
            "scripted gamepad initialization error: refused by the test\n"
            "Error: reading course `broken`: the first line is not `course 1`\n");
  EXPECT_EQ(game.scene, Scene::Menu);
}

TEST_F(GameFixture, AProfileThatCannotBeSavedSaysSoOncePerSaveAndStaysInMemory) {
  // A file where the data directory should be: the profile cannot be written.
  const fs::path blocked = root() / "blocked";
  // A regular file can't hold a folder, so creating anything below this path fails whatever rights
  // the user running the test has.
  write_file(blocked, "");
  set_data_home(blocked);
  Game game;
  game.profile.settings.music_volume = 0.3f;

  // Capturing starts after construction, so the count of one line covers the save alone and not
  // messages from the start.
  testing::internal::CaptureStderr();
  game.write_profile();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_THAT(err, HasSubstr("Failed to save profile: "));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FLOAT_EQ(game.profile.settings.music_volume, 0.3f);
}

TEST_F(GameFixture, WithoutADataDirectoryTheSaveFailureNamesIt) {
  clear_data_home();
  Game game;
  testing::internal::CaptureStderr();
  game.write_profile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to save profile: no data directory\n");
}

TEST_F(GameFixture, ASavedProfileReadsBackInTheNextGame) {
  {
    // The inner block ends the first Game before the second one starts, so the value can have come
    // only through the file. It is written to the profile's settings and read back from the
    // options, which the start fills from them.
    Game game;
    game.profile.settings.race.bots = 3;
    game.write_profile();
  }
  Game again;
  EXPECT_EQ(again.options.bots, 3u);
}

}  // namespace
}  // namespace rallox::game
