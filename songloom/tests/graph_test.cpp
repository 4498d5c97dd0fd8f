/*
 * Tests the checks on lines that stand outside any block and the loader that answers imports from
 * memory. The preamble check and the kept-lines check return nothing on success and otherwise an
 * error whose text tells the user where the line belongs, so they run from tables of input and
 * expected message. The loader turns a path into a key and looks it up in the built-in library or
 * the given sources.
 */
#include "songloom/track/graph.hpp"
#include "songloom/track/format/source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using songloom::track::graph::check_kept_lines;
using songloom::track::graph::check_meta_directives;
using songloom::track::graph::SourceLoader;
using Lines = std::vector<std::string>;

// Turns a result into text so that a table row can use an empty message for "passes". It also
// expects the Section kind of error, without stopping, so the message is still compared.
std::string failure(const std::expected<void, quiredoc::ParseError>& result) {
  if (result) return "";
  EXPECT_NE(result.error().get_if<quiredoc::ParseError::Section>(), nullptr);
  return result.error().message();
}

TEST(MetaDirectives, OnlyImportLinesTheImportReaderTakesPass) {
  // Starts with the closing quote because each row puts its own line number and directive name in
  // front of it.
  const std::string outside =
      "' outside a song block does nothing: only '@import' is a document-level directive, a song header "
      "belongs in a '## <name>' block under '# Songs'";
  struct Case {
    Lines preamble;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"@import sounds.track", "", "plain words", "   "}, ""},
      {{"@import a.track as A refresh"}, ""},
      {{"", "@tempo 120"}, "line 2: '@tempo" + outside},
      {{"  @layer Bass"}, "line 1: '@layer" + outside},
      {{"@"}, "line 1: '@" + outside},
      {{"@import a.track", "@ tempo 90"}, "line 2: '@tempo" + outside},
      // Lines that read as "@import" but that the import reader drops.
      {{"@import\ta.track"},
       "line 1: '@import\ta.track' is not read as an import: an import line begins at the start of the line with "
       "'@import', one space and a path"},
      {{"@import a.track", "  @import b.track"},
       "line 2: '@import b.track' is not read as an import: an import line begins at the start of the line with "
       "'@import', one space and a path"},
      {{"@import"},
       "line 1: '@import' is not read as an import: an import line begins at the start of the line with "
       "'@import', one space and a path"},
      {{"@ import a.track"},
       "line 1: '@ import a.track' is not read as an import: an import line begins at the start of the line "
       "with '@import', one space and a path"},
  };
  for (const auto& c : cases) {
    // In the failing rows the last line is the offending one, which makes it a good label. The
    // guard is needed because back() on an empty vector is undefined.
    SCOPED_TRACE(c.preamble.empty() ? "" : c.preamble.back());
    EXPECT_EQ(failure(check_meta_directives(c.preamble)), c.message);
  }
}

TEST(KeptLines, LooseLinesFailWithAHint) {
  struct Case {
    std::string block;
    Lines lines;
    std::string message;
  };
  // The hint about the old one-line syntax needs all of these: the block is "Sounds", a colon is
  // present and exactly one word stands before it. Two words, an empty name or another block get
  // the general advice. The quoted line is trimmed, as " @bpm 120 " shows.
  const std::vector<Case> cases = {
      {"Songs", {"", "  "}, ""},
      {"Songs",
       {"", " @bpm 120 "},
       "'@bpm 120' sits before the first block of '# Songs', where nothing reads it: move it into a '## <name>' "
       "block under '# Songs'"},
      {"Sounds",
       {"kick: sine 1 decay 0.2"},
       "'kick: sine 1 decay 0.2' sits before the first block of '# Sounds', where nothing reads it: the pre-0.20 "
       "one-line sound syntax was replaced by a '## kick' block, one harmonic per line and every setting as its "
       "own '@' directive"},
      {"Sounds",
       {"two words: x"},
       "'two words: x' sits before the first block of '# Sounds', where nothing reads it: move it into a '## "
       "<name>' block under '# Sounds'"},
      {"Sounds",
       {":x"},
       "':x' sits before the first block of '# Sounds', where nothing reads it: move it into a '## <name>' block "
       "under '# Sounds'"},
      {"Layers",
       {"kick: sine 1"},
       "'kick: sine 1' sits before the first block of '# Layers', where nothing reads it: move it into a '## "
       "<name>' block under '# Layers'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(failure(check_kept_lines(c.block, c.lines)), c.message);
  }
}

TEST(SourceLoader, ServesLibraryNamesAndSourcesByFileNameOnly) {
  // Two entries are there to be passed over: "std:drums" collides with a library name, and "\xff"
  // is a key that is not valid UTF-8.
  const std::map<std::string, std::string, std::less<>> sources = {
      {"a.track", "A"}, {"std:drums", "mine"}, {"\xff", "odd"}};
  const SourceLoader loader(sources);

  auto library = loader("std:drums", false);
  ASSERT_TRUE(library.has_value());
  EXPECT_EQ(library->text, *songloom::track::format::std_source("std:drums")) << "the library wins over a source";
  EXPECT_EQ(library->key, "std:drums");

  // Only the last path component is looked up, and it is also the key, so these four spellings
  // lead to one and the same source.
  for (const char* path : {"a.track", "d/a.track", "/abs/d/a.track", "../a.track"}) {
    SCOPED_TRACE(path);
    auto served = loader(path, true);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->text, "A");
    EXPECT_EQ(served->key, "a.track");
    EXPECT_EQ(loader.key(path), "a.track");
  }
  // Web addresses are refused even when their last component names a source.
  for (const char* path : {"http://host/a.track", "https://host/d/a.track", "x://a.track"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(loader(path, false).has_value());
    // The address is not cut down to its file name, so it cannot share a key with the local source
    // "a.track".
    EXPECT_NE(loader.key(path), "a.track");
  }
  // A name in the library's form that the library lacks is simply not found.
  EXPECT_FALSE(loader("std:unknown", false).has_value());
  EXPECT_FALSE(loader("b.track", false).has_value());
  // A path ending in a slash has an empty last component, which matches no source.
  EXPECT_FALSE(loader("d/", false).has_value());
  // The map does hold this very key, so the lookup fails because of the encoding and not because
  // the entry is absent.
  EXPECT_FALSE(loader(fs::path(std::string("\xff")), false).has_value()) << "a name that is not UTF-8 finds nothing";
}

}  // namespace
