/*
 * Pins down how curves made of x, y and shape vertices are read from text, written back and
 * sampled. Text lines become points through parse_wave and text again through serialize_wave,
 * while the sampling tests build their points directly. sample_wave and sample_wave_at treat the
 * points as one repeating period, sample_envelope as a single pass that holds its end values. Many
 * floats are compared exactly against the same arithmetic spelled out, so a reordered formula can
 * fail here.
 */
#include "songloom/track/multisong/wave.hpp"
#include "songloom/song.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace songloom::song;
using songloom::track::multisong::parse_wave;
using songloom::track::multisong::serialize_wave;
using songloom::track::multisong::Wave;

constexpr Curve linear = Curve::linear();
constexpr Curve ease = Curve::ease();

auto read(std::vector<std::string> lines) { return parse_wave(lines); }

std::string written(const Wave& wave) {
  std::string out;
  serialize_wave(wave, out);
  return out;
}

TEST(WaveBody, Reading) {
  // Blank lines are skipped, outer spaces are trimmed, and a vertex without a curve name gets
  // ease.
  const auto wave = read({"0 -1", "", "  0.5 1 linear ", "1 -1"});
  ASSERT_TRUE(wave) << wave.error().message();
  EXPECT_EQ(wave->points, (std::vector<WavePoint>{{0, -1, ease}, {0.5f, 1, linear}, {1, -1, ease}}));
  // Equal x values are accepted, which is how a vertical step is written.
  EXPECT_EQ(read({"0.4 0", "0.4 1"})->points.size(), 2u);
  EXPECT_TRUE(parse_wave({})->points.empty());
  EXPECT_EQ(read({"0 0 ease-in", "1 0 ease-out"})->points,
            (std::vector<WavePoint>{{0, 0, Curve::ease_in_only()}, {1, 0, Curve::ease_out_only()}}));
}

TEST(WaveBody, Errors) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"1.5 0"}, "line 1: wave x must be within 0..=1"},
      {{"-0.1 0"}, "line 1: wave x must be within 0..=1"},
      {{"nan 0"}, "line 1: wave x must be within 0..=1"},
      {{"0.6 0", "", "0.4 1"}, "line 3: wave vertices must run in non-decreasing x"},
      {{"0 0 ease bogus"}, "line 1: wave vertex needs '<x> <y>' plus an optional curve"},
      {{"0"}, "line 1: wave vertex needs '<x> <y>' plus an optional curve"},
      {{"0 0 bogus"}, "line 1: unknown curve 'bogus' (expected linear, ease-in, ease-out or ease)"},
      {{"x 0"}, "line 1: invalid number for wave x: 'x'"},
      {{"0 y"}, "line 1: invalid number for wave y: 'y'"},
  };
  for (const auto& [lines, message] : cases) {
    const auto result = parse_wave(lines);
    ASSERT_FALSE(result) << message;
    EXPECT_EQ(result.error().message(), message);
  }
}

TEST(WaveBody, WritingAndReadingBack) {
  // Covers the writer's special cases: ease is the default and is left out, 1e20 is written
  // without an exponent, and -0.0 loses its sign yet still compares equal after reading.
  const Wave wave{{{0, -1, ease},
                   {0.25f, 1e20f, linear},
                   {0.5f, 0.1f, Curve::ease_in_only()},
                   {0.5f, -0.0f, Curve::ease_out_only()},
                   {1, 2, ease}}};
  const std::string text = written(wave);
  EXPECT_EQ(text, "0 -1\n0.25 100000000000000000000 linear\n0.5 0.1 ease-in\n0.5 0 ease-out\n1 2\n");
  std::vector<std::string> lines;
  // The split relies on each line ending in a newline, as the text expected above does.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(parse_wave(lines), wave);
}

TEST(SampleWave, Tables) {
  EXPECT_TRUE(sample_wave({}, 8).empty());
  EXPECT_EQ(sample_wave({{0.3f, 0.7f, ease}}, 4), (std::vector<float>(4, 0.7f)));
  const std::vector<WavePoint> ramp = {{0, 0, linear}, {0.5f, 1, linear}};
  // The entries match positions 0, 0.25, 0.5 and 0.75; the last lies halfway down the wrap from 1
  // back to 0.
  EXPECT_EQ(sample_wave(ramp, 4), (std::vector<float>{0, 0.5f, 1, 0.5f}));
}

TEST(SampleWaveAt, SegmentsAndTheWrap) {
  const std::vector<WavePoint> ramp = {{0, 0, linear}, {0.5f, 1, linear}};
  EXPECT_EQ(sample_wave_at(ramp, 0.25f), 0.5f);
  EXPECT_EQ(sample_wave_at(ramp, 0.75f), 0.5f);  // wrap segment: span 0.5, t 0.5
  EXPECT_EQ(sample_wave_at(ramp, 0.5f), 1.0f);
  EXPECT_EQ(sample_wave_at({}, 0.3f), 0.0f);

  // Before the first vertex the wrap segment continues from the previous period's last vertex.
  const std::vector<WavePoint> inner = {{0.25f, 1, linear}, {0.75f, -1, linear}};
  // The wrap segment runs from -1 at 0.75 to 1 at 1.25. Position 0 counts as 1.0, so t is 0.25 /
  // 0.5 = 0.5 and the value is 0; 0.125 counts as 1.125, giving t 0.75 and 0.5.
  EXPECT_EQ(sample_wave_at(inner, 0.0f), 0.0f);
  EXPECT_EQ(sample_wave_at(inner, 0.875f), -0.5f);
  EXPECT_EQ(sample_wave_at(inner, 0.125f), 0.5f);

  // A vertical step jumps to its end value; a single vertex wraps onto itself.
  const std::vector<WavePoint> step = {{0, -1, linear}, {0.5f, -1, linear}, {0.5f, 1, linear}, {1, 1, linear}};
  EXPECT_EQ(sample_wave_at(step, 0.5f), 1.0f);
  EXPECT_EQ(sample_wave_at({{0.5f, 3, linear}}, 0.1f), 3.0f);
}

TEST(SampleEnvelope, OneShotCurve) {
  // A segment takes its shape from the vertex it starts at, so the last vertex's linear has no
  // effect.
  const std::vector<WavePoint> rise = {{0, 0, Curve::ease_out_only()}, {1, 1, linear}};
  EXPECT_NEAR(sample_envelope(rise, 0.5f), 0.70710678f, 1e-7f);
  EXPECT_EQ(sample_envelope(rise, 0.5f), std::sin(0.5f * 1.5707964f));
  // Positions outside the vertices hold the nearest end value instead of wrapping.
  EXPECT_EQ(sample_envelope(rise, 2.0f), 1.0f);
  EXPECT_EQ(sample_envelope(rise, -1.0f), 0.0f);
  EXPECT_EQ(sample_envelope({}, 0.5f), 0.0f);
  EXPECT_EQ(sample_envelope({{0.5f, 4, linear}}, 0.0f), 4.0f);

  const std::vector<WavePoint> shaped = {{0, 0, Curve::ease_in_only()}, {0.5f, 1, ease}, {1, 0, linear}};
  EXPECT_EQ(sample_envelope(shaped, 0.25f), 1.0f - std::cos(0.5f * 1.5707964f));
  // Position 0.75 is halfway through the second segment: ease gives 0.5, times the rise of -1,
  // plus the start value 1, is 0.5.
  EXPECT_EQ(sample_envelope(shaped, 0.75f), (1.0f - std::cos(0.5f * 3.1415927f)) / 2.0f * -1.0f + 1.0f);
  const std::vector<WavePoint> jump = {{0, 0, linear}, {0.5f, 0, linear}, {0.5f, 1, linear}};
  EXPECT_EQ(sample_envelope(jump, 0.5f), 1.0f);
}

TEST(CurveShaping, FourShapes) {
  EXPECT_EQ(shape_curve(linear, 0.3f), 0.3f);
  EXPECT_EQ(shape_curve(Curve::ease_in_only(), 0.5f), 1.0f - std::cos(0.5f * 1.5707964f));
  EXPECT_EQ(shape_curve(Curve::ease_out_only(), 0.5f), std::sin(0.5f * 1.5707964f));
  EXPECT_EQ(shape_curve(ease, 0.5f), (1.0f - std::cos(0.5f * 3.1415927f)) / 2.0f);
  // Every shape must meet both ends so that neighbouring segments join; the tolerance allows for
  // the rounded π constants.
  for (Curve c : {linear, Curve::ease_in_only(), Curve::ease_out_only(), ease}) {
    EXPECT_NEAR(shape_curve(c, 0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(shape_curve(c, 1.0f), 1.0f, 1e-7f);
  }
  // One fused multiply-add: 0.1 + (0.7 - 0.1) * t rounds once.
  EXPECT_EQ(interpolate(linear, 0.1f, 0.7f, 0.3f), std::fmaf(0.7f - 0.1f, 0.3f, 0.1f));
}

// The neutral value is 0 for ramp_curve and 1 for volume_ramp. Any other target tested yields two
// vertices, from neutral to target, with the requested curve on the first. An empty list samples
// as 0, which is not the neutral volume.
TEST(Ramps, EmptyAtTheirNeutralTarget) {
  EXPECT_TRUE(ramp_curve(0.0f, ease).empty());
  EXPECT_TRUE(ramp_curve(-0.0f, ease).empty());
  EXPECT_EQ(ramp_curve(12, Curve::ease_in_only()),
            (std::vector<WavePoint>{{0, 0, Curve::ease_in_only()}, {1, 12, linear}}));
  EXPECT_TRUE(volume_ramp(1.0f, ease).empty());
  EXPECT_EQ(volume_ramp(0, ease), (std::vector<WavePoint>{{0, 1, ease}, {1, 0, linear}}));
}

TEST(AudioFileNames, ByExtension) {
  for (const char* name : {"Kick.WAV", "a.b.flac", "x.mp3", "x.Ogg", ".wav"}) {
    EXPECT_TRUE(is_audio_filename(name)) << name;
  }
  // Only the text after the last dot counts and it must match whole, though in any letter case.
  for (const char* name : {"kick", "kick.wave", "kick.aif", "wav", "kick.wav.txt", "kick.", ""}) {
    EXPECT_FALSE(is_audio_filename(name)) << name;
  }
}

}  // namespace
