#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quiredoc/error.hpp"

namespace quiredoc {

// A header of level 2 or deeper with its content and the headers one level below it.
struct Instance {
  std::string name;
  std::vector<std::string> lines;
  std::vector<Instance> nested;
  std::size_t first_line = 0;  // document line of lines[0]

  friend bool operator==(const Instance&, const Instance&) = default;
};

// A level-1 header with everything under it.
struct Block {
  std::string name;
  std::vector<std::string> lines;
  std::vector<Instance> instances;
  std::size_t first_line = 0;  // document line of lines[0]
  std::optional<std::size_t> first_subheader_line;

  friend bool operator==(const Block&, const Block&) = default;
};

struct SplitDocument {
  std::vector<std::string> preamble;  // untrimmed, exactly as read
  std::vector<Block> blocks;
};

// The error inside a ParseError for a line that is not UTF-8 text.
struct InvalidUtf8 {
  std::string message() const { return "text is not valid UTF-8"; }
};

// Empty or white space only, by the Unicode White_Space property.
bool is_blank(std::string_view line);

// Cuts a text into its preamble and a tree of blocks. Lines end at LF; a CR right before an LF
// goes with it. A leading byte-order mark is dropped.
std::expected<SplitDocument, ParseError> split_document(std::string_view text);

// Drops blank lines at both ends of the instance and of every nested instance, moving
// `first_line` past the ones removed at the start.
void trim_blank_edges(Instance& instance);

}  // namespace quiredoc
