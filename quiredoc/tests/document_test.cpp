/*
 * Runs whole documents through ToyDocument::parse_with and checks where the text ends up: preamble
 * lines, the meta record, the claimed sections or the list of unknown sections. Failures are
 * mostly compared as messages through the parse_error helper, while a few tests open the
 * ParseError to see which alternative it holds and what it names as its cause. Positions are
 * document lines counted from 1, so the inputs are laid out to make the expected number countable.
 * The Meta tests also call from_block directly, and the last test builds ParseError values by hand
 * to pin down the line arithmetic the others rely on.
 */
#include <gtest/gtest.h>

#include "toy_sections.hpp"

namespace {

using quiredoc::Meta;
using quiredoc::MetaError;
using quiredoc::ParseError;
using quiredoc::UnknownSection;
using toy::ToyDocument;
using Lines = std::vector<std::string>;

// Folds both outcomes into one string: success gives the marker "<parsed>", failure gives the
// error message. One EXPECT_EQ can then check either result, and an unexpected success shows up as
// readable text.
std::string parse_error(std::string_view text, bool strict = false) {
  auto document = ToyDocument::parse_with(text, strict);
  if (document) return "<parsed>";
  return document.error().message();
}

TEST(Document, ClaimsKnownBlocksAndKeepsTheRestInOrder) {
  const std::string text =
      "@import lib.track\n"
      "free text\n"
      "# Notes\n"
      "kept\n"
      "## sub\n"
      "deep\n"
      "# Pieces\n"
      "own\n"
      "## kick\n"
      "a\n"
      "# Imports\n"
      "lib2.track as L\n"
      "# Shapes\n"
      "## groove\n"
      "uses kick\n"
      "# Pieces\n"
      "## kick\n"
      "b\n"
      "# Later\n";
  // Lenient mode is needed here, because "free text" before the first header is a stray line that
  // strict mode refuses.
  auto document = ToyDocument::parse_with(text, false);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  EXPECT_EQ(document->preamble, (Lines{"@import lib.track", "free text"}));
  EXPECT_EQ(document->meta, Meta{});
  // The two "# Pieces" blocks feed one list and both "kick" items survive. The lookup by name
  // returns the earlier one, so the words below are "a" and not "b".
  ASSERT_EQ(document->sections.pieces.items.size(), 2u);
  EXPECT_EQ(document->sections.pieces.lines, Lines{"own"});
  EXPECT_EQ(document->sections.pieces.get("kick")->words, Lines{"a"});
  EXPECT_EQ(document->sections.shapes.get("groove")->uses, Lines{"kick"});
  const std::vector<UnknownSection> unknown = {
      {"Notes", {"kept"}, {{"sub", {"deep"}, {}, 6}}},
      {"Imports", {"lib2.track as L"}, {}},
      {"Later", {}, {}},
  };
  EXPECT_EQ(document->unknown, unknown);
}

TEST(Document, StrictModeRefusesStrayPreambleLines) {
  const std::string text = "@import a.track\n\n  stray words  \n# Pieces\n";
  EXPECT_EQ(parse_error(text, false), "<parsed>");
  // The message quotes the stray line without its surrounding spaces.
  EXPECT_EQ(parse_error(text, true), "line outside any section: stray words");
  auto strict = ToyDocument::parse_with(text, true);
  ASSERT_FALSE(strict);
  ASSERT_NE(strict.error().get_if<ParseError::StrayLine>(), nullptr);
  EXPECT_EQ(strict.error().get_if<ParseError::StrayLine>()->line, "stray words");

  // A line of blanks and a line starting with '@' both pass strict mode, even though "anything" is
  // no directive used elsewhere in these tests.
  EXPECT_EQ(parse_error("@import a.track\n \t\n@anything goes\n# A\n", true), "<parsed>");
  // Leading spaces before '@' are tolerated, and U+3000, the ideographic space, counts as blank.
  EXPECT_TRUE(quiredoc::reject_stray_meta(Lines{"", "  @x", "\u3000"}));
}

TEST(Document, ItemErrorOnTheThirdLineOfAnInstanceAtLine20IsLine23) {
  std::string text;
  for (int i = 1; i <= 18; ++i) text += "filler\n";
  text += "# Pieces\n";   // line 19
  text += "## broken\n";  // line 20
  text += "a\nb\n!\n";    // lines 21 to 23
  EXPECT_EQ(parse_error(text), "line 23: bad piece word '!'");

  auto document = ToyDocument::parse_with(text, false);
  ASSERT_FALSE(document);
  auto at = document.error().get_if<ParseError::SectionAt>();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->line, 23u);
  ASSERT_NE(at->source.as<toy::ToyError>(), nullptr);
  // Compares addresses: source() must hand out the very error object stored in the SectionAt, not
  // an equal copy.
  EXPECT_EQ(document.error().source(), &at->source.get());
}

TEST(Document, TheFirstErrorInDocumentOrderWins) {
  // Each of the first two inputs holds the same two faults, in opposite order. The meta message
  // has no line prefix because meta errors carry no position.
  EXPECT_EQ(parse_error("# Pieces\n## a\n!\n# Meta\nbogus\n"), "line 3: bad piece word '!'");
  EXPECT_EQ(parse_error("# Meta\nbogus\n# Pieces\n## a\n!\n"), "expected a '@directive value' line, got 'bogus'");
  EXPECT_EQ(parse_error("# Imports\nx y\n# Pieces\n## a\n!!\n"), "line 2: unknown token 'y' in import line 'x y'");
  // The toy kind reports "!!" without a position, in contrast to "!", so no line number can be
  // added.
  EXPECT_EQ(parse_error("# Pieces\n## a\n!!\n"), "piece gave up");
  EXPECT_EQ(parse_error("# Imports\n\n## Extra\n"),
            "line 3: '# Imports' takes no '## Extra' block, only 'path [as Alias] [refresh]' lines");
  EXPECT_EQ(parse_error("# Imports\n\n\nok.track\nbad.track as\n"),
            "line 5: 'as' needs an alias after it in import line 'bad.track as'");
  EXPECT_EQ(parse_error("pre\n## x\n"), "subheader without an enclosing header");
}

TEST(Meta, ReadsDirectivesBareLinesAndSubsections) {
  const std::string text =
      "# Meta\n"
      "@title  Night  Drive \n"
      "author Ana Lopez\n"
      "\n"
      "@author Bea\n"
      "## Description\n"
      "\n"
      "  first line\n"
      "\n"
      "second\n"
      "## Tags\n"
      "   padded   \n"
      "\n"
      "two words\n"
      "### ignored\n"
      "whatever\n";
  auto document = ToyDocument::parse_with(text, false);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  // The value is trimmed at its ends but the double space inside it stays.
  EXPECT_EQ(document->meta.title, "Night  Drive");
  // The bare "author" form and the '@' form fill the same field, and the later line wins.
  EXPECT_EQ(document->meta.author, "Bea");
  // The blank line before the text is dropped, while the indent of the first text line and the
  // blank line between the two are kept.
  EXPECT_EQ(document->meta.description, "  first line\n\nsecond");
  // Each non-blank line is one trimmed tag, so "two words" stays whole. The "### ignored" part
  // adds no tag and raises no error.
  EXPECT_EQ(document->meta.tags, (Lines{"padded", "two words"}));
  EXPECT_TRUE(document->unknown.empty());
}

TEST(Meta, ALaterMetaBlockReplacesTheWholeRecord) {
  auto document = ToyDocument::parse_with("# Meta\n@title T\n## Tags\na\n# Meta\n@author B\n", false);
  ASSERT_TRUE(document.has_value());
  // The title and tags of the first block are gone, since the second block starts from an empty
  // record instead of filling in the first.
  EXPECT_EQ(document->meta, (Meta{std::nullopt, "B", std::nullopt, {}}));

  // Later subsections of one block replace earlier ones.
  document =
      ToyDocument::parse_with("# Meta\n## Tags\na\nb\n## Tags\nc\n## Description\nx\n## Description\ny\n", false);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->meta.tags, Lines{"c"});
  EXPECT_EQ(document->meta.description, "y");
}

TEST(Meta, EveryErrorMessage) {
  struct Case {
    Lines lines;
    std::vector<quiredoc::Instance> instances;
    MetaError::Kind kind;
    std::string message;
  };
  // The rows fix the order of the checks. A missing value is reported before an unknown name, so
  // "@colour" gives EmptyValue and "@colour red" gives UnknownDirective. Names are case-sensitive,
  // and an unknown bare word is NotADirective. Quoted lines are trimmed at the ends but keep their
  // inner spacing.
  const std::vector<Case> cases = {
      {{"@title"}, {}, MetaError::Kind::EmptyValue, "meta '@title' needs a value"},
      {{"@title   "}, {}, MetaError::Kind::EmptyValue, "meta '@title' needs a value"},
      {{"@colour"}, {}, MetaError::Kind::EmptyValue, "meta '@colour' needs a value"},  // value checked first
      {{"title"}, {}, MetaError::Kind::EmptyBareValue, "meta 'title' needs a value"},
      {{"author \t"}, {}, MetaError::Kind::EmptyBareValue, "meta 'author' needs a value"},
      {{"@colour red"}, {}, MetaError::Kind::UnknownDirective, "unknown meta directive '@colour'"},
      {{"@ red"}, {}, MetaError::Kind::UnknownDirective, "unknown meta directive '@'"},
      {{"@Title X"}, {}, MetaError::Kind::UnknownDirective, "unknown meta directive '@Title'"},
      {{"  colour   red  "},
       {},
       MetaError::Kind::NotADirective,
       "expected a '@directive value' line, got 'colour   red'"},
      {{"Title X"}, {}, MetaError::Kind::NotADirective, "expected a '@directive value' line, got 'Title X'"},
      {{}, {{"Notes", {}, {}, 4}}, MetaError::Kind::UnknownSubsection, "unknown meta subsection '## Notes'"},
      {{}, {{"tags", {}, {}, 4}}, MetaError::Kind::UnknownSubsection, "unknown meta subsection '## tags'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto meta = Meta::from_block(c.lines, c.instances);
    ASSERT_FALSE(meta.has_value());
    auto section = meta.error().get_if<ParseError::Section>();
    ASSERT_NE(section, nullptr) << "meta errors carry no line";
    // Recovers the concrete MetaError from the section error, so the kind can be checked apart
    // from the wording.
    auto inner = section->error.as<MetaError>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->kind, c.kind);
    EXPECT_EQ(meta.error().message(), c.message);
  }
}

TEST(Document, InvalidUtf8AndByteOrderMark) {
  auto document = ToyDocument::parse_with("\xEF\xBB\xBF# Meta\n@title T\n", false);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->meta.title, "T");
  // The byte order mark must go before headers are recognised. Otherwise "# Meta" would not start
  // its line and would fall into the preamble.
  EXPECT_TRUE(document->preamble.empty());

  EXPECT_EQ(parse_error("# Pieces\n## a\nok\n\xC3\x28\n"), "line 4: text is not valid UTF-8");
}

TEST(ParseError, ShiftedMovesOnlyPositionedErrors) {
  ParseError at = ParseError::SectionAt{3, toy::ToyError{"x"}};
  // The argument is the document line of the first body line, so the sum is 21 + 3 - 1 = 23.
  // Passing 1 therefore changes nothing.
  EXPECT_EQ(at.shifted(21).message(), "line 23: x");
  EXPECT_EQ(at.shifted(1).message(), "line 3: x");
  ParseError section = ParseError::Section{toy::ToyError{"x"}};
  EXPECT_EQ(section.shifted(21).message(), "x");
  ParseError stray = ParseError::StrayLine{"s"};
  EXPECT_EQ(stray.shifted(21).message(), "line outside any section: s");

  // The optional line decides whether the message gets a "line N:" prefix.
  EXPECT_EQ(ParseError::from_section_maybe_at(7, toy::ToyError{"y"}).message(), "line 7: y");
  EXPECT_EQ(ParseError::from_section_maybe_at(std::nullopt, toy::ToyError{"y"}).message(), "y");

  // A Section error shows its inner error's own cause as its source.
  ParseError nested = ParseError::Section{ParseError(ParseError::SectionAt{2, toy::ToyError{"inner"}})};
  ASSERT_NE(nested.source(), nullptr);
  // The cause is the innermost ToyError, not the ParseError wrapped around it, while the message
  // still shows the line of the wrapped error.
  EXPECT_EQ(nested.source()->message(), "inner");
  EXPECT_EQ(nested.message(), "line 2: inner");
}

}  // namespace
