#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quiredoc/error.hpp"
#include "quiredoc/imports.hpp"
#include "quiredoc/meta.hpp"
#include "quiredoc/resolve.hpp"
#include "quiredoc/section_list.hpp"
#include "quiredoc/split.hpp"

namespace quiredoc {

// Fails on the first preamble line that is neither blank nor an "@" line.
std::expected<void, ParseError> reject_stray_meta(std::span<const std::string> preamble);

// What a loader hands back for an import: the text, and the key of the source it actually
// served when that can differ from the key of the path asked for (a loader that finds documents
// by file name serves "d/x.track" and "x.track" alike).
struct LoadedSource {
  std::string text;
  std::optional<std::string> key;
};

template <class L>
concept ImportLoader = requires(L& loader, const std::filesystem::path& resolved, bool refresh) {
  { loader(resolved, refresh) } -> std::convertible_to<std::optional<LoadedSource>>;
};

// A loader that names its sources itself: the key under which an import counts as loaded comes
// from the loader instead of the file system, so that a loader serving texts from memory gives the
// same result whatever files happen to lie in the working directory.
template <class L>
concept KeyedImportLoader = ImportLoader<L> && requires(L& loader, const std::filesystem::path& resolved) {
  { loader.key(resolved) } -> std::convertible_to<std::string>;
};

// Imports nest at most this deep; a loader that keeps serving new sources cannot recurse forever.
inline constexpr std::size_t max_import_depth = 64;

struct ImportTooDeep {
  std::string message() const;
};

template <Sections S>
struct Document {
  std::vector<std::string> preamble;
  Meta meta;
  S sections;
  std::vector<UnknownSection> unknown;

  static std::expected<Document, ParseError> parse_with(std::string_view text, bool strict);

  // Merges every import, nested ones included, into `sections`. `entry_key` is the cache key of
  // this document itself, so that a cycle leading back to it adds nothing.
  template <ImportLoader L>
  std::expected<void, ParseError> resolve_imports_with_strictness(const std::optional<std::filesystem::path>& base,
                                                                  bool refresh_all, bool strict, L&& loader,
                                                                  const std::optional<std::string>& entry_key);

  friend bool operator==(const Document&, const Document&) = default;
};

template <Sections S>
std::expected<Document<S>, ParseError> Document<S>::parse_with(std::string_view text, bool strict) {
  auto split = split_document(text);
  if (!split) return std::unexpected(std::move(split.error()));
  if (strict) {
    if (auto stray = reject_stray_meta(split->preamble); !stray) return std::unexpected(std::move(stray.error()));
  }

  Document document;
  document.preamble = std::move(split->preamble);
  for (auto& block : split->blocks) {
    if (block.name == "Meta") {
      auto meta = Meta::from_block(block.lines, block.instances);
      if (!meta) return std::unexpected(std::move(meta.error()));
      document.meta = std::move(*meta);
    } else if (block.name == "Imports") {
      auto checked = check_imports_section(block.lines, block.first_line, block.first_subheader_line, block.instances);
      if (!checked) return std::unexpected(std::move(checked.error()));
      document.unknown.push_back(
          UnknownSection{std::move(block.name), std::move(block.lines), std::move(block.instances)});
    } else {
      auto claimed = document.sections.try_parse_into(block.name, block.lines, block.instances);
      if (!claimed) return std::unexpected(std::move(claimed.error()));
      if (!*claimed) {
        document.unknown.push_back(
            UnknownSection{std::move(block.name), std::move(block.lines), std::move(block.instances)});
      }
    }
  }
  return document;
}

// Loads one import and, after merging it, its own imports, all into `sections`.
template <Sections S, ImportLoader L>
std::expected<void, ParseError> load_import(S& sections, const std::optional<std::filesystem::path>& base,
                                            std::string_view path, const std::optional<std::string>& alias,
                                            bool refresh, bool refresh_all, bool strict, L& loader, LoadedSet& loaded,
                                            std::size_t depth = 0) {
  const std::filesystem::path resolved = resolve_import_path(base, path);
  std::string key;
  if constexpr (KeyedImportLoader<L>) {
    key = loader.key(resolved);
  } else {
    key = cache_key(resolved);
  }
  if (!loaded.insert(key).second) return {};
  if (depth >= max_import_depth) {
    return std::unexpected(ParseError::import(resolved.string(), ParseError::Section{ImportTooDeep{}}));
  }

  std::optional<LoadedSource> source = loader(resolved, refresh);
  if (!source) return {};
  if (source->key && *source->key != key && !loaded.insert(*source->key).second) return {};

  auto imported = Document<S>::parse_with(source->text, strict);
  if (!imported) return std::unexpected(ParseError::import(resolved.string(), std::move(imported.error())));
  imported->sections.set_origin(resolved);
  const std::vector<Import> nested = imports_of(imported->preamble, imported->unknown);
  if (alias) sections.qualify_collisions(imported->sections, *alias);
  sections.merge_first_wins(std::move(imported->sections));

  std::optional<std::filesystem::path> nested_base;
  if (resolved.has_parent_path()) nested_base = resolved.parent_path();
  for (const auto& import : nested) {
    // Only top-level imports ask for a refresh of their own; nested loads follow refresh-all.
    auto result = load_import(sections, nested_base, import.path, import.alias, refresh_all, refresh_all, strict,
                              loader, loaded, depth + 1);
    if (!result) return result;
  }
  return {};
}

template <Sections S>
template <ImportLoader L>
std::expected<void, ParseError> Document<S>::resolve_imports_with_strictness(
    const std::optional<std::filesystem::path>& base, bool refresh_all, bool strict, L&& loader,
    const std::optional<std::string>& entry_key) {
  if (strict) {
    if (auto stray = reject_stray_meta(preamble); !stray) return stray;
  }
  LoadedSet loaded;
  if (entry_key) loaded.insert(*entry_key);
  for (const auto& import : imports_of(preamble, unknown)) {
    auto result = load_import(sections, base, import.path, import.alias, import.refresh || refresh_all, refresh_all,
                              strict, loader, loaded);
    if (!result) return result;
  }
  return {};
}

}  // namespace quiredoc
