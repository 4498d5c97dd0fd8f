#include "test_sources.hpp"

#include "audioout/mixer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace audioout {
namespace {

using namespace std::chrono_literals;
using testing::buffer;
using testing::render;

TEST(Mixer, MonoSourcesPlayOnBothChannelsAndLeaveWhenTheyEnd) {
  Mixer mixer(2, 44'100);
  ASSERT_TRUE(mixer.input().add(buffer({0.1f, 0.2f, 0.3f})));
  ASSERT_TRUE(mixer.input().add(buffer({0.01f, -0.01f, 0.02f, -0.02f}, 2)));
  const std::vector<float> out = render(mixer, 4);
  const std::vector<float> expected = {0.11f, 0.09f, 0.22f, 0.18f, 0.3f, 0.3f, 0.0f, 0.0f};
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  }
  EXPECT_EQ(mixer.active_sources(), 0u);
}

TEST(Mixer, ConvertsTheRateOfASourceOnTheWayIn) {
  Mixer mixer(2, 44'100);
  ASSERT_TRUE(mixer.input().add(buffer(testing::constant(100, 0.25f), 1, 22'050)));
  const std::vector<float> out = testing::left(render(mixer, 300));
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.25f), 199);
  EXPECT_EQ(out[198], 0.25f);
  EXPECT_EQ(out[199], 0.0f);
}

TEST(Mixer, RefusesSourcesWithoutChannelsOrRate) {
  Mixer mixer(2, 44'100);
  EXPECT_FALSE(mixer.input().add(buffer({0.5f}, 0, 44'100)));
  EXPECT_FALSE(mixer.input().add(buffer({0.5f}, 1, 0)));
  EXPECT_FALSE(mixer.input().add(std::unique_ptr<Source>()));
  render(mixer, 1);
  EXPECT_EQ(mixer.active_sources(), 0u);
}

// A delayed source starts exactly its delay in frames after the render it arrives for.
TEST(Mixer, DelayedSourcesStartAtExactFrameOffsets) {
  struct Case {
    Duration delay;
    std::size_t frames_before_add;
    std::size_t first_frame;
  };
  const Case cases[] = {{0ms, 0, 0}, {10ms, 0, 441}, {10ms, 1000, 441}, {250ms, 37, 11'025}, {1s, 0, 44'100}};
  for (const Case& c : cases) {
    Mixer mixer(2, 44'100);
    render(mixer, c.frames_before_add);
    ASSERT_TRUE(mixer.input().add(Delay(buffer(testing::constant(10, 0.5f)), c.delay)));
    const std::vector<float> out = render(mixer, c.first_frame + 20);
    EXPECT_EQ(testing::first_non_zero(out), 2 * c.first_frame) << c.delay.count();
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 20) << c.delay.count();
    EXPECT_EQ(mixer.active_sources(), 0u);
  }
}

TEST(Mixer, OutputIsClampedAndNaNBecomesSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> sources;
    float expected;
  };
  const Case cases[] = {
      {{0.75f, 0.75f, 1.5f}, 1.0f}, {{-2.0f, -1.5f}, -1.0f}, {{0.5f, 0.25f}, 0.75f}, {{nan}, 0.0f},
      {{0.5f, nan}, 0.0f},          {{inf}, 1.0f},           {{-inf}, -1.0f},        {{inf, -inf}, 0.0f},
  };
  for (const Case& c : cases) {
    Mixer mixer(2, 44'100);
    for (float value : c.sources) {
      mixer.input().add(buffer({value}));
    }
    const std::vector<float> out = render(mixer, 2);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], c.expected);
    EXPECT_EQ(out[2], 0.0f);
  }
}

// ---- The output limiter ----

constexpr Limiter limiter{0.8f, 0.2f};

// Whatever stays within the ceiling comes out exactly as an unlimited mixer gives it.
TEST(MixerLimiter, LeavesOutputWithinTheCeilingUntouched) {
  const std::vector<std::vector<float>> scenes = {
      testing::sine(5'000, 440.0f, 0.8f),                             // touching the ceiling
      testing::ramp(3 * Mixer::block_frames + 7, 0.8f / 2'000.0f),    // rising to it across blocks
      {0.25f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.75f}  // NaN becomes silence as before
  };
  for (const std::vector<float>& scene : scenes) {
    Mixer plain(2, 44'100);
    Mixer limited(2, 44'100, limiter);
    plain.input().add(buffer(scene));
    limited.input().add(buffer(scene));
    const std::vector<float> expected = render(plain, scene.size() + 10);
    const std::vector<float> out = render(limited, scene.size() + 10);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << i;
  }
}

// Two loud sources sum to twice the ceiling: the mix is turned down at once, never passes the
// ceiling, and comes back to the quiet bed beneath it over the release time.
TEST(MixerLimiter, TurnsALoudMomentDownAndReleasesOverItsReleaseTime) {
  constexpr std::size_t loud_frames = 4'410;
  constexpr float bed = 0.1f;
  Mixer mixer(2, 44'100, limiter);
  mixer.input().add(buffer(testing::constant(loud_frames, 0.8f)));
  mixer.input().add(buffer(testing::constant(loud_frames, 0.8f)));
  mixer.input().add(buffer(testing::constant(44'100, bed)));
  const std::vector<float> out = testing::left(render(mixer, 44'100));

  float loudest = 0.0f;
  for (std::size_t i = 0; i < loud_frames; ++i) loudest = std::max(loudest, std::fabs(out[i]));
  EXPECT_LE(loudest, limiter.ceiling);
  EXPECT_GE(loudest, limiter.ceiling * 0.999f) << "turned down to the ceiling, not below it";
  EXPECT_NEAR(out[0], limiter.ceiling, 1e-6f) << "from the first loud frame on";

  // The envelope falls from the loud level (1.7) to the ceiling in release · ln(1.7 / 0.8).
  std::size_t back = loud_frames;
  while (back < out.size() && out[back] != bed) ++back;
  const double expected = loud_frames + 0.2 * std::log(1.7 / 0.8) * 44'100.0;
  EXPECT_NEAR(static_cast<double>(back), expected, 0.002 * expected);
  EXPECT_LT(out[loud_frames], 0.5f * bed) << "the bed is held down right after the loud moment";
  for (std::size_t i = back; i < out.size(); ++i) ASSERT_EQ(out[i], bed) << i;
}

// Every channel of a frame takes the same gain, so a loud left side turns the right down with it.
TEST(MixerLimiter, KeepsTheChannelsInProportion) {
  Mixer mixer(2, 44'100, limiter);
  mixer.input().add(buffer({1.6f, 0.4f, 1.6f, 0.4f, -1.2f, -0.3f}, 2));
  const std::vector<float> out = render(mixer, 3);
  const float expected[] = {0.8f, 0.2f, 0.8f, 0.2f};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
  // The envelope still holds the first frame's 1.6, so the quieter third frame is turned down by it.
  EXPECT_NEAR(out[5] / out[4], 0.25f, 1e-6f);
  EXPECT_GT(out[4], -0.8f);
}

// An infinite sample comes out at the ceiling, and the output recovers in well under a second.
TEST(MixerLimiter, AnInfiniteSampleNeitherEscapesNorSilencesTheOutputForLong) {
  const float inf = std::numeric_limits<float>::infinity();
  Mixer mixer(2, 44'100, limiter);
  mixer.input().add(buffer({inf, -inf}));
  mixer.input().add(buffer(testing::constant(44'100, 0.5f)));
  const std::vector<float> out = testing::left(render(mixer, 44'100));
  EXPECT_EQ(out[0], limiter.ceiling);
  EXPECT_EQ(out[1], -limiter.ceiling);
  EXPECT_EQ(out.back(), 0.5f);
}

TEST(MixerLimiterDeathTest, RefusesACeilingOutsideFullScaleOrNoRelease) {
  EXPECT_DEATH(Mixer(2, 44'100, Limiter{0.0f, 0.2f}), "ceiling");
  EXPECT_DEATH(Mixer(2, 44'100, Limiter{1.5f, 0.2f}), "ceiling");
  EXPECT_DEATH(Mixer(2, 44'100, Limiter{0.8f, 0.0f}), "release");
}

TEST(Mixer, LongRendersSpanSeveralBlocks) {
  Mixer mixer(2, 44'100);
  const std::size_t frames = 3 * Mixer::block_frames + 17;
  mixer.input().add(buffer(testing::ramp(frames)));
  const std::vector<float> out = testing::left(render(mixer, frames + 5));
  const std::vector<float> expected = testing::ramp(frames);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_EQ(out[frames], 0.0f);
}

TEST(Mixer, AcceptsSourcesFromOtherThreadsWhileRendering) {
  Mixer mixer(2, 44'100);
  constexpr int senders = 4;
  constexpr int per_sender = 500;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < senders; ++t) {
    threads.emplace_back([&, input = mixer.input()] {
      for (int i = 0; i < per_sender; ++i) {
        input.add(buffer({1.0f / 4096.0f}));
      }
      finished.fetch_add(1);
    });
  }
  double total = 0.0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::vector<float> out(2 * 64);
  for (;;) {
    const bool all_sent = finished.load() == senders;
    mixer.render(out);
    for (std::size_t i = 0; i < out.size(); i += 2) {
      total += out[i];
    }
    if (all_sent && mixer.active_sources() == 0) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Every source played its one sample exactly once.
  EXPECT_EQ(total, senders * per_sender / 4096.0);
}

}  // namespace
}  // namespace audioout
