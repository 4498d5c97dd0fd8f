/*
 * Checks the two float writers, float_text and trim_float, against the reader parse_float. A table
 * fixes the exact text for chosen values, while reads_back takes a bit pattern through both
 * writers and the reader and wants the same value again. A sweep with a stride runs that check in
 * a normal run, and the full sweep of 2^32 patterns runs only on request.
 */
#include "songloom/track/serialize.hpp"
#include "songloom/track/format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using songloom::track::format::parse_float;
using songloom::track::serialize::float_text;
using songloom::track::serialize::trim_float;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One value with the text wanted from each writer. The columns differ in two rows: negative zero,
// where only float_text keeps the sign, and the largest float below 2^63, where only trim_float
// writes out the exact integer.
struct TextCase {
  float value;
  const char* float_text;
  const char* trim_float;
};

TEST(NumberForm, Examples) {
  const TextCase cases[] = {
      {120.0f, "120", "120"},
      {0.5f, "0.5", "0.5"},
      {0.1f, "0.1", "0.1"},
      {0.000015f, "0.000015", "0.000015"},
      {1e-7f, "0.0000001", "0.0000001"},
      {2.0f, "2", "2"},
      {2.5f, "2.5", "2.5"},
      {440.0f, "440", "440"},
      {-3.0f, "-3", "-3"},
      {-0.0f, "-0", "0"},
      {0.0f, "0", "0"},
      {1.0594631f, "1.0594631", "1.0594631"},
      // Whole values from 2^63 on no longer fit the integer form and keep their own digits.
      {1e20f, "100000000000000000000", "100000000000000000000"},
      {-1e20f, "-100000000000000000000", "-100000000000000000000"},
      {9223372036854775808.0f, "9223372000000000000", "9223372000000000000"},
      {-9223372036854775808.0f, "-9223372000000000000", "-9223372000000000000"},
      // The largest float below 2^63 is still written as the integer it is.
      {9223371487098961920.0f, "9223371500000000000", "9223371487098961920"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000",
       "340282350000000000000000000000000000000"},
      {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001",
       "0.000000000000000000000000000000000000000000001"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {nan, "NaN", "NaN"},
      {-nan, "NaN", "NaN"},
  };
  for (const TextCase& c : cases) {
    // Names the failing row, since all rows share the same two EXPECT lines.
    SCOPED_TRACE(c.float_text);
    EXPECT_EQ(float_text(c.value), c.float_text);
    EXPECT_EQ(trim_float(c.value), c.trim_float);
  }
}

// Whether both texts read back to the value they were written from.
::testing::AssertionResult reads_back(std::uint32_t pattern) {
  const float value = std::bit_cast<float>(pattern);
  for (const std::string& text : {float_text(value), trim_float(value)}) {
    if (text.find_first_of("eE") != std::string::npos && !std::isinf(value)) {
      return ::testing::AssertionFailure() << text << " has an exponent";
    }
    const auto read = parse_float(text, 1, "x");
    if (!read) {
      return ::testing::AssertionFailure() << text << " does not read: " << read.error().message();
    }
    // NaN has many bit patterns and its text keeps neither sign nor payload, so any NaN will do.
    // Other values are compared by bits, because == would take -0 and 0 for the same.
    const bool same = std::isnan(value) ? std::isnan(*read) : std::bit_cast<std::uint32_t>(*read) == pattern;
    // trim_float turns -0.0 into "0", which reads back as pattern 0 instead of 0x80000000. That
    // loss is accepted here; the table above pins which writer may drop the sign.
    if (!same && !(value == 0.0f && text == "0")) {
      return ::testing::AssertionFailure() << std::hex << pattern << " wrote " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(NumberForm, ReadsBackForASampleOfBitPatterns) {
  // A stride prime to 2^32 visits every exponent and sign with scattered mantissas.
  for (std::uint64_t pattern = 0; pattern < (std::uint64_t{1} << 32); pattern += 4093) {
    // The counter is 64 bits wide so that it can pass 2^32 and end the loop; values inside the
    // loop fit the cast.
    ASSERT_TRUE(reads_back(static_cast<std::uint32_t>(pattern)));
  }
  // The stride can step over the borders between kinds of float, so they are listed: smallest and
  // largest denormal, smallest normal, largest finite, infinity, NaN and negative zero, with
  // negative partners for several.
  for (std::uint32_t edge : {0x00000001u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0x7F800000u, 0x7FC00000u, 0x80000000u,
                             0x80000001u, 0xFF7FFFFFu, 0xFF800000u, 0xFFC00001u}) {
    ASSERT_TRUE(reads_back(edge));
  }
}

// Every float; takes about forty minutes in a debug build, so it runs only when asked for with
// --gtest_also_run_disabled_tests.
TEST(NumberForm, DISABLED_ReadsBackForEveryBitPattern) {
  std::uint64_t failures = 0;
  for (std::uint64_t pattern = 0; pattern < (std::uint64_t{1} << 32); ++pattern) {
    // Reports the first nine failures in full and only counts the rest, so a broken writer does
    // not print billions of messages.
    if (!reads_back(static_cast<std::uint32_t>(pattern)) && ++failures < 10) {
      ADD_FAILURE() << reads_back(static_cast<std::uint32_t>(pattern)).message();
    }
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
