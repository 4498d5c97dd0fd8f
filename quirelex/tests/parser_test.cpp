/*
 * Tests header recognition on two levels: `parse_header`, which only describes a change, and
 * `Parser::line`, which carries it out. Most cases first open a path by feeding header lines to a
 * fresh parser, then look at one further line and at the depth left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "quirelex/parser.hpp"

namespace {

using quirelex::Content;
using quirelex::Header;
using quirelex::LevelJump;
using quirelex::LineKind;
using quirelex::Parser;

// Takes whole header lines such as "## x", not bare names, in an order the parser accepts; each is
// expected to succeed, or the case would start from the wrong path.
Parser parser_at(std::vector<std::string> headers) {
  Parser parser;
  for (const auto& header : headers) EXPECT_TRUE(parser.line(header).has_value()) << header;
  return parser;
}

TEST(ParseHeader, NamesPopCountsAndNonHeaders) {
  struct Case {
    std::vector<std::string> open;
    std::string line;
    bool header;
    std::string name;
    std::size_t pop;
  };
  // `pop` counts the names closed before the new one opens. A header one level deeper than the
  // path closes none, one at the level of the deepest open header closes one, and "# B" under
  // three open headers closes all three.
  const std::vector<Case> cases = {
      {{}, "# Songs", true, "Songs", 0},
      {{}, "#Songs", true, "Songs", 0},                 // no blank needed after the marks
      {{}, "#", true, "", 0},                           // empty names pass
      {{}, "#  two  words \t", true, "two  words", 0},  // inner blanks kept, edges trimmed
      {{}, "#\u3000wide\u00a0", true, "wide", 0},       // Unicode white space trimmed
      {{"# A"}, "## x", true, "x", 0},
      {{"# A", "## x", "### y"}, "## z", true, "z", 2},  // closes y and x
      {{"# A", "## x", "### y"}, "# B", true, "B", 3},
      {{"# A", "## x"}, "##   ", true, "", 1},
      {{}, " # indented", false, "", 0},
      {{}, "\t#tab", false, "", 0},
      {{}, "text # not a header", false, "", 0},
      {{}, "", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Parser parser = parser_at(c.open);
    auto header = quirelex::parse_header(parser, c.line);
    // The outer optional tells whether the line is a header at all; the expected inside it tells
    // whether its level is allowed.
    ASSERT_EQ(header.has_value(), c.header);
    if (!c.header) continue;
    ASSERT_TRUE(header->has_value());
    EXPECT_EQ(header->value().name, c.name);
    EXPECT_EQ(header->value().pop, c.pop);
    EXPECT_EQ(parser.depth(), c.open.size()) << "parse_header must leave the parser alone";
  }
}

TEST(ParseHeader, HeadersMoreThanOneLevelDeeperAreLevelJumps) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "## x"},
      {{}, "###"},
      {{"# A"}, "### y"},
      {{"# A", "## x"}, "#### deep"},
  };
  for (const auto& [open, line] : cases) {
    SCOPED_TRACE(line);
    Parser parser = parser_at(open);
    auto header = quirelex::parse_header(parser, line);
    // A jump still counts as a header, so the optional is filled and the error sits inside it. The
    // path keeps its depth even after `line` has refused the same text.
    ASSERT_TRUE(header.has_value());
    EXPECT_FALSE(header->has_value());
    EXPECT_EQ(parser.line(line), std::unexpected(LevelJump{}));
    EXPECT_EQ(parser.depth(), open.size());
  }
}

TEST(Parser, KeepsThePathOfOpenHeaders) {
  Parser parser;
  EXPECT_EQ(parser.line("preamble"), LineKind(Content{"preamble"}));
  EXPECT_EQ(parser.line("# A"), LineKind(Header{0}));
  EXPECT_EQ(parser.line("## x"), LineKind(Header{1}));
  EXPECT_EQ(parser.line("### y"), LineKind(Header{2}));
  EXPECT_EQ(parser.path(), (std::vector<std::string>{"A", "x", "y"}));
  EXPECT_EQ(parser.line("  body  "), LineKind(Content{"  body  "}));
  // Closes "y" and "x", leaving "A", and then opens "z" at depth index 1.
  EXPECT_EQ(parser.line("## z"), LineKind(Header{1}));
  EXPECT_EQ(parser.path(), (std::vector<std::string>{"A", "z"}));
  EXPECT_EQ(parser.line("#B"), LineKind(Header{0}));
  EXPECT_EQ(parser.path(), (std::vector<std::string>{"B"}));
}

TEST(PathChanges, ApplyStopsPoppingAtAnEmptyPath) {
  std::vector<std::string> path{"A"};
  // `parse_header` does not produce such a change, as its count is at most the number of open
  // names. Built by hand, it asks for five names to be dropped where one is open; the loop stops
  // at the empty path and "B" lands at index 0.
  quirelex::PathChanges change{"B", path, 5};
  EXPECT_EQ(change.apply(), 0u);
  EXPECT_EQ(path, std::vector<std::string>{"B"});
}

}  // namespace
