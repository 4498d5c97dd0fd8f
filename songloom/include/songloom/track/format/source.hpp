#pragma once

// The built-in instrument library and the loading of an import's text by its path.

#include "songloom/parse_error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace songloom::track::format {

// The library text of exactly this name ("std:" included, case-sensitive), or nothing.
std::optional<std::string_view> std_source(std::string_view name);

// True when the path, read as UTF-8 text, starts with "std:". A path that is not UTF-8 never does.
bool is_std_path(const std::filesystem::path& path);

// A copy of the library text for a UTF-8 path that starts with "std:" and names a library document.
std::optional<std::string> std_import(const std::filesystem::path& path);

// The text of an import: the library document of a "std:" path, never anything for a web address,
// otherwise the whole file at the path as UTF-8 text.
std::expected<std::string, ParseError> read_source(const std::filesystem::path& path);

// The inner errors of `ParseError::ImportRead` that the operating system does not give: an unknown
// library name (equivalent to "no such file") and a file that is not UTF-8 text.
enum class SourceError { UnknownStdImport = 1, InvalidUtf8 = 2 };
const std::error_category& source_category();
std::error_code make_error_code(SourceError error);

}  // namespace songloom::track::format

template <>
struct std::is_error_code_enum<songloom::track::format::SourceError> : std::true_type {};
