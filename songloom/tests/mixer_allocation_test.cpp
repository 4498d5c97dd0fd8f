// The song mix runs on the audio thread: stingers arriving and ending and a follower taking
// over must not allocate or free there.
#include "basis/allocation_counter.hpp"
#include "songloom/mixer.hpp"

#include <gtest/gtest.h>

namespace songloom {
namespace {

std::vector<MixerLayer> layers_of(std::size_t count, std::size_t frames, bool with_loops) {
  std::vector<MixerLayer> layers;
  for (std::size_t i = 0; i < count; ++i) {
    layers.emplace_back(std::vector<float>(frames * 2, 0.1f), with_loops && i % 2 == 1, 0, 0);
  }
  return layers;
}

TEST(MixerAllocation, StingersAndHandOffStayOffTheHeap) {
  const auto graveyard = std::make_shared<Graveyard>();
  auto [stinger_tx, stinger_rx] = stinger_channel(graveyard);
  auto [follower_tx, follower_rx] = follower_channel(graveyard);
  const auto shared = SharedMix::make({1.0f, 1.0f, 1.0f}, 1.0f);
  shared->set_expects_follower(true);
  MasterMix mix(layers_of(3, 4'000, true), shared, 0, std::nullopt, 3'000, std::move(stinger_rx),
                std::move(follower_rx));

  auto [next_stinger_tx, next_stinger_rx] = stinger_channel(graveyard);
  auto [next_follower_tx, next_follower_rx] = follower_channel(graveyard);
  MasterMix follower(layers_of(2, 2'000, false), SharedMix::make({1.0f, 1.0f}, 1.0f), 0, std::nullopt, std::nullopt,
                     std::move(next_stinger_rx), std::move(next_follower_rx));

  std::size_t samples = 0;
  auto pull = [&](std::size_t count) {
    const basis::testing::AllocationScope counting;
    for (std::size_t i = 0; i < count; ++i) {
      if (mix.next()) {
        ++samples;
      }
    }
    return basis::testing::allocations() + basis::testing::frees();
  };

  EXPECT_EQ(pull(2'000), 0u);
  stinger_tx.send(PendingStinger{std::vector<float>(200, 0.2f), 1'100});
  stinger_tx.send(PendingStinger{std::vector<float>(200, 0.2f), 0});
  EXPECT_EQ(pull(2'000), 0u);
  follower_tx.send(std::move(follower));
  next_stinger_tx.send(PendingStinger{std::vector<float>(200, 0.2f), 10});
  EXPECT_EQ(pull(10'000), 0u);  // the stingers end, the follower takes over at frame 3,000
  EXPECT_EQ(mix.shared()->layer_count(), 2u);
  EXPECT_EQ(samples, 2u * 3'000u + 2u * 2'000u);  // the follower ends after its last frame
  // Two stingers of the first mix, the first mix itself and the follower's stinger.
  EXPECT_EQ(graveyard->collect(), 4u);
}

}  // namespace
}  // namespace songloom
