#include "look/fonts.hpp"
#include "texts/texts.hpp"

#include "rallox_logic/track.hpp"
#include "rallox_logic/track_plan.hpp"

#include "rallox_profile/achievements.hpp"

#include "basis/utf8.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rallox::game::Texts;
using rallox::game::texts_of;
using rallox_logic::Language;
namespace text = rallox::game::text;

constexpr std::array all_languages{Language::German,  Language::English, Language::French,
                                   Language::Spanish, Language::Chinese, Language::Japanese};

std::string_view key_of(Language language) {
  constexpr std::array<std::string_view, 6> keys{"de", "en", "fr", "es", "zh", "ja"};
  return keys[static_cast<std::size_t>(language)];
}

const Texts& english() { return texts_of(Language::English); }

TEST(Texts, EveryEntryIsNonEmptyValidUtf8) {
  for (Language language : all_languages) {
    const Texts& texts = texts_of(language);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_FALSE(texts[i].empty()) << key_of(language) << " entry " << i;
      EXPECT_TRUE(basis::is_valid_utf8(texts[i])) << key_of(language) << " entry " << i;
    }
  }
}

TEST(Texts, LanguageBeyondTheSixGivesEnglish) {
  EXPECT_EQ(texts_of(static_cast<Language>(6)), english());
  EXPECT_EQ(texts_of(static_cast<Language>(255)), english());
}

// The rows that are worded alike on purpose, and the ones that differ although English reads
// the same ("Normal" course against "Normal" direction in Chinese and Japanese).
TEST(Texts, FixedRowsInEveryLanguage) {
  struct Row {
    std::size_t entry;
    std::array<std::string_view, 6> words;  // de, en, fr, es, zh, ja
  };
  const std::array<Row, 7> rows{{
      {text::title, {"RALLOX", "RALLOX", "RALLOX", "RALLOX", "RALLOX", "RALLOX"}},
      {text::off, {"Aus", "Off", "Désactivé", "Desactivado", "关闭", "オフ"}},
      {text::toggle_off, {"Aus", "Off", "Désactivé", "Desactivado", "关闭", "オフ"}},
      {text::course_names, {"Normal", "Normal", "Normal", "Normal", "普通", "ノーマル"}},
      {text::normal_direction, {"Normal", "Normal", "Normal", "Normal", "正向", "通常"}},
      {text::bot, {"Bot", "Bot", "Bot", "Bot", "电脑", "CPU"}},
      {text::did_not_finish, {"Ausgeschieden", "DNF", "Abandon", "Abandono", "未完赛", "リタイア"}},
  }};
  for (const Row& row : rows) {
    for (Language language : all_languages) {
      EXPECT_EQ(texts_of(language)[row.entry], row.words[static_cast<std::size_t>(language)])
          << key_of(language) << " entry " << row.entry;
    }
  }
}

// A course is called the same in the menus as everywhere else the game names it.
TEST(Texts, CourseNamesAreTheCoursesOwnNames) {
  for (Language language : all_languages) {
    for (std::size_t course = 0; course < text::course_name_count; ++course) {
      const auto variant = static_cast<rallox_logic::TrackVariant>(course);
      EXPECT_EQ(texts_of(language)[text::course_names + course], rallox_logic::name(variant, language))
          << key_of(language) << " course " << course;
    }
  }
}

// The brace fields of a text in order ("{}", "{:02}", a stray brace), as a formatter sees them.
std::vector<std::string_view> brace_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = text.find_first_of("{}");
  while (at != std::string_view::npos) {
    std::size_t end = at + 1;
    if (text[at] == '{') {
      const std::size_t close = text.find('}', at);
      end = close == std::string_view::npos ? text.size() : close + 1;
    }
    fields.push_back(text.substr(at, end - at));
    at = text.find_first_of("{}", end);
  }
  return fields;
}

TEST(Texts, TranslationsKeepTheBraceFieldsOfEnglish) {
  for (Language language : all_languages) {
    const Texts& texts = texts_of(language);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(brace_fields(texts[i]), brace_fields(english()[i]))
          << key_of(language) << " entry " << i << ": " << texts[i];
    }
  }
}

// Words of a help line, split at blanks and at Latin and full-width colons.
std::vector<std::string> words_of(std::string_view line) {
  std::string spaced(line);
  for (std::string_view colon : {std::string_view("："), std::string_view(":")}) {
    for (std::size_t at = spaced.find(colon); at != std::string::npos; at = spaced.find(colon)) {
      spaced.replace(at, colon.size(), " ");
    }
  }
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < spaced.size()) {
    const std::size_t end = std::min(spaced.find(' ', start), spaced.size());
    if (end > start) {
      words.push_back(spaced.substr(start, end - start));
    }
    start = end + 1;
  }
  return words;
}

bool appear_in_order(const std::vector<std::string_view>& keys, const std::vector<std::string>& words) {
  auto word = words.begin();
  for (std::string_view key : keys) {
    word = std::find(word, words.end(), key);
    if (word == words.end()) {
      return false;
    }
    ++word;
  }
  return true;
}

// The player presses what the help names, so the keys and buttons of a help text stay as they
// are printed on the keyboard and the pad, in the same order, in every language. The course
// editor's key help may name the arrows, Enter, Delete and Escape in the language's own words,
// so only its letter keys are checked.
TEST(Texts, HelpTextsKeepTheirKeyNames) {
  struct Help {
    std::size_t entry;
    std::vector<std::string_view> keys;
  };
  const std::vector<Help> helps{
      {text::seat_keys, {"Q/E", "Space", "Tab", "1-6/⇧1-6", "Enter"}},
      {text::enter_to_menu, {"Enter"}},
      {text::enter_to_continue, {"Enter"}},
      {text::editor_keys, {"F", "W", "G", "I", "T", "S"}},
      {text::editor_buttons, {"A", "X", "Y", "LB/RB", "Start", "B"}},
      {text::join_hint, {"Space", "Enter", "A"}},
      {text::help_main, {"↑↓", "Enter", "Esc"}},
      {text::help_select, {"↑↓", "Enter", "Esc"}},
      {text::help_change, {"↑↓", "←→", "Esc"}},
      {text::help_tracks, {"Enter", "Esc"}},
      {text::help_seats, {"Space", "Enter", "A", "Tab", "Backspace", "B"}},
      {text::help_text_field, {"↑↓", "Esc"}},
      {text::help_scroll, {"↑↓", "Esc"}},
      {text::lobby_host_keys, {"Q/E", "←→", "↑↓", "Tab", "F", "Space", "Enter", "Esc"}},
      {text::lobby_guest_keys, {"Q/E", "Space", "Esc"}},
      {text::lobby_results_keys, {"Enter", "Esc"}},
  };
  for (const Help& help : helps) {
    for (Language language : all_languages) {
      const std::string_view line = texts_of(language)[help.entry];
      EXPECT_TRUE(appear_in_order(help.keys, words_of(line)))
          << key_of(language) << " entry " << help.entry << ": " << line;
    }
  }
}

// A new course is named after this entry; a longer name would be cut short in the course file.
TEST(Texts, NewCourseNameFitsACourseName) {
  for (Language language : all_languages) {
    const std::string_view name = texts_of(language)[text::new_course];
    EXPECT_EQ(rallox_logic::TrackPlan(name).name, name) << key_of(language);
  }
}

// Characters that the CJK fallback font draws: CJK symbols and punctuation, kana, ideographs
// and the full-width forms.
bool is_cjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

class InterfaceFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, RALLOX_INTERFACE_FONT, 0, &face_), 0)
        << "interface font missing: " << RALLOX_INTERFACE_FONT;
  }
  void TearDown() override {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  bool has_glyph(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Latin-script texts are drawn with the interface font alone; Chinese and Japanese texts may
// also use the CJK fallback, but anything outside CJK must still come from the interface font.
TEST_F(InterfaceFont, DrawsEveryCharacterOfEveryText) {
  for (Language language : all_languages) {
    const bool with_cjk = language == Language::Chinese || language == Language::Japanese;
    const Texts& texts = texts_of(language);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (char32_t c : basis::Utf8Scalars(texts[i])) {
        EXPECT_TRUE(has_glyph(c) || (with_cjk && is_cjk(c)))
            << key_of(language) << " entry " << i << " has U+" << std::hex << static_cast<unsigned>(c) << std::dec
            << ": " << texts[i];
      }
    }
  }
}

// ---- Glyphs of the fonts carried inside the program ----

namespace fs = std::filesystem;

// The characters of the string literals of a C++ source, comments left out, with \u and \U
// escapes decoded: what a view may draw. Digit separators (44'100) are not character literals.
std::u32string string_literal_characters(std::string_view source) {
  std::u32string found;
  const auto hex_value = [&](std::size_t from, std::size_t digits) {
    return static_cast<char32_t>(std::stoul(std::string(source.substr(from, digits)), nullptr, 16));
  };
  std::size_t i = 0;
  while (i < source.size()) {
    if (source.substr(i, 2) == "//") {
      i = source.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (source.substr(i, 2) == "/*") {
      i = source.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (source[i] == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1]))) {
      ++i;
    } else if (source.substr(i, 2) == "R\"") {
      const std::size_t open = source.find('(', i);
      const std::string closing = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t end = source.find(closing, open);
      if (open == std::string_view::npos || end == std::string_view::npos) break;
      found += basis::decode_utf8_lossy(source.substr(open + 1, end - open - 1));
      i = end + closing.size();
    } else if (source[i] == '"' || source[i] == '\'') {
      const char quote = source[i++];
      std::size_t run = i;
      while (i < source.size() && source[i] != quote) {
        if (source[i] != '\\') {
          ++i;
          continue;
        }
        found += basis::decode_utf8_lossy(source.substr(run, i - run));
        const char kind = i + 1 < source.size() ? source[i + 1] : '\0';
        const std::size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
        if (digits > 0) {
          found += hex_value(i + 2, digits);
        } else if (kind == 'n') {
          found += U'\n';
        } else if (kind == '"' || kind == '\'' || kind == '\\') {
          found += static_cast<char32_t>(kind);
        }
        i += 2 + digits;
        run = i;
      }
      found += basis::decode_utf8_lossy(source.substr(run, i - run));
      ++i;
    } else {
      ++i;
    }
  }
  return found;
}

TEST(StringLiteralCharacters, TakesLiteralsAndEscapesButNoComments) {
  const std::string source =
      "// a comment with \xe2\x96\xb2\n"
      "x = 44'100; c = '\xc3\xa9'; /* \xe2\x96\xbc */ s = \"a\\\"\\u23f4\xe2\x8f\xb6\\U0001F600\";\n"
      "r = R\"x(\xc3\x9f)\")x\";";
  EXPECT_EQ(string_literal_characters(source), U"\u00e9a\"\u23f4\u23f6\U0001F600\u00df)\"");
}

// The sources that hold what the interface draws: the game (not its tests, benchmarks and
// fuzzers) and the race library's course names and achievement texts.
std::vector<fs::path> interface_sources() {
  const fs::path root = RALLOX_SOURCE_DIR;
  std::vector<fs::path> sources = {root / "rallox-logic/src/lang.cpp", root / "rallox-logic/src/track.cpp"};
  for (const auto& entry : fs::recursive_directory_iterator(root / "rallox")) {
    const fs::path relative = fs::relative(entry.path(), root / "rallox");
    const std::string top = relative.begin()->string();
    if (top == "tests" || top == "bench" || top == "fuzz") continue;
    if (entry.path().extension() == ".cpp" || entry.path().extension() == ".hpp") sources.push_back(entry.path());
  }
  return sources;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fonts carried inside the program as `fonts::load` adds them on a machine without a system
// CJK font. Each character is set on its own through the interface's font chain, so the canvas's
// fallback picks the font; the CJK subset has no outlines, so only CJK characters may come from it.
class EmbeddedFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    const rallox::fonts::Sources sources{rallox::fonts::embedded_main_font(),
                                         {},
                                         rallox::fonts::embedded_cjk_subset(),
                                         rallox::fonts::embedded_symbols()};
    pair_ = rallox::fonts::load(canvas_.text_context(), sources);
    ASSERT_TRUE(pair_.has_value());
    ASSERT_NE(pair_->first, pair_->second) << "the CJK subset did not load";
  }

  // What is wrong with drawing the character, or nothing.
  std::optional<std::string> fault_of(char32_t c) {
    std::string text;
    basis::append_utf8(text, c);
    const std::array<plenvas::FontId, 2> chain{pair_->first, pair_->second};
    const auto metrics = canvas_.text_context().borrow_mut()->measure_text(0.0f, 0.0f, text, {chain, 20.0f});
    if (!metrics || metrics->glyphs.size() != 1) return "cannot be laid out";
    const plenvas::ShapedGlyph& glyph = metrics->glyphs.front();
    if (glyph.glyph_id == 0) return "has no glyph";
    if (glyph.font_id == pair_->second && !is_cjk(c)) return "has no outline";
    return std::nullopt;
  }

  // Checks every character of the texts; `where` names a text in a failure.
  void expect_drawn(const std::vector<std::string_view>& texts, const std::string& where) {
    std::set<char32_t> characters;
    for (const std::string_view text : texts) {
      for (const char32_t c : basis::Utf8Scalars(text)) {
        if (c == U'\n' || !characters.insert(c).second) continue;
        if (const auto fault = fault_of(c)) {
          char code[16];
          std::snprintf(code, sizeof code, "U+%04X ", static_cast<unsigned>(c));
          ADD_FAILURE() << where << ": " << code << *fault << " in: " << text;
        }
      }
    }
  }

 private:
  plenvas::Canvas<plenvas::Void> canvas_{plenvas::Void{}};
  std::optional<rallox::fonts::FontPair> pair_;
};

TEST_F(EmbeddedFonts, DrawEveryCharacterOfEveryTextInEveryLanguage) {
  for (Language language : all_languages) {
    const Texts& texts = texts_of(language);
    std::vector<std::string_view> lines(texts.begin(), texts.end());
    for (std::uint8_t course = 0; course < 12; ++course)
      lines.push_back(rallox_logic::name(static_cast<rallox_logic::TrackVariant>(course), language));
    for (const rallox_profile::Achievement& achievement : rallox_profile::Achievement::all()) {
      const auto translated = rallox_logic::achievement_text(language, achievement.id);
      lines.push_back(translated ? translated->title : achievement.name);
      lines.push_back(translated ? translated->description : achievement.description);
    }
    expect_drawn(lines, std::string(key_of(language)));
  }
}

// The views' own symbols (scroll hints, the reversed-course mark, arrows of the key hints):
// every character outside ASCII in a string literal of the game's sources.
TEST_F(EmbeddedFonts, DrawEverySymbolTheViewsDraw) {
  std::vector<std::string> symbols;
  for (const fs::path& path : interface_sources()) {
    for (const char32_t c : string_literal_characters(read_text(path))) {
      if (c <= 0x7F) continue;
      std::string symbol;
      basis::append_utf8(symbol, c);
      symbols.push_back(symbol);
    }
  }
  for (const std::string_view mark : {"\u23f4", "\u23f6", "\u23f7"}) {
    EXPECT_NE(std::ranges::find(symbols, mark), symbols.end()) << mark << " is not drawn";
  }
  expect_drawn(std::vector<std::string_view>(symbols.begin(), symbols.end()), "the sources");
}

}  // namespace
