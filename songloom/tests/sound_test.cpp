/*
 * Checks the text form of a sound in both directions. The reader turns a block's lines into a
 * Sound, one harmonic or "@" directive per line, and the writer turns a Sound back into lines in a
 * fixed order with default settings left out. Most tests read a short body and look at the fields
 * or the error; the writer tests feed the written text to the reader again, so a change on one
 * side usually needs its counterpart on the other. Renaming of wave references and the built-in
 * sounds are covered at the end.
 */
#include "songloom/song/sound.hpp"
#include "songloom/track/format/sounds.hpp"
#include "songloom/track/serialize/sounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace songloom::song;
using songloom::track::format::parse_envelope;
using songloom::track::format::parse_lfo;
using songloom::track::format::parse_sound;
using songloom::track::format::Tokens;
using songloom::track::serialize::format_envelope;
using songloom::track::serialize::format_modulation;
using songloom::track::serialize::format_sound;

// The bound of a sample range that is open on that side.
constexpr float inf = std::numeric_limits<float>::infinity();

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further newline, end is npos and the length is far too large, but substr cuts it
    // down to what is left.
    lines.emplace_back(text.substr(start, end - start));
    // This exit is needed: npos + 1 wraps around to 0, and the loop would start again from the
    // first line without end.
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

// Reads a body that must be valid. A failure is recorded with the body and the message, and a
// default Sound is returned so that the test can go on.
Sound read(std::string_view body) {
  const auto sound = parse_sound(lines_of(body));
  EXPECT_TRUE(sound) << body << " -> " << sound.error().message();
  return sound ? *sound : Sound{};
}

// Reads a body that must be refused and returns its message. If it is accepted after all, the
// placeholder text makes the caller's comparison fail too.
std::string read_error(std::string_view body) {
  const auto sound = parse_sound(lines_of(body));
  EXPECT_FALSE(sound) << body;
  return sound ? std::string("(read)") : sound.error().message();
}

// The fields are wave, multiplier, weight and duty. "sub", "fifth" and "octave" are shorthands
// only when written without a multiplier: "sub 0.4" is a triangle at 0.5, while "sub@2 0.4" is a
// wave named "sub" at 2. "tri" and "square" are replaced by their full names with or without "@".
// After "wave" the name is taken as it stands, so "wave@2 tri" keeps "tri", and words after the
// weight are ignored.
TEST(SoundHarmonics, PlainCustomAndShorthandForms) {
  const struct {
    const char* line;
    Harmonic harmonic;
  } cases[] = {
      {"sine 0.5", {"sine", 1, 0.5f, 0}},
      {"sine@2 0.25 duty 0.3", {"sine", 2, 0.25f, 0.3f}},
      {"sub 0.4", {"triangle", 0.5f, 0.4f, 0}},
      {"fifth 0.4", {"sine", 1.5f, 0.4f, 0}},
      {"octave 0.4 duty 1", {"sine", 2, 0.4f, 1}},
      {"sub@2 0.4", {"sub", 2, 0.4f, 0}},
      {"octave@1 0.4", {"octave", 1, 0.4f, 0}},
      {"square@3 1", {"soft_square", 3, 1, 0}},
      {"tri 1", {"triangle", 1, 1, 0}},
      {"tri@0.5 1", {"triangle", 0.5f, 1, 0}},
      {"pluck -2 duty 0", {"pluck", 1, -2, 0}},
      {"wave pluck 0.8", {"pluck", 1, 0.8f, 0}},
      {"wave@2 tri 0.8 extra", {"tri", 2, 0.8f, 0}},
      {"wave sub 1", {"sub", 1, 1, 0}},
      {"wavey 1", {"wavey", 1, 1, 0}},
  };
  for (const auto& c : cases) {
    const Sound sound = read(c.line);
    ASSERT_EQ(sound.harmonics.size(), 1u) << c.line;
    EXPECT_EQ(sound.harmonics[0], c.harmonic) << c.line;
  }
  // Blank lines are skipped and spaces around a line do not matter, which leaves three harmonics.
  EXPECT_EQ(read("sine 1\n\n  saw 0.5  \nwave w 0.1").harmonics.size(), 3u);
}

// Each body has one fault, and the whole message is compared, line number included. The multiplier
// is all that follows the first "@", so "a@b@c" complains about "b@c". A duty of nan is refused
// like one outside 0..1. The large counts are the first values that no longer fit: 4294967296 is
// 2^32 for steps, and 18446744073709551616 is 2^64 for the ensemble.
TEST(SoundBody, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"sine", "line 1: missing weight for 'sine'"},
      {"sine@2", "line 1: missing weight for 'sine@2'"},
      {"sine@2 x", "line 1: invalid number for sine@2: 'x'"},
      {"sine@x 1", "line 1: invalid number for multiplier: 'x'"},
      {"a@b@c 1", "line 1: invalid number for multiplier: 'b@c'"},
      {"sine 0.5 duty 1.5", "line 1: duty must be within 0..1"},
      {"sine 0.5 duty -0.1", "line 1: duty must be within 0..1"},
      {"sine 0.5 duty nan", "line 1: duty must be within 0..1"},
      {"sine 0.5 duty", "line 1: duty needs a value"},
      {"sine 0.5 duty q", "line 1: invalid number for duty: 'q'"},
      {"sine 0.5 loud", "line 1: unexpected harmonic token 'loud' (only 'duty <width>')"},
      {"wave", "line 1: wave needs <name> <weight>"},
      {"wave pluck", "line 1: wave needs <name> <weight>"},
      {"wave pluck x", "line 1: invalid number for wave weight: 'x'"},
      {"wave@ pluck 1", "line 1: invalid number for multiplier: ''"},
      {"sine 1\n\n@bogus 1", "line 3: unknown sound directive 'bogus'"},
      {"@Attack 1", "line 1: unknown sound directive 'Attack'"},
      {"@", "line 1: unknown sound directive ''"},
      {"@attack", "line 1: attack needs a duration"},
      {"@decay", "line 1: decay needs a duration"},
      {"@release", "line 1: release needs a duration"},
      {"@attack x", "line 1: invalid number for duration: 'x'"},
      {"@attack 0.01 bogus", "line 1: unknown curve 'bogus' (expected linear, ease-in, ease-out or ease)"},
      {"@sustain", "line 1: sustain needs a value"},
      {"@volume loud", "line 1: invalid number for volume: 'loud'"},
      {"@noise", "line 1: noise needs a value"},
      {"@distortion x", "line 1: invalid number for distortion: 'x'"},
      {"@detune", "line 1: detune needs a value"},
      {"@vol-jitter", "line 1: vol-jitter needs a value"},
      {"@duty_sweep", "line 1: duty_sweep needs a value"},
      {"@slide", "line 1: slide amount needs a value"},
      {"@slide 2", "line 1: slide time needs a value"},
      {"@slide 2 t", "line 1: invalid number for slide time: 't'"},
      {"@vibrato", "line 1: vibrato needs <rate> <depth>"},
      {"@vibrato 5", "line 1: vibrato needs <rate> <depth>"},
      {"@tremolo", "line 1: tremolo needs <rate> <depth>"},
      {"@tremolo x 1", "line 1: invalid number for tremolo: 'x'"},
      {"@vibrato 5 y", "line 1: invalid number for vibrato: 'y'"},
      {"@filter", "line 1: filter cutoff needs a value"},
      {"@filter 800 x", "line 1: invalid number for filter env: 'x'"},
      {"@filter 800 100 x", "line 1: invalid number for duration: 'x'"},
      {"@filter 800 100 0.2 bogus", "line 1: unknown curve 'bogus' (expected linear, ease-in, ease-out or ease)"},
      {"@steps", "line 1: steps needs a value"},
      {"@steps -3", "line 1: invalid steps count '-3'"},
      {"@steps 4294967296", "line 1: invalid steps count '4294967296'"},
      {"@steps +", "line 1: invalid steps count '+'"},
      {"@steps 1.5", "line 1: invalid steps count '1.5'"},
      {"@arpeggio", "line 1: arpeggio needs offsets"},
      {"@arpeggio 0 4", "line 1: arpeggio needs 'rate <steps per second>'"},
      {"@arpeggio rate 8", "line 1: invalid number for arpeggio offset: 'rate'"},
      {"@voice", "line 1: voice needs a preset name"},
      {"@voice choir loud 1", "line 1: unknown voice parameter 'loud'"},
      {"@voice choir tilt", "line 1: tilt needs a value"},
      {"@voice choir breathiness x", "line 1: invalid number for breathiness: 'x'"},
      {"@voice choir ensemble", "line 1: voice 'ensemble' needs a singer count"},
      {"@voice choir ensemble -1", "line 1: invalid ensemble count '-1'"},
      {"@voice choir ensemble 18446744073709551616", "line 1: invalid ensemble count '18446744073709551616'"},
      {"@sample", "line 1: sample needs a quoted file: sample \"kick.wav\""},
      {"@sample kick.wav", "line 1: sample needs a quoted file: sample \"kick.wav\""},
      {"@sample \"kick.wav", "line 1: unterminated note text (missing '\"')"},
      {"@sample \"kick.wav\" 60..72", "line 1: unexpected sample token '60..72'"},
      {"@sample \"kick.wav\" @", "line 1: sample range needs '<low>..<high>' after '@'"},
      {"@sample \"kick.wav\" @60-72", "line 1: sample range must be '<low>..<high>'"},
      {"@sample \"kick.wav\" @x..72", "line 1: invalid number for sample range low: 'x'"},
      {"@sample \"kick.wav\" @ 60..", "line 1: invalid number for sample range high: ''"},
  };
  // The body is added to the output because several cases share one message.
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(read_error(body), message) << body;
  }
}

// Called directly, the line readers take the line number from the caller and put it into the
// message unchanged. A blank harmonic line is an error here, whereas a blank line in a whole body
// is passed over.
TEST(SoundBody, LineReadersOnTheirOwn) {
  Sound sound;
  EXPECT_EQ(songloom::track::format::apply_harmonic_line(sound, "  ", 3).error().message(),
            "line 3: empty harmonic line");
  // The directive's name comes without its "@", and the rest of the line is passed separately.
  ASSERT_TRUE(songloom::track::format::apply_sound_directive(sound, "volume", "0.25", 4));
  EXPECT_EQ(sound.volume, 0.25f);
  EXPECT_EQ(songloom::track::format::apply_sound_directive(sound, "volume", "", 5).error().message(),
            "line 5: volume needs a value");
}

TEST(SoundBody, StopsAtTheFirstError) {
  EXPECT_EQ(read_error("@volume 0.5\nsine\n@bogus"), "line 2: missing weight for 'sine'");
}

// One body sets nearly every directive, with the variants a reader must accept: a repeated
// @volume, where the last one counts, a negative time, a plus sign before a count, and surplus
// words at the end of @tremolo and @arpeggio.
TEST(SoundDirectives, SetTheirFields) {
  const Sound s = read(
      "@attack 0.01\n"
      "@decay 0.2 linear\n"
      "@release -1 ease-out\n"
      "@sustain 0.6\n"
      "@volume 0.5\n@volume 0.7\n"
      "@noise 0.1\n@distortion 2\n@detune 0.3\n@vol-jitter 0.05\n@duty_sweep -0.2\n"
      "@slide -12 0.1\n"
      "@vibrato 5 0.3 tri\n"
      "@tremolo 4 0.5 wobble extra\n"
      "@filter 1200 800 0.3 ease-in\n"
      "@steps +12\n"
      "@arpeggio 0 4 7 rate 8 ignored\n");
  // No curve is written for the attack, so it gets the default, ease.
  EXPECT_EQ(s.attack, (EnvelopeStage{0.01f, Curve::ease()}));
  EXPECT_EQ(s.decay, (EnvelopeStage{0.2f, Curve::linear()}));
  EXPECT_EQ(s.release, (EnvelopeStage{-1, Curve::ease_out_only()}));
  EXPECT_EQ(s.sustain, 0.6f);
  EXPECT_EQ(s.volume, 0.7f);
  EXPECT_EQ(s.noise, 0.1f);
  EXPECT_EQ(s.distortion, 2.0f);
  EXPECT_EQ(s.detune, 0.3f);
  EXPECT_EQ(s.vol_jitter, 0.05f);
  EXPECT_EQ(s.duty_sweep, -0.2f);
  EXPECT_EQ(s.slide_amount, -12.0f);
  EXPECT_EQ(s.slide_time, 0.1f);
  // The short name "tri" is expanded for LFO shapes as it is for harmonics; an unknown shape such
  // as "wobble" is kept as written.
  EXPECT_EQ(s.vibrato, (Modulation{"triangle", 5, 0.3f}));
  EXPECT_EQ(s.tremolo, (Modulation{"wobble", 4, 0.5f}));
  EXPECT_EQ(s.filter_cutoff, 1200.0f);
  EXPECT_EQ(s.filter_env_amount, 800.0f);
  EXPECT_EQ(s.filter_envelope, (EnvelopeStage{0.3f, Curve::ease_in_only()}));
  EXPECT_EQ(s.steps, 12u);
  // Numbers are taken as offsets up to the word "rate", and the number after it is the rate.
  EXPECT_EQ(s.arpeggio.offsets, (std::vector<float>{0, 4, 7}));
  EXPECT_EQ(s.arpeggio.rate, 8.0f);

  // A later line replaces the whole setting, also the parts it leaves out.
  const Sound again = read("@vibrato 5 0.3 square\n@vibrato 6 0.1\n@filter 1200 800 0.3\n@filter 500");
  // The second @vibrato names no shape, so the shape is empty again and not the earlier square. In
  // the same way "@filter 500" resets the envelope amount from 800 to 0.
  EXPECT_EQ(again.vibrato, (Modulation{"", 6, 0.1f}));
  EXPECT_EQ(again.filter_cutoff, 500.0f);
  EXPECT_EQ(again.filter_env_amount, 0.0f);
  EXPECT_EQ(again.filter_envelope, EnvelopeStage{});
  EXPECT_EQ(read("@vibrato 5 0.3 square").vibrato.shape, "soft_square");
  EXPECT_EQ(read("@steps 0").steps, 0u);
  // 2^32 - 1 is the largest step count that is accepted.
  EXPECT_EQ(read("@steps 4294967295").steps, 4294967295u);
}

// A second @voice line replaces the preset name but not the parameters: the overrides of both
// lines are kept in the order written, and the ensemble of 4 from the first line stays because the
// second names none.
TEST(SoundDirectives, VoiceAndSamples) {
  const Sound s = read(
      "@voice choir tilt 0.2 ensemble 4\n"
      "@voice chant formant-shift -1 vibrato 0.5 breathiness 0.1\n"
      "@sample \"kick.wav\"\n"
      "@sample \"a   b.wav\" @60..72 ignored\n"
      "@sample \"c.wav\" @ -inf..0.5\n");
  EXPECT_EQ(s.voice, "chant");
  EXPECT_EQ(s.voice_overrides, (std::vector<VoiceOverride>{{0.2f, VoiceParam::Tilt},
                                                           {-1, VoiceParam::FormantShift},
                                                           {0.5f, VoiceParam::Vibrato},
                                                           {0.1f, VoiceParam::Breathiness}}));
  EXPECT_EQ(s.ensemble, 4u);
  ASSERT_EQ(s.samples.size(), 3u);
  EXPECT_EQ(s.samples[0], SampleZone::full_range("kick.wav"));
  EXPECT_TRUE(s.samples[0].covers_all());
  // The file name is put together again from the words of the line, so the three spaces inside the
  // quotes become one.
  EXPECT_EQ(s.samples[1], (SampleZone{"a b.wav", 60, 72}));
  EXPECT_FALSE(s.samples[1].covers_all());
  EXPECT_EQ(s.samples[2], (SampleZone{"c.wav", -inf, 0.5f}));
  // A range open only at the low end does not cover all notes; both ends must be open, as for a
  // sample without a range.
  EXPECT_FALSE(s.samples[2].covers_all());
  // The range may be attached to the "@" or stand apart from it, with the same result.
  EXPECT_EQ(read("@sample \"x.wav\" @ 1..2").samples[0], (SampleZone{"x.wav", 1, 2}));
}

// A missing curve means ease, and curve names are compared with their case, so "Linear" is
// refused.
TEST(SoundReaders, EnvelopeAndModulation) {
  EXPECT_EQ(*parse_envelope("0.5", std::nullopt, 1), (EnvelopeStage{0.5f, Curve::ease()}));
  EXPECT_EQ(*parse_envelope("0.5", "linear", 1), (EnvelopeStage{0.5f, Curve::linear()}));
  EXPECT_EQ(parse_envelope("0.5", "Linear", 4).error().message(),
            "line 4: unknown curve 'Linear' (expected linear, ease-in, ease-out or ease)");
  // The rate is handed over separately; the reader takes the depth and the optional shape from the
  // tokens and leaves the rest there for the caller.
  Tokens tokens("0.2 tri rest");
  EXPECT_EQ(*parse_lfo("5", tokens, 1, "vibrato"), (Modulation{"triangle", 5, 0.2f}));
  EXPECT_EQ(tokens.next(), std::optional<std::string_view>("rest"));
}

// The writer emits only what differs from a default sound, so a default sound gives an empty text.
TEST(SoundWriter, FixedOrderAndDefaultsLeftOut) {
  Sound s;
  s.harmonics = {{"sine", 1, 1, 0}};
  EXPECT_EQ(format_sound(s), "sine 1\n");
  // These are the float neighbours of 1, one step above and one below. The writer compares with a
  // small tolerance and treats both as the default.
  s.sustain = 1.0f + 1.1920929e-7f;
  s.volume = 1.0f - 5.9604645e-8f;
  EXPECT_EQ(format_sound(s), "sine 1\n");
  EXPECT_EQ(format_sound(Sound{}), "");

  // The settings are given in a jumbled order with the harmonics last, so that the expected text
  // shows the writer's order and not the reader's.
  const Sound full = read(
      "@volume 0.5\n@duty_sweep 0.1\n@filter 900 -300 0.25 linear\n@slide 2 0.5\n@tremolo 3 0.2 sine\n"
      "@vibrato 5 0.1 saw\n@noise 0.2\n@sustain 0.8\n@release 1 ease-in\n@decay 0.5\n@attack 0.01 linear\n"
      "@steps 8\n@vol-jitter 0.1\n@detune 0.05\n@distortion 1.5\n@arpeggio 0 -12 rate 4.5\n"
      "@voice choir breathiness 0.3 ensemble 2\n@sample \"b.wav\" @-1..64.5\n@sample \"a.wav\"\n"
      "saw@0.999 0.5 duty 0.25\nsine@2.5 1e-7\n");
  // Harmonics come first, and samples and harmonics keep their own order. Numbers are written
  // without an exponent, so 1e-7 becomes 0.0000001. The tremolo loses its "sine", which the writer
  // leaves out as the default shape.
  EXPECT_EQ(format_sound(full),
            "saw@0.999 0.5 duty 0.25\n"
            "sine@2.5 0.0000001\n"
            "@sample \"b.wav\" @ -1..64.5\n"
            "@sample \"a.wav\"\n"
            "@voice choir breathiness 0.3 ensemble 2\n"
            "@arpeggio 0 -12 rate 4.5\n"
            "@distortion 1.5\n@detune 0.05\n@vol-jitter 0.1\n@steps 8\n"
            "@attack 0.01 linear\n@decay 0.5\n@release 1 ease-in\n"
            "@sustain 0.8\n@noise 0.2\n"
            "@vibrato 5 0.1 saw\n@tremolo 3 0.2\n"
            "@slide 2 0.5\n"
            "@filter 900 -300 0.25 linear\n"
            "@duty_sweep 0.1\n@volume 0.5\n");
  // These two return the bare setting, without the leading "@" and the newline that format_sound
  // puts around it. An empty shape leaves nothing behind the depth.
  EXPECT_EQ(format_envelope("attack", {2, Curve::ease_out_only()}), "attack 2 ease-out");
  EXPECT_EQ(format_modulation("vibrato", {"", 5.5f, 1}), "vibrato 5.5 1");
}

// Reading the written text gives the same sound, and writing that again the same text.
void expect_round_trip(const Sound& sound, const Sound& expected) {
  // The expected sound is passed separately because some sounds lose parts when written. The last
  // check still holds for those: once a sound has been through the text, writing it again changes
  // nothing. A failing ASSERT ends only this helper, and the calling test goes on.
  const std::string text = format_sound(sound);
  const auto back = parse_sound(lines_of(text));
  ASSERT_TRUE(back) << text << " -> " << back.error().message();
  EXPECT_EQ(*back, expected) << text;
  EXPECT_EQ(format_sound(*back), text);
}

// The bodies collect values that are easily lost on the way: infinities, nan, a very large volume,
// an empty file name, a quote or a leading space inside a file name, a repeated voice parameter,
// and 2^64 - 1 as the largest ensemble.
TEST(SoundWriter, RoundTripsWhatTheReaderAccepts) {
  const char* bodies[] = {
      "sine 0.5\nsub@2 0.4\nsquare@3 1 duty 0.5\nwave pluck 0.8\nwave@0.25 tri 1\n",
      "@attack 0.004 linear\n@decay 0.04\n@sustain 0.5\n@volume 0.4\n@release inf\n",
      "@voice choir tilt 0.2 tilt -0.2 ensemble 4\n@sample \"a b.wav\" @60..72\n@sample \"\"\n",
      "@filter 1000 200 0.1 ease-out\n@vibrato 5 0.3 tri\n@tremolo 2 0.1 wobble\n@slide -3 0.2\n",
      "@arpeggio 0 4 7 rate 8\n@steps 16\n@noise nan\n@distortion -inf\n@volume 1e20\n",
      "@sample \"\"a\"\n@sample \" odd\" @ -inf..inf\n@voice x ensemble 18446744073709551615\n",
  };
  for (const char* body : bodies) {
    const Sound sound = read(body);
    const std::string text = format_sound(sound);
    const auto back = parse_sound(lines_of(text));
    ASSERT_TRUE(back) << text;
    // NaN noise compares unequal to itself; compare that field through the text.
    EXPECT_EQ(format_sound(*back), text) << body;
    // Comparing the fields adds to the text check: a value that the writer drops would give equal
    // text both times and only show here.
    if (!std::isnan(sound.noise)) {
      EXPECT_EQ(*back, sound) << body << "\n" << text;
    }
  }
}

// The shorthand names written without "@1" came back as other waves; names that the plain form
// would rewrite or split now use the custom form.
TEST(SoundWriter, ShorthandAndMisreadNamesComeBack) {
  // The left side is read and the right side must be written. For "sub", "fifth" and "octave" an
  // explicit "@1" is enough to keep the name from being expanded. "tri" and "square" would be
  // replaced even with a multiplier, and "a@b" would be split at the "@", so these need the "wave"
  // form.
  const std::pair<const char*, const char*> cases[] = {
      {"sub@1 0.4", "sub@1 0.4\n"},
      {"fifth@1 0.4 duty 0.5", "fifth@1 0.4 duty 0.5\n"},
      {"octave@1 0.4", "octave@1 0.4\n"},
      {"octave@3 0.4", "octave@3 0.4\n"},
      {"wave tri 0.5", "wave tri 0.5\n"},
      {"wave square 0.5", "wave square 0.5\n"},
      {"wave@2 square 0.5", "wave@2 square 0.5\n"},
      {"wave wave 0.5", "wave wave 0.5\n"},
      {"wave wave@1 0.5", "wave wave@1 0.5\n"},
      {"wave a@b 0.5", "wave a@b 0.5\n"},
      {"wave @x 0.5", "wave @x 0.5\n"},
      {"wave sub 0.5", "sub@1 0.5\n"},
  };
  for (const auto& [body, written] : cases) {
    const Sound sound = read(body);
    EXPECT_EQ(format_sound(sound), written) << body;
    // The same sound is passed as input and as expectation: nothing may be lost for these names.
    expect_round_trip(sound, sound);
  }
}

// Lists what does not survive writing. Each part builds a sound that the text form cannot fully
// express and states what comes back, so a change in the writer's rules must be reflected here.
TEST(SoundWriter, DocumentedLossyCases) {
  Sound s;
  s.harmonics = {{"saw", 1.0f + 5.9604645e-8f, 1, 0}};
  s.voice_overrides = {{0.5f, VoiceParam::Tilt}};  // without a preset
  // The ensemble belongs to the @voice line, and without a preset name no such line is written.
  s.ensemble = 3;
  // These settings have no effect without their counterpart and are left out: a vibrato with depth
  // 0, a slide without a time, a filter envelope without a cutoff, and an arpeggio rate without
  // offsets. Only the harmonic comes back.
  s.vibrato = {"saw", 5, 0};
  s.slide_amount = 3;
  s.filter_env_amount = 100;
  s.arpeggio.rate = 4;
  s.sustain = 1.0f + 5.9604645e-8f;
  Sound expected;
  expected.harmonics = {{"saw", 1, 1, 0}};
  expect_round_trip(s, expected);

  Sound voice;
  voice.voice = "choir";
  // An ensemble of 1 is not written, so it returns as 0, the value of a sound that names none.
  voice.ensemble = 1;
  Sound voice_back = voice;
  voice_back.ensemble = 0;
  expect_round_trip(voice, voice_back);

  Sound misread;
  // "tri" has to be written in the "wave" form, which has no place for a duty, so its 0.5 is lost.
  // "sub" is written as "sub@1", where the duty can follow, and keeps it.
  misread.harmonics = {{"tri", 2, 1, 0.5f}, {"sub", 1, 1, 0.5f}};
  Sound misread_back = misread;
  misread_back.harmonics[0].duty = 0;
  expect_round_trip(misread, misread_back);

  Sound filter;
  filter.filter_cutoff = 500;
  // The envelope is written only together with an envelope amount. Here the amount is not set, so
  // the time and curve are dropped and just the cutoff remains.
  filter.filter_envelope = {0.5f, Curve::linear()};
  Sound filter_back = filter;
  filter_back.filter_envelope = {};
  expect_round_trip(filter, filter_back);
}

TEST(SoundRenames, HarmonicWavesAndLfoShapesAreRenamed) {
  // "pluck" is used in four roles: harmonic wave, LFO shape, sample file and voice preset. Only
  // the first two refer to a wave of the document, so only they may follow the rename.
  Sound s = read("pluck 1\nsine 0.5\n@vibrato 5 1 pluck\n@sample \"pluck\"\n@voice pluck");
  s.rename_references({{"pluck", "lib.pluck"}});
  EXPECT_EQ(s.harmonics[0].wave, "lib.pluck");
  EXPECT_EQ(s.harmonics[1].wave, "sine");
  // An LFO shape left behind would point at a wave of the importing document.
  EXPECT_EQ(s.vibrato.shape, "lib.pluck");
  EXPECT_EQ(s.samples[0].path, "pluck");
  EXPECT_EQ(s.voice, "pluck");
}

TEST(SoundPresets, MatchTheirDefinitions) {
  // Shortens the table below; none of the built-in sounds uses a duty, so it is fixed at 0.
  const auto h = [](const char* wave, float multiplier, float weight) { return Harmonic{wave, multiplier, weight, 0}; };
  struct Preset {
    Sound sound;
    std::vector<Harmonic> harmonics;
    float distortion;
    float volume;
  };
  const Preset presets[] = {
      {Sound::bass(), {h("sine", 1, 0.5f), h("triangle", 1, 0.3f), h("triangle", 0.5f, 0.2f)}, 0, 0.06f},
      {Sound::bass_dirty(),
       {h("sine", 1, 0.4f), h("triangle", 1, 0.2f), h("soft_square", 1, 0.1f), h("triangle", 0.5f, 0.3f)},
       2,
       0.05f},
      {Sound::guitar(),
       {h("sine", 1, 0.3f), h("triangle", 1, 0.3f), h("soft_square", 1, 0.2f), h("sine", 2, 0.15f),
        h("sine", 1.5f, 0.1f)},
       3,
       0.05f},
      {Sound::chiptune(),
       {h("triangle", 1, 0.6f), h("soft_square", 1, 0.2f), h("sine", 2, 0.1f), h("triangle", 0.5f, 0.1f)},
       0,
       0.05f},
  };
  for (const Preset& p : presets) {
    // Starting from a default sound makes the comparison cover the remaining fields too: a
    // built-in sound may differ from the default only in harmonics, distortion and volume.
    Sound expected;
    expected.harmonics = p.harmonics;
    expected.distortion = p.distortion;
    expected.volume = p.volume;
    EXPECT_EQ(p.sound, expected);
    expect_round_trip(p.sound, p.sound);
  }
}

// Each of these names gives a single harmonic of that wave with a short attack and decay.
TEST(SoundPresets, DefaultInstrument) {
  for (const char* name : {"sine", "triangle", "saw", "hill", "hard_square", "soft_square"}) {
    const std::optional<Sound> sound = default_instrument(name);
    ASSERT_TRUE(sound) << name;
    Sound expected;
    expected.harmonics = {{name, 1, 1, 0}};
    expected.attack = {0.004f, Curve::linear()};
    expected.decay = {0.04f, Curve::ease()};
    expected.volume = 0.4f;
    EXPECT_EQ(*sound, expected);
  }
  // The look-up takes exact wave names only. The short names "tri", "square" and "sub" are
  // understood when a harmonic line is read, but not here, and neither another case nor an empty
  // name finds anything.
  for (const char* name : {"square", "tri", "sub", "Sine", "pluck", ""}) {
    EXPECT_FALSE(default_instrument(name)) << name;
  }
}

}  // namespace
