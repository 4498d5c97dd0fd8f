/*
 * Checks the text that the document parts write, and that this text parses back to the same
 * values. The first tests compare exact output for hand-built values, above all where blank lines
 * fall between headers, own lines and items. The later ones go through `ToyDocument`: parse,
 * write, parse again and compare the two documents, since the writer tidies blank lines and need
 * not reproduce its input.
 */
#include <gtest/gtest.h>

#include "toy_sections.hpp"

namespace {

using quiredoc::Instance;
using quiredoc::Meta;
using quiredoc::UnknownSection;
using toy::ToyDocument;
using Lines = std::vector<std::string>;

// At most one line feed is added, and none to an empty text or one that already ends in two. So
// "x\n" gains a blank line, while "x" only has its line ended. Surplus feeds are not removed.
TEST(Separate, LeavesExactlyOneBlankLineAndNothingAtTheStart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"x", "x\n"},       {"\n", "\n\n"},  // one character always gets a line feed
      {"x\n", "x\n\n"}, {"x\n\n", "x\n\n"}, {"x\n\n\n", "x\n\n\n"}, {"xy", "xy\n"},
  };
  // Taken by value, because `separate` changes its argument and the table is const.
  for (auto [out, expected] : cases) {
    quiredoc::separate(out);
    EXPECT_EQ(out, expected);
  }
}

TEST(Writer, EmptyPiecesWriteNothing) {
  std::string out;
  Meta{}.serialize(out);
  quiredoc::SectionList<toy::Piece>{}.serialize(out);
  toy::ToySections{}.serialize(out);
  EXPECT_EQ(out, "");
}

TEST(Writer, ListsUnknownBlocksAndInstances) {
  quiredoc::SectionList<toy::Piece> pieces{{}, {{"kick", toy::Piece{{"a", "b"}}, {}}, {"tom", toy::Piece{}, {}}}};
  std::string out;
  pieces.serialize(out);
  // An item without words is written as its header alone, and no blank line follows the last item.
  EXPECT_EQ(out, "# Pieces\n\n## kick\na\nb\n\n## tom\n");

  pieces.lines = {"own"};
  // The earlier text already ends in a blank line, so the block adds no second one before its
  // header.
  out = "earlier\n\n";
  pieces.serialize(out);
  EXPECT_EQ(out, "earlier\n\n# Pieces\n\nown\n\n## kick\na\nb\n\n## tom\n");

  // The number of marks follows from the nesting: "x" gets "##" and its child "y" gets "###".
  UnknownSection unknown{
      "Notes", {}, {Instance{"x", {"1"}, {Instance{"y", {"2"}, {}, 0}}, 0}, Instance{"z", {}, {}, 0}}};
  out.clear();
  unknown.serialize(out);
  EXPECT_EQ(out, "# Notes\n\n## x\n1\n\n### y\n2\n\n## z\n");

  unknown.lines = {"kept", "", "too"};
  unknown.instances.clear();
  // With no line feed at the end of "x", separating only ends that line, so the header follows
  // without a blank line. The blank among the block's own lines is kept.
  out = "x";
  unknown.serialize(out);
  EXPECT_EQ(out, "x\n# Notes\n\nkept\n\ntoo\n");
}

TEST(Writer, MetaRecord) {
  Meta meta{"Night Drive", "Ana", "first\nsecond", {"fast", "two words"}};
  std::string out;
  meta.serialize(out);
  EXPECT_EQ(out,
            "# Meta\n\n@title Night Drive\n@author Ana\n\n## Description\n\nfirst\nsecond\n\n## "
            "Tags\n\nfast\ntwo words\n");

  out.clear();
  // The description's own line feed is kept and one more is written after it, so the output ends
  // in a blank line. "first\nsecond" above, without a feed of its own, gets just the one.
  Meta{std::nullopt, std::nullopt, "ends with a feed\n", {}}.serialize(out);
  EXPECT_EQ(out, "# Meta\n\n## Description\n\nends with a feed\n\n");

  out.clear();
  Meta{std::nullopt, std::nullopt, std::nullopt, {"t"}}.serialize(out);
  EXPECT_EQ(out, "# Meta\n\n## Tags\n\nt\n");
}

TEST(Writer, TagsThatLookLikeHeadersReadBack) {
  // An indented "#" line is content, and tags are read trimmed: such tags exist after parsing.
  auto document = ToyDocument::parse_with("# Meta\n## Tags\n  #1 hit\nplain\n# Pieces\n", false);
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ(document->meta.tags, (Lines{"#1 hit", "plain"}));
  std::string out;
  document->meta.serialize(out);
  // The tag is stored trimmed, so the writer puts one blank before it, whatever indentation it
  // had. Without that blank, "#1 hit" would open a new block called "1 hit" and the tag would be
  // lost from the list.
  EXPECT_EQ(out, "# Meta\n\n## Tags\n\n #1 hit\nplain\n");
  auto again = ToyDocument::parse_with(out, false);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(again->meta, document->meta);
  EXPECT_TRUE(again->unknown.empty());
}

// Uses `EXPECT_TRUE` since the `ASSERT` macros return without a value and cannot stand in a
// function that returns one. A failed parse is recorded, and the caller carries on with an empty
// document.
ToyDocument parse(std::string_view text) {
  auto document = ToyDocument::parse_with(text, false);
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return document ? std::move(*document) : ToyDocument{};
}

// Unknown blocks are written after the known sections, even if they stood before them in the text.
std::string write(const ToyDocument& document) {
  std::string out;
  for (const auto& line : document.preamble) out.append(line).append("\n");
  document.meta.serialize(out);
  document.sections.serialize(out);
  for (const auto& block : document.unknown) block.serialize(out);
  return out;
}

TEST(Writer, ParsedDocumentsReadBackToTheSameValues) {
  const std::vector<std::string> texts = {
      "# Meta\n@title T\nauthor  A  B \n## Description\n\n  indented\n\nlast\n\n## Tags\n x \n\ny z\n",
      "# Meta\n## Description\n",
      "# Meta\n## Description\nends\n\n\n",
      "# Pieces\n\nown line\n\n## kick\na\n\nb\n## \n## kick\nc\n"
      "# Shapes\n## groove\nuses kick\n",
      "# Notes\n\n  indented # text\n## a\n### b\n#### c\nc1\n### d\n## e\n# Imports\nx.track as X "
      "refresh\n\n"
      "#\n##\n",
      "# Pieces\nonly own lines\n# Shapes\n",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    ToyDocument first = parse(text);
    // The comparison is between the two parsed documents, not with `text`, which may hold extra
    // blank lines.
    ToyDocument second = parse(write(first));
    EXPECT_EQ(second.meta, first.meta);
    EXPECT_EQ(second.sections, first.sections);
    // Line numbers of unknown instances are not part of their value on writing.
    ASSERT_EQ(second.unknown.size(), first.unknown.size());
    for (std::size_t i = 0; i < first.unknown.size(); ++i) {
      EXPECT_EQ(second.unknown[i].name, first.unknown[i].name);
      EXPECT_EQ(second.unknown[i].lines, first.unknown[i].lines);
      std::string a, b;
      first.unknown[i].serialize(a);
      second.unknown[i].serialize(b);
      EXPECT_EQ(a, b);
    }
    // Writing must also settle: a second round gives the same text as the first.
    EXPECT_EQ(write(second), write(first));
  }
}

}  // namespace
