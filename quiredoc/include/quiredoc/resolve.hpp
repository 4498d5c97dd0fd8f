#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quiredoc/imports.hpp"

namespace quiredoc {

// A ":" before the first "/": URLs, "std:" names and drive letters.
bool has_scheme(std::string_view path);

bool is_url(std::string_view text);

// Where an import written in a document whose directory is `base` points to.
std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base, std::string_view path);

// The key under which a source counts as loaded: URLs as they are, files by their canonical
// absolute path, anything that is not an existing file as it is.
std::string cache_key(const std::filesystem::path& resolved);

// The cache keys of every source loaded or seen in one resolution, nested levels included.
using LoadedSet = std::unordered_set<std::string>;

// An import, direct or nested, whose text is not among the available ones.
struct PendingImport {
  std::filesystem::path path;  // resolved
  std::optional<std::string> alias;
  bool refresh = false;

  friend bool operator==(const PendingImport&, const PendingImport&) = default;
};

// Appends to `missing` every import, following the nested imports of the available texts
// (keyed by resolved path), whose text is not available. Texts that cannot be read add no
// nested imports.
void collect_missing(std::span<const Import> imports, const std::optional<std::filesystem::path>& base,
                     const std::unordered_map<std::string, std::string>& available, LoadedSet& seen,
                     std::vector<PendingImport>& missing);

}  // namespace quiredoc
