#include "test_sources.hpp"

#include "audioout/decode.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>

namespace audioout {
namespace {

class Decode : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("audioout-decode-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path write(const std::string& name, int format, const std::vector<float>& samples, int channels,
                              int rate) {
    const std::filesystem::path path = directory_ / name;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file != nullptr) {
      EXPECT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels)),
                static_cast<sf_count_t>(samples.size() / channels));
      sf_close(file);
    }
    return path;
  }

  static std::filesystem::path fixtures_directory() { return AUDIOOUT_FIXTURES; }

  std::filesystem::path directory_;
};

// Stereo, left a 441 Hz sine, right its negation.
std::vector<float> stereo_tone(std::size_t frames, std::uint32_t rate) {
  const std::vector<float> mono = testing::sine(frames, 441.0f, 0.5f, rate);
  std::vector<float> stereo;
  for (float sample : mono) {
    stereo.push_back(sample);
    stereo.push_back(-sample);
  }
  return stereo;
}

TEST_F(Decode, WavAndFlacRoundTrip) {
  struct Case {
    const char* name;
    int format;
    float tolerance;
  };
  const Case cases[] = {
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32'768.0f},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0f / 32'768.0f},
      {"pcm24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0f / 8'388'608.0f},
  };
  const std::vector<float> samples = stereo_tone(10'000, 22'050);
  for (const Case& c : cases) {
    const auto decoded = decode_file(write(c.name, c.format, samples, 2, 22'050));
    ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().message;
    EXPECT_EQ(decoded->channels, 2u) << c.name;
    EXPECT_EQ(decoded->sample_rate, 22'050u) << c.name;
    ASSERT_EQ(decoded->samples.size(), samples.size()) << c.name;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_NEAR(decoded->samples[i], samples[i], c.tolerance) << c.name << " at " << i;
    }
  }
}

// With many channels a read chunk holds only a few frames; frames still arrive whole and in order
// across the chunk boundaries.
TEST_F(Decode, ManyChannelsKeepTheirPlacesAcrossReads) {
  constexpr int channels = 1'000;
  constexpr int frames = 37;
  std::vector<float> samples;
  for (int frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < channels; ++channel) {
      samples.push_back(static_cast<float>(frame * channels + channel) / (frames * channels));
    }
  }
  const auto decoded = decode_file(write("many.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, samples, channels, 8'000));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->channels, channels);
  EXPECT_EQ(decoded->samples, samples);
}

// Half a second of a 441 Hz sine at level 0.5, mono at 44,100 Hz, in each of the five formats:
// four written here through libsndfile's encoders, AAC in MP4 from a committed file (see
// fixtures/README.md). Lossy formats may add up to one codec frame of padding at the end.
struct FormatCase {
  const char* name;
  int format;  // 0: the committed fixture
  std::size_t most_frames;
  double rms_tolerance;
};

constexpr std::size_t tone_frames = 22'050;
const FormatCase five_formats[] = {
    {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone_frames, 0.001},
    {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, tone_frames, 0.001},
    {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, tone_frames, 0.01},
    {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, tone_frames + 1'152, 0.01},
    {"tone.m4a", 0, tone_frames + 1'023, 0.01},
};

TEST_F(Decode, EveryFormatDecodesToItsLengthAndLevel) {
  const std::vector<float> tone = testing::sine(tone_frames, 441.0f, 0.5f);
  for (const FormatCase& f : five_formats) {
    SCOPED_TRACE(f.name);
    const auto decoded =
        decode_file(f.format != 0 ? write(f.name, f.format, tone, 1, 44'100) : fixtures_directory() / f.name);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded->channels, 1u);
    EXPECT_EQ(decoded->sample_rate, 44'100u);
    EXPECT_GE(decoded->samples.size(), tone_frames);
    EXPECT_LE(decoded->samples.size(), f.most_frames);
    const std::span<const float> body(decoded->samples.data(), std::min(decoded->samples.size(), tone_frames));
    EXPECT_NEAR(testing::rms(body), 0.5 / std::numbers::sqrt2, f.rms_tolerance);
    // The level is the tone's, not noise's: nearly all of it sits at 441 Hz.
    EXPECT_NEAR(testing::goertzel(body, 441.0, 44'100.0), 0.0625, 0.005);
  }
}

// The decoder gives AAC channels as separate planes; they interleave without trading places.
TEST_F(Decode, AacChannelsKeepTheirPlaces) {
  const auto decoded = decode_file(fixtures_directory() / "left-only.m4a");
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  ASSERT_EQ(decoded->channels, 2u);
  const std::span<const float> samples = decoded->samples;
  EXPECT_NEAR(testing::rms(testing::left(samples)), 0.5 / std::numbers::sqrt2, 0.03);
  EXPECT_LT(testing::rms(testing::left(samples.subspan(1))), 0.01);  // every second sample from the first right one
}

TEST_F(Decode, ConvertsToOneChannelAt44100) {
  // Left and right differ: the mono mix is their mean.
  std::vector<float> samples;
  for (int i = 0; i < 1'000; ++i) {
    samples.push_back(0.5f);
    samples.push_back(0.25f);
  }
  const auto decoded = decode_file(write("half-rate.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, samples, 2, 22'050));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  const std::vector<float> mono = convert_samples(*decoded, 1, 44'100);
  EXPECT_EQ(mono.size(), 1'999u);  // about twice as many samples as the file holds frames
  EXPECT_TRUE(std::all_of(mono.begin(), mono.end(), [](float s) { return s == 0.375f; }));

  const auto native = decode_file(write("native.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {0.1f, 0.2f}, 1, 44'100));
  ASSERT_TRUE(native.has_value());
  EXPECT_EQ(convert_samples(*native, 1, 44'100), (std::vector<float>{0.1f, 0.2f}));

  // Pitch preserved through the rate change: the tone still peaks at 441 Hz.
  const auto tone = decode_file(
      write("tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, testing::sine(11'025, 441.0f, 0.5f, 11'025), 1, 11'025));
  ASSERT_TRUE(tone.has_value());
  const std::vector<float> at_44100 = convert_samples(*tone, 1, 44'100);
  EXPECT_EQ(at_44100.size(), 44'097u);
  const double peak = testing::goertzel(at_44100, 441.0, 44'100.0);
  EXPECT_NEAR(peak, 0.0625, 0.005);
  EXPECT_LT(testing::goertzel(at_44100, 882.0, 44'100.0), peak / 100.0);
}

TEST_F(Decode, OpenAndDecodeErrorsAreKeptApart) {
  const auto missing = decode_file(directory_ / "missing.wav");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, DecodeError::Kind::Open);
  EXPECT_EQ(missing.error().message, "No such file or directory");

  const auto directory = decode_file(directory_);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().kind, DecodeError::Kind::Open);
  EXPECT_EQ(directory.error().message, "Is a directory");

  for (const std::string& contents :
       {std::string(), std::string("RIFF\x24\0\0\0WAVEjunk", 16), std::string(5'000, 'x')}) {
    const std::filesystem::path path = directory_ / "broken.wav";
    std::ofstream(path, std::ios::binary) << contents;
    const auto broken = decode_file(path);
    ASSERT_FALSE(broken.has_value()) << contents.size();
    EXPECT_EQ(broken.error().kind, DecodeError::Kind::Decode) << contents.size();
    EXPECT_FALSE(broken.error().message.empty());
  }
}

// An MP4 file states the length of each sample table, and the demuxer reserves that much before it
// reads the table. A file of a few kilobytes claiming a table of 256 MiB is refused up front.
TEST_F(Decode, AnMp4TableClaimingAHugeLengthIsRefusedBeforeItIsReserved) {
  std::ifstream in(fixtures_directory() / "tone.m4a", std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The chunk offset table: size, "stco", version and flags, then the number of 8-byte entries
  // (one in the fixture), set here to 2^25.
  const std::size_t table = contents.find("stco");
  ASSERT_NE(table, std::string::npos);
  ASSERT_EQ(contents.substr(table + 8, 4), std::string("\0\0\0\x01", 4));
  contents.replace(table + 8, 4, std::string("\x02\0\0\0", 4));
  const std::filesystem::path path = directory_ / "huge-table.m4a";
  std::ofstream(path, std::ios::binary) << contents;

  const auto decoded = decode_file(path);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().kind, DecodeError::Kind::Decode);
  EXPECT_EQ(decoded.error().message, std::strerror(ENOMEM));
}

TEST_F(Decode, AnEmptyStreamDecodesToNoSamples) {
  const auto empty = decode_file(write("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, 1, 44'100));
  ASSERT_TRUE(empty.has_value()) << empty.error().message;
  EXPECT_TRUE(empty->samples.empty());
  EXPECT_TRUE(convert_samples(*empty, 1, 44'100).empty());
}

}  // namespace
}  // namespace audioout
