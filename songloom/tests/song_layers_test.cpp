/*
 * Follows a song's layers from their names to the mixer: names are resolved to layers, the layers
 * are rendered to buffers on threads, and the buffers become mixer input. Results keep the order
 * of the song's layer list, and a layer that is not rendered leaves an empty slot so that the
 * others do not shift. Smaller tests cover end frames, volume bindings, subtitles and the length
 * of songs with subtracks.
 */
#include "test_bank.hpp"

#include "songloom/track/graph.hpp"
#include "songloom/track/multisong/resolve.hpp"
#include "songloom/track/player/render.hpp"
#include "songloom/track/player/song_layers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace songloom::track::player {
namespace {

using testing::ListBank;

using testing::note;
using testing::plain_tone;
using testing::steady;

Layer layer_with(std::string name, std::vector<song::Note> notes) {
  Layer layer(std::move(name));
  layer.notes = std::move(notes);
  return layer;
}

// Three layers that share one sound but differ in notes, so a buffer that lands in the wrong slot
// shows up. Tests build a fresh one before changing layers, which keeps the cases apart.
struct ThreeLayers {
  ListBank bank;
  std::vector<Layer> layers;

  ThreeLayers() {
    bank.sounds = {{"tone", plain_tone()}};
    layers.push_back(layer_with("bass", {note("tone", 0.0f, 1.0f, -12.0f), note("tone", 1.0f, 0.5f, -7.0f)}));
    layers.push_back(layer_with("lead", {note("tone", 0.25f, 0.5f, 3.0f)}));
    layers.push_back(layer_with("pad", {note("tone", 0.0f, 2.0f, 0.0f)}));
  }
  // The pointers lead into the layers vector. They hold only while this object lives and no layer
  // is added or removed.
  std::vector<const Layer*> refs() const {
    std::vector<const Layer*> out;
    for (const Layer& layer : layers) out.push_back(&layer);
    return out;
  }
};

TEST(SongLayers, ThreadedEqualsOneByOne) {
  ThreeLayers song;
  // Two layers get different effects, so the comparison covers the effect chain as well as the
  // notes.
  song.layers[1].effects.push_back(song::Effect{song::Effect::Lowpass{800.0f}});
  song.layers[2].effects.push_back(song::Effect{song::Effect::Echo{0.1f, 0.3f, 0.5f}});
  const auto rendered = render_layers_threaded(song.refs(), song.bank, std::nullopt, steady, true, {});
  ASSERT_TRUE(rendered) << rendered.error().message();
  ASSERT_EQ(rendered->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Renders the same layer by itself as the reference, so the outcome may not depend on how the
    // threads were scheduled.
    const auto alone = render_layer_buffer(song.layers[i], song.bank, std::nullopt, steady, {});
    ASSERT_TRUE(alone);
    ASSERT_TRUE((*rendered)[i]);
    // Two empty buffers would also compare equal, so the reference must hold samples.
    EXPECT_FALSE(alone->empty());
    EXPECT_EQ(*(*rendered)[i], *alone) << i;  // bit for bit
  }
}

TEST(SongLayers, MuteAndSolo) {
  struct Case {
    bool mute[3];
    bool solo[3];
    bool honour;
    bool present[3];
  };
  // One soloed layer silences the layers without solo. In the second row the soloed layer is also
  // muted: it stays silent, yet its solo still holds the others back, so nothing is rendered. With
  // honour off, both flags are ignored.
  const Case cases[] = {
      {{false, false, false}, {false, true, false}, true, {false, true, false}},
      {{false, true, false}, {false, true, false}, true, {false, false, false}},  // mute wins
      {{true, false, false}, {false, false, false}, true, {false, true, true}},
      {{true, false, false}, {false, true, false}, false, {true, true, true}},
  };
  for (const Case& c : cases) {
    ThreeLayers song;
    for (std::size_t i = 0; i < 3; ++i) {
      song.layers[i].mute = c.mute[i];
      song.layers[i].solo = c.solo[i];
    }
    const auto rendered = render_layers_threaded(song.refs(), song.bank, std::nullopt, steady, c.honour, {});
    ASSERT_TRUE(rendered);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((*rendered)[i].has_value(), c.present[i]) << i;
    }
    const MixerInput input = build_mixer_from(song.refs(), {}, *rendered, steady, 0, {});
    std::size_t next = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // layer_index maps a place in the song to a place in the mixer, which holds only rendered
      // layers. With the first layer muted, the entries are none, 0 and 1.
      EXPECT_EQ(input.layer_index[i], c.present[i] ? std::optional<std::size_t>(next) : std::nullopt) << i;
      next += c.present[i] ? 1 : 0;
    }
    EXPECT_EQ(input.layers.size(), next);
  }
}

TEST(SongLayers, FirstErrorInLayerOrder) {
  ThreeLayers song;
  song.layers[1].notes.push_back(note("missing-first", 0.0f, 1.0f));
  song.layers[2].notes.push_back(note("missing-second", 0.0f, 1.0f));
  // Threads may meet the two missing sounds in either order, but the error of the earlier layer
  // must be returned. Repeating the run gives a result that depends on timing more chances to
  // show.
  for (int round = 0; round < 5; ++round) {
    const auto rendered = render_layers_threaded(song.refs(), song.bank, std::nullopt, steady, true, {});
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error().message(), "unknown sound 'missing-first'");
  }
  // A muted layer is not rendered, so its missing sound goes unnoticed and the next layer's error
  // comes up.
  song.layers[1].mute = true;
  const auto without = render_layers_threaded(song.refs(), song.bank, std::nullopt, steady, true, {});
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().message(), "unknown sound 'missing-second'");
}

TEST(SongLayers, ResolveLayers) {
  ListBank bank;
  // Two entries are called "a"; the checks below expect the first of them.
  bank.layers = {{"a", Layer("a")}, {"b", Layer("b")}, {"a", Layer("second a")}};
  Song song;
  song.layers = {"b", "a", "a"};
  const auto layers = resolve_layers(bank, song);
  ASSERT_TRUE(layers);
  ASSERT_EQ(layers->size(), 3u);
  EXPECT_EQ((*layers)[0]->name, "b");
  // A name listed twice yields the same pointer and not a second copy of the layer.
  EXPECT_EQ((*layers)[1], (*layers)[2]);
  EXPECT_EQ((*layers)[1]->name, "a");
  // Two names are missing, and the one listed first is reported.
  song.layers = {"a", "gone", "also gone"};
  EXPECT_EQ(resolve_layers(bank, song).error().message(), "unknown layer 'gone'");
}

TEST(SongLayers, EndFramesBindingsAndSubtitles) {
  // Negative and NaN beats give frame 0. One beat at the steady tempo is half a second, or 22,050
  // frames.
  EXPECT_EQ(song_end_frame(steady, -3.0f), 0u);
  EXPECT_EQ(song_end_frame(steady, 1.0f), 22'050u);
  EXPECT_EQ(song_end_frame(steady, NAN), 0u);

  const Parameters runtime{{"intensity", 0.5f}, {"wild", NAN}};
  const Parameters defaults{{"intensity", 0.9f}, {"calm", 0.25f}};
  struct Binding {
    const char* param;
    float scale;
    float gain;
  };
  // The gain is the parameter times the scale, and a runtime value goes before a default:
  // intensity gives 0.5 × 2 = 1. An unknown parameter, a negative product such as 0.25 × -1, and
  // NaN all give 0.
  const Binding bindings[] = {
      {"intensity", 2.0f, 1.0f}, {"calm", 2.0f, 0.5f}, {"none", 2.0f, 0.0f},
      {"calm", -1.0f, 0.0f},     {"wild", 1.0f, 0.0f},
  };
  for (const Binding& b : bindings) {
    EXPECT_EQ(eval_volume_binding(VolumeBinding{b.param, b.scale}, runtime, defaults), b.gain) << b.param;
  }

  // The empty text at beat 4 ends "A" without starting a new subtitle, so nothing is shown until
  // "B" at beat 8. A subtitle starts exactly on its beat, and the last one stays on.
  const std::vector<song::Subtitle> subtitles{{"A", 0.0f}, {"", 4.0f}, {"B", 8.0f}};
  struct At {
    float beat;
    std::optional<std::string> text;
  };
  const At ats[] = {{-0.5f, std::nullopt}, {0.0f, "A"}, {3.99f, "A"}, {4.0f, std::nullopt},
                    {7.9f, std::nullopt},  {8.0f, "B"}, {100.0f, "B"}};
  for (const At& at : ats) {
    EXPECT_EQ(active_subtitle(subtitles, at.beat), at.text) << at.beat;
  }
}

TEST(SongLayers, MixerInputFromBuffers) {
  Layer plain("plain");
  plain.volume = 0.7f;
  Layer looped("looped");
  looped.loop_beats = 4.0f;
  looped.loop_skip = 1.0f;
  looped.volume_binding = VolumeBinding{"level", 0.5f};
  Layer empty("empty");
  Layer absent("absent");
  const std::vector<const Layer*> layers{&plain, &empty, &looped, &absent};
  // One slot per layer, in the same order. A buffer without samples and a slot without a buffer
  // are different inputs, but neither gets a place in the mixer.
  RenderedLayers rendered{std::vector<float>(100, 0.1f), std::vector<float>{}, std::vector<float>(200'000, 0.2f),
                          std::nullopt};
  // The buffers are moved in, so rendered must not be used after this call.
  const MixerInput input =
      build_mixer_from(layers, {{"level", 0.4f}}, std::move(rendered), steady, 30, {{"level", 1.0f}});
  ASSERT_EQ(input.layers.size(), 2u);
  EXPECT_EQ(input.layer_index, (std::vector<std::optional<std::size_t>>{0, std::nullopt, 1, std::nullopt}));
  // The unbound layer starts at its own volume. The bound one takes the level from the last
  // argument, 1.0 × 0.5 = 0.5, and not the 0.4 given earlier.
  EXPECT_EQ(input.start_volumes, (std::vector<float>{0.7f, 0.5f}));
  EXPECT_FALSE(input.layers[0].loop_start());
  // The cursor counts samples and not frames: starting at frame 30 with two channels gives 60.
  EXPECT_EQ(input.layers[0].cursor(), 60u);
  // The loop returns to beat 1, the skipped part, which is frame 22,050 and so sample 44,100.
  EXPECT_EQ(input.layers[1].loop_start(), std::optional<std::uint64_t>(2u * 22'050u));
  EXPECT_EQ(input.layers[1].cursor(), 60u);
  // The bindings follow the song's list and not the mixer's, so the looped layer is at index 2
  // here, though its mixer slot is 1.
  EXPECT_EQ(volume_bindings(layers)[2], looped.volume_binding);
}

graph::SongProgram program_of(const std::string& text) {
  const std::vector<std::pair<std::string, std::string>> sources = {{"song.track", text}};
  auto program = graph::SongProgram::from_sources("song.track", sources);
  EXPECT_TRUE(program.has_value()) << program.error().message();
  // A text that fails to load has already been reported by the EXPECT; the empty program only lets
  // the function return.
  return program ? std::move(*program) : graph::SongProgram{};
}

TEST(SongLayers, ResolveSongLayersAndLength) {
  // "b" places "c" at beat 6 and "c" ends at beat 3, so "b" reaches beat 9; "a" is named twice.
  const graph::SongProgram program = program_of(
      "# Songs\n\n## main\n@tempo 90 45\n@param lap 0.25\n@layer a\n@layer b\n@layer a\n\n"
      "## fixed\n@length 4\n@layer b\n\n## empty\n@tempo 0.5\n\n## broken\n@layer a\n@layer nowhere\n\n"
      "# Layers\n\n## a\nsine 0 0 2\n\n## b\nsubtrack c 6\n\n## c\nsine 1 0 2\n");
  // This refers into program, which must outlive it.
  const MusicDocument& document = program.document;

  const auto main = resolve_song_layers(document, "main");
  ASSERT_TRUE(main.has_value()) << main.error().message();
  ASSERT_EQ(main->layers.size(), 3u);
  EXPECT_EQ(main->layers[0], main->layers[2]) << "a repeated name yields the same layer";
  EXPECT_EQ(main->layers[0], multisong::resolve_layer(document, "a"));
  EXPECT_EQ(main->tempo.bpm, 90.0f);
  // The ramp from 90 to 45 is stored as the ratio 45 / 90.
  EXPECT_EQ(main->tempo.ratio, 0.5f);
  EXPECT_EQ(main->tempo.span, 9.0f) << "the ramp spans the whole song, subtracks included";
  EXPECT_EQ(main->parameters, (Parameters{{"lap", 0.25f}}));
  EXPECT_EQ(song_length(document, *multisong::resolve_song(document, "main"), main->layers), 9.0f);

  const auto fixed = resolve_song_layers(document, "fixed");
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->tempo.span, 4.0f) << "a fixed length wins over later content";

  const auto empty = resolve_song_layers(document, "empty");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->layers.empty());
  // The tempo of 0.5 in the text is raised to 1 bpm.
  EXPECT_EQ(empty->tempo.bpm, 1.0f);
  // A song without content has length 0, but its tempo span becomes 2^-23, so the span stays above
  // zero. song_length itself still reports 0.
  EXPECT_EQ(empty->tempo.span, 0x1p-23f);
  EXPECT_EQ(song_length(document, *multisong::resolve_song(document, "empty"), {}), 0.0f);

  const auto unknown = resolve_song_layers(document, "missing");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "unknown song 'missing'");
  // The first layer resolves, yet one unknown name fails the whole song; no partial list is
  // returned.
  const auto broken = resolve_song_layers(document, "broken");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(), "unknown layer 'nowhere'");
}

}  // namespace
}  // namespace songloom::track::player
