/*
 * Checks error texts, name lookup, envelope building and the per-note variation numbers on small
 * in-memory inputs, with no audio rendered or read. A ListBank plays the document: a test fills
 * its sounds and waves directly, and the resolve functions look there before they fall back to the
 * built-in instruments and waveforms. Failures come back as a PlayerError whose message is
 * compared in full. Tables, keys and most envelope values are compared exactly, so a change in the
 * order of float operations can fail a test here.
 */
#include "test_bank.hpp"

#include <songloom/track/player.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace songloom::track::player {
namespace {

using testing::ListBank;

TEST(PlayerError, EveryKindDisplaysItsMessage) {
  const quiredoc::ParseError inner(quiredoc::ParseError::StrayLine{"oops"});
  const struct {
    PlayerError error;
    // The expected underlying value of the kind. Inserting or reordering enumerators fails here
    // even when every message still matches.
    std::uint8_t number;
    std::string text;
  } cases[] = {
      {PlayerError::sink(), 0, "could not create sink"},
      {PlayerError::unknown_sound("kick"), 1, "unknown sound 'kick'"},
      {PlayerError::unknown_song("intro"), 2, "unknown song 'intro'"},
      {PlayerError::unknown_layer("bass"), 3, "unknown layer 'bass'"},
      {PlayerError::jump_index(7), 4, "no jump at index 7"},
      {PlayerError::unknown_motif("riff"), 5, "unknown motif 'riff'"},
      {PlayerError::cyclic_subtrack("a"), 6, "cyclic subtrack 'a'"},
      {PlayerError::unknown_reverb("hall"), 7, "unknown reverb 'hall'"},
      {PlayerError::unknown_wave("zig"), 8, "unknown wave 'zig'"},
      {PlayerError::unknown_voice("alto"), 9, "unknown voice 'alto'"},
      {PlayerError::invalid_note_text("empty word"), 10, "invalid note text: empty word"},
      {PlayerError::note_without_text("choir"), 11, "note on voice sound 'choir' has no text"},
      {PlayerError::speech_disabled("choir"), 12, "sound 'choir' is a voice sound; enable the 'speech' feature"},
      {PlayerError::file_open("a.wav", "No such file or directory"), 13,
       "could not open audio file 'a.wav': No such file or directory"},
      {PlayerError::file_decode("a.wav", "bad header"), 14, "could not decode audio file 'a.wav': bad header"},
      {PlayerError::read("Is a directory"), 15, "read error: Is a directory"},
      {PlayerError::document(inner), 16, "document error: " + inner.message()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint8_t>(c.error.kind), c.number) << c.text;
    EXPECT_EQ(c.error.message(), c.text);
  }
  // The document case builds its expected text from this same message, so it would also pass if
  // the inner message were empty. This check rules that out.
  EXPECT_FALSE(inner.message().empty());
}

TEST(Resolve, SoundsAndTablesComeFromTheDocumentFirst) {
  ListBank bank;
  song::Sound first;
  first.volume = 0.25f;
  song::Sound second;
  second.volume = 0.5f;
  // "lead" is listed twice on purpose: the first entry wins, so the lookup below gives 0.25 and
  // not 0.5.
  bank.sounds = {{"lead", first}, {"lead", second}, {"sine", second}};
  EXPECT_EQ(resolve_sound(bank, "lead")->volume, 0.25f);
  EXPECT_EQ(resolve_sound(bank, "sine")->volume, 0.5f);  // the document's own "sine" wins
  EXPECT_EQ(*resolve_sound(bank, "saw"), *song::default_instrument("saw"));
  EXPECT_EQ(resolve_sound(bank, "nothing").error().message(), "unknown sound 'nothing'");

  bank.waves = {{"ramp", {{0.0f, -1.0f, song::Curve::linear()}, {1.0f, 1.0f, song::Curve::linear()}}}};
  EXPECT_EQ(*resolve_table(bank, "ramp"), song::sample_wave(bank.waves[0].second, 256));
  EXPECT_EQ(*resolve_table(bank, "triangle"), *song::standard_waveform("triangle", 256));
  EXPECT_EQ(resolve_table(bank, "zig").error().message(), "unknown wave 'zig'");

  song::Sound layered;
  // The fourth value picks the table for "sine": at 0.25 the result is a pulse table with that
  // duty, not the sine waveform. "zig" exists neither in the bank nor among the standard waves,
  // and one such harmonic fails the whole call.
  layered.harmonics = {{"ramp", 1.0f, 1.0f, 0.0f}, {"sine", 2.0f, 0.5f, 0.25f}, {"zig", 3.0f, 0.1f, 0.0f}};
  EXPECT_EQ(resolve_waves(layered, bank).error().message(), "unknown wave 'zig'");
  layered.harmonics.pop_back();
  auto tables = resolve_waves(layered, bank);
  ASSERT_TRUE(tables);
  ASSERT_EQ(tables->size(), 2u);
  EXPECT_EQ((*tables)[0], song::sample_wave(bank.waves[0].second, 256));
  EXPECT_EQ((*tables)[1], pulse_table(0.25f, 256));
}

// The first duty × size entries are 1 and the rest -1: 0.25 × 8 gives two high entries, and a duty
// of 0 gives none.
TEST(Resolve, PulseTableIsHighForTheDutyFraction) {
  const std::vector<float> table = pulse_table(0.25f, 8);
  EXPECT_EQ(table, (std::vector<float>{1, 1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(pulse_table(0.0f, 3), (std::vector<float>{-1, -1, -1}));
}

TEST(Envelopes, RepeatSqueezesCopiesIntoTheNote) {
  const std::vector<song::WavePoint> points{{0.0f, 1.0f, song::Curve::linear()}, {1.0f, 0.0f, song::Curve::ease()}};
  EXPECT_EQ(repeat_envelope(points, 1), points);
  EXPECT_EQ(repeat_envelope({}, 4), std::vector<song::WavePoint>{});
  // Two copies of a two-point envelope give four points, each copy squeezed into half the note.
  // The end of the first and the start of the second both sit at x = 0.5, so the level jumps there
  // from 0 back to 1.
  const auto twice = repeat_envelope(points, 2);
  ASSERT_EQ(twice.size(), 4u);
  EXPECT_EQ(twice[0].x, 0.0f);
  EXPECT_EQ(twice[1].x, 0.5f);
  EXPECT_EQ(twice[2].x, 0.5f);
  EXPECT_EQ(twice[3].x, 1.0f);
  EXPECT_EQ(twice[3].curve, song::Curve::ease());
}

TEST(Envelopes, VolumeAndFrequencyOfAPlainNote) {
  song::Note note;
  note.pitch = 12.0f;
  note.volume = 0.5f;
  // Without a curve the envelope is a single point holding note volume times the second argument:
  // 0.5 × 2.0 = 1.0.
  const auto volume = volume_envelope(note, 2.0f);
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_EQ(volume[0].y, 1.0f);
  const auto frequency = frequency_envelope(note, default_tuning(), 440.0f, 0.0f);
  ASSERT_EQ(frequency.size(), 1u);
  EXPECT_FLOAT_EQ(frequency[0].y, 880.0f);

  note.volume_curve = {{0.0f, 1.0f, song::Curve::linear()}, {1.0f, 0.5f, song::Curve::linear()}};
  // The curve is scaled by the note's volume as well: the last point is 0.5 × 0.5 × 1.0 = 0.25.
  const auto shaped = volume_envelope(note, 1.0f);
  ASSERT_EQ(shaped.size(), 2u);
  EXPECT_EQ(shaped[1].y, 0.25f);
}

TEST(Variation, SameKeySameNumbersAndBothInRange) {
  const std::uint32_t key = variation_key("lead", 3.0f, 1.5f);
  EXPECT_EQ(key, variation_key("lead", 3.0f, 1.5f));
  const Variation a = variation_of(key);
  const Variation b = variation_of(key);
  EXPECT_EQ(a.r1, b.r1);
  EXPECT_EQ(a.r2, b.r2);
  const Variation moved = variation_of(variation_key("lead", 3.0f, 2.0f));
  EXPECT_NE(a.r1, moved.r1);
  EXPECT_NE(a.r2, moved.r2);
  for (std::uint32_t k = 0; k < 2000; ++k) {
    // The multiplier is odd, so the products modulo 2^32 are 2,000 distinct keys spread over the
    // whole 32-bit range.
    const Variation v = variation_of(k * 2654435761u);
    EXPECT_GE(v.r1, -1.0f);
    EXPECT_LE(v.r1, 1.0f);
    EXPECT_GE(v.r2, -1.0f);
    EXPECT_LE(v.r2, 1.0f);
  }
}

TEST(Variation, KeyMixesNameHashPitchAndStart) {
  // FNV-1a-32 of "" is the offset basis; pitch 0 and start 0 leave it alone.
  EXPECT_EQ(variation_key("", 0.0f, 0.0f), 0x811C9DC5u);
  // The pitch's bits are rotated by 16, the start's are not.
  EXPECT_EQ(variation_key("", 1.0f, 0.0f), 0x811C9DC5u ^ 0x00003F80u);
  EXPECT_EQ(variation_key("", 0.0f, 1.0f), 0x811C9DC5u ^ 0x3F800000u);
  // Seed 0 runs the mix from the golden-ratio constant.
  std::uint32_t x = 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  // The mixed word is scaled to 0..1 and then to -1..1. Words near 2^32 round up to 2^32 as floats
  // and give exactly 1, which is why the range test above accepts both ends.
  EXPECT_EQ(variation_of(0).r1, 2.0f * (static_cast<float>(x) * 0x1p-32f) - 1.0f);
}

}  // namespace
}  // namespace songloom::track::player
