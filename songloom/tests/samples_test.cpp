/*
 * Follows a sample from its choice to its playback: picking the zone for a pitch, resolving its
 * path, decoding the file to mono at 44,100 Hz through a SampleCache, and resampling it under a
 * volume envelope. Audio files are produced in a TempDir by write_audio, or byte by byte where the
 * header has to be invalid; the AAC file alone comes from a path set by the build. Failed loads
 * are checked by PlayerError kind, which tells a file that cannot be opened from one that cannot
 * be decoded.
 */
#include "sample_files.hpp"

#include "songloom/track/player/samples.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace songloom::track::player {
namespace {

using song::SampleZone;
using testing::TempDir;
using testing::write_audio;

// A zone containing the pitch wins, and the first such zone if several do. Otherwise the zone with
// the nearest edge is taken, the earlier one on a tie. Between b (up to 14) and c (from 20), pitch
// 17 is 3 from both and gives b, while 17.5 is 3.5 from b and 2.5 from c and gives c.
TEST(Samples, ZoneChoice) {
  const std::vector<SampleZone> two{{"a", 0.0f, 11.0f}, {"b", 12.0f, 23.0f}};
  const std::vector<SampleZone> three{{"a", 0.0f, 4.0f}, {"b", 10.0f, 14.0f}, {"c", 20.0f, 30.0f}};
  const std::vector<SampleZone> one{{"only", 0.0f, 1.0f}};
  const std::vector<SampleZone> overlapping{{"a", 0.0f, 12.0f}, {"b", 12.0f, 24.0f}};
  const struct {
    const std::vector<SampleZone>* zones;
    float pitch;
    const char* expected;
  } cases[] = {
      {&two, 11.5f, "a"},  // equally far from both: the earlier wins
      {&two, 30.0f, "b"},    {&two, -5.0f, "a"},    {&two, 12.0f, "b"},         {&two, 11.0f, "a"},
      {&three, 7.0f, "a"},  // 3 from a's upper end against 3 from b's lower end
      {&three, 8.0f, "b"},   {&three, 16.5f, "b"},  {&three, 17.0f, "b"},       {&three, 17.5f, "c"},
      {&three, 100.0f, "c"}, {&one, 50.0f, "only"}, {&overlapping, 12.0f, "a"},  // the first containing zone
  };
  for (const auto& c : cases) {
    const SampleZone* zone = choose_zone(*c.zones, c.pitch);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->path, c.expected) << "pitch " << c.pitch;
  }
  const std::vector<SampleZone> full{SampleZone::full_range("x")};
  // Compares addresses: the result points into the caller's vector, so it is valid only as long as
  // that vector is. With no zones there is nothing to point at and the result is null.
  EXPECT_EQ(choose_zone(full, -1000.0f), &full[0]);
  EXPECT_EQ(choose_zone({}, 0.0f), nullptr);
}

// A relative path is joined to the base directory, an absolute one ignores it, and without a base
// the path is used as written.
TEST(Samples, ResolvePath) {
  EXPECT_EQ(resolve_path(std::filesystem::path("/songs"), "drums/kick.wav"), "/songs/drums/kick.wav");
  EXPECT_EQ(resolve_path(std::filesystem::path("/songs"), "/abs/kick.wav"), "/abs/kick.wav");
  EXPECT_EQ(resolve_path(std::nullopt, "drums/kick.wav"), "drums/kick.wav");
}

// 22,050 Hz stereo files of every format the library writes decode to mono at 44,100 Hz with
// twice as many samples as they hold frames.
TEST(Samples, FixturesDecodeToMonoAt44100) {
  TempDir dir;
  constexpr int frames = 11'025;
  const std::vector<float> tone = testing::stereo_tone(22'050, frames);
  const struct {
    const char* name;
    int format;
    bool required;
    int tolerance;
  } formats[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true, 2},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true, 2},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true, 2},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, 2},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const auto path = dir.path() / f.name;
    if (!write_audio(path, f.format, 2, 22'050, tone)) {
      // Every row is marked required, so a library build that cannot write one of these formats
      // fails the test. The continue keeps the loop from loading a file that was not written.
      EXPECT_FALSE(f.required) << "the library cannot write " << f.name;
      continue;
    }
    SampleCache cache;
    auto data = load_sample(path, cache);
    ASSERT_TRUE(data) << data.error().message();
    const auto length = static_cast<long>((*data)->size());
    // 11,025 frames at 22,050 Hz become about 22,050 samples. The slack of 2 allows for rounding
    // at the ends of the resampled signal.
    EXPECT_NEAR(length, 2 * frames, f.tolerance);
    // Mono is the mean of the channels: the tone centred on 0.125, peaking near 0.625.
    double sum = 0.0;
    float peak = 0.0f;
    for (float s : **data) {
      sum += s;
      peak = std::max(peak, s);
    }
    // The tone runs for 220.5 cycles, and the odd half cycle moves the mean by less than 0.001,
    // well inside the tolerance. The peak gets more room because lossy formats change the waveform
    // slightly.
    EXPECT_NEAR(sum / static_cast<double>(length), 0.125, 0.01);
    EXPECT_NEAR(peak, 0.625f, 0.03f);
  }
}

TEST(Samples, ExactWaveValuesAreInterleavedBetweenFrames) {
  TempDir dir;
  const auto path = dir.path() / "ramp.wav";
  // Mono of (l, r) is (l + r) / 2: 0.5, 1.0, 1.5 → 0.25, 0.5, 0.75.
  ASSERT_TRUE(write_audio(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44'100, {0.0f, 0.5f, 0.25f, 0.75f, 0.5f, 1.0f}));
  SampleCache cache;
  auto data = load_sample(path, cache);
  ASSERT_TRUE(data);
  // Exact equality works here because the file is already at 44,100 Hz, so nothing is resampled,
  // and these values and their means are exact in binary.
  EXPECT_EQ(**data, (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST(Samples, OneDecodePerPathAndFailuresAreNotCached) {
  TempDir dir;
  const auto path = dir.path() / "tone.wav";
  ASSERT_TRUE(write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22'050, testing::stereo_tone(22'050, 100)));
  SampleCache cache;
  auto first = load_sample(path, cache);
  ASSERT_TRUE(first);
  std::filesystem::remove(path);
  auto second = load_sample(path, cache);  // served from the cache: the file is gone
  ASSERT_TRUE(second);
  // Both results share one decoded buffer; the second call did not produce an equal copy.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(cache.size(), 1u);

  const auto missing = dir.path() / "missing.wav";
  auto open = load_sample(missing, cache);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().kind, PlayerError::Kind::FileOpen);
  EXPECT_EQ(open.error().message(), "could not open audio file '" + missing.string() + "': No such file or directory");

  const auto garbage = dir.path() / "garbage.wav";
  std::ofstream(garbage) << "this is not audio at all, just text";
  auto decode = load_sample(garbage, cache);
  ASSERT_FALSE(decode);
  EXPECT_EQ(decode.error().kind, PlayerError::Kind::FileDecode);
  EXPECT_TRUE(decode.error().message().starts_with("could not decode audio file '" + garbage.string() + "': "));
  // Still only the first file: neither the missing file nor the undecodable one left an entry
  // behind.
  EXPECT_EQ(cache.size(), 1u);

  // Once the file exists the same path loads: the failure was not kept.
  ASSERT_TRUE(write_audio(missing, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44'100, {0.5f}));
  EXPECT_TRUE(load_sample(missing, cache));
}

// Each of the five formats loads; the same file with everything after its first 16 bytes (what
// marks its format) replaced fails with the decode message that names the file.
TEST(Samples, ACorruptFileOfEveryFormatFailsWithTheDecodeMessage) {
  TempDir dir;
  const std::vector<float> tone = testing::stereo_tone(44'100, 4'410);
  const struct {
    const char* name;
    int format;  // 0: the committed AAC file
  } formats[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
      {"tone.m4a", 0},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    // The AAC file is the one format not written here. A format of 0 keeps this path, and the
    // other rows replace it with a freshly written file.
    std::filesystem::path good = SONGLOOM_AAC_FIXTURE;
    if (f.format != 0) {
      good = dir.path() / f.name;
      ASSERT_TRUE(write_audio(good, f.format, 2, 44'100, tone));
    }
    SampleCache cache;
    auto loaded = load_sample(good, cache);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_FALSE((*loaded)->empty());

    std::ifstream in(good, std::ios::binary);
    // Sized to 16 before the read, because read copies into existing storage and does not grow the
    // string.
    std::string bytes(16, '\0');
    in.read(bytes.data(), 16);
    bytes.append(4'000, '\x5a');
    const auto corrupt = dir.path() / (std::string("corrupt-") + f.name);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // load_sample opens the file.
    std::ofstream(corrupt, std::ios::binary) << bytes;
    auto refused = load_sample(corrupt, cache);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, PlayerError::Kind::FileDecode);
    EXPECT_TRUE(refused.error().message().starts_with("could not decode audio file '" + corrupt.string() + "': "))
        << refused.error().message();
  }
}

// A 16-bit PCM WAV file written byte by byte, so that its header can say what no writer would.
std::string wav_bytes(std::uint16_t channels, std::uint32_t rate) {
  std::string bytes;
  // WAV fields are little-endian, so the low byte goes first, and u32 likewise writes its low half
  // first. A rate of 22,050 (0x5622) becomes the bytes 22 56 00 00.
  auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  // Eight bytes of samples: two stereo frames at 16 bits.
  const std::uint32_t data_size = 8;
  bytes += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36 here.
  u32(36 + data_size);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(rate);
  // Bytes per second, then bytes per frame below, are derived from the arguments. A channel count
  // or rate of 0 therefore carries through to these fields too.
  u32(rate * channels * 2);
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  bytes += "data";
  u32(data_size);
  bytes.append(data_size, '\0');
  return bytes;
}

TEST(Samples, StreamsWithoutChannelsOrRateAreDecodeErrors) {
  TempDir dir;
  const struct {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    // The good file is the control: it comes from the same writer, so a refusal of the other two
    // is down to the zero field and not to the handwritten header.
    bool loads;
  } cases[] = {{"good.wav", 2, 22'050, true}, {"no-channels.wav", 0, 22'050, false}, {"no-rate.wav", 2, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / c.name;
    std::ofstream(path, std::ios::binary) << wav_bytes(c.channels, c.rate);
    SampleCache cache;
    auto data = load_sample(path, cache);
    EXPECT_EQ(data.has_value(), c.loads);
    if (!data) {
      EXPECT_EQ(data.error().kind, PlayerError::Kind::FileDecode) << data.error().message();
    }
  }
}

TEST(Samples, AFileLongerThanTenMinutesIsADecodeError) {
  TempDir dir;
  // A low rate keeps the file small: 1,000 Hz for 600 s and for 600 s and one frame.
  const auto fits = dir.path() / "fits.wav";
  const auto long_file = dir.path() / "long.wav";
  ASSERT_TRUE(write_audio(fits, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1'000, std::vector<float>(600'000, 0.0f)));
  ASSERT_TRUE(write_audio(long_file, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1'000, std::vector<float>(600'001, 0.0f)));
  SampleCache cache;
  auto ok = load_sample(fits, cache);
  ASSERT_TRUE(ok) << ok.error().message();
  // The limit itself is allowed: 600,000 frames at 1,000 Hz are exactly 600 s and load, and one
  // frame more is refused. One source frame becomes 44.1 output samples, so a tolerance of 45
  // amounts to about one source frame.
  EXPECT_NEAR(static_cast<double>((*ok)->size()), static_cast<double>(max_sample_frames), 45.0);
  auto refused = load_sample(long_file, cache);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "could not decode audio file '" + long_file.string() + "': the audio is longer than 10 minutes");
}

// The length is the frame count divided by the speed ratio, so 1,000 frames at ratio 2 give 500. A
// short sample at a high ratio still gets one frame, while an empty input or a ratio that is zero,
// negative or NaN gives 0.
TEST(Samples, ResampledLength) {
  EXPECT_EQ(resampled_length(1000, 1.0f), 1000u);
  EXPECT_EQ(resampled_length(1000, 2.0f), 500u);
  EXPECT_EQ(resampled_length(1000, 0.5f), 2000u);
  EXPECT_EQ(resampled_length(1, 4.0f), 1u);  // at least one frame
  EXPECT_EQ(resampled_length(1000, 0.0f), 0u);
  EXPECT_EQ(resampled_length(1000, -1.0f), 0u);
  EXPECT_EQ(resampled_length(1000, std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(resampled_length(0, 1.0f), 0u);
}

TEST(Samples, ResampleInterpolatesAndAppliesTheEnvelope) {
  const std::vector<float> data{0.0f, 1.0f, 0.0f, -1.0f};
  const std::vector<song::WavePoint> flat{{0.0f, 1.0f, song::Curve::linear()}};
  // Half speed reads positions 0, 0.5, 1 and so on up to 3.5, interpolates between neighbours and
  // doubles the result: position 0.5 gives 0.5 × 2 = 1. Position 3.5 has no right neighbour and
  // repeats the last value, -1 × 2.
  EXPECT_EQ(resample_with_volume(data, 0.5f, flat, 8, 2.0f),
            (std::vector<float>{0.0f, 1.0f, 2.0f, 1.0f, 0.0f, -1.0f, -2.0f, -2.0f}));  // the last value is held
  // Double speed reads positions 0 and 2, which both hold 0.
  EXPECT_EQ(resample_with_volume(data, 2.0f, flat, 2, 1.0f), (std::vector<float>{0.0f, 0.0f}));
  // The envelope spans the output: a linear fade from 1 to 0 over four frames.
  const std::vector<float> ones(4, 1.0f);
  const std::vector<song::WavePoint> fade{{0.0f, 1.0f, song::Curve::linear()}, {1.0f, 0.0f, song::Curve::linear()}};
  // Output frame i reads the envelope at i / 4, so the last frame sits at 0.75 with gain 0.25 and
  // the end point at x = 1 is not reached.
  EXPECT_EQ(resample_with_volume(ones, 1.0f, fade, 4, 1.0f), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
  // Without envelope points the gain is 0.
  EXPECT_EQ(resample_with_volume(ones, 1.0f, {}, 2, 1.0f), (std::vector<float>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace songloom::track::player
