#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quiredoc/error.hpp"
#include "quiredoc/split.hpp"

namespace quiredoc {

struct UnknownSection;

struct Import {
  std::string path;  // as written
  std::optional<std::string> alias;
  bool refresh = false;

  friend bool operator==(const Import&, const Import&) = default;
};

// An "# Imports" line or block that cannot be read. `line` is the trimmed offending line.
struct ImportsError {
  enum class Kind { UnknownToken, MissingAlias, Repeated, Block };
  Kind kind;
  std::string token;  // the unknown or repeated token; the "##" name for Block
  std::string line;

  std::string message() const;
};

// The "@import " lines of a preamble, read leniently: unknown words are ignored.
std::vector<Import> parse_imports(std::span<const std::string> preamble);

// One line of an "# Imports" block, read strictly; nothing for a blank line.
std::expected<std::optional<Import>, ImportsError> parse_section_line(std::string_view line);

// The imports of a block whose first line is document line `first_line`.
std::expected<std::vector<Import>, ParseError> parse_imports_section(std::span<const std::string> lines,
                                                                     std::size_t first_line);

std::expected<void, ParseError> check_imports_section(std::span<const std::string> lines, std::size_t first_line,
                                                      std::optional<std::size_t> first_subheader_line,
                                                      std::span<const Instance> instances);

// Every import of a parsed document: preamble lines first, then each "Imports" block in order.
std::vector<Import> imports_of(std::span<const std::string> preamble, std::span<const UnknownSection> unknown);

}  // namespace quiredoc
