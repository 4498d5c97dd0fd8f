/*
 * Exercises the text form of a reverb preset in both directions: parsing a list of body lines into
 * a ReverbPreset and writing one back as "key value" lines. Parsing starts from the defaults, so a
 * key that is absent keeps its default, and numbers out of range are clamped rather than refused.
 * Errors carry the line number within the body, counted from 1.
 */
#include "songloom/track/multisong/reverb.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using songloom::track::multisong::parse_reverb_preset;
using songloom::track::multisong::ReverbPreset;
using songloom::track::multisong::serialize_reverb_preset;

std::string written(const ReverbPreset& preset) {
  std::string out;
  serialize_reverb_preset(preset, out);
  return out;
}

TEST(ReverbPreset, EmptyBodyGivesTheDefaults) {
  const auto preset = parse_reverb_preset({});
  ASSERT_TRUE(preset);
  EXPECT_EQ(*preset, (ReverbPreset{0.5f, 0.7f, 0.4f, 0.01f}));
  EXPECT_EQ(written(*preset), "room_size 0.5\ndecay 0.7\nmix 0.4\npredelay 0.01\n");
}

TEST(ReverbPreset, ValuesAreKeptInRange) {
  struct Case {
    std::vector<std::string> lines;
    ReverbPreset expected;
  };
  // Expected values are in the order room_size, decay, mix, predelay. The rows show mix stopping
  // at 1 even for infinity, while predelay has only its lower bound tested and keeps 3.5. Blank
  // lines and extra spaces are skipped, and a tab separates as well as a space.
  const Case cases[] = {
      {{"mix 1.5"}, {0.5f, 0.7f, 1.0f, 0.01f}},
      {{"predelay -2"}, {0.5f, 0.7f, 0.4f, 0.0f}},
      {{"  room_size   0.25  ", "", "decay 0", "decay -1"}, {0.25f, 0.0f, 0.4f, 0.01f}},
      {{"predelay 3.5", "mix inf"}, {0.5f, 0.7f, 1.0f, 3.5f}},
      // A value that is not a number would poison the reverb; it stores the lower bound.
      {{"room_size nan", "decay NaN", "mix -nan", "predelay nan"}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {{"room_size\t0.9"}, {0.9f, 0.7f, 0.4f, 0.01f}},
  };
  for (const Case& c : cases) {
    const auto preset = parse_reverb_preset(c.lines);
    ASSERT_TRUE(preset) << preset.error().message();
    EXPECT_EQ(*preset, c.expected) << c.lines.front();
  }
}

TEST(ReverbPreset, Errors) {
  // Blank lines count towards the line number. Everything after the key is taken as one value, so
  // "0.5 0.6" fails as a whole. The value is checked before the key: "bogus x" complains about
  // 'x'. Keys are case-sensitive.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"decay x"}, "line 1: invalid reverb value 'x'"},
      {{"size 0.5"}, "line 1: unknown reverb key 'size'"},
      {{"", "mix"}, "line 2: invalid reverb value ''"},
      {{"bogus x"}, "line 1: invalid reverb value 'x'"},
      {{"mix 0.5 0.6"}, "line 1: invalid reverb value '0.5 0.6'"},
      {{"Mix 0.5"}, "line 1: unknown reverb key 'Mix'"},
  };
  for (const auto& [lines, message] : cases) {
    const auto result = parse_reverb_preset(lines);
    ASSERT_FALSE(result) << message;
    EXPECT_EQ(result.error().message(), message);
  }
}

TEST(ReverbPreset, WriteThenRead) {
  for (const ReverbPreset& preset :
       {ReverbPreset{}, ReverbPreset{0, 1, 0.123456f, 12.5f}, ReverbPreset{1e-7f, 0.3333333f, 1, 0}}) {
    const std::string text = written(preset);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
      // Relies on a newline after every line, the last included: without one, find returns npos,
      // end + 1 wraps to 0 and the loop starts over.
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(parse_reverb_preset(lines), preset) << text;
  }
}

}  // namespace
