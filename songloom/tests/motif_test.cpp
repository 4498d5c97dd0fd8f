/*
 * Checks the text form of motif and subtrack placements, of the note overrides and trims attached
 * to them, and of motif bodies. Lines go through the parser, and the test compares either the
 * resulting value or the exact error message. Helpers pass a fixed line number, so the "line N:"
 * prefix of an expected message is known in advance. The writer tests parse first and then format,
 * comparing text with text, so their inputs must already be in the form and option order that the
 * writers produce.
 */
#include "songloom/motif.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace songloom;
using namespace songloom::song;
using songloom::track::format::apply_placement_override;
using songloom::track::format::parse_index;
using songloom::track::format::parse_track_line;
using songloom::track::serialize::format_motif_instance;
using songloom::track::serialize::format_note_override;
using songloom::track::serialize::format_subtrack_instance;

std::string error_of(std::string_view line) {
  auto parsed = parse_track_line(line, 3);
  return parsed ? std::string("(no error)") : parsed.error().message();
}

TEST(Placement, MotifLines) {
  auto plain = parse_track_line("motif riff 4 lead", 1);
  ASSERT_TRUE(plain);
  // Comparing the whole struct pins the fields the line leaves out as well as the ones it sets.
  EXPECT_EQ(std::get<MotifInstance>(*plain), (MotifInstance{"riff", "lead", std::nullopt, {}, 4.0f, 0.0f, {}}));

  auto options = parse_track_line("motif riff 4 lead transpose -12 tuning just transpose 3", 1);
  ASSERT_TRUE(options);
  const auto& placement = std::get<MotifInstance>(*options);
  // A repeated option replaces the earlier value: -12 then 3 gives 3, not the sum -9.
  EXPECT_EQ(placement.transpose, 3.0f);
  EXPECT_EQ(placement.tuning, "just");

  // The third token is always the sound, whatever it reads.
  auto tuning_sound = parse_track_line("motif riff 4 tuning", 1);
  ASSERT_TRUE(tuning_sound);
  EXPECT_EQ(std::get<MotifInstance>(*tuning_sound).sound, "tuning");
  // The word was used up as the sound. Had it also started an option, the line would have failed
  // with "tuning needs a name".
  EXPECT_FALSE(std::get<MotifInstance>(*tuning_sound).tuning);
}

TEST(Placement, SubtrackLines) {
  // A subtrack may leave out the sound, unlike a motif, where "motif riff 4" is an error.
  auto bare = parse_track_line("subtrack drums 0", 1);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(std::get<SubtrackInstance>(*bare).sound);
  auto with_sound = parse_track_line("subtrack drums 0 kit transpose 2", 1);
  ASSERT_TRUE(with_sound);
  EXPECT_EQ(std::get<SubtrackInstance>(*with_sound).sound, "kit");
  EXPECT_EQ(std::get<SubtrackInstance>(*with_sound).transpose, 2.0f);
  // Because the sound is optional here, an option keyword in its place is read as the option. This
  // is the reverse of the motif case, where the same word becomes the sound.
  auto tuning_first = parse_track_line("subtrack drums 0 tuning just", 1);
  ASSERT_TRUE(tuning_first);
  EXPECT_FALSE(std::get<SubtrackInstance>(*tuning_first).sound);
  EXPECT_EQ(std::get<SubtrackInstance>(*tuning_first).tuning, "just");
  // Anything else is a note line.
  auto note = parse_track_line("lead 0 7 1", 1);
  ASSERT_TRUE(note);
  EXPECT_EQ(std::get<Note>(*note).sound, "lead");
}

TEST(Placement, LineErrors) {
  // Each group of rows stops the line one token later, so the message must name the first thing
  // that is missing or malformed. In the last row "transpose 2" stands where a sound could have
  // been, so the later "kit" is an unexpected token: a subtrack's sound has to come before its
  // options.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"", "line 3: empty track line"},
      {"motif", "line 3: motif needs a name"},
      {"motif riff", "line 3: motif needs start"},
      {"motif riff x lead", "line 3: invalid number for start: 'x'"},
      {"motif riff 4", "line 3: motif needs a sound"},
      {"motif riff 4 lead octave", "line 3: unexpected motif token 'octave'"},
      {"motif riff 4 lead tuning", "line 3: tuning needs a name"},
      {"motif riff 4 lead transpose", "line 3: transpose needs a value"},
      {"motif riff 4 lead transpose up", "line 3: invalid number for transpose: 'up'"},
      {"subtrack", "line 3: subtrack needs a name"},
      {"subtrack drums", "line 3: subtrack needs start"},
      {"subtrack drums 0 transpose 2 kit", "line 3: unexpected subtrack token 'kit'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.line), c.message) << c.line;
}

struct Overrides {
  std::vector<NoteOverride> list;
  std::optional<Trim> trim;
  std::string apply(std::string_view line) {
    auto applied = apply_placement_override(list, trim, line, 2);
    return applied ? std::string() : applied.error().message();
  }
};

TEST(Placement, OverrideLines) {
  Overrides o;
  // Within one line a repeated field keeps its last value, so pitch ends as 8.
  EXPECT_EQ(o.apply("note 2 pitch 7 volume 0.5 pitch 8"), "");
  // A second override for index 2 becomes its own entry and is not merged into the first: list[0]
  // keeps the pitch and list[1] carries the skip.
  EXPECT_EQ(o.apply("note 2 skip"), "");
  EXPECT_EQ(o.apply("note 1 text \"la la\" start 1"), "");
  // The apostrophe right after the opening quote is taken off, so the stored text is "quoted".
  EXPECT_EQ(o.apply("note 4 text \"'quoted\""), "");
  EXPECT_EQ(o.apply("note 0 duration 2 glide -1 pitch-curve 0 0, 1 5"), "");
  // An index with no fields is a valid override, and the index may have a leading plus.
  EXPECT_EQ(o.apply("note +3"), "");
  ASSERT_EQ(o.list.size(), 6u);
  EXPECT_EQ(o.list[0].index, 2u);
  EXPECT_EQ(o.list[0].pitch, 8.0f);
  EXPECT_EQ(o.list[0].volume, 0.5f);
  EXPECT_TRUE(o.list[1].skip);
  EXPECT_EQ(o.list[2].text, "la la");
  EXPECT_EQ(o.list[2].start, 1.0f);
  EXPECT_EQ(o.list[3].text, "quoted");
  EXPECT_EQ(o.list[4].duration, 2.0f);
  EXPECT_EQ(o.list[4].glide, -1.0f);
  ASSERT_TRUE(o.list[4].pitch_curve);
  EXPECT_EQ(o.list[4].pitch_curve->size(), 2u);
  // Comparing with a fresh override that has just its index set shows that no other field was
  // filled in.
  NoteOverride bare;
  bare.index = 3;
  EXPECT_EQ(o.list[5], bare);

  EXPECT_EQ(o.apply("trim 2 4"), "");
  EXPECT_EQ(o.trim, (Trim{2, 4}));
  // This count is 2^64 - 1, the largest that fits. The trim is a single optional value, so this
  // line replaces {2, 4}.
  EXPECT_EQ(o.apply("trim 0 18446744073709551615"), "");
  EXPECT_EQ(o.trim, (Trim{0, std::numeric_limits<std::uint64_t>::max()}));
}

TEST(Placement, OverrideErrors) {
  // The two "bend" rows show the order of checks: the value is parsed before the field name is
  // judged, so "bend x" complains about the number and "bend 3" about the name. The last row is
  // 2^64, one more than an index can hold, and must be refused, not wrapped to 0.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"skip 3", "line 2: placement override must be 'note' or 'trim', got 'skip'"},
      {"note", "line 2: note override needs an index"},
      {"note -1 skip", "line 2: invalid index for note index: '-1'"},
      {"note 2 pitch", "line 2: override 'pitch' needs a value"},
      {"note 2 bend 3", "line 2: unknown override field 'bend'"},
      {"note 2 bend x", "line 2: invalid number for bend: 'x'"},
      {"note 1 text la", "line 2: override text must be quoted"},
      {"note 0 pitch-curve", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"trim 2", "line 2: trim needs <from> <count>"},
      {"trim 2 4 6", "line 2: trim takes only <from> <count>"},
      {"trim -1 4", "line 2: invalid index for trim from: '-1'"},
      {"trim 1 18446744073709551616", "line 2: invalid index for trim count: '18446744073709551616'"},
  };
  for (const auto& c : cases) {
    // A new Overrides per row keeps entries from one row out of the next.
    Overrides o;
    EXPECT_EQ(o.apply(c.line), c.message) << c.line;
  }
}

TEST(Placement, IndexSyntax) {
  EXPECT_EQ(parse_index("+7", 1, "x"), 7u);
  EXPECT_EQ(parse_index("18446744073709551615", 1, "x"), std::numeric_limits<std::uint64_t>::max());
  // The index must be plain digits with an optional plus. "-0" is refused for its sign although
  // its value would fit, and a leading space is not skipped. The message quotes the input
  // unchanged.
  for (const char* bad : {"+", "-", "", "1.0", " 1", "0x1", "-0"}) {
    auto parsed = parse_index(bad, 1, "note index");
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), fmt::format("line 1: invalid index for note index: '{}'", bad));
  }
}

TEST(Placement, TrimNearTheTopOfTheRangeDoesNotWrap) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // from + count wraps to 1: a naive bound would keep nothing below `from` and drop `from` itself.
  const Trim trim{max - 1, 3};
  EXPECT_FALSE(trim.keeps(0));
  EXPECT_TRUE(trim.keeps(max - 1));
  EXPECT_TRUE(trim.keeps(max));
  // The second number is a count, not an end index: {2, 4} keeps 2, 3, 4 and 5, and 6 is the first
  // index dropped after it.
  const Trim middle{2, 4};
  EXPECT_FALSE(middle.keeps(1));
  EXPECT_TRUE(middle.keeps(2));
  EXPECT_TRUE(middle.keeps(5));
  EXPECT_FALSE(middle.keeps(6));
}

TEST(Placement, WritersReadBack) {
  const char* lines[] = {"motif riff 4 lead", "motif riff 0.5 lead transpose -12 tuning just", "subtrack drums 0",
                         "subtrack drums 2 kit transpose 2 tuning just"};
  for (const char* line : lines) {
    auto parsed = parse_track_line(line, 1);
    ASSERT_TRUE(parsed) << line;
    // The table holds just motif and subtrack lines, so whatever is not a MotifInstance must be a
    // SubtrackInstance. A note line added here would make std::get throw.
    const std::string written = std::holds_alternative<MotifInstance>(*parsed)
                                    ? format_motif_instance(std::get<MotifInstance>(*parsed))
                                    : format_subtrack_instance(std::get<SubtrackInstance>(*parsed));
    EXPECT_EQ(written, line);
  }
  // The first entry sets all the fields in the writer's order. Its first curve point has the
  // default curve and so names none, while "linear" is not the default and must be spelled out.
  const char* overrides[] = {
      "note 2 skip pitch 7 start 1 duration 0.5 glide -2 volume 0.25 text \"la la\" "
      "pitch-curve 0 0, 1 5 linear",
      "note 0"};
  for (const char* line : overrides) {
    Overrides o;
    ASSERT_EQ(o.apply(line), "");
    EXPECT_EQ(format_note_override(o.list[0]), line);
  }
}

std::vector<std::string> body(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

TEST(MotifItem, ReadsNotesAndCurvesInTextOrder) {
  // Notes stay in text order, so start 2 comes before start 0. The blank line is skipped, and the
  // indented curve belongs to the note directly above it.
  auto motif = Motif::parse(body({"2 0 1", "", "0 0 1 volume 0.5", "  pitch 0 0, 1 2"}));
  ASSERT_TRUE(motif);
  ASSERT_EQ(motif->notes.size(), 2u);
  EXPECT_EQ(motif->notes[0].start, 2.0f);
  EXPECT_EQ(motif->notes[1].start, 0.0f);
  EXPECT_TRUE(motif->notes[0].sound.empty());
  EXPECT_EQ(motif->notes[1].pitch_curve().size(), 2u);
  std::string out;
  motif->serialize(out);
  // A rise from 0 over the whole note is written as a glide.
  EXPECT_EQ(out, "2 0 1\n0 0 1 glide 2 volume 0.5\n");
  // Reading the glide form gives an equal motif, so the curve line and the option are two
  // spellings of one value.
  auto again = Motif::parse(body({"2 0 1", "0 0 1 glide 2 volume 0.5"}));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *motif);
}

TEST(MotifItem, Errors) {
  const struct {
    std::vector<std::string> lines;
    const char* message;
    std::optional<MotifBodyError> body_error;
  } cases[] = {
      {body({"  pitch 0 0, 1 2"}), "line 1: indented curve without a preceding motif note",
       MotifBodyError::CurveWithoutNote},
      {body({"  velocity 3"}), "line 1: indented motif line must be a 'pitch'/'volume' curve",
       MotifBodyError::NonCurveIndent},
      {body({"0 0 1", "", "\tvelocity 3"}), "line 3: indented motif line must be a 'pitch'/'volume' curve",
       MotifBodyError::NonCurveIndent},
      {body({"0"}), "line 1: line 1: motif note needs pitch", std::nullopt},
      {body({"0 0"}), "line 1: line 1: motif note needs duration", std::nullopt},
      {body({"@volume 1"}), "line 1: line 1: invalid number for start: '@volume'", std::nullopt},
      {body({"0 x 1"}), "line 1: line 1: invalid number for pitch: 'x'", std::nullopt},
  };
  for (const auto& c : cases) {
    auto motif = Motif::parse(c.lines);
    ASSERT_FALSE(motif) << c.message;
    EXPECT_EQ(motif.error().message(), c.message);
    // Both kinds of failure arrive wrapped in SectionAt, and the cause is reached through its
    // source.
    const auto* at = motif.error().get_if<quiredoc::ParseError::SectionAt>();
    ASSERT_NE(at, nullptr);
    if (c.body_error) {
      const auto* inner = at->source.as<MotifBodyErrorValue>();
      ASSERT_NE(inner, nullptr);
      EXPECT_EQ(inner->error, *c.body_error);
    }
  }
}

}  // namespace
