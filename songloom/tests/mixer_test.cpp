/*
 * Drives MasterMix one sample at a time over buffers with known contents and compares the output,
 * mostly exactly. Audio is interleaved stereo, so frame f lies at samples 2f and 2f + 1, and
 * limits given to pull() count samples. A Rig keeps the sending ends of the stinger and follower
 * channels while the mix owns the receiving ends. SharedMix carries volumes into the mix and
 * positions and levels out of it. What the mix has finished with lands in a Graveyard, whose
 * collect() count shows that it was retired.
 */
#include "songloom/mixer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace songloom {
namespace {

using namespace std::chrono_literals;

// Interleaved stereo whose left sample of frame f is `base + f · step` and right is its negative.
std::vector<float> ramp(std::size_t frames, float base = 0.001f, float step = 0.0001f) {
  // With a nonzero step each frame has its own value, which tells the tests exactly which frame
  // was read, and the opposite signs reveal swapped channels.
  std::vector<float> samples(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    samples[2 * f] = base + static_cast<float>(f) * step;
    samples[2 * f + 1] = -samples[2 * f];
  }
  return samples;
}

std::vector<float> constant(std::size_t frames, float value) { return std::vector<float>(frames * 2, value); }

// Declare it before the mix it makes: locals are destroyed in reverse order, so the mix is gone
// when the destructor collects for the last time.
struct Rig {
  std::shared_ptr<Graveyard> graveyard = std::make_shared<Graveyard>();
  // Empty until mix() creates the channels, so send through these only after that call.
  std::optional<StingerSender> stingers;
  std::optional<FollowerSender> followers;

  // The owner frees what the mix retired before letting the graveyard go.
  ~Rig() { graveyard->collect(); }

  // Opens new channels on the shared graveyard, keeps the senders and hands the receivers to the
  // mix. A second call would replace the senders of the first mix, so the tests make one mix per
  // rig.
  MasterMix mix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared, std::uint64_t start = 0,
                std::optional<LoopJump> loop_jump = std::nullopt, std::optional<std::uint64_t> handoff = std::nullopt) {
    auto [stinger_tx, stinger_rx] = stinger_channel(graveyard);
    auto [follower_tx, follower_rx] = follower_channel(graveyard);
    stingers.emplace(std::move(stinger_tx));
    followers.emplace(std::move(follower_tx));
    return MasterMix(std::move(layers), std::move(shared), start, loop_jump, handoff, std::move(stinger_rx),
                     std::move(follower_rx));
  }
};

// The layer plays once from its first frame: no looping, loop start 0, start frame 0.
std::vector<MixerLayer> one_layer(std::vector<float> samples) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(std::move(samples), false, 0, 0);
  return layers;
}

// Stops at the end of the stream or at the limit, which keeps a mix that loops or waits for a
// follower from running forever. An odd limit stops between the left and right sample of a frame.
std::vector<float> pull(MasterMix& mix, std::size_t limit = 1'000'000) {
  std::vector<float> out;
  while (out.size() < limit) {
    const std::optional<float> sample = mix.next();
    if (!sample) {
      break;
    }
    out.push_back(*sample);
  }
  return out;
}

TEST(SoftClip, Values) {
  struct Case {
    float in;
    float out;
  };
  // Up to 0.8 in magnitude the input passes unchanged; beyond that it bends towards 1, so 0.9
  // gives about 0.892 and 1.2 about 0.993. Negative input mirrors positive.
  const Case cases[] = {{0.0f, 0.0f},          {0.5f, 0.5f},        {0.8f, 0.8f},
                        {-0.8f, -0.8f},        {0.9f, 0.89242339f}, {1.0f, 0.95231885f},
                        {-2.0f, -0.99999756f}, {1.2f, 0.99280548f}, {-1.2f, -0.99280548f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(soft_clip(c.in), c.out) << c.in;
  }
  // Rounding may bring large inputs to exactly 1, so the bound includes it, but nothing may exceed
  // it, not even for infinity.
  for (float big : {3.0f, 100.0f, 1e30f, INFINITY}) {
    EXPECT_LE(soft_clip(big), 1.0f);
    EXPECT_GE(soft_clip(-big), -1.0f);
    EXPECT_GT(soft_clip(big), 0.999f);
  }
  EXPECT_TRUE(std::isnan(soft_clip(NAN)));
}

TEST(MixerLayer, StartPositions) {
  struct Case {
    std::size_t frames;
    bool looping;
    std::uint64_t loop_start_frame;
    std::uint64_t start_frame;
    std::uint64_t cursor;
    std::optional<std::uint64_t> loop_start;
  };
  // Starts are given in frames, while cursor and loop start are in samples, twice as large. For
  // start 13 in a 10-frame buffer looping from frame 4, sample 26 lies 6 past the end at 20; the
  // loop spans 12 samples, so the cursor is 8 + 6 = 14. In the last row the doubled start
  // saturates at UINT64_MAX instead of wrapping around.
  const Case cases[] = {
      {10, false, 0, 3, 6, std::nullopt},
      {10, false, 0, 12, 20, std::nullopt},      // past the end: silent
      {10, true, 4, 3, 6, 8},                    // inside: plays from there
      {10, true, 4, 13, 8 + (26 - 20) % 12, 8},  // wrapped into the loop
      {10, true, 10, 13, 20, 20},                // loop at the very end never wraps
      {10, true, 15, 2, 4, 20},                  // loop start clamped to the length
      {10, true, 0, UINT64_MAX, (UINT64_MAX - 20) % 20, 0},
  };
  for (const Case& c : cases) {
    const MixerLayer layer(ramp(c.frames), c.looping, c.loop_start_frame, c.start_frame);
    EXPECT_EQ(layer.cursor(), c.cursor) << c.start_frame;
    EXPECT_EQ(layer.loop_start(), c.loop_start) << c.start_frame;
  }
}

TEST(MixerLayer, LoopsAndExhaustion) {
  MixerLayer looping(ramp(4), true, 2, 0);
  const std::vector<float> source = ramp(4);
  const std::size_t expected_frames[] = {0, 1, 2, 3, 2, 3, 2};
  // The loop returns to frame 2 after the last frame, not to the beginning.
  for (std::size_t f : expected_frames) {
    const auto [l, r] = looping.read_frame();
    EXPECT_EQ(l, source[2 * f]);
    EXPECT_EQ(r, source[2 * f + 1]);
  }
  EXPECT_FALSE(looping.exhausted());

  MixerLayer once(ramp(2), true, 2, 0);  // loop start equal to the length: plays once
  once.read_frame();
  // One of two frames is still unread here; exhaustion is reported once the last has been taken,
  // and further reads give silence.
  EXPECT_FALSE(once.exhausted());
  once.read_frame();
  EXPECT_TRUE(once.exhausted());
  EXPECT_EQ(once.read_frame(), (std::pair<float, float>{0.0f, 0.0f}));
}

TEST(SharedMix, AccessorsAndOutOfRange) {
  const auto shared = SharedMix::make({0.25f, 0.5f}, 0.75f);
  EXPECT_EQ(shared->layer_volume(1), 0.5f);
  // A layer index out of range reads as full volume, and its levels read as zero, instead of
  // failing.
  EXPECT_EQ(shared->layer_volume(2), 1.0f);
  shared->set_layer_volume(2, 0.1f);  // ignored
  shared->set_layer_volume(0, 0.3f);
  EXPECT_EQ(shared->layer_volume(0), 0.3f);
  EXPECT_EQ(shared->master_volume(), 0.75f);
  EXPECT_EQ(shared->layer_levels(5).peak, 0.0f);
  EXPECT_FALSE(shared->expects_follower());
  // At 44,100 frames per second this is 66,150 frames, or one and a half seconds.
  shared->store_position(44'100 * 3 / 2);
  EXPECT_EQ(shared->position(), 1500ms);
}

TEST(MasterMix, StartsAtTargetGainsAndGlides) {
  Rig rig;
  const auto shared = SharedMix::make({1.0f}, 1.0f);
  MasterMix mix = rig.mix(one_layer(constant(2'000, 0.5f)), shared);
  // Changed after the mix was built, so the gain starts at the old target of 1 and has to glide
  // down.
  shared->set_layer_volume(0, 0.0f);
  const std::vector<float> out = pull(mix, 2 * 1'000);
  float gain = 1.0f;
  for (std::size_t f = 0; f < 1'000; ++f) {
    // Each frame closes 0.5% of the distance to the target before the sample is scaled, so the
    // first frame is already at 0.995. The exact comparison needs this very order of float
    // operations; the looser one checks against the closed form.
    gain = gain + (0.0f - gain) * 0.005f;
    ASSERT_EQ(out[2 * f], 0.5f * gain) << f;
    ASSERT_NEAR(out[2 * f] / 0.5f, std::pow(0.995, static_cast<double>(f + 1)), 1e-4) << f;
  }
  EXPECT_NEAR(out[2 * 749] / 0.5f, 0.0234, 5e-4);

  // A fresh mix with target 0.25 starts there without a fade.
  Rig other;
  MasterMix quiet = other.mix(one_layer(constant(10, 0.5f)), SharedMix::make({0.25f}, 1.0f));
  EXPECT_EQ(quiet.next(), 0.125f);
}

TEST(MasterMix, EndOfStream) {
  {
    Rig rig;
    // With no layers, no follower expected and no hand-off frame, the stream ends on the first
    // call.
    MasterMix mix = rig.mix({}, SharedMix::make({}, 1.0f));
    EXPECT_EQ(mix.next(), std::nullopt);
  }
  {
    Rig rig;
    const auto shared = SharedMix::make({}, 1.0f);
    // Expecting a follower keeps an empty mix alive on silence, and clearing the flag ends it on
    // the next call.
    shared->set_expects_follower(true);
    MasterMix mix = rig.mix({}, shared);
    EXPECT_EQ(pull(mix, 100), std::vector<float>(100, 0.0f));
    shared->set_expects_follower(false);
    EXPECT_EQ(mix.next(), std::nullopt);
  }
  {
    Rig rig;
    // The hand-off frame keeps the empty mix silent for 10 frames, 20 samples; no follower has
    // come by then, so it ends.
    MasterMix mix = rig.mix({}, SharedMix::make({}, 1.0f), 0, std::nullopt, 10);
    EXPECT_EQ(pull(mix), std::vector<float>(20, 0.0f));
  }
  {
    Rig rig;
    MasterMix mix = rig.mix(one_layer(ramp(7)), SharedMix::make({1.0f}, 1.0f));
    EXPECT_EQ(pull(mix), ramp(7));
  }
}

TEST(MasterMix, LoopJumpRepeatsForever) {
  Rig rig;
  const std::vector<float> source = ramp(8);
  // The jump goes from the end, frame 5, back to frame 2, so frame 5 itself never sounds. The
  // layer does not loop on its own; the mix moves it.
  MasterMix mix = rig.mix(one_layer(source), SharedMix::make({1.0f}, 1.0f), 0, LoopJump{2, 5});
  const std::vector<float> out = pull(mix, 2 * 11);
  const std::size_t frames[] = {0, 1, 2, 3, 4, 2, 3, 4, 2, 3, 4};
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(out[2 * i], source[2 * frames[i]]) << i;
    EXPECT_EQ(out[2 * i + 1], source[2 * frames[i] + 1]) << i;
  }
}

TEST(MasterMix, StingersSoundOnTheirFrame) {
  Rig rig;
  MasterMix mix = rig.mix(one_layer(constant(1'000, 0.0f)), SharedMix::make({1.0f}, 1.0f));
  // Moves the mix to frame 10, so a stinger for frame 110 is heard at index 100 of the next pull
  // and one for frame 3 is late.
  pull(mix, 2 * 10);
  rig.stingers->send(PendingStinger{constant(3, 0.25f), 110});  // 100 frames ahead
  rig.stingers->send(PendingStinger{ramp(2), 3});               // already passed: at once, from its start
  const std::vector<float> out = pull(mix, 2 * 200);
  EXPECT_EQ(out[0], ramp(2)[0]);
  EXPECT_EQ(out[3], ramp(2)[3]);
  for (std::size_t f = 2; f < 200; ++f) {
    const float expected = (f >= 100 && f < 103) ? 0.25f : 0.0f;
    ASSERT_EQ(out[2 * f], expected) << f;
    ASSERT_EQ(out[2 * f + 1], expected) << f;
  }
  EXPECT_EQ(mix.active_stingers(), 0u);
  // Both stingers have finished and were retired, so the count is two.
  EXPECT_EQ(rig.graveyard->collect(), 2u);
}

TEST(MasterMix, HandOffEqualsTwoRendersInSequence) {
  // Both ramps stay under 0.8 in magnitude, so soft clipping does not alter them and the separate
  // renders can be joined as the expected result.
  const std::vector<float> first = ramp(300, 0.01f, 0.001f);
  const std::vector<float> second = ramp(200, -0.3f, 0.002f);

  Rig single_a;
  MasterMix alone_a = single_a.mix(one_layer(first), SharedMix::make({1.0f}, 1.0f));
  Rig single_b;
  MasterMix alone_b = single_b.mix(one_layer(second), SharedMix::make({1.0f}, 1.0f));
  std::vector<float> expected = pull(alone_a);
  const std::vector<float> tail = pull(alone_b);
  expected.insert(expected.end(), tail.begin(), tail.end());

  Rig rig;
  const auto first_shared = SharedMix::make({1.0f}, 1.0f);
  first_shared->set_expects_follower(true);
  MasterMix mix = rig.mix(one_layer(first), first_shared, 0, std::nullopt, 300);
  const auto second_shared = SharedMix::make({1.0f}, 1.0f);
  auto [stinger_tx, stinger_rx] = stinger_channel(rig.graveyard);
  auto [follower_tx, follower_rx] = follower_channel(rig.graveyard);
  MasterMix follower(one_layer(second), second_shared, 0, std::nullopt, std::nullopt, std::move(stinger_rx),
                     std::move(follower_rx));

  // Stops 10 frames before the hand-off, leaving time to send a stinger and the follower.
  pull(mix, 2 * 290);
  // A stinger of the old mix that would still sound after the hand-off is cut off.
  rig.stingers->send(PendingStinger{constant(50, 0.01f), 295});
  rig.followers->send(std::move(follower));
  // The 290 frames already drawn are filled in from the expected data to keep the indices aligned.
  std::vector<float> out(expected.begin(), expected.begin() + 2 * 290);
  const std::vector<float> rest = pull(mix);
  out.insert(out.end(), rest.begin(), rest.end());
  // The stinger is heard from frame 295 until the hand-off at 300, five of its 50 frames, so its
  // level is taken out again there.
  for (std::size_t f = 295; f < 300; ++f) {
    out[2 * f] -= 0.01f;
    out[2 * f + 1] -= 0.01f;
  }
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < 2 * 300; ++i) {
    // Adding and removing 0.01 leaves rounding errors, so this part is compared loosely; the
    // follower's part must match exactly.
    ASSERT_NEAR(out[i], expected[i], 1e-6f) << i;
  }
  for (std::size_t i = 2 * 300; i < expected.size(); ++i) {
    ASSERT_EQ(out[i], expected[i]) << i;
  }
  // After the takeover the mix reports the follower's shared state. Each state counts its own
  // frames, so the first stays at 300 and the second runs from 0 to 200.
  EXPECT_EQ(mix.shared(), second_shared);
  EXPECT_EQ(second_shared->position_frames(), 200u);
  EXPECT_EQ(first_shared->position_frames(), 300u);
  // The old mix, with its stinger, went to the graveyard rather than being freed in the stream.
  EXPECT_EQ(rig.graveyard->collect(), 1u);
}

TEST(MasterMix, SeekMovesEveryLayerAndDropsThePendingRight) {
  Rig rig;
  const std::vector<float> a = ramp(100);
  std::vector<MixerLayer> layers;
  layers.emplace_back(a, false, 0, 0);
  layers.emplace_back(ramp(100, 0.2f, 0.0f), true, 10, 0);
  const auto shared = SharedMix::make({1.0f, 1.0f}, 1.0f);
  MasterMix mix = rig.mix(std::move(layers), shared);
  pull(mix, 3);                                                                    // ends after a left sample
  ASSERT_TRUE(mix.try_seek(std::chrono::nanoseconds(50'000'000'000LL / 44'100)));  // 50 frames (rounded down)
  const std::uint64_t frame = shared->position_frames();
  // The division yields 1,133,786 ns, which is about 49.99996 frames, and the fraction is dropped.
  EXPECT_EQ(frame, 49u);
  // The right sample still owed from before the seek is discarded, so the next value is a left
  // one. The second layer is a constant 0.2 on the left and -0.2 on the right.
  EXPECT_EQ(mix.next(), a[2 * frame] + 0.2f);
  EXPECT_EQ(mix.next(), a[2 * frame + 1] - 0.2f);

  ASSERT_TRUE(mix.try_seek(10s));  // past the end: the plain layer is silent, the loop wraps
  EXPECT_EQ(shared->position_frames(), 441'000u);
  EXPECT_EQ(mix.layers()[0].cursor(), 200u);
  // Ten seconds are 882,000 samples. Past the 200-sample buffer that leaves 881,800, and modulo
  // the 180-sample loop 160 remain, so the cursor is 20 + 160 = 180.
  EXPECT_EQ(mix.layers()[1].cursor(), 20u + (882'000u - 200u) % 180u);
  // A negative time is accepted and lands on the first frame.
  ASSERT_TRUE(mix.try_seek(-1s));
  EXPECT_EQ(shared->position_frames(), 0u);
}

TEST(MasterMix, MetersAliveAtMasterVolumeZero) {
  Rig rig;
  const auto shared = SharedMix::make({0.5f}, 0.0f);
  MasterMix mix = rig.mix(one_layer(constant(3'000, 0.8f)), shared);
  // One frame short of the 1,024-frame metering block; the next two samples complete it.
  const std::vector<float> first_block = pull(mix, 2 * 1'023);
  EXPECT_EQ(shared->layer_levels(0).peak, 0.0f);  // nothing published before a full block
  pull(mix, 2);
  EXPECT_EQ(std::accumulate(first_block.begin(), first_block.end(), 0.0f), 0.0f);
  const Levels layer = shared->layer_levels(0);
  // The layer is measured after its own volume, 0.8 × 0.5, but before the master volume, so its
  // meter moves even when the output is silent.
  EXPECT_FLOAT_EQ(layer.peak, 0.4f);
  EXPECT_NEAR(layer.rms, 0.4f, 1e-4f);
  EXPECT_EQ(shared->master_levels().peak, 0.0f);
  EXPECT_EQ(shared->master_levels().rms, 0.0f);

  shared->set_master_volume(2.0f);
  pull(mix, 2 * 1'024);
  // Reaching 0.8 means the master volume applies in full at once: gliding like a layer gain, it
  // would be at about 1.988 after this block.
  EXPECT_FLOAT_EQ(shared->master_levels().peak, 0.8f);  // 0.4 × 2 sits on the knee
}

TEST(MasterMix, StingersFromAnotherThreadAllSoundOnce) {
  Rig rig;
  const auto shared = SharedMix::make({}, 1.0f);
  // Without layers the mix would end at once; this keeps next() returning values, which the loop
  // below dereferences unchecked.
  shared->set_expects_follower(true);
  MasterMix mix = rig.mix({}, shared);
  constexpr int count = 2'000;
  const StingerSender sender = *rig.stingers;
  // Joins when it goes out of scope, and it is declared after the sender it borrows, so the sender
  // outlives the thread.
  std::jthread game([&sender] {
    for (int i = 0; i < count; ++i) {
      // Start frame 0 has come by the time it is received, so it sounds at once, wherever the mix
      // happens to be.
      sender.send(PendingStinger{{1.0f / 65'536.0f, 0.0f}, 0});
    }
  });
  // Each stinger is one frame of 2^-16 on the left (sums stay exact): the left samples count them.
  double heard = 0.0;
  std::size_t retired = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The deadline ends the loop if a stinger gets lost, so the test fails on the count instead of
  // hanging.
  while (retired < count && std::chrono::steady_clock::now() < deadline) {
    for (int f = 0; f < 64; ++f) {
      // Left samples are summed; the right one is drawn separately and ignored, as it is zero in
      // every stinger.
      heard += static_cast<double>(*mix.next());
      mix.next();
    }
    retired += rig.graveyard->collect();
  }
  EXPECT_EQ(retired, static_cast<std::size_t>(count));
  // Even all 2,000 in a single frame would add up to about 0.03, far below where soft clipping
  // begins, so the sum stays exact. A lost stinger would lower it and a repeated one would raise
  // it.
  EXPECT_EQ(heard, count / 65'536.0);
}

}  // namespace
}  // namespace songloom
