/*
 * Renders whole layers from an in-memory ListBank and checks the resulting interleaved stereo
 * buffer: its length, its silent stretches and its pan gains, or the error returned instead. The
 * `steady` argument makes one beat half a second, so a beat is 22,050 frames and 44,100 buffer
 * values, and the expected sizes follow from that. Tests without audio files pass no base
 * directory. The RenderSamples fixture writes a short WAV file into its own directory and passes
 * that directory to render_layer, so that the zone's relative path can be found.
 */
#include "sample_files.hpp"
#include "test_bank.hpp"

#include "songloom/track/player/render.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace songloom::track::player {
namespace {

using testing::ListBank;

using testing::note;
using testing::plain_tone;
using testing::steady;

// Picks one side out of interleaved stereo: c = 0 is the left channel, c = 1 the right.
std::vector<float> channel(const std::vector<float>& buffer, std::size_t c) {
  std::vector<float> out;
  for (std::size_t i = c; i < buffer.size(); i += 2) out.push_back(buffer[i]);
  return out;
}

// Exact comparison with zero, so even a tiny residue counts as sound. An empty vector counts as
// silent, which is why tests that expect sound or padding check the size as well.
bool silent(const std::vector<float>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

TEST(Render, EmptyLayers) {
  ListBank bank;
  Layer layer("empty");
  EXPECT_TRUE(render_layer(layer, bank, std::nullopt, steady)->empty());
  // With no notes the loop alone sets the length: 4 beats are 2 seconds, so 88,200 frames of
  // zeros.
  layer.loop_beats = 4.0f;
  auto looped = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(looped);
  EXPECT_EQ(looped->size(), 2u * 88'200u);
  EXPECT_TRUE(silent(*looped));
}

TEST(Render, ConstantPowerPan) {
  ListBank bank;
  bank.sounds = {{"tone", plain_tone()}};
  Layer layer("lead");
  layer.notes = {note("tone", 0.5f, 0.5f)};
  layer.pan = -1.0f;
  auto hard_left = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(hard_left);
  // Hard left has gain cos(0) = 1 on the left and sin(0) = 0 on the right, so this channel is the
  // unpanned signal and serves as the reference for the other pan positions.
  const std::vector<float> mono = channel(*hard_left, 0);
  EXPECT_TRUE(silent(channel(*hard_left, 1)));
  // The note starts at beat 0.5, a quarter second in, and lasts as long.
  EXPECT_EQ(mono.size(), 22'050u);
  EXPECT_TRUE(silent(std::vector<float>(mono.begin(), mono.begin() + 11'025)));
  EXPECT_GT(*std::max_element(mono.begin(), mono.end()), 0.24f);

  layer.pan = 0.0f;
  auto centre = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(centre);
  // Pan -1..1 maps to an angle of 0..π/2, so the centre is π/4 and both sides get about 0.7071.
  // The loop compares exactly, so the renderer has to apply this same float gain in a single
  // multiplication.
  const float gain = std::cos(0.7853982f);
  EXPECT_EQ(gain, 0.70710677f);
  for (std::size_t f = 0; f < mono.size(); ++f) {
    ASSERT_EQ((*centre)[2 * f], gain * mono[f]);
    ASSERT_EQ((*centre)[2 * f + 1], std::sin(0.7853982f) * mono[f]);
  }
  // A pan outside -1..1 acts like the nearest end, so 7 sounds as hard right.
  layer.pan = 7.0f;
  auto beyond = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(beyond);
  // cos(π/2) in floats is not quite 0: the left channel is silent within that.
  for (float s : channel(*beyond, 0)) ASSERT_LT(std::fabs(s), 1e-6f);
  const std::vector<float> right = channel(*beyond, 1);
  for (std::size_t f = 0; f < mono.size(); ++f) ASSERT_NEAR(right[f], mono[f], 1e-6f);
}

TEST(Render, VariationDependsOnSoundPitchAndStartOnly) {
  ListBank bank;
  song::Sound varied = plain_tone();
  varied.detune = 1.0f;
  varied.vol_jitter = 0.5f;
  bank.sounds = {{"v", varied}};
  Layer one("one");
  one.notes = {note("v", 1.0f, 1.0f, 3.0f)};
  Layer two("two");
  two.pan = 0.0f;
  // The same sound, pitch and start in a layer of another name must give an identical buffer, so
  // the layer's name must not enter the variation key.
  two.notes = {note("v", 1.0f, 1.0f, 3.0f)};
  EXPECT_EQ(*render_layer(one, bank, std::nullopt, steady), *render_layer(two, bank, std::nullopt, steady));
  // The same note one beat later sounds at another detune and level: not the shifted copy.
  Layer later("later");
  later.notes = {note("v", 2.0f, 1.0f, 3.0f)};
  const auto a = *render_layer(one, bank, std::nullopt, steady);
  const auto b = *render_layer(later, bank, std::nullopt, steady);
  // One beat later means 22,050 more frames of leading silence. The next check skips them, so only
  // the sounding parts are compared.
  ASSERT_EQ(b.size(), a.size() + 2 * 22'050);
  EXPECT_NE(std::vector<float>(b.begin() + 2 * 22'050, b.end()), a);
}

TEST(Render, NotesBeforeBeatZeroStartAtFrameZeroUnshortened) {
  ListBank bank;
  bank.sounds = {{"tone", plain_tone()}};
  Layer layer("early");
  // The note covers beats -1 to 1. It is moved to frame 0 and keeps its full 2 beats, 44,100
  // frames, instead of losing the beat before zero.
  layer.notes = {note("tone", -1.0f, 2.0f)};
  auto buffer = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->size(), 2u * 44'100u);
}

TEST(Render, BareStandardWaveNamesPlayTheDefaultInstrument) {
  ListBank bank;
  Layer layer("bare");
  layer.tuning = "nowhere";  // an unknown tuning falls back to the default
  layer.notes = {note("sine", 0.0f, 1.0f)};
  auto buffer = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(buffer) << buffer.error().message();
  EXPECT_FALSE(silent(*buffer));
}

TEST(Render, ErrorsInNoteOrderWithSpeechLast) {
  ListBank bank;
  song::Sound singer = plain_tone();
  singer.voice = "alto";
  song::Sound broken = plain_tone();
  broken.harmonics[0].wave = "zigzag";
  song::Sound sampled;
  sampled.samples = {song::SampleZone::full_range("missing.wav")};
  bank.sounds = {{"choir", singer}, {"broken", broken}, {"sampled", sampled}, {"tone", plain_tone()}};
  // In the first case the voice note comes first, yet the unknown sound of the third note is
  // reported: the speech error is held back until the other notes have been checked. The second
  // case shows it surfacing once nothing else is wrong.
  const struct {
    std::vector<song::Note> notes;
    std::string error;
  } cases[] = {
      {{note("choir", 0, 1), note("tone", 1, 1), note("choir2", 2, 1)}, "unknown sound 'choir2'"},
      {{note("choir", 0, 1), note("tone", 1, 1)}, "sound 'choir' is a voice sound; enable the 'speech' feature"},
      {{note("tone", 0, 1), note("broken", 1, 1)}, "unknown wave 'zigzag'"},
      {{note("sampled", 0, 1)}, "could not open audio file 'missing.wav': No such file or directory"},
  };
  for (const auto& c : cases) {
    Layer layer("l");
    layer.notes = c.notes;
    auto buffer = render_layer(layer, bank, std::nullopt, steady);
    ASSERT_FALSE(buffer);
    EXPECT_EQ(buffer.error().message(), c.error);
  }
  Layer cyclic("cyclic");
  // The layer names itself as its subtrack, and the bank holds it under that name, so following
  // the reference leads straight back. Rendering has to stop with an error instead of recursing.
  cyclic.subtracks = {song::SubtrackInstance{"cyclic", std::nullopt, std::nullopt, {}, 0.0f, 0.0f, std::nullopt}};
  bank.layers = {{"cyclic", cyclic}};
  EXPECT_EQ(render_layer(cyclic, bank, std::nullopt, steady).error().message(), "cyclic subtrack 'cyclic'");
}

TEST(Render, ASoundWithNothingToPlayIsSilent) {
  ListBank bank;
  // A default Sound gives the note nothing to play, so its 4 beats add no frames: the buffer is
  // empty rather than filled with zeros, and no error is raised.
  bank.sounds = {{"hush", song::Sound{}}};
  Layer layer("l");
  layer.notes = {note("hush", 0.0f, 4.0f)};
  auto buffer = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(buffer);
  EXPECT_TRUE(buffer->empty());
}

TEST(Render, LoopingLayersCutAtTheLoop) {
  ListBank bank;
  bank.sounds = {{"tone", plain_tone()}};
  Layer layer("loop");
  layer.loop_beats = 2.0f;  // one second: 44,100 frames, 88,200 values
  layer.notes = {note("tone", 0.5f, 8.0f), note("tone", 2.5f, 1.0f)};
  auto buffer = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(buffer);
  // The long note is cut at the loop end and nothing wraps around to the start; the note after
  // the loop end is silent.
  ASSERT_EQ(buffer->size(), 2u * 44'100u);
  EXPECT_TRUE(silent(std::vector<float>(buffer->begin(), buffer->begin() + 2 * 11'025)));
  // This is the left value of the last frame. It is not zero because the long note is still
  // sounding where the loop cuts it.
  EXPECT_NE((*buffer)[buffer->size() - 2], 0.0f);
  // A short note is padded with silence to the loop length.
  layer.notes = {note("tone", 0.0f, 0.1f)};
  // 0.1 beat is 2,205 frames of tone; the other 41,895 frames up to the loop end have to be exact
  // zeros.
  auto padded = render_layer(layer, bank, std::nullopt, steady);
  ASSERT_TRUE(padded);
  ASSERT_EQ(padded->size(), 2u * 44'100u);
  EXPECT_FALSE(silent(std::vector<float>(padded->begin(), padded->begin() + 2 * 2'205)));
  EXPECT_TRUE(silent(std::vector<float>(padded->begin() + 2 * 2'205, padded->end())));
}

TEST(Render, LengthsAreCappedAtTenMinutes) {
  ListBank bank;
  bank.sounds = {{"tone", plain_tone()}};
  Layer far("far");
  // The start lies far beyond the ten-minute cap of 1,200 beats, so the note is dropped and the
  // buffer stays empty instead of growing to the cap.
  far.notes = {note("tone", 1.0e9f, 1.0f)};
  auto nothing = render_layer(far, bank, std::nullopt, steady);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
  Layer endless("endless");
  endless.notes = {note("tone", 1'190.0f, 1.0e9f)};  // 5 s before the cap
  auto capped = render_layer(endless, bank, std::nullopt, steady);
  ASSERT_TRUE(capped);
  // The note starts inside the cap and is cut there. The limit counts frames, hence two values for
  // each.
  EXPECT_EQ(capped->size(), 2 * max_render_frames);
}

// Supplies a 0.1 s stereo file at 22,050 Hz, which becomes 4,410 frames at the output rate, and
// two sounds using it: "hit" plays only the sample, "both" adds a synthesised tone. The file is
// written in SetUp under an ASSERT, so a failed write ends the test before its body runs.
class RenderSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::write_audio(dir.path() / "hit.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22'050,
                                     testing::stereo_tone(22'050, 2'205)));
    song::Sound sampled;
    sampled.samples = {song::SampleZone::full_range("hit.wav")};
    song::Sound both = plain_tone();
    both.samples = sampled.samples;
    bank.sounds = {{"hit", sampled}, {"both", both}};
  }
  // Constructed with the fixture, while a test is running, because TempDir names its directory
  // after the current test. The directory is deleted with the fixture.
  testing::TempDir dir;
  ListBank bank;
};

TEST_F(RenderSamples, SamplesSoundWholeAtTheirPitch) {
  Layer layer("drums");
  layer.pan = -1.0f;
  layer.notes = {note("hit", 1.0f, 0.01f)};  // the note's length plays no part
  auto buffer = render_layer(layer, bank, dir.path(), steady);
  ASSERT_TRUE(buffer) << buffer.error().message();
  // One beat of silence and then the whole sample. An octave up plays it twice as fast, in 2,205
  // frames, and an octave down half as fast, in 8,820. Two frames of slack cover rounding in the
  // resampling.
  EXPECT_NEAR(static_cast<double>(buffer->size() / 2), 22'050.0 + 4'410.0, 2.0);
  layer.notes[0].pitch = 12.0f;
  EXPECT_NEAR(static_cast<double>(render_layer(layer, bank, dir.path(), steady)->size() / 2), 22'050.0 + 2'205.0, 2.0);
  layer.notes[0].pitch = -12.0f;
  EXPECT_NEAR(static_cast<double>(render_layer(layer, bank, dir.path(), steady)->size() / 2), 22'050.0 + 8'820.0, 2.0);
}

TEST_F(RenderSamples, SampleAndSynthesisBothSoundAndLoopsCutSamples) {
  Layer layer("mixed");
  layer.notes = {note("both", 0.0f, 4.0f)};
  auto buffer = render_layer(layer, bank, dir.path(), steady);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->size(), 2u * 88'200u);  // the synthesised part lasts the note's two seconds
  layer.notes = {note("hit", 0.0f, 1.0f)};
  layer.loop_beats = 0.1f;  // 2,205 frames
  auto looped = render_layer(layer, bank, dir.path(), steady);
  ASSERT_TRUE(looped);
  EXPECT_EQ(looped->size(), 2u * 2'205u);  // the 4,410-frame sample cut at the loop
  EXPECT_NE(looped->back(), 0.0f);
}

}  // namespace
}  // namespace songloom::track::player
