/*
 * Checks the music and ambience side of the sound set: which song a theme starts, at which tempo
 * and volume, with which ambience bed, and how menu, race and final lap follow one another. Beds,
 * engine voices and ambience volumes are captured by the recording output, while the music is
 * rendered into a mixer that the test pulls by hand, so time moves by counted frames instead of a
 * clock. Where both are used, the mixer is declared first and so outlives the sound set playing
 * into it. Some tests run with no device at all and look at the stored playback state alone.
 */
#include "recording_output.hpp"

#include "sound/sound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rallox::sound {
namespace {

using songloom::texture::Texture;
using testing::PulledMixer;
using testing::Recorded;
using testing::RecordingOutput;

// A failed read is recorded as a test failure but does not stop the caller, which then gets a null
// bank. ASSERT_TRUE cannot be used here because it needs a function returning void.
std::shared_ptr<const songloom::track::player::DocumentBank> instruments() {
  auto document = read_instruments(sounds_track());
  EXPECT_TRUE(document.has_value());
  return document ? std::make_shared<const songloom::track::player::DocumentBank>(*document) : nullptr;
}

// The bed must be the preset's own sample stream scaled by the gain.
void expect_bed(Texture actual, Texture preset, float gain, const std::string& what) {
  // Both textures are taken by value because next() advances them; they must start from the same
  // position for the streams to line up. The comparison is exact, with no tolerance, so a bed must
  // apply its gain as the same single float multiplication.
  for (int i = 0; i < 8'192; ++i) {
    const float expected = *preset.next() * gain;
    // A mismatch leaves this helper at the first differing sample, but the calling test carries
    // on.
    ASSERT_EQ(*actual.next(), expected) << what << " sample " << i;
  }
}

// How long `samples` (stereo) stay at exact silence from their end backwards, in frames.
std::size_t silent_tail(const std::vector<float>& samples) {
  std::size_t frames = 0;
  // A frame counts when both its channels are exactly zero. For {0.1, 0, 0, 0, 0, 0} the walk
  // counts two frames, then stops at the first because its left sample is 0.1. Empty input gives
  // 0.
  for (std::size_t i = samples.size(); i >= 2 && samples[i - 1] == 0.0f && samples[i - 2] == 0.0f; i -= 2) ++frames;
  return frames;
}

TEST(MusicTest, WithoutADeviceEveryCourseStillCompilesRendersAndReturns) {
  GameSounds sounds{SystemOutput{songloom::system::SoundSystem{std::nullopt}}};
  sounds.start_menu_music();
  ASSERT_TRUE(sounds.music().playback().has_value());
  EXPECT_EQ(sounds.music().playback()->song, "menu");
  EXPECT_EQ(sounds.music().tempo().bpm, 90.0f);
  EXPECT_FALSE(sounds.music().is_playing());

  // The expected tempo and the length of one pass in beats: 8 beats at 105 bpm last 8 * 60 / 105,
  // about 4.57 s.
  struct Course {
    float bpm;
    float pass;
  };
  // Rows are indexed by theme. A theme added without a row here would get zeroes and fail the
  // tempo check below, while a surplus row does not compile.
  const std::array<Course, theme_count> courses{{{105, 8},
                                                 {82.5f, 14.5f},
                                                 {75, 12},
                                                 {82.5f, 12},
                                                 {135, 12},
                                                 {120, 12},
                                                 {90, 16},
                                                 {105, 12.5f},
                                                 {120, 12},
                                                 {142.5f, 12},
                                                 {97.5f, 16},
                                                 {112.5f, 16}}};
  for (std::size_t theme = 0; theme < theme_count; ++theme) {
    SCOPED_TRACE(theme);
    sounds.start_racing_music(theme);
    // The song was resolved and its timing stored before the missing device stopped it.
    ASSERT_TRUE(sounds.music().playback().has_value());
    EXPECT_EQ(sounds.music().playback()->song, "loop");
    // Exact comparison is sound because every tempo and length in the table is a multiple of one
    // half, which a float holds exactly.
    EXPECT_EQ(sounds.music().tempo().bpm, courses[theme].bpm);
    EXPECT_EQ(sounds.music().tempo().span, courses[theme].pass);
    EXPECT_FALSE(sounds.music().is_playing());
    // Nothing is expected of these calls except that they return without a device.
    sounds.set_final_lap();
    for (int frame = 0; frame < 3; ++frame) sounds.update_ambient(theme, 1.0f / 60.0f);
  }
}

TEST(MusicTest, AmbienceBedsAreTheirPresetsAtTheirGain) {
  using Bed = Ambience::Bed;
  // The preset is held as a factory so that each row compares against a fresh stream from its
  // first sample.
  struct Row {
    Ambience ambience;
    std::function<Texture()> preset;
  };
  // Lava appears at two gains, which shows that the gain comes from the row and not from the bed.
  for (const Row& row : {Row{{Bed::Wind, 0.4f}, Texture::wind}, Row{{Bed::Rain, 0.15f}, Texture::rain},
                         Row{{Bed::Electric, 0.15f}, Texture::electric}, Row{{Bed::Lava, 1.0f}, Texture::lava},
                         Row{{Bed::Lava, 0.8f}, Texture::lava}}) {
    expect_bed(row.ambience.texture(), row.preset(), row.ambience.master_gain,
               std::to_string(static_cast<int>(row.ambience.bed)));
  }
}

TEST(MusicTest, ARaceStartsItsMusicAndBedAtTheStoredVolumes) {
  PulledMixer out;
  Recorded sounds{RecordingOutput{out.system()}};
  // Set before the race starts, so the checks below show that starting music and bed picks up
  // volumes stored earlier.
  sounds.set_volumes({.music = 0.3f, .effects = 1.0f, .ambient = 0.6f});
  sounds.start_racing_music(1);  // water: rain at 0.5

  ASSERT_TRUE(sounds.music().is_playing());
  EXPECT_EQ(sounds.music().playback()->song, "loop");
  EXPECT_EQ(sounds.music().master_volume(), 0.3f);
  EXPECT_EQ(sounds.music().shared()->master_volume(), 0.3f);
  ASSERT_EQ(sounds.output().beds.size(), 1u);
  // The bed carries its own gain of 0.5, not 0.5 * 0.6 = 0.3: the ambient volume reaches the
  // output separately, as checked next.
  expect_bed(std::move(sounds.output().beds[0]), Texture::rain(), 0.5f, "water");
  ASSERT_FALSE(sounds.output().ambient_volumes.empty());
  EXPECT_EQ(sounds.output().ambient_volumes.back(), 0.6f);
  EXPECT_GT(testing::rms(out.pull(4'410), 0, 2 * 4'410), 1e-3) << "the course music reaches the mixer";
}

TEST(MusicTest, MenuMusicStopsTheRaceAmbienceAndEngines) {
  PulledMixer out;
  Recorded sounds{RecordingOutput{out.system()}};
  sounds.set_instruments(instruments());
  sounds.set_volumes({.music = 0.5f, .effects = 1.0f, .ambient = 0.7f});
  sounds.start_racing_music(6);
  const std::array cars{rallox_logic::CarVariant::Racer, rallox_logic::CarVariant::Tank};
  sounds.start_engines(cars);
  sounds.update_engine(0, 10.0f, 20.0f, 1.0f);
  sounds.update_engine(1, 10.0f, 20.0f, 1.0f);
  ASSERT_EQ(sounds.engine_count(), 2u);
  ASSERT_EQ(sounds.output().ambient_stops, 0);
  // Kept so that the menu can be shown to play on a mix of its own, not on the race's.
  const auto race_mix = sounds.music().shared();
  ASSERT_NE(race_mix, nullptr);

  sounds.start_menu_music();
  ASSERT_TRUE(sounds.music().playback().has_value());
  EXPECT_EQ(sounds.music().playback()->song, "menu");
  EXPECT_TRUE(sounds.music().is_playing());
  EXPECT_NE(sounds.music().shared(), race_mix);
  EXPECT_EQ(sounds.music().shared()->master_volume(), 0.5f);
  EXPECT_EQ(sounds.output().ambient_stops, 1);
  EXPECT_EQ(sounds.output().ambient_volumes.back(), 0.7f);
  EXPECT_EQ(sounds.engine_count(), 0u);
  ASSERT_EQ(sounds.output().voices.size(), 2u);
  for (auto& voice : sounds.output().voices) {
    // The recorded voices are pulled directly, without the mixer. The cap of 44,100 keeps a voice
    // that never ends from hanging the test, and reaching it fails the check.
    std::size_t frames = 0;
    while (frames < 44'100 && voice.next()) ++frames;
    EXPECT_LT(frames, 44'100u) << "a released engine fades out and ends";
  }
  EXPECT_GT(testing::rms(out.pull(4'410), 0, 2 * 4'410), 1e-3) << "the menu song reaches the mixer";
}

TEST(MusicTest, ThemesBeyondTheCoursesPlayNoMusicAndTheLavaBedAt08) {
  PulledMixer out;
  Recorded sounds{RecordingOutput{out.system()}};
  sounds.start_menu_music();
  ASSERT_TRUE(sounds.music().is_playing());
  // Lets the menu song get under way in the mixer, so that the silence measured later comes from
  // stopping it.
  out.pull(4'410);

  // The first index past the twelve courses. Of the 4,410 frames pulled afterwards, at most 410
  // may still carry sound.
  sounds.start_racing_music(12);
  EXPECT_FALSE(sounds.music().playback().has_value());
  EXPECT_FALSE(sounds.music().is_playing());
  // The stopped menu song may finish the mixer's current control period, then nothing sounds.
  EXPECT_GE(silent_tail(out.pull(4'410)), 4'000u) << "the menu song must not play on into the race";
  ASSERT_EQ(sounds.output().beds.size(), 1u);
  expect_bed(std::move(sounds.output().beds[0]), Texture::lava(), 0.8f, "theme 12");

  sounds.start_racing_music(255);
  // The recorder appends, so the bed of this second race is at index 1.
  ASSERT_EQ(sounds.output().beds.size(), 2u);
  expect_bed(std::move(sounds.output().beds[1]), Texture::lava(), 0.8f, "theme 255");
}

TEST(MusicTest, TheFinalLapSetsLapAndTheNextRaceClearsIt) {
  // No device is needed, since the parameters are kept whether or not anything plays.
  Recorded sounds;
  sounds.start_racing_music(0);
  EXPECT_EQ(sounds.music().params.count("lap"), 0u);
  sounds.set_final_lap();
  // Repeating the call must leave a single "lap" entry at 1, not count upwards.
  sounds.set_final_lap();
  EXPECT_EQ(sounds.music().params, (songloom::track::player::Parameters{{"lap", 1.0f}}));

  sounds.start_racing_music(0);
  EXPECT_EQ(sounds.music().params.count("lap"), 0u) << "a new race must not start on its final lap";
  sounds.set_final_lap();
  sounds.start_racing_music(12);  // even a race without music starts over
  EXPECT_EQ(sounds.music().params.count("lap"), 0u);
}

// Pulls the mixer a game frame at a time up to `frame`, running the frame's update after each,
// as the game loop and the audio output do.
void run_race_to(Recorded& sounds, PulledMixer& out, std::uint64_t& heard, std::uint64_t frame) {
  // `heard` belongs to the caller and carries the position from one call to the next. The last
  // pull is shortened to land exactly on `frame`: reaching 203,600 from 0 takes 277 pulls of 735
  // and one of 5. A target already reached does nothing.
  constexpr std::uint64_t game_frame = 735;  // 1/60 s
  while (heard < frame) {
    const std::uint64_t frames = std::min(game_frame, frame - heard);
    out.pull(frames);
    heard += frames;
    sounds.update_ambient(0, 1.0f / 60.0f);
  }
}

TEST(MusicTest, TheCourseMusicHandsOverToTheFinalLapOnlyOnceItBegins) {
  PulledMixer out;
  Recorded sounds{RecordingOutput{out.system()}};
  // Gives a readable name when there is no playback, where dereferencing the empty optional would
  // be undefined.
  const auto song = [&] { return sounds.music().playback() ? sounds.music().playback()->song : std::string("(none)"); };

  sounds.start_racing_music(0);
  ASSERT_TRUE(sounds.music().playback().has_value());
  ASSERT_TRUE(sounds.music().playback()->song_end.has_value());
  const std::uint64_t pass = *sounds.music().playback()->song_end;
  // 8 beats at 105 bpm come to 201,600 frames; one frame is allowed for rounding.
  EXPECT_NEAR(static_cast<double>(pass), 8.0 * 60.0 / 105.0 * 44'100.0, 1.0);

  std::uint64_t heard = 0;
  run_race_to(sounds, out, heard, pass + 2'000);
  EXPECT_EQ(song(), "loop");
  EXPECT_EQ(sounds.music().playback()->plays.at("loop"), 1u);
  EXPECT_TRUE(sounds.music().is_playing());
  EXPECT_EQ(sounds.music().layer_levels().size(), 4u);

  // Set 2,000 frames into the second pass. The next two checks stand 2,000 frames either side of
  // that pass's end, near 401,200 and 405,200, so they pin the change to the boundary.
  sounds.set_final_lap();
  run_race_to(sounds, out, heard, 2 * pass - 2'000);
  EXPECT_EQ(song(), "loop") << "the pass under way plays to its end";
  run_race_to(sounds, out, heard, 2 * pass + 2'000);
  EXPECT_EQ(song(), "final");
  EXPECT_TRUE(sounds.music().is_playing());
  EXPECT_EQ(sounds.music().layer_levels().size(), 5u) << "the final lead joins the four layers";

  // The next race starts on its first lap again: its first end repeats "loop".
  sounds.start_racing_music(0);
  EXPECT_EQ(song(), "loop");
  // The new race's song counts its frames from its own start, so the position must restart with
  // it.
  heard = 0;
  run_race_to(sounds, out, heard, pass + 2'000);
  EXPECT_EQ(song(), "loop");
  EXPECT_EQ(sounds.music().playback()->plays.at("loop"), 1u);
  sounds.set_final_lap();
  run_race_to(sounds, out, heard, 2 * pass + 2'000);
  EXPECT_EQ(song(), "final");
}

}  // namespace
}  // namespace rallox::sound
