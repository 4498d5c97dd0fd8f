#pragma once

// Audio files written at test time, in a fresh directory per test.

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace songloom::testing {

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / (std::string("songloom-") + info->test_suite_name() + "-" +
                                                      info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes interleaved float samples; false when this build of the library cannot write the format.
inline bool write_audio(const std::filesystem::path& path, int format, int channels, int rate,
                        const std::vector<float>& samples) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  if (sf_format_check(&info) == 0) return false;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  sf_close(file);
  return ok;
}

// A stereo tone: 441 Hz at level 0.5 on the left, and on the right the same plus 0.25.
inline std::vector<float> stereo_tone(int rate, int frames) {
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const float s = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 441.0 * i / rate));
    samples.push_back(s);
    samples.push_back(s + 0.25f);
  }
  return samples;
}

}  // namespace songloom::testing
