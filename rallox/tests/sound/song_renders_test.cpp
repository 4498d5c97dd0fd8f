// Renders the menu song and two race loops to WAV files in the build folder, so that a person can
// listen to them; the test itself checks that each render is sound (audible, finite, no clipping).

#include "sound/songs.hpp"

#include "songloom/mixer.hpp"
#include "songloom/track/player/song_layers.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef RALLOX_SOUND_RENDER_DIR
// Applies when the build sets no folder. The path is relative, so the files then land under the
// directory the test is run from.
#define RALLOX_SOUND_RENDER_DIR "sound_renders"
#endif

namespace rallox::sound {
namespace {

namespace player = songloom::track::player;

// Every layer of the song at its volume, summed and softly limited, for `passes` times the song.
std::vector<float> mix_song(const songloom::track::graph::SongProgram& program, const songloom::Song& song, float beats,
                            int passes) {
  // Copies the document into shared ownership, apart from the caller's program.
  const auto document = std::make_shared<const player::MusicDocument>(program.document);
  const player::DocumentBank bank(document);
  auto layers = player::resolve_layers(bank, song);
  EXPECT_TRUE(layers.has_value());
  if (!layers) return {};
  // The caller's `beats` sets the length here, not the song's own optional length, which may be
  // absent.
  const songloom::song::Tempo tempo{song.bpm, song.ratio, beats};
  auto rendered = player::render_layers_threaded(*layers, bank, std::nullopt, tempo, true, {});
  EXPECT_TRUE(rendered.has_value()) << (rendered ? "" : rendered.error().message());
  if (!rendered) return {};
  // The samples are moved into the mixer input, so `rendered` must not be read after this line.
  auto input = player::build_mixer_from(*layers, song.params, std::move(*rendered), tempo, 0, {});
  EXPECT_EQ(input.layers.size(), song.layers.size());

  const std::uint64_t frames = player::song_end_frame(tempo, beats) * static_cast<std::uint64_t>(passes);
  std::vector<float> out;
  // Each frame adds two floats, left then right.
  out.reserve(frames * 2);
  for (std::uint64_t f = 0; f < frames; ++f) {
    float left = 0.0f, right = 0.0f;
    for (std::size_t i = 0; i < input.layers.size(); ++i) {
      // Reading every layer once per output frame keeps the layers in step with each other.
      const auto [l, r] = input.layers[i].read_frame();
      left = left + l * input.start_volumes[i];
      right = right + r * input.start_volumes[i];
    }
    // Limits the sum, not the single layers, because layers that each stay in range can exceed it
    // together.
    out.push_back(songloom::soft_clip(left));
    out.push_back(songloom::soft_clip(right));
  }
  return out;
}

void write_wav(const std::filesystem::path& path, const std::vector<float>& stereo) {
  // sf_open doesn't create missing folders.
  std::filesystem::create_directories(path.parent_path());
  SF_INFO info{};
  info.samplerate = 44'100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  // libsndfile counts frames, and a stereo frame is two floats: 200 floats make 100 frames.
  const auto frames = static_cast<sf_count_t>(stereo.size() / 2);
  EXPECT_EQ(sf_writef_float(file, stereo.data(), frames), frames);
  EXPECT_EQ(sf_close(file), 0);
}

void expect_listenable(const std::vector<float>& stereo) {
  ASSERT_FALSE(stereo.empty());
  double energy = 0.0;
  float peak = 0.0f;
  for (float s : stereo) {
    // This has to come before the peak: fmax ignores a NaN argument, so a NaN would leave no trace
    // there.
    ASSERT_TRUE(std::isfinite(s));
    peak = std::fmax(peak, std::fabs(s));
    energy += static_cast<double>(s) * s;
  }
  const double rms = std::sqrt(energy / static_cast<double>(stereo.size()));
  // An RMS of 0.01 is -40 dBFS, taken over the samples of both channels together.
  EXPECT_GT(rms, 0.01) << "too quiet to hear";
  EXPECT_LT(peak, 1.0f);
}

TEST(SongRendersTest, WritesTheMenuAndTwoRaceLoopsForListening) {
  const std::filesystem::path dir = RALLOX_SOUND_RENDER_DIR;

  auto menu = menu_program();
  ASSERT_TRUE(menu.has_value()) << menu.error().message();
  const auto menu_mix = mix_song(*menu, *menu->entry_song(), 24.0f, 2);
  // A fatal failure in here ends only the helper, so the file is still written and the failing
  // render can be listened to.
  expect_listenable(menu_mix);
  write_wav(dir / "menu.wav", menu_mix);

  for (const auto theme : {rallox_logic::TrackVariant::Water, rallox_logic::TrackVariant::Lava}) {
    auto program = racing_program(static_cast<std::size_t>(theme));
    ASSERT_TRUE(program.has_value());
    const songloom::Song* loop = program->entry_song();
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(loop->length.has_value());
    // Three passes cross the seam between the loop's end and its start twice; the menu's two
    // passes cross it once.
    const auto mix = mix_song(*program, *loop, *loop->length, 3);
    expect_listenable(mix);
    const char* name = theme == rallox_logic::TrackVariant::Water ? "water.wav" : "lava.wav";
    write_wav(dir / name, mix);
    // A plain WAV header takes 44 bytes, so a larger file holds more than the header.
    EXPECT_GT(std::filesystem::file_size(dir / name), 44u);
  }
}

}  // namespace
}  // namespace rallox::sound
