/*
 * Checks how the music sections of a document are read, written back, and combined with those of
 * an imported document. Parsing fills one list per kind of item, and serializing those lists must
 * give text that parses to the same values. For imports, colliding names are first qualified on
 * the import's side together with the references to them, and merging then keeps the item that was
 * there first. The tests share no state; each parses its own text.
 */
#include "songloom/track_sections.hpp"

#include "quiredoc/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace songloom;
using MusicDocument = quiredoc::Document<TrackSections>;

// Every kind of item and every directive and clip form.
constexpr std::string_view stress_document = R"(# Songs

Song lines are kept verbatim.

## intro
@tempo 90 135
@signature 3 8
@seed 7
@param intensity 0.5
@param speed 1
@length 32
@layer drums
@layer lead
@marker 8 verse
@marker 16 chorus
@jump main 4 tempo ×1.5 via fill sound lead if plays >= 2
@jump main if intensity > 0.75
@jump-at chorus outro tempo 140
@jump-at 24 main via fill sound bell if random < 0.5

## main
@tempo param speed 2
@layer drums
@jump-at 16 intro

## outro

# Layers

## drums
@volume param intensity 0.8 @pan -0.25 @mute true @solo true
@loop 16 skip 4 @tuning just @root 432
@effect lowpass 800
@effect reverb hall
kick 0 0 0.5
kick 1 0 0.5 volume 0.8
snare 2 0 0.25 "hit"
  volume 0 1, 0.5 0.2, 1 0

## lead
@volume 0.7
lead 0 7 1 glide 2 ease-in
lead 4 5 2 arpeggio 0 4 7 rate 8 repeat 2
  pitch 0 0, 0.5 3 linear, 1 0
motif riff 8 bell transpose -12 tuning just
  note 0 skip
  note 1 pitch 3 start 0.5 duration 2 glide -1 volume 0.5 text "la la"
  note 2 pitch-curve 0 0, 1 5
  trim 1 2
subtrack drums 16 kit transpose 2 tuning just
  note 0 volume 0.25
subtrack drums 32

# Sounds

## lead
saw 0.5
pluck@2 0.3
@attack 0.01 linear
@decay 0.2
@sustain 0.6
@release 0.3 ease-out
@vibrato 5 0.2 pluck
@tremolo 3 0.1
@volume 0.8

## bell
sine 1
sine@2.76 0.4

# Tunings

## just
1 9/8 5/4 4/3 3/2 5/3 15/8
period 2

## steps
equal 19

# Waves

## pluck
0 -1
0.5 1 linear
1 -1

# Subtitles

## intro
0 First verse
8 Second   verse
16

# Motifs

## riff
0 0 1
0.5 2 0.5 volume 0.5
1 4 1
  pitch 0 0, 1 2 linear

## fill
0 12 0.25

# Snapshots

## calm
intensity 0.2
speed 0.8

# Reverb

## hall
room_size 0.9
decay 0.8
mix 0.3
predelay 0.02
)";

std::expected<MusicDocument, quiredoc::ParseError> read(std::string_view text) {
  return MusicDocument::parse_with(text, false);
}

// Covers the sections alone. Blocks with unclaimed names are kept in the document's unknown list
// and do not appear here.
std::string written(const TrackSections& sections) {
  std::string out;
  sections.serialize(out);
  return out;
}

TEST(TrackSections, StressDocumentRoundTrips) {
  auto document = read(stress_document);
  ASSERT_TRUE(document) << document.error().message();
  const TrackSections& sections = document->sections;
  EXPECT_EQ(sections.songs.items.size(), 3u);
  EXPECT_EQ(sections.layers.items.size(), 2u);
  EXPECT_EQ(sections.sounds.items.size(), 2u);
  EXPECT_EQ(sections.tunings.items.size(), 2u);
  EXPECT_EQ(sections.waves.items.size(), 1u);
  EXPECT_EQ(sections.subtitles.items.size(), 1u);
  EXPECT_EQ(sections.motifs.items.size(), 2u);
  EXPECT_EQ(sections.snapshots.items.size(), 1u);
  EXPECT_EQ(sections.reverb_presets.items.size(), 1u);
  // An empty list shows that each heading in the text was claimed by a section; a misspelt one
  // would land here without an error.
  EXPECT_TRUE(document->unknown.empty());
  // A layer carries its name twice, in the list item and in its value, and the two have to agree.
  EXPECT_EQ(sections.layers.items[1].value.name, "lead");

  const std::string first = written(sections);
  auto again = read(first);
  ASSERT_TRUE(again) << again.error().message() << "\n" << first;
  // The written text is not compared with the input, so layout may change while values may not.
  // Comparing the second writing with the first then shows that the output is stable.
  EXPECT_EQ(again->sections, sections) << first;
  EXPECT_EQ(written(again->sections), first);
}

TEST(TrackSections, SmallDocumentsRoundTrip) {
  // Edge cases for the writer: nothing at all, items without content, a quote mark inside a text,
  // free lines in a block, a repeated block, and entries that are out of order or at a negative
  // beat.
  const char* documents[] = {
      "",
      "# Songs\n\n## a\n",
      "# Layers\n\n## empty\n\n## one\nx 0 0 1\n",
      "# Motifs\n\n## m\n0 0 1 \"'quoted\"\n",
      "# Reverb\n\nown line\n\n## r\n",
      "# Songs\n\n## a\n@tempo 60\n\n# Songs\n\nsecond block line\n\n## b\n@layer x y\n",
      "# Subtitles\n\n## s\n4 b\n4 a\n-1\n",
      "# Snapshots\n\n## s\nz 1\na 0.1\n",
  };
  for (const char* text : documents) {
    auto document = read(text);
    ASSERT_TRUE(document) << text << document.error().message();
    const std::string first = written(document->sections);
    auto again = read(first);
    ASSERT_TRUE(again) << first;
    EXPECT_EQ(again->sections, document->sections) << text;
    EXPECT_EQ(written(again->sections), first) << text;
  }
}

TEST(TrackSections, ClaimsExactlyTheNineBlockNames) {
  // Names must match in full and in case: "Reverb" is claimed, while "Reverb presets", "songs" and
  // "Song" go to the unknown list in document order.
  auto document = read("# Reverb\n\n## r\nmix 0.1\n\n# Reverb presets\n\n## x\n\n# songs\n\n## y\n\n# Song\n\n## z\n");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->sections.reverb_presets.items.size(), 1u);
  ASSERT_EQ(document->unknown.size(), 3u);
  EXPECT_EQ(document->unknown[0].name, "Reverb presets");
  EXPECT_EQ(document->unknown[1].name, "songs");
  EXPECT_EQ(document->unknown[2].name, "Song");
}

TEST(TrackSections, RepeatedBlocksAndNames) {
  auto document = read(
      "# Songs\n\nfirst\n\n## intro\n@tempo 100\n\n## intro\n@tempo 80\n\n# Layers\n\n## l\n\n"
      "# Songs\n\nsecond\n\n## outro\n");
  ASSERT_TRUE(document);
  const auto& songs = document->sections.songs;
  // Both items named intro are kept, and the second Songs block adds to the same list although a
  // Layers block stands between them.
  ASSERT_EQ(songs.items.size(), 3u);
  EXPECT_EQ(songs.items[2].name, "outro");
  EXPECT_EQ(songs.lines, (std::vector<std::string>{"first", "second"}));
  // With duplicate names the lookup returns the first, so the tempo is 100 and not 80.
  EXPECT_EQ(songs.get("intro")->bpm, 100.0f);
}

TEST(TrackSections, ItemErrorsCarryTheirLines) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"# Layers\n\n## a\nx 0 0 1\n\n@volume x\n", "line 6: line 3: invalid number for volume: 'x'"},
      {"# Layers\n\n## a\n  pitch 0 0\n", "line 4: indented pitch/volume curve without a preceding note"},
      {"# Motifs\n\n## a\n\n0 0\n", "line 5: line 1: motif note needs duration"},
      {"# Songs\n\n## a\n\n@tempo x\n", "line 1: invalid number for tempo: 'x'"},
      {"# Snapshots\n\n## a\nx\n", "line 1: snapshot entry needs '<param> <value>'"},
      {"# Subtitles\n\n## a\nx\n", "line 1: invalid number for subtitle beat: 'x'"},
      {"# Sounds\n\n## a\n@bogus\n", "line 4: line 1: unknown sound directive 'bogus'"},
      {"# Reverb\n\n## a\nsize 1\n", "line 1: unknown reverb key 'size'"},
  };
  for (const auto& c : cases) {
    auto document = read(c.text);
    ASSERT_FALSE(document) << c.text;
    EXPECT_EQ(document.error().message(), c.message);
  }
  // A failing block adds nothing, and lists filled by earlier blocks stay.
  TrackSections sections;
  const std::vector<std::string> none;
  const std::vector<quiredoc::Instance> good{{"a", {"@tempo 90"}, {}, 3}};
  ASSERT_TRUE(sections.try_parse_into("Songs", none, good));
  // The first item is valid and the second is not, as its directive lacks the "@". This shows that
  // an item already parsed is dropped when a later one in the block fails.
  const std::vector<quiredoc::Instance> bad{{"b", {"@tempo 80"}, {}, 7}, {"c", {"tempo"}, {}, 9}};
  EXPECT_FALSE(sections.try_parse_into("Songs", std::vector<std::string>{"kept?"}, bad));
  EXPECT_EQ(sections.songs.items.size(), 1u);
  // The free line passed with the failing block must not be kept either.
  EXPECT_TRUE(sections.songs.lines.empty());
  // A block name that no section claims gives false, and its items are not reported as errors even
  // though they would fail as songs.
  EXPECT_EQ(sections.try_parse_into("Other", none, bad), false);
}

TEST(TrackSections, OriginsAndFirstWinsMerge) {
  auto mine = read("# Sounds\n\n## lead\nsine 1\n");
  auto theirs = read("# Sounds\n\n## lead\nsaw 1\n\n## bass\nsaw 1\n");
  ASSERT_TRUE(mine && theirs);
  theirs->sections.set_origin("kit.track");
  theirs->sections.sounds.items[1].origin = "other.track";
  // Only items without an origin are filled in, so this second call changes nothing: the first
  // item keeps the path from the earlier call and the second the one assigned by hand. That lets
  // nested imports keep their true source.
  theirs->sections.set_origin("again.track");
  EXPECT_EQ(theirs->sections.sounds.items[0].origin, std::filesystem::path("kit.track"));
  EXPECT_EQ(theirs->sections.sounds.items[1].origin, std::filesystem::path("other.track"));
  // The import is moved from here, so its origins are checked beforehand. Its lead is dropped
  // because the name is taken, and bass is added at the end.
  mine->sections.merge_first_wins(std::move(theirs->sections));
  ASSERT_EQ(mine->sections.sounds.items.size(), 2u);
  EXPECT_EQ(mine->sections.sounds.items[0].value.value.harmonics[0].wave, "sine");
  EXPECT_EQ(mine->sections.sounds.items[1].name, "bass");
}

TEST(TrackSections, QualifyingAnImportKeepsItsReferencesConsistent) {
  auto mine = read("# Sounds\n\n## lead\nsine 1\n\n# Waves\n\n## pluck\n0 0\n1 1\n\n# Songs\n\n## intro\n");
  // The name lead is used here for a layer and a sound, and also as a motif and tuning reference
  // that the import does not define. A rename by text alone would therefore change too much.
  auto theirs = read(
      "# Songs\n\n## intro\n@layer lead\n@jump intro via lead sound lead\n\n## other\n@layer bass\n"
      "# Layers\n\n## lead\n@tuning lead\nlead 0 0 1\nbass 0 0 1\nmotif lead 0 lead\nsubtrack lead 0 lead\n\n"
      "## bass\nlead 0 0 1\n\n"
      "# Sounds\n\n## lead\npluck 1\nsaw 0.5\n@vibrato 5 1 pluck\n@tremolo 2 1 saw\n\n## bass\nsaw 1\n\n"
      "# Waves\n\n## pluck\n0 1\n1 0\n");
  ASSERT_TRUE(mine && theirs) << (mine ? theirs.error().message() : mine.error().message());
  // Renaming may touch the import alone; this copy is there to prove that the importer stays as it
  // was.
  const TrackSections before = mine->sections;
  mine->sections.qualify_collisions(theirs->sections, "Kit");
  EXPECT_EQ(mine->sections, before);

  const TrackSections& other = theirs->sections;
  EXPECT_EQ(other.songs.items[0].name, "Kit::intro");
  EXPECT_EQ(other.songs.items[1].name, "other");
  // The layer collides with nothing of its own kind but shares the sound's name.
  EXPECT_EQ(other.layers.items[0].name, "Kit::lead");
  EXPECT_EQ(other.layers.items[0].value.name, "Kit::lead");
  EXPECT_EQ(other.sounds.items[0].name, "Kit::lead");
  EXPECT_EQ(other.sounds.items[1].name, "bass");
  EXPECT_EQ(other.waves.items[0].name, "Kit::pluck");

  const Song& intro = other.songs.items[0].value;
  // The song's layer list and jump target have to follow the renamed items, or they would point at
  // the importer's items of the same name after a merge.
  EXPECT_EQ(intro.layers, (std::vector<std::string>{"Kit::lead"}));
  EXPECT_EQ(intro.jumps[0].target, "Kit::intro");
  // No motif named lead in the import: the transition's motif stays, its sound follows.
  EXPECT_EQ(intro.jumps[0].transition, (JumpTransition{"lead", "Kit::lead"}));

  const Layer& lead = other.layers.items[0].value;
  EXPECT_EQ(lead.notes[0].sound, "Kit::lead");
  // The sound bass collides with nothing, so it and the references to it keep their name.
  EXPECT_EQ(lead.notes[1].sound, "bass");
  EXPECT_EQ(lead.tuning, "lead");  // the import defines no tuning named lead
  EXPECT_EQ(lead.motifs[0].motif, "lead");
  EXPECT_EQ(lead.motifs[0].sound, "Kit::lead");
  EXPECT_EQ(lead.subtracks[0].layer, "Kit::lead");
  // This layer was not renamed itself, yet its reference to the renamed sound must be updated too.
  EXPECT_EQ(other.layers.items[1].value.notes[0].sound, "Kit::lead");

  const song::Sound& sound = other.sounds.items[0].value.value;
  // Wave references follow in harmonics as well as in vibrato and tremolo shapes: pluck is defined
  // by the import and gets the prefix, while saw is not and stays.
  EXPECT_EQ(sound.harmonics[0].wave, "Kit::pluck");
  EXPECT_EQ(sound.harmonics[1].wave, "saw");
  EXPECT_EQ(sound.vibrato.shape, "Kit::pluck");
  EXPECT_EQ(sound.tremolo.shape, "saw");
}

TEST(TrackSections, StandardWaveNamesAreNotQualified) {
  // The importer defines a wave named saw; the import only uses the standard saw.
  auto mine = read("# Waves\n\n## saw\n0 0\n1 1\n\n# Sounds\n\n## saw\nsine 1\n");
  auto theirs = read("# Sounds\n\n## saw\nsaw 0.5\n@vibrato 5 1 saw\n");
  ASSERT_TRUE(mine && theirs);
  mine->sections.qualify_collisions(theirs->sections, "X");
  const auto& item = theirs->sections.sounds.items[0];
  // The sound collides and is renamed, but the same word inside it names a wave. References are
  // matched by kind, so those strings stay.
  EXPECT_EQ(item.name, "X::saw");
  EXPECT_EQ(item.value.value.harmonics[0].wave, "saw");
  EXPECT_EQ(item.value.value.vibrato.shape, "saw");
}

}  // namespace
