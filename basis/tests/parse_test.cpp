/*
 * Checks the parsers for float, double and integer tokens. The whole token has to be a number:
 * spaces, trailing characters, hex and words such as "inf" give nullopt, while one leading plus is
 * allowed. A value outside the type's range also gives nullopt, unless Overflow::Infinite asks the
 * float parsers for a signed infinity or a signed zero instead.
 */
#include "basis/parse.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using basis::Overflow;

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(ParseFloat, AcceptedTokens) {
  struct Case {
    std::string_view text;
    float value;
  };
  // The last rows test rounding at the limits. 3.40282356e38 is above the largest float but still
  // rounds down to it, and 8e-46 is more than half the smallest float, about 1.4e-45, so it rounds
  // up to it. "0e99999" is zero whatever its exponent, so it is not out of range.
  const Case cases[] = {
      {"1", 1.0f},
      {"+1", 1.0f},
      {"-1", -1.0f},
      {"0.9", 0.9f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-.25", -0.25f},
      {"1e3", 1000.0f},
      {"1E3", 1000.0f},
      {"2.5e-1", 0.25f},
      {"+1e+2", 100.0f},
      {"007", 7.0f},
      {"1e-40", 1e-40f},
      {"0e99999", 0.0f},
      {"3.4028235e38", 3.4028235e38f},
      {"3.40282356e38", 3.4028235e38f},
      {"8e-46", 1e-45f},
  };
  for (const Case& c : cases) {
    const std::optional<float> parsed = basis::parse_float(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*parsed), std::bit_cast<std::uint32_t>(c.value)) << c.text;
  }
  // The sign needs its own check because -0 == 0 holds.
  EXPECT_TRUE(std::signbit(*basis::parse_float("-0")));
  EXPECT_FALSE(std::signbit(*basis::parse_float("+0")));
}

TEST(ParseFloat, RefusedTokens) {
  // A valid start does not save a token: "1e" is refused, not read as 1. The last entry is a
  // no-break space before a 1, split in two literals because the 1 would otherwise be read as part
  // of the hex escape.
  const std::string_view refused[] = {
      "",
      "+",
      "-",
      ".",
      "1e",
      "1e+",
      "e5",
      "nan(1)",
      "nan",
      "NaN",
      "-nan",
      "inf",
      "+inf",
      "-Infinity",
      "infinity",
      " 1",
      "1 ",
      "1\n",
      "\t1",
      "+-1",
      "++1",
      "-+1",
      "--1",
      "0x10",
      "0x1p3",
      "1,5",
      "1.2.3",
      "1e5x",
      "1f",
      "\xC2\xA0"
      "1",
  };
  for (const std::string_view text : refused) {
    EXPECT_EQ(basis::parse_float(text), std::nullopt) << '"' << text << '"';
    EXPECT_EQ(basis::parse_double(text), std::nullopt) << '"' << text << '"';
    // The flag changes only how range errors are treated, not which tokens are accepted; "inf"
    // stays refused.
    EXPECT_EQ(basis::parse_float(text, Overflow::Infinite), std::nullopt) << '"' << text << '"';
  }
}

TEST(ParseFloat, OutOfRangeIsAnErrorOrSaturatesByFlag) {
  struct Case {
    std::string_view text;
    float infinite;  // the result under Overflow::Infinite
  };
  // The range is judged from digits and exponent together: "0.001e42" is 1e39 and too large,
  // "100000e-55" is 1e-50 and too small. The exponent itself may be too long for an int and must
  // still give the right end of the range.
  const Case cases[] = {
      {"1e39", inf},
      {"-1e39", -inf},
      {"+1e39", inf},
      {"340282366920938463463374607431768211456", inf},
      {"1e99999999999999999999", inf},
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"0.0000000000000000000000000000000000000000000000001", 0.0f},
      {"100000e-55", 0.0f},
      {"0.001e42", inf},
      {"1e-99999999999999999999", 0.0f},
      {"3.4028236e38", inf},
      {"7e-46", 0.0f},  // just past the largest float; just under half the smallest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basis::parse_float(c.text), std::nullopt) << c.text;
    const std::optional<float> saturated = basis::parse_float(c.text, Overflow::Infinite);
    ASSERT_TRUE(saturated.has_value()) << c.text;
    // Comparing bits tells -0 from 0, so the sign must survive underflow.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*saturated), std::bit_cast<std::uint32_t>(c.infinite)) << c.text;
  }
}

TEST(ParseDouble, RangeIsTheDoubleRange) {
  EXPECT_EQ(basis::parse_double("1e39"), 1e39);
  EXPECT_EQ(basis::parse_double("+0.1"), 0.1);
  EXPECT_EQ(basis::parse_double("1e309"), std::nullopt);
  EXPECT_EQ(basis::parse_double("-1e309", Overflow::Infinite), -std::numeric_limits<double>::infinity());
  const std::optional<double> tiny = basis::parse_double("-1e-400", Overflow::Infinite);
  ASSERT_TRUE(tiny.has_value());
  // This holds for either zero, so the sign is checked separately.
  EXPECT_EQ(*tiny, 0.0);
  EXPECT_TRUE(std::signbit(*tiny));
}

TEST(ParseInt, WholeTokenWithOptionalPlus) {
  EXPECT_EQ(basis::parse_int<int>("42"), 42);
  EXPECT_EQ(basis::parse_int<int>("+42"), 42);
  EXPECT_EQ(basis::parse_int<int>("-42"), -42);
  EXPECT_EQ(basis::parse_int<int>("007"), 7);
  EXPECT_EQ(basis::parse_int<std::int8_t>("-128"), std::int8_t{-128});
  EXPECT_EQ(basis::parse_int<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(basis::parse_int<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(basis::parse_int<unsigned>("+0"), 0u);

  // "1.0" and "1e3" are refused although their values are whole numbers.
  const std::string_view refused[] = {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "1e3", "0x10", "12a", "\n1"};
  for (const std::string_view text : refused) {
    EXPECT_EQ(basis::parse_int<int>(text), std::nullopt) << '"' << text << '"';
  }
  // The limits are those of the requested type: -128 fits std::int8_t, while 128 and -129 do not.
  EXPECT_EQ(basis::parse_int<std::int8_t>("128"), std::nullopt);
  EXPECT_EQ(basis::parse_int<std::int8_t>("-129"), std::nullopt);
  EXPECT_EQ(basis::parse_int<unsigned>("-1"), std::nullopt);
  // For unsigned types the minus sign itself is refused, even before a zero.
  EXPECT_EQ(basis::parse_int<unsigned>("-0"), std::nullopt);
  EXPECT_EQ(basis::parse_int<std::uint64_t>("18446744073709551616"), std::nullopt);
}

}  // namespace
