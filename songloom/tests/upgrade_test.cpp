/*
 * Checks the conversion of old track text into the current form, first piece by piece and then on
 * whole documents. Entries of a sound gain their at sign, one-line sounds become Sound values, and
 * loose lines at the top become a song. Expected sounds are built by running the current sound
 * reader over the lines the conversion should produce, so cases compare parsed values and not
 * text. The document upgrade works in place and yields whether it changed anything; when it fails,
 * the changes made up to then stay in the document.
 */
#include "songloom/track/upgrade.hpp"
#include "songloom/track/format/sounds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using songloom::track::upgrade::sound_entry_line;

// The first word alone decides, and it has to match a setting name exactly: "decays" and "Volume"
// pass through unchanged. Whatever follows the word, including its separator, is copied as it
// stands, so a tab or an em space survives.
TEST(SoundEntryLine, OldSettingsGainTheirAtAndHarmonicsStay) {
  struct Case {
    std::string entry;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"decay 0.25 ease-out", "@decay 0.25 ease-out"},
      {"slide 5 0.04", "@slide 5 0.04"},
      {"vol-jitter 0.1", "@vol-jitter 0.1"},
      {"voice", "@voice"},
      {"sample \"a, b.wav\"", "@sample \"a, b.wav\""},
      {"arpeggio 0 4 7 rate 8", "@arpeggio 0 4 7 rate 8"},
      {"distortion\t1.5", "@distortion\t1.5"},
      {"release\xE2\x80\x83"
       "0.2",
       "@release\xE2\x80\x83"
       "0.2"},  // an em space ends the word too
      {"sine 0.5", "sine 0.5"},
      {"triangle@0.5 0.5", "triangle@0.5 0.5"},
      {"filter 800", "filter 800"},
      {"duty_sweep 0.1", "duty_sweep 0.1"},
      {"decays 1", "decays 1"},
      {"Volume 1", "Volume 1"},
      {"volume", "@volume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(sound_entry_line(c.entry), c.line);
  }
  // Seven of these sixteen names, such as steps and noise, do not occur in the table above, so
  // this loop is what notices if one of them stops being converted.
  for (const char* setting : {"voice", "steps", "noise", "decay", "slide", "detune", "volume", "attack", "sample",
                              "sustain", "release", "vibrato", "tremolo", "arpeggio", "distortion", "vol-jitter"}) {
    EXPECT_EQ(sound_entry_line(std::string(setting) + " 1"), std::string("@") + setting + " 1");
  }
}

}  // namespace

namespace {

using songloom::track::upgrade::check_old_headers;
using songloom::track::upgrade::read_old_sound;
using songloom::track::upgrade::song_from_top_lines;
using Lines = std::vector<std::string>;

// Gives the expected value for a converted sound. If the lines themselves do not parse, the
// failure is recorded and an empty Sound is returned, so the comparison that follows may fail as
// well.
songloom::song::Sound body(const Lines& lines) {
  auto sound = songloom::track::format::parse_sound(lines);
  EXPECT_TRUE(sound.has_value()) << sound.error().message();
  return sound ? *sound : songloom::song::Sound{};
}

// Stands for a document without sound blocks: no name is taken, so a definition cannot clash with
// one.
bool none_defined(std::string_view) { return false; }

TEST(OldSounds, OneLineDefinitionsBecomeSounds) {
  auto kick = read_old_sound("kick: sine 1, decay 0.25 ease-out, slide 5 0.04, volume 0.9", none_defined);
  ASSERT_TRUE(kick.has_value()) << kick.error().message();
  EXPECT_EQ(kick->name, "kick");
  EXPECT_EQ(kick->sound, body({"sine 1", "@decay 0.25 ease-out", "@slide 5 0.04", "@volume 0.9"}));

  // White space around the name is trimmed, and the empty parts left by the double and the
  // trailing comma are dropped, which leaves two entries.
  auto pad = read_old_sound(" pad :sine 1,, triangle 0.2,", none_defined);
  ASSERT_TRUE(pad.has_value()) << pad.error().message();
  EXPECT_EQ(pad->name, "pad");
  EXPECT_EQ(pad->sound, body({"sine 1", "triangle 0.2"}));
  EXPECT_EQ(pad->sound.harmonics.size(), 2u);
}

TEST(OldSounds, Failures) {
  // Acts as if the document already had a '## kick' block, which makes the one-line kick a
  // duplicate.
  const auto defined = [](std::string_view name) { return name == "kick"; };
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"hello", "'hello' sits before the first block of '# Sounds' and is not a pre-0.20 sound definition either"},
      {"kick: sine 1", "sound 'kick' is defined both in the old one-line syntax and as a '## kick' block"},
      {"snare: sine 1, sample \"a.wav",
       "sound 'snare' has an unbalanced quote, so its entries cannot be split on commas safely"},
      // A balanced quote is only counted: the comma inside it still splits, and the reader then
      // meets the open quote of the first part, on the second body line.
      {"snare: sine 1, sample \"a,b.wav\"", ""},
      {"lead: sine 1, volume loud", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto result = read_old_sound(c.line, defined);
    ASSERT_FALSE(result.has_value());
    // An empty message marks a line that splits into entries without trouble and is refused later,
    // by the sound reader.
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().message(), c.message);
      continue;
    }
    // The sound reader's own error, with the line among the entries handed to it.
    auto section = result.error().get_if<quiredoc::ParseError::Section>();
    // The error is nested: a section error holds the reader's ParseError, whose kind holds the
    // line. Each layer is asserted before it is dereferenced, so an unexpected error fails the
    // case instead of crashing the program.
    ASSERT_NE(section, nullptr);
    auto inner = section->error.as<songloom::ParseError>();
    ASSERT_NE(inner, nullptr);
    auto line = std::get_if<songloom::ParseError::Line>(&inner->kind);
    ASSERT_NE(line, nullptr) << inner->debug();
    // In both of these cases the second entry is at fault: the part 'sample "a' left by the split,
    // and 'volume loud'. The number counts entries of the one-line definition, not lines of a
    // document.
    EXPECT_EQ(line->line, 2u);
  }
}

TEST(OldHeaders, NamesWithWhiteSpaceAreRefused) {
  // Unknown headers alone are no error. "Notes" and "Imports" pass because they are single words,
  // while "Sound kick" is refused for the white space in its name.
  std::vector<quiredoc::UnknownSection> blocks = {{"Notes", {"free text"}, {}}, {"Imports", {}, {}}};
  EXPECT_TRUE(check_old_headers(blocks).has_value());
  blocks.push_back({"Sound kick", {"sine 1"}, {}});
  auto result = check_old_headers(blocks);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "'# Sound kick' is a pre-0.13 header carrying its name, older than this upgrade handles: rewrite it as "
            "a '## <name>' block under a plural section header by hand first");
}

TEST(TopLineSong, PlainTopLinesBecomeASong) {
  const Lines layers = {"Bass", "Lead"};
  // The result has two layers: the outer one holds an error, the inner one is empty when the lines
  // make no song. The layers passed in are used when the lines name none themselves.
  auto made = song_from_top_lines(Lines{"@import base.track", "@tempo 140", "  "}, layers);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  ASSERT_TRUE(made->has_value());
  const auto& [song, top_lines] = **made;
  EXPECT_EQ(song.bpm, 140.0f);
  EXPECT_EQ(song.layers, layers);
  EXPECT_EQ(top_lines, Lines{"@import base.track"});

  // Jump targets change from file names to song names: the directory and the last extension go, so
  // "songs/b.v2.track" becomes "b.v2", and "plain" stays as it is.
  made = song_from_top_lines(
      Lines{"\t@import a.track", "@layer Lead", "@jump next.track", "@jump-at 8 songs/b.v2.track", "@jump plain"},
      layers);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  ASSERT_TRUE(made->has_value());
  EXPECT_EQ((*made)->song.layers, Lines{"Lead"}) << "a song naming its layers keeps them";
  EXPECT_EQ((*made)->top_lines, Lines{"\t@import a.track"});
  ASSERT_EQ((*made)->song.jumps.size(), 2u);
  EXPECT_EQ((*made)->song.jumps[0].target, "next");
  EXPECT_EQ((*made)->song.jumps[1].target, "plain");
  ASSERT_EQ((*made)->song.jump_ats.size(), 1u);
  EXPECT_EQ((*made)->song.jump_ats[0].jump.target, "b.v2");

  made = song_from_top_lines(Lines{"@import a.track", "", "@import b.track"}, layers);
  ASSERT_TRUE(made.has_value());
  EXPECT_FALSE(made->has_value()) << "imports and blank lines alone make no song";

  made = song_from_top_lines(Lines{"@import a.track", "tempo 120"}, layers);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().message(), "line 1: expected an '@' directive, got 'tempo'");
}

}  // namespace

namespace {

using songloom::track::multisong::MusicDocument;
using songloom::track::upgrade::upgrade_pre_0_20;

MusicDocument parse(std::string_view text) {
  auto document = MusicDocument::parse_with(text, false);
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return document ? std::move(*document) : MusicDocument{};
}

// Keeps the order of the items, so comparing the result also checks where converted entries were
// placed. Takes any list whose items have a name, here both sounds and songs.
std::vector<std::string> names(const auto& list) {
  std::vector<std::string> result;
  for (const auto& item : list.items) result.push_back(item.name);
  return result;
}

TEST(UpgradePre020, OldSoundsAndATopLineSong) {
  MusicDocument document = parse(
      "@import base.track\n@tempo 140\n\n# Layers\n## Bass\nbass 0 0 1\n## Lead\nlead 0 0 1\n"
      "# Sounds\nkick: sine 1, decay 0.25 ease-out, slide 5 0.04, volume 0.9\n\npad: sine 1,, triangle 0.2,\n"
      "## hat\nsoft_square 0.1\n");
  auto upgraded = upgrade_pre_0_20(document, "main");
  ASSERT_TRUE(upgraded.has_value()) << upgraded.error().message();
  EXPECT_TRUE(*upgraded);
  EXPECT_TRUE(document.sections.sounds.lines.empty());
  // Converted sounds go behind the blocks already present, in the order of their lines. That is
  // why kick is looked up at index 1.
  EXPECT_EQ(names(document.sections.sounds), (std::vector<std::string>{"hat", "kick", "pad"}));
  EXPECT_EQ(document.sections.sounds.items[1].value.value,
            body({"sine 1", "@decay 0.25 ease-out", "@slide 5 0.04", "@volume 0.9"}));
  // The song takes its name from the second argument of the upgrade and its layers from the
  // document's own '# Layers' section.
  ASSERT_EQ(names(document.sections.songs), std::vector<std::string>{"main"});
  const auto& song = document.sections.songs.items[0].value;
  EXPECT_EQ(song.bpm, 140.0f);
  EXPECT_EQ(song.layers, (std::vector<std::string>{"Bass", "Lead"}));
  EXPECT_EQ(document.preamble, std::vector<std::string>{"@import base.track"});

  // Once upgraded there is nothing left to do.
  auto again = upgrade_pre_0_20(document, "main");
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(*again);
}

// With a song already present the top lines are not read as one. Even "loose", which is no
// directive, stays in the preamble without an error.
TEST(UpgradePre020, ADocumentWithASongKeepsItsTopLines) {
  MusicDocument document = parse("@tempo 140\nloose\n# Songs\n## s\n@tempo 90\n");
  auto upgraded = upgrade_pre_0_20(document, "main");
  ASSERT_TRUE(upgraded.has_value());
  EXPECT_FALSE(*upgraded);
  EXPECT_EQ(document.preamble, (std::vector<std::string>{"@tempo 140", "loose"}));
  EXPECT_EQ(names(document.sections.songs), std::vector<std::string>{"s"});
}

TEST(UpgradePre020, FailuresKeepWhatWasChangedBefore) {
  MusicDocument old_header = parse("# Notes\nfree\n# Sound kick\nsine 1\n");
  auto result = upgrade_pre_0_20(old_header, "main");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("'# Sound kick' is a pre-0.13 header")) << result.error().message();

  // The pad is converted first and placed behind the kick block; then the old kick line clashes
  // with that block. The loose lines have left the section by then, so a caller that needs the
  // original after a failure has to keep its own copy.
  MusicDocument both = parse("# Sounds\npad: sine 1\nkick: sine 1\n## kick\nsine 0.5\n");
  result = upgrade_pre_0_20(both, "main");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "sound 'kick' is defined both in the old one-line syntax and as a '## kick' block");
  EXPECT_EQ(names(both.sections.sounds), (std::vector<std::string>{"kick", "pad"})) << "no rollback";
  EXPECT_TRUE(both.sections.sounds.lines.empty());

  MusicDocument hello = parse("# Sounds\nhello\n");
  result = upgrade_pre_0_20(hello, "main");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "'hello' sits before the first block of '# Sounds' and is not a pre-0.20 sound definition either");

  // The unreadable tempo is found before a song is added, so the song list stays empty.
  MusicDocument bad_song = parse("@tempo fast\n# Layers\n## L\n");
  result = upgrade_pre_0_20(bad_song, "main");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(bad_song.sections.songs.items.empty());
}

}  // namespace
