#include "songloom/track/format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

using songloom::track::format::parse_float;

constexpr float inf = std::numeric_limits<float>::infinity();

// The reference rounding: the C library's reading, which is correctly rounded to nearest.
float reference(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

struct GrammarCase {
  const char* token;
  bool valid;
  float value;  // compared bit for bit; NaN only by kind
};

TEST(ParseFloat, Grammar) {
  const GrammarCase cases[] = {
      {"1e3", true, 1000.0f},
      {"1E3", true, 1000.0f},
      {"1e+3", true, 1000.0f},
      {"25e-1", true, 2.5f},
      {".5", true, 0.5f},
      {"+.5", true, 0.5f},
      {"-.5", true, -0.5f},
      {"5.", true, 5.0f},
      {"5.e1", true, 50.0f},
      {"007", true, 7.0f},
      {"-0", true, -0.0f},
      {"+0.0", true, 0.0f},
      {"0.1", true, 0.1f},
      {"inf", true, inf},
      {"-Infinity", true, -inf},
      {"+INF", true, inf},
      {"iNfInItY", true, inf},
      {"1e39", true, inf},
      {"-1e39", true, -inf},
      {"3.4028235e38", true, std::numeric_limits<float>::max()},
      {"3.4028236e38", true, inf},
      {"1e99999999999999999999999", true, inf},
      {"1e-40", true, 1e-40f},
      {"1.4e-45", true, std::numeric_limits<float>::denorm_min()},
      {"7.1e-46", true, std::numeric_limits<float>::denorm_min()},
      {"7e-46", true, 0.0f},
      {"1e-50", true, 0.0f},
      {"-1e-50", true, -0.0f},
      {"1e-99999999999999999999999", true, 0.0f},
      {"0e99999999999999999999999", true, 0.0f},
      {"0.0000000000000000000000000000000000000000001e80", true, 1e37f},
      {"100000000000000000000000000000000000000000000000000e-60", true, 1e-10f},
      {"nan", true, std::numeric_limits<float>::quiet_NaN()},
      {"-NaN", true, std::numeric_limits<float>::quiet_NaN()},
      {"", false, 0},
      {".", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+.", false, 0},
      {"e5", false, 0},
      {".e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1e-", false, 0},
      {"1.5e3.0", false, 0},
      {"1.2.3", false, 0},
      {"++1", false, 0},
      {"+-1", false, 0},
      {"nan(1)", false, 0},
      {"nan()", false, 0},
      {"infin", false, 0},
      {"infinityy", false, 0},
      {"0x10", false, 0},
      {"0x1p3", false, 0},
      {"1_000", false, 0},
      {"1,5", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1\t", false, 0},
      {"1f", false, 0},
      {"\xEF\xBC\x91", false, 0},  // a full-width digit
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.token);
    const auto result = parse_float(c.token, 7, "wave x");
    ASSERT_EQ(result.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(result.error().message(), std::string("line 7: invalid number for wave x: '") + c.token + "'");
    } else if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(*result));
    } else {
      EXPECT_EQ(bits(*result), bits(c.value)) << *result;
    }
  }
}

TEST(ParseFloat, AgreesWithCorrectRoundingOnRandomDecimals) {
  std::mt19937_64 random(20261217);
  std::uniform_int_distribution<int> digit_count(1, 30);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-70, 60);
  std::uniform_int_distribution<int> coin(0, 3);
  // The texts are built by appending and by inserting a character: GCC 12 at -O2 warns
  // (-Wrestrict) inside the string insertion that a "text" + string sum or an insert of a text makes.
  for (int n = 0; n < 200000; ++n) {
    const int count = digit_count(random);
    std::string mantissa;
    for (int i = 0; i < count; ++i) {
      mantissa += static_cast<char>('0' + digit(random));
    }
    const int point = std::uniform_int_distribution<int>(-1, count)(random);
    if (point >= 0) {
      mantissa.insert(mantissa.begin() + point, '.');
    }
    if (mantissa == ".") {
      mantissa = "0.";
    }
    std::string text = coin(random) == 0 ? "-" : coin(random) == 0 ? "+" : "";
    text += mantissa;
    if (coin(random) != 0) {
      text += coin(random) == 0 ? "E" : "e";
      text += std::to_string(exponent(random));
    }
    const auto result = parse_float(text, 1, "x");
    ASSERT_TRUE(result.has_value()) << text;
    ASSERT_EQ(bits(*result), bits(reference(text))) << text;
  }
}

// The exact decimal expansion of a double, without trailing zeros, in scientific form.
std::string exact_decimal(double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.300e", value);
  std::string text(buffer);
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const std::string exponent = text.substr(e);
  while (mantissa.back() == '0') {
    mantissa.pop_back();
  }
  return mantissa + exponent;
}

// The exact decimal moved by one unit in a digit far beyond float precision, up or down.
std::string nudged(const std::string& exact, int direction) {
  const std::size_t e = exact.find('e');
  std::string mantissa = exact.substr(0, e);
  if (mantissa.find('.') == std::string::npos) {
    mantissa += '.';
  }
  if (direction > 0) {
    mantissa += "000000000001";
  } else {
    // The last digit is not 0 (trailing zeros are gone), so it can lend one.
    mantissa.back() = static_cast<char>(mantissa.back() - 1);
    mantissa += "999999999999";
  }
  return mantissa + exact.substr(e);
}

// Halfway between two neighbouring floats the reading must round to the even one, and the
// smallest step to either side must decide, however many digits it takes.
TEST(ParseFloat, HalfwayCasesRoundToEven) {
  std::mt19937 random(42);
  std::vector<float> lows = {
      0.0f,   std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.0f, 16777216.0f, 0.1f,
      3.0e38f};
  for (int n = 0; n < 20000; ++n) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x7F7FFFFFu));
    lows.push_back(f);
  }
  for (const float low : lows) {
    const float high = std::nextafter(low, inf);
    const double middle = (static_cast<double>(low) + static_cast<double>(high)) / 2.0;
    const std::string exact = exact_decimal(middle);
    const float even = (bits(low) % 2 == 0) ? low : high;
    SCOPED_TRACE(exact);
    EXPECT_EQ(bits(*parse_float(exact, 1, "x")), bits(even));
    EXPECT_EQ(bits(*parse_float(nudged(exact, +1), 1, "x")), bits(high));
    EXPECT_EQ(bits(*parse_float(nudged(exact, -1), 1, "x")), bits(low));
    EXPECT_EQ(bits(*parse_float("-" + exact, 1, "x")), bits(-even));
  }
}

TEST(ParseFloat, HalfwayAboveTheLargestFloatOverflows) {
  const double max = std::numeric_limits<float>::max();
  const double middle = max + std::ldexp(1.0, 103);  // half a unit in the last place above it
  const std::string exact = exact_decimal(middle);
  EXPECT_EQ(*parse_float(exact, 1, "x"), inf);
  EXPECT_EQ(*parse_float(nudged(exact, -1), 1, "x"), std::numeric_limits<float>::max());
}

}  // namespace
