/*
 * Checks the text form of songs, snapshots and subtitles, and the timing of tempo ramps. Body
 * lines are parsed into a value, its fields are compared, and serialize writes it back in one
 * fixed form, whatever order or spelling the input had. The expected strings pin that form: which
 * defaults are left out, how entries are sorted and how numbers look. Tables of bad lines pin the
 * error messages.
 */
#include "songloom/song_item.hpp"
#include "songloom/snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace songloom;

std::vector<std::string> body(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

std::string song_error(std::initializer_list<const char*> lines) {
  auto song = Song::parse(body(lines));
  // A body that parses gives a text no expected message equals, so the comparison fails instead of
  // error() being called on a valid song.
  return song ? std::string("(no error)") : song.error().message();
}

std::string written(const Song& song) {
  std::string out;
  song.serialize(out);
  return out;
}

TEST(SongItem, Defaults) {
  auto song = Song::parse({});
  ASSERT_TRUE(song);
  EXPECT_EQ(*song, Song{});
  EXPECT_EQ(song->bpm, 120.0f);
  EXPECT_EQ(song->signature, (Signature{4, 4}));
  // The tempo is written even at its default, while the default signature of 4/4 is left out.
  EXPECT_EQ(written(*song), "@tempo 120\n");
}

TEST(SongItem, Tempo) {
  auto ramp = Song::parse(body({"@tempo 90 120"}));
  ASSERT_TRUE(ramp);
  EXPECT_EQ(ramp->bpm, 90.0f);
  // The ramp is stored as end over start, 120 / 90, and not as an end tempo. The writer has to get
  // back to exactly 120 from the rounded ratio.
  EXPECT_EQ(ramp->ratio, 1.3333334f);
  EXPECT_EQ(written(*ramp), "@tempo 90 120\n");

  // A start tempo of zero cannot carry a ratio, so the ratio stays 1 instead of becoming 120 / 0.
  auto zero = Song::parse(body({"@tempo 0 120"}));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->bpm, 0.0f);
  EXPECT_EQ(zero->ratio, 1.0f);
  // With a negative start the end tempo is not read at all, so 'x' is no error here, though a bad
  // end tempo after 100 is one.
  auto negative = Song::parse(body({"@tempo -5 x"}));
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->bpm, -5.0f);

  // A later param line keeps the bpm of 100 beside the binding, whose scale defaults to 1. Only
  // the binding is written, so the 100 does not survive a round trip.
  auto bound = Song::parse(body({"@tempo 100", "@tempo param speed"}));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->bpm, 100.0f);
  EXPECT_EQ(bound->tempo_param, (TempoParam{"speed", 1.0f}));
  EXPECT_EQ(written(*bound), "@tempo param speed\n");
  // In the other order the plain tempo removes the binding: the last line decides.
  auto scaled = Song::parse(body({"@tempo param speed 0.5", "@tempo 90"}));
  ASSERT_TRUE(scaled);
  EXPECT_FALSE(scaled->tempo_param);
}

TEST(SongItem, MarkersAndJumps) {
  auto song = Song::parse(body({"@marker 16 c", "@marker 4 a", "@marker 8 b", "@marker 4 a2",
                                "@jump b 4 tempo ×1.5 via fill sound lead if plays >= 2", "@jump-at intro next",
                                "@jump-at 32 next tempo *2 if random < 0.5", "@jump c tempo 100 if level != -1"}));
  ASSERT_TRUE(song) << song.error().message();
  // Markers come out sorted by beat. The two on beat 4 keep the order of the body, a before a2.
  ASSERT_EQ(song->markers.size(), 4u);
  EXPECT_EQ(song->markers[0], (Marker{"a", 4.0f}));
  EXPECT_EQ(song->markers[1], (Marker{"a2", 4.0f}));
  EXPECT_EQ(song->markers[3], (Marker{"c", 16.0f}));

  const Jump& jump = song->jumps[0];
  EXPECT_EQ(jump.target, "b");
  EXPECT_EQ(jump.skip, 4.0f);
  // decltype names the field's own type, so the comparison also checks which kind of tempo is
  // held: a factor of 1.5 is not an absolute tempo of 1.5.
  EXPECT_EQ(jump.tempo, (decltype(jump.tempo){TempoFactor{1.5f}}));
  EXPECT_EQ(jump.transition, (JumpTransition{"fill", "lead"}));
  ASSERT_TRUE(jump.condition);
  EXPECT_TRUE(std::holds_alternative<Plays>(jump.condition->source));
  EXPECT_EQ(jump.condition->comparison, Comparison::GreaterEqual);
  EXPECT_EQ(jump.condition->value, 2.0f);

  // A position that reads as a number is a beat, and other text is a marker name. This is why a
  // marker may not be named like a number.
  EXPECT_EQ(song->jump_ats[0].position, SongPosition{std::string("intro")});
  EXPECT_EQ(song->jump_ats[1].position, SongPosition{32.0f});
  EXPECT_EQ(song->jump_ats[1].jump.tempo, (decltype(jump.tempo){TempoFactor{2.0f}}));
  EXPECT_EQ(song->jumps[1].tempo, (decltype(jump.tempo){TempoAbsolute{100.0f}}));

  // Jumps are written before jump-ats even though the body mixes them. The factor "*2" comes back
  // as "×2", and a skip of zero is left out.
  EXPECT_EQ(written(*song),
            "@tempo 120\n@marker 4 a\n@marker 4 a2\n@marker 8 b\n@marker 16 c\n"
            "@jump b 4 tempo ×1.5 via fill sound lead if plays >= 2\n@jump c tempo 100 if level != -1\n"
            "@jump-at intro next\n@jump-at 32 next tempo ×2 if random < 0.5\n");
  // No marker is called "intro", so the position has no beat. The song still parses: names are not
  // checked against the markers at that point.
  EXPECT_EQ(song->jump_ats[0].position.beat_in(song->markers), std::nullopt);
  EXPECT_EQ(SongPosition::from("b").beat_in(song->markers), 8.0f);
}

TEST(SongItem, EveryFieldRoundTrips) {
  auto song =
      Song::parse(body({"@tempo 90 135", "@signature 3", "@seed +42", "@param level 0.5", "@param alpha", "@length 64",
                        "@layer drums", "@layer lead line", "@marker 8 chorus", "@jump outro 2 if plays < 4294967295",
                        "@jump-at chorus next tempo 140 via fill sound bell"}));
  ASSERT_TRUE(song) << song.error().message();
  EXPECT_EQ(song->seed, 42u);
  EXPECT_EQ(song->signature, (Signature{3, 4}));
  EXPECT_EQ(song->layers, (std::vector<std::string>{"drums", "lead line"}));
  const std::string out = written(*song);
  // Parameters are written by name, so alpha comes before level, the reverse of the body.
  EXPECT_EQ(out,
            "@tempo 90 135\n@signature 3 4\n@seed 42\n@param alpha 0\n@param level 0.5\n@length 64\n"
            "@layer drums\n@layer lead line\n@marker 8 chorus\n@jump outro 2 if plays < 4294967295\n"
            "@jump-at chorus next tempo 140 via fill sound bell\n");
  std::vector<std::string> lines;
  // Cuts the text into lines without their newlines, as parse expects them. The loop ends because
  // the text finishes with a newline, which puts start at out.size().
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  auto again = Song::parse(lines);
  ASSERT_TRUE(again);
  // Compares the whole song, so a field that the writer forgets shows up here even if no line
  // above looks at it.
  EXPECT_EQ(*again, *song);
}

TEST(SongItem, PlaysConditionIsWrittenAsAWholeNumber) {
  Song song;
  // Built by hand because the parser refuses a fraction in a plays condition. The writer therefore
  // has to produce a whole number, or its own output could not be read again.
  song.jumps.push_back(Jump{"b", 0.0f, {}, {}, JumpCondition{Plays{}, Comparison::Equal, -3.5f}});
  song.jumps.push_back(Jump{"b", 0.0f, {}, {}, JumpCondition{Plays{}, Comparison::Equal, 2.9f}});
  song.jumps.push_back(Jump{"b", 0.0f, {}, {}, JumpCondition{Plays{}, Comparison::Equal, 1e20f}});
  // The values are cut toward zero and held to the unsigned 32-bit range: -3.5 gives 0, 2.9 gives
  // 2, and 1e20 gives 4294967295.
  EXPECT_EQ(written(song),
            "@tempo 120\n@jump b if plays == 0\n@jump b if plays == 2\n@jump b if plays == 4294967295\n");
}

TEST(SongItem, Errors) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"tempo 120", "line 1: expected an '@' directive, got 'tempo'"},
      {"@import x", "line 1: '@import' belongs in the document header, not inside a song"},
      {"@bogus 1", "line 1: unknown global directive 'bogus'"},
      {"@tempo", "line 1: @tempo needs a value or 'param <name>'"},
      {"@tempo param", "line 1: @tempo param needs a parameter name"},
      {"@tempo param s x", "line 1: invalid number for tempo scale: 'x'"},
      {"@tempo fast", "line 1: invalid number for tempo: 'fast'"},
      {"@tempo 100 fast", "line 1: invalid number for end tempo: 'fast'"},
      {"@signature", "line 1: @signature needs <beats_per_bar> [beat_unit]"},
      {"@signature 0", "line 1: invalid positive integer for beats_per_bar: '0'"},
      {"@signature 3 0", "line 1: invalid positive integer for beat_unit: '0'"},
      {"@signature 3 4 4", "line 1: @signature takes only <beats_per_bar> [beat_unit]"},
      {"@seed -1", "line 1: invalid seed '-1'"},
      {"@seed 4294967296", "line 1: invalid seed '4294967296'"},
      {"@length 1 2", "line 1: invalid number for length: '1 2'"},
      {"@marker", "line 1: @marker needs a beat"},
      {"@marker 8", "line 1: @marker needs a name"},
      {"@marker x chorus", "line 1: invalid number for marker beat: 'x'"},
      {"@marker 8 16", "line 1: marker name '16' is a number, which a jump target could not tell apart from a beat"},
      {"@param", "line 1: @param needs a name"},
      {"@param a x", "line 1: invalid number for param default: 'x'"},
      {"@param a 1 2", "line 1: @param takes only <name> [default]"},
      {"@jump", "line 1: @jump needs a target"},
      {"@jump-at", "line 1: @jump-at needs a beat or marker name"},
      {"@jump-at 4", "line 1: @jump-at needs a target"},
      {"@jump b loud", "line 1: invalid number for jump skip: 'loud'"},
      {"@jump-at 4 b loud", "line 1: invalid number for jump-at skip: 'loud'"},
      {"@jump b tempo", "line 1: jump 'tempo' needs a value"},
      {"@jump b tempo ×x", "line 1: invalid number for jump tempo carry factor: 'x'"},
      {"@jump b tempo x", "line 1: invalid number for jump tempo: 'x'"},
      {"@jump-at 4 b via", "line 1: jump-at 'via' needs a motif name"},
      {"@jump b via fill", "line 1: jump 'via' needs 'sound <name>'"},
      {"@jump b via fill lead", "line 1: expected 'sound', got 'lead'"},
      {"@jump b via fill sound", "line 1: jump 'via sound' needs a sound name"},
      {"@jump b via m sound s tempo 100", "line 1: expected 'if', got 'tempo'"},
      {"@jump b if", "line 1: condition needs a source"},
      {"@jump b if lap", "line 1: condition needs a comparison"},
      {"@jump b if lap = 1", "line 1: unknown comparison '='"},
      {"@jump b if lap >", "line 1: condition needs a value"},
      {"@jump b if lap > x", "line 1: invalid number for condition value: 'x'"},
      {"@jump b if plays > 1.5", "line 1: plays condition needs a whole number, got '1.5'"},
      {"@jump b if lap > 1 now", "line 1: extra tokens after condition"},
  };
  for (const auto& c : cases) EXPECT_EQ(song_error({c.line}), c.message) << c.line;
  EXPECT_EQ(song_error({"@marker 8 chorus", "", "@marker 9 chorus"}),
            "line 3: marker 'chorus' is defined twice in this song");
}

TEST(SongItem, RenamesItemReferencesOnly) {
  auto song = Song::parse(
      body({"@param x 1", "@layer x", "@marker 4 x", "@jump x via x sound x if x > 1", "@jump-at x x via x sound x"}));
  ASSERT_TRUE(song);
  // Layer names, jump targets, motifs and sounds are renamed. The parameter, the marker, the
  // parameter in the condition and the position of the jump-at keep the same spelling "x", since
  // they belong to the song itself.
  song->rename_references(quiredoc::RenameMap{{"x", "K::x"}});
  EXPECT_EQ(written(*song),
            "@tempo 120\n@param x 1\n@layer K::x\n@marker 4 x\n@jump K::x via K::x sound K::x if x > 1\n"
            "@jump-at x K::x via K::x sound K::x\n");
}

TEST(Tempo, ConstantAndRamped) {
  // A ratio this close to 1 counts as no ramp: 16 beats at 120 bpm take exactly 8 s. Treated as a
  // ramp it would give about 7.9998 s, which FLOAT_EQ rejects.
  const song::Tempo constant{120.0f, 1.00005f, 16.0f};
  EXPECT_FLOAT_EQ(constant.seconds_at(16.0f), 8.0f);
  EXPECT_FLOAT_EQ(constant.beat_at(8.0f), 16.0f);
  EXPECT_FLOAT_EQ(constant.span_seconds(4.0f, 4.0f), 2.0f);

  const song::Tempo ramp{120.0f, 2.0f, 16.0f};
  // The tempo rises evenly per beat from 120 to 240, so the time is the integral of 60 / bpm over
  // 16 beats: 8 ln 2, about 5.545 s.
  EXPECT_NEAR(ramp.seconds_at(16.0f), 8.0 * std::log(2.0), 1e-5);
  // beat_at must undo seconds_at on a ramp as well; the tolerance allows for rounding in both
  // directions.
  EXPECT_NEAR(ramp.beat_at(ramp.seconds_at(16.0f)), 16.0f, 1e-4);
  // Faster later: the second half of the span takes less time than the first.
  EXPECT_LT(ramp.span_seconds(8.0f, 8.0f), ramp.span_seconds(0.0f, 8.0f));
  EXPECT_FLOAT_EQ(ramp.span_seconds(0.0f, 16.0f), ramp.seconds_at(16.0f));
}

TEST(Snapshot, ReadsAndWrites) {
  auto snapshot = Snapshot::parse(body({"intensity 0.8", "", "b 2", "intensity 1", "a\t-0.5"}));
  ASSERT_TRUE(snapshot);
  // The second "intensity" replaces the first, which leaves three values from four entries. A tab
  // separates as well as a space does.
  EXPECT_EQ(snapshot->values.size(), 3u);
  std::string out;
  snapshot->serialize(out);
  EXPECT_EQ(out, "a -0.5\nb 2\nintensity 1\n");

  // Only one separator is taken after the name. With two spaces, the second stays in the value and
  // shows up in the message.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"intensity", "line 1: snapshot entry needs '<param> <value>'"},
      {"intensity high", "line 1: invalid snapshot value 'high'"},
      {"intensity  1 2", "line 1: invalid snapshot value ' 1 2'"},
  };
  for (const auto& c : cases) {
    auto bad = Snapshot::parse(body({c.line}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), c.message);
  }
}

TEST(Subtitles, SortedStableAndWrittenBack) {
  auto track =
      SubtitleTrack::parse(body({"8 Second verse", "0 First verse", "4 one", "16", "4.5   Hello   world", "4 two"}));
  ASSERT_TRUE(track);
  std::string out;
  track->serialize(out);
  EXPECT_EQ(out, "0 First verse\n4 one\n4 two\n4.5 Hello   world\n8 Second verse\n16\n");
  EXPECT_EQ(track->lines[5], (song::Subtitle{"", 16.0f}));

  auto bad = SubtitleTrack::parse(body({"0 a", "", "verse one"}));
  ASSERT_FALSE(bad);
  // Only the first word is read as the beat, so the message quotes 'verse' and not the whole line.
  EXPECT_EQ(bad.error().message(), "line 3: invalid number for subtitle beat: 'verse'");
}

}  // namespace
