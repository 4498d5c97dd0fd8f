#include "test_sources.hpp"

#include "audioout/device.hpp"
#include "audioout/player.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace audioout {
namespace {

using namespace std::chrono_literals;

// The audio driver is chosen when the audio subsystem starts, which every open does anew.
void use_driver(const char* driver) { ASSERT_EQ(setenv("SDL_AUDIODRIVER", driver, 1), 0); }

TEST(OutputStream, WithoutADeviceOpeningFailsWithAMessage) {
  use_driver("rallox-no-such-driver");
  const std::expected<OutputStream, DeviceError> stream = OutputStream::open_default();
  ASSERT_FALSE(stream.has_value());
  EXPECT_TRUE(stream.error().message.starts_with("no audio output: ")) << stream.error().message;
  EXPECT_GT(stream.error().message.size(), std::string_view("no audio output: ").size());

  // And again: a failed attempt leaves nothing behind that breaks the next one.
  EXPECT_FALSE(OutputStream::open_default().has_value());
}

// Whatever this machine has: a device that opens in the fixed format, or (without a sound card)
// an error value; never a crash or a hang.
TEST(OutputStream, DefaultDriverOpensOrReportsWhy) {
  ASSERT_EQ(unsetenv("SDL_AUDIODRIVER"), 0);
  const std::expected<OutputStream, DeviceError> stream = OutputStream::open_default();
  if (stream.has_value()) {
    EXPECT_EQ(stream->config().channels, 2u);
    EXPECT_EQ(stream->config().sample_rate, 44'100u);
  } else {
    EXPECT_TRUE(stream.error().message.starts_with("no audio output")) << stream.error().message;
  }
}

TEST(OutputStream, DummyDriverPlaysSourcesToTheEnd) {
  use_driver("dummy");
  std::expected<OutputStream, DeviceError> stream = OutputStream::open_default();
  ASSERT_TRUE(stream.has_value()) << stream.error().message;
  EXPECT_EQ(stream->config().channels, 2u);
  EXPECT_EQ(stream->config().sample_rate, 44'100u);
  EXPECT_EQ(stream->config().buffer_frames, std::nullopt);

  Player player = Player::connect(stream->mixer());
  player.append(testing::buffer(testing::sine(2'205, 440.0f, 0.5f)));
  EXPECT_TRUE(stream->mixer().add(testing::buffer(testing::sine(2'205, 660.0f, 0.25f))));
  EXPECT_TRUE(player.wait_until_end(10s));
  player.append(testing::buffer(testing::ramp(44'100)));
  EXPECT_EQ(player.seek(500ms, 10s), (std::expected<void, SeekError>()));

  // Moving the stream keeps it running.
  OutputStream moved = std::move(*stream);
  player.append(testing::buffer(testing::constant(100, 0.1f)));
  player.stop();
  EXPECT_TRUE(player.wait_until_end(10s));
}

// The disk driver writes the device's raw output (float32 stereo at 44,100 Hz) to a file.
TEST(OutputStream, DiskDriverCapturesTheTone) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("audioout-capture-" + std::to_string(getpid()) + ".raw");
  std::filesystem::remove(file);
  use_driver("disk");
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", file.c_str(), 1), 0);

  constexpr std::size_t tone_frames = 8'820;
  {
    std::expected<OutputStream, DeviceError> stream = OutputStream::open_default();
    ASSERT_TRUE(stream.has_value()) << stream.error().message;
    Player player = Player::connect(stream->mixer());
    player.append(testing::buffer(testing::sine(tone_frames, 1'000.0f, 0.5f)));
    ASSERT_TRUE(player.wait_until_end(20s));
    // The tone has been mixed; wait until the blocks holding it have reached the file.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::error_code error;
    while (std::filesystem::file_size(file, error) < 2 * (tone_frames + 4'096) * sizeof(float)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::yield();
    }
  }

  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples(std::filesystem::file_size(file) / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  std::filesystem::remove(file);

  const std::optional<std::size_t> start = testing::first_non_zero(samples);
  ASSERT_TRUE(start.has_value());
  ASSERT_GE(samples.size(), *start + 2 * tone_frames);
  std::vector<float> left;
  for (std::size_t i = *start - *start % 2; i < *start + 2 * tone_frames; i += 2) {
    ASSERT_EQ(samples[i], samples[i + 1]) << "a mono tone sounds the same on both channels";
    left.push_back(samples[i]);
  }
  const double tone = testing::goertzel(left, 1'000.0, 44'100.0);
  EXPECT_NEAR(tone, 0.0625, 0.01);  // (amplitude / 2)²
  for (double other : {500.0, 900.0, 1'100.0, 2'000.0}) {
    EXPECT_LT(testing::goertzel(left, other, 44'100.0), tone / 1'000.0) << other;
  }
  EXPECT_LE(*std::max_element(left.begin(), left.end()), 0.5f);
}

}  // namespace
}  // namespace audioout
