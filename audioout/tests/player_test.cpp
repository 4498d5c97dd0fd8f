/*
 * Checks a player's queue and controls by the samples that come out of a mixer. Tests that listen
 * pull the mixer themselves through render, so time advances by a known number of frames and an
 * expectation can name the frame on which a control takes hold. Controls set before the first
 * render apply from frame 0, later ones from the next multiple of 220 frames. The seek outcomes
 * need a second thread to pull the mixer, because seek waits for the audio side's answer.
 */
#include "test_sources.hpp"

#include "audioout/player.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace audioout {
namespace {

using namespace std::chrono_literals;
using testing::buffer;
using testing::left;
using testing::render;

// Controls reach the audio side every 5 ms: 220 frames at 44,100 Hz.
constexpr std::size_t period = 220;

TEST(Player, PlaysItsQueueWithoutGapsAndCountsIt) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  player.append(buffer(testing::constant(100, 0.1f)));
  player.append(buffer(testing::constant(100, 0.2f)));
  player.append(buffer(testing::constant(100, 0.3f)));
  EXPECT_EQ(player.len(), 3u);

  const std::vector<float> first = left(render(mixer, 150));
  EXPECT_EQ(player.len(), 2u);
  // Runs through frame 300, one past the last queued sample, so the loop below also sees the
  // silence after it.
  const std::vector<float> rest = left(render(mixer, 151));
  EXPECT_EQ(player.len(), 0u);
  EXPECT_TRUE(player.empty());

  std::vector<float> all = first;
  all.insert(all.end(), rest.begin(), rest.end());
  for (std::size_t f = 0; f < all.size(); ++f) {
    const float expected = f < 100 ? 0.1f : f < 200 ? 0.2f : f < 300 ? 0.3f : 0.0f;
    ASSERT_EQ(all[f], expected) << f;
  }
  // An empty player stays in the mixer, ready for more.
  EXPECT_EQ(mixer.active_sources(), 1u);
  // A source arrives with the next control period, at frame 2 · 220 = 440.
  player.append(buffer({0.4f}));
  EXPECT_EQ(testing::first_non_zero(render(mixer, 2 * period - all.size())), std::nullopt);
  EXPECT_EQ(left(render(mixer, 1))[0], 0.4f);
}

TEST(Player, VolumeScalesTheOutput) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  player.set_volume(0.5f);
  EXPECT_EQ(player.volume(), 0.5f);
  player.append(buffer(testing::constant(2 * period, 0.5f)));
  EXPECT_EQ(left(render(mixer, 1))[0], 0.25f);
  player.set_volume(0.0f);
  // Finishes the first period, frames 1 to 219; the new volume holds from frame 220.
  render(mixer, period - 1);
  EXPECT_EQ(left(render(mixer, 1))[0], 0.0f);
  EXPECT_EQ(player.len(), 1u);  // silenced, not stopped
}

TEST(Player, PauseHoldsThePositionAndResumesThere) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  const std::vector<float> source = testing::ramp(4 * period);
  player.append(buffer(source));
  // Ending on a period boundary makes the pause take hold at frame 220; the 440 paused frames end
  // on one too, so play() acts on the very next frame.
  render(mixer, period);
  player.pause();
  EXPECT_TRUE(player.is_paused());
  const std::vector<float> paused = render(mixer, 2 * period);
  EXPECT_EQ(testing::first_non_zero(paused), std::nullopt);
  player.play();
  EXPECT_FALSE(player.is_paused());
  const std::vector<float> resumed = left(render(mixer, 2));
  // The first unplayed sample, 221 · 0.0001 = 0.0221; a source running on through the pause would
  // be at position 660.
  EXPECT_EQ(resumed[0], source[period]);
  EXPECT_EQ(resumed[1], source[period + 1]);
}

TEST(Player, SpeedConsumesTheSourceFaster) {
  struct Case {
    float speed;
    std::vector<float> expected_frames;  // source positions of output frames 0, 1, 2, ...
  };
  // Output frame k reads source position k · speed: at 1.5, frame 1 lies halfway between 0.0002
  // and 0.0003 and gives 0.00025.
  const Case cases[] = {
      {1.0f, {0, 1, 2, 3}},
      {2.0f, {0, 2, 4, 6}},
      {0.5f, {0, 0.5f, 1, 1.5f, 2}},
      {1.5f, {0, 1.5f, 3, 4.5f, 6}},
  };
  for (const Case& c : cases) {
    Mixer mixer(2, 44'100);
    Player player = Player::connect(mixer.input());
    player.set_speed(c.speed);
    EXPECT_EQ(player.speed(), c.speed);
    // Source frame i holds (i + 1) / 10,000.
    player.append(buffer(testing::ramp(100)));
    const std::vector<float> out = left(render(mixer, c.expected_frames.size()));
    for (std::size_t k = 0; k < out.size(); ++k) {
      EXPECT_NEAR(out[k], (c.expected_frames[k] + 1.0f) * 1.0e-4f, 1.0e-7f) << c.speed << " frame " << k;
    }
  }
}

TEST(Player, SpeedIsBounded) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  player.set_speed(0.0f);
  EXPECT_EQ(player.speed(), 1.0f / 44'100.0f);
  player.set_speed(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(player.speed(), 1.0f / 44'100.0f);
  player.set_speed(1.0e30f);
  EXPECT_EQ(player.speed(), Player::max_speed);
}

TEST(Player, StopEndsEverythingQueuedAndLaterSourcesPlay) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  // Ten periods each, longer than the whole test renders, so no source can end by itself.
  player.append(buffer(testing::constant(10 * period, 0.1f)));
  player.append(buffer(testing::constant(10 * period, 0.2f)));
  render(mixer, period);
  player.stop();
  EXPECT_EQ(testing::first_non_zero(render(mixer, period)), std::nullopt);
  EXPECT_EQ(player.len(), 0u);

  // The replacement of an ambience bed: stop, then queue the new one, without waiting.
  player.append(buffer(testing::constant(10 * period, 0.3f)));
  render(mixer, period);
  player.stop();
  player.append(buffer(testing::constant(10 * period, 0.4f)));
  // The stopped source still counts until the next render lets the audio side handle the stop.
  EXPECT_EQ(player.len(), 2u);
  const std::vector<float> out = left(render(mixer, period));
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.4f), static_cast<std::ptrdiff_t>(period));
  EXPECT_EQ(player.len(), 1u);

  // Twice in a row: exactly the last one plays.
  player.stop();
  player.append(buffer(testing::constant(10 * period, 0.5f)));
  // The 0.5 source is stopped before the mixer has pulled it once, so it must not sound at all.
  player.stop();
  player.append(buffer(testing::constant(10 * period, 0.6f)));
  const std::vector<float> last = left(render(mixer, period));
  EXPECT_EQ(std::count(last.begin(), last.end(), 0.6f), static_cast<std::ptrdiff_t>(period));
  EXPECT_EQ(player.len(), 1u);
}

TEST(Player, DroppingThePlayerTakesItOutOfTheMixer) {
  Mixer mixer(2, 44'100);
  {
    Player player = Player::connect(mixer.input());
    player.append(buffer(testing::constant(10 * period, 0.1f)));
    render(mixer, 1);
    EXPECT_EQ(mixer.active_sources(), 1u);
  }
  render(mixer, period);
  EXPECT_EQ(mixer.active_sources(), 0u);
}

// Without anything pulling the mixer (a stalled device) the caller still gets its answer.
TEST(Player, WaitsAreBoundedWhenTheAudioThreadStalls) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  player.append(buffer(testing::ramp(44'100, 1.0e-5f)));
  // Seek and render share this thread, so nothing can apply the request and only the time limit
  // ends the call.
  EXPECT_EQ(player.seek(500ms, 5ms), std::unexpected(SeekError::TimedOut));
  EXPECT_FALSE(player.wait_until_end(1ms));

  // The request is still applied once the audio side runs again.
  const std::vector<float> out = left(render(mixer, 1));
  // 0.5 s · 44,100 = 22,050 frames.
  EXPECT_EQ(out[0], testing::ramp(44'100, 1.0e-5f)[22'050]);
}

// Pulls the mixer on its own thread, as the device does.
class AudioThread {
 public:
  // The thread keeps a reference to the mixer, which must outlive this object. It renders 64
  // stereo frames at a time without pacing, so audio time is not tied to the clock.
  explicit AudioThread(Mixer& mixer)
      : thread_([this, &mixer] {
          std::vector<float> out(2 * 64);
          while (!stop_.load()) {
            mixer.render(out);
          }
        }) {}
  // Joining here ends the thread's use of stop_ and the mixer; destroying a joinable std::thread
  // would call std::terminate.
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised before the thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Player, SeekReportsTheOutcomeOnceApplied) {
  Mixer mixer(2, 44'100);
  Player player = Player::connect(mixer.input());
  // Declared last, so its destructor stops the rendering before the player and the mixer go.
  AudioThread audio(mixer);
  EXPECT_EQ(player.seek(0s, 10s), std::unexpected(SeekError::NothingPlaying));

  player.append(Repeat(buffer(testing::ramp(1000))));
  EXPECT_EQ(player.seek(10ms, 10s), std::unexpected(SeekError::NotSupported));
  // Clears the unseekable source, or the next seek would address it again.
  player.stop();

  player.append(buffer(testing::ramp(10 * 44'100)));
  EXPECT_EQ(player.seek(5s, 10s), (std::expected<void, SeekError>()));
  EXPECT_EQ(player.len(), 1u);
  EXPECT_EQ(player.seek(20s, 10s), (std::expected<void, SeekError>()));  // past the end: it ends
  EXPECT_TRUE(player.wait_until_end(10s));
}

TEST(Player, SeekMessagesAreReadable) {
  EXPECT_EQ(message(SeekError::NothingPlaying), "nothing is playing");
  EXPECT_EQ(message(SeekError::NotSupported), "the source cannot seek");
  EXPECT_EQ(message(SeekError::TimedOut), "the audio output did not apply the seek in time");
}

}  // namespace
}  // namespace audioout
