#include "songloom/track/player/song_player.hpp"
#include "songloom/system.hpp"
#include "songloom/track/graph.hpp"

#include "program_text.hpp"

#include "audioout/mixer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace songloom::track::player {
namespace {

using testing::program_of;

// A song that stays silent for its first 64 beats, so that whatever sounds earlier is a stinger.
const std::string quiet_song =
    "# Songs\n\n## main\n@tempo 120\n@layer late\n\n## broken\n@layer nowhere\n\n"
    "# Layers\n\n## late\nsine 64 0 1\n\n# Motifs\n\n## hit\n0 0 1\n\n"
    "# Subtitles\n\n## main\n0 A\n4\n";

// The output without a device: the test pulls the mixer itself.
struct PulledOutput {
  audioout::Mixer mixer{2, 44'100};
  system::SoundSystem sound{system::Backend::on_mixer(mixer.input(), audioout::StreamConfig{2, 44'100, std::nullopt})};

  // Pulls `frames` frames and returns the first frame (counted from `offset`) that is not silent.
  std::optional<std::uint64_t> pull(std::uint64_t frames, std::uint64_t offset = 0) {
    std::vector<float> out(2 * frames);
    mixer.render(out);
    for (std::uint64_t i = 0; i < frames; ++i) {
      if (out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f) return offset + i;
    }
    return std::nullopt;
  }
};

TEST(SongPlayer, WithoutADeviceTheSongRendersAndTheSinkFails) {
  system::SoundSystem absent{std::nullopt};
  SongPlayer player;
  const auto started = player.play(absent, program_of(quiet_song));
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().kind, PlayerError::Kind::Sink);
  EXPECT_FALSE(player.is_playing());
  ASSERT_TRUE(player.playback().has_value());
  EXPECT_EQ(player.playback()->song_end, std::nullopt) << "the end is only set once a mix runs";
  EXPECT_EQ(player.tempo().span, 65.0f) << "the song was resolved and its controls stored";
}

TEST(SongPlayer, PositionBeatSubtitlesAndStingers) {
  PulledOutput output;
  SongPlayer player;
  ASSERT_TRUE(player.play(output.sound, program_of(quiet_song)).has_value());
  ASSERT_TRUE(player.is_playing());
  EXPECT_EQ(player.playback()->song_end, std::optional<std::uint64_t>(65u * 22'050u));
  EXPECT_TRUE(player.shared()->expects_follower());
  EXPECT_EQ(player.current_subtitle(), std::optional<std::string>("A"));

  // Beat 3.2 at two beats per second.
  EXPECT_EQ(output.pull(70'560), std::nullopt);
  EXPECT_NEAR(*player.current_song_beat(), 3.2f, 1e-4f);
  EXPECT_EQ(player.current_subtitle(), std::optional<std::string>("A"));
  const DocumentBank bank(player.playback()->document);
  ASSERT_TRUE(player.play_stinger(bank, "hit", "sine", 1, std::nullopt).has_value());
  // The sine starts at phase 0, so its first frame is still silent.
  EXPECT_EQ(output.pull(88'200 - 70'560 + 100, 70'560), std::optional<std::uint64_t>(88'201u))
      << "quantize 1 waits for beat 4";
  EXPECT_EQ(player.current_subtitle(), std::nullopt) << "the empty subtitle at beat 4 clears the text";

  const auto missing = player.play_stinger(bank, "nothing", "sine", 0, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, PlayerError::Kind::UnknownMotif);
}

TEST(SongPlayer, StingerOnTheNextBarOfThree) {
  PulledOutput output;
  SongPlayer player;
  std::string song = quiet_song;
  song.replace(song.find("@tempo 120"), 10, "@tempo 120\n@signature 3 4");
  ASSERT_TRUE(player.play(output.sound, program_of(song)).has_value());
  ASSERT_EQ(player.beats_per_bar(), 3.0f);
  EXPECT_EQ(output.pull(70'560), std::nullopt);
  const DocumentBank bank(player.playback()->document);
  ASSERT_TRUE(player.play_stinger(bank, "hit", "sine", 2, std::nullopt).has_value());
  EXPECT_EQ(output.pull(132'300 - 70'560 + 100, 70'560), std::optional<std::uint64_t>(132'301u)) << "beat 6";
}

TEST(SongPlayer, RenderErrorKeepsTheOldSongAndVolumesCarryOver) {
  PulledOutput output;
  SongPlayer player;
  player.set_master_volume(-1.0f);
  EXPECT_EQ(player.master_volume(), 0.0f);
  player.set_master_volume(0.25f);
  ASSERT_TRUE(player.play(output.sound, program_of(quiet_song)).has_value());
  EXPECT_EQ(player.shared()->master_volume(), 0.25f) << "a new mix starts at the stored volume";
  const std::shared_ptr<SharedMix> playing = player.shared();

  const auto failed = player.enter_song(output.sound, "broken", 0.0f, std::nullopt);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "unknown layer 'nowhere'");
  EXPECT_EQ(player.shared(), playing) << "the old mix goes on";
  EXPECT_TRUE(player.is_playing());
  EXPECT_EQ(player.enter_song(output.sound, "none", 0.0f, std::nullopt).error().kind, PlayerError::Kind::UnknownSong);

  player.set_layer_volume(0, 0.5f);
  EXPECT_EQ(playing->layer_volume(0), 0.5f);
  player.set_layer_volume(7, 0.9f);  // past the song's layers: nothing
  EXPECT_EQ(playing->layer_volume(0), 0.5f);
  EXPECT_FALSE(player.apply_snapshot("none"));

  player.pause();
  EXPECT_TRUE(player.is_paused());
  player.resume();
  EXPECT_FALSE(player.is_paused());
  player.stop();
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(player.current_song_beat(), std::nullopt);
  EXPECT_EQ(player.master_volume(), 0.25f);
}

TEST(SongPlayer, BeatOfATempoRamp) {
  PulledOutput output;
  SongPlayer player;
  ASSERT_TRUE(player
                  .play(output.sound, program_of("# Songs\n\n## ramp\n@tempo 60 120\n@length 8\n@layer a\n\n"
                                                 "# Layers\n\n## a\nsine 0 0 8\n"))
                  .has_value());
  const auto frames = static_cast<std::uint64_t>(8.0 * std::log(2.0) * 44'100.0);
  output.pull(frames);
  EXPECT_NEAR(*player.current_song_beat(), 8.0f, 1e-3f);
}

}  // namespace
}  // namespace songloom::track::player

namespace songloom::track::player {
namespace {

TEST(SongPlayer, SeekSpeedAndAnUnquantizedStinger) {
  PulledOutput output;
  SongPlayer player;
  ASSERT_TRUE(player.play(output.sound, program_of(quiet_song)).has_value());

  // Seeking waits for the audio thread, so the output runs on a thread of its own here.
  std::atomic<bool> running{true};
  // It pulls at most 256 frames a millisecond, so without the seek it could not get near 10 s
  // within the seek's wait.
  std::thread audio([&] {
    while (running) {
      output.pull(256);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto sought = player.seek(std::chrono::seconds(10));
  running = false;
  audio.join();
  ASSERT_TRUE(sought.has_value());
  const std::uint64_t after_seek = player.shared()->position_frames();
  EXPECT_GE(after_seek, 441'000u);

  // At double speed the mix moves two frames per output frame (after the control is picked up).
  player.set_speed(2.0f);
  output.pull(4'410);
  const std::uint64_t before = player.shared()->position_frames();
  output.pull(4'410);
  EXPECT_EQ(player.shared()->position_frames() - before, 8'820u);
  player.set_speed(1.0f);
  output.pull(4'410);

  // Quantize 0 starts the stinger where the mix is now, inside the song's silent stretch.
  const DocumentBank bank(player.playback()->document);
  ASSERT_TRUE(player.play_stinger(bank, "hit", "sine", 0, std::nullopt).has_value());
  EXPECT_TRUE(output.pull(64).has_value());
}

}  // namespace
}  // namespace songloom::track::player
