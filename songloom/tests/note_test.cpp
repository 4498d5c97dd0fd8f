/*
 * Checks how note lines are read, stored, written back and overridden. A note line is parsed first
 * and the indented curve lines after it are then applied to the same note. Pitch movement is
 * stored as segments, each a relative step and a length, and the lengths add up to the duration.
 * pitch_curve() turns them into absolute values at positions from 0 to 1, and
 * trajectory_from_curve() goes the other way. WavePoint serves both forms, so its two numbers mean
 * (position, value) in a curve but (step, length) in a segment.
 */
#include "songloom/song/note.hpp"
#include "songloom/track/format/clips.hpp"
#include "songloom/track/serialize/notes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace songloom::song;
using songloom::track::format::apply_note_curve;
using songloom::track::format::is_note_curve_line;
using songloom::track::format::parse_note_line;
using songloom::track::format::parse_note_options;
using songloom::track::format::Tokens;
using songloom::track::serialize::append_note_options;
using songloom::track::serialize::format_curve_points;
using songloom::track::serialize::format_note;

constexpr Curve linear = Curve::linear();
constexpr Curve ease = Curve::ease();

// A note line followed by its indented curve lines, as a layer body holds them.
std::expected<Note, songloom::ParseError> read_note(std::string_view text) {
  // Without a newline, end is npos and substr takes the whole text, so the loop below does not
  // run.
  std::size_t end = text.find('\n');
  auto note = parse_note_line(text.substr(0, end), 1);
  std::size_t line = 1;
  while (note && end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = text.find('\n', start);
    const std::string_view curve = text.substr(start, end == std::string_view::npos ? end : end - start);
    const auto applied = apply_note_curve(*note, curve.substr(curve.find_first_not_of(' ')), ++line);
    if (!applied) {
      return std::unexpected(applied.error());
    }
  }
  return note;
}

// Reads text that must be valid. The streamed error() is evaluated just when the expectation
// fails, and an empty Note is then returned so that the test can carry on.
Note read(std::string_view text) {
  const auto note = read_note(text);
  EXPECT_TRUE(note) << text << " -> " << note.error().message();
  return note ? *note : Note{};
}

std::string read_error(std::string_view text) {
  const auto note = read_note(text);
  EXPECT_FALSE(note) << text;
  return note ? "(read)" : note.error().message();
}

// Writing the note and reading it back gives the same note, and the same text again.
void expect_round_trip(const Note& note) {
  const std::string text = format_note(note);
  const auto back = read_note(text);
  // ASSERT leaves this helper but not the calling test, which goes on with its next check.
  ASSERT_TRUE(back) << text << " -> " << back.error().message();
  EXPECT_EQ(*back, note) << text;
  EXPECT_EQ(format_note(*back), text);
}

TEST(NoteLine, ReadsAndWritesBack) {
  const Note note = read("lead 0 12 1");
  EXPECT_EQ(note.sound, "lead");
  EXPECT_EQ(note.start, 0.0f);
  EXPECT_EQ(note.pitch, 12.0f);
  EXPECT_EQ(note.duration(), 1.0f);
  EXPECT_EQ(note.volume, 1.0f);
  EXPECT_TRUE(note.segments.empty());
  // A plain note has no separate duration field to compare: its length of 1 sits in the last
  // segment, with a step of 0 and the default curve.
  EXPECT_EQ(note.last_segment, (WavePoint{0, 1, ease}));
  EXPECT_TRUE(note.pitch_curve().empty());
  EXPECT_TRUE(note.volume_curve.empty());
  EXPECT_EQ(format_note(note), "lead 0 12 1");

  const Note odd = read("x -1.5 nan inf");
  EXPECT_EQ(odd.start, -1.5f);
  // NaN does not equal itself, so the pitch needs isnan. It is written as "NaN" whatever the
  // spelling in the input, so this line does not come back letter for letter.
  EXPECT_TRUE(std::isnan(odd.pitch));
  EXPECT_EQ(odd.duration(), INFINITY);
  EXPECT_EQ(format_note(odd), "x -1.5 NaN inf");
}

TEST(NoteLine, Errors) {
  // Checks run from left to right and stop at the first problem, so "bogus volume x" reports
  // "bogus". The clip check ignores case and comes before the check for missing fields, since
  // "Hat.OGG" alone is not told that it needs a start. 4294967296 is 2^32, one past a 32-bit
  // count. Curve names are case-sensitive, so "Linear" is not taken as the glide's curve and is
  // left over as an unexpected token. A rate of 0 counts as having no rate.
  const std::pair<const char*, const char*> cases[] = {
      {"kick.wav 0 0 1",
       "line 1: audio clips were replaced by sampler sounds: define '<name>: sample \"kick.wav\"' under '# Sounds' "
       "and place it as a note"},
      {"Hat.OGG",
       "line 1: audio clips were replaced by sampler sounds: define '<name>: sample \"Hat.OGG\"' under "
       "'# Sounds' and place it as a note"},
      {"lead", "line 1: note needs start"},
      {"lead 0", "line 1: note needs pitch"},
      {"lead 0 12", "line 1: note needs duration"},
      {"lead x 12 1", "line 1: invalid number for start: 'x'"},
      {"lead 0 p 1", "line 1: invalid number for pitch: 'p'"},
      {"lead 0 0 d", "line 1: invalid number for duration: 'd'"},
      {"lead 0 0 1 \"open", "line 1: unterminated note text (missing '\"')"},
      {"lead 0 0 1 glide", "line 1: glide needs an offset"},
      {"lead 0 0 1 glide up", "line 1: invalid number for glide: 'up'"},
      {"lead 0 0 1 volume", "line 1: volume needs a value"},
      {"lead 0 0 1 volume x", "line 1: invalid number for volume: 'x'"},
      {"lead 0 0 1 repeat", "line 1: repeat needs a count"},
      {"lead 0 0 1 repeat -1", "line 1: invalid repeat count '-1'"},
      {"lead 0 0 1 repeat 2.5", "line 1: invalid repeat count '2.5'"},
      {"lead 0 0 1 repeat +", "line 1: invalid repeat count '+'"},
      {"lead 0 0 1 repeat 4294967296", "line 1: invalid repeat count '4294967296'"},
      {"lead 0 0 1 vol-ramp", "line 1: vol-ramp needs a target factor"},
      {"lead 0 0 1 vol-ramp z", "line 1: invalid number for vol-ramp: 'z'"},
      {"lead 0 0 1 arpeggio", "line 1: arpeggio needs an offset"},
      {"lead 0 0 1 arpeggio 0 4 7", "line 1: arpeggio needs 'rate <steps per second>'"},
      {"lead 0 0 1 arpeggio 0 rate 0", "line 1: arpeggio needs 'rate <steps per second>'"},
      {"lead 0 0 1 arpeggio rate 8", "line 1: invalid number for arpeggio offset: 'rate'"},
      {"lead 0 0 1 volume 0.8 bogus", "line 1: unexpected note token 'bogus'"},
      {"lead 0 0 1 bogus volume x", "line 1: unexpected note token 'bogus'"},
      {"lead 0 0 1 glide 5 Linear", "line 1: unexpected note token 'Linear'"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(read_error(text), message) << text;
  }
}

TEST(NoteOptions, EachOptionAndItsDefaults) {
  // The text is rebuilt from words, so the double space shrinks to one, and the leading apostrophe
  // becomes text_marked.
  Tokens tokens("\"'la  la\" glide 5 linear volume 0.8 repeat 3 vol-ramp 0.25 ease-out arpeggio 0 4 7 rate 8");
  const auto options = parse_note_options(tokens, 1);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->text, "la la");
  EXPECT_TRUE(options->text_marked);
  EXPECT_EQ(options->pitch_curve, (std::vector<WavePoint>{{0, 0, linear}, {1, 5, linear}}));
  EXPECT_EQ(options->volume, 0.8f);
  EXPECT_EQ(options->pitch_repeat, 3u);
  EXPECT_EQ(options->volume_repeat, 3u);
  // A ramp starts at factor 1. The named curve goes on the first point because a point's curve
  // shapes the way to the next one; the end point leads nowhere and gets linear.
  EXPECT_EQ(options->volume_curve, (std::vector<WavePoint>{{0, 1, Curve::ease_out_only()}, {1, 0.25f, linear}}));
  EXPECT_EQ(options->arpeggio.offsets, (std::vector<float>{0, 4, 7}));
  EXPECT_EQ(options->arpeggio.rate, 8.0f);

  Tokens none("");
  EXPECT_EQ(*parse_note_options(none, 1), NoteOptions{});

  // A glide of 0 or a ramp to 1 changes nothing and is stored as an empty curve. A later neutral
  // option also clears an earlier one, so "glide 3 glide 0" leaves no pitch curve.
  const struct {
    const char* line;
    bool pitch_empty;
    bool volume_empty;
  } empties[] = {
      {"lead 0 0 2 glide 0", true, true},
      {"lead 0 0 2 glide -0", true, true},
      {"lead 0 0 2 vol-ramp 1", true, true},
      {"lead 0 0 2 glide 3 glide 0", true, true},
      {"lead 0 0 2 vol-ramp 0.5 vol-ramp 1.0", true, true},
      {"lead 0 0 2 vol-ramp 0.5", true, false},
  };
  for (const auto& e : empties) {
    const Note note = read(e.line);
    EXPECT_EQ(note.pitch_curve().empty(), e.pitch_empty) << e.line;
    EXPECT_EQ(note.volume_curve.empty(), e.volume_empty) << e.line;
  }
  EXPECT_EQ(read("lead 0 0 1 repeat 0").pitch_repeat, 0u);
  // One repeat option sets both the pitch and the volume count.
  EXPECT_EQ(read("lead 0 0 1 repeat +7").volume_repeat, 7u);
  EXPECT_EQ(read("lead 0 0 1 volume 2 volume 0.5").volume, 0.5f);
}

TEST(NoteOptions, QuotedTexts) {
  // One leading apostrophe is removed and sets the mark, while a second one stays in the text. The
  // mark outlives a replaced text: after "'a" the plain "b" is still marked. A quote inside the
  // text that does not end a word is kept, as in say "hi.
  const struct {
    const char* line;
    const char* text;
    bool marked;
  } cases[] = {
      {"v 0 0 1 \"two  words\"", "two words", false},
      {"v 0 0 1 \"'oh\"", "oh", true},
      {"v 0 0 1 \"''oh\"", "'oh", true},
      {"v 0 0 1 \"'\"", "", true},
      {"v 0 0 1 \"\"", "", false},
      {"v 0 0 1 \"'a\" \"b\"", "b", true},
      {"v 0 0 1 \"say \"hi\"", "say \"hi", false},
      {"v 0 0 1 \" spaced \"", " spaced ", false},
  };
  for (const auto& c : cases) {
    const Note note = read(c.line);
    EXPECT_EQ(note.text, c.text) << c.line;
    EXPECT_EQ(note.text_marked, c.marked) << c.line;
    expect_round_trip(note);
  }
  EXPECT_EQ(format_note(read("v 0 0 1 \"'oh\"")), "v 0 0 1 \"'oh\"");
}

TEST(NoteGlide, ReadsOneSegmentAndWritesTheOption) {
  const Note note = read("lead 0 0 2 glide 5");
  EXPECT_TRUE(note.segments.empty());
  EXPECT_EQ(note.last_segment, (WavePoint{5, 2, ease}));
  // The segment {5, 2, ease} becomes two points, with its curve on the point where it begins.
  EXPECT_EQ(note.pitch_curve(), (std::vector<WavePoint>{{0, 0, ease}, {1, 5, linear}}));
  // The default ease is left out of the text, but linear has to be named.
  EXPECT_EQ(format_note(note), "lead 0 0 2 glide 5");
  EXPECT_EQ(format_note(read("lead 0 0 2 glide 5 linear")), "lead 0 0 2 glide 5 linear");
  EXPECT_EQ(format_note(read("lead 0 0 2 vol-ramp 0.25 ease-out")), "lead 0 0 2 vol-ramp 0.25 ease-out");
}

TEST(NoteCurveLines, ReplaceOptionsAndKeepTheDuration) {
  // A first point after the start holds its value from the start on. The pitch therefore jumps to
  // 3 in a segment of length 0, stays for 0.5 * 2 = 1, and stays for the remaining 1.
  const Note jump = read("lead 0 0 2\n  pitch 0.5 3");
  EXPECT_EQ(jump.segments, (std::vector<WavePoint>{{3, 0, linear}, {0, 1, ease}}));
  EXPECT_EQ(jump.last_segment, (WavePoint{0, 1, ease}));
  EXPECT_EQ(jump.duration(), 2.0f);
  // Reading the curve back gives three points where the text had one, because the start and the
  // end are filled in.
  EXPECT_EQ(jump.pitch_curve(), (std::vector<WavePoint>{{0, 3, ease}, {0.5f, 3, ease}, {1, 3, linear}}));

  // The curve lines replace both the glide and the ramp, while the duration of 2 carries over to
  // the new last segment.
  const Note replaced = read("lead 0 0 2 glide 4 vol-ramp 0.5\n  pitch 0 0, 1 7\n  volume 0 1, 0.5 0 linear, 1 1");
  EXPECT_EQ(replaced.last_segment, (WavePoint{7, 2, ease}));
  EXPECT_EQ(replaced.volume_curve, (std::vector<WavePoint>{{0, 1, ease}, {0.5f, 0, linear}, {1, 1, ease}}));

  // The two "tempo" rows show that the points are parsed before the name is checked: bad points
  // are reported first, and an unknown name just when the points are fine.
  const std::pair<const char*, const char*> errors[] = {
      {"lead 0 0 2\n  pitch", "line 2: note curve needs points"},
      {"lead 0 0 2\n  pitch 0 0,", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"lead 0 0 2\n  volume 0 x", "line 2: invalid number for envelope y: 'x'"},
      {"lead 0 0 2\n  pitch 0 0 bogus", "line 2: unknown curve 'bogus' (expected linear, ease-in, ease-out or ease)"},
      {"lead 0 0 2\n  tempo 0 0", "line 2: unknown note curve 'tempo'"},
      {"lead 0 0 2\n  tempo 0", "line 2: envelope point needs '<x> <y> [curve]'"},
  };
  for (const auto& [text, message] : errors) {
    EXPECT_EQ(read_error(text), message) << text;
  }
  // This looks at the first word alone, so a bare "volume" counts as a curve line even though
  // applying it would fail for lack of points. The word must match whole and in lower case.
  EXPECT_TRUE(is_note_curve_line("pitch 0 0"));
  EXPECT_TRUE(is_note_curve_line("volume"));
  EXPECT_FALSE(is_note_curve_line("pitches 0 0"));
  EXPECT_FALSE(is_note_curve_line("Pitch 0 0"));
  EXPECT_FALSE(is_note_curve_line(""));
}

TEST(NoteTrajectory, FromCurve) {
  // Steps are differences between neighbouring values and lengths are differences of position
  // times the duration. In the fifth row, with duration 4, the values 2, 4, 0 at 0, 0.5, 0.75 give
  // a jump of +2 in no time, +2 over 2, -4 over 1, and a flat last segment for the remaining 1. A
  // curve that starts at 0 needs no jump, and one that ends at 1 needs no flat ending.
  const struct {
    std::vector<WavePoint> points;
    float duration;
    Trajectory trajectory;
  } cases[] = {
      {{}, 3, {{}, {0, 3, ease}}},
      {{}, 0, {{}, {0, 0, ease}}},
      {{{0.5f, 3, ease}}, 2, {{{3, 0, linear}, {0, 1, ease}}, {0, 1, ease}}},
      {{{0, 0, linear}, {1, 5, linear}}, 2, {{}, {5, 2, linear}}},
      {{{0, 2, ease}, {0.5f, 4, Curve::ease_in_only()}, {0.75f, 0, ease}},
       4,
       {{{2, 0, linear}, {2, 2, ease}, {-4, 1, Curve::ease_in_only()}}, {0, 1, ease}}},
      {{{0, 0, ease}, {1, 1, ease}}, 0, {{}, {1, 0, ease}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trajectory_from_curve(c.points, c.duration), c.trajectory);
  }
}

TEST(NoteTrajectory, ZeroDurationPutsEveryPointAtTheStart) {
  Note note = read("lead 0 0 0\n  pitch 0 1, 0.5 5");
  EXPECT_EQ(note.duration(), 0.0f);
  // With no duration, a position would be 0 divided by 0, so the expected x is 0 and not NaN.
  for (const WavePoint& p : note.pitch_curve()) {
    EXPECT_EQ(p.x, 0.0f);
  }
  expect_round_trip(note);

  // Points that all fall on the start fold into the final offset when written.
  for (const char* text : {"lead 0 0 0\n  pitch 5 0, 0.2 0, 0.2 5 ease-in", "lead 0 0 0\n  pitch 0 0, 1 3, 1 -2",
                           "lead 0 0 0\n  pitch 5 0, 0.2 0, 0.2 0"}) {
    // Folding may change the note, so the test asks that the text settles after one write, not
    // that the first note comes back.
    const std::string written = format_note(read(text));
    EXPECT_EQ(format_note(read(written)), written) << text;
  }
}

// The duration used to be summed in another order than the walk over the segments, so the final
// point ended near but not at 1 and the curve read back to other segments.
TEST(NoteTrajectory, PitchCurveReadsBackToTheSameSegments) {
  Note note;
  note.sound = "lead";
  note.segments = {{0, 0.1f, ease}, {3, 0.1f, linear}};
  note.last_segment = {-3, 0.5f, ease};
  // Summed last segment first, 0.5 + 0.1 + 0.1 is not 0.1 + 0.1 + 0.5 in floats.
  ASSERT_NE((0.5f + 0.1f) + 0.1f, (0.1f + 0.1f) + 0.5f);
  // The lengths are added front to back, in the order in which the curve walks over them.
  EXPECT_EQ(note.duration(), (0.1f + 0.1f) + 0.5f);
  const std::vector<WavePoint> curve = note.pitch_curve();
  ASSERT_EQ(curve.size(), 4u);
  // The end must be exactly 1. With a final point slightly short of it, trajectory_from_curve
  // would append a tiny flat segment.
  EXPECT_EQ(curve.back().x, 1.0f);
  const Trajectory back = trajectory_from_curve(curve, note.duration());
  EXPECT_EQ(back.segments, note.segments);
  EXPECT_EQ(back.last_segment, note.last_segment);
  expect_round_trip(note);

  // Points read from text at awkward positions settle after one write.
  for (const char* text :
       {"s 0 0 5.7031064\n  pitch 0.07 -7, 0.29 12, 1 3", "s 0 0 28.487459\n  pitch 0.14 -7, 0.43 -9",
        "s 0 0 3.3\n  pitch 0.1 1, 0.45 2, 0.8 3, 1.2 -4"}) {
    // Rounded positions may not reproduce the input text, so the first written form is compared
    // with the second.
    const std::string written = format_note(read(text));
    EXPECT_EQ(format_note(read(written)), written) << text;
  }
}

TEST(NoteWriter, OptionsInOrderAndCurveLines) {
  Note note = read("lead 1.5 -2 4 \"'ah\" volume 0.5 vol-ramp 0 linear arpeggio 0 3 rate 6 repeat 2");
  note.set_pitch_curve({{0, 0, ease}, {0.25f, 2, linear}, {0.5f, -1, Curve::ease_out_only()}, {1, 0, ease}});
  // This curve has more than a start and an end, so it cannot be a glide option and gets its own
  // line. Its last point was set with ease but is written as linear, because a segment keeps the
  // curve of its starting point and no segment starts at the end.
  EXPECT_EQ(format_note(note),
            "lead 1.5 -2 4 \"'ah\" volume 0.5 vol-ramp 0 linear arpeggio 0 3 rate 6 repeat 2\n"
            "  pitch 0 0, 0.25 2 linear, 0.5 -1 ease-out, 1 0 linear");
  expect_round_trip(note);

  Note volume = read("pad 0 0 1\n  volume 0 0, 0.5 1, 1 0 linear");
  // Volume curves are stored as points, not as segments, so the curve named on the last point
  // survives.
  EXPECT_EQ(format_note(volume), "pad 0 0 1\n  volume 0 0, 0.5 1, 1 0 linear");
  expect_round_trip(volume);

  // A volume curve of two points from something other than 1 is not a ramp.
  Note from_half = read("pad 0 0 1\n  volume 0 0.5, 1 1");
  EXPECT_EQ(format_note(from_half), "pad 0 0 1\n  volume 0 0.5, 1 1");

  // A repeat of 1 means once and is left out; the larger of the two counts is written.
  Note repeats = read("lead 0 0 1 repeat 1");
  EXPECT_EQ(format_note(repeats), "lead 0 0 1");
  repeats.pitch_repeat = 2;
  repeats.volume_repeat = 5;
  // Text has one count for both, so reading this line back would give 5 for the pitch as well.
  EXPECT_EQ(format_note(repeats), "lead 0 0 1 repeat 5");

  // Negative zero is written as plain 0.
  EXPECT_EQ(format_curve_points({{0, 1, ease}, {0.5f, -0.0f, Curve::ease_in_only()}}), "0 1, 0.5 0 ease-in");
  EXPECT_EQ(format_curve_points({}), "");

  std::string out = "m";
  NoteOptions options;
  // The added 2^-24 is half the gap between 1 and the next float, so the sum rounds back to 1 and
  // the volume is left out as the default.
  options.volume = 1.0f + 1.0f / 16777216.0f;
  options.text = "x";
  append_note_options(out, options);
  EXPECT_EQ(out, "m \"x\"");
}

TEST(NoteWriter, RoundTripsWhatTheReaderAccepts) {
  // The later rows include points out of order and a position past 1. Reading may reshape such
  // input, so the written text is checked against its own second writing, and the curve and
  // duration against the first reading.
  for (const char* text : {
           "lead 0 12 1",
           "lead 0 0 2 glide 5",
           "lead 0 0 2 glide -2.5 ease-in vol-ramp 0 ease-out",
           "lead 0.25 7 0.5 \"'la la\" volume 0.75 arpeggio 0 4 7 rate 8 repeat 3",
           "lead 0 0 2\n  pitch 0.5 3",
           "lead 0 0 3 repeat 2\n  pitch 0 0, 0.2 5 linear, 0.6 -3 ease-in, 0.9 2\n  volume 0 0, 0.1 1, 1 0",
           "lead 0 0 1\n  pitch 0 2, 1 2",
           "lead 0 0 1\n  pitch 0.5 0, 0.2 4",
           "lead 0 0 1\n  pitch 0 0, 2 4",
       }) {
    const Note note = read(text);
    const std::string written = format_note(note);
    const Note back = read(written);
    EXPECT_EQ(format_note(back), written) << text;
    EXPECT_EQ(back.pitch_curve(), note.pitch_curve()) << text;
    EXPECT_EQ(back.duration(), note.duration()) << text;
  }
  // The glide takes its curve from the first point; the ease-out on the end point shapes nothing
  // and is dropped.
  EXPECT_EQ(format_note(read("lead 0 0 2\n  pitch 0 0 ease-in, 1 7 ease-out")), "lead 0 0 2 glide 7 ease-in");
}

TEST(NoteOverrides, PitchCurveBeforeGlideBeforeStretch) {
  const Note note = read("lead 2 5 2 \"hi\" volume 0.5\n  pitch 0 0, 0.5 4 linear, 1 4");
  EXPECT_EQ(note.apply_override(std::nullopt), note);

  NoteOverride stretch;
  // A new duration stretches the segments in proportion: 2 to 4 turns the first one from {4, 1}
  // into {4, 2}. Positions in the curve are relative, so the curve itself stays the same.
  stretch.duration = 4;
  const Note stretched = note.apply_override(stretch);
  EXPECT_EQ(stretched.duration(), 4.0f);
  EXPECT_EQ(stretched.pitch_curve(), note.pitch_curve());
  EXPECT_EQ(stretched.segments.front(), (WavePoint{4, 2, ease}));

  NoteOverride glide = stretch;
  // A glide throws away the old segments and spans the overridden duration of 4, not the note's
  // own 2.
  glide.glide = 3;
  EXPECT_EQ(note.apply_override(glide).segments, std::vector<WavePoint>{});
  EXPECT_EQ(note.apply_override(glide).last_segment, (WavePoint{3, 4, ease}));

  NoteOverride flat;
  // Zero is a set value here, not a missing one, so it flattens the pitch and keeps the duration.
  flat.glide = 0;
  EXPECT_TRUE(note.apply_override(flat).pitch_curve().empty());
  EXPECT_EQ(note.apply_override(flat).duration(), 2.0f);

  NoteOverride curve = glide;
  // The override now holds a curve, a glide and a duration. The curve wins over the glide of 3,
  // and the duration still applies: a jump to -1, then flat for 4.
  curve.pitch_curve = std::vector<WavePoint>{{0, -1, ease}};
  const Note curved = note.apply_override(curve);
  EXPECT_EQ(curved.segments, (std::vector<WavePoint>{{-1, 0, linear}}));
  EXPECT_EQ(curved.last_segment, (WavePoint{0, 4, ease}));
  EXPECT_EQ(curved.pitch_curve(), (std::vector<WavePoint>{{0, -1, ease}, {1, -1, linear}}));

  NoteOverride values;
  values.pitch = 9;
  values.start = 0.5f;
  values.volume = 0.25f;
  values.text = "yo";
  const Note changed = note.apply_override(values);
  EXPECT_EQ(changed.pitch, 9.0f);
  EXPECT_EQ(changed.start, 0.5f);
  EXPECT_EQ(changed.volume, 0.25f);
  EXPECT_EQ(changed.text, "yo");
  EXPECT_EQ(changed.segments, note.segments);
  EXPECT_EQ(changed.last_segment, note.last_segment);
  EXPECT_EQ(changed.sound, "lead");
  // apply_override returns a changed copy and leaves the original note as it was.
  EXPECT_EQ(note.text, "hi");
}

}  // namespace
