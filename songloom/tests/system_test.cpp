/*
 * Exercises the sound backend at two levels. The Backend tests attach it to a Mixer they own and
 * call render themselves, so time moves by exactly the frames a test asks for and the samples can
 * be checked for level and frequency. The SoundSystem tests go through try_new or an empty system,
 * with SDL's driver picked by an environment variable that has to be set before the call: a name
 * that does not exist, the dummy driver, or the one that writes to a file. Ambience and volume
 * requests are heard once further frames are rendered, which is why short stretches are often
 * rendered and thrown away.
 */
#include "audio_checks.hpp"

#include "songloom/sfx.hpp"
#include "songloom/system.hpp"

#include "audioout/mixer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace songloom::system {
namespace {

using namespace std::chrono_literals;

// Advances the mixer by the given frames and keeps one side of the interleaved stereo; callers
// that drop the result just let time pass. Comparing the two sides also catches NaN, which is not
// equal to itself.
std::vector<float> left_channel(audioout::Mixer& mixer, std::size_t frames) {
  std::vector<float> stereo(2 * frames);
  mixer.render(stereo);
  std::vector<float> left(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    EXPECT_EQ(stereo[2 * f], stereo[2 * f + 1]);
    left[f] = stereo[2 * f];
  }
  return left;
}

// Without noise bands the frequency alone tells which bed is playing, and the peak is at most the
// tone gain of 0.5.
texture::Texture hum(float frequency) { return texture::Texture::custom(1.0f, frequency, 0.5f, {}); }

class PulledMixer : public ::testing::Test {
 protected:
  audioout::Mixer mixer{2, 44'100};
  // Has to be declared after mixer: members are built in declaration order, and this initializer
  // calls mixer.input().
  Backend backend = Backend::on_mixer(mixer.input(), audioout::StreamConfig{2, 44'100, 512});
};

TEST_F(PulledMixer, VoicesStartAtOnceOrAfterTheirDelay) {
  backend.play(sfx::Tone::make(100ms, 441.0f, 0.0f, 0.5f, 1.0f));
  // At 44,100 Hz the delay of 50 ms is 2,205 frames and the length of 100 ms is 4,410, so this
  // voice covers frames 2,205 to 6,614. The first voice covers 0 to 4,409.
  backend.play_delayed(sfx::Tone::make(100ms, 882.0f, 0.0f, 0.25f, 1.0f), 50ms);
  const std::vector<float> out = left_channel(mixer, 44'100);
  const std::span<const float> all(out);
  EXPECT_NEAR(testing::peak(all.first(2'205)), 0.5f, 1e-3f);
  // The expected power is a quarter of the squared amplitude: 0.5 gives 0.0625 here, and 0.25
  // gives 0.015625 for the delayed tone below.
  EXPECT_NEAR(testing::goertzel(all.first(2'205), 441.0), 0.0625, 0.005);
  EXPECT_LT(testing::goertzel(all.first(2'205), 882.0), 1e-4);
  // The delayed tone starts at exactly 2,205 frames: the sum jumps there.
  EXPECT_NEAR(testing::goertzel(all.subspan(4'410, 2'205), 882.0), 0.015625, 0.002);
  EXPECT_EQ(all[6'615 + 10], 0.0f);
  EXPECT_EQ(testing::peak(all.subspan(6'615)), 0.0f) << "both voices have ended";

  // A zero delay is a plain play.
  backend.play_delayed(sfx::Tone::make(10ms, 441.0f, 0.0f, 0.5f, 1.0f), 0ms);
  // Both voices must start on the same frame. Their sum is then exactly twice a single voice, and
  // since doubling a float loses nothing, the samples can be compared for equality; an offset of
  // one frame would fail.
  backend.play(sfx::Tone::make(10ms, 441.0f, 0.0f, 0.5f, 1.0f));
  const std::vector<float> pair = left_channel(mixer, 441);
  synth::Voice reference = sfx::Tone::make(10ms, 441.0f, 0.0f, 0.5f, 1.0f);
  for (float sample : pair) {
    ASSERT_EQ(sample, 2.0f * *reference.next());
  }
}

TEST_F(PulledMixer, SustainedVoiceLeavesAfterRelease) {
  song::Sound sound;
  sound.harmonics.push_back(song::Harmonic{"sine", 1.0f, 1.0f, 0.0f});
  auto [voice, handle] = synth::Voice::sustained(sound, 220.0f);
  // The harmonics name their waves by string, so the tables are resolved and attached before the
  // voice is handed over.
  backend.play(std::move(voice).with_tables(sfx::resolve_tables(sound.harmonics)));
  left_channel(mixer, 4'410);
  // Taken while the voice still sounds. The later check is relative to this count, because the
  // mixer also holds a source that is not the voice.
  const std::size_t with_engine = mixer.active_sources();
  handle.release();
  left_channel(mixer, 1'024);
  EXPECT_EQ(mixer.active_sources(), with_engine - 1);
}

TEST_F(PulledMixer, AmbienceIsReplacedNeverDoubled) {
  backend.set_ambient_volume(0.5f);
  backend.play_ambient(hum(100.0f));
  left_channel(mixer, 4'410);
  backend.play_ambient(hum(300.0f));
  left_channel(mixer, 441);  // one control period hands over
  // One second holds whole cycles of both 100 Hz and 300 Hz, so the new bed does not leak into the
  // measurement of the old one.
  const std::vector<float> out = left_channel(mixer, 44'100);
  EXPECT_LT(testing::goertzel(out, 100.0), 1e-6);
  EXPECT_GT(testing::goertzel(out, 300.0), 1e-3);
  // Tone gain 0.5 times volume 0.5 gives the bound of 0.25.
  EXPECT_LE(testing::peak(out), 0.25f + 1e-6f) << "the volume set before stays";

  backend.set_ambient_volume(0.0f);
  left_channel(mixer, 441);
  EXPECT_EQ(testing::peak(left_channel(mixer, 4'410)), 0.0f);
  backend.set_ambient_volume(1.0f);
  // No new play_ambient call comes before this, so sound returning here proves that the bed kept
  // running at volume 0.
  left_channel(mixer, 441);
  EXPECT_GT(testing::peak(left_channel(mixer, 4'410)), 0.1f) << "volume 0 silenced without stopping";

  backend.stop_ambient();
  left_channel(mixer, 441);
  EXPECT_EQ(testing::peak(left_channel(mixer, 4'410)), 0.0f);
  backend.play_ambient(hum(200.0f));
  left_channel(mixer, 441);
  EXPECT_GT(testing::goertzel(left_channel(mixer, 44'100), 200.0), 1e-3) << "plays again after a stop";
}

TEST_F(PulledMixer, TwoBedsInARowLeaveTheSecond) {
  backend.play_ambient(hum(100.0f));
  // Nothing is rendered between the two requests, and the measurement begins at the very first
  // frame, so even a brief start of the 100 Hz bed would show.
  backend.play_ambient(hum(300.0f));
  const std::vector<float> out = left_channel(mixer, 44'100);
  EXPECT_LT(testing::goertzel(out, 100.0), 1e-6);
  // No volume was set, so the default of 0.7 applies: amplitude 0.5 * 0.7 = 0.35, and a quarter of
  // its square is about 0.0306.
  EXPECT_NEAR(testing::goertzel(out, 300.0), 0.0625 * 0.7 * 0.7, 0.01);
}

// The output never leaves [-1, 1] and carries no NaN, however the voices add up.
TEST_F(PulledMixer, OutputIsClampedAndClean) {
  // Four tones in step add up to a peak of 3.6, far past the limit. They last exactly the 4,410
  // frames rendered next, so they are over before the NaN voice begins.
  for (int i = 0; i < 4; ++i) {
    backend.play(sfx::Tone::make(100ms, 441.0f, 0.0f, 0.9f, 1.0f));
  }
  const std::vector<float> loud = left_channel(mixer, 4'410);
  EXPECT_EQ(testing::peak(loud), 1.0f);
  backend.play(sfx::Tone::make(100ms, 441.0f, 0.0f, NAN, 1.0f));
  const std::vector<float> broken = left_channel(mixer, 4'410);
  for (float sample : broken) {
    // A NaN sample would fail this comparison too. The assert stops at the first bad sample
    // instead of reporting thousands.
    ASSERT_EQ(sample, 0.0f);
  }
}

// A device that stops pulling must not hold up the game: nothing here waits for the audio
// thread (a wait without limit would hang this test).
TEST(Backend, NeverWaitsForAStalledOutput) {
  audioout::Mixer stalled(2, 44'100);
  Backend backend = Backend::on_mixer(stalled.input(), audioout::StreamConfig{});
  // No frame is rendered during these rounds, so requests pile up with nobody taking them. The
  // beds run from 100 Hz to 199 Hz, which makes 199 Hz the last one that was stopped.
  for (int i = 0; i < 100; ++i) {
    backend.play_ambient(hum(100.0f + static_cast<float>(i)));
    backend.set_ambient_volume(0.5f);
    backend.stop_ambient();
    backend.play(sfx::Tone::make(10ms, 440.0f, 0.0f, 0.5f, 1.0f));
  }
  backend.play_ambient(hum(250.0f));
  // When the output resumes, only the last bed plays.
  std::vector<float> stereo(2 * 44'100);
  stalled.render(stereo);
  std::vector<float> left;
  // Skips the first 100 ms, well past the 10 ms tones that all start when rendering resumes, and
  // steps by two to take the left samples.
  for (std::size_t i = 2 * 4'410; i < stereo.size(); i += 2) {
    left.push_back(stereo[i]);
  }
  EXPECT_GT(testing::goertzel(left, 250.0), 1e-3);
  EXPECT_LT(testing::goertzel(left, 199.0), 1e-6);
}

TEST_F(PulledMixer, SinksAndLatency) {
  audioout::Player sink = backend.create_sink();
  sink.append(sfx::Tone::make(10ms, 441.0f, 0.0f, 0.5f, 1.0f));
  EXPECT_GT(testing::peak(left_channel(mixer, 441)), 0.4f);
  // One buffer of 512 frames at 44,100 Hz, about 11.6 ms. Without a fixed buffer size, as in the
  // second backend, the latency is reported as zero.
  EXPECT_EQ(backend.output_latency(),
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(512.0 / 44'100.0)));
  const Backend device_buffer = Backend::on_mixer(mixer.input(), audioout::StreamConfig{2, 44'100, std::nullopt});
  EXPECT_EQ(device_buffer.output_latency(), Duration::zero());
}

TEST(SoundSystem, WithoutADeviceEverythingIsASilentNoOp) {
  // The variable belongs to the whole process and outlives this test, so each test that opens a
  // device sets the driver again first.
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "rallox-no-such-driver", 1), 0);
  const std::expected<SoundSystem, SoundSystemError> failed = SoundSystem::try_new();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("audio device initialization failed: ")) << failed.error().message();

  // A default-constructed system has no backend. Calls on it must still be valid: actions do
  // nothing, and queries answer with null, nullopt or zero.
  SoundSystem system;
  EXPECT_FALSE(system.is_present());
  EXPECT_EQ(system.backend(), nullptr);
  auto [voice, handle] = synth::Voice::sustained(song::Sound{}, 220.0f);
  system.play(std::move(voice));
  system.play(sfx::Noise::make(1s, 0.5f, 0.9f));
  system.play_delayed(sfx::Tone::make(1s, 440.0f, 0.0f, 0.5f, 0.9f), 1s);
  system.play_ambient(texture::Texture::rain());
  system.set_ambient_volume(0.3f);
  system.stop_ambient();
  // The voice was moved away earlier, yet releasing its handle has to remain harmless.
  handle.release();
  EXPECT_EQ(system.create_sink(), std::nullopt);
  EXPECT_EQ(system.output_latency(), Duration::zero());
}

// With a device that runs on its own thread, every call returns without waiting on it.
TEST(SoundSystem, DummyDeviceSmoke) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  std::expected<SoundSystem, SoundSystemError> opened = SoundSystem::try_new();
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  SoundSystem& system = *opened;
  ASSERT_TRUE(system.is_present());
  EXPECT_EQ(system.backend()->config().channels, 2u);

  system.play(sfx::Tone::make(50ms, 440.0f, 0.0f, 0.5f, 0.999f));
  system.play_delayed(sfx::Noise::make(50ms, 0.2f, 0.999f), 20ms);
  // Switches the bed twenty times in a row, so requests can arrive faster than the device's own
  // thread takes them up.
  for (int i = 0; i < 20; ++i) {
    system.play_ambient(i % 2 == 0 ? texture::Texture::wind() : texture::Texture::lava());
  }
  system.set_ambient_volume(0.4f);
  std::optional<audioout::Player> sink = system.create_sink();
  ASSERT_TRUE(sink.has_value());
  sink->append(sfx::Tone::make(20ms, 660.0f, 0.0f, 0.5f, 1.0f));
  // True means the tone was played to its end, so the device really pulls samples. The limit turns
  // a stuck device into a failure rather than a hang.
  EXPECT_TRUE(sink->wait_until_end(10s));
  system.stop_ambient();
  EXPECT_EQ(system.output_latency(), Duration::zero());
}

// What reaches the device is limited: four loud tones at once come out at the soft-clip knee,
// as the disk driver's capture (float32 stereo) shows.
TEST(SoundSystem, TheDeviceMixStaysWithinTheSoftClipKnee) {
  // The process id keeps test runs that happen at the same time from sharing a capture file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("songloom-capture-" + std::to_string(getpid()) + ".raw");
  // A file left from an earlier run must not count towards the size awaited below.
  std::filesystem::remove(file);
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", file.c_str(), 1), 0);
  // 100 ms at 44,100 Hz. With 4,096 further frames of two floats each, the size awaited below is
  // 68,048 bytes.
  constexpr std::size_t tone_frames = 4'410;
  {
    std::expected<SoundSystem, SoundSystemError> opened = SoundSystem::try_new();
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    std::optional<audioout::Player> sink = opened->create_sink();
    ASSERT_TRUE(sink.has_value());
    for (int i = 0; i < 3; ++i) opened->play(sfx::Tone::make(100ms, 441.0f, 0.0f, 0.9f, 1.0f));
    // Appended after the three direct plays, so once this tone has ended the others have been
    // mixed as well. Unlimited, the four would peak near 3.6.
    sink->append(sfx::Tone::make(100ms, 441.0f, 0.0f, 0.9f, 1.0f));
    ASSERT_TRUE(sink->wait_until_end(20s));
    // The tones have been mixed; wait until the blocks holding them have reached the file.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::error_code error;
    while (std::filesystem::file_size(file, error) < 2 * (tone_frames + 4'096) * sizeof(float)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::yield();
    }
  }
  // Read after the scope above has closed, when the system and its sink are already destroyed.
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples(std::filesystem::file_size(file) / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  std::filesystem::remove(file);
  EXPECT_LE(testing::peak(samples), soft_clip_knee);
  EXPECT_GT(testing::peak(samples), 0.99f * soft_clip_knee) << "turned down, not silenced";
}

}  // namespace
}  // namespace songloom::system
