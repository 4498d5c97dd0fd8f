#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quiredoc/error.hpp"
#include "quiredoc/split.hpp"

namespace quiredoc {

// A level-1 block that no item kind claimed (or an "# Imports" block), kept as read.
struct UnknownSection {
  std::string name;
  std::vector<std::string> lines;
  std::vector<Instance> instances;

  void serialize(std::string& out) const;

  friend bool operator==(const UnknownSection&, const UnknownSection&) = default;
};

struct MetaError {
  enum class Kind { EmptyValue, EmptyBareValue, UnknownDirective, NotADirective, UnknownSubsection };
  Kind kind;
  std::string value;  // directive name, whole line or subsection name, by kind

  std::string message() const;
};

// The "# Meta" record of a document.
struct Meta {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> description;
  std::vector<std::string> tags;

  static std::expected<Meta, ParseError> from_block(std::span<const std::string> lines,
                                                    std::span<const Instance> instances);
  void serialize(std::string& out) const;

  friend bool operator==(const Meta&, const Meta&) = default;
};

}  // namespace quiredoc
