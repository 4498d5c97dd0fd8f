/*
 * Fixes the text that basis::shortest_text gives for floats and doubles: plain decimal digits with
 * no exponent, as few as still identify the value in its own type. Tables pin single values, and
 * non-finite values have fixed words. The last test sends the text back through parse_float and
 * compares bits, so a change in either the writer or the reader can break it.
 */
#include "basis/float_text.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "basis/parse.hpp"

namespace {

TEST(ShortestText, FloatTable) {
  // Nine steps of 0.1 as a single-precision product, and as nine additions, which drift further.
  const float nine_steps = 9.0f * 0.1f;
  // Each addition rounds again. The product is one float above 0.9f, the sum two above, so
  // neighbouring floats must get different texts.
  float nine_additions = 0.0f;
  for (int i = 0; i < 9; ++i) {
    nine_additions += 0.1f;
  }
  struct Case {
    float value;
    const char* text;
  };
  // 1e-45f is stored as about 1.4e-45, yet one digit is enough because no other float is nearer to
  // 1e-45.
  const Case cases[] = {
      {1e20f, "100000000000000000000"},
      {0.9f, "0.9"},
      {nine_steps, "0.90000004"},
      {nine_additions, "0.9000001"},
      {1.0f, "1"},
      {1.5e-7f, "0.00000015"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {123.456f, "123.456"},
      {1234567.0f, "1234567"},
      {16777216.0f, "16777216"},
      {3.4028235e38f, "340282350000000000000000000000000000000"},
      {1e-45f, "0.000000000000000000000000000000000000000000001"},
      {-1.17549435e-38f, "-0.000000000000000000000000000000000000011754944"},
      {100.0f, "100"},
      {0.01f, "0.01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basis::shortest_text(c.value), c.text);
  }
}

TEST(ShortestText, DoubleUsesItsOwnShortestDigits) {
  EXPECT_EQ(basis::shortest_text(0.1), "0.1");
  EXPECT_EQ(basis::shortest_text(0.1 + 0.2), "0.30000000000000004");
  // Widening 0.9f is exact, but doubles lie much closer together, so 16 digits are needed where
  // the float needs one.
  EXPECT_EQ(basis::shortest_text(static_cast<double>(0.9f)), "0.8999999761581421");
  EXPECT_EQ(basis::shortest_text(1e21), "1000000000000000000000");
  EXPECT_EQ(basis::shortest_text(-0.0), "-0");
  EXPECT_EQ(basis::shortest_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(basis::shortest_text(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

TEST(ShortestText, NonFiniteValuesGiveFixedWords) {
  EXPECT_EQ(basis::shortest_text(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(basis::shortest_text(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(basis::shortest_text(-std::numeric_limits<double>::infinity()), "-inf");
}

// Every float of a sweep over all exponents reads back bit for bit.
TEST(ShortestText, RoundTripsThroughParse) {
  // The sweep stops below 0x7F800000, the pattern of infinity, because parse_float refuses "inf".
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 0x00012345u) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      const float value = std::bit_cast<float>(bits | sign);
      const std::string text = basis::shortest_text(value);
      ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
      const auto back = basis::parse_float(text);
      ASSERT_TRUE(back.has_value()) << text;
      // Bits are compared because -0 and 0 are equal as floats.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), bits | sign) << text;
    }
  }
}

}  // namespace
