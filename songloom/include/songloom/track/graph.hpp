#pragma once

// The song program: an entry music document merged with its imports, checked, with its entry song.

#include <quiredoc/document.hpp>
#include <quiredoc/error.hpp>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace songloom::track::graph {

// Serves the imports of a program built from in-memory texts: "std:" names from the built-in
// library, other paths by their last component among the given sources (directories play no
// part). Web addresses are refused. Nothing is read from the file system, and the keys under
// which sources count as loaded are the loader's own.
class SourceLoader {
 public:
  explicit SourceLoader(const std::map<std::string, std::string, std::less<>>& sources) : sources_(&sources) {}

  std::optional<quiredoc::LoadedSource> operator()(const std::filesystem::path& resolved, bool refresh) const;
  std::string key(const std::filesystem::path& resolved) const;

 private:
  const std::map<std::string, std::string, std::less<>>* sources_;
};

// Fails on the first preamble line that starts with "@" but that the import reader does not take
// as an import: a song directive outside a song, or an "@import" line it ignores.
std::expected<void, quiredoc::ParseError> check_meta_directives(std::span<const std::string> preamble);

// Fails on the first line that is not blank among the lines kept before the first item of the
// blocks named `block_name`: nothing would read it.
std::expected<void, quiredoc::ParseError> check_kept_lines(std::string_view block_name,
                                                           std::span<const std::string> lines);

}  // namespace songloom::track::graph
