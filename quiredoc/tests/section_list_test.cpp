/*
 * Tests the list that holds the items of one section kind, and the toy set that combines several
 * such lists. The order follows an import's life: blocks are parsed into items, origins are set,
 * colliding names are renamed, and the lists are merged with the importer's items winning.
 * Renaming has to come before merging, because a merge drops incoming items whose names are taken.
 * The toy kinds Piece and Shape supply the parse rules and errors, and Probe counts calls where
 * results alone would not show what happened.
 */
#include <gtest/gtest.h>

#include "toy_sections.hpp"

namespace {

using quiredoc::Instance;
using quiredoc::Named;
using quiredoc::ParseError;
using quiredoc::SectionList;
using toy::Piece;
using toy::Shape;
using toy::ToySections;
using Lines = std::vector<std::string>;

// The origin is left unset unless given, which is the state of an item written in the document
// itself.
Named<Piece> piece(std::string name, Lines words, std::optional<std::filesystem::path> origin = std::nullopt) {
  return Named<Piece>{std::move(name), Piece{std::move(words)}, std::move(origin)};
}

// The name is stored twice, as the item's name and as the shape's own_name, so it is copied and
// only the references are moved. Renaming has to keep both in step.
Named<Shape> shape(std::string name, Lines uses) {
  return Named<Shape>{name, Shape{name, std::move(uses)}, std::nullopt};
}

// A template through its auto parameter, so it serves lists of any kind that have items with a
// name.
std::vector<std::string> names_of(const auto& list) {
  std::vector<std::string> names;
  for (const auto& item : list.items) names.push_back(item.name);
  return names;
}

TEST(SectionList, FromBlocksKeepsOrderAndDuplicatesAndGetFindsTheFirst) {
  std::vector<Instance> instances = {
      {"kick", {"a"}, {}, 3},
      {"snare", {}, {}, 5},
      {"kick", {"b"}, {}, 7},
      {"", {"c"}, {}, 9},
  };
  auto list = SectionList<Piece>::from_blocks(instances);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(names_of(*list), (Lines{"kick", "snare", "kick", ""}));
  // from_blocks sees only the instances; lines directly under the section header are added
  // elsewhere.
  EXPECT_TRUE(list->lines.empty());
  ASSERT_NE(list->get("kick"), nullptr);
  EXPECT_EQ(list->get("kick")->words, Lines{"a"});
  // Names match exactly, without case folding or trimming, and the empty name is an ordinary key.
  EXPECT_EQ(list->get("Kick"), nullptr);
  EXPECT_EQ(list->get("kick "), nullptr);
  EXPECT_NE(list->get(""), nullptr);
}

TEST(SectionList, ItemErrorsAreShiftedToDocumentLinesOrPassedThrough) {
  // Instance header on line 20, no blank after it: body line 3 is document line 23.
  std::vector<Instance> positioned = {{"ok", {"a"}, {}, 11}, {"bad", {"a", "b", "!"}, {}, 21}};
  auto list = SectionList<Piece>::from_blocks(positioned);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().message(), "line 23: bad piece word '!'");
  ASSERT_NE(list.error().get_if<ParseError::SectionAt>(), nullptr);
  EXPECT_NE(list.error().get_if<ParseError::SectionAt>()->source.as<toy::ToyError>(), nullptr);

  std::vector<Instance> unpositioned = {{"bad", {"", "!!"}, {}, 21}};
  auto other = SectionList<Piece>::from_blocks(unpositioned);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message(), "piece gave up");
  // The item's error has no line of its own, so the instance's 21 is not used to make one up.
  EXPECT_NE(other.error().get_if<ParseError::Section>(), nullptr);

  // A kind with its own parse_nested shifts through the same rule and sees the instance name.
  std::vector<Instance> shapes = {{"s", {"uses a", "", "oops"}, {}, 40}, {"t", {}, {}, 50}};
  auto shape_list = SectionList<Shape>::from_blocks(shapes);
  ASSERT_FALSE(shape_list.has_value());
  // The body starts at 40, the blank line is 41 and "oops" is 42.
  EXPECT_EQ(shape_list.error().message(), "line 42: expected 'uses', got 'oops'");
  // Removes "oops"; the remaining blank line at the end of the body is accepted.
  shapes[0].lines.pop_back();
  shape_list = SectionList<Shape>::from_blocks(shapes);
  ASSERT_TRUE(shape_list.has_value());
  EXPECT_EQ(shape_list->items[0].value.own_name, "s");
}

TEST(SectionList, MergeFirstWinsKeepsTheImportersItemsAndDropsRepeatedIncomingNames) {
  SectionList<Piece> mine{{"own line"}, {piece("kick", {"mine"}), piece("hat", {"mine"})}};
  SectionList<Piece> theirs{{"their line"},
                            {piece("kick", {"theirs"}, "lib"), piece("tom", {"first"}, "lib"),
                             piece("tom", {"second"}, "lib"), piece("ride", {}, "lib")}};
  // Incoming items are checked against the list as it grows, so the first "tom" blocks the second
  // one too. Section lines have no names and are simply appended.
  mine.merge_first_wins(std::move(theirs));
  EXPECT_EQ(mine.lines, (Lines{"own line", "their line"}));
  EXPECT_EQ(names_of(mine), (Lines{"kick", "hat", "tom", "ride"}));
  EXPECT_EQ(mine.get("kick")->words, Lines{"mine"});
  EXPECT_EQ(mine.get("tom")->words, Lines{"first"});
  // Merging keeps the origin an item arrived with.
  EXPECT_EQ(mine.items[2].origin, std::filesystem::path("lib"));
}

TEST(SectionList, SetOriginOnlyFillsUnsetOrigins) {
  SectionList<Piece> list{{}, {piece("a", {}), piece("b", {}, "first")}};
  list.set_origin("second");
  EXPECT_EQ(list.items[0].origin, std::filesystem::path("second"));
  // An origin set earlier stays, so an item that has passed through several documents still points
  // to the first one recorded.
  EXPECT_EQ(list.items[1].origin, std::filesystem::path("first"));
}

TEST(SectionList, CollisionsMapEachCollidingNameOnce) {
  SectionList<Piece> imported{{}, {piece("kick", {}), piece("kick", {}), piece("tom", {}), piece("hat", {})}};
  std::vector<Named<Piece>> importer = {piece("hat", {}), piece("kick", {}), piece("crash", {})};
  auto renames = imported.collisions(importer, "drums");
  // "kick" appears twice in the imported list but is mapped once. "tom" has no counterpart in the
  // importer, and "crash" none in the import, so neither is in the map.
  EXPECT_EQ(renames, (quiredoc::RenameMap{{"kick", "drums::kick"}, {"hat", "drums::hat"}}));
  EXPECT_TRUE(imported.collisions(std::vector<Named<Piece>>{}, "drums").empty());
}

// Counts how often its references were offered for renaming.
struct Probe {
  // The members below are what the list needs from an item kind; parsing and writing do nothing
  // here, since the test builds its items directly.
  static constexpr std::string_view block_name = "Probes";
  // Lives in the item, so each item's calls can be told apart.
  int rename_calls = 0;
  static std::expected<Probe, ParseError> parse(std::span<const std::string>) { return Probe{}; }
  void serialize(std::string&) const {}
  void rename_references(const quiredoc::RenameMap&) { ++rename_calls; }
};

TEST(SectionList, ApplyRenamesWithAnEmptyMapTouchesNothing) {
  SectionList<Probe> list{{}, {{"a", Probe{}, std::nullopt}, {"b", Probe{}, std::nullopt}}};
  list.apply_renames({});
  // An empty map must return early, without visiting the items at all.
  EXPECT_EQ(list.items[0].value.rename_calls, 0);

  // With a map, every item rewrites its references, renamed or not.
  list.apply_renames({{"a", "x::a"}});
  EXPECT_EQ(names_of(list), (Lines{"x::a", "b"}));
  EXPECT_EQ(list.items[0].value.rename_calls, 1);
  EXPECT_EQ(list.items[1].value.rename_calls, 1);
}

TEST(ToySections, BlocksOfOneKindAccumulateAndOthersAreNotClaimed) {
  ToySections set;
  std::vector<Instance> first = {{"kick", {"a"}, {}, 3}};
  std::vector<Instance> second = {{"kick", {"b"}, {}, 9}, {"tom", {}, {}, 11}};
  // The result has three states: true when the block was claimed, false when no kind has that
  // name, and an error when a claimed block fails to parse.
  EXPECT_EQ(set.try_parse_into("Pieces", Lines{"one"}, first), true);
  EXPECT_EQ(set.try_parse_into("Pieces", Lines{"two"}, second), true);
  // The header must equal the block name exactly; neither lower case nor the singular is claimed,
  // and the instances passed along are left out.
  EXPECT_EQ(set.try_parse_into("pieces", Lines{}, first), false);
  EXPECT_EQ(set.try_parse_into("Piece", Lines{}, first), false);
  EXPECT_EQ(names_of(set.pieces), (Lines{"kick", "kick", "tom"}));
  EXPECT_EQ(set.pieces.lines, (Lines{"one", "two"}));
  EXPECT_EQ(set.pieces.get("kick")->words, Lines{"a"});

  // A failing block adds nothing, and earlier blocks stay.
  std::vector<Instance> bad = {{"ok", {}, {}, 20}, {"bad", {"!"}, {}, 22}};
  auto result = set.try_parse_into("Pieces", Lines{"three"}, bad);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "line 22: bad piece word '!'");
  // "ok" was parsed before "bad" failed, yet it is not added, so a block goes in as a whole or not
  // at all.
  EXPECT_EQ(names_of(set.pieces), (Lines{"kick", "kick", "tom"}));
  EXPECT_EQ(set.pieces.lines, (Lines{"one", "two"}));
}

TEST(ToySections, QualifyingSharesOneMapAcrossKinds) {
  ToySections importer;
  importer.pieces.items = {piece("kick", {"mine"})};
  importer.shapes.items = {shape("groove", {"kick"})};

  ToySections imported;
  // "groove" is a piece here but only a shape in the importer, which tests whether the map reaches
  // across kinds.
  imported.pieces.items = {piece("kick", {"theirs"}), piece("snare", {}), piece("groove", {})};
  imported.shapes.items = {shape("fill", {"kick", "snare"}), shape("groove", {"kick"}), shape("snare", {})};

  // A full copy, because qualify_collisions could reach both sets and only the imported one may
  // change.
  const ToySections before = importer;
  importer.qualify_collisions(imported, "drums");
  EXPECT_EQ(importer, before) << "the importer's names never change";

  // kick collides as a piece, groove as a shape: both names take the qualified form in every
  // kind of the imported set, and the references follow.
  EXPECT_EQ(names_of(imported.pieces), (Lines{"drums::kick", "snare", "drums::groove"}));
  // "snare" occurs as a piece and as a shape within the import, but the importer has neither, so
  // it stays plain.
  EXPECT_EQ(names_of(imported.shapes), (Lines{"fill", "drums::groove", "snare"}));
  EXPECT_EQ(imported.shapes.items[0].value.uses, (Lines{"drums::kick", "snare"}));
  // The name kept inside the shape changes together with the item's name.
  EXPECT_EQ(imported.shapes.items[1].value.own_name, "drums::groove");
  EXPECT_EQ(imported.shapes.items[1].value.uses, Lines{"drums::kick"});

  importer.merge_first_wins(std::move(imported));
  // After qualifying, no incoming piece clashes, so the merge drops none of them: one own piece
  // plus three imported ones.
  EXPECT_EQ(names_of(importer.pieces), (Lines{"kick", "drums::kick", "snare", "drums::groove"}));
  EXPECT_EQ(importer.pieces.get("kick")->words, Lines{"mine"});
  EXPECT_EQ(importer.pieces.get("drums::kick")->words, Lines{"theirs"});
}

}  // namespace
