/*
 * Checks the built-in "std:" sound library and the functions that turn an import path into text.
 * The library tests compare each document with a table of expected titles, tags and sound names,
 * and pass every sound through the reader and the writer to show that the text survives unchanged.
 * The source tests then follow a path through its three possible routes: a library name, a web
 * address that is refused, or a file on disk. They share a scratch directory that is rebuilt for
 * each test, and they check the error's fields as well as its message.
 */
#include "songloom/track/format/source.hpp"
#include "songloom/song/sound.hpp"
#include "songloom/track/format/sounds.hpp"
#include "songloom/track/serialize/sounds.hpp"
#include "songloom/track/source.hpp"

#include "basis/utf8.hpp"
#include "quiredoc/meta.hpp"
#include "quiredoc/split.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using songloom::ParseError;
using songloom::track::format::is_std_path;
using songloom::track::format::read_source;
using songloom::track::format::std_import;
using songloom::track::format::std_source;
using Lines = std::vector<std::string>;

// What one library document must contain. The sounds are listed in document order, because the
// test compares them as a vector and a reordered document would fail.
struct LibraryDocument {
  std::string name;
  std::string title;
  std::string description;
  std::string tag;
  Lines sounds;
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The five lists hold 15, 7, 7, 7 and 5 sounds, which gives the total of 41 checked further
// down; adding a sound means changing both places.
const std::vector<LibraryDocument>& sound_documents() {
  static const std::vector<LibraryDocument> documents = {
      {"std:orchestral",
       "Orchestral Sounds",
       "Acoustic-style instrument palette: mallets, winds, reed/sax, piano and pads",
       "orchestral",
       {"lead", "marimba", "glock", "pluck", "pad", "bass", "drone", "reed", "flute", "sax", "piano", "panflute",
        "horn", "strings", "timpani"}},
      {"std:chiptune",
       "Chiptune Sounds",
       "8-bit style square/saw leads, bass and blips for retro or action tracks",
       "chiptune",
       {"pulse1", "pulse2", "tri_bass", "blip", "arp", "lead_saw", "noise_hit"}},
      {"std:drums",
       "Drum Sounds",
       "Synthesized percussion kit: kick, snare, toms, hats, claps and rim",
       "drums",
       {"kick", "tom", "snare", "clap", "rim", "hihat", "openhat"}},
      {"std:electronic",
       "Electronic Sounds",
       "Dark synth palette: pulse and grit bass, stabs, a razor lead, ping, sub boom and a riser",
       "electronic",
       {"pulse", "grit", "stab", "razor", "ping", "boom", "riser"}},
      {"std:japanese",
       "Japanese Sounds",
       "Koto, shamisen, shakuhachi, wind bell and taiko",
       "japanese",
       {"koto", "shamisen", "shaku", "furin", "taiko"}},
  };
  return documents;
}

// Ends each line with a line feed, the last one included, so the result has the same shape as the
// writer's output. An empty list gives an empty string.
std::string joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text.append(line).append("\n");
  return text;
}

TEST(Library, TextsAreUtf8WithLineFeedsEndingInOne) {
  // This name is added by hand because that document consists of imports alone, with no title or
  // sounds to put in the table.
  Lines names = {"std:instruments"};
  for (const auto& document : sound_documents()) names.push_back(document.name);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto text = std_source(name);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(basis::is_valid_utf8(*text));
    EXPECT_EQ(text->find('\r'), std::string_view::npos);
    EXPECT_TRUE(text->ends_with("\n"));
    // Together with the check above, this means exactly one line feed at the end: "x\n" passes,
    // while "x" and "x\n\n" both fail.
    EXPECT_FALSE(text->ends_with("\n\n"));
  }
  // Compared byte for byte, so the order of the imports counts too; it is the order of the table
  // above.
  EXPECT_EQ(std_source("std:instruments"),
            "@import std:orchestral\n@import std:chiptune\n@import std:drums\n@import std:electronic\n"
            "@import std:japanese\n");
}

// Every body is read by the sound reader and written back by the writer: a transcription slip
// (a misspelt directive, a number in a non-canonical form, a default value written out) shows up.
TEST(Library, EveryDocumentReadsAndEveryBodyWritesBackUnchanged) {
  // Collects names across all the documents, while the vector inside the loop starts again for
  // each one.
  std::set<std::string> all_names;
  std::size_t sounds = 0;
  for (const auto& expected : sound_documents()) {
    SCOPED_TRACE(expected.name);
    auto text = std_source(expected.name);
    ASSERT_TRUE(text.has_value());
    auto split = quiredoc::split_document(*text);
    ASSERT_TRUE(split.has_value()) << split.error().message();
    EXPECT_TRUE(split->preamble.empty());
    // A fatal check, because both blocks are indexed below and a shorter list would be read past
    // its end.
    ASSERT_EQ(split->blocks.size(), 2u);

    const auto& meta_block = split->blocks[0];
    ASSERT_EQ(meta_block.name, "Meta");
    auto meta = quiredoc::Meta::from_block(meta_block.lines, meta_block.instances);
    ASSERT_TRUE(meta.has_value()) << meta.error().message();
    EXPECT_EQ(meta->title, expected.title);
    EXPECT_EQ(meta->description, expected.description);
    EXPECT_EQ(meta->tags, Lines{expected.tag});
    EXPECT_EQ(meta->author, std::nullopt);

    const auto& sounds_block = split->blocks[1];
    ASSERT_EQ(sounds_block.name, "Sounds");
    // Text between the block's heading and its first sound belongs to no sound, so nothing but
    // blank lines is accepted there.
    for (const auto& line : sounds_block.lines) EXPECT_TRUE(quiredoc::is_blank(line)) << line;
    Lines names;
    // Taken by value because the trimming below changes the instance, while the block it comes
    // from is const.
    for (auto instance : sounds_block.instances) {
      SCOPED_TRACE(instance.name);
      names.push_back(instance.name);
      EXPECT_TRUE(instance.nested.empty());
      // The blank line that separates one sound from the next is part of the instance's lines. The
      // writer's output has no such edges, so they must go before the two texts are compared.
      quiredoc::trim_blank_edges(instance);
      auto sound = songloom::track::format::parse_sound(instance.lines);
      ASSERT_TRUE(sound.has_value()) << sound.error().message();
      EXPECT_EQ(songloom::track::serialize::format_sound(*sound), joined(instance.lines));
      all_names.insert(instance.name);
      ++sounds;
    }
    // Catches a missing, extra, renamed or moved sound in this one document.
    EXPECT_EQ(names, expected.sounds);
  }
  EXPECT_EQ(sounds, 41u);
  // A set drops repeats, so a name used in two documents would leave it smaller than the count
  // above, for example 40 against 41.
  EXPECT_EQ(all_names.size(), 41u) << "no two library sounds share a name";
}

TEST(Library, ASoundReadsAsWritten) {
  auto text = std_source("std:drums");
  ASSERT_TRUE(text.has_value());
  // The searched text runs from the line feed before one heading to the next heading, so an extra
  // or missing directive in between makes the search fail.
  EXPECT_NE(text->find("\n## kick\nsine 1\n@decay 0.25 ease-out\n@slide 5 0.04\n@volume 0.9\n\n## tom\n"),
            std::string_view::npos);
  text = std_source("std:japanese");
  ASSERT_TRUE(text.has_value());
  // Anchored to the end of the text, which also shows that this is the last sound in its document.
  EXPECT_TRUE(
      text->ends_with("\n## taiko\nsine@0.2 1\n@attack 0.001\n@decay 0.3 ease-out\n@noise 0.1\n"
                      "@slide 10 0.09\n@volume 0.85\n"));
}

TEST(Library, NamesMatchExactly) {
  EXPECT_TRUE(std_source("std:drums").has_value());
  // Near misses: wrong case in the name or the prefix, a shortened name, no prefix, a space on
  // either side, and the prefix alone. None may be matched loosely.
  for (const char* name : {"std:Drums", "std:drum", "drums", "std:drums ", " std:drums", "STD:drums", "std:"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(std_source(name).has_value());
    EXPECT_FALSE(std_import(name).has_value());
  }
  EXPECT_EQ(std_import("std:drums"), std::string(*std_source("std:drums")));
  EXPECT_FALSE(std_import("./std:drums").has_value()) << "the prefix must stand at the very start";

  EXPECT_TRUE(is_std_path("std:drums"));
  // The test looks at the form of the path and not at whether the document exists. That is what
  // lets the reader report an unknown library name instead of searching the disk for it.
  EXPECT_TRUE(is_std_path("std:nothing"));
  EXPECT_FALSE(is_std_path("./std:drums"));
  EXPECT_FALSE(is_std_path("std"));
  // The byte 0xFF cannot occur in UTF-8, so this path does not count as a library path although it
  // starts with the prefix.
  EXPECT_FALSE(is_std_path(fs::path(std::string("std:drums\xff"))));
  EXPECT_FALSE(std_import(fs::path(std::string("std:drums\xff"))).has_value());
}

class ReadSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("songloom_source_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates a file with exactly these bytes and returns its full path. Parent directories are made
  // first, so a name such as "a:/b" works.
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

TEST_F(ReadSource, LibraryNamesComeFromTheLibraryAndUnknownOnesFail) {
  auto drums = read_source("std:drums");
  ASSERT_TRUE(drums.has_value());
  EXPECT_EQ(*drums, *std_source("std:drums"));

  for (const char* name : {"std:Drums", "std:drum"}) {
    auto result = read_source(name);
    ASSERT_FALSE(result.has_value());
    auto read = std::get_if<ParseError::ImportRead>(&result.error().kind);
    // Stops the test if the error is of another kind, since the pointer is used on the next lines.
    ASSERT_NE(read, nullptr) << result.error().debug();
    EXPECT_EQ(read->path, fs::path(name));
    EXPECT_EQ(read->error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(result.error().message(), std::string("import '") + name +
                                            "': read error: unknown std import (enable the 'std-instruments' feature)");
  }
}

TEST_F(ReadSource, WebAddressesAreNeverFetchedEvenWhenSuchAFileExists) {
  // "<dir>/a://b" names the file <dir>/a:/b on this file system.
  write("a:/b", "# Sounds\n");
  const std::string existing = (dir_ / "a:").string() + "//b";
  // Proves that a plain file read would succeed here, so the failure below must come from the
  // "://" in the path.
  ASSERT_TRUE(fs::exists(existing));
  for (const std::string& address : {std::string("https://example.org/x.track"), existing}) {
    auto result = read_source(address);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (ParseError{ParseError::ImportDownload{address, "the 'online' feature is disabled"}}));
    EXPECT_EQ(result.error().message(), "import download '" + address + "': the 'online' feature is disabled");
  }
  // The address is shown as text even when it is not UTF-8.
  auto result = read_source(fs::path(std::string("http://h/\xff")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "import download 'http://h/\xEF\xBF\xBD': the 'online' feature is disabled");
}

TEST_F(ReadSource, OtherPathsAreFiles) {
  const fs::path plain = write("song.track", "# Songs\n## a\n");
  EXPECT_EQ(read_source(plain), "# Songs\n## a\n");
  // A library name behind a directory part is an ordinary file name.
  const fs::path library_named = write("std:drums", "mine\n");
  EXPECT_EQ(read_source(library_named), "mine\n");
  // So is a path that is not UTF-8.
  const fs::path not_utf8 = write("\xff.track", "odd\n");
  EXPECT_EQ(read_source(not_utf8), "odd\n");
  // An empty file is a success with empty text, not a failure.
  EXPECT_EQ(read_source(write("empty.track", "")), "");
}

TEST_F(ReadSource, FileFailuresCarryThePathAndTheSystemError) {
  struct Case {
    fs::path path;
    std::errc condition;
    std::string reason;
  };
  // The last file fails because 0xE9 opens a three-byte sequence in UTF-8, and the line feed after
  // it cannot continue one.
  const std::vector<Case> cases = {
      {dir_ / "missing.track", std::errc::no_such_file_or_directory, "No such file or directory"},
      {dir_, std::errc::is_a_directory, "Is a directory"},
      {write("latin1.track", "caf\xe9\n"), std::errc::illegal_byte_sequence, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto result = read_source(c.path);
    ASSERT_FALSE(result.has_value());
    auto read = std::get_if<ParseError::ImportRead>(&result.error().kind);
    ASSERT_NE(read, nullptr) << result.error().debug();
    EXPECT_EQ(read->path, c.path);
    EXPECT_EQ(read->error, c.condition);
    EXPECT_EQ(result.error().message(), "import '" + c.path.string() + "': read error: " + c.reason);
  }
}

TEST_F(ReadSource, TheDocumentReaderFormBoxesTheSameError) {
  // This function reports failures in the document reader's error type, while its successful text
  // is the same as the library's.
  auto text = songloom::track::read_source("std:chiptune");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, *std_source("std:chiptune"));

  auto result = songloom::track::read_source("ftp://host/a.track");
  ASSERT_FALSE(result.has_value());
  // Unwraps in two steps: first the reader's section error, then the import error stored inside
  // it. The message at the end shows that the wrapping adds no text of its own.
  auto section = result.error().get_if<quiredoc::ParseError::Section>();
  ASSERT_NE(section, nullptr);
  auto inner = section->error.as<ParseError>();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(*inner, (ParseError{ParseError::ImportDownload{"ftp://host/a.track", "the 'online' feature is disabled"}}));
  EXPECT_EQ(result.error().message(), "import download 'ftp://host/a.track': the 'online' feature is disabled");
}

}  // namespace
