/*
 * Covers strings on the wire: a four-byte length, then that many bytes of UTF-8. The cases fix the
 * order in which decoding judges its input, with the limit on the declared length first, then the
 * presence of the bytes, then their validity. Cursor positions are checked along with the errors,
 * because each stage stops at a different point.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hex.hpp"
#include "wirepack/wirepack.hpp"

namespace {

using wirepack::ErrorKind;
using wirepack::PortableSettings;
using wirepack::Reader;
using wirepack::Writer;
using wirepack_test::hex;
using wirepack_test::to_hex;

// The remaining count is stored on success and failure alike, so callers can check the cursor in
// either case.
wirepack::Result<std::string> read_text(const std::vector<std::uint8_t>& bytes, std::size_t* remaining = nullptr) {
  Reader reader(bytes);
  auto text = wirepack::from_stream<std::string>(reader);
  if (remaining) *remaining = reader.remaining();
  return text;
}

TEST(Text, IsByteLengthThenBytes) {
  struct Case {
    std::string text;
    const char* bytes;
  };
  const Case cases[] = {
      {"abc", "03 00 00 00 61 62 63"},
      {"", "00 00 00 00"},
      {"\xC3\xA9t\xC3\xA9", "05 00 00 00 C3 A9 74 C3 A9"},  // the length counts bytes, not characters
      {"\xF0\x9F\x8F\x81", "04 00 00 00 F0 9F 8F 81"},
  };
  for (const Case& c : cases) {
    Writer writer;
    ASSERT_TRUE(wirepack::to_stream(c.text, writer));
    EXPECT_EQ(to_hex(writer), to_hex(hex(c.bytes)));

    auto bytes = hex(c.bytes);
    // If decoding looked beyond the declared length, this byte would make a valid text fail.
    bytes.push_back(0xFF);  // not UTF-8, and not part of the text
    std::size_t remaining = 0;
    auto text = read_text(bytes, &remaining);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, c.text);
    EXPECT_EQ(remaining, 1u);
  }
}

TEST(Text, ShortInputIsUnexpectedEndBeforeAnyUtf8Check) {
  // The second input holds four bytes that are never valid UTF-8, yet the missing fifth byte
  // decides the error. The last two inputs end before the length is complete.
  for (const char* bytes : {"05 00 00 00 61 62 63 64", "05 00 00 00 FF FF FF FF", "05 00 00", ""}) {
    // Starts at a value that no case expects, so the check for 0 cannot pass unless the helper
    // stored a result.
    std::size_t remaining = 99;
    auto text = read_text(hex(bytes), &remaining);
    ASSERT_FALSE(text.has_value()) << bytes;
    EXPECT_EQ(text.error().kind, ErrorKind::UnexpectedEnd) << bytes;
    EXPECT_EQ(text.error().message, "failed to fill whole buffer");
    EXPECT_EQ(remaining, 0u);
  }
}

TEST(Text, RefusesIllFormedUtf8AndNamesTheByte) {
  struct Case {
    const char* text_bytes;  // the text's bytes, without the length
    // Offset within the text, not counting the length, of the first byte of the bad sequence. In
    // C3 A9 F0 9F 8F the first two bytes form a whole character, so the position is 2.
    std::size_t position;
  };
  const Case cases[] = {
      {"80", 0},              // lone continuation byte
      {"61 C0 80", 1},        // overlong NUL
      {"C1 BF", 0},           // overlong two-byte form
      {"E0 80 80", 0},        // overlong three-byte form
      {"E0 9F BF", 0},        // overlong U+07FF
      {"F0 80 80 80", 0},     // overlong four-byte form
      {"F0 8F BF BF", 0},     // overlong U+FFFF
      {"61 62 ED A0 80", 2},  // high surrogate U+D800
      {"ED BF BF", 0},        // low surrogate U+DFFF
      {"F4 90 80 80", 0},     // above U+10FFFF
      {"F5 80 80 80", 0},     // lead byte that never occurs
      {"FF", 0},
      {"E2 28 A1", 0},  // bad continuation
      {"61 E2 82", 1},  // sequence cut off by the end of the text
      {"C3 A9 F0 9F 8F", 2},
  };
  for (const Case& c : cases) {
    auto text_bytes = hex(c.text_bytes);
    // The length fits in the low byte because the longest case has five bytes; the other three
    // bytes are zero.
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(text_bytes.size()), 0, 0, 0};
    bytes.insert(bytes.end(), text_bytes.begin(), text_bytes.end());
    // A valid byte after the text: a sequence cut off by the declared length must fail there
    // instead of reading on into this byte.
    bytes.push_back(0x61);
    std::size_t remaining = 99;
    auto text = read_text(bytes, &remaining);
    ASSERT_FALSE(text.has_value()) << c.text_bytes;
    EXPECT_EQ(text.error().kind, ErrorKind::InvalidData) << c.text_bytes;
    EXPECT_EQ(text.error().message, fmt::format("invalid UTF-8 sequence at byte {}", c.position)) << c.text_bytes;
    // The whole text is consumed before it is checked, so the cursor does not depend on where the
    // bad sequence lies.
    EXPECT_EQ(remaining, 1u) << "the cursor stays just past the text";
  }
}

TEST(Text, AcceptsTheEdgesOfTheValidRanges) {
  // These sit on the borders of the refused ranges: C2 80 is the first two-byte character, ED 9F
  // BF and EE 80 80 lie on either side of the surrogates, and F4 8F BF BF is the last code point,
  // U+10FFFF.
  for (const char* text_bytes :
       {"00", "7F", "C2 80", "DF BF", "E0 A0 80", "ED 9F BF", "EE 80 80", "EF BF BF", "F0 90 80 80", "F4 8F BF BF"}) {
    auto bytes = hex(text_bytes);
    EXPECT_EQ(wirepack::utf8_error_position({reinterpret_cast<const char*>(bytes.data()), bytes.size()}), std::nullopt)
        << text_bytes;
  }
}

TEST(Text, LimitIsCheckedOnTheDeclaredLengthFirst) {
  // Declares 4 bytes with none present: the limit answers before the missing bytes do.
  auto bytes = hex("04 00 00 00");
  Reader reader(bytes);
  // The limit is passed directly here, without a record field around the text.
  auto text = wirepack::text_from_stream<PortableSettings>(reader, 3);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(text.error().message, "text of 4 bytes exceeds 3");

  // The limit is inclusive: three bytes pass a limit of 3.
  auto at_limit = hex("03 00 00 00 61 62 63");
  Reader exact(at_limit);
  auto accepted = wirepack::text_from_stream<PortableSettings>(exact, 3);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(*accepted, "abc");
}

}  // namespace
