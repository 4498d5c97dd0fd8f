#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace rallox_profile {

// A failed file operation of the course store: the file system's error, or one of the store's
// own (a refused slug, no data directory, a file that is not UTF-8) with its text.
struct IoError {
  std::error_code code;
  std::string message;

  IoError(std::error_code code) : code(code), message(code.message()) {}
  IoError(std::error_code code, std::string message) : code(code), message(std::move(message)) {}

  bool operator==(const IoError&) const = default;
};

// The player's own courses, one "<slug>.course" file each. A slug is a non-empty run of a-z,
// 0-9 and "-"; every operation refuses any other slug before it touches the file system, so a
// slug can never name a file outside the folder.
namespace courses {

// "courses" in the data directory; none without a data directory.
std::optional<std::filesystem::path> courses_directory();

// A valid slug made from a course name: ASCII letters in lower case and digits, every run of
// other characters one "-", no "-" at either end; "course" when nothing is left.
std::string slug(std::string_view name);
bool is_valid_slug(std::string_view text);

// "<folder>/<slug>.course", or an error for an invalid slug.
std::expected<std::filesystem::path, IoError> path_in(const std::filesystem::path& folder, std::string_view slug);

// The slugs of the course files in the folder, in byte order; empty when the folder does not
// read. Names that are not "<valid slug>.course" are skipped.
std::vector<std::string> list_in(const std::filesystem::path& folder);
std::vector<std::string> list();

// Whether a file name is "<valid slug>.course".
bool is_course_file_name(std::string_view name);

// The largest course file that is read; a course of a thousand segments takes about 40 KB.
inline constexpr std::size_t course_file_limit = std::size_t{1} << 20;

// The course text; a file that is not valid UTF-8 is an error, not repaired, and so is one that
// is not a regular file or is larger than `course_file_limit`.
std::expected<std::string, IoError> load_in(const std::filesystem::path& folder, std::string_view slug);
std::expected<std::string, IoError> load(std::string_view slug);

// Creates the folder when needed and replaces the course file as a whole, through a temporary
// file of its own ("<slug>.course.<random>.tmp", which the listing skips) and a rename.
std::expected<void, IoError> save_in(const std::filesystem::path& folder, std::string_view slug, std::string_view text);
std::expected<void, IoError> save(std::string_view slug, std::string_view text);

// Removes the course file; a missing file is an error.
std::expected<void, IoError> delete_in(const std::filesystem::path& folder, std::string_view slug);
// (`delete` itself is a keyword.)
std::expected<void, IoError> delete_(std::string_view slug);

}  // namespace courses
}  // namespace rallox_profile
