/*
 * Feeds small in-memory sources through the audio adapters and compares what comes out, sample by
 * sample, with values worked out by hand. A test wraps a buffer in an adapter, pulls samples from
 * it with `drain` or `next`, then checks the samples, the reported duration or the result of a
 * seek. Samples are interleaved, so expected sizes and positions count frames times channels.
 * Sources are stateful: a later pull or seek carries on from where the previous call left the same
 * object.
 */
#include "test_sources.hpp"

#include "audioout/adapters.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace audioout {
namespace {

using namespace std::chrono_literals;
using testing::buffer;
using testing::drain;

TEST(ChannelConvert, MapsFramesBetweenChannelCounts) {
  struct Case {
    std::vector<float> in;
    std::uint16_t in_channels;
    std::uint16_t out_channels;
    std::vector<float> expected;
  };
  // Mono is copied to both outputs, and stereo to mono takes the mean: (0.2 + 0.4) / 2 = 0.3. With
  // more outputs than inputs the third channel takes the first one's sample; with fewer, the
  // surplus channel is dropped.
  const Case cases[] = {
      {{0.1f, 0.2f}, 1, 2, {0.1f, 0.1f, 0.2f, 0.2f}},
      {{0.2f, 0.4f, -1.0f, 0.0f}, 2, 1, {0.3f, -0.5f}},
      {{0.1f, 0.2f}, 2, 3, {0.1f, 0.2f, 0.1f}},
      {{0.1f, 0.2f, 0.3f}, 3, 2, {0.1f, 0.2f}},
      // A frame cut short by the end is completed with silence.
      {{0.1f, 0.2f, 0.3f}, 2, 1, {0.15f, 0.15f}},
      {{0.5f, 0.6f}, 2, 2, {0.5f, 0.6f}},
  };
  for (const Case& c : cases) {
    ChannelConvert converted(buffer(c.in, c.in_channels), c.out_channels);
    EXPECT_EQ(converted.channels(), c.out_channels);
    const std::vector<float> out = drain(converted);
    // Must stop the test on a mismatch, since the loop below indexes `expected` by the size of
    // `out`.
    ASSERT_EQ(out.size(), c.expected.size()) << c.in_channels << "->" << c.out_channels;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.in_channels << "->" << c.out_channels << " at " << i;
    }
  }
}

TEST(Resample, FrameCountsAndInterpolatedValues) {
  struct Case {
    std::uint32_t from;
    std::uint32_t to;
    std::size_t in_frames;
    std::size_t out_frames;
  };
  // The output ends at the last input frame: frame k exists while k · from / to <= n − 1.
  const Case cases[] = {
      {22'050, 44'100, 100, 199},       {44'100, 22'050, 10, 5}, {44'100, 44'100, 7, 7},
      {48'000, 44'100, 48'000, 44'100}, {8'000, 44'100, 1, 1},   {8'000, 44'100, 0, 0},
  };
  // For 100 frames from 22,050 to 44,100 Hz, k / 2 <= 99 gives k = 0 to 198, hence 199 frames.
  for (const Case& c : cases) {
    Resample resampled(buffer(testing::ramp(c.in_frames, 1.0f), 1, c.from), c.to);
    EXPECT_EQ(resampled.sample_rate(), c.to);
    const std::vector<float> out = drain(resampled);
    EXPECT_EQ(out.size(), c.out_frames) << c.from << "->" << c.to << " of " << c.in_frames;
  }

  // Input 1, 2, 3 at half the output rate: 1, 1.5, 2, 2.5, 3, in both channels.
  Resample up(buffer({1.0f, -1.0f, 2.0f, -2.0f, 3.0f, -3.0f}, 2, 22'050), 44'100);
  const std::vector<float> out = drain(up);
  const std::vector<float> expected = {1.0f, -1.0f, 1.5f, -1.5f, 2.0f, -2.0f, 2.5f, -2.5f, 3.0f, -3.0f};
  // Exact comparison works here because halves have exact float representations.
  EXPECT_EQ(out, expected);
  // The duration reported is the input's, three frames at 22,050 Hz, although only five frames
  // come out at 44,100 Hz.
  EXPECT_EQ(up.total_duration(), buffer({1.0f, -1.0f, 2.0f, -2.0f, 3.0f, -3.0f}, 2, 22'050).total_duration());
}

TEST(Resample, SeekRestartsInterpolationAtTheNewPosition) {
  // Seven outputs leave the position at a whole input frame with a half step due next, so
  // interpolation state kept across the seek would show in the first value.
  Resample up(buffer(testing::ramp(100, 1.0f), 1, 22'050), 44'100);
  drain(up, 7);
  // 453,515 ns is just past frame 10 at 22,050 Hz.
  ASSERT_TRUE(up.try_seek(Duration(453'515)));
  EXPECT_EQ(drain(up, 3), (std::vector<float>{11.0f, 11.5f, 12.0f}));
}

TEST(Delay, SilenceThenTheSourceAndTheLongerDuration) {
  struct Case {
    Duration delay;
    std::size_t silent_frames;
  };
  // Delays round down to whole frames: at 44,100 Hz, 22,676 ns is just over one frame and 22,675
  // ns just under. A negative delay counts as none.
  const Case cases[] = {{0ns, 0}, {10ms, 441}, {1s, 44'100}, {-5ms, 0}, {22'676ns, 1}, {22'675ns, 0}};
  for (const Case& c : cases) {
    // Two channels: the delay counts frames, not samples.
    Delay delayed(buffer({0.5f, 0.25f}, 2), c.delay);
    const std::vector<float> out = drain(delayed);
    ASSERT_EQ(out.size(), 2 * c.silent_frames + 2) << c.delay.count();
    EXPECT_EQ(testing::first_non_zero(out), 2 * c.silent_frames) << c.delay.count();
  }

  const auto second = buffer(testing::constant(44'100, 0.1f));
  EXPECT_EQ(Delay(second, 500ms).total_duration(), Duration(1500ms));
  EXPECT_EQ(Delay(second, 0ms).total_duration(), Duration(1s));
  struct Endless {
    std::optional<float> next() { return 0.0f; }
    std::uint16_t channels() const { return 1; }
    std::uint32_t sample_rate() const { return 44'100; }
    std::optional<Duration> total_duration() const { return std::nullopt; }
  };
  // An unknown length stays unknown; the delay is not reported as a duration by itself.
  EXPECT_EQ(Delay(Endless{}, 500ms).total_duration(), std::nullopt);
}

TEST(Repeat, RestartsFromTheStartAndNeverEnds) {
  Repeat repeated(buffer({1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(drain(repeated, 8), (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f, 1.0f, 2.0f}));
  EXPECT_EQ(repeated.total_duration(), std::nullopt);

  // An empty source has nothing to restart, so `next` must return rather than loop in search of a
  // sample.
  Repeat empty(buffer({}));
  EXPECT_EQ(empty.next(), std::nullopt);
}

TEST(BufferSource, DurationAndSeek) {
  auto source = buffer(testing::ramp(88'200, 1.0f), 2);
  EXPECT_EQ(source.total_duration(), Duration(1s));
  ASSERT_TRUE(source.try_seek(500ms));
  EXPECT_EQ(source.next(), 44'101.0f);  // frame 22,050, left
  // Seeking past the end succeeds and leaves the source exhausted; a negative position goes to the
  // start and makes it playable again.
  ASSERT_TRUE(source.try_seek(2s));
  EXPECT_EQ(source.next(), std::nullopt);
  ASSERT_TRUE(source.try_seek(-1s));
  EXPECT_EQ(source.next(), 1.0f);
}

TEST(Boxed, ReadStopsAtTheEndAndSeeksOnlyWhenTheSourceCan) {
  auto seekable = boxed(buffer({1.0f, 2.0f, 3.0f}));
  // The 9.0 filler shows that `read` leaves the slots beyond its returned count untouched.
  std::vector<float> out(5, 9.0f);
  EXPECT_EQ(seekable->read(out), 3u);
  EXPECT_EQ(out, (std::vector<float>{1.0f, 2.0f, 3.0f, 9.0f, 9.0f}));
  EXPECT_TRUE(seekable->try_seek(0s));

  auto unseekable = boxed(testing::Unseekable{buffer({1.0f})});
  EXPECT_FALSE(unseekable->try_seek(0s));
  // Conversion passes on the inner source's ability to seek, in both directions: it neither adds
  // nor hides it.
  EXPECT_FALSE(boxed(convert(testing::Unseekable{buffer({1.0f})}, 2, 48'000))->try_seek(0s));
  EXPECT_TRUE(boxed(convert(buffer({1.0f}), 2, 48'000))->try_seek(0s));
}

}  // namespace
}  // namespace audioout
