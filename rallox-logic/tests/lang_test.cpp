/*
 * Pins down the numbering and cycling of languages, the choice of a language from the LANG
 * variable, and the lookup of translated achievement texts. The detection test walks a table and,
 * for each row, sets LANG through a scoped guard before detection reads it, then lets the guard
 * restore it. The environment belongs to the whole process, so these cases must not run beside
 * other threads that read or change it. The achievement tests cover ids without a text, some exact
 * wordings, and finally the presence of every id in every translated language.
 */
#include "rallox_logic/lang.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace rallox_logic {
namespace {

// Sets or clears LANG for one test and puts the previous value back afterwards.
class ScopedLang {
 public:
  // Null removes the variable, while an empty string sets it to empty; the detection table needs
  // both. The old value is copied into a string first, because setenv and unsetenv may invalidate
  // the pointer that getenv returned.
  explicit ScopedLang(const char* value) {
    if (const char* old = std::getenv("LANG")) {
      saved_ = old;
    }
    if (value == nullptr) {
      ::unsetenv("LANG");
    } else {
      ::setenv("LANG", value, 1);
    }
  }
  // Removes LANG if it was unset before, rather than leaving it set to an empty value.
  ~ScopedLang() {
    if (saved_) {
      ::setenv("LANG", saved_->c_str(), 1);
    } else {
      ::unsetenv("LANG");
    }
  }
  // A copy would write the old value back a second time when destroyed, perhaps over a later
  // change.
  ScopedLang(const ScopedLang&) = delete;
  ScopedLang& operator=(const ScopedLang&) = delete;

 private:
  // No value means LANG was unset; an empty string means it was set but empty.
  std::optional<std::string> saved_;
};

// Reordering the languages, inserting one before the end or widening the underlying type fails
// here.
TEST(Language, ValuesAreFixed) {
  EXPECT_EQ(static_cast<int>(Language::German), 0);
  EXPECT_EQ(static_cast<int>(Language::English), 1);
  EXPECT_EQ(static_cast<int>(Language::French), 2);
  EXPECT_EQ(static_cast<int>(Language::Spanish), 3);
  EXPECT_EQ(static_cast<int>(Language::Chinese), 4);
  EXPECT_EQ(static_cast<int>(Language::Japanese), 5);
  EXPECT_EQ(sizeof(Language), 1u);
}

// Each step starts from the previous result, so the sixth call checks the wrap from Japanese (5)
// back to German (0).
TEST(Language, NextCyclesThroughAllSixAndWraps) {
  Language language = Language::German;
  const Language expected[] = {Language::English, Language::French,   Language::Spanish,
                               Language::Chinese, Language::Japanese, Language::German};
  for (Language want : expected) {
    language = next(language);
    EXPECT_EQ(language, want);
  }
}

// The first two bytes decide, in lower case only: "zh" alone is enough, while "De" and the
// one-letter "d" fall back to English. The country code "jp" does not count as "ja".
TEST(Language, DetectFromLangVariable) {
  struct Case {
    const char* lang;  // nullptr: variable unset
    Language expected;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", Language::German},
      {"fr_FR.UTF-8", Language::French},
      {"es_ES", Language::Spanish},
      {"zh", Language::Chinese},
      {"ja_JP.UTF-8", Language::Japanese},
      {"en_US.UTF-8", Language::English},
      {"FR_fr", Language::English},
      {"De", Language::English},
      {"d", Language::English},
      {"", Language::English},
      {"C", Language::English},
      {"POSIX", Language::English},
      {"jp", Language::English},
      {nullptr, Language::English},
      // The right prefix does not help a value that is not valid UTF-8.
      {"de_DE.\xff", Language::English},
      {"ja\xc3", Language::English},
      // A prefix followed by any valid UTF-8 is accepted.
      {"fr\xc3\xa7", Language::French},
  };
  for (const Case& c : cases) {
    // Built inside the loop, so LANG is restored before the next case saves and changes it.
    ScopedLang lang(c.lang);
    EXPECT_EQ(detect_language(), c.expected) << (c.lang ? c.lang : "(unset)");
  }
}

// English has no entry even for an id that the other languages translate, so callers must be ready
// for an empty result.
TEST(AchievementText, EnglishAndUnknownIdsGiveNone) {
  EXPECT_EQ(achievement_text(Language::English, "crash_test"), std::nullopt);
  for (Language language :
       {Language::German, Language::French, Language::Spanish, Language::Chinese, Language::Japanese}) {
    EXPECT_EQ(achievement_text(language, "unknown"), std::nullopt);
    EXPECT_EQ(achievement_text(language, ""), std::nullopt);
    // Ids compare as exact text.
    EXPECT_EQ(achievement_text(language, "Crash_test"), std::nullopt);
    EXPECT_EQ(achievement_text(language, "crash_test "), std::nullopt);
  }
}

TEST(AchievementText, TranslatedEntries) {
  struct Case {
    Language language;
    const char* id;
    const char* title;
    const char* description;
  };
  const Case cases[] = {
      {Language::French, "crash_test", "Crash-test", "Détruisez votre voiture vingt-cinq fois."},
      {Language::German, "first_race", "Erstes Rennen", "Beende ein Rennen."},
      {Language::German, "road_warrior", "Straßenkämpfer", "Fahre einen Marathon: 42,195 km."},
      {Language::Spanish, "last_one_standing", "El último en pie", "Gana un derbi."},
      {Language::Chinese, "time_collector", "时间收藏家", "在六条赛道上创造最佳时间。"},
      {Language::Japanese, "winner", "勝者", "レースに10回勝つ。"},
      {Language::Japanese, "road_warrior", "ロードウォリアー", "マラソン分を走る：42.195 km。"},
  };
  for (const Case& c : cases) {
    const auto text = achievement_text(c.language, c.id);
    // An assertion that ends the test, since the lines below dereference the optional.
    ASSERT_TRUE(text.has_value()) << c.id;
    EXPECT_EQ(text->title, c.title);
    EXPECT_EQ(text->description, c.description);
  }
}

// Checks 5 languages times 11 ids for non-empty text, not for wording; the ids are listed by hand,
// so a new achievement must be added here too.
TEST(AchievementText, EveryTranslatedLanguageCoversTheElevenIds) {
  const char* ids[] = {"first_race",    "first_win",         "winner",     "veteran",      "cup_champion",
                       "cup_master",    "last_one_standing", "crash_test", "road_warrior", "record_setter",
                       "time_collector"};
  for (Language language :
       {Language::German, Language::French, Language::Spanish, Language::Chinese, Language::Japanese}) {
    for (const char* id : ids) {
      const auto text = achievement_text(language, id);
      ASSERT_TRUE(text.has_value()) << static_cast<int>(language) << " " << id;
      EXPECT_FALSE(text->title.empty());
      EXPECT_FALSE(text->description.empty());
    }
  }
}

}  // namespace
}  // namespace rallox_logic
