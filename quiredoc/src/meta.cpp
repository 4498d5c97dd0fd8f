/*
 * Converts a Meta block between its text form and its fields, and writes back sections of unknown
 * kinds. Reading takes title and author from the block's own lines, and the description and tags
 * from its subsections, stopping at the first fault. Writing puts the fields in a fixed order,
 * whatever order they were read in, and relies on separate() for the blank lines between pieces.
 */
#include "quiredoc/meta.hpp"

#include <fmt/format.h>

#include "basis/utf8.hpp"

#include "quiredoc/writer.hpp"
#include "text.hpp"

namespace quiredoc {

std::string MetaError::message() const {
  switch (kind) {
    case Kind::EmptyValue:
      return fmt::format("meta '@{}' needs a value", value);
    case Kind::EmptyBareValue:
      return fmt::format("meta '{}' needs a value", value);
    case Kind::UnknownDirective:
      return fmt::format("unknown meta directive '@{}'", value);
    case Kind::NotADirective:
      return fmt::format("expected a '@directive value' line, got '{}'", value);
    case Kind::UnknownSubsection:
      return fmt::format("unknown meta subsection '## {}'", value);
  }
  return {};
}

namespace {

// The error carries no line number; the offending text inside it is what points to the place.
std::unexpected<ParseError> meta_error(MetaError::Kind kind, std::string_view value) {
  return std::unexpected(ParseError(ParseError::Section{MetaError{kind, std::string(value)}}));
}

}  // namespace

std::expected<Meta, ParseError> Meta::from_block(std::span<const std::string> lines,
                                                 std::span<const Instance> instances) {
  Meta meta;
  for (const auto& raw : lines) {
    auto line = basis::trim_white_space(raw);
    if (line.empty()) continue;
    // The '@' is optional for title and author alone, so 'title Foo' and '@title Foo' read the
    // same, while any other bare line is refused.
    const bool directive = line.front() == '@';
    auto [name, value] = text::split_first_word(directive ? line.substr(1) : line);
    if (!directive && name != "title" && name != "author") {
      return meta_error(MetaError::Kind::NotADirective, line);
    }
    // Tested before the name is looked up, so a lone '@foo' is reported as lacking a value, not as
    // unknown.
    if (value.empty()) {
      return meta_error(directive ? MetaError::Kind::EmptyValue : MetaError::Kind::EmptyBareValue, name);
    }
    if (name == "title") {
      // A repeated title or author replaces the earlier one without an error.
      meta.title = std::string(value);
    } else if (name == "author") {
      meta.author = std::string(value);
    } else {
      return meta_error(MetaError::Kind::UnknownDirective, name);
    }
  }

  for (const auto& instance : instances) {
    if (instance.name == "Description") {
      std::string description;
      for (std::size_t i = 0; i < instance.lines.size(); ++i) {
        // LF goes between lines and not after the last, so serialize can split the text back into
        // the same lines. A Description without lines yields an empty string, which still counts
        // as present.
        if (i > 0) description += '\n';
        description += instance.lines[i];
      }
      meta.description = std::move(description);
    } else if (instance.name == "Tags") {
      // A second Tags subsection replaces the tags of the first instead of adding to them.
      meta.tags.clear();
      for (const auto& line : instance.lines) {
        auto tag = basis::trim_white_space(line);
        if (!tag.empty()) meta.tags.emplace_back(tag);
      }
    } else {
      return meta_error(MetaError::Kind::UnknownSubsection, instance.name);
    }
  }
  return meta;
}

void Meta::serialize(std::string& out) const {
  // Without this check an empty Meta would still leave a bare header in the output.
  if (!title && !author && !description && tags.empty()) return;
  separate(out);
  out += "# Meta\n";
  if (title || author) {
    out += '\n';
    if (title) out.append("@title ").append(*title).append("\n");
    if (author) out.append("@author ").append(*author).append("\n");
  }
  if (description) {
    separate(out);
    out += "## Description\n\n";
    std::string_view rest = *description;
    // Writes the final piece before testing for the end, so 'a\nb' gives two lines and an empty
    // description gives one blank line.
    while (true) {
      auto end = rest.find('\n');
      out.append(rest.substr(0, end)).append("\n");
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  if (!tags.empty()) {
    separate(out);
    out += "## Tags\n\n";
    for (const auto& tag : tags) {
      // Tags are read trimmed, so one leading blank keeps a tag such as "#1" from being
      // read back as a header.
      if (tag.starts_with('#')) out += ' ';
      out.append(tag).append("\n");
    }
  }
}

void UnknownSection::serialize(std::string& out) const {
  separate(out);
  out.append("# ").append(name).append("\n");
  if (!lines.empty()) {
    out += '\n';
    for (const auto& line : lines) out.append(line).append("\n");
  }
  // Depth 0 gives the direct children of the block a '##' header; deeper ones follow by recursion.
  for (const auto& instance : instances) serialize_instance(out, instance, 0);
}

}  // namespace quiredoc
