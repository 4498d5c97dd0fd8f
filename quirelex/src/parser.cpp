/*
 * Turns header lines into changes of the open path. `Parser::line` asks `parse_header` what a line
 * would do and applies the change only if its level is allowed, so a level jump leaves the path
 * untouched.
 */
#include "quirelex/parser.hpp"

#include "basis/utf8.hpp"

namespace quirelex {

std::size_t PathChanges::apply() {
  for (std::size_t i = 0; i < pop && !path.empty(); ++i) path.pop_back();
  path.push_back(std::move(name));
  return path.size() - 1;
}

std::optional<std::expected<PathChanges, LevelJump>> parse_header(Parser& parser, std::string_view line) {
  // Only a "#" in the very first column opens a header; indented ones are content.
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  if (level == 0) return std::nullopt;

  std::size_t depth = parser.path_.size();
  if (level > depth + 1) return std::unexpected(LevelJump{});

  std::string name(basis::trim_white_space(line.substr(level)));
  // With three names open, "##" drops 3 - (2 - 1) = 2. The level check above keeps this from going
  // below zero.
  return PathChanges{std::move(name), parser.path_, depth - (level - 1)};
}

std::expected<LineKind, LevelJump> Parser::line(std::string_view text) {
  auto header = parse_header(*this, text);
  if (!header) return LineKind{Content{text}};
  if (!header->has_value()) return std::unexpected(header->error());
  return LineKind{Header{header->value().apply()}};
}

}  // namespace quirelex
