/*
 * Checks the wire form of optionals, lists, enumerations, variants and records against literal
 * hex. Good values go through a helper that encodes, compares, decodes and then tries each
 * truncated input, while bad bytes go through a second helper that also pins how far the reader
 * moved before giving up. The sample types describe themselves to the codecs through free
 * functions declared beside them, which is how a record, an enumeration and a variant can nest in
 * one another.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "hex.hpp"
#include "wirepack/wirepack.hpp"

namespace containers_test {

// A small record, enumeration and variant of the same shapes the protocol uses.
enum class Colour : std::uint8_t { Red, Green };
// This count bounds the accepted discriminants: with 2, index 1 decodes and index 2 is refused. It
// has to grow whenever an enumerator is added.
constexpr std::uint64_t wire_variant_count(Colour) { return 2; }

struct Point {
  std::uint8_t id = 0;
  std::string label;
  std::vector<float> weights;
  bool operator==(const Point&) const = default;
};

// R binds to both Point and const Point, so one field list serves reading and writing and the two
// orders cannot drift apart.
template <class R, class Visit>
requires std::same_as<std::remove_const_t<R>, Point> wirepack::Status wire_fields(R& point, Visit&& visit) {
  // The order here is the wire order. When reading, the label may declare up to 4 bytes and the
  // weights up to 2 elements.
  return visit(point.id, wirepack::at_most(point.label, 4), wirepack::at_most(point.weights, 2));
}

struct Empty {
  bool operator==(const Empty&) const = default;
};

// A record without fields visits nothing, so inside Shape it takes up only the eight-byte index.
template <class R, class Visit>
requires std::same_as<std::remove_const_t<R>, Empty> wirepack::Status wire_fields(R&, Visit&& visit) { return visit(); }

using Shape = std::variant<Empty, Point, Colour>;

}  // namespace containers_test

namespace {

using namespace containers_test;
using wirepack::ErrorKind;
using wirepack::Reader;
using wirepack::Writer;
using wirepack_test::hex;
using wirepack_test::to_hex;

// Returns void because the ASSERT macros leave the function with a bare return; the trace ties a
// failure to the bytes being tested.
template <class T>
void expect_round_trip(const T& value, std::string_view bytes) {
  SCOPED_TRACE(bytes);
  Writer writer;
  ASSERT_TRUE(wirepack::to_stream(value, writer));
  // The expected text is parsed and printed again so that spacing differences do not matter.
  EXPECT_EQ(to_hex(writer), to_hex(hex(bytes)));
  auto input = hex(bytes);
  Reader reader(input);
  auto decoded = wirepack::from_stream<T>(reader);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, value);
  EXPECT_EQ(reader.remaining(), 0u);
  // Cutting the input at each length shows that no prefix decodes as a complete value and that
  // running out is never reported as invalid data.
  for (std::size_t length = 0; length < input.size(); ++length) {
    Reader short_reader(std::span<const std::uint8_t>(input).first(length));
    auto failed = wirepack::from_stream<T>(short_reader);
    ASSERT_FALSE(failed.has_value()) << "length " << length;
    EXPECT_EQ(failed.error().kind, ErrorKind::UnexpectedEnd) << "length " << length;
  }
}

// Returns the error so that callers can check it further, which rules out ASSERT here. An
// unexpected success is recorded and yields a default Error instead of reading an error that is
// not there.
template <class T>
wirepack::Error expect_failure(std::string_view bytes, std::size_t expected_remaining) {
  auto input = hex(bytes);
  Reader reader(input);
  auto decoded = wirepack::from_stream<T>(reader);
  EXPECT_FALSE(decoded.has_value()) << bytes;
  EXPECT_EQ(reader.remaining(), expected_remaining) << bytes;
  return decoded ? wirepack::Error{} : decoded.error();
}

TEST(Optional, IsATagByteThenTheValue) {
  expect_round_trip(std::optional<float>{}, "00");
  expect_round_trip(std::optional<float>{1.0f}, "01 00 00 80 3F");
  expect_round_trip(std::optional<std::uint16_t>{0x1234}, "01 34 12");
  for (const char* bytes : {"02 00 00 80 3F", "FF"}) {
    // Only the tag is consumed: five bytes leave four, and a lone FF leaves none.
    auto error = expect_failure<std::optional<float>>(bytes, hex(bytes).size() - 1);
    EXPECT_EQ(error, wirepack::invalid_data("Invalid byte representation"));
  }
}

TEST(List, IsCountThenElements) {
  expect_round_trip(std::vector<float>{}, "00 00 00 00");
  expect_round_trip(std::vector<float>{1.0f, 2.0f}, "02 00 00 00 00 00 80 3F 00 00 00 40");
  expect_round_trip(std::vector<std::string>{"a", ""}, "02 00 00 00 01 00 00 00 61 00 00 00 00");
}

TEST(List, FailsWholeOnAMissingOrBadElement) {
  // Two floats are declared and one is present; the failed read of the second leaves nothing in
  // the input.
  auto missing = expect_failure<std::vector<float>>("02 00 00 00 00 00 80 3F", 0);
  EXPECT_EQ(missing.kind, ErrorKind::UnexpectedEnd);
  // A count of four billion over eight bytes: fails at the end of the input without
  // reserving room for the count (a reservation that size would abort under the sanitizers).
  auto huge = expect_failure<std::vector<std::uint64_t>>("FF FF FF FF 01 00 00 00 00 00 00 00", 0);
  EXPECT_EQ(huge.kind, ErrorKind::UnexpectedEnd);
  // The first element is valid, 02 is refused, and the last byte stays unread, hence 1 remaining.
  auto bad = expect_failure<std::vector<bool>>("03 00 00 00 01 02 01", 1);
  EXPECT_EQ(bad.message, "Invalid byte representation");
}

TEST(Enumeration, IsAnEightByteIndexThenTheFields) {
  expect_round_trip(Colour::Green, "01 00 00 00 00 00 00 00");
  expect_round_trip(Shape{Empty{}}, "00 00 00 00 00 00 00 00");
  // The first eight bytes pick alternative 2, Colour, and the next eight are the index of Red
  // within it.
  expect_round_trip(Shape{Colour::Red}, "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  expect_round_trip(Shape{Point{7, "ab", {1.0f}}},
                    "01 00 00 00 00 00 00 00 07 02 00 00 00 61 62 01 00 00 00 00 00 80 3F");

  struct Case {
    const char* bytes;
    std::uint64_t index;
  };
  // The middle case sets only the most significant byte, so a decoder that looked at the low four
  // bytes alone would see 0 and accept it as Red.
  for (const Case& c : {Case{"02 00 00 00 00 00 00 00", 2}, Case{"00 00 00 00 00 00 00 01", 1ull << 56},
                        Case{"FF FF FF FF FF FF FF FF", 18446744073709551615ull}}) {
    auto error = expect_failure<Colour>(c.bytes, 0);
    EXPECT_EQ(error.kind, ErrorKind::InvalidData);
    EXPECT_EQ(error.message, fmt::format("Invalid enum discriminant: {}", c.index));
  }
  EXPECT_EQ(expect_failure<Shape>("03 00 00 00 00 00 00 00", 0).message, "Invalid enum discriminant: 3");
  // The outer index 2 is valid, so the 5 comes from the nested Colour and its error passes through
  // unchanged.
  EXPECT_EQ(expect_failure<Shape>("02 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00", 0).message,
            "Invalid enum discriminant: 5");
}

TEST(Record, ReadsFieldsInOrderAndStopsAtTheFirstFailure) {
  expect_round_trip(Point{1, "", {}}, "01 00 00 00 00 00 00 00 00");
  expect_round_trip(Point{1, "abcd", {1.0f, 2.0f}}, "01 04 00 00 00 61 62 63 64 02 00 00 00 00 00 80 3F 00 00 00 40");

  // Limits act on the declared size, before the elements: the trailing bytes stay unread.
  auto long_label = expect_failure<Point>("01 05 00 00 00 61 62 63 64 65", 5);
  EXPECT_EQ(long_label, wirepack::invalid_data("text of 5 bytes exceeds 4"));
  auto long_list = expect_failure<Point>("01 00 00 00 00 03 00 00 00", 0);
  EXPECT_EQ(long_list, wirepack::invalid_data("list of 3 elements exceeds 2"));

  // Writers do not apply the limits: a writer holds what it is given.
  Writer writer;
  ASSERT_TRUE(wirepack::to_stream(Point{1, "abcde", {}}, writer));
  EXPECT_EQ(to_hex(writer), "01 05 00 00 00 61 62 63 64 65 00 00 00 00");
}

}  // namespace
