/*
 * Checks how the player turns names into sounds and sample tables, and what it reports when a name
 * is unknown. The resolve functions ask a bank first, then the built-in instruments and waveforms,
 * and end in a PlayerError if both have nothing. They are tested on ListBank, a plain list the
 * test fills itself. DocumentBank, which answers from a parsed document, is tested on its own
 * look-ups, where a missing name gives a null pointer instead of an error.
 */
#include "test_bank.hpp"

#include "songloom/track/player/sound_bank.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>

namespace songloom::track::player {
namespace {

using testing::ListBank;

// Pins the number of each error kind together with its text, so moving a kind within the
// enumeration fails here even when the messages stay the same.
TEST(PlayerError, EveryKindDisplaysItsMessage) {
  const quiredoc::ParseError inner(quiredoc::ParseError::StrayLine{"oops"});
  const struct {
    PlayerError error;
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
  // The expected text of the document case is built from this same message, so the comparison
  // above would also pass if it were empty.
  EXPECT_FALSE(inner.message().empty());
}

// The bank holds "lead" twice and its own "sine", which is also a built-in name. The first "lead"
// must be found, and the bank must be asked before the built-in instruments.
TEST(Resolve, SoundsAndTablesComeFromTheDocumentFirst) {
  ListBank bank;
  song::Sound first;
  first.volume = 0.25f;
  song::Sound second;
  second.volume = 0.5f;
  bank.sounds = {{"lead", first}, {"lead", second}, {"sine", second}};
  EXPECT_EQ(resolve_sound(bank, "lead")->volume, 0.25f);
  EXPECT_EQ(resolve_sound(bank, "sine")->volume, 0.5f);  // the document's own "sine" wins
  // The bank has no "saw", so the built-in instrument answers.
  EXPECT_EQ(*resolve_sound(bank, "saw"), *song::default_instrument("saw"));
  EXPECT_EQ(resolve_sound(bank, "nothing").error().message(), "unknown sound 'nothing'");

  bank.waves = {{"ramp", {{0.0f, -1.0f, song::Curve::linear()}, {1.0f, 1.0f, song::Curve::linear()}}}};
  // A wave of the bank is given as curve points and is sampled to 256 values; a built-in waveform
  // is made with the same length.
  EXPECT_EQ(*resolve_table(bank, "ramp"), song::sample_wave(bank.waves[0].second, 256));
  EXPECT_EQ(*resolve_table(bank, "triangle"), *song::standard_waveform("triangle", 256));
  EXPECT_EQ(resolve_table(bank, "zig").error().message(), "unknown wave 'zig'");

  song::Sound layered;
  layered.harmonics = {{"ramp", 1.0f, 1.0f, 0.0f}, {"sine", 2.0f, 0.5f, 0.25f}, {"zig", 3.0f, 0.1f, 0.0f}};
  // One unknown wave fails the whole sound, although the two harmonics before it can be resolved.
  // Removing that last harmonic makes the same sound pass.
  EXPECT_EQ(resolve_waves(layered, bank).error().message(), "unknown wave 'zig'");
  layered.harmonics.pop_back();
  auto tables = resolve_waves(layered, bank);
  ASSERT_TRUE(tables);
  ASSERT_EQ(tables->size(), 2u);
  EXPECT_EQ((*tables)[0], song::sample_wave(bank.waves[0].second, 256));
  // Tables come in the order of the harmonics. The second harmonic names "sine" but has a duty of
  // 0.25, and a duty other than 0 replaces the named wave by a pulse of that width.
  EXPECT_EQ((*tables)[1], pulse_table(0.25f, 256));
}

// A sample is high while its position in the cycle is below the duty: with 8 samples and 0.25, 0/8
// and 1/8 are high and 2/8 is already low. A duty of 0 therefore leaves no high sample.
TEST(Resolve, PulseTableIsHighForTheDutyFraction) {
  const std::vector<float> table = pulse_table(0.25f, 8);
  EXPECT_EQ(table, (std::vector<float>{1, 1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(pulse_table(0.0f, 3), (std::vector<float>{-1, -1, -1}));
}

}  // namespace
}  // namespace songloom::track::player

namespace songloom::track::player {
namespace {

// "lead" is both a layer and a sound, and the two sounds of that name differ in wave and volume,
// so a look-up that takes the wrong kind or the later item is noticed.
constexpr std::string_view bank_document = R"(# Layers

## lead
@pan 0.5
lead 0 0 1
motif riff 1 lead

# Sounds

## lead
saw 0.5
@volume 0.25

## lead
sine 1
@volume 0.75

# Tunings

## steps
equal 19

# Waves

## pluck
0 -1
1 1 linear

# Motifs

## riff
0 0 1
0.5 2 0.5

# Reverb

## hall
room_size 0.9
decay 0.8
mix 0.3
predelay 0.02
)";

TEST(DocumentBank, LooksUpTheFirstItemOfEachName) {
  auto parsed = MusicDocument::parse_with(bank_document, false);
  ASSERT_TRUE(parsed) << parsed.error().message();
  // The parsed document is moved into shared, constant storage for the bank, so parsed must not be
  // read after this line.
  const DocumentBank bank(std::make_shared<const MusicDocument>(std::move(*parsed)));
  ASSERT_NE(bank.sound("lead"), nullptr);
  EXPECT_EQ(bank.sound("lead")->volume, 0.25f);
  EXPECT_EQ(bank.sound("lead")->harmonics.at(0).wave, "saw");
  ASSERT_NE(bank.layer("lead"), nullptr);
  EXPECT_EQ(bank.layer("lead")->pan, 0.5f);
  ASSERT_NE(bank.motif("riff"), nullptr);
  EXPECT_EQ(bank.motif("riff")->size(), 2u);
  ASSERT_NE(bank.wave("pluck"), nullptr);
  EXPECT_EQ(bank.wave("pluck")->size(), 2u);
  ASSERT_NE(bank.tuning("steps"), nullptr);
  EXPECT_EQ(*bank.tuning("steps"), song::Tuning::equal(19));
  ASSERT_NE(bank.reverb_preset("hall"), nullptr);
  EXPECT_EQ(bank.reverb_preset("hall")->room_size, 0.9f);
  // Names are compared byte for byte, and each kind has its own names.
  EXPECT_EQ(bank.sound("Lead"), nullptr);
  // From here on each name exists in the document, but as an item of another kind.
  EXPECT_EQ(bank.sound("riff"), nullptr);
  EXPECT_EQ(bank.layer("riff"), nullptr);
  EXPECT_EQ(bank.motif("lead"), nullptr);
  EXPECT_EQ(bank.wave("steps"), nullptr);
  EXPECT_EQ(bank.tuning("hall"), nullptr);
  EXPECT_EQ(bank.reverb_preset("pluck"), nullptr);
}

}  // namespace
}  // namespace songloom::track::player
