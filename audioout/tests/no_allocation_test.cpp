// The mixing path must never allocate or free.
#include "test_sources.hpp"

#include "basis/allocation_counter.hpp"

#include "audioout/player.hpp"

#include <gtest/gtest.h>

namespace audioout {
namespace {

using namespace std::chrono_literals;
using testing::buffer;

TEST(NoAllocation, CountingIsLive) {
  {
    basis::testing::AllocationScope counting;
    // Called directly, so the compiler cannot leave the pair out.
    ::operator delete(::operator new(16));
  }
  EXPECT_EQ(basis::testing::allocations(), 1u);
  EXPECT_EQ(basis::testing::frees(), 1u);
}

TEST(NoAllocation, MixingArrivalsEndingsAndPlayerControls) {
  Mixer mixer(2, 44'100);
  const MixerInput input = mixer.input();
  Player music = Player::connect(input);
  Player ambience = Player::connect(input);
  std::vector<float> out(2 * 1024);

  // Sources of every kind arrive while armed: converted rates and channel counts, delays,
  // endless repetition, sources that end inside the render.
  for (int i = 0; i < 20; ++i) {
    input.add(Delay(buffer(testing::sine(300 + 50 * i, 440.0f, 0.01f)), std::chrono::milliseconds(i)));
  }
  for (int i = 0; i < 8; ++i) {
    input.add(Repeat(buffer(testing::sine(100, 110.0f + i, 0.01f), 1, 22'050)));
  }
  music.append(buffer(testing::sine(44'100, 220.0f, 0.1f), 2, 48'000));
  music.append(buffer(testing::constant(500, 0.1f)));
  ambience.append(Repeat(buffer(testing::sine(1000, 60.0f, 0.1f))));
  {
    basis::testing::AllocationScope counting;
    for (int block = 0; block < 8; ++block) {
      mixer.render(out);
    }
  }
  EXPECT_EQ(basis::testing::allocations(), 0u);
  EXPECT_EQ(basis::testing::frees(), 0u);

  // Controls: speed, pause, volume, seek, stop with a replacement, a dropped player.
  music.set_speed(1.37f);
  ambience.set_volume(0.3f);
  ambience.stop();
  ambience.append(Repeat(buffer(testing::sine(1000, 80.0f, 0.1f))));
  EXPECT_EQ(music.seek(100ms, 0ms), std::unexpected(SeekError::TimedOut));
  {
    basis::testing::AllocationScope counting;
    for (int block = 0; block < 4; ++block) {
      mixer.render(out);
    }
  }
  EXPECT_EQ(basis::testing::allocations(), 0u);
  EXPECT_EQ(basis::testing::frees(), 0u);

  music.pause();
  music.stop();
  { Player dropped = std::move(ambience); }
  {
    basis::testing::AllocationScope counting;
    for (int block = 0; block < 4; ++block) {
      mixer.render(out);
    }
  }
  EXPECT_EQ(basis::testing::allocations(), 0u);
  EXPECT_EQ(basis::testing::frees(), 0u);
  // The one-shots have ended and the dropped player has left; their memory is freed here.
  EXPECT_EQ(mixer.active_sources(), 8u + 1u);
  input.collect_garbage();
}

}  // namespace
}  // namespace audioout
