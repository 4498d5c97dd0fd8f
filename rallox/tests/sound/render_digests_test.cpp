// The built-in songs render to the samples recorded before voices were rendered in blocks: a
// digest of every layer of the menu song and of each course's race loop. Those renders took the
// distortion's tanh from the C library; the renderer now has its own, which vectorises, so the
// digests are taken with the library's and a second render measures what the renderer's own
// changes.

#include "recording_output.hpp"

#include "sound/songs.hpp"

#include "songloom/synth.hpp"
#include "songloom/track/player/song_layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rallox::sound {
namespace {

namespace player = songloom::track::player;

struct SongCase {
  const char* name;
  std::optional<std::size_t> theme;  // absent for the menu song
  std::uint64_t digest;              // of the layers rendered with the library's tanh
};

void PrintTo(const SongCase& c, std::ostream* out) { *out << c.name; }

std::string case_name(const ::testing::TestParamInfo<SongCase>& info) { return info.param.name; }

std::optional<songloom::track::graph::SongProgram> program_of(const SongCase& c) {
  if (c.theme) return racing_program(*c.theme);
  auto menu = menu_program();
  if (!menu) return std::nullopt;
  return std::move(*menu);
}

// Every layer of the entry song, each on its own as the player renders it before mixing.
player::RenderedLayers render_entry_song(const songloom::track::graph::SongProgram& program) {
  const songloom::Song* song = program.entry_song();
  EXPECT_NE(song, nullptr);
  if (song == nullptr) return {};
  const auto document = std::make_shared<const player::MusicDocument>(program.document);
  const player::DocumentBank bank(document);
  auto layers = player::resolve_layers(bank, *song);
  EXPECT_TRUE(layers.has_value());
  if (!layers) return {};
  const songloom::song::Tempo tempo{song->bpm, song->ratio, song->length.value_or(24.0f)};
  auto rendered = player::render_layers_threaded(*layers, bank, std::nullopt, tempo, true, {});
  EXPECT_TRUE(rendered.has_value()) << (rendered ? "" : rendered.error().message());
  return rendered ? std::move(*rendered) : player::RenderedLayers{};
}

std::uint64_t digest_of(const player::RenderedLayers& layers) {
  std::uint64_t digest = basis::fnv1a64_offset_basis;
  for (const auto& layer : layers) {
    const std::vector<float> none;
    digest = testing::continue_digest(digest, layer.value_or(none));
  }
  return digest;
}

// The largest difference between two renders of the same layers, in dBFS.
float largest_difference_dbfs(const player::RenderedLayers& a, const player::RenderedLayers& b) {
  float largest = 0.0f;
  for (std::size_t l = 0; l < a.size(); ++l) {
    EXPECT_EQ(a[l].has_value(), b[l].has_value()) << "layer " << l;
    if (!a[l] || !b[l]) continue;
    EXPECT_EQ(a[l]->size(), b[l]->size()) << "layer " << l;
    for (std::size_t i = 0; i < std::min(a[l]->size(), b[l]->size()); ++i) {
      largest = std::fmax(largest, std::fabs((*a[l])[i] - (*b[l])[i]));
    }
  }
  return 20.0f * std::log10(largest);
}

class RenderDigestsTest : public ::testing::TestWithParam<SongCase> {
 protected:
  void TearDown() override { songloom::synth::detail::use_library_tanh(false); }
};

TEST_P(RenderDigestsTest, LayersRenderAsRecordedAndTheOwnTanhStaysBelowMinus120Dbfs) {
  const SongCase& c = GetParam();
  const auto program = program_of(c);
  ASSERT_TRUE(program.has_value());

  songloom::synth::detail::use_library_tanh(true);
  const player::RenderedLayers recorded = render_entry_song(*program);
  ASSERT_FALSE(recorded.empty());
  const std::uint64_t digest = digest_of(recorded);
  EXPECT_EQ(digest, c.digest) << std::hex << "0x" << digest;

  songloom::synth::detail::use_library_tanh(false);
  const player::RenderedLayers own = render_entry_song(*program);
  ASSERT_EQ(own.size(), recorded.size());
  const float difference = largest_difference_dbfs(recorded, own);
  EXPECT_LT(difference, -120.0f);
  std::printf("%s: the renderer's own tanh changes the layers by at most %.1f dBFS\n", c.name,
              static_cast<double>(difference));
}

INSTANTIATE_TEST_SUITE_P(
    BuiltInSongs, RenderDigestsTest,
    ::testing::Values(SongCase{"menu", std::nullopt, 0xb1cabf46390998d9}, SongCase{"normal", 0, 0xce5a8bb1a4ac4229},
                      SongCase{"water", 1, 0x5a311983c08b1bcd}, SongCase{"ice", 2, 0xcb2b362394acd845},
                      SongCase{"mud", 3, 0xf49feabd749b8449}, SongCase{"turbo", 4, 0x6e88d861948e133d},
                      SongCase{"speed", 5, 0x0a936cc0d90d7395}, SongCase{"lava", 6, 0xef3ab6453eb815b9},
                      SongCase{"split", 7, 0xce7510c60b721231}, SongCase{"zigzag", 8, 0x450ba1fc35422e11},
                      SongCase{"dragstrip", 9, 0x3b2b52c9135a8171}, SongCase{"marathon", 10, 0x7c5ec6ed2f4acf15},
                      SongCase{"finale", 11, 0x81d8e52b9d0f309d}),
    case_name);

}  // namespace
}  // namespace rallox::sound
