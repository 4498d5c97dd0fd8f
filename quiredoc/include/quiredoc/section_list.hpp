#pragma once

#include <concepts>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quiredoc/error.hpp"
#include "quiredoc/split.hpp"
#include "quiredoc/writer.hpp"

namespace quiredoc {

// Item name → the name it takes on import; one map is shared by every kind of a set.
using RenameMap = std::unordered_map<std::string, std::string>;

// One item kind: the body of a "##" item under a level-1 block named `block_name`.
//   static constexpr std::string_view block_name;
//   static std::expected<T, ParseError> parse(std::span<const std::string> lines);  // lines count from 1
//   void serialize(std::string& out) const;                   // appends the body lines
//   void rename_references(const RenameMap& renames);         // names of other items it refers to
// Optionally `static std::expected<T, ParseError> parse_nested(const Instance&)`, when the kind
// needs more of the instance than its lines.
template <class T>
concept Section = std::movable<T> && requires(const T& item, T& mutable_item, std::span<const std::string> lines,
                                              std::string& out, const RenameMap& renames) {
  { T::block_name } -> std::convertible_to<std::string_view>;
  { T::parse(lines) } -> std::same_as<std::expected<T, ParseError>>;
  { item.serialize(out) } -> std::same_as<void>;
  { mutable_item.rename_references(renames) } -> std::same_as<void>;
};

// Reads one instance into an item, with error lines in the document's numbering.
template <Section T>
std::expected<T, ParseError> parse_nested(const Instance& instance) {
  if constexpr (requires {
                  { T::parse_nested(instance) } -> std::same_as<std::expected<T, ParseError>>;
                }) {
    return T::parse_nested(instance);
  } else {
    auto value = T::parse(std::span<const std::string>(instance.lines));
    if (!value) return std::unexpected(value.error().shifted(instance.first_line));
    return value;
  }
}

template <class T>
struct Named {
  std::string name;
  T value;
  std::optional<std::filesystem::path> origin;  // the document it was imported from

  friend bool operator==(const Named&, const Named&) = default;
};

// The items of one kind in document order; names may repeat and look-ups find the first.
template <Section T>
struct SectionList {
  std::vector<std::string> lines;  // own lines of every block of this kind
  std::vector<Named<T>> items;

  static std::expected<SectionList, ParseError> from_blocks(std::span<const Instance> instances) {
    SectionList list;
    list.items.reserve(instances.size());
    for (const auto& instance : instances) {
      auto value = parse_nested<T>(instance);
      if (!value) return std::unexpected(std::move(value.error()));
      list.items.push_back(Named<T>{instance.name, std::move(*value), std::nullopt});
    }
    return list;
  }

  // Reads the instances of one more block of this kind and keeps them after the items already
  // here, with the block's own lines; a failing item leaves the list as it was.
  std::expected<void, ParseError> append_block(std::span<const std::string> block_lines,
                                               std::span<const Instance> instances) {
    auto block = from_blocks(instances);
    if (!block) return std::unexpected(std::move(block.error()));
    items.insert(items.end(), std::make_move_iterator(block->items.begin()),
                 std::make_move_iterator(block->items.end()));
    lines.insert(lines.end(), block_lines.begin(), block_lines.end());
    return {};
  }

  RenameMap collisions(std::span<const Named<T>> other, std::string_view alias) const {
    RenameMap renames;
    for (const auto& item : items) {
      if (renames.contains(item.name)) continue;
      for (const auto& theirs : other) {
        if (theirs.name == item.name) {
          std::string qualified;
          qualified.reserve(alias.size() + 2 + item.name.size());
          qualified.append(alias).append("::").append(item.name);
          renames.emplace(item.name, std::move(qualified));
          break;
        }
      }
    }
    return renames;
  }

  void apply_renames(const RenameMap& renames) {
    if (renames.empty()) return;
    for (auto& item : items) {
      if (auto found = renames.find(item.name); found != renames.end()) item.name = found->second;
      item.value.rename_references(renames);
    }
  }

  void merge_first_wins(SectionList&& other) {
    lines.insert(lines.end(), std::make_move_iterator(other.lines.begin()), std::make_move_iterator(other.lines.end()));
    for (auto& incoming : other.items) {
      if (find(incoming.name) == nullptr) items.push_back(std::move(incoming));
    }
    other.lines.clear();
    other.items.clear();
  }

  void set_origin(const std::filesystem::path& path) {
    for (auto& item : items) {
      if (!item.origin) item.origin = path;
    }
  }

  const T* get(std::string_view name) const {
    auto item = find(name);
    return item ? &item->value : nullptr;
  }

  void serialize(std::string& out) const {
    if (items.empty() && lines.empty()) return;
    separate(out);
    out.append("# ").append(T::block_name).append("\n");
    if (!lines.empty()) {
      out += '\n';
      for (const auto& line : lines) out.append(line).append("\n");
    }
    for (const auto& item : items) {
      separate(out);
      out.append("## ").append(item.name).append("\n");
      item.value.serialize(out);
    }
  }

  friend bool operator==(const SectionList&, const SectionList&) = default;

 private:
  const Named<T>* find(std::string_view name) const {
    for (const auto& item : items) {
      if (item.name == name) return &item;
    }
    return nullptr;
  }
};

// A document kind's whole set of item lists, default-constructible and bound at build time.
//   try_parse_into(name, lines, instances) → true when one of its kinds owns the block name
//   set_origin(path); merge_first_wins(S&&); qualify_collisions(S& imported, alias) const;
//   serialize(out) const, the lists in the set's fixed order.
template <class S>
concept Sections = std::default_initializable<S> && std::movable<S> &&
    requires(S& set, const S& const_set, S&& other, S& imported, std::string_view text,
             std::span<const std::string> lines, std::span<const Instance> instances, const std::filesystem::path& path,
             std::string& out) {
  { set.try_parse_into(text, lines, instances) } -> std::same_as<std::expected<bool, ParseError>>;
  { set.set_origin(path) } -> std::same_as<void>;
  { set.merge_first_wins(std::move(other)) } -> std::same_as<void>;
  { const_set.qualify_collisions(imported, text) } -> std::same_as<void>;
  { const_set.serialize(out) } -> std::same_as<void>;
};

}  // namespace quiredoc
