/*
 * Exercises the settings through their public calls: values enter by set, cycle, restore or direct
 * field writes, and come out as stored text, display text, fields or debug output. Levels are
 * snapped to whole tenths in single precision, so the expected texts depend on exact float
 * arithmetic. Input that does not fit a setting leaves it as it was, which the tests see as a
 * default or an earlier choice surviving. Most cases start from fresh Settings, so one result
 * cannot hide another. Automatic language is an empty optional, resolved from LANG when it is
 * asked for, so that test saves and restores the variable.
 */
#include "rallox_profile/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace rallox_profile {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The settings that hold a number from 0 to 1. The rounding and kind tests loop over this list, so
// a level that is not added here goes untested by them.
constexpr SettingId level_ids[] = {SettingId::MusicVolume, SettingId::EffectsVolume, SettingId::AmbientVolume,
                                   SettingId::ScreenShake};

// Reads the raw float behind a level, for checks that the texts cannot make. std::get throws
// std::bad_variant_access if the setting holds a toggle or a choice.
float level(const Settings& settings, SettingId id) {
  return std::get<SettingValue::Number>(settings.get(id).value).value;
}

TEST(SettingsLevels, SetRoundsToSingleStepsOfATenthAndClamps) {
  struct Case {
    float input;
    const char* stored;
    const char* display;
  };
  // Near-halves do not all go the same way: 0.35f goes up to 0.4 but 0.65f goes down to 0.6, so a
  // change of precision or rounding order can break these rows. NaN must end as 0, although a
  // plain comparison clamp would let it through. The text 0.90000004 is nine single-precision
  // tenths, while the display still rounds to 90%.
  const Case cases[] = {
      {0.34f, "0.3", "30%"}, {0.35f, "0.4", "40%"},       {0.65f, "0.6", "60%"}, {0.05f, "0.1", "10%"},
      {-0.2f, "0", "0%"},    {7.0f, "1", "100%"},         {nan, "0", "0%"},      {inf, "1", "100%"},
      {-inf, "0", "0%"},     {0.9f, "0.90000004", "90%"}, {0.6f, "0.6", "60%"},  {-0.04f, "0", "0%"},
      {1.04f, "1", "100%"},
  };
  for (SettingId id : level_ids) {
    for (const Case& c : cases) {
      Settings settings;
      settings.set(id, SettingValue::Number{c.input});
      SCOPED_TRACE(testing::Message() << key(id) << " <- " << c.input);
      EXPECT_EQ(settings.stored(id), c.stored);
      EXPECT_EQ(settings.display(id), c.display);
      // Rounding -0.04 to a whole step gives negative zero, which compares equal to zero, so the
      // sign needs a check of its own.
      EXPECT_FALSE(std::signbit(level(settings, id)));
    }
  }
}

// 9.0f * 0.1f lands one float above 0.9f. Dividing nine by ten instead would give 0.9f and fail
// both checks, and it would change the stored text as well.
TEST(SettingsLevels, NineStepsAreTheSinglePrecisionProduct) {
  Settings settings;
  settings.set(SettingId::MusicVolume, SettingValue::Number{0.9f});
  EXPECT_EQ(level(settings, SettingId::MusicVolume), 9.0f * 0.1f);
  EXPECT_NE(level(settings, SettingId::MusicVolume), 0.9f);
}

// Each value would change its setting if it were converted instead of refused: false to volume 0,
// 1.0 to on, true to the first language, choice 1 to on. Comparing whole objects also catches a
// write to some other field.
TEST(SettingsSet, ValueOfTheWrongVariantIsIgnored) {
  Settings settings;
  settings.set(SettingId::MusicVolume, SettingValue::Toggle{false});
  settings.set(SettingId::Fullscreen, SettingValue::Number{1.0f});
  settings.set(SettingId::Language, SettingValue::Toggle{true});
  settings.set(SettingId::UnlockAll, SettingValue::Choice{1});
  EXPECT_EQ(settings, Settings{});
}

// Choice indices sit one above the Language values because 0 means automatic: index 4 is Spanish,
// whose enum value is 3. Index 7 is past the last language and must leave Spanish in place, not
// clear it or clamp to Japanese.
TEST(SettingsSet, LanguageIndexZeroIsAutomaticAndAboveSixIsIgnored) {
  Settings settings;
  settings.set(SettingId::Language, SettingValue::Choice{4});
  EXPECT_EQ(settings.language, Language::Spanish);
  EXPECT_EQ(settings.display(SettingId::Language), "Español");
  settings.set(SettingId::Language, SettingValue::Choice{7});
  EXPECT_EQ(settings.language, Language::Spanish);
  settings.set(SettingId::Language, SettingValue::Choice{0});
  EXPECT_EQ(settings.language, std::nullopt);
  EXPECT_EQ(settings.display(SettingId::Language), "Auto");
  EXPECT_EQ(settings.stored(SettingId::Language), "auto");
}

TEST(SettingsCycle, LevelsWrapPastTheTop) {
  struct Case {
    float from;
    const char* to;
  };
  // 0.9 is held as 0.90000004, so adding a tenth can pass 1.0 slightly. That step must still stop
  // at 1, and the wrap to 0 comes only from 1 itself.
  for (const Case& c : {Case{1.0f, "0"}, Case{0.9f, "1"}, Case{0.0f, "0.1"}, Case{0.5f, "0.6"}}) {
    Settings settings;
    settings.set(SettingId::ScreenShake, SettingValue::Number{c.from});
    settings.cycle(SettingId::ScreenShake);
    EXPECT_EQ(settings.stored(SettingId::ScreenShake), c.to) << "from " << c.from;
  }
}

// Zero to 100% in tenths is eleven positions, so the eleventh step is the wrap. Error that built
// up over the steps would show as a wrong or repeated percentage.
TEST(SettingsCycle, ElevenStepsFromZeroComeBackToZero) {
  Settings settings;
  settings.set(SettingId::EffectsVolume, SettingValue::Number{0.0f});
  std::string seen;
  for (int i = 0; i < 11; ++i) {
    settings.cycle(SettingId::EffectsVolume);
    seen += settings.display(SettingId::EffectsVolume) + " ";
  }
  EXPECT_EQ(seen, "10% 20% 30% 40% 50% 60% 70% 80% 90% 100% 0% ");
}

TEST(SettingsCycle, SwitchesInvertAndLanguageGoesRoundTheLabels) {
  Settings settings;
  settings.cycle(SettingId::Fullscreen);
  settings.cycle(SettingId::UnlockAll);
  EXPECT_EQ(settings.display(SettingId::Fullscreen), "On");
  EXPECT_EQ(settings.stored(SettingId::UnlockAll), "true");
  settings.cycle(SettingId::UnlockAll);
  EXPECT_EQ(settings.display(SettingId::UnlockAll), "Off");

  // The language starts automatic, so the first step gives Deutsch and the seventh passes Japanese
  // and returns to Auto.
  std::string labels;
  for (int i = 0; i < 7; ++i) {
    settings.cycle(SettingId::Language);
    labels += settings.display(SettingId::Language) + "|";
  }
  EXPECT_EQ(labels, "Deutsch|English|Français|Español|中文|日本語|Auto|");
}

TEST(SettingsRestore, ReadsTheProfileTextsAndIgnoresWhatDoesNotFit) {
  struct Case {
    SettingId id;
    const char* text;
    const char* stored_after;
  };
  // Ignored text shows up as the default: false, auto, or 1 for music. Switch and language texts
  // must match exactly, including case and spaces, while nan and infinity are accepted in any of
  // the cases shown. A number must use up the whole text, so 0.5x is ignored. Too large a number
  // is clamped, not refused: -1e40 gives 0, where an ignored text would have left 1.
  const Case cases[] = {
      {SettingId::Fullscreen, "TRUE", "false"},  {SettingId::Fullscreen, "true", "true"},
      {SettingId::Fullscreen, " true", "false"}, {SettingId::UnlockAll, "1", "false"},
      {SettingId::Language, "en", "en"},         {SettingId::Language, "ja", "ja"},
      {SettingId::Language, "EN", "auto"},       {SettingId::Language, "eng", "auto"},
      {SettingId::Language, "", "auto"},         {SettingId::MusicVolume, "0.96", "1"},
      {SettingId::MusicVolume, "0.55", "0.6"},   {SettingId::MusicVolume, "+.25", "0.3"},
      {SettingId::MusicVolume, "abc", "1"},      {SettingId::MusicVolume, "0.5x", "1"},
      {SettingId::MusicVolume, "", "1"},         {SettingId::MusicVolume, "nan", "0"},
      {SettingId::MusicVolume, "NaN", "0"},      {SettingId::MusicVolume, "-Infinity", "0"},
      {SettingId::MusicVolume, "1e40", "1"},     {SettingId::MusicVolume, "-1e40", "0"},
      {SettingId::MusicVolume, "infinit", "1"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.restore(c.id, c.text);
    EXPECT_EQ(settings.stored(c.id), c.stored_after) << key(c.id) << " = '" << c.text << "'";
  }
}

// Starts from Chinese because on fresh settings an ignored "auto" would look the same as an
// accepted one.
TEST(SettingsRestore, AutoMakesAChosenLanguageAutomaticAgain) {
  Settings settings;
  settings.restore(SettingId::Language, "zh");
  ASSERT_EQ(settings.language, Language::Chinese);
  settings.restore(SettingId::Language, "auto");
  EXPECT_EQ(settings.language, std::nullopt);
}

TEST(LanguageKeys, ExactTwoLetterKeysInLanguageOrder) {
  // The position in this list is cast to Language, so the order must match the enum. These keys
  // are what a profile stores, and changing one would make saved choices unreadable.
  const char* keys[] = {"de", "en", "fr", "es", "zh", "ja"};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto language = static_cast<Language>(i);
    EXPECT_EQ(key(language), keys[i]);
    EXPECT_EQ(language_from_key(keys[i]), language);
  }
  // "auto" is refused here because it names no language; Settings::restore gives it its meaning.
  for (const char* bad : {"De", "d", "de ", "deu", "", "auto"}) {
    EXPECT_EQ(language_from_key(bad), std::nullopt) << bad;
  }
}

// LANG belongs to the whole process, so it is put back after the test, even when an assertion
// fails. An empty saved_ means the variable was not set, which differs from set to an empty
// string.
class EnvironmentLanguage : public testing::Test {
 protected:
  void SetUp() override {
    // Copies the text, since the pointer from getenv may no longer be valid after setenv.
    if (const char* lang = std::getenv("LANG")) saved_ = lang;
  }
  void TearDown() override {
    if (saved_)
      setenv("LANG", saved_->c_str(), 1);
    else
      unsetenv("LANG");
  }
  std::optional<std::string> saved_;
};

TEST_F(EnvironmentLanguage, AutomaticFollowsTheEnvironmentAndAChoiceWins) {
  setenv("LANG", "ja_JP.UTF-8", 1);
  Settings settings;
  EXPECT_EQ(language(settings), Language::Japanese);
  // LANG still says Japanese here, so French can come only from the explicit choice.
  settings.language = Language::French;
  EXPECT_EQ(language(settings), Language::French);
}

TEST(SettingKinds, LevelsToggleAndChoice) {
  for (SettingId id : level_ids) {
    const SettingKind k = kind(id);
    const auto* volume = std::get_if<SettingKind::Volume>(&k.control);
    ASSERT_NE(volume, nullptr) << key(id);
    EXPECT_EQ(volume->min, 0.0f);
    EXPECT_EQ(volume->max, 1.0f);
    EXPECT_EQ(volume->step, 0.1f);
  }
  EXPECT_TRUE(std::holds_alternative<SettingKind::Toggle>(kind(SettingId::Fullscreen).control));
  EXPECT_TRUE(std::holds_alternative<SettingKind::Toggle>(kind(SettingId::UnlockAll).control));
  // Needs a name because get_if returns a pointer into this object, which must outlive the checks
  // on the labels.
  const SettingKind language_kind = kind(SettingId::Language);
  const auto* choice = std::get_if<SettingKind::Choice>(&language_kind.control);
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->labels.size(), 7u);
  EXPECT_EQ(choice->labels[0], "Auto");
  EXPECT_EQ(choice->labels[6], "日本語");
}

// Writing the fields directly skips the rounding done by set, so normalize has to repair them: 99
// bots become 7, 0 laps become 1, and a nickname of only blanks becomes Player.
TEST(SettingsNormalize, SnapsLevelsAndTidiesTheOptions) {
  Settings settings;
  settings.music_volume = 0.55f;
  settings.ambient_volume = -3.0f;
  settings.screen_shake = nan;
  settings.race.bots = 99;
  settings.race.laps = 0;
  settings.online.nickname = " \t ";
  settings.normalize();
  EXPECT_EQ(settings.stored(SettingId::MusicVolume), "0.6");
  EXPECT_EQ(settings.stored(SettingId::AmbientVolume), "0");
  EXPECT_EQ(settings.stored(SettingId::ScreenShake), "0");
  EXPECT_EQ(settings.race.bots, 7u);
  EXPECT_EQ(settings.race.laps, 1u);
  EXPECT_EQ(settings.online.nickname, "Player");
}

TEST(SettingsDebugText, ListsTheFieldsInOrder) {
  Settings settings;
  settings.language = Language::German;
  std::ostringstream text;
  text << settings;
  const std::string s = text.str();
  EXPECT_NE(s.find("language: de"), std::string::npos) << s;
  // find returns npos, the largest value, for a missing name, so a missing left-hand name fails
  // the comparison.
  EXPECT_LT(s.find("music_volume"), s.find("effects_volume"));
  EXPECT_LT(s.find("unlock_all"), s.find("race: RaceOptions"));
  EXPECT_LT(s.find("race: RaceOptions"), s.find("online: OnlineOptions"));
  std::ostringstream automatic;
  automatic << Settings{};
  EXPECT_NE(automatic.str().find("language: none"), std::string::npos);
}

}  // namespace
}  // namespace rallox_profile
