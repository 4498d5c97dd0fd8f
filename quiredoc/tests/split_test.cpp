/*
 * Runs whole texts through `split_document` and compares the result with a tree written out by
 * hand: the preamble lines, then blocks, each with its own lines and nested instances. The table
 * covers successful splits, and the tests after it cover CRLF input, header level jumps and
 * invalid UTF-8. The last test calls `trim_blank_edges` directly. The two small builder functions
 * keep the expected trees short enough to read beside their text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "quiredoc/split.hpp"

namespace {

using quiredoc::Block;
using quiredoc::Instance;
using quiredoc::ParseError;
using Lines = std::vector<std::string>;

struct SplitCase {
  std::string title;
  std::string text;
  Lines preamble;
  std::vector<Block> blocks;
};

// The parameters stand in another order than the members of `Block`, where the instances come
// before `first_line`. Here the instances and the subheader line come last with defaults, so a
// case without subheaders can stop after the line number. Keep the two orders in mind when adding
// a member.
Block block(std::string name, Lines lines, std::size_t first_line, std::vector<Instance> instances = {},
            std::optional<std::size_t> first_subheader_line = std::nullopt) {
  return Block{std::move(name), std::move(lines), std::move(instances), first_line, first_subheader_line};
}

// As with `block`, `first_line` is given before the children, although `Instance` stores it after
// them.
Instance instance(std::string name, Lines lines, std::size_t first_line, std::vector<Instance> nested = {}) {
  return Instance{std::move(name), std::move(lines), std::move(nested), first_line};
}

TEST(SplitDocument, Table) {
  const std::vector<SplitCase> cases = {
      {"empty text", "", {}, {}},
      {"no header at all", "a\n\n  b\n", {"a", "", "  b"}, {}},
      {"preamble is not trimmed", "\n@import x\n \n# A\n", {"", "@import x", " "}, {block("A", {}, 5)}},
      {"header on line 1, blanks, content, blank", "# A\n\n\nbody\n\n", {}, {block("A", {"body"}, 4)}},
      {"blank-only block points past its blanks",
       "# A\n\n \t\n# B\nb\n",
       {},
       {block("A", {}, 4), block("B", {"b"}, 5)}},
      {"inner blank lines stay", "# A\nx\n\ny\n", {}, {block("A", {"x", "", "y"}, 2)}},
      {"headers without a blank, tree of instances",
       "# A\nown\n## x\nx1\n### y\ny1\n## z\n# B\n",
       {},
       {block("A", {"own"}, 2, {instance("x", {"x1"}, 4, {instance("y", {"y1"}, 6)}), instance("z", {}, 8)}, 3),
        block("B", {}, 9)}},
      {"first subheader line is the first ## even with deeper ones after it",
       "# A\n\n## x\n### y\n## z\n",
       {},
       {block("A", {}, 3, {instance("x", {}, 4, {instance("y", {}, 5)}), instance("z", {}, 6)}, 3)}},
      {"deeper header after a shallower one reopens the right parent",
       "# A\n## x\n### y\n#### w\n### v\n",
       {},
       {block("A", {}, 2, {instance("x", {}, 3, {instance("y", {}, 4, {instance("w", {}, 5)}), instance("v", {}, 6)})},
              2)}},
      {"instance lines trimmed with first_line moved",
       "# A\n## x\n\n\n  a\n\n## y\n\n",
       {},
       {block("A", {}, 2, {instance("x", {"  a"}, 5), instance("y", {}, 9)}, 2)}},
      {"empty names", "#\n##\n#   \n", {}, {block("", {}, 2, {instance("", {}, 3)}, 2), block("", {}, 4)}},
      {"no blank after marks", "#Songs\n##intro\n", {}, {block("Songs", {}, 2, {instance("intro", {}, 3)}, 2)}},
      {"CRLF line ends",
       "# Songs\r\n\r\nx\r\n## a\r\ny\r\n",
       {},
       {block("Songs", {"x"}, 3, {instance("a", {"y"}, 5)}, 4)}},
      {"a lone CR inside a line stays", "# A\nx\ry\n", {}, {block("A", {"x\ry"}, 2)}},
      {"a CR at the end of a last line without LF stays", "# A\nx\r", {}, {block("A", {"x\r"}, 2)}},
      {"a CR before CR LF keeps the first", "# A\nx\r\r\n", {}, {block("A", {"x\r"}, 2)}},
      {"last line without LF", "# A\nx", {}, {block("A", {"x"}, 2)}},
      {"indented # is content", "# A\n  # not a header\n", {}, {block("A", {"  # not a header"}, 2)}},
      {"Unicode white space lines are blank", "# A\n\u00a0\u3000\nx\n\u2028\n", {}, {block("A", {"x"}, 3)}},
      {"a byte-order mark does not hide the first header", "\xEF\xBB\xBF# A\nx\n", {}, {block("A", {"x"}, 2)}},
      {"only one byte-order mark is dropped", "\xEF\xBB\xBF\xEF\xBB\xBF# A\n", {"\xEF\xBB\xBF# A"}, {}},
      {"duplicate block names both kept", "# A\n# A\n", {}, {block("A", {}, 2), block("A", {}, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto split = quiredoc::split_document(c.text);
    // Stops the test here on failure, because the checks below dereference `split`.
    ASSERT_TRUE(split.has_value()) << split.error().message();
    EXPECT_EQ(split->preamble, c.preamble);
    EXPECT_EQ(split->blocks, c.blocks);
  }
}

TEST(SplitDocument, CrLfGivesTheSameTreeAsLf) {
  const std::string lf = "pre\n# A\n\nx\n## i\n\n y \n### j\nz\n\n# B\n";
  std::string crlf;
  // Only line feeds are widened, so both texts have the same number of lines and every expected
  // line number stays equal.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto a = quiredoc::split_document(lf);
  auto b = quiredoc::split_document(crlf);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->preamble, b->preamble);
  EXPECT_EQ(a->blocks, b->blocks);
}

TEST(SplitDocument, LevelJumpsFailWithoutLineNumber) {
  // Nothing is open before "## x", and a preamble line does not change that. The last two texts
  // each skip one level below an open header: "### y" directly under "# A", and "####" under "##".
  for (std::string text : {"## x\n", "pre\n### y\n", "# A\n### y\n", "# A\n## x\n#### w\n"}) {
    SCOPED_TRACE(text);
    auto split = quiredoc::split_document(text);
    ASSERT_FALSE(split.has_value());
    EXPECT_NE(split.error().get_if<ParseError::SubheaderWithoutHeader>(), nullptr);
    EXPECT_EQ(split.error().message(), "subheader without an enclosing header");
  }
}

TEST(SplitDocument, InvalidUtf8IsAnErrorNamingTheLine) {
  // The number is the line holding the bad bytes, counted from the start of the whole text: in the
  // first case `\xff` stands on the third line, hence 3. Header lines are checked like content,
  // and so is a last line without a line feed.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"# A\nok\n\xff\n", 3},
      {"\xC3\n", 1},                      // truncated sequence
      {"# A\n\xED\xA0\x80\n", 2},         // surrogate
      {"# A\n\xC0\xAF\n", 2},             // overlong
      {"# \xE2\x82\n", 1},                // in a header name
      {"# A\nx\n\n\xF5\x80\x80\x80", 4},  // beyond U+10FFFF, last line
  };
  for (const auto& [text, line] : cases) {
    auto split = quiredoc::split_document(text);
    ASSERT_FALSE(split.has_value()) << line;
    // `get_if` gives null for any other kind of error, so the pointer is checked before `line` and
    // `source` are read through it.
    auto at = split.error().get_if<ParseError::SectionAt>();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->line, line);
    EXPECT_NE(at->source.as<quiredoc::InvalidUtf8>(), nullptr);
    EXPECT_EQ(split.error().message(), "line " + std::to_string(line) + ": text is not valid UTF-8");
  }
}

TEST(TrimBlankEdges, TrimsNestedInstancesDepthFirst) {
  // One leading blank is dropped from the root, moving `first_line` from 10 to 11, while the
  // trailing tab line goes without moving it. The nested instance loses all three of its lines and
  // ends at 20 + 3 = 23.
  Instance root = instance("x", {" ", "a", "", "b", "\t"}, 10, {instance("y", {"", "", ""}, 20)});
  quiredoc::trim_blank_edges(root);
  EXPECT_EQ(root.lines, (Lines{"a", "", "b"}));
  EXPECT_EQ(root.first_line, 11u);
  EXPECT_TRUE(root.nested[0].lines.empty());
  EXPECT_EQ(root.nested[0].first_line, 23u);
}

}  // namespace
