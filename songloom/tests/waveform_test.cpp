/*
 * Checks the periodic wave functions, which take a phase in radians, and standard_waveform, which
 * tabulates one period of them by name. Exact comparisons are used where the float arithmetic
 * allows it, and small tolerances elsewhere.
 */
#include "songloom/waveform.hpp"
#include "songloom/song.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace songloom::waveform;
using songloom::song::standard_waveform;

constexpr float pi = 3.1415927f;

TEST(Waveform, ValuesAcrossOnePeriod) {
  struct Case {
    float fraction;  // of the period
    float hard_square, saw, triangle;
  };
  // The saw is 2 · fraction - 1, so 0.375 gives -0.25. The hard square has already switched to -1
  // at exactly half a period.
  const Case cases[] = {
      {0.0f, 1, -1, 0}, {0.125f, 1, -0.75f, 0.5f},  {0.25f, 1, -0.5f, 1},  {0.375f, 1, -0.25f, 0.5f},
      {0.5f, -1, 0, 0}, {0.625f, -1, 0.25f, -0.5f}, {0.75f, -1, 0.5f, -1}, {0.875f, -1, 0.75f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    // Dyadic fractions of 2π divide back exactly, so the expected values are exact.
    const float phase = c.fraction * two_pi;
    EXPECT_EQ(hard_square(phase), c.hard_square);
    EXPECT_EQ(saw(phase), c.saw);
    EXPECT_EQ(triangle(phase), c.triangle);
    EXPECT_EQ(hard_square(phase + two_pi), c.hard_square);  // one period later
  }
  EXPECT_EQ(sine(1.0f), std::sin(1.0f));
  EXPECT_EQ(hill(0.0f), -1.0f);
  EXPECT_EQ(hill(pi), 1.0f);
  EXPECT_NEAR(hill(two_pi), -1.0f, 1e-6f);
  EXPECT_EQ(soft_square(0.0f), 0.0f);
  EXPECT_EQ(soft_square(pi / 2.0f), 0.5f);
  EXPECT_EQ(soft_square(3.0f * pi / 2.0f), -0.5f);
  // The sine of π/6 is 0.5, giving 0.375. The same product at π/2 would be 0.75, but 0.5 is
  // expected there, so the peaks are limited.
  EXPECT_NEAR(soft_square(pi / 6.0f), 1.5f * 0.5f / 2.0f, 1e-6f);
}

// The saw leaves its usual range here: 2 · -0.25 - 1 = -1.5. The other two give the same values as
// one period later.
TEST(Waveform, NegativePhasesUseTheSignedPeriodFraction) {
  // The fraction keeps the sign of the phase, as the synthesiser's phases never go negative.
  EXPECT_EQ(saw(-0.25f * two_pi), -1.5f);
  EXPECT_EQ(hard_square(-0.75f * two_pi), 1.0f);
  EXPECT_EQ(triangle(-0.25f * two_pi), -1.0f);
}

TEST(StandardWaveform, TablesOfOnePeriod) {
  const auto sine_table = standard_waveform("sine", 4);
  ASSERT_TRUE(sine_table);
  EXPECT_EQ(*sine_table, (std::vector<float>{std::sin(0.0f), std::sin(6.2831855f / 4.0f),
                                             std::sin(2.0f * 6.2831855f / 4.0f), std::sin(3.0f * 6.2831855f / 4.0f)}));
  EXPECT_EQ(standard_waveform("triangle", 4), (std::vector<float>{0, 1, 0, -1}));
  EXPECT_EQ(standard_waveform("saw", 4), (std::vector<float>{-1, -0.5f, 0, 0.5f}));
  EXPECT_EQ(standard_waveform("hard_square", 4), (std::vector<float>{1, 1, -1, -1}));
  EXPECT_EQ(standard_waveform("hill", 2)->front(), -1.0f);
  EXPECT_EQ(standard_waveform("soft_square", 256)->size(), 256u);
  // A length of zero is a valid request for an empty table, unlike an unknown name, which gives
  // nullopt.
  EXPECT_TRUE(standard_waveform("sine", 0)->empty());
  // Names must match exactly, including letter case.
  for (const char* name : {"tri", "square", "Sine", "noise", ""}) {
    EXPECT_EQ(standard_waveform(name, 4), std::nullopt) << name;
  }
  // Entry i is the function at (i·2π)/n, computed in that order.
  const auto saw_table = *standard_waveform("saw", 7);
  // Seven is not a power of two, so dividing before multiplying could round differently and break
  // the equality.
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(saw_table[i], saw(static_cast<float>(i) * 6.2831855f / 7.0f));
  }
}

}  // namespace
