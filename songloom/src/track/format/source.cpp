/*
 * Turns an import path into document text. A path that begins with "std:" is looked up among the
 * built-in sources and never reaches the disk, one that contains "://" is refused as a download,
 * and the rest are read as files whose content must be valid UTF-8. Failures come back as
 * ParseError values that carry the path, with SourceError codes fitted into std::error_code
 * through the category defined here.
 */
#include "songloom/track/format/source.hpp"

#include "basis/utf8.hpp"
#include "basis/whole_file.hpp"

namespace songloom::track::format {

namespace {

class SourceCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "songloom source"; }

  std::string message(int value) const override {
    switch (static_cast<SourceError>(value)) {
      case SourceError::UnknownStdImport:
        return "unknown std import (enable the 'std-instruments' feature)";
      case SourceError::InvalidUtf8:
        return "stream did not contain valid UTF-8";
    }
    return "unknown source error";
  }

  // Maps each code to a generic condition, so a caller can compare the error with std::errc values
  // without knowing SourceError.
  std::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<SourceError>(value)) {
      case SourceError::UnknownStdImport:
        return std::errc::no_such_file_or_directory;
      case SourceError::InvalidUtf8:
        return std::errc::illegal_byte_sequence;
    }
    return {value, *this};
  }
};

constexpr std::string_view std_prefix = "std:";

// The path's bytes when they are UTF-8 text.
std::optional<std::string_view> utf8_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (!basis::is_valid_utf8(bytes)) return std::nullopt;
  return std::string_view(bytes);
}

ParseError read_error(const std::filesystem::path& path, std::error_code error) {
  return ParseError{ParseError::ImportRead{path, error}};
}

}  // namespace

const std::error_category& source_category() {
  // std::error_category objects compare by address, so all codes must share this single instance.
  static const SourceCategory category;
  return category;
}

std::error_code make_error_code(SourceError error) { return {static_cast<int>(error), source_category()}; }

bool is_std_path(const std::filesystem::path& path) {
  auto text = utf8_text(path);
  return text && text->starts_with(std_prefix);
}

// Gives nullopt both for a path without the prefix and for an unknown std name; callers that must
// tell them apart use read_source.
std::optional<std::string> std_import(const std::filesystem::path& path) {
  auto text = utf8_text(path);
  if (!text || !text->starts_with(std_prefix)) return std::nullopt;
  auto source = std_source(*text);
  if (!source) return std::nullopt;
  return std::string(*source);
}

std::expected<std::string, ParseError> read_source(const std::filesystem::path& path) {
  if (is_std_path(path)) {
    // An unknown std name ends in an error here and does not fall through to a file of that name.
    if (auto source = std_source(path.native())) return std::string(*source);
    return std::unexpected(read_error(path, SourceError::UnknownStdImport));
  }

  // The lossy copy lets a path with invalid bytes still be searched and shown in the error.
  std::string shown = basis::to_utf8_lossy(path.native());
  if (shown.find("://") != std::string::npos) {
    return std::unexpected(
        ParseError{ParseError::ImportDownload{std::move(shown), "the 'online' feature is disabled"}});
  }

  auto text = basis::read_whole_file(path);
  if (!text) return std::unexpected(read_error(path, text.error()));
  if (!basis::is_valid_utf8(*text)) return std::unexpected(read_error(path, SourceError::InvalidUtf8));
  return std::move(*text);
}

}  // namespace songloom::track::format
