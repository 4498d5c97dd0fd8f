/*
 * Pins the exact bytes of integers, floats, booleans and fixed arrays. One helper drives nearly
 * all cases: it encodes, compares with the expected hex, decodes with extra bytes behind the
 * value, and then decodes each truncated input. Booleans get a separate loop for refused bytes,
 * since those fail as invalid data rather than as a short read.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "hex.hpp"
#include "wirepack/wirepack.hpp"

namespace {

using wirepack::ErrorKind;
using wirepack::Reader;
using wirepack::Writer;
using wirepack_test::hex;
using wirepack_test::to_hex;

template <class T>
std::vector<std::uint8_t> encode(const T& value) {
  Writer writer;
  // EXPECT is used because ASSERT cannot appear in a function that returns a value.
  EXPECT_TRUE(wirepack::to_stream(value, writer).has_value());
  return writer;
}

// Encodes to exactly `bytes`; reads back the same value and stops right after it; every
// shorter input fails as unexpected end with the cursor at the end.
template <class T>
void expect_form(const T& value, std::string_view bytes) {
  SCOPED_TRACE(bytes);
  const auto expected = hex(bytes);
  EXPECT_EQ(to_hex(encode(value)), to_hex(expected));

  auto with_trailer = expected;
  // The two extra bytes must remain unread, which shows that decoding stops at the end of the
  // value.
  with_trailer.insert(with_trailer.end(), {0xEE, 0xFF});
  Reader reader(with_trailer);
  auto decoded = wirepack::from_stream<T>(reader);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  if constexpr (std::same_as<T, float>) {
    // Bits are compared because NaN never equals itself and -0.0f equals 0.0f, so == would reject
    // a correct NaN and miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*decoded), std::bit_cast<std::uint32_t>(value));
  } else {
    EXPECT_EQ(*decoded, value);
  }
  EXPECT_EQ(reader.remaining(), 2u);

  for (std::size_t length = 0; length < expected.size(); ++length) {
    Reader short_reader(std::span<const std::uint8_t>(expected).first(length));
    auto failed = wirepack::from_stream<T>(short_reader);
    ASSERT_FALSE(failed.has_value()) << "length " << length;
    EXPECT_EQ(failed.error().kind, ErrorKind::UnexpectedEnd);
    EXPECT_EQ(failed.error().message, "failed to fill whole buffer");
    // A failed read uses up what was left, even when only some of the bytes were there.
    EXPECT_EQ(short_reader.remaining(), 0u);
  }
}

TEST(Numbers, AreLittleEndianAndUnpadded) {
  expect_form<std::uint8_t>(0xAB, "AB");
  expect_form<std::uint16_t>(0x1234, "34 12");
  expect_form<std::uint32_t>(0x12345678, "78 56 34 12");
  expect_form<std::uint32_t>(0xFFFFFFFF, "FF FF FF FF");
  expect_form<std::uint64_t>(0x0102030405060708, "08 07 06 05 04 03 02 01");
  // A size takes eight bytes on the wire, like a 64-bit integer.
  expect_form<std::size_t>(11, "0B 00 00 00 00 00 00 00");
  expect_form<std::int16_t>(-2, "FE FF");
  // The lowest value is 0x8000 in two's complement, so its low byte 00 comes first.
  expect_form<std::int16_t>(-32768, "00 80");
  expect_form<std::int16_t>(8000, "40 1F");
}

TEST(Numbers, FloatsKeepTheirBitPattern) {
  expect_form(1.0f, "00 00 80 3F");
  expect_form(-0.0f, "00 00 00 80");
  expect_form(std::numeric_limits<float>::infinity(), "00 00 80 7F");
  expect_form(std::numeric_limits<float>::denorm_min(), "01 00 00 00");
  expect_form(std::bit_cast<float>(std::uint32_t{0x7FC01234}), "34 12 C0 7F");  // quiet NaN with payload
  expect_form(std::bit_cast<float>(std::uint32_t{0xFF800001}), "01 00 80 FF");  // signalling NaN, sign set
}

TEST(Bool, IsStrictlyZeroOrOne) {
  expect_form(false, "00");
  expect_form(true, "01");
  for (std::uint8_t byte : {0x02, 0x80, 0xFF}) {
    // The second byte would be a valid boolean, so leaving it unread shows that decoding does not
    // skip ahead.
    const std::uint8_t bytes[] = {byte, 0x01};
    Reader reader(bytes);
    auto value = wirepack::from_stream<bool>(reader);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(value.error().message, "Invalid byte representation");
    EXPECT_EQ(reader.remaining(), 1u) << "the cursor stays just past the bad byte";
  }
}

TEST(Arrays, AreTheirElementsWithoutALength) {
  // Eight bytes for two floats: the element count is part of the type, so none is written.
  expect_form(std::array<float, 2>{1.0f, 2.0f}, "00 00 80 3F 00 00 00 40");
  expect_form(std::array<std::int16_t, 2>{8000, -32768}, "40 1F 00 80");
}

}  // namespace
