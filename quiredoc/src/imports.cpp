/*
 * Reads imports from two places: '@import' lines in the preamble and the lines of an 'Imports'
 * block. Preamble lines are read leniently and cannot fail, while block lines go through a strict
 * parser that reports the first bad word. The strict parser serves both the functions that return
 * errors with document line numbers and imports_of, which skips the lines that fail.
 */
#include "quiredoc/imports.hpp"

#include <fmt/format.h>

#include "basis/utf8.hpp"

#include "quiredoc/meta.hpp"
#include "text.hpp"

namespace quiredoc {

std::string ImportsError::message() const {
  switch (kind) {
    case Kind::UnknownToken:
      return fmt::format("unknown token '{}' in import line '{}'", token, line);
    case Kind::MissingAlias:
      return fmt::format("'as' needs an alias after it in import line '{}'", line);
    case Kind::Repeated:
      return fmt::format("'{}' given twice in import line '{}'", token, line);
    case Kind::Block:
      return fmt::format("'# Imports' takes no '## {}' block, only 'path [as Alias] [refresh]' lines", token);
  }
  return {};
}

// The prefix must start the line exactly, so an indented '@import' is passed over. Unknown words
// are ignored and a later alias replaces an earlier one; a trailing 'as' clears it, so 'a.md as X
// as' ends with no alias.
std::vector<Import> parse_imports(std::span<const std::string> preamble) {
  constexpr std::string_view prefix = "@import ";
  std::vector<Import> imports;
  for (const auto& line : preamble) {
    if (!line.starts_with(prefix)) continue;
    auto words = text::tokens(std::string_view(line).substr(prefix.size()));
    if (words.empty()) continue;
    Import import{std::string(words[0]), std::nullopt, false};
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "as") {
        if (i + 1 < words.size()) {
          import.alias = std::string(words[++i]);
        } else {
          import.alias.reset();
        }
      } else if (words[i] == "refresh") {
        import.refresh = true;
      }
    }
    imports.push_back(std::move(import));
  }
  return imports;
}

// A blank line is a success holding no import, which callers must tell apart from an error. The
// first word is taken as the path whatever it is.
std::expected<std::optional<Import>, ImportsError> parse_section_line(std::string_view raw) {
  const auto line = basis::trim_white_space(raw);
  auto words = text::tokens(line);
  if (words.empty()) return std::optional<Import>{};
  auto fail = [&](ImportsError::Kind kind, std::string_view token) {
    return std::unexpected(ImportsError{kind, std::string(token), std::string(line)});
  };

  Import import{std::string(words[0]), std::nullopt, false};
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "as") {
      if (import.alias) return fail(ImportsError::Kind::Repeated, "as");
      // The word after 'as' is consumed unchecked, so 'a.md as refresh' sets the alias 'refresh'
      // and leaves the refresh flag off.
      if (i + 1 == words.size()) return fail(ImportsError::Kind::MissingAlias, {});
      import.alias = std::string(words[++i]);
    } else if (words[i] == "refresh") {
      if (import.refresh) return fail(ImportsError::Kind::Repeated, "refresh");
      import.refresh = true;
    } else {
      return fail(ImportsError::Kind::UnknownToken, words[i]);
    }
  }
  return import;
}

std::expected<std::vector<Import>, ParseError> parse_imports_section(std::span<const std::string> lines,
                                                                     std::size_t first_line) {
  std::vector<Import> imports;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto import = parse_section_line(lines[i]);
    if (!import) return std::unexpected(ParseError(ParseError::SectionAt{first_line + i, import.error()}));
    if (*import) imports.push_back(std::move(**import));
  }
  return imports;
}

std::expected<void, ParseError> check_imports_section(std::span<const std::string> lines, std::size_t first_line,
                                                      std::optional<std::size_t> first_subheader_line,
                                                      std::span<const Instance> instances) {
  // Subheaders are tested before the lines, so a block with both faults reports the subheader. The
  // line is optional because the caller may not know it.
  if (!instances.empty()) {
    ImportsError error{ImportsError::Kind::Block, instances.front().name, {}};
    return std::unexpected(ParseError::from_section_maybe_at(first_subheader_line, error));
  }
  auto imports = parse_imports_section(lines, first_line);
  if (!imports) return std::unexpected(std::move(imports.error()));
  return {};
}

// Preamble imports come first, then those of each 'Imports' block in the order given. Subheaders
// in such a block are not looked at here.
std::vector<Import> imports_of(std::span<const std::string> preamble, std::span<const UnknownSection> unknown) {
  auto imports = parse_imports(preamble);
  for (const auto& block : unknown) {
    if (block.name != "Imports") continue;
    for (const auto& line : block.lines) {
      auto import = parse_section_line(line);
      if (import && *import) imports.push_back(std::move(**import));
    }
  }
  return imports;
}

}  // namespace quiredoc
