/*
 * Defines a complete toy document kind. `ToySections` offers each block to the list whose name
 * matches and reports back whether one took it; the lists hold `Piece` and `Shape` items, which
 * read themselves from lines and write themselves back as text. Shapes refer to pieces by name, so
 * renaming imported items has to reach both lists. Parse errors start out counted within an item's
 * own lines and are shifted when the item's place in the document is known.
 */
#pragma once

// A small document kind with two item kinds, one referring to the other, to exercise the
// container's contracts the way a real document kind does.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "basis/utf8.hpp"
#include "quiredoc/document.hpp"

namespace toy {

struct ToyError {
  std::string text;
  std::string message() const { return text; }
};

inline std::string_view trim(std::string_view s) { return basis::trim_white_space(s); }

// "## name" followed by one word per line; "!" (or a word that would read back as a header) fails
// at its line, "!!" fails without a line.
struct Piece {
  static constexpr std::string_view block_name = "Pieces";
  std::vector<std::string> words;

  static std::expected<Piece, quiredoc::ParseError> parse(std::span<const std::string> lines) {
    Piece piece;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto word = trim(lines[i]);
      if (word.empty()) continue;
      if (word == "!!") return std::unexpected(quiredoc::ParseError::Section{ToyError{"piece gave up"}});
      // Only a "#" in the first column opens a header, so an indented "  #x" arrives here as
      // content. `serialize` writes words without indentation, and "#x" would then come back as a
      // header.
      if (word == "!" || word.starts_with('#')) {
        return std::unexpected(
            quiredoc::ParseError::SectionAt{i + 1, ToyError{"bad piece word '" + std::string(word) + "'"}});
      }
      piece.words.emplace_back(word);
    }
    return piece;
  }
  void serialize(std::string& out) const {
    for (const auto& word : words) out.append(word).append("\n");
  }
  // A piece refers to no other item, so a rename leaves nothing to update in it.
  void rename_references(const quiredoc::RenameMap&) {}

  friend bool operator==(const Piece&, const Piece&) = default;
};

// "uses <piece>" lines; keeps its own name like a kind that needs its header.
struct Shape {
  static constexpr std::string_view block_name = "Shapes";
  std::string own_name;
  std::vector<std::string> uses;

  static std::expected<Shape, quiredoc::ParseError> parse(std::span<const std::string> lines) {
    Shape shape;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto line = trim(lines[i]);
      if (line.empty()) continue;
      // The line is already trimmed, so a bare "uses" has lost its blank and fails here. Any line
      // that passes has a non-empty name after the prefix, and the second trim turns "uses   kick"
      // into "kick".
      if (!line.starts_with("uses ")) {
        return std::unexpected(
            quiredoc::ParseError::SectionAt{i + 1, ToyError{"expected 'uses', got '" + std::string(line) + "'"}});
      }
      shape.uses.emplace_back(trim(line.substr(5)));
    }
    return shape;
  }
  // This is where `own_name` gets filled; plain `parse` sees only the lines and leaves it empty.
  // Errors from `parse` count from the instance's first line, so they are shifted by its place in
  // the document.
  static std::expected<Shape, quiredoc::ParseError> parse_nested(const quiredoc::Instance& instance) {
    auto shape = parse(instance.lines);
    if (!shape) return std::unexpected(shape.error().shifted(instance.first_line));
    shape->own_name = instance.name;
    return shape;
  }
  void serialize(std::string& out) const {
    for (const auto& use : uses) out.append("uses ").append(use).append("\n");
  }
  // Each name is looked up once, so a chain is not followed: with a to b and b to c, a use of a
  // becomes b.
  void rename_references(const quiredoc::RenameMap& renames) {
    if (auto found = renames.find(own_name); found != renames.end()) own_name = found->second;
    for (auto& use : uses) {
      if (auto found = renames.find(use); found != renames.end()) use = found->second;
    }
  }

  friend bool operator==(const Shape&, const Shape&) = default;
};

struct ToySections {
  quiredoc::SectionList<Piece> pieces;
  quiredoc::SectionList<Shape> shapes;

  // Three outcomes: true when a list took the block, false when the name belongs to neither list,
  // and an error when the block was ours but did not parse. On false the lines have not been
  // looked at.
  std::expected<bool, quiredoc::ParseError> try_parse_into(std::string_view name, std::span<const std::string> lines,
                                                           std::span<const quiredoc::Instance> instances) {
    // Starts out as success; both branches that go on overwrite it.
    std::expected<void, quiredoc::ParseError> result;
    if (name == Piece::block_name) {
      result = pieces.append_block(lines, instances);
    } else if (name == Shape::block_name) {
      result = shapes.append_block(lines, instances);
    } else {
      return false;
    }
    if (!result) return std::unexpected(std::move(result.error()));
    return true;
  }
  void set_origin(const std::filesystem::path& path) {
    pieces.set_origin(path);
    shapes.set_origin(path);
  }
  void merge_first_wins(ToySections&& other) {
    pieces.merge_first_wins(std::move(other.pieces));
    shapes.merge_first_wins(std::move(other.shapes));
  }
  // Both sets of renames are gathered before either list is changed. The shapes need the entries
  // made for pieces, since their `uses` lines name pieces and must follow them to the new names.
  void qualify_collisions(ToySections& imported, std::string_view alias) const {
    quiredoc::RenameMap renames = imported.pieces.collisions(pieces.items, alias);
    renames.merge(imported.shapes.collisions(shapes.items, alias));
    imported.pieces.apply_renames(renames);
    imported.shapes.apply_renames(renames);
  }
  // Pieces come out before shapes, whatever order the blocks had in the text that was read.
  void serialize(std::string& out) const {
    pieces.serialize(out);
    shapes.serialize(out);
  }

  friend bool operator==(const ToySections&, const ToySections&) = default;
};

// Checked here, a missing or mistyped member shows up at these lines rather than inside the
// templates that use the types.
static_assert(quiredoc::Section<Piece>);
static_assert(quiredoc::Section<Shape>);
static_assert(quiredoc::Sections<ToySections>);

using ToyDocument = quiredoc::Document<ToySections>;

}  // namespace toy
