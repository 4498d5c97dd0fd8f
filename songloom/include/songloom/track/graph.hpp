#pragma once

// The song program: an entry music document merged with its imports, checked, with its entry song.

#include "songloom/track/multisong/resolve.hpp"

#include "quiredoc/document.hpp"
#include "quiredoc/error.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The nine lists' kept lines, in list order: the first that is not blank fails.
std::expected<void, quiredoc::ParseError> check_section_preambles(const multisong::MusicDocument& document);
std::expected<void, quiredoc::ParseError> check_meta_directives(const multisong::MusicDocument& document);

// What the song player runs: an entry music document with every import merged in, and the name
// of its first song. Built once, then only read, so one program can be shared between threads.
struct SongProgram {
  multisong::MusicDocument document;
  std::string entry;
  std::optional<std::filesystem::path> origin;

  // `sources` are (name, text) pairs; a name given twice keeps the later text. Imports come
  // from the built-in library and from these texts by file name; nothing is read from disk.
  static std::expected<SongProgram, quiredoc::ParseError> from_sources(
      std::string_view entry_name, std::span<const std::pair<std::string, std::string>> sources);
  // Checks a document whose imports are resolved and picks its first song.
  static std::expected<SongProgram, quiredoc::ParseError> from_document(multisong::MusicDocument document,
                                                                        std::optional<std::filesystem::path> origin);

  const Song* entry_song() const;
  // Beats: the song's fixed length, else where the furthest of its layers ends.
  std::optional<float> song_length(std::string_view song_name) const;
  // The layers on a cycle of subtrack placements, sorted, each once.
  std::vector<std::string> cyclic_subtracks() const;
  // "<song>::<marker>" for every jump-at whose marker its song does not define.
  std::vector<std::string> unresolved_jump_markers() const;
  // Targets of jumps and jump-ats that name no song, repeats kept.
  std::vector<std::string> unresolved_jump_targets() const;
};

}  // namespace songloom::track::graph
