/*
 * Checks how colours are built from hex text and from hue, saturation and lightness. The hex cases
 * compare exactly, because each byte is divided by 255 the same way on both sides; the hue cases
 * go through a tolerance, since their arithmetic rounds.
 */
#include "plenvas/color.hpp"

#include <cmath>
#include <string_view>

#include <gtest/gtest.h>

namespace plenvas {
namespace {

TEST(Color, Hex) {
  struct Case {
    std::string_view text;
    Color want;
  };
  const Case cases[] = {
      {"#ff8000", {1.0f, 128 / 255.0f, 0.0f, 1.0f}},
      {"ff800080", {1.0f, 128 / 255.0f, 0.0f, 128 / 255.0f}},
      {"##ff8000", {1.0f, 128 / 255.0f, 0.0f, 1.0f}},
      {"#FF8000", {1.0f, 128 / 255.0f, 0.0f, 1.0f}},
      {"#fff", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"#ff80001", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"zz8000", {0.0f, 128 / 255.0f, 0.0f, 1.0f}},
      {"+f+f+f", {15 / 255.0f, 15 / 255.0f, 15 / 255.0f, 1.0f}},
      // Six bytes, but one character spans two of them: its pairs do not parse.
      {"\xc3\xa9"
       "0000",
       {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  // A text of the wrong length gives opaque black as a whole, while a bad pair zeroes only its own
  // channel: "zz8000" keeps its green of 128.
  for (const Case& c : cases) EXPECT_EQ(Color::hex(c.text), c.want) << c.text;
}

TEST(Color, HexToU8) {
  EXPECT_EQ(hex_to_u8("ff"), 255);
  EXPECT_EQ(hex_to_u8("0A"), 10);
  EXPECT_EQ(hex_to_u8("+a"), 10);
  EXPECT_EQ(hex_to_u8("++"), 0);
  EXPECT_EQ(hex_to_u8("-1"), 0);
  EXPECT_EQ(hex_to_u8("g0"), 0);
}

// Alpha is compared exactly because it passes through the conversion without arithmetic.
void expect_color(const Color& got, const Color& want) {
  EXPECT_NEAR(got.r, want.r, 1e-6f);
  EXPECT_NEAR(got.g, want.g, 1e-6f);
  EXPECT_NEAR(got.b, want.b, 1e-6f);
  EXPECT_EQ(got.a, want.a);
}

TEST(Color, Hsla) {
  expect_color(Color::hsl(0.0f, 1.0f, 0.5f), {1, 0, 0, 1});
  expect_color(Color::hsl(1.0f / 3.0f, 1.0f, 0.5f), {0, 1, 0, 1});
  expect_color(Color::hsl(2.0f / 3.0f, 1.0f, 0.5f), {0, 0, 1, 1});
  // A negative hue wraps: −0.25 is 0.75.
  expect_color(Color::hsla(-0.25f, 0.8f, 0.4f, 0.3f), Color::hsla(0.75f, 0.8f, 0.4f, 0.3f));
  // Hues beyond 1 wrap too.
  expect_color(Color::hsl(1.5f, 1.0f, 0.5f), Color::hsl(0.5f, 1.0f, 0.5f));
  // Hue must not matter at either extreme: full lightness is white, and zero saturation is a grey
  // equal to the lightness.
  for (float h : {0.0f, 0.3f, 0.9f}) {
    expect_color(Color::hsl(h, 0.7f, 1.0f), {1, 1, 1, 1});
    expect_color(Color::hsl(h, 0.0f, 0.25f), {0.25f, 0.25f, 0.25f, 1});
  }
  // Saturation and lightness outside [0, 1] are clamped; alpha is kept as given.
  expect_color(Color::hsla(0.0f, 5.0f, 0.5f, 2.0f), {1, 0, 0, 2.0f});
  // Saturation −1 clamps to 0, which leaves the grey of lightness 0.5.
  expect_color(Color::hsl(0.0f, -1.0f, 0.5f), {0.5f, 0.5f, 0.5f, 1});
}

}  // namespace
}  // namespace plenvas
