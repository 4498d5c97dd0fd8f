/*
 * Checks UTF-8 validation, decoding, encoding, iteration and the character helpers built around
 * them. Broken input is not an error for the lossy functions: each broken piece turns into one
 * U+FFFD. The tests run the same bytes through several functions and compare the results, so
 * validating, decoding, repairing and encoding have to agree with each other.
 */
#include "basis/utf8.hpp"

#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(Utf8, ValidSequencesAtTheEdgesOfEachLength) {
  struct Case {
    std::string_view bytes;
    std::u32string scalars;
  };
  // The rows take the lowest and highest scalar of each length and both sides of the surrogate
  // gap, U+D7FF and U+E000. The row with a NUL passes its length, since a bare pointer would end
  // at the NUL.
  const Case cases[] = {
      {""sv, U""},
      {"a\0b"sv, std::u32string(U"a\0b", 3)},
      {"\x7F"sv, U"\x7F"},
      {"\xC2\x80"sv, U"\x80"},
      {"\xDF\xBF"sv, U"\x7FF"},
      {"\xE0\xA0\x80"sv, U"\x800"},
      {"\xED\x9F\xBF"sv, U"\xD7FF"},
      {"\xEE\x80\x80"sv, U"\xE000"},
      {"\xEF\xBF\xBF"sv, U"\xFFFF"},
      {"\xF0\x90\x80\x80"sv, U"\x10000"},
      {"\xF4\x8F\xBF\xBF"sv, U"\x10FFFF"},
      {"gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC \xF0\x9F\x98\x80"sv, U"gr\u00FC\u00DF dich \u20AC \U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(basis::is_valid_utf8(c.bytes)) << c.bytes;
    EXPECT_EQ(basis::decode_utf8_lossy(c.bytes), c.scalars) << c.bytes;
    EXPECT_EQ(basis::to_utf8_lossy(c.bytes), c.bytes);
    std::string encoded;
    for (char32_t s : c.scalars) {
      basis::append_utf8(encoded, s);
    }
    // Each scalar has just one valid encoding, so encoding the decoded scalars must give the input
    // back.
    EXPECT_EQ(encoded, c.bytes);
  }
}

// Each maximal subpart of an ill-formed sequence becomes exactly one U+FFFD.
TEST(Utf8, IllFormedSequencesByMaximalSubpart) {
  struct Case {
    std::string_view bytes;
    std::u32string scalars;
  };
  // After E0 only A0 to BF may follow, so in E0 80 AF each byte is a piece of its own, whereas E2
  // 82 is a proper beginning and counts as one. In the last row F1 80 80, E1 80 and C2 give one
  // U+FFFD each before the 62.
  const Case cases[] = {
      {"\x80"sv, U"\uFFFD"},
      {"\xBF\x80"sv, U"\uFFFD\uFFFD"},
      {"\xC0\xAF"sv, U"\uFFFD\uFFFD"},  // overlong: C0 starts nothing
      {"\xC1\xBF"sv, U"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte
      {"\xED\xA0\x80"sv, U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF0\x80\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong four-byte
      {"\xF4\x90\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80"sv, U"\uFFFD\uFFFD"},
      {"\xFF"sv, U"\uFFFD"},
      {"\xC2"sv, U"\uFFFD"},  // truncated at the end
      {"\xE2\x82"sv, U"\uFFFD"},
      {"\xF0\x9F\x98"sv, U"\uFFFD"},
      {"\xE2\x82"
       "A"sv,
       U"\uFFFD"
       "A"},  // truncated before a letter
      {"\xF0\x9F\x98\xC3\xA9"sv, U"\uFFFD\u00E9"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"sv,
       U"\x61\uFFFD\uFFFD\uFFFD\x62\uFFFD\x63\uFFFD\uFFFD\x64"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(basis::is_valid_utf8(c.bytes)) << testing::PrintToString(c.bytes);
    EXPECT_EQ(basis::decode_utf8_lossy(c.bytes), c.scalars) << testing::PrintToString(c.bytes);
    std::string encoded;
    for (char32_t s : c.scalars) {
      basis::append_utf8(encoded, s);
    }
    // Repairing the bytes must equal decoding and encoding again, and its result must be valid.
    EXPECT_EQ(basis::to_utf8_lossy(c.bytes), encoded) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(basis::is_valid_utf8(encoded));
  }
}

TEST(Utf8, AppendReplacesValuesThatAreNoScalars) {
  std::string out;
  // A surrogate and a value above 0x10FFFF each come out as the three bytes of U+FFFD.
  basis::append_utf8(out, 0xD800);
  basis::append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A forward range can be walked more than once, and copies of its iterators stay usable.
static_assert(std::ranges::forward_range<basis::Utf8Scalars>);

TEST(Utf8, IterationGivesScalarsWithOffsets) {
  // Starts at byte 0 with a, at 1 with a two-byte scalar, at 3 with a cut-off sequence of two
  // bytes and at 5 with a four-byte scalar.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xF0\x9F\x98\x80"sv;
  std::vector<char32_t> scalars;
  std::vector<std::size_t> offsets;
  std::vector<bool> valid;
  const basis::Utf8Scalars range(text);
  for (auto it = range.begin(); it != range.end(); ++it) {
    scalars.push_back(*it);
    offsets.push_back(it.offset());
    // U+FFFD is itself a legal scalar, so the value alone does not show that the bytes were
    // broken.
    valid.push_back(it.valid());
  }
  EXPECT_EQ(scalars, (std::vector<char32_t>{U'a', 0xE9, 0xFFFD, 0x1F600}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 5}));
  EXPECT_EQ(valid, (std::vector<bool>{true, true, false, true}));
  std::u32string collected;
  for (char32_t c : basis::Utf8Scalars(text)) {
    collected.push_back(c);
  }
  EXPECT_EQ(collected, basis::decode_utf8_lossy(text));
}

TEST(Utf8, WhiteSpaceIsExactlyTheTwentyFiveCodePoints) {
  const std::vector<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                          0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                          0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  std::vector<char32_t> found;
  // Goes through every value up to 0x10FFFF, surrogates included, so an extra match anywhere fails
  // too. The matches come in rising order, which the expected list must follow.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (basis::is_white_space(c)) {
      found.push_back(c);
    }
  }
  EXPECT_EQ(found, expected);
}

TEST(Utf8, TrimWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // Trimming has to recognise multi-byte white space from the back as well as from the front.
  // U+001F in the last row is a control character but no white space, so it stays; its literal is
  // split because a is a hex digit.
  const Case cases[] = {
      {""sv, ""sv},
      {" \t\r\n"sv, ""sv},
      {"  a b  "sv, "a b"sv},
      {"\xE3\x80\x80x\xC2\xA0"sv, "x"sv},                  // U+3000 and U+00A0
      {"\xE2\x80\xAFx y\xC2\x85\xE2\x80\xA8"sv, "x y"sv},  // U+202F, U+0085, U+2028
      {"\xE2\x80\x8Bx"sv, "\xE2\x80\x8Bx"sv},              // U+200B is no white space
      {" \xC2 "sv, "\xC2"sv},                              // a broken byte stops the trimming
      {"\x1F"
       "a"sv,
       "\x1F"
       "a"sv},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basis::trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

TEST(Utf8, ControlCharacters) {
  for (char32_t c = 0; c < 0x200; ++c) {
    // Control characters are 0 to 0x1F and 0x7F to 0x9F; 0xA0 is the first value after them.
    EXPECT_EQ(basis::is_control(c), c < 0x20 || (c >= 0x7F && c < 0xA0)) << static_cast<unsigned>(c);
  }
  // Tab and newline go too. C2 9F is U+009F and is removed, while C2 A0 is U+00A0 and stays, so
  // the decision needs the whole scalar and not its first byte.
  EXPECT_EQ(basis::remove_control_characters("\tna\x7Fme\xC2\x9F\xC2\xA0!\n"sv), "name\xC2\xA0!");
  // A broken byte is not dropped as a control character but replaced by U+FFFD.
  EXPECT_EQ(basis::remove_control_characters("a\xFF"
                                             "b"sv),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
