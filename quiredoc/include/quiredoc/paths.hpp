#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quiredoc {

// A ":" before the first "/": URLs, "std:" names and drive letters.
bool has_scheme(std::string_view path);

bool is_url(std::string_view text);

// Where an import written in a document whose directory is `base` points to.
std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base, std::string_view path);

// The key under which a source counts as loaded: URLs as they are, files by their canonical
// absolute path, anything that is not an existing file as it is.
std::string cache_key(const std::filesystem::path& resolved);

}  // namespace quiredoc
