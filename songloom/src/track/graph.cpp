/*
 * Builds a song program from named source texts and answers questions about it. The path runs from
 * from_sources, which parses the entry and resolves its imports through a SourceLoader, to
 * from_document, which rejects text that nothing would read and takes the first song as the entry.
 * The later queries leave the document as it is: lengths and cycles come from a LayerGraph built
 * afresh for each call, while unresolved jumps are found by plain lookups.
 */
#include "songloom/track/graph.hpp"

#include "songloom/parse_error.hpp"
#include "songloom/track/format/source.hpp"
#include "songloom/track/layer_graph.hpp"

#include "basis/utf8.hpp"
#include "quiredoc/imports.hpp"
#include "quiredoc/resolve.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace songloom::track::graph {

namespace {

quiredoc::ParseError program_error(songloom::ParseError error) {
  return quiredoc::ParseError::Section{quiredoc::BoxedError(std::move(error))};
}

// Skips leading white space and returns the run up to the next white space, as a view into text;
// blank input gives an empty view. An invalid byte counts as part of the token. For " import a"
// the result is "import", so a line "@ import a" passes the directive test in
// check_meta_directives and is left for its import test to judge.
std::string_view first_token(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const basis::Utf8Step step = basis::decode_utf8_step(text.substr(start));
    if (!step.valid || !basis::is_white_space(step.scalar)) break;
    start += step.length;
  }
  std::size_t end = start;
  while (end < text.size()) {
    const basis::Utf8Step step = basis::decode_utf8_step(text.substr(end));
    if (step.valid && basis::is_white_space(step.scalar)) break;
    end += step.length;
  }
  return text.substr(start, end - start);
}

bool contains_white_space(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    const basis::Utf8Step step = basis::decode_utf8_step(text.substr(position));
    if (step.valid && basis::is_white_space(step.scalar)) return true;
    position += step.length;
  }
  return false;
}

// For errors that concern the whole document: real lines count from 1, so 0 points at none of
// them.
quiredoc::ParseError line_zero(std::string message) {
  return program_error(songloom::ParseError{songloom::ParseError::Line{0, std::move(message)}});
}

template <class T>
std::expected<void, quiredoc::ParseError> check_list(const quiredoc::SectionList<T>& list) {
  return check_kept_lines(T::block_name, list.lines);
}

}  // namespace

// Tries the std library first, then gives up on URLs, then searches the given sources by file name
// alone. The directory is dropped, so "lib/a.txt" and "a.txt" both find the source "a.txt". The
// key handed back with the text has to agree with key(), because loaded sources are recognised by
// it.
std::optional<quiredoc::LoadedSource> SourceLoader::operator()(const std::filesystem::path& resolved, bool) const {
  if (auto library = format::std_import(resolved))
    return quiredoc::LoadedSource{std::move(*library), resolved.native()};
  if (quiredoc::is_url(basis::to_utf8_lossy(resolved.native()))) return std::nullopt;
  const std::string name = resolved.filename().native();
  if (name.empty() || !basis::is_valid_utf8(name)) return std::nullopt;
  auto found = sources_->find(name);
  if (found == sources_->end()) return std::nullopt;
  return quiredoc::LoadedSource{found->second, key(resolved)};
}

// Two paths that end in the same file name get the same key and so count as one source. The "url "
// and "path " prefixes mark paths that the loader cannot look up by name. Whether the name is
// among the sources is not checked here.
std::string SourceLoader::key(const std::filesystem::path& resolved) const {
  if (format::std_source(resolved.native())) return resolved.native();
  if (quiredoc::is_url(basis::to_utf8_lossy(resolved.native()))) return "url " + resolved.native();
  const std::string name = resolved.filename().native();
  if (name.empty() || !basis::is_valid_utf8(name)) return "path " + resolved.native();
  return name;
}

// Stops at the first line beginning with '@' that is not a readable import; lines without '@'
// pass. Reported numbers are the index in the preamble plus one.
std::expected<void, quiredoc::ParseError> check_meta_directives(std::span<const std::string> preamble) {
  for (std::size_t i = 0; i < preamble.size(); ++i) {
    // The trimmed view serves only these tests and the message. The import reader further down
    // gets the raw line, so an indented "@import a" is noticed here and then reported instead of
    // being lost.
    const std::string_view line = basis::trim_white_space(preamble[i]);
    if (!line.starts_with('@')) continue;
    const std::string_view directive = first_token(line.substr(1));
    if (directive != "import") {
      return std::unexpected(program_error(songloom::ParseError{songloom::ParseError::Line{
          i + 1, fmt::format("'@{}' outside a song block does nothing: only '@import' is a document-level "
                             "directive, a song header belongs in a '## <name>' block under '# Songs'",
                             directive)}}));
    }
    // The import reader takes only "@import " at the very start of a line with a path after it;
    // anything else that looks like an import would be dropped without a word.
    if (quiredoc::parse_imports(preamble.subspan(i, 1)).empty()) {
      return std::unexpected(program_error(songloom::ParseError{songloom::ParseError::Line{
          i + 1, fmt::format("'{}' is not read as an import: an import line begins at the start of the line "
                             "with '@import', one space and a path",
                             line)}}));
    }
  }
  return {};
}

// Fails on the first line that is not blank, so a section passes only if nothing but blank lines
// precedes its first block. The message quotes the line, since no line number is known here.
std::expected<void, quiredoc::ParseError> check_kept_lines(std::string_view block_name,
                                                           std::span<const std::string> lines) {
  for (const auto& raw : lines) {
    const std::string_view line = basis::trim_white_space(raw);
    if (line.empty()) continue;
    std::string hint;
    const std::size_t colon = line.find(':');
    // Recognises the old one-line form by a colon after a single word: "pad: x" gets the hint
    // naming '## pad'. "my pad: x" has white space before its colon and ":x" has no name, so both
    // get the general hint.
    if (block_name == "Sounds" && colon != std::string_view::npos && colon > 0 &&
        !contains_white_space(line.substr(0, colon))) {
      hint = fmt::format(
          "the pre-0.20 one-line sound syntax was replaced by a '## {}' block, one harmonic per "
          "line and every setting as its own '@' directive",
          line.substr(0, colon));
    } else {
      hint = fmt::format("move it into a '## <name>' block under '# {}'", block_name);
    }
    return std::unexpected(program_error(songloom::ParseError{songloom::ParseError::Document{fmt::format(
        "'{}' sits before the first block of '# {}', where nothing reads it: {}", line, block_name, hint)}}));
  }
  return {};
}

std::expected<void, quiredoc::ParseError> check_meta_directives(const multisong::MusicDocument& document) {
  return check_meta_directives(std::span<const std::string>(document.preamble));
}

std::expected<void, quiredoc::ParseError> check_section_preambles(const multisong::MusicDocument& document) {
  const TrackSections& s = document.sections;
  // The braced list runs all the checks before the loop starts; the loop then returns the first
  // failure in the order listed, which need not be the order of the sections in the document.
  for (auto check :
       {check_list(s.songs), check_list(s.layers), check_list(s.sounds), check_list(s.tunings), check_list(s.waves),
        check_list(s.subtitles), check_list(s.motifs), check_list(s.snapshots), check_list(s.reverb_presets)}) {
    if (!check) return check;
  }
  return {};
}

std::expected<SongProgram, quiredoc::ParseError> SongProgram::from_sources(
    std::string_view entry_name, std::span<const std::pair<std::string, std::string>> sources) {
  std::map<std::string, std::string, std::less<>> by_name;
  // When a name is given twice, the later text replaces the earlier one.
  for (const auto& [name, text] : sources) by_name.insert_or_assign(name, text);
  auto entry = by_name.find(entry_name);
  if (entry == by_name.end())
    return std::unexpected(line_zero(fmt::format("entry '{}' is not among the given sources", entry_name)));

  auto document = multisong::MusicDocument::parse_with(entry->second, false);
  if (!document) return std::unexpected(std::move(document.error()));
  SourceLoader loader(by_name);
  // The entry counts as loaded under the key an import of it would have, so that a cycle back to
  // it (even under an alias) adds nothing.
  auto resolved = document->resolve_imports_with_strictness(std::nullopt, false, false, loader,
                                                            loader.key(std::filesystem::path(entry->first)));
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The text came from memory, so there is no file to record as the origin.
  return from_document(std::move(*document), std::nullopt);
}

// Takes the document by value and moves it into the result once all checks pass. The emptiness
// test must come before the first song's name is read, because front() on an empty list is
// undefined.
std::expected<SongProgram, quiredoc::ParseError> SongProgram::from_document(
    multisong::MusicDocument document, std::optional<std::filesystem::path> origin) {
  if (auto checked = check_meta_directives(document); !checked) return std::unexpected(std::move(checked.error()));
  if (auto checked = check_section_preambles(document); !checked) return std::unexpected(std::move(checked.error()));
  if (document.sections.songs.items.empty()) return std::unexpected(line_zero("the entry document defines no song"));
  // The name is copied because the next line moves the document it lives in.
  std::string entry = document.sections.songs.items.front().name;
  return SongProgram{std::move(document), std::move(entry), std::move(origin)};
}

// Looks the entry up by name on each call, so the pointer leads into this program's own document
// and must not outlive it.
const Song* SongProgram::entry_song() const { return multisong::resolve_song(document, entry); }

// An unknown song gives nullopt, while a known song without content gives 0 unless it states a
// length.
std::optional<float> SongProgram::song_length(std::string_view song_name) const {
  const Song* song = multisong::resolve_song(document, song_name);
  if (song == nullptr) return std::nullopt;
  return LayerGraph(document.sections.layers.items, document.sections.motifs.items).song_length(*song);
}

std::vector<std::string> SongProgram::cyclic_subtracks() const {
  return LayerGraph(document.sections.layers.items, document.sections.motifs.items).cyclic_names();
}

// Lists each jump whose marker name is missing from its own song, written as "song::marker".
// Markers of other songs do not count, and a name used by two jumps appears twice.
std::vector<std::string> SongProgram::unresolved_jump_markers() const {
  std::vector<std::string> unresolved;
  for (const auto& [name, song, origin] : document.sections.songs.items) {
    for (const auto& jump_at : song.jump_ats) {
      // Only a position given as a string names a marker; other kinds have nothing to resolve.
      auto marker = std::get_if<std::string>(&jump_at.position.at);
      if (marker == nullptr) continue;
      const bool defined =
          std::any_of(song.markers.begin(), song.markers.end(), [&](const Marker& m) { return m.name == *marker; });
      if (!defined) unresolved.push_back(fmt::format("{}::{}", name, *marker));
    }
  }
  return unresolved;
}

// Covers plain jumps and positioned ones, song by song with the plain jumps first. A missing
// target is listed once per jump that uses it.
std::vector<std::string> SongProgram::unresolved_jump_targets() const {
  std::vector<std::string> unresolved;
  for (const auto& item : document.sections.songs.items) {
    for (const auto& jump : item.value.jumps) {
      if (multisong::resolve_jump(document, jump) == nullptr) unresolved.push_back(jump.target);
    }
    for (const auto& jump_at : item.value.jump_ats) {
      if (multisong::resolve_jump(document, jump_at.jump) == nullptr) unresolved.push_back(jump_at.jump.target);
    }
  }
  return unresolved;
}

}  // namespace songloom::track::graph
