/*
 * Checks the effect reader and writer against tables of text and expected values. The reader tests
 * cover defaults, limits, NaN and error messages; the writer test formats each effect and parses
 * the result again. Error messages contain the line number handed to the parser, so the 7 passed
 * in the error test has to agree with the expected strings.
 */
#include "songloom/song/note.hpp"
#include "songloom/track/format/sounds.hpp"
#include "songloom/track/serialize/sounds.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using songloom::song::Effect;
using songloom::song::EffectTag;
using songloom::track::format::parse_effect;
using songloom::track::format::take_float;
using songloom::track::format::Tokens;
using songloom::track::serialize::format_effect;

// A failed parse is recorded and a default Effect returned, so the remaining rows still run. The
// streamed message is evaluated only on failure, which keeps error() from being called on a good
// result.
Effect read(std::string_view text) {
  const auto effect = parse_effect(text, 7);
  EXPECT_TRUE(effect) << text << " -> " << effect.error().message();
  return effect ? *effect : Effect{};
}

// Omitted arguments take defaults, such as 0.005 and 0.1 for the compressor's attack and release.
// Values out of range are moved to the nearest bound, not refused: bits stay within 1 to 16 and
// lose their fraction (6.9 gives 6), and a ratio of 0.5 becomes 1. Cutoffs and echo values are
// taken as they are. Surplus words are ignored, and a parameter name may look like a number.
TEST(EffectReader, EveryKindAndItsDefaultsAndLimits) {
  const struct {
    const char* text;
    Effect effect;
  } cases[] = {
      {"lowpass 800", {Effect::Lowpass{800}}},
      {"highpass -5 extra", {Effect::Highpass{-5}}},
      {"lowpass param tension 8000 400", {Effect::LowpassParam{8000, 400, "tension"}}},
      {"highpass param 3 100 2000", {Effect::HighpassParam{100, 2000, "3"}}},
      {"echo 0.25 0.9 1.5", {Effect::Echo{0.25f, 0.9f, 1.5f}}},
      {"tremolo 4 0.5", {Effect::Tremolo{4, 0.5f}}},
      {"bitcrusher 0", {Effect::Bitcrusher{1}}},
      {"bitcrusher 24", {Effect::Bitcrusher{16}}},
      {"bitcrusher 6.9", {Effect::Bitcrusher{6}}},
      {"bitcrusher -inf", {Effect::Bitcrusher{1}}},
      {"bitcrusher inf", {Effect::Bitcrusher{16}}},
      {"compressor 2 0.5", {Effect::Compressor{1, 1, 0.005f, 0.1f}}},
      {"compressor -1 8 0.02", {Effect::Compressor{0, 8, 0.02f, 0.1f}}},
      {"compressor 0.5 4 -1 -2", {Effect::Compressor{0.5f, 4, 0, 0}}},
      {"eq 3 -2", {Effect::Eq{3, -2, 300, 3000}}},
      {"eq 3 -2 0.5", {Effect::Eq{3, -2, 1, 3000}}},
      {"eq 3 -2 200 -4", {Effect::Eq{3, -2, 200, 1}}},
      {"delay_sync -1 0.5 0.3", {Effect::DelaySync{0, 0.5f, 0.3f}}},
      {"delay_sync 0.75 0.5 0.3", {Effect::DelaySync{0.75f, 0.5f, 0.3f}}},
      {"reverb 0.5 0.6 0.3", {Effect::Reverb{0.5f, 0.6f, 0.3f, 0.01f}}},
      {"reverb 1.5 -1 0.3 -2", {Effect::Reverb{1, 0, 0.3f, 0}}},
      {"reverb hall", {Effect::ReverbNamed{"hall"}}},
      {"reverb hall 1 2", {Effect::ReverbNamed{"hall"}}},
      {"reverb Inf 0 0", {Effect::Reverb{1, 0, 0, 0.01f}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.text), c.effect) << c.text;
  }
  EXPECT_EQ(read("reverb hall").tag(), EffectTag::ReverbNamed);
  EXPECT_EQ(read("lowpass param p 1 2").tag(), EffectTag::LowpassParam);
  EXPECT_EQ(read("eq 1 1").tag(), EffectTag::Eq);
}

// A NaN passes a clamp unchanged and used to reach the conversion to an integer.
TEST(EffectReader, BitcrusherNotANumberGetsTheFullDepth) {
  // Not a number ends at the top of the 1 to 16 range here, unlike the effects in the next test.
  EXPECT_EQ(read("bitcrusher nan"), (Effect{Effect::Bitcrusher{16}}));
  EXPECT_EQ(read("bitcrusher -NaN"), (Effect{Effect::Bitcrusher{16}}));
  EXPECT_EQ(format_effect(read("bitcrusher nan")), "bitcrusher 16");
}

TEST(EffectReader, NotANumberIsLimitedToABound) {
  const Effect compressor = read("compressor nan nan nan nan");
  // Each field lands on its own lower bound, so the ratio becomes 1 and the rest 0.
  EXPECT_EQ(compressor, (Effect{Effect::Compressor{0, 1, 0, 0}}));
  // The omitted predelay still gets its default, 0.01.
  EXPECT_EQ(read("reverb nan nan nan"), (Effect{Effect::Reverb{0, 0, 0, 0.01f}}));
}

// Arguments are checked from left to right and the first problem is the one reported: "echo 0.1 f
// 0.2" complains about the feedback. Type names are case-sensitive. For optional arguments of the
// compressor, eq and reverb, the message puts the effect's name before the argument's.
TEST(EffectReader, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "line 7: effect needs a type"},
      {"   ", "line 7: effect needs a type"},
      {"chorus 1 2", "line 7: unknown effect 'chorus'"},
      {"Lowpass 800", "line 7: unknown effect 'Lowpass'"},
      {"lowpass", "line 7: effect 'lowpass' missing cutoff"},
      {"lowpass abc", "line 7: invalid number for cutoff: 'abc'"},
      {"highpass", "line 7: effect 'highpass' missing cutoff"},
      {"lowpass param", "line 7: effect 'lowpass param' needs a parameter name"},
      {"highpass param", "line 7: effect 'highpass param' needs a parameter name"},
      {"lowpass param tension", "line 7: effect 'lowpass param' missing max cutoff"},
      {"lowpass param tension 8000", "line 7: effect 'lowpass param' missing min cutoff"},
      {"highpass param tension 8000", "line 7: effect 'highpass param' missing min cutoff"},
      {"highpass param tension x 1", "line 7: invalid number for max cutoff: 'x'"},
      {"echo", "line 7: effect 'echo' missing delay"},
      {"echo 0.1", "line 7: effect 'echo' missing feedback"},
      {"echo 0.1 0.2", "line 7: effect 'echo' missing mix"},
      {"echo 0.1 f 0.2", "line 7: invalid number for feedback: 'f'"},
      {"tremolo", "line 7: effect 'tremolo' missing rate"},
      {"tremolo 1", "line 7: effect 'tremolo' missing depth"},
      {"bitcrusher", "line 7: effect 'bitcrusher' missing bits"},
      {"bitcrusher eight", "line 7: invalid number for bits: 'eight'"},
      {"compressor", "line 7: effect 'compressor' missing threshold"},
      {"compressor 0.5", "line 7: effect 'compressor' missing ratio"},
      {"compressor 0.5 4 x", "line 7: invalid number for compressor attack: 'x'"},
      {"compressor 0.5 4 0.1 x", "line 7: invalid number for compressor release: 'x'"},
      {"eq", "line 7: effect 'eq' missing low_db"},
      {"eq 1", "line 7: effect 'eq' missing high_db"},
      {"eq 1 2 x", "line 7: invalid number for eq low_freq: 'x'"},
      {"eq 1 2 3 x", "line 7: invalid number for eq high_freq: 'x'"},
      {"delay_sync", "line 7: effect 'delay_sync' missing beats"},
      {"delay_sync 1 2", "line 7: effect 'delay_sync' missing mix"},
      {"reverb", "line 7: effect 'reverb' missing room_size"},
      {"reverb 0.5", "line 7: effect 'reverb' missing decay"},
      {"reverb 0.5 0.5", "line 7: effect 'reverb' missing mix"},
      {"reverb 0.5 x 0.5", "line 7: invalid number for decay: 'x'"},
      {"reverb 0.5 0.5 0.5 x", "line 7: invalid number for reverb predelay: 'x'"},
  };
  for (const auto& [text, message] : cases) {
    const auto effect = parse_effect(text, 7);
    // This has to be an ASSERT: the next line reads error(), which an accepted text would not
    // have.
    ASSERT_FALSE(effect) << text;
    EXPECT_EQ(effect.error().message(), message) << text;
  }
}

// The three calls share one token stream, so their order matters. The bad "x" is consumed by the
// call that rejects it, which is why the last call reports a missing argument and not a second
// invalid number.
TEST(EffectReader, TakeFloat) {
  Tokens tokens("1.5 x");
  EXPECT_EQ(*take_float(tokens, "echo", "delay", 2), 1.5f);
  EXPECT_EQ(take_float(tokens, "echo", "feedback", 2).error().message(), "line 2: invalid number for feedback: 'x'");
  EXPECT_EQ(take_float(tokens, "echo", "mix", 2).error().message(), "line 2: effect 'echo' missing mix");
}

// The values lie within the reader's limits, so reading back changes none of them. In the last row
// -0.0 is written as "0" and still compares equal, and 1e20, too large for the 64-bit integer
// form, goes through the float text instead.
TEST(EffectWriter, EveryArgumentWrittenAndReadBack) {
  const std::pair<Effect, const char*> cases[] = {
      {{Effect::Lowpass{800}}, "lowpass 800"},
      {{Effect::Highpass{120.5f}}, "highpass 120.5"},
      {{Effect::LowpassParam{8000, 400, "tension"}}, "lowpass param tension 8000 400"},
      {{Effect::HighpassParam{0.5f, -1, "p"}}, "highpass param p 0.5 -1"},
      {{Effect::Echo{0.25f, 0.5f, 0.1f}}, "echo 0.25 0.5 0.1"},
      {{Effect::Tremolo{4, 0.5f}}, "tremolo 4 0.5"},
      {{Effect::Bitcrusher{8}}, "bitcrusher 8"},
      {{Effect::Compressor{0.5f, 4, 0.005f, 0.1f}}, "compressor 0.5 4 0.005 0.1"},
      {{Effect::Eq{3, -2, 300, 3000}}, "eq 3 -2 300 3000"},
      {{Effect::DelaySync{0.75f, 0.5f, 0.3f}}, "delay_sync 0.75 0.5 0.3"},
      {{Effect::Reverb{0.5f, 0.6f, 0.3f, 0.01f}}, "reverb 0.5 0.6 0.3 0.01"},
      {{Effect::ReverbNamed{"hall"}}, "reverb hall"},
      {{Effect::Echo{std::numeric_limits<float>::infinity(), -0.0f, 1e20f}}, "echo inf 0 100000000000000000000"},
  };
  for (const auto& [effect, text] : cases) {
    EXPECT_EQ(format_effect(effect), text);
    EXPECT_EQ(read(text), effect) << text;
  }
  // Defaults filled in by the reader are written out, so two arguments come back as four.
  EXPECT_EQ(format_effect(read("compressor 0.5 4")), "compressor 0.5 4 0.005 0.1");
}

}  // namespace
