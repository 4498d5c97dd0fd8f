// Font loading with injected system paths, and the coverage of the CJK subset carried inside the
// program.

#include "look/fonts.hpp"

#include "basis/utf8.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rallox::fonts {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const plenvas::Font& font_of(const plenvas::TextContext& text, plenvas::FontId id) {
  const plenvas::Font* font = text.borrow()->font(id);
  if (font == nullptr) ADD_FAILURE() << "no font " << id.index;
  return *font;
}

// Does the font have glyphs for every character of the text?
bool covers(const plenvas::Font& font, plenvas::FontId id, std::string_view text) {
  return !plenvas::shape_word(id, font, text, false, 16.0f, 0.0f, {}).first;
}

enum class File { Font, SecondFont, NotAFont, Folder };

class FontLoading : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }

  // A fresh folder in which none of the 18 paths exists yet.
  void reset() {
    dir = fs::path(::testing::TempDir()) / ("rallox_fonts_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path_texts.clear();
    for (int i = 0; i < 18; ++i) path_texts.push_back((dir / ("font" + std::to_string(i + 1))).string());
    paths.assign(path_texts.begin(), path_texts.end());
  }
  void TearDown() override { fs::remove_all(dir); }

  void place(std::size_t number, File file) {
    const fs::path path = path_texts[number - 1];
    switch (file) {
      case File::Font:
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", path);
        break;
      case File::SecondFont:
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", path);
        break;
      case File::NotAFont:
        std::ofstream(path) << "not a font, just some text\n";
        break;
      case File::Folder:
        fs::create_directory(path);
        break;
    }
  }

  Sources sources() const { return {embedded_main_font(), paths, embedded_cjk_subset(), embedded_symbols()}; }

  fs::path dir;
  std::vector<std::string> path_texts;
  std::vector<std::string_view> paths;
  plenvas::Canvas<plenvas::Void> canvas{plenvas::Void{}};
};

// Which file becomes the CJK fallback: the first one of the table that loads, else the subset.
TEST_F(FontLoading, FallbackIsTheFirstSystemFontThatLoads) {
  struct Case {
    std::string name;
    std::map<std::size_t, File> files;
    std::size_t chosen;  // the path's number; 0 for the subset carried inside the program
  };
  const std::vector<Case> cases = {
      {"no system font", {}, 0},
      {"only path 13", {{13, File::Font}}, 13},
      {"the first of two", {{4, File::Font}, {16, File::SecondFont}}, 4},
      {"a text file is skipped", {{3, File::NotAFont}, {5, File::Font}}, 5},
      {"a folder is skipped", {{1, File::Folder}, {18, File::Font}}, 18},
      {"nothing usable", {{2, File::NotAFont}, {7, File::Folder}}, 0},
  };
  for (const Case& c : cases) {
    reset();
    for (const auto& [number, file] : c.files) place(number, file);
    plenvas::Canvas<plenvas::Void> fresh{plenvas::Void{}};
    auto pair = load(fresh.text_context(), sources());
    ASSERT_TRUE(pair) << c.name;
    const plenvas::Font& main = font_of(fresh.text_context(), pair->first);
    EXPECT_EQ(main.data().size(), embedded_main_font().size()) << c.name;
    const plenvas::Font& fallback = font_of(fresh.text_context(), pair->second);
    const std::vector<std::uint8_t> expected =
        c.chosen == 0 ? std::vector<std::uint8_t>(embedded_cjk_subset().begin(), embedded_cjk_subset().end())
                      : read_file(path_texts[c.chosen - 1]);
    EXPECT_TRUE(std::ranges::equal(fallback.data(), expected)) << c.name;
    EXPECT_EQ(fallback.face_index(), 0u);
    EXPECT_EQ(fresh.text_context().borrow()->font_count(), 3u) << c.name;  // and the symbols
  }
}

TEST_F(FontLoading, WithoutAUsableSubsetTheMainFontServesForBoth) {
  const std::vector<std::uint8_t> broken = {1, 2, 3, 4};
  auto pair = load(canvas.text_context(), {embedded_main_font(), paths, broken, {}});
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->first, pair->second);
}

// An unusable main font gives no pair and nothing else is tried; a later call with a usable one
// succeeds, and from then on the pair is kept.
TEST_F(FontLoading, MissingMainFontIsRetriedUntilItLoads) {
  place(1, File::Font);
  const std::vector<std::uint8_t> broken = {0, 1, 0, 0, 0};
  std::optional<FontPair> pair;
  EXPECT_FALSE(ensure_loaded(pair, canvas, {broken, paths, embedded_cjk_subset(), embedded_symbols()}));
  EXPECT_EQ(canvas.text_context().borrow()->font_count(), 0u);
  EXPECT_TRUE(ensure_loaded(pair, canvas, sources()));
  EXPECT_TRUE(ensure_loaded(pair, canvas, sources()));
  EXPECT_EQ(canvas.text_context().borrow()->font_count(), 3u);
}

// The subset has the metrics of its characters and no outlines: CJK text takes room but draws
// nothing.
TEST_F(FontLoading, SubsetLaysOutCjkTextWithoutShapes) {
  auto pair = load(canvas.text_context(), sources());
  ASSERT_TRUE(pair);
  const plenvas::Font& subset = font_of(canvas.text_context(), pair->second);
  EXPECT_EQ(subset.units_per_em(), 1000u);
  const auto [missing, word] = plenvas::shape_word(pair->second, subset, "日本語", false, 20.0f, 0.0f, {});
  EXPECT_FALSE(missing);
  ASSERT_EQ(word.glyphs.size(), 3u);
  EXPECT_NEAR(word.width, 60.0f, 0.5f);
  const plenvas::FaceRef face = subset.face_ref_with_variations({});
  for (const auto& glyph : word.glyphs) EXPECT_EQ(subset.glyph(face, glyph.glyph_id, {}), nullptr);
}

// The symbols that neither font of the pair has (the reversed-course mark, the scroll hints)
// are drawn from the symbol font, with outlines, when text is set with the pair's chain as the
// interface sets it; whichever CJK fallback was chosen.
TEST_F(FontLoading, SymbolsThePairLacksAreDrawnFromTheSymbolFont) {
  for (const bool system_font : {false, true}) {
    SCOPED_TRACE(system_font ? "a system CJK font" : "the CJK subset");
    reset();
    if (system_font) place(4, File::Font);
    plenvas::Canvas<plenvas::Void> fresh{plenvas::Void{}};
    const auto pair = load(fresh.text_context(), sources());
    ASSERT_TRUE(pair);
    const std::array<plenvas::FontId, 2> chain{pair->first, pair->second};
    for (const std::string_view text : {"Ice \u23f4 1:23.500", "\u23f6", "\u23f7"}) {
      const auto metrics = fresh.text_context().borrow_mut()->measure_text(0.0f, 0.0f, text, {chain, 20.0f});
      ASSERT_TRUE(metrics) << text;
      std::size_t symbols = 0;
      for (const plenvas::ShapedGlyph& glyph : metrics->glyphs) {
        EXPECT_NE(glyph.glyph_id, 0) << text << ": U+" << std::hex << std::uint32_t(glyph.codepoint);
        if (glyph.codepoint < 0x2000) {
          EXPECT_EQ(glyph.font_id, pair->first) << text;
          continue;
        }
        ++symbols;
        const plenvas::Font& font = font_of(fresh.text_context(), glyph.font_id);
        EXPECT_TRUE(std::ranges::equal(font.data(), embedded_symbols())) << text;
        EXPECT_NE(font.glyph(font.face_ref_with_variations({}), glyph.glyph_id, {}), nullptr) << text;
      }
      EXPECT_EQ(symbols, 1u) << text;
    }
  }
}

// Every Chinese and Japanese character of the interface's texts is in the main font or in the
// subset. When this fails after new texts were added, run scripts/make-cjk-subset.
TEST(CjkSubset, CoversEveryCjkCharacterOfTheInterfaceTexts) {
  const fs::path root = RALLOX_SOURCE_DIR;
  std::vector<fs::path> sources = {root / "rallox-logic/src/lang.cpp", root / "rallox-logic/src/track.cpp"};
  for (const char* folder : {"app", "editor", "look", "menu", "online", "race", "seats", "sound", "texts"})
    for (const auto& entry : fs::recursive_directory_iterator(root / "rallox" / folder))
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".hpp") sources.push_back(entry.path());

  std::set<char32_t> characters;
  for (char32_t c : std::u32string_view(U"中文日本語")) characters.insert(c);
  for (const fs::path& path : sources) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    for (char32_t c :
         basis::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
      if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
          (c >= 0xFF00 && c <= 0xFFEF))
        characters.insert(c);
  }
  ASSERT_GT(characters.size(), 100u);  // the course and achievement names alone have more

  plenvas::Canvas<plenvas::Void> canvas{plenvas::Void{}};
  const auto main = canvas.text_context().add_font_mem(embedded_main_font());
  const auto subset = canvas.text_context().add_font_mem(embedded_cjk_subset());
  ASSERT_TRUE(main && subset);
  const auto borrow = canvas.text_context().borrow();
  for (char32_t c : characters) {
    std::string text;
    basis::append_utf8(text, c);
    EXPECT_TRUE(covers(*borrow->font(*main), *main, text) || covers(*borrow->font(*subset), *subset, text))
        << "U+" << std::hex << std::uint32_t(c) << " " << text;
  }
}

}  // namespace
}  // namespace rallox::fonts
