#include "app/game.hpp"

#include "game_fixture.hpp"
#include "gamepad_script.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rallox_logic/course_editor.hpp"

#include <filesystem>
#include <fstream>
#include <string>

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
  const SoundCall first = game.sounds->recorded().front();
  EXPECT_EQ(first.op, SoundCall::Op::Volumes);
  EXPECT_FLOAT_EQ(first.a, 0.4f);
  EXPECT_FLOAT_EQ(first.b, 1.0f);
}

struct LanguageCase {
  const char* lang;  // nullptr: no LANG variable
  const char* setting;
  rallox_logic::Language expected;
};

class LanguageAtStart : public GameFixture, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageAtStart, ComesFromTheSettingOrTheEnvironment) {
  const LanguageCase& c = GetParam();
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
                           return std::string(info.param.lang ? std::string(info.param.lang).substr(0, 2) : "unset") +
                                  "_" + info.param.setting;
                         });

TEST_F(GameFixture, KeepsOnlyTheCustomCoursesThatReadParseAndBuild) {
  const fs::path courses = data_dir() / "courses";
  fs::create_directories(courses);
  write_file(courses / "good.course", rallox_logic::CourseEditor::starter("Good one").plan.to_text());
  write_file(courses / "garbled.course", "this is not a course\n");
  write_file(courses / "empty.course", "course 1\nname Nothing\n");
  write_file(courses / "latin1.course", "course 1\nname Caf\xe9\n");

  testing::internal::CaptureStderr();
  Game game;
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(game.courses.custom.size(), 1u);
  EXPECT_EQ(game.courses.custom[0].plan.name, "Good one");
  EXPECT_EQ(err,
            "Error: building course `empty`: the course has no segments\n"
            "Error: reading course `garbled`: the first line is not `course 1`\n"
            "Error: loading course `latin1`: the course file is not valid UTF-8\n");
  // Nothing that failed is touched.
  EXPECT_EQ(read_file(courses / "garbled.course"), "this is not a course\n");
}

TEST_F(GameFixture, AFailedGamepadServiceIsReportedFirstAndPlayGoesOn) {
  const fs::path courses = data_dir() / "courses";
  fs::create_directories(courses);
  write_file(courses / "broken.course", "nope\n");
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
  write_file(blocked, "");
  set_data_home(blocked);
  Game game;
  game.profile.settings.music_volume = 0.3f;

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
    Game game;
    game.profile.settings.race.bots = 3;
    game.write_profile();
  }
  Game again;
  EXPECT_EQ(again.options.bots, 3u);
}

}  // namespace
}  // namespace rallox::game
