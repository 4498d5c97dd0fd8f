/*
 * Keeps course texts as files named `<slug>.course` in one folder below the data directory. The
 * functions ending in `_in` work on a given folder; their shorter namesakes look up the default
 * folder first and fail, or list nothing, when there is none. Loading, saving and deleting build
 * their path through one slug check, so a slug holding a slash or a dot is refused before a file
 * is touched.
 */
#include "rallox_profile/courses.hpp"

#include "rallox_profile/profile.hpp"

#include "basis/atomic_file.hpp"
#include "basis/utf8.hpp"
#include "basis/whole_file.hpp"

#include <fmt/format.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace rallox_profile::courses {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view extension = "course";

bool is_slug_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

IoError no_data_directory() { return IoError{make_error_code(ProfileError::NoDataDirectory)}; }

}  // namespace

std::optional<fs::path> courses_directory() {
  auto directory = data_directory();
  if (!directory) return std::nullopt;
  return *directory / "courses";
}

// "Übung 1!" becomes "bung-1": the bytes of "Ü" add nothing while the result is still empty, the
// space gives one "-", and the "-" from the "!" is removed at the end.
std::string slug(std::string_view name) {
  std::string out;
  // Byte by byte: every byte of a character outside ASCII is 0x80 or above and so a separator,
  // and runs of separators fold into one "-" anyway.
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  if (!out.empty() && out.back() == '-') out.pop_back();
  // A name without ASCII letters or digits, such as "日本語", still needs a usable slug. Such names
  // all share this one, so their files would coincide.
  if (out.empty()) out = "course";
  return out;
}

// Accepts more than `slug` produces: "-" and "a--b" pass as well.
bool is_valid_slug(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_slug_character); }

bool is_course_file_name(std::string_view name) {
  const std::string suffix = fmt::format(".{}", extension);
  // The suffix test comes first, so the subtraction cannot go below zero. For ".course" the stem
  // is empty and the slug check refuses it.
  return name.ends_with(suffix) && is_valid_slug(name.substr(0, name.size() - suffix.size()));
}

std::expected<fs::path, IoError> path_in(const fs::path& folder, std::string_view slug) {
  // Checked before joining, because a text like "../x" would name a file outside the folder.
  if (!is_valid_slug(slug)) {
    return std::unexpected(
        IoError{std::make_error_code(std::errc::invalid_argument), fmt::format("`{}` is not a course slug", slug)});
  }
  return folder / fmt::format("{}.{}", slug, extension);
}

std::vector<std::string> list_in(const fs::path& folder) {
  std::vector<std::string> slugs;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  // A folder that cannot be opened gives an empty list, and an error midway ends the loop with the
  // names found so far; neither is reported to the caller.
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().native();
    const auto point = name.rfind('.');
    if (point == std::string::npos) continue;
    // Split at the last point, so "a.b.course" has the stem "a.b", which the slug check then
    // refuses.
    const std::string_view stem = std::string_view(name).substr(0, point);
    if (std::string_view(name).substr(point + 1) != extension) continue;
    if (!basis::is_valid_utf8(stem) || !is_valid_slug(stem)) continue;
    slugs.emplace_back(stem);
  }
  // Directory iteration has no defined order; sorting gives callers a stable list.
  std::ranges::sort(slugs);
  return slugs;
}

std::vector<std::string> list() {
  const auto folder = courses_directory();
  if (!folder) return {};
  return list_in(*folder);
}

std::expected<std::string, IoError> load_in(const fs::path& folder, std::string_view slug) {
  const auto path = path_in(folder, slug);
  if (!path) return std::unexpected(path.error());
  auto text = basis::read_regular_file(*path, course_file_limit);
  if (!text) return std::unexpected(IoError{text.error()});
  if (!basis::is_valid_utf8(*text)) {
    return std::unexpected(
        IoError{std::make_error_code(std::errc::illegal_byte_sequence), "the course file is not valid UTF-8"});
  }
  return std::move(*text);
}

std::expected<std::string, IoError> load(std::string_view slug) {
  const auto folder = courses_directory();
  if (!folder) return std::unexpected(no_data_directory());
  return load_in(*folder, slug);
}

std::expected<void, IoError> save_in(const fs::path& folder, std::string_view slug, std::string_view text) {
  const auto path = path_in(folder, slug);
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  // An existing folder is not an error here, so this matters mainly for the first save.
  fs::create_directories(folder, error);
  if (error) return std::unexpected(IoError{error});
  if (auto written = basis::write_file_atomic(*path, text); !written) {
    return std::unexpected(IoError{written.error()});
  }
  return {};
}

std::expected<void, IoError> save(std::string_view slug, std::string_view text) {
  const auto folder = courses_directory();
  if (!folder) return std::unexpected(no_data_directory());
  return save_in(*folder, slug, text);
}

std::expected<void, IoError> delete_in(const fs::path& folder, std::string_view slug) {
  const auto path = path_in(folder, slug);
  if (!path) return std::unexpected(path.error());
  // A missing file is reported as an error (ENOENT), unlike `fs::remove`, which would just return
  // false.
  if (::unlink(path->c_str()) != 0) {
    return std::unexpected(IoError{std::error_code{errno, std::system_category()}});
  }
  return {};
}

std::expected<void, IoError> delete_(std::string_view slug) {
  const auto folder = courses_directory();
  if (!folder) return std::unexpected(no_data_directory());
  return delete_in(*folder, slug);
}

}  // namespace rallox_profile::courses
