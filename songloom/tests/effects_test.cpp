#include "test_bank.hpp"

#include "songloom/track/player/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace songloom::track::player {
namespace {

using song::Effect;
namespace fx = song::effects;
using testing::ListBank;

constexpr float fs = 44'100.0f;
const std::map<std::string, float> no_params;

// Reproducible noise in -1..1, left and right independent.
std::vector<float> noise(std::size_t samples, std::uint32_t seed = 1) {
  std::vector<float> out(samples);
  for (float& s : out) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return out;
}

std::vector<float> run(std::vector<float> buffer, const Effect& effect,
                       const std::map<std::string, float>& params = no_params) {
  apply_effects(buffer, {effect}, fs, params);
  return buffer;
}

std::vector<float> left(const std::vector<float>& buffer) {
  std::vector<float> out;
  for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) out.push_back(buffer[i]);
  return out;
}

TEST(Effects, NeutralSettingsLeaveTheBufferBitForBit) {
  const std::vector<float> input = noise(2'000);
  EXPECT_EQ(run(input, {fx::Eq{0.0f, 0.0f, 300.0f, 3000.0f}}), input);
  EXPECT_EQ(run(input, {fx::Reverb{0.7f, 0.8f, 0.0f, 0.0f}}), input);
  std::vector<float> unchanged = input;
  apply_effects(unchanged, {}, fs, no_params);
  EXPECT_EQ(unchanged, input);
  // Resolved-away kinds do nothing when they reach the chain.
  EXPECT_EQ(run(input, {fx::DelaySync{1.0f, 0.5f, 0.5f}}), input);
  EXPECT_EQ(run(input, {fx::ReverbNamed{"hall"}}), input);
}

TEST(Effects, OddTrailingSampleIsTouchedOnlyByTheBitCrusher) {
  std::vector<float> input = noise(1'001);
  input.back() = 0.3f;
  const Effect chain[] = {
      {fx::Lowpass{500.0f}},
      {fx::Highpass{500.0f}},
      {fx::LowpassParam{500.0f, 100.0f, "p"}},
      {fx::HighpassParam{500.0f, 100.0f, "p"}},
      {fx::Echo{0.001f, 0.5f, 0.5f}},
      {fx::Tremolo{5.0f, 1.0f}},
      {fx::Compressor{0.1f, 4.0f, 0.001f, 0.01f}},
      {fx::Eq{6.0f, -6.0f, 300.0f, 3000.0f}},
      {fx::Reverb{0.5f, 0.5f, 0.5f, 0.001f}},
  };
  for (const Effect& effect : chain) {
    SCOPED_TRACE(static_cast<int>(effect.tag()));
    const std::vector<float> out = run(input, effect);
    EXPECT_EQ(out.back(), 0.3f);
    EXPECT_NE(out[0] + out[500], input[0] + input[500]);  // and it did act on the frames
  }
  EXPECT_EQ(run(input, {fx::Bitcrusher{1}}).back(), 0.5f);
}

TEST(Effects, FiltersAtCutoffZero) {
  const std::vector<float> input = noise(200);
  for (float s : run(input, {fx::Lowpass{0.0f}})) EXPECT_EQ(s, 0.0f);
  // A highpass with k = 1 accumulates differences: a constant comes out held.
  const std::vector<float> constant(200, 0.4f);
  for (float s : run(constant, {fx::Highpass{0.0f}})) EXPECT_EQ(s, 0.4f);
}

TEST(Effects, LowpassOnSines) {
  // A 1 kHz lowpass keeps 100 Hz and strongly lowers 10 kHz.
  auto sine = [](float hz) {
    std::vector<float> out;
    for (int i = 0; i < 8'820; ++i) {
      const float s = std::sin(6.2831855f * hz * static_cast<float>(i) / fs);
      out.push_back(s);
      out.push_back(s);
    }
    return out;
  };
  auto rms_tail = [](const std::vector<float>& b) {
    double sum = 0.0;
    for (std::size_t i = b.size() / 2; i < b.size(); ++i) sum += static_cast<double>(b[i]) * b[i];
    return std::sqrt(sum / static_cast<double>(b.size() / 2));
  };
  EXPECT_NEAR(rms_tail(run(sine(100.0f), {fx::Lowpass{1000.0f}})), std::sqrt(0.5), 0.02);
  EXPECT_LT(rms_tail(run(sine(10'000.0f), {fx::Lowpass{1000.0f}})), 0.15);
}

TEST(Effects, ParameterBoundFiltersReadTheParameter) {
  const std::vector<float> input = noise(1'000);
  const Effect bound{fx::LowpassParam{2000.0f, 200.0f, "tension"}};
  EXPECT_EQ(run(input, bound), run(input, {fx::Lowpass{2000.0f}}));  // absent parameter reads 0
  EXPECT_EQ(run(input, bound, {{"tension", 1.0f}}), run(input, {fx::Lowpass{200.0f}}));
  EXPECT_EQ(run(input, {fx::HighpassParam{2000.0f, 200.0f, "tension"}}, {{"tension", 0.5f}}),
            run(input, {fx::Highpass{1100.0f}}));
}

TEST(Effects, EchoLagShowsInTheAutocorrelation) {
  const std::vector<float> out = left(run(noise(2 * 20'000), {fx::Echo{0.01f, 0.3f, 0.5f}}));
  std::size_t best_lag = 0;
  double best = 0.0;
  for (std::size_t lag = 1; lag < 1'000; ++lag) {
    double sum = 0.0;
    for (std::size_t i = lag; i < out.size(); ++i) sum += static_cast<double>(out[i]) * out[i - lag];
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  EXPECT_EQ(best_lag, 441u);
}

TEST(Effects, EchoOfDelayZeroUsesAOneFrameLine) {
  // y = x·(1 − m) + (previous frame's line value)·m, the line holding x + f·r.
  const std::vector<float> out = run({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {fx::Echo{0.0f, 0.5f, 0.5f}});
  EXPECT_EQ(left(out), (std::vector<float>{0.5f, 0.5f, 0.25f}));
  // Feedback and mix beyond their ranges are clamped to 0.95 and 1.
  const std::vector<float> clamped = run({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {fx::Echo{0.0f, 3.0f, 7.0f}});
  EXPECT_EQ(left(clamped), (std::vector<float>{0.0f, 1.0f, 0.95f}));
}

TEST(Effects, EchoLongerThanTheBufferOnlyAttenuates) {
  const std::vector<float> input = noise(100);
  const std::vector<float> out = run(input, {fx::Echo{1.0e9f, 0.5f, 0.25f}});
  for (std::size_t i = 0; i < input.size(); ++i) EXPECT_EQ(out[i], input[i] * 0.75f);
}

TEST(Effects, BitcrusherLevels) {
  const std::vector<float> input{0.3f, -0.3f, 0.375f, -0.375f, 0.1f, 0.9f, -1.0f};
  EXPECT_EQ(run(input, {fx::Bitcrusher{2}}), (std::vector<float>{0.25f, -0.25f, 0.5f, -0.5f, 0.0f, 1.0f, -1.0f}));
  // 0 bits act as 1: every value lands on a multiple of a half.
  for (float s : run(noise(1'000), {fx::Bitcrusher{0}})) {
    EXPECT_EQ(s * 2.0f, std::round(s * 2.0f));
    EXPECT_LE(std::fabs(s), 1.0f);
  }
  // More than 16 bits act as 16.
  EXPECT_EQ(run(input, {fx::Bitcrusher{200}}), run(input, {fx::Bitcrusher{16}}));
}

TEST(Effects, TremoloStartsAtHalfGainWithFullDepth) {
  const std::vector<float> out = run(std::vector<float>(4 * 44'100 / 10, 1.0f), {fx::Tremolo{10.0f, 1.0f}});
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.5f);
  EXPECT_NEAR(out[2 * 1'102], 1.0f, 1e-4f);  // a quarter period of 10 Hz
  EXPECT_NEAR(out[2 * 3'307], 0.0f, 1e-4f);
}

TEST(Effects, CompressorMovesTheGainByTheFractionK) {
  const fx::Compressor settings{0.5f, 2.0f, 0.01f, 0.1f};
  const std::vector<float> out = run(std::vector<float>(2 * 44'100, 1.0f), {settings});
  const float k_attack = std::exp(-1.0f / (0.01f * fs));
  EXPECT_EQ(out[0], 1.0f + (0.75f - 1.0f) * k_attack);
  // With k near 1 the gain lands almost on the target in the first frame.
  EXPECT_LT(out[0], 0.751f);
  EXPECT_NEAR(out.back(), 0.75f, 0.01f);
  // Below the threshold the target is 1: nothing changes.
  const std::vector<float> quiet(200, 0.25f);
  EXPECT_EQ(run(quiet, {settings}), quiet);
}

TEST(Effects, EqShelvesTheBands) {
  // A constant (0 Hz) signal ends up under the low gain alone.
  const std::vector<float> out = run(std::vector<float>(2 * 10'000, 1.0f), {fx::Eq{6.0f, -12.0f, 200.0f, 2000.0f}});
  EXPECT_NEAR(out.back(), std::pow(10.0f, 6.0f / 20.0f), 1e-4f);
  // The first frame: low = x·a, y = GH·x + (GL − GH)·x·a.
  const float gl = std::pow(10.0f, 0.3f);
  const float gh = std::pow(10.0f, -0.6f);
  const float a = 1.0f - std::exp(-6.2831855f * 1100.0f / fs);
  EXPECT_EQ(out[0], gh * 1.0f + (gl - gh) * a);
}

TEST(Effects, ReverbTailArrivesAfterTheShortestLineAndThePredelay) {
  std::vector<float> impulse(2 * 2'000, 0.0f);
  impulse[0] = 1.0f;
  // Room 0: scale 0.1, lines of 155, 157, 159 and 161 frames.
  const std::vector<float> dry = left(run(impulse, {fx::Reverb{0.0f, 0.5f, 1.0f, 0.0f}}));
  for (std::size_t i = 0; i < 155; ++i) EXPECT_EQ(dry[i], 0.0f) << i;
  EXPECT_EQ(dry[155], 0.25f);
  EXPECT_EQ(dry[157], 0.25f);
  // 0.01 s is 441 samples, 440 once even: 220 frames of predelay.
  const std::vector<float> delayed = left(run(impulse, {fx::Reverb{0.0f, 0.5f, 1.0f, 0.01f}}));
  for (std::size_t i = 0; i < 375; ++i) EXPECT_EQ(delayed[i], 0.0f) << i;
  EXPECT_EQ(delayed[375], 0.25f);
  // Half wet: the dry impulse stays at half level in frame 0.
  EXPECT_EQ(left(run(impulse, {fx::Reverb{0.0f, 0.5f, 0.5f, 0.0f}}))[0], 0.5f);
}

TEST(Effects, LayerEffectsResolveDelaySyncAndNamedReverbs) {
  ListBank bank;
  bank.reverbs = {{"hall", {0.9f, 0.8f, 0.3f, 0.02f}}, {"hall", {0.1f, 0.1f, 0.1f, 0.1f}}};
  const song::Tempo steady{120.0f, 1.0f, 16.0f};
  const std::vector<Effect> chain{{fx::DelaySync{1.0f, 0.4f, 0.3f}}, {fx::ReverbNamed{"hall"}}, {fx::Lowpass{800.0f}}};
  auto resolved = apply_layer_effects(chain, steady, bank);
  ASSERT_TRUE(resolved);
  ASSERT_EQ(resolved->size(), 3u);
  EXPECT_EQ((*resolved)[0], (Effect{fx::Echo{0.5f, 0.4f, 0.3f}}));
  EXPECT_EQ((*resolved)[1], (Effect{fx::Reverb{0.9f, 0.8f, 0.3f, 0.02f}}));
  EXPECT_EQ((*resolved)[2], chain[2]);

  // Under a ramp the delay is the time the beats take from the song start.
  const song::Tempo ramp{120.0f, 2.0f, 16.0f};
  auto ramped = apply_layer_effects({{fx::DelaySync{16.0f, 0.0f, 0.5f}}}, ramp, bank);
  ASSERT_TRUE(ramped);
  EXPECT_NEAR(std::get<fx::Echo>((*ramped)[0].kind).delay, 5.545f, 0.001f);

  auto unknown = apply_layer_effects({{fx::Lowpass{1.0f}}, {fx::ReverbNamed{"cave"}}}, steady, bank);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown reverb 'cave'");
}

}  // namespace
}  // namespace songloom::track::player
