/*
 * Checks the two ways import lines are read and how their results are combined. Lines in the
 * preamble go through a lenient reader that skips what it cannot use, while lines of an "#
 * Imports" block go through a strict one that reports the first fault with its document line. The
 * strict side is tested in layers: a single line, a list of lines, then the check that also
 * refuses subheaders. The last test joins both sources in the order that import resolution depends
 * on.
 */
#include <gtest/gtest.h>

#include "quiredoc/imports.hpp"
#include "quiredoc/meta.hpp"

namespace {

using quiredoc::Import;
using quiredoc::ImportsError;
using quiredoc::ParseError;
using Lines = std::vector<std::string>;

TEST(PreambleImports, AreReadLeniently) {
  // Twelve lines yield six imports. Dropped are the indented line, the one with a tab after
  // "@import", "@importx", the two without a path and the other directive. In the last line U+3000
  // and U+00A0 separate words just as plain spaces do.
  const Lines preamble = {
      "@import a.track",
      "@import b.track as",            // a trailing "as" clears the alias
      "@import c.track as X as Y",     // the last alias wins
      "@import d.track loud refresh",  // unknown words are ignored
      "@import e.track as X as",
      " @import indented.track",
      "@import\ttab.track",
      "@importx.track",
      "@import ",
      "@import   \t ",
      "@title not an import",
      "@import  spaced.track\u3000as\u00a0Z",
  };
  // The fields are path, alias and refresh flag. For e.track the trailing "as" wipes out the X
  // that was set before it.
  const std::vector<Import> expected = {
      {"a.track", std::nullopt, false}, {"b.track", std::nullopt, false}, {"c.track", "Y", false},
      {"d.track", std::nullopt, true},  {"e.track", std::nullopt, false}, {"spaced.track", "Z", false},
  };
  EXPECT_EQ(quiredoc::parse_imports(preamble), expected);
}

TEST(ImportsBlockLines, AreReadStrictly) {
  // A blank line is good input that yields no import, so an empty error together with an empty
  // import is a valid row. For failing rows the import field is not looked at.
  struct Case {
    std::string line;
    std::optional<Import> import;
    std::string error;  // empty when the line is good
  };
  // The word after "as" is taken as the alias before it can be read as a keyword, which is why "as
  // as" is good and "as refresh" does not set the flag. Keywords are case-sensitive, so "AS" is an
  // unknown token.
  const std::vector<Case> cases = {
      {"", std::nullopt, ""},
      {" \t ", std::nullopt, ""},
      {"  lib.track  ", Import{"lib.track", std::nullopt, false}, ""},
      {"lib.track as Kit refresh", Import{"lib.track", "Kit", true}, ""},
      {"lib.track refresh as refresh", Import{"lib.track", "refresh", true}, ""},  // the alias is whatever follows
      {"lib.track as as", Import{"lib.track", "as", false}, ""},
      {" lib.track as ", std::nullopt, "'as' needs an alias after it in import line 'lib.track as'"},
      {"lib.track as A as B", std::nullopt, "'as' given twice in import line 'lib.track as A as B'"},
      {"lib.track refresh refresh", std::nullopt, "'refresh' given twice in import line 'lib.track refresh refresh'"},
      {"lib.track loud", std::nullopt, "unknown token 'loud' in import line 'lib.track loud'"},
      {"lib.track AS x", std::nullopt, "unknown token 'AS' in import line 'lib.track AS x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto result = quiredoc::parse_section_line(c.line);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      // Compares the whole optional, so a blank line must succeed and hold no import.
      EXPECT_EQ(*result, c.import);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
}

TEST(ImportsBlock, ErrorsCarryDocumentLineNumbers) {
  const Lines lines = {"a.track", "", "b.track as", "c.track"};
  // The 7 is the document line of the first entry. The fault is the third entry, so it is reported
  // at 7 + 2 = 9, with the blank line counted.
  auto result = quiredoc::parse_imports_section(lines, 7);
  ASSERT_FALSE(result.has_value());
  auto at = result.error().get_if<ParseError::SectionAt>();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->line, 9u);
  auto inner = at->source.as<ImportsError>();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->kind, ImportsError::Kind::MissingAlias);
  EXPECT_EQ(result.error().message(), "line 9: 'as' needs an alias after it in import line 'b.track as'");

  auto good = quiredoc::parse_imports_section(Lines{"a.track", "", "b.track as B"}, 7);
  ASSERT_TRUE(good.has_value());
  // The blank line adds no import, so three lines give two.
  EXPECT_EQ(good->size(), 2u);
}

TEST(ImportsBlock, CheckRefusesSubheadersAtTheirLine) {
  std::vector<quiredoc::Instance> instances = {{"Extra", {}, {}, 13}, {"More", {}, {}, 15}};
  // The 10 is the first body line and the 12 the line of the first subheader. The error uses that
  // 12, not the 13 stored in the instance, which is where the body of "Extra" begins.
  auto result = quiredoc::check_imports_section(Lines{"a.track"}, 10, 12, instances);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "line 12: '# Imports' takes no '## Extra' block, only 'path [as Alias] [refresh]' lines");

  auto unpositioned = quiredoc::check_imports_section(Lines{}, 10, std::nullopt, instances);
  ASSERT_FALSE(unpositioned.has_value());
  // Without a subheader line the same refusal falls back to the alternative that has no position.
  EXPECT_NE(unpositioned.error().get_if<ParseError::Section>(), nullptr);

  EXPECT_TRUE(quiredoc::check_imports_section(Lines{"a.track as A", "b.track refresh"}, 10, std::nullopt, {}));
  // With no subheaders present, the body lines still go through the strict reader.
  EXPECT_FALSE(quiredoc::check_imports_section(Lines{"a.track what"}, 10, std::nullopt, {}));
}

TEST(ImportsOf, PreambleFirstThenEveryImportsBlockInOrder) {
  const Lines preamble = {"@import p.track", "plain text"};
  const std::vector<quiredoc::UnknownSection> unknown = {
      {"Imports", {"i1.track as A"}, {}},
      {"Other", {"o.track"}, {}},
      {"imports", {"lower.track"}, {}},
      {"Imports", {"i2.track", "bad line here"}, {}},
  };
  // Only the exact name "Imports" counts, so the "imports" and "Other" sections add nothing. The
  // unreadable second line of the last block is skipped while its good neighbour is kept.
  const std::vector<Import> expected = {
      {"p.track", std::nullopt, false}, {"i1.track", "A", false}, {"i2.track", std::nullopt, false}};
  EXPECT_EQ(quiredoc::imports_of(preamble, unknown), expected);
}

}  // namespace
