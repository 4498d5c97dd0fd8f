/*
 * Checks text shaping against real fonts: DejaVu Sans from its system path and small fixtures from
 * PLENVAS_TEST_FONTS. Most tests take one route: a font goes into a context, settings name its id
 * and a size, and shape() returns either metrics with positioned glyphs or an error. The context
 * keeps a word cache and a run cache between calls, so tests that read hit and miss counts depend
 * on the exact order of their shape() calls. Many expected widths are measured through the same
 * context instead of being written down. The last two tests cover the shared handle and its
 * borrowing rules.
 */
#include "plenvas/text/textlayout.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "basis/hash.hpp"
#include "plenvas/format.hpp"

namespace plenvas {
namespace {

// The font has to be installed here; without it the tests that use it fail, they are not skipped.
const char* const dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // EXPECT and not ASSERT, because googletest's ASSERT macros need a function returning void. A
  // missing file is recorded as a failure and gives empty bytes.
  EXPECT_TRUE(file.good()) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

FontId add(TextContextImpl& context, const std::string& path) {
  const auto id = context.add_font_mem(read_bytes(path));
  EXPECT_TRUE(id.has_value()) << path;
  // After a failure the default id lets the test run on with the failure already recorded.
  return id.value_or(FontId{});
}

TextSettings settings_for(std::initializer_list<std::optional<FontId>> fonts, float size) {
  TextSettings settings;
  std::size_t i = 0;
  // Position in the list becomes position in font_ids, and a nullopt leaves that entry empty. The
  // list must not be longer than font_ids.
  for (const auto& f : fonts) settings.font_ids[i++] = f;
  settings.font_size = size;
  return settings;
}

// Keeps the order of the glyphs, which is their order on screen, so right-to-left text shows up as
// falling indices.
std::vector<std::size_t> byte_indices(const TextMetrics& m) {
  std::vector<std::size_t> out;
  for (const ShapedGlyph& g : m.glyphs) out.push_back(g.byte_index);
  return out;
}

// Width of a text laid out on its own, no limit.
float width_of(TextContextImpl& context, const TextSettings& settings, std::string_view text) {
  // Goes through shape(), so it fills the caches and moves their counters; a call between two
  // counter checks would change the expected numbers.
  const auto m = shape(0, 0, context, settings, text, std::nullopt);
  EXPECT_TRUE(m.has_value());
  return m ? m->width : 0.0f;
}

// googletest builds a new fixture for each test, so each starts with empty caches, counters at
// zero and DejaVu as the one font in the store.
class DejaVu : public ::testing::Test {
 protected:
  void SetUp() override { font = add(context, dejavu_path); }
  TextContextImpl context;
  FontId font;
};

TEST(TextContextImpl, EmptyStoreAndEmptyText) {
  TextContextImpl context;
  const TextSettings settings;
  // The empty text contains no word, so "ab" alone accounts for the single cache entry expected
  // below.
  for (const std::string_view text : {"", "ab"}) {
    const auto m = shape(1, 2, context, settings, text, std::nullopt);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind(), ErrorKind::FontNotFound);
  }
  // The callback reports nothing missing and would accept whichever font it is offered first, so
  // the error can only come from having no font to offer.
  EXPECT_EQ(context.find_font(settings,
                              [](FontId, const Font&) {
                                return std::pair{false, 1};
                              })
                .error()
                .kind(),
            ErrorKind::FontNotFound);
  // The failed word is remembered as a failure until a font arrives.
  EXPECT_EQ(context.shaped_words_cache_size(), 1u);

  add(context, dejavu_path);
  // With a font in the store, empty text is a success: no glyphs, zero size, and the position
  // passed in comes back unchanged.
  const auto m = shape(10, 20, context, settings, "", std::nullopt);
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->glyphs.empty());
  EXPECT_EQ(m->width, 0.0f);
  EXPECT_EQ(m->x, 10.0f);
  EXPECT_EQ(m->y, 20.0f);
  EXPECT_EQ(m->height, 0.0f);
  EXPECT_EQ(m->final_byte_index, 0u);
}

TEST(TextContextImpl, StoreIdsAndErrors) {
  TextContextImpl context;
  const auto bad = context.add_font_mem(std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::FontUnreadable);
  // A rejected font must not take a slot; the first good one below still gets slot 1.
  EXPECT_EQ(context.font_count(), 0u);

  const auto missing = context.add_font_file(PLENVAS_TEST_FONTS "/there-is-no-such.ttf");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::IoError);
  EXPECT_EQ(missing.error().io_code(), std::errc::no_such_file_or_directory);
  // On Linux a directory can be opened for reading and fails only once it is read, so this covers
  // a different step than the missing file.
  const auto directory = context.add_font_file(PLENVAS_TEST_FONTS);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().kind(), ErrorKind::IoError);
  EXPECT_EQ(directory.error().io_code(), std::errc::is_a_directory);
  EXPECT_EQ(context.font_count(), 0u);

  const auto first = context.add_font_file(PLENVAS_TEST_FONTS "/variable.ttf");
  const auto second = context.add_font_file(dejavu_path);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, (FontId{1, 0}));  // slot 0 is never handed out
  EXPECT_EQ(*second, (FontId{2, 0}));
  EXPECT_EQ(fmt::format("{}", *first), "FontId(1v0)");
  EXPECT_NE(context.font(*first), nullptr);
  // Three ways for an id to be invalid: the reserved slot 0, a used slot with the wrong version,
  // and a slot past the end. Each gives null.
  EXPECT_EQ(context.font(FontId{0, 0}), nullptr);
  EXPECT_EQ(context.font(FontId{1, 1}), nullptr);  // stale version
  EXPECT_EQ(context.font(FontId{9, 0}), nullptr);
  EXPECT_EQ(context.font_mut(*second)->units_per_em(), 2048);

  const auto metrics = context.measure_font(16, *first, {});
  ASSERT_TRUE(metrics.has_value());
  // 12.8 is 0.8 of the size 16.
  EXPECT_FLOAT_EQ(metrics->ascender, 12.8f);
  EXPECT_EQ(context.measure_font(16, FontId{7, 0}, {}).error().kind(), ErrorKind::FontNotFound);

  const std::string debug = context.debug_string();
  // Only the start, the second entry and the end are compared, which leaves the fonts' own details
  // free to change.
  EXPECT_TRUE(debug.starts_with("TextContextImpl { fonts: [FontId(1v0): Font { data: ..")) << debug;
  EXPECT_NE(debug.find("FontId(2v0): Font {"), std::string::npos) << debug;
  EXPECT_TRUE(debug.ends_with("], .. }")) << debug;
}

TEST_F(DejaVu, WordsAndRunCache) {
  const TextSettings settings = settings_for({font}, 20.0f);
  const auto first = shape(0, 0, context, settings, "ab cd", std::nullopt);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(byte_indices(*first), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(first->final_byte_index, 5u);
  // The run cache is asked once for the whole text, the word cache once for each word, and the
  // space counts as a word.
  EXPECT_EQ(context.cache_stats().run_misses, 1u);
  EXPECT_EQ(context.cache_stats().word_misses, 3u);  // "ab", " ", "cd"
  EXPECT_EQ(context.shaped_words_cache_size(), 3u);
  std::string codepoints;
  for (const ShapedGlyph& g : first->glyphs) {
    codepoints += char(g.codepoint);
    EXPECT_EQ(g.font_id, font);
    EXPECT_NE(g.glyph_id, 0);
  }
  EXPECT_EQ(codepoints, "ab cd");
  // Pens advance left to right, and the line is as wide as the advances.
  float sum = 0;
  for (std::size_t i = 0; i < first->glyphs.size(); ++i) {
    // The comparison leaves out offset_x, so it relies on these plain Latin glyphs having none.
    EXPECT_FLOAT_EQ(first->glyphs[i].x, sum);
    sum += first->glyphs[i].advance_x;
  }
  EXPECT_FLOAT_EQ(first->width, sum);
  EXPECT_EQ(first->glyphs[2].width, 0.0f);  // the space has no outline

  const auto again = shape(0, 0, context, settings, "ab cd", std::nullopt);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->glyphs, first->glyphs);
  EXPECT_EQ(context.cache_stats().run_hits, 1u);
  // A run hit ends the search early: the word counters stay where they were.
  EXPECT_EQ(context.cache_stats().word_misses, 3u);

  // A new string reuses the words it shares with earlier ones.
  ASSERT_TRUE(shape(0, 0, context, settings, "cd ab", std::nullopt).has_value());
  EXPECT_EQ(context.cache_stats().run_misses, 2u);
  EXPECT_EQ(context.cache_stats().word_misses, 3u);
  // "cd", " " and "ab" are all found, so the new run costs three word hits and no shaping.
  EXPECT_EQ(context.cache_stats().word_hits, 3u);

  // Adding a font empties the word cache, not the run cache.
  add(context, PLENVAS_TEST_FONTS "/variable.ttf");
  // A new font could supply characters that a stored word lacked, so words must be looked up
  // again.
  EXPECT_EQ(context.shaped_words_cache_size(), 0u);
  // The two runs are "ab cd" and "cd ab".
  EXPECT_EQ(context.shaping_run_cache_size(), 2u);
  ASSERT_TRUE(shape(0, 0, context, settings, "ab cd", std::nullopt).has_value());
  // The word cache is empty at this point, so the hit shows that the run is served without it.
  EXPECT_EQ(context.cache_stats().run_hits, 2u);
  context.clear_caches();
  // clear_caches() leaves the runs in place as well.
  EXPECT_EQ(context.shaping_run_cache_size(), 2u);
}

TEST_F(DejaVu, CacheKeys) {
  const TextSettings base = settings_for({font}, 16.04f);
  const ShapingId key = ShapingId::make(base, "Go", std::nullopt);
  // The size is kept in tenths and cut, not rounded: 16.04 gives 160, and so does 16.06, where
  // rounding would give 161.
  EXPECT_EQ(key.size, 160u);

  TextSettings near = base;
  near.font_size = 16.06f;
  EXPECT_EQ(ShapingId::make(near, "Go", std::nullopt), key);
  TextSettings spaced = base;
  // These three settings place glyphs that are already shaped, so they stay out of the key and
  // calls that differ only in them share one run.
  spaced.letter_spacing = 3.0f;
  spaced.text_align = Align::Right;
  spaced.text_baseline = Baseline::Top;
  EXPECT_EQ(ShapingId::make(spaced, "Go", std::nullopt), key);

  TextSettings exact = base;
  exact.font_size = 16.0f;
  TextSettings tenth = base;
  tenth.font_size = 16.1f;
  EXPECT_NE(ShapingId::make(exact, "Go", std::nullopt), ShapingId::make(tenth, "Go", std::nullopt));
  TextSettings huge = base;
  huge.font_size = 1e30f;
  // Ten times 1e30 does not fit in 32 bits, so the size stops at the largest value instead of
  // wrapping.
  EXPECT_EQ(ShapingId::make(huge, "Go", std::nullopt).size, 0xFFFFFFFFu);
  TextSettings heavy = base;
  heavy.set_font_weight(700);
  EXPECT_NE(ShapingId::make(heavy, "Go", std::nullopt), key);
  TextSettings other_font = base;
  // The key covers the later entries of font_ids too, since a fallback font can change the result.
  other_font.font_ids[1] = FontId{5, 0};
  EXPECT_NE(ShapingId::make(other_font, "Go", std::nullopt), key);
  EXPECT_NE(ShapingId::make(base, "Go ", std::nullopt), key);
  EXPECT_NE(ShapingId::make(base, "Go", 100.0f), key);
  // The width limit is cut to a whole number: 100.9 counts as 100, while 101 gets a key of its
  // own.
  EXPECT_EQ(ShapingId::make(base, "Go", 100.0f), ShapingId::make(base, "Go", 100.9f));
  EXPECT_NE(ShapingId::make(base, "Go", 100.0f), ShapingId::make(base, "Go", 101.0f));
  // NaN is unequal even to itself; turning it into 0 keeps such a key findable.
  EXPECT_EQ(ShapingId::make(base, "Go", std::nanf("")), ShapingId::make(base, "Go", 0.0f));

  // The text hash is FNV-1a over the bytes and a closing 0xFF.
  EXPECT_EQ(ShapingId::make(base, "", std::nullopt).text_hash, basis::fnv1a64("\xFF"));
  EXPECT_EQ(key.text_hash, basis::fnv1a64("Go\xFF"));
  // The limit 100.5 becomes 100 (0x64) and follows the text as four bytes, lowest first. The
  // length 7 is spelled out (2 + 1 + 4), because a plain literal would end at the first zero byte.
  EXPECT_EQ(ShapingId::make(base, "Go", 100.5f).text_hash, basis::fnv1a64(std::string_view("Go\xFF\x64\0\0\0", 7)));

  // Sizes that share a key share the run cache entry.
  ASSERT_TRUE(shape(0, 0, context, base, "Go", std::nullopt).has_value());
  ASSERT_TRUE(shape(0, 0, context, near, "Go", std::nullopt).has_value());
  EXPECT_EQ(context.cache_stats().run_hits, 1u);
  ASSERT_TRUE(shape(0, 0, context, tenth, "Go", std::nullopt).has_value());
  // 16.1 becomes 161, a different key, so the hit count does not move.
  EXPECT_EQ(context.cache_stats().run_hits, 1u);
}

TEST_F(DejaVu, FirstParagraphOnly) {
  const TextSettings settings = settings_for({font}, 16.0f);
  const auto m = shape(0, 0, context, settings, "ab\ncd", std::nullopt);
  ASSERT_TRUE(m.has_value());
  // The index includes the line break ("ab" plus one byte), so a caller can go on with the next
  // paragraph from there.
  EXPECT_EQ(m->final_byte_index, 3u);
  for (const ShapedGlyph& g : m->glyphs) EXPECT_LT(g.byte_index, 3u);
  // A lower bound, which leaves open whether the line break gets a glyph of its own.
  ASSERT_GE(m->glyphs.size(), 2u);
  EXPECT_EQ(m->glyphs[0].codepoint, U'a');
  EXPECT_EQ(m->glyphs[1].codepoint, U'b');
}

TEST_F(DejaVu, RightToLeftRuns) {
  const TextSettings settings = settings_for({font}, 16.0f);
  // Two Hebrew words of four letters (two bytes each) around a space.
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
  const auto m = shape(0, 0, context, settings, hebrew, std::nullopt);
  ASSERT_TRUE(m.has_value());
  // The first word fills bytes 0 to 7, the space is byte 8 and the second word starts at 9: 4 + 1
  // + 4 glyphs.
  ASSERT_EQ(m->glyphs.size(), 9u);
  // The second word comes first on screen, then the space, then the first word; within a word
  // the shaper's visual order (last letter first).
  EXPECT_EQ(byte_indices(*m), (std::vector<std::size_t>{15, 13, 11, 9, 8, 6, 4, 2, 0}));
  for (const ShapedGlyph& g : m->glyphs) EXPECT_NE(g.glyph_id, 0);
  // The glyphs are listed from left to right although the text runs the other way.
  for (std::size_t i = 1; i < m->glyphs.size(); ++i) EXPECT_GT(m->glyphs[i].x, m->glyphs[i - 1].x);
  EXPECT_EQ(m->final_byte_index, hebrew.size());

  // Mixed: the left-to-right runs keep their order, the Hebrew run in between is reversed.
  const std::string mixed = "ab \u05E9\u05DC \u05E2\u05D5 cd";
  const auto mm = shape(0, 0, context, settings, mixed, std::nullopt);
  ASSERT_TRUE(mm.has_value());
  // The space between the Hebrew words (byte 7) is reversed along with them; the spaces next to
  // Latin letters (bytes 2 and 12) keep their left-to-right places.
  const std::vector<std::size_t> indices = byte_indices(*mm);
  ASSERT_EQ(indices.size(), 11u);
  EXPECT_EQ(std::vector<std::size_t>(indices.begin(), indices.begin() + 3), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(std::vector<std::size_t>(indices.begin() + 3, indices.begin() + 8),
            (std::vector<std::size_t>{10, 8, 7, 5, 3}));
  EXPECT_EQ(std::vector<std::size_t>(indices.begin() + 8, indices.end()), (std::vector<std::size_t>{12, 13, 14}));

  // Arabic joins inside a word; the glyph count follows the shaper, the line stays right to left.
  const auto arabic = shape(0, 0, context, settings, "\u0633\u0644\u0627\u0645", std::nullopt);
  ASSERT_TRUE(arabic.has_value());
  ASSERT_FALSE(arabic->glyphs.empty());
  // A font may merge letters into a ligature, so only the direction is compared and not a count.
  EXPECT_GT(arabic->glyphs.front().byte_index, arabic->glyphs.back().byte_index);
}

TEST(TextContextImpl, FontFallback) {
  TextContextImpl context;
  // The order of the two additions matters: it makes the fixture the store's first font, which the
  // last resort below depends on.
  const FontId fixture = add(context, PLENVAS_TEST_FONTS "/variable.ttf");  // only "A", "B" and the space
  const FontId dejavu = add(context, dejavu_path);

  struct Case {
    std::initializer_list<std::optional<FontId>> listed;
    std::string text;
    FontId expected;
    bool notdef;
  };
  const Case cases[] = {
      {{fixture, dejavu}, "AB", fixture, false},
      {{fixture, dejavu}, "xy", dejavu, false},  // missing from the first listed font
      {{dejavu, fixture}, "AB", dejavu, false},
      {{std::nullopt, dejavu}, "AB", fixture, false},  // listed fonts after an empty entry are ignored
      {{FontId{9, 9}, dejavu}, "AB", dejavu, false},   // a stale id is skipped
      {{fixture}, "xy", dejavu, false},                // then the store in order of addition
      {{dejavu}, "\uE000", fixture, true},             // nowhere: the store's first font, .notdef included
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto m = shape(0, 0, context, settings_for(c.listed, 20.0f), c.text, std::nullopt);
    ASSERT_TRUE(m.has_value());
    // Without this an empty result would pass, since the loop below would have nothing to check.
    ASSERT_FALSE(m->glyphs.empty());
    for (const ShapedGlyph& g : m->glyphs) {
      EXPECT_EQ(g.font_id, c.expected);
      // Compares two truth values, so .notdef is required in the last case and ruled out in the
      // others.
      EXPECT_EQ(g.glyph_id == 0, c.notdef);
    }
  }

  // The fallback hands every candidate to the callback in order until one misses nothing.
  std::vector<FontId> asked;
  // The first value of the pair says whether characters are missing. Saying so each time keeps the
  // search going to its end.
  const auto found = context.find_font(settings_for({dejavu, fixture}, 10), [&](FontId id, const Font&) {
    asked.push_back(id);
    return std::pair{true, id};
  });
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, fixture);
  // First the two listed fonts, then the store in order of addition, and last the store's first
  // font again, whose answer is taken even though it reports something missing.
  EXPECT_EQ(asked, (std::vector<FontId>{dejavu, fixture, fixture, dejavu, fixture}));
}

TEST_F(DejaVu, AlignmentAndBaselines) {
  // DejaVu has 2048 units per em, so size 20.48 makes one unit exactly 0.01.
  TextSettings settings = settings_for({font}, 20.48f);  // 1901 and -483 units become 19.01 and -4.83
  const float width = width_of(context, settings, "Hello");
  ASSERT_GT(width, 0.0f);

  struct AlignCase {
    Align align;
    float x;
  };
  for (const AlignCase c : {AlignCase{Align::Left, 50.0f}, AlignCase{Align::Center, 50.0f - width / 2.0f},
                            AlignCase{Align::Right, 50.0f - width}}) {
    settings.text_align = c.align;
    const auto m = shape(50, 0, context, settings, "Hello", std::nullopt);
    ASSERT_TRUE(m.has_value());
    // Centring moves the line left by half its width and right alignment by all of it, both from
    // the requested x of 50.
    EXPECT_FLOAT_EQ(m->x, c.x);
    EXPECT_FLOAT_EQ(m->glyphs.front().x, c.x + m->glyphs.front().offset_x);
  }
  settings.text_align = Align::Left;

  struct BaselineCase {
    Baseline baseline;
    float glyph_y;
  };
  // The middle is the mean of ascender and descender: (19.01 - 4.83) / 2 = 7.09. The requested y
  // of 10 is added before rounding, so glyphs land on whole pixels.
  const BaselineCase cases[] = {
      {Baseline::Top, 29.0f},     // round(19.01 + 10)
      {Baseline::Middle, 17.0f},  // round(7.09 + 10)
      {Baseline::Alphabetic, 10.0f},
      {Baseline::Bottom, 5.0f},  // round(-4.83 + 10)
  };
  for (const BaselineCase& c : cases) {
    settings.text_baseline = c.baseline;
    const auto m = shape(0, 10, context, settings, "Hello", std::nullopt);
    ASSERT_TRUE(m.has_value());
    // The box starts at the requested y and grows to hold the glyphs. With Bottom the glyphs sit
    // at 5 and pull its top up to 5; with Top they sit at 29 and the top stays at 10.
    float bottom = 10.0f;
    for (const ShapedGlyph& g : m->glyphs) {
      EXPECT_EQ(g.y, c.glyph_y);
      bottom = std::max(bottom, g.y + g.height);
    }
    EXPECT_EQ(m->y, std::min(10.0f, c.glyph_y));
    EXPECT_FLOAT_EQ(m->height, bottom - m->y);
  }
}

TEST_F(DejaVu, LetterSpacingStaysOutOfTheKey) {
  TextSettings settings = settings_for({font}, 20.0f);
  const auto plain = shape(0, 0, context, settings, "Hi", std::nullopt);
  settings.letter_spacing = 5.0f;
  const auto spaced = shape(0, 0, context, settings, "Hi", std::nullopt);
  ASSERT_TRUE(plain && spaced);
  // The second call finds the first call's run, although the spacing differs.
  EXPECT_EQ(context.cache_stats().run_hits, 1u);
  // The pen still takes the spacing from the settings of the call.
  EXPECT_FLOAT_EQ(spaced->glyphs[1].x, plain->glyphs[1].x + 5.0f);
  // The width belongs to the shared run, so the spacing is not part of it.
  EXPECT_FLOAT_EQ(spaced->width, plain->width);
}

TEST_F(DejaVu, WidthLimit) {
  const TextSettings settings = settings_for({font}, 20.0f);
  const float hello = width_of(context, settings, "Hello");
  const float space = width_of(context, settings, " ");
  const float world = width_of(context, settings, "world");
  // Makes sure that half a space, used as a limit below, is clearly different from none and from a
  // whole one.
  ASSERT_GT(space, 1.0f);

  {  // The first word and the space fit, the second word does not.
    const auto m = shape(0, 0, context, settings, "Hello world", hello + space + world / 2.0f);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->glyphs.size(), 6u);
    EXPECT_FLOAT_EQ(m->width, hello + space);
    // Byte 6 is the "w", where the next line would start.
    EXPECT_EQ(m->final_byte_index, 6u);
  }
  {  // The space itself does not fit: its glyph stays, its width does not count.
    const auto m = shape(0, 0, context, settings, "Hello world", hello + space / 2.0f);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->glyphs.size(), 6u);
    EXPECT_EQ(m->glyphs.back().codepoint, U' ');
    // The trailing space hangs over the limit, so a line broken there is measured by its visible
    // word.
    EXPECT_FLOAT_EQ(m->width, hello);
    EXPECT_EQ(m->final_byte_index, 6u);
  }
  {  // Everything fits: the limit changes nothing.
    const auto m = shape(0, 0, context, settings, "Hello world", 1000.0f);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->glyphs.size(), 11u);
    EXPECT_EQ(m->final_byte_index, 11u);
  }

  // Here the first word alone is too wide, so it is cut inside and not at a space.
  struct CutCase {
    std::string text;
    float max_width;
    std::size_t kept_bytes;
  };
  const float h = width_of(context, settings, "H");
  const float he = width_of(context, settings, "He");
  // The letter takes one byte and the combining accent two, so one grapheme is 3 bytes.
  const float e_acute = width_of(context, settings, "e\u0301");
  // With the limit equal to the width of "H", that glyph already reaches it; one byte stays only
  // because a line may not be empty.
  const CutCase cuts[] = {
      {"Hello", 1.0f, 1},       // at least one grapheme stays
      {"Hello", he + 0.5f, 2},  // cut before the glyph that reaches the limit
      {"Hello", h, 1},
      {"e\u0301e\u0301e\u0301", e_acute + 1.0f, 3},  // a combining mark stays with its letter
      {"e\u0301e\u0301e\u0301", 0.5f, 3},
  };
  for (const CutCase& c : cuts) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.max_width));
    const auto m = shape(0, 0, context, settings, c.text, c.max_width);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->final_byte_index, c.kept_bytes);
    ASSERT_FALSE(m->glyphs.empty());
    for (const ShapedGlyph& g : m->glyphs) EXPECT_LT(g.byte_index, c.kept_bytes);
    // A cut line must measure the same as its kept text laid out alone, so nothing of the removed
    // part is left in the width.
    EXPECT_FLOAT_EQ(m->width, width_of(context, settings, c.text.substr(0, c.kept_bytes)));
  }
}

TEST(TextContextImpl, VariationsReachTheShapedGlyphs) {
  TextContextImpl context;
  const FontId id = add(context, PLENVAS_TEST_FONTS "/variable.ttf");
  TextSettings settings = settings_for({id}, 100.0f);
  const auto light = shape(0, 0, context, settings, "A", std::nullopt);
  settings.set_font_weight(900);
  const auto heavy = shape(0, 0, context, settings, "A", std::nullopt);
  ASSERT_TRUE(light && heavy);
  ASSERT_EQ(light->glyphs.size(), 1u);
  ASSERT_EQ(heavy->glyphs.size(), 1u);
  EXPECT_FLOAT_EQ(light->glyphs[0].width, 40.0f);
  EXPECT_FLOAT_EQ(heavy->glyphs[0].width, 60.0f);
  // The weight is part of the key, so the heavy call cannot be given the light run.
  EXPECT_EQ(context.cache_stats().run_misses, 2u);

  // Normalized coordinates have 14 fraction bits: 16384 is 1.0, the top of the first axis, and 0
  // leaves the second at its default.
  EXPECT_EQ(normalize_variations(context, id, settings.font_variations), (NormalizedCoords{16384, 0}));
  EXPECT_TRUE(normalize_variations(context, id, FontVariations{}).empty());
  // An unknown font gives an empty list here and not an error.
  EXPECT_TRUE(normalize_variations(context, FontId{5, 0}, settings.font_variations).empty());
}

TEST(TextContextImpl, FontWithoutOutlinesStillShapes) {
  TextContextImpl context;
  const FontId id = add(context, PLENVAS_TEST_FONTS "/empty_cff.otf");
  const auto m = shape(0, 0, context, settings_for({id}, 10.0f), "AB", std::nullopt);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->glyphs.size(), 2u);
  EXPECT_EQ(m->glyphs[0].glyph_id, 2);
  EXPECT_EQ(m->glyphs[1].glyph_id, 3);
  EXPECT_FLOAT_EQ(m->glyphs[0].advance_x, 6.0f);
  EXPECT_FLOAT_EQ(m->glyphs[1].advance_x, 5.0f);
  EXPECT_EQ(m->glyphs[0].width, 0.0f);
  EXPECT_EQ(m->glyphs[0].height, 0.0f);
  EXPECT_FLOAT_EQ(m->width, 11.0f);
}

TEST_F(DejaVu, RunCacheThatHoldsNothing) {
  // With no room for even one run, shape() reports an error instead of returning glyphs.
  context.resize_shaping_run_cache(0);
  const auto m = shape(0, 0, context, settings_for({font}, 12.0f), "Go", std::nullopt);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().kind(), ErrorKind::Unspecified);
  // The same context works again as soon as one run fits, so the failure leaves nothing behind.
  context.resize_shaping_run_cache(1);
  EXPECT_TRUE(shape(0, 0, context, settings_for({font}, 12.0f), "Go", std::nullopt).has_value());
}

TEST(TextContext, SharedHandle) {
  TextContext context;
  const auto id = context.add_font_mem(read_bytes(PLENVAS_TEST_FONTS "/variable.ttf"));
  ASSERT_TRUE(id.has_value());
  const TextSettings settings = settings_for({*id}, 16.0f);
  const auto metrics = context.measure_font(settings);
  ASSERT_TRUE(metrics.has_value());
  EXPECT_FLOAT_EQ(metrics->descender, -3.2f);
  // Measuring looks at the first entry of font_ids alone: the valid id in second place does not
  // help.
  EXPECT_EQ(context.measure_font(settings_for({std::nullopt, *id}, 16)).error().kind(), ErrorKind::FontNotFound);
  // The slot is in use, but version 3 does not match the stored version 0.
  EXPECT_EQ(context.measure_font(settings_for({FontId{1, 3}}, 16)).error().kind(), ErrorKind::FontNotFound);

  const auto axes = context.font_variation_axes(*id);
  ASSERT_TRUE(axes.has_value());
  EXPECT_EQ(axes->size(), 2u);
  EXPECT_EQ(context.font_variation_axes(FontId{4, 0}).error().kind(), ErrorKind::FontNotFound);

  context.resize_shaping_run_cache(1);
  {
    // The block ends this exclusive borrow before the shared ones below begin; the death test
    // after this one shows what an overlap does.
    const auto impl = context.borrow_mut();
    ASSERT_TRUE(shape(0, 0, *impl, settings, "A", std::nullopt).has_value());
    ASSERT_TRUE(shape(0, 0, *impl, settings, "B", std::nullopt).has_value());
    // With room for one run, storing "B" pushes "A" out.
    EXPECT_EQ(impl->shaping_run_cache_size(), 1u);
  }
  {  // Shared borrows may overlap.
    const auto a = context.borrow();
    const auto b = context.borrow();
    EXPECT_EQ(a->font_count(), b->font_count());
  }
}

TEST(TextContextDeathTest, NestedBorrowStops) {
  TextContext context;
  // The statement runs in a child process, so its abort does not end the test program; the message
  // is matched against what the child writes to stderr.
  EXPECT_DEATH(
      {
        const auto outer = context.borrow_mut();
        const auto inner = context.borrow();
      },
      "already borrowed");
}

}  // namespace
}  // namespace plenvas
