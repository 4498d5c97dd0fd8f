// The text of an import comes from the built-in library ("std:" names), never from the web, or
// from a file that must be UTF-8. The input is an import name, a line end and a file's content:
// a "std:" name gives that library text or the unknown-name error, an address with "://" the
// download error without touching the file system, and any other name its file's content exactly
// when it is UTF-8 and the not-UTF-8 error otherwise.

#include "fuzz_checks.hpp"

#include "songloom/track/format/source.hpp"

#include "basis/temp_folder.hpp"
#include "basis/utf8.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

namespace {

namespace fs = std::filesystem;
using songloom::ParseError;
using songloom::fuzzing::check;
namespace format = songloom::track::format;

bool is_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::error_code read_error_of(const ParseError& error) {
  const auto* read = std::get_if<ParseError::ImportRead>(&error.kind);
  check(read != nullptr, "an import failed with something other than a read error");
  return read->error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const basis::testing::TempFolder folder("songloom_source");  // for the whole run
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string_view name = input.substr(0, line_end);
  const std::string_view content = line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);

  if (basis::is_valid_utf8(name) && name.starts_with("std:")) {
    const auto source = format::read_source(fs::path(std::string(name)));
    if (const auto library = format::std_source(name)) {
      check(source && *source == *library, "a library name did not give its text");
    } else {
      check(!source && read_error_of(source.error()) == format::SourceError::UnknownStdImport,
            "an unknown library name did not give its error");
    }
    return 0;
  }
  if (basis::to_utf8_lossy(name).find("://") != std::string::npos) {
    const auto source = format::read_source(fs::path(std::string(name)));
    check(!source && std::holds_alternative<ParseError::ImportDownload>(source.error().kind),
          "a web address was not refused");
    return 0;
  }

  const fs::path file = folder.path() / (is_file_name(name) ? std::string(name) : std::string("source.track"));
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  const auto source = format::read_source(file);
  if (basis::is_valid_utf8(content)) {
    check(source && *source == content, "a UTF-8 file did not read as it is");
  } else {
    check(!source && read_error_of(source.error()) == format::SourceError::InvalidUtf8,
          "a file that is not UTF-8 did not give its error");
  }
  fs::remove(file);
  return 0;
}
