/*
 * Checks how a tuning is parsed from body lines, evaluated at whole, fractional and extreme steps,
 * and written back as text. Two helpers wrap the writer and the parser, so cases compare whole
 * Tuning values or whole strings instead of single fields. Most float comparisons are exact,
 * because a written tuning has to give the same floats when it is read again. The last group turns
 * steps into frequencies by scaling a base frequency with the ratio.
 */
#include "songloom/track/multisong/tuning.hpp"
#include "songloom/song.hpp"
#include "songloom/track/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace {

using songloom::song::Tuning;
using songloom::track::multisong::equal_steps;
using songloom::track::multisong::parse_tuning;
using songloom::track::multisong::serialize_tuning;

std::string written(const Tuning& tuning) {
  std::string out;
  serialize_tuning(tuning, out);
  return out;
}

// A parse failure is recorded but does not stop the test; the default twelve-step tuning is
// returned in its place. A case that expects the default therefore relies on the recorded failure,
// not on its comparison alone.
Tuning read(std::vector<std::string> lines) {
  const auto tuning = parse_tuning(lines);
  EXPECT_TRUE(tuning) << tuning.error().message();
  return tuning ? *tuning : Tuning();
}

TEST(Tuning, DefaultIsTwelveEqualSteps) {
  const Tuning tuning;
  ASSERT_EQ(tuning.ratios.size(), 12u);
  EXPECT_EQ(tuning.period, 2.0f);
  for (std::size_t i = 0; i < 12; ++i) {
    // The expected ratio is computed in double and rounded to float once. Since the comparison is
    // exact, a computation done in float throughout could miss by the last bit.
    EXPECT_EQ(tuning.ratios[i], static_cast<float>(std::exp2(static_cast<double>(i) / 12.0))) << i;
  }
  EXPECT_EQ(equal_steps(tuning), 12u);
  EXPECT_EQ(written(tuning), "equal 12\n");
}

TEST(Tuning, RatioOfFractionalAndOutlyingSteps) {
  const Tuning tuning;
  EXPECT_EQ(tuning.ratio(0), 1.0f);
  EXPECT_EQ(tuning.ratio(12), 2.0f);
  EXPECT_EQ(tuning.ratio(24), 4.0f);
  // Half of the last step's ratio 1.8877486, exactly.
  EXPECT_EQ(tuning.ratio(-1), 0.5f * 1.8877486f);
  EXPECT_EQ(tuning.ratio(-12), 0.5f);
  // Fractions of a step are interpolated geometrically: the square root of 1.0594631 is 1.0293022,
  // while a plain average would give about 1.02973.
  EXPECT_EQ(tuning.ratio(0.5f), 1.0293022f);
  EXPECT_EQ(tuning.ratio(7), 1.4983071f);
  // Between the last step and the next period the step after the last is period × first.
  EXPECT_NEAR(tuning.ratio(11.5f), std::sqrt(1.8877486 * 2.0), 1e-6);

  // Steps that are not numbers or too large for an index must not reach a list read.
  EXPECT_TRUE(std::isnan(tuning.ratio(std::numeric_limits<float>::quiet_NaN())));
  for (float step : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    (void)tuning.ratio(step);
  }
  // Without ratios, one step spans a whole period and the result is the period raised to the step:
  // 2 for step 1, the square root of 2 for step 0.5.
  const Tuning empty({}, 2.0f);
  EXPECT_EQ(empty.ratio(1.0f), 2.0f);
  EXPECT_EQ(empty.ratio(0.5f), std::pow(2.0f, 0.5f));
}

TEST(Tuning, EqualAndFromRatios) {
  EXPECT_EQ(Tuning::equal(0).ratios, std::vector<float>{1.0f});
  // Starts at 2 because a single step is not reported as an equal tuning, even with a period of 2.
  for (std::size_t n = 2; n <= 64; ++n) {
    const Tuning tuning = Tuning::equal(n);
    ASSERT_EQ(tuning.ratios.size(), n);
    EXPECT_EQ(equal_steps(tuning), n);
  }
  EXPECT_EQ(Tuning::from_ratios(3.0f, {2, 3, 4}), Tuning({1, 1.5f, 2}, 3.0f));
  EXPECT_EQ(Tuning::from_ratios(3.0f, {}), Tuning({1}, 3.0f));
  // The other lists are divided by their first ratio, so 2, 3, 4 becomes 1, 1.5, 2. A first ratio
  // of 0 cannot serve as divisor, and the list stays as given.
  EXPECT_EQ(Tuning::from_ratios(3.0f, {0, 2}), Tuning({0, 2}, 3.0f));
}

TEST(Tuning, EqualStepsNeedsTheOctaveAndTwoSteps) {
  EXPECT_EQ(equal_steps(Tuning({1}, 2.0f)), std::nullopt);
  EXPECT_EQ(equal_steps(Tuning({1, 1.5f}, 2.0f)), std::nullopt);
  Tuning stretched = Tuning::equal(12);
  stretched.period = 2.01f;
  EXPECT_EQ(equal_steps(stretched), std::nullopt);
  stretched.period = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(equal_steps(stretched), std::nullopt);
  Tuning detuned = Tuning::equal(12);
  // Together with the next change this brackets the tolerance: a relative error of 2e-5 on one
  // step is too much, 5e-6 still counts as equal.
  detuned.ratios[5] *= 1.00002f;
  EXPECT_EQ(equal_steps(detuned), std::nullopt);
  detuned.ratios[5] = Tuning::equal(12).ratios[5] * 1.000005f;
  EXPECT_EQ(equal_steps(detuned), 12u);
}

TEST(TuningBody, Reading) {
  EXPECT_EQ(read({}), Tuning({1}, 2.0f));
  EXPECT_EQ(read({"", "   "}), Tuning({1}, 2.0f));
  EXPECT_EQ(read({"equal 19"}), Tuning::equal(19));
  EXPECT_EQ(read({"equal +19 extra"}), Tuning::equal(19));
  EXPECT_EQ(read({"equal 0"}), Tuning({1}, 2.0f));
  EXPECT_EQ(read({"period 3/2", "1 9/8 5/4"}), Tuning({1, 1.125f, 1.25f}, 1.5f));
  // Ratios from several lines form one list before the division by the first: 2, 3 and 4 give 1,
  // 1.5 and 2.
  EXPECT_EQ(read({"2 3", "4"}), Tuning({1, 1.5f, 2}, 2.0f));
  // Order matters: an equal line sets the period back to 2, so a period given before it is lost
  // and one given after it holds.
  EXPECT_EQ(read({"period 3", "equal 12"}), Tuning());
  EXPECT_EQ(read({"equal 12", "period 3"}), Tuning(Tuning().ratios, 3.0f));
  EXPECT_EQ(read({"0 1 2"}), Tuning({0, 1, 2}, 2.0f));
}

TEST(TuningBody, LargestEqualStepCount) { EXPECT_EQ(read({"equal 65536"}).ratios.size(), 65536u); }

TEST(TuningBody, Errors) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"equal"}, "line 1: equal needs a step count"},
      {{"equal x"}, "line 1: invalid step count 'x'"},
      {{"equal -3"}, "line 1: invalid step count '-3'"},
      {{"equal 1.5"}, "line 1: invalid step count '1.5'"},
      // A count whose ratio list could exhaust memory is refused like an unreadable one.
      {{"equal 65537"}, "line 1: invalid step count '65537'"},
      {{"equal 18446744073709551615"}, "line 1: invalid step count '18446744073709551615'"},
      {{"equal 18446744073709551616"}, "line 1: invalid step count '18446744073709551616'"},
      {{"period"}, "line 1: period needs a ratio"},
      {{"period 3/0"}, "line 1: ratio has zero denominator"},
      {{"", "1 9/8", " ", "1 x 2"}, "line 4: invalid number for ratio: 'x'"},
      {{"1 5/y"}, "line 1: invalid number for ratio denominator: 'y'"},
  };
  for (const auto& [lines, message] : cases) {
    const auto result = parse_tuning(lines);
    ASSERT_FALSE(result) << message;
    EXPECT_TRUE(std::holds_alternative<songloom::ParseError::Line>(result.error().kind));
    EXPECT_EQ(result.error().message(), message);
  }
  songloom::song::Tuning tuning;
  // parse_tuning skips blank lines, so this error is reached by calling the line function
  // directly; the 8 passed in is the line number it reports.
  EXPECT_EQ(songloom::track::format::apply_tuning_line(tuning, "", 8).error().message(), "line 8: empty tuning line");
}

TEST(TuningBody, Writing) {
  EXPECT_EQ(written(Tuning({1}, 2.0f)), "1\n");
  EXPECT_EQ(written(Tuning::equal(19)), "equal 19\n");
  EXPECT_EQ(written(Tuning({1, 1.125f, 1.25f}, 1.5f)), "period 1.5\n1 1.125 1.25\n");
  // "equal 12" would read back with a period of 2, so equal steps over another period are written
  // out as a full list.
  EXPECT_EQ(written(Tuning(Tuning().ratios, 3.0f)),
            "period 3\n1 1.0594631 1.122462 1.1892071 1.2599211 1.3348398 1.4142135 1.4983071 1.587401 1.6817929 "
            "1.7817974 1.8877486\n");
  // A period one float below 2 is treated as 2 and gets no line; reading the text gives exactly 2.
  EXPECT_EQ(written(Tuning({1, 1.2f}, std::nextafter(2.0f, 0.0f))), "1 1.2\n");
  EXPECT_EQ(written(Tuning({1, 1.2f}, std::numeric_limits<float>::quiet_NaN())), "period NaN\n1 1.2\n");
}

TEST(TuningBody, WriteThenReadGivesTheSameTuning) {
  const std::vector<std::vector<std::string>> bodies = {
      {},
      {"equal 19"},
      {"equal 53"},
      {"period 3/2", "1 9/8 5/4"},
      {"1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8"},
      {"period 3", "1 1.0001 1e20 0.000015"},
      {"0 1 2"},
      {"period inf", "1 3"},
  };
  for (const auto& body : bodies) {
    const Tuning first = read(body);
    const std::string text = written(first);
    std::vector<std::string> lines;
    // Relies on the text ending in a newline. Without one, find returns npos, end + 1 wraps to 0
    // and the loop starts over without end.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(read(lines), first) << text;
  }
}

TEST(PitchToFrequency, StepsOfATuning) {
  const Tuning tuning({1, 1.5f}, 2.0f);
  // Step 3 of a two-step tuning is one period plus step 1: 100 × 2 × 1.5 = 300. Step -1 below is
  // step 1 one period down: 100 × 1.5 / 2 = 75.
  EXPECT_EQ(songloom::song::pitch_to_frequency_in(tuning, 3, 100), 300.0f);
  EXPECT_EQ(songloom::song::pitch_to_frequency_in(tuning, 2.5f, 100), 100.0f * 2.0f * std::pow(1.5f, 0.5f));
  EXPECT_EQ(songloom::song::pitch_to_frequency_in(tuning, -1, 100), 75.0f);
  EXPECT_EQ(songloom::song::pitch_to_frequency_in(Tuning(), 12, 440), 880.0f);
  EXPECT_EQ(songloom::song::pitch_to_frequency_in(Tuning({}, 3.0f), 2, 100), 900.0f);
  EXPECT_EQ(songloom::song::pitch_to_frequency_in(Tuning({}, 4.0f), 0.5f, 100), 200.0f);
  EXPECT_TRUE(std::isnan(songloom::song::pitch_to_frequency_in(tuning, std::numeric_limits<float>::quiet_NaN(), 100)));
  (void)songloom::song::pitch_to_frequency_in(tuning, 1e30f, 100);
}

}  // namespace
