/*
 * Checks song export from track text down to samples: the stems, one buffer per layer, and the
 * mixdown. A text is parsed into a program whose document goes to the export calls, and the
 * expected stem comes from rendering the same layer alone and scaling it by its volume.
 * Comparisons are mostly exact float equality, so both routes must do the same arithmetic in the
 * same order. Buffers are interleaved stereo, so a size is twice the number of frames. Most tests
 * share one song text, so changing a layer's length or loudness there can upset several of them.
 */
#include "sample_files.hpp"

#include "songloom/mixer.hpp"
#include "songloom/track/export.hpp"
#include "songloom/track/graph.hpp"
#include "songloom/track/player/song_layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace songloom::track::song_export {
namespace {

using player::MusicDocument;

graph::SongProgram program_of(const std::string& text) {
  const std::vector<std::pair<std::string, std::string>> sources = {{"song.track", text}};
  auto program = graph::SongProgram::from_sources("song.track", sources);
  // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
  // function that returns one. After a parse failure the test carries on with an empty program.
  EXPECT_TRUE(program.has_value()) << program.error().message();
  return program ? std::move(*program) : graph::SongProgram{};
}

// Layers of different lengths (the muted one is the longest), volumes other than 1, an effect,
// a loop, and a pad loud enough to reach the soft clip.
const std::string songs = R"(# Songs

## main
@tempo 120
@layer lead
@layer muted
@layer pad

## solo
@tempo 120
@layer lead
@layer muted
@layer soloist

## looped
@tempo 120
@layer loop
@layer short

## outgrown
@tempo 120
@layer loop
@layer long

## broken
@layer lead
@layer nowhere

## kazoo
@layer lead
@layer kazoo

# Layers

## lead
@volume 0.3
sine 0 0 1
sine 1 7 0.5

## muted
@mute true
saw 0 0 4

## pad
@volume 8 @pan 0.5 @effect lowpass 800
triangle 0 -12 2

## soloist
@solo true
hill 0.5 3 1

## loop
@loop 4
sine 0 0 1
sine 3 5 3

## short
sine 0 0 1

## long
saw 6 0 2

## kazoo
kazoo 0 0 1
)";

// What one layer renders to alone, at its own volume.
std::vector<float> scaled_layer(const MusicDocument& document, std::string_view song, std::size_t index) {
  const auto resolved = player::resolve_song_layers(document, song);
  EXPECT_TRUE(resolved.has_value());
  if (!resolved) return {};
  // The aliasing constructor with an empty owner gives a pointer that refers to the document
  // without owning it, so nothing is deleted here. The caller's document must outlive the bank.
  const player::DocumentBank bank(
      std::shared_ptr<const MusicDocument>(std::shared_ptr<const MusicDocument>(), &document));
  auto buffer =
      player::render_layer_buffer(*resolved->layers[index], bank, std::nullopt, resolved->tempo, resolved->parameters);
  EXPECT_TRUE(buffer.has_value());
  if (!buffer) return {};
  // The layer render does not include the volume. If it did, lead would come out at 0.3 · 0.3 =
  // 0.09 and no longer match its stem.
  for (float& value : *buffer) value *= resolved->layers[index]->volume;
  return *buffer;
}

// The stem is the layer's own render followed by nothing but silence.
void expect_padded(const std::vector<float>& stem, const std::vector<float>& alone, const std::string& what) {
  // Must come first: std::equal reads as many values from the stem as the lone render has. A
  // failing ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_GE(stem.size(), alone.size()) << what;
  EXPECT_TRUE(std::equal(alone.begin(), alone.end(), stem.begin())) << what;
  EXPECT_TRUE(std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(alone.size()), stem.end(), [](float value) {
    return value == 0.0f;
  })) << what;
}

TEST(Export, StemsLeaveOutMutedAndUnsoloedLayersAndPadTheRest) {
  const graph::SongProgram program = program_of(songs);
  struct Case {
    const char* song;
    bool honour;
    bool present[3];
  };
  // The flags follow the order of the @layer lines. In solo, lead drops out although it is not
  // muted, because another layer is soloed.
  const Case cases[] = {
      {"main", true, {true, false, true}},
      {"main", false, {true, true, true}},
      {"solo", true, {false, false, true}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.song) + (c.honour ? " honouring mute and solo" : " playing all");
    const auto stems = render_song_stems_with(program.document, c.song, std::nullopt, c.honour);
    ASSERT_TRUE(stems.has_value()) << stems.error().message();
    ASSERT_EQ(stems->size(), 3u) << what;
    std::size_t longest = 0;
    std::vector<std::size_t> own_lengths;
    for (std::size_t i = 0; i < 3; ++i) {
      if (!c.present[i]) {
        // A layer left out keeps its place as an empty buffer, so stem i still belongs to layer i.
        EXPECT_TRUE((*stems)[i].empty()) << what << ", layer " << i;
        continue;
      }
      const std::vector<float> alone = scaled_layer(program.document, c.song, i);
      ASSERT_FALSE(alone.empty()) << what << ", layer " << i;
      own_lengths.push_back(alone.size());
      // Only layers that are present count. With mute honoured, the four beats of the muted layer
      // must not stretch the stems of lead and pad.
      longest = std::max(longest, alone.size());
      expect_padded((*stems)[i], alone, what + ", layer " + std::to_string(i));
    }
    for (std::size_t i = 0; i < 3; ++i) {
      if (c.present[i]) {
        EXPECT_EQ((*stems)[i].size(), longest) << what << ", layer " << i;
      }
    }
    // The solo case has a single stem and so nothing to compare.
    if (own_lengths.size() > 1) {
      EXPECT_NE(*std::min_element(own_lengths.begin(), own_lengths.end()), longest)
          << what << ": the layers should differ in length so that padding shows";
    }
  }
  const auto honoured = render_song_stems(program.document, "main", std::nullopt);
  ASSERT_TRUE(honoured.has_value());
  EXPECT_EQ(*honoured, *render_song_stems_with(program.document, "main", std::nullopt, true));
}

TEST(Export, ALoopingStemIsExactlyItsLoopUnlessAnotherIsLonger) {
  const graph::SongProgram program = program_of(songs);
  // At 120 beats per minute, four beats last 2 s, which is 88 200 frames at 44 100 Hz and 176 400
  // values in stereo.
  const std::size_t loop_values = 2 * 88'200;  // four beats at two beats per second

  const auto looped = render_song_stems(program.document, "looped", std::nullopt);
  ASSERT_TRUE(looped.has_value()) << looped.error().message();
  ASSERT_EQ(looped->size(), 2u);
  // The second note starts at beat 3 and lasts 3 beats, so it would run to beat 6, two beats past
  // the loop end.
  EXPECT_EQ((*looped)[0].size(), loop_values) << "the note running past the loop end is cut";
  EXPECT_EQ((*looped)[1].size(), loop_values);
  expect_padded((*looped)[1], scaled_layer(program.document, "looped", 1), "short layer");

  const auto outgrown = render_song_stems(program.document, "outgrown", std::nullopt);
  ASSERT_TRUE(outgrown.has_value());
  const std::vector<float> long_layer = scaled_layer(program.document, "outgrown", 1);
  ASSERT_GT(long_layer.size(), loop_values);
  EXPECT_EQ((*outgrown)[1], long_layer);
  EXPECT_EQ((*outgrown)[0].size(), long_layer.size());
  // The loop is not repeated to fill the longer song: after its single pass come only zeros.
  expect_padded((*outgrown)[0], (*looped)[0], "loop padded to the longer layer");
}

TEST(Export, MixdownIsTheSoftClippedSumOfTheStems) {
  const graph::SongProgram program = program_of(songs);
  for (const bool honour : {true, false}) {
    const auto stems = render_song_stems_with(program.document, "main", std::nullopt, honour);
    const auto mix = render_song_stereo_with(program.document, "main", std::nullopt, honour);
    ASSERT_TRUE(stems.has_value());
    ASSERT_TRUE(mix.has_value()) << mix.error().message();
    std::size_t longest = 0;
    for (const auto& stem : *stems) longest = std::max(longest, stem.size());
    ASSERT_EQ(mix->size(), longest) << honour;
    std::size_t clipped = 0;
    std::size_t mismatches = 0;
    for (std::size_t j = 0; j < mix->size(); ++j) {
      // The stems are added in layer order, starting from zero. Float addition depends on the
      // order, and the comparison with the mix is exact.
      float sum = 0.0f;
      for (const auto& stem : *stems) {
        // Needed for the muted layer, whose stem is empty when mute is honoured.
        if (j < stem.size()) sum += stem[j];
      }
      clipped += std::fabs(sum) > 0.8f ? 1 : 0;
      // Mismatches are counted rather than checked one by one, so a broken mix gives one failure
      // instead of one for every sample.
      mismatches += (*mix)[j] == soft_clip(sum) ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u) << honour;
    EXPECT_GT(clipped, 0u) << "the loud pad must reach the knee, or the clip goes untested";
  }
  EXPECT_EQ(*render_song_stereo(program.document, "main", std::nullopt),
            *render_song_stereo_with(program.document, "main", std::nullopt, true));
}

// Two layers playing a file of constant 0.6, hard left, the second starting 1 102 frames later:
// both alone hold exactly 0.6, where they overlap the mix holds soft_clip(1.2).
TEST(Export, OverlappingLayersAreSummedBeforeTheClip) {
  testing::TempDir dir;
  // A tenth of a second, shorter than the one-beat note of 0.5 s, so the file's length decides
  // where each layer ends.
  const std::size_t file_frames = 4'410;
  ASSERT_TRUE(testing::write_audio(dir.path() / "flat.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44'100,
                                   std::vector<float>(file_frames, 0.6f)));
  const graph::SongProgram program = program_of(
      "# Songs\n\n## pair\n@tempo 120\n@layer first\n@layer second\n\n"
      "# Sounds\n\n## flat\n@sample \"flat.wav\"\n\n"
      "# Layers\n\n## first\n@pan -1\nflat 0 0 1\n\n## second\n@pan -1\nflat 0.05 0 1\n");
  // 0.05 beats are 0.025 s, or 1 102.5 frames, and the note is expected on the whole frame below.
  const std::size_t offset = 1'102;  // beat 0.05 at two beats per second

  const auto stems = render_song_stems(program.document, "pair", dir.path());
  ASSERT_TRUE(stems.has_value()) << stems.error().message();
  ASSERT_EQ(stems->size(), 2u);
  // The first layer ends after 4 410 frames but is padded to the end of the second, at 1 102 + 4
  // 410 = 5 512 frames.
  ASSERT_EQ((*stems)[0].size(), 2 * (offset + file_frames));
  EXPECT_EQ((*stems)[0][0], 0.6f);
  EXPECT_EQ((*stems)[1][2 * offset], 0.6f);
  // Two values back is the left sample of the frame before the second layer starts.
  EXPECT_EQ((*stems)[1][2 * offset - 2], 0.0f);

  const auto mix = render_song_stereo(program.document, "pair", dir.path());
  ASSERT_TRUE(mix.has_value()) << mix.error().message();
  ASSERT_EQ(mix->size(), 2 * (offset + file_frames));
  struct Frame {
    std::size_t frame;
    float left;
  };
  // The frames sit on both sides of each change: the overlap runs from frame 1 102 to 4 409, and
  // from 4 410 the second layer is alone.
  const Frame frames[] = {
      {0, 0.6f},  // first alone, under the knee
      {offset - 1, 0.6f},
      {offset, soft_clip(1.2f)},  // both
      {file_frames - 1, soft_clip(1.2f)},
      {file_frames, 0.6f},  // second alone
      {offset + file_frames - 1, 0.6f},
  };
  for (const Frame& f : frames) {
    EXPECT_EQ((*mix)[2 * f.frame], f.left) << "frame " << f.frame;
    EXPECT_EQ((*mix)[2 * f.frame + 1], 0.0f) << "frame " << f.frame;
  }
  // The table calls soft_clip for its own expected values, so this literal is what ties the
  // overlap to a fixed number.
  EXPECT_NEAR((*mix)[2 * offset], 0.99280548f, 1e-7f);
}

TEST(Export, ErrorsComeBackUnchangedAndWhole) {
  const graph::SongProgram program = program_of(songs);
  struct Case {
    const char* song;
    const char* message;
  };
  // The errors arise at different stages: looking up the song, looking up its layers, and
  // rendering a layer whose sound does not exist. In the last two songs lead is fine, yet the
  // whole export fails instead of returning the layers that work.
  const Case cases[] = {
      {"x", "unknown song 'x'"},
      {"broken", "unknown layer 'nowhere'"},
      {"kazoo", "unknown sound 'kazoo'"},
  };
  for (const Case& c : cases) {
    const auto stems = render_song_stems(program.document, c.song, std::nullopt);
    ASSERT_FALSE(stems.has_value()) << c.song;
    EXPECT_EQ(stems.error().message(), c.message);
    const auto mix = render_song_stereo(program.document, c.song, std::nullopt);
    ASSERT_FALSE(mix.has_value()) << c.song;
    EXPECT_EQ(mix.error().message(), c.message);
  }
}

}  // namespace
}  // namespace songloom::track::song_export
