/*
 * Checks how a song program is built from in-memory sources and how its document is then searched.
 * Each source is a name with its text; SongProgram::from_sources starts at the entry name, merges
 * the imports it finds among the sources or in the std: library, and yields either a program or an
 * error. The tests reach it mostly through two helpers, one for sources that must be read and one
 * for sources that must be refused. The merged document is then inspected directly, through the
 * program's own diagnostics, or through the multisong look-ups.
 */
#include "songloom/track/graph.hpp"
#include "songloom/track/multisong/resolve.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using songloom::track::graph::SongProgram;
using Sources = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;
namespace multisong = songloom::track::multisong;

// Builds a program that the test expects to be valid. A refusal is recorded as a failure of the
// test, and an empty program is returned, so the checks that follow run on empty data instead of
// reading a missing value.
SongProgram build(const std::string& entry, const Sources& sources) {
  auto program = SongProgram::from_sources(entry, sources);
  // The streamed part is evaluated only when the expectation fails, so error() is not called on a
  // program that was built.
  EXPECT_TRUE(program.has_value()) << program.error().message();
  return program ? std::move(*program) : SongProgram{};
}

// Returns the error message of sources that must be refused. Sources that are read give an empty
// string, which differs from every expected message in the table below and so fails the
// comparison.
std::string failure(const std::string& entry, const Sources& sources) {
  auto program = SongProgram::from_sources(entry, sources);
  if (program) return "";
  return program.error().message();
}

// Collects the item names in list order. It takes any section whose items have a name, so songs
// and layers can be compared by content and by order at once.
Names names_of(const auto& list) {
  Names names;
  for (const auto& item : list.items) names.push_back(item.name);
  return names;
}

// A menu piece in the shape of the game's: four layers on instruments from the library and a
// shared sound document.
const Sources menu_sources = {
    {"menu.track",
     "@import std:instruments\n@import sounds.track\n\n# Songs\n\n## menu\n@tempo 96\n@layer Pad\n@layer Bass\n"
     "@layer Lead\n@layer Drums\n\n# Layers\n\n## Pad\npad 0 0 16\n\n## Bass\nbass 0 -12 4\nbass 4 -10 4\n\n"
     "## Lead\nmotif hook 8 lead\n\n## Drums\nsubtrack Beat 0\nsubtrack Beat 4\n\n## Beat\nkick 0 0 0.5\nhat 1 0 "
     "0.25\n\n"
     "# Motifs\n\n## hook\n0 0 1\n1 2 1\n2 4 2\n"},
    {"sounds.track", "# Sounds\n\n## hat\nsoft_square 0.1\n@noise 1\n\n## kick\nsine 0.5\n"},
};

// The entry is the name of the first song, "menu", and not that of the source, "menu.track". The
// origin is empty because the text came from memory.
TEST(SongProgram, MenuFromSourcesWithTheLibrary) {
  SongProgram program = build("menu.track", menu_sources);
  EXPECT_EQ(program.entry, "menu");
  EXPECT_EQ(program.origin, std::nullopt);
  ASSERT_NE(program.entry_song(), nullptr);
  EXPECT_EQ(program.entry_song()->layers, (Names{"Pad", "Bass", "Lead", "Drums"}));
  // sounds.track defines hat and kick, but kick is already taken by the library, so only hat adds
  // to the 41: 42 sounds and not 43.
  EXPECT_EQ(program.document.sections.sounds.items.size(), 42u) << "41 library sounds and one new one";
  // The library's kick wins over the later import's, and the new hat is added after the library.
  EXPECT_EQ(program.document.sections.sounds.items.back().name, "hat");
  // The kick in sounds.track sets no volume, so 0.9 shows that the library's definition was kept.
  ASSERT_NE(multisong::resolve_sound(program.document, "kick"), nullptr);
  EXPECT_EQ(multisong::resolve_sound(program.document, "kick")->volume, 0.9f);
  // The length is the latest end among the layers. Pad ends at 0 + 16 = 16, Bass at 4 + 4 = 8,
  // Lead at 8 + 2 + 2 = 12 and Drums at 4 + 1 + 0.25 = 5.25, so Pad decides.
  EXPECT_EQ(program.song_length("menu"), 16.0f);
  EXPECT_EQ(program.song_length("nothing"), std::nullopt);
  EXPECT_TRUE(program.cyclic_subtracks().empty());
}

// The origin of a sound names the document that defines it. For the library this is another std:
// document than the one the entry imports, so origins must survive imports inside imports.
TEST(SongProgram, TheInstrumentLibraryBringsAllFortyOneSounds) {
  SongProgram program = build("a", {{"a", "@import std:instruments\n# Songs\n## s\n"}});
  EXPECT_EQ(program.document.sections.sounds.items.size(), 41u);
  for (const auto& item : program.document.sections.sounds.items) {
    ASSERT_TRUE(item.origin.has_value());
    EXPECT_TRUE(item.origin->string().starts_with("std:")) << item.name;
    EXPECT_NE(item.origin->string(), "std:instruments");
  }
}

TEST(SongProgram, Failures) {
  // The common end of the message for a directive outside a song block. It begins with the quote
  // that closes the directive's name, so a case puts its own start in front.
  const std::string outside =
      "' outside a song block does nothing: only '@import' is a document-level directive, a song header belongs "
      "in a '## <name>' block under '# Songs'";
  struct Case {
    Sources sources;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"b", "# Songs\n## s\n"}}, "line 0: entry 'a' is not among the given sources"},
      {{{"a", "# Layers\n## L\n"}}, "line 0: the entry document defines no song"},
      {{{"a", "\n@tempo 120\n# Songs\n## s\n"}}, "line 2: '@tempo" + outside},
      {{{"a", "  @import lib.track\n# Songs\n## s\n"}, {"lib.track", ""}},
       "line 1: '@import lib.track' is not read as an import: an import line begins at the start of the line with "
       "'@import', one space and a path"},
      {{{"a", "# Songs\nloose words\n## s\n"}},
       "'loose words' sits before the first block of '# Songs', where nothing reads it: move it into a '## <name>' "
       "block under '# Songs'"},
      {{{"a", "# Songs\n## s\n# Sounds\nkick: sine 1 decay 0.2\n"}},
       "'kick: sine 1 decay 0.2' sits before the first block of '# Sounds', where nothing reads it: the pre-0.20 "
       "one-line sound syntax was replaced by a '## kick' block, one harmonic per line and every setting as its "
       "own '@' directive"},
      {{{"a", "# Songs\n## s\n# Sounds\ntwo words: x\n"}},
       "'two words: x' sits before the first block of '# Sounds', where nothing reads it: move it into a '## "
       "<name>' block under '# Sounds'"},
      // Kept lines of imported documents are checked too, in list order.
      {{{"a", "@import b\n# Sounds\n## k\nsine 1\n"}, {"b", "# Layers\nstray\n# Songs\n\n## s\n"}},
       "'stray' sits before the first block of '# Layers', where nothing reads it: move it into a '## <name>' block "
       "under '# Layers'"},
      {{{"a", "@import b\n# Songs\n## s\n"}, {"b", "# Songs\n## t\n@bogus\n"}},
       "in import b: line 1: unknown global directive 'bogus'"},
  };
  for (const auto& c : cases) {
    // Names the case in the output when a check inside the loop fails.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(failure("a", c.sources), c.message);
  }

  // The same kind of failure looked at by type instead of by text: the outer error holds a section
  // error, which wraps the songloom error with its line and message. The pointers are asserted
  // first because the last comparison dereferences them.
  auto missing = SongProgram::from_sources("x", {});
  ASSERT_FALSE(missing.has_value());
  auto section = missing.error().get_if<quiredoc::ParseError::Section>();
  ASSERT_NE(section, nullptr);
  ASSERT_NE(section->error.as<songloom::ParseError>(), nullptr);
  EXPECT_EQ(*section->error.as<songloom::ParseError>(),
            (songloom::ParseError{songloom::ParseError::Line{0, "entry 'x' is not among the given sources"}}));
}

TEST(SongProgram, EntryAndSources) {
  // Only imported songs: the first of them is the entry.
  SongProgram imported = build("a", {{"a", "@import b\n# Layers\n## L\n"}, {"b", "# Songs\n## first\n## second\n"}});
  EXPECT_EQ(imported.entry, "first");
  // The entry document's own songs come before imported ones.
  SongProgram own = build("a", {{"a", "@import b\n# Songs\n## mine\n"}, {"b", "# Songs\n## first\n"}});
  EXPECT_EQ(own.entry, "mine");
  // The import line stands above "## mine", yet the imported song is placed after it, so the order
  // follows ownership and not the position of the import.
  EXPECT_EQ(names_of(own.document.sections.songs), (Names{"mine", "first"}));
  // A name given twice keeps the later text.
  SongProgram later = build("a", {{"a", "# Songs\n## early\n"}, {"a", "# Songs\n## late\n"}});
  EXPECT_EQ(later.entry, "late");
  // Imports are found by file name; a cycle back to the entry adds nothing, even under an alias.
  SongProgram cycle = build("a", {{"a", "@import dir/b\n# Songs\n## s\n@layer L\n# Layers\n## L\n"},
                                  {"b", "@import ../a as A\n# Layers\n## M\n"}});
  // "dir/b" finds the source "b" and "../a" finds the entry again. If the cycle were followed, the
  // entry's layer would turn up a second time; the list holds just L and M.
  EXPECT_EQ(names_of(cycle.document.sections.layers), (Names{"L", "M"}));
}

// The address ends in lib.track, so matching by file name alone would bring in layer L from the
// source of that name. The import is not an error either: the program is built and simply has no
// layers.
TEST(SongProgram, WebAddressesAreRefusedEvenWhenASourceHasTheirFileName) {
  SongProgram program =
      build("a", {{"a", "@import https://example.org/lib.track\n# Songs\n## s\n"}, {"lib.track", "# Layers\n## L\n"}});
  EXPECT_TRUE(program.document.sections.layers.items.empty());
}

// If import names were resolved through the file system, a.track and b.track would lead to one
// file and the second import would be dropped as already read. Both layers must arrive.
TEST(SongProgram, FilesInTheWorkingDirectoryDoNotChangeWhatIsImported) {
  // Here b.track is a link to a.track; the in-memory sources of those names differ all the same.
  const fs::path dir = fs::temp_directory_path() / ("songloom_program_" + std::to_string(::getpid()));
  // A directory left by an earlier run with the same process id would make create_symlink fail.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.track") << "on disk\n";
  fs::create_symlink(dir / "a.track", dir / "b.track");
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  auto program =
      SongProgram::from_sources("main", Sources{{"main", "@import a.track\n@import b.track\n# Songs\n## s\n"},
                                                {"a.track", "# Layers\n## A\n"},
                                                {"b.track", "# Layers\n## B\n"}});
  // The working directory belongs to the whole process, so it is restored before the first
  // assertion: a failing ASSERT returns at once and would leave later tests in a deleted
  // directory.
  fs::current_path(previous);
  fs::remove_all(dir);
  ASSERT_TRUE(program.has_value()) << program.error().message();
  EXPECT_EQ(names_of(program->document.sections.layers), (Names{"A", "B"}));
}

TEST(SongProgram, Diagnostics) {
  SongProgram program = build(
      "a", {{"a",
             "# Songs\n## s\n@marker 0 intro\n@jump-at outro t\n@jump-at intro gone\n@jump-at 4 s\n@jump nowhere\n"
             "@layer A\n\n## t\n@jump-at end s\n@jump s\n\n"
             "# Layers\n## A\nsubtrack B 0\n## B\nsubtrack A 0\n## C\nsubtrack C 0\n## D\nsubtrack A 0\n"}});
  // A and B call each other and C calls itself. D only leads into the cycle and is not part of it,
  // so it is not listed.
  EXPECT_EQ(program.cyclic_subtracks(), (Names{"A", "B", "C"}));
  // Marker "intro" exists in s and 4 is a plain beat, so neither is reported. What is left is
  // "outro" in s and "end" in t, each written with its song in front.
  EXPECT_EQ(program.unresolved_jump_markers(), (Names{"s::outro", "t::end"}));
  // Targets s and t exist. "nowhere" comes from the plain @jump and is listed before "gone" from a
  // @jump-at, although it is written after it.
  EXPECT_EQ(program.unresolved_jump_targets(), (Names{"nowhere", "gone"}));
}

// One document holds an item of each kind, and song "s" twice with different tempos, so 90 proves
// that the first one is found.
TEST(SongProgram, LookUpsFindTheFirstItemOfEachKind) {
  SongProgram program =
      build("a", {{"a",
                   "# Songs\n## s\n@tempo 90\n## s\n@tempo 60\n# Layers\n## L\n@pan 0.5\n# Sounds\n## k\nsine 0.5\n"
                   "# Tunings\n## just\n1 9/8 5/4\n# Waves\n## w\n0 -1\n1 1\n# Subtitles\n## sub\n0 First\n"
                   "# Motifs\n## m\n0 0 1\n# Snapshots\n## calm\nintensity 0.2\n# Reverb\n## hall\nroom_size 0.9\n"}});
  const auto& d = program.document;
  ASSERT_NE(multisong::resolve_song(d, "s"), nullptr);
  EXPECT_EQ(multisong::resolve_song(d, "s")->bpm, 90.0f);
  songloom::Jump jump;
  jump.target = "s";
  // Both calls must give the same address: a jump leads to the song in the document, not to a
  // copy.
  EXPECT_EQ(multisong::resolve_jump(d, jump), multisong::resolve_song(d, "s"));
  ASSERT_NE(multisong::resolve_layer(d, "L"), nullptr);
  EXPECT_EQ(multisong::resolve_layer(d, "L")->pan, 0.5f);
  ASSERT_NE(multisong::resolve_sound(d, "k"), nullptr);
  EXPECT_EQ(multisong::resolve_sound(d, "k")->harmonics.size(), 1u);
  ASSERT_NE(multisong::resolve_tuning(d, "just"), nullptr);
  EXPECT_EQ(multisong::resolve_tuning(d, "just")->ratios.size(), 3u);
  ASSERT_NE(multisong::resolve_wave(d, "w"), nullptr);
  EXPECT_EQ(multisong::resolve_wave(d, "w")->size(), 2u);
  ASSERT_NE(multisong::resolve_subtitles(d, "sub"), nullptr);
  EXPECT_EQ(multisong::resolve_subtitles(d, "sub")->front().text, "First");
  ASSERT_NE(multisong::resolve_motif(d, "m"), nullptr);
  EXPECT_EQ(multisong::resolve_motif(d, "m")->size(), 1u);
  ASSERT_NE(multisong::resolve_snapshot(d, "calm"), nullptr);
  EXPECT_EQ(multisong::resolve_snapshot(d, "calm")->values.at("intensity"), 0.2f);
  ASSERT_NE(multisong::resolve_reverb_preset(d, "hall"), nullptr);
  EXPECT_EQ(multisong::resolve_reverb_preset(d, "hall")->room_size, 0.9f);
  // Names are exact: another case or another kind finds nothing.
  EXPECT_EQ(multisong::resolve_song(d, "S"), nullptr);
  // "s" is a song and "hall" a reverb preset, so both names exist, only under another kind.
  EXPECT_EQ(multisong::resolve_layer(d, "s"), nullptr);
  EXPECT_EQ(multisong::resolve_sound(d, "hall"), nullptr);

  // A name is replaced only when the map has exactly that name as a key; otherwise it stays as it
  // is.
  std::string name = "lead";
  multisong::rename(name, {{"bass", "Kit::bass"}});
  EXPECT_EQ(name, "lead");
  multisong::rename(name, {{"lead", "Kit::lead"}});
  EXPECT_EQ(name, "Kit::lead");
}

}  // namespace
