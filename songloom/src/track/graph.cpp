#include <songloom/track/graph.hpp>

#include <songloom/parse_error.hpp>
#include <songloom/track/format/source.hpp>

#include <basis/utf8.hpp>
#include <quiredoc/imports.hpp>
#include <quiredoc/resolve.hpp>

#include <fmt/format.h>

namespace songloom::track::graph {

namespace {

quiredoc::ParseError program_error(songloom::ParseError error) {
  return quiredoc::ParseError::Section{quiredoc::BoxedError(std::move(error))};
}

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

}  // namespace

std::optional<quiredoc::LoadedSource> SourceLoader::operator()(const std::filesystem::path& resolved, bool) const {
  if (auto library = format::std_import(resolved)) return quiredoc::LoadedSource{std::move(*library), resolved.native()};
  if (quiredoc::is_url(basis::to_utf8_lossy(resolved.native()))) return std::nullopt;
  const std::string name = resolved.filename().native();
  if (name.empty() || !basis::is_valid_utf8(name)) return std::nullopt;
  auto found = sources_->find(name);
  if (found == sources_->end()) return std::nullopt;
  return quiredoc::LoadedSource{found->second, key(resolved)};
}

std::string SourceLoader::key(const std::filesystem::path& resolved) const {
  if (format::std_source(resolved.native())) return resolved.native();
  if (quiredoc::is_url(basis::to_utf8_lossy(resolved.native()))) return "url " + resolved.native();
  const std::string name = resolved.filename().native();
  if (name.empty() || !basis::is_valid_utf8(name)) return "path " + resolved.native();
  return name;
}

std::expected<void, quiredoc::ParseError> check_meta_directives(std::span<const std::string> preamble) {
  for (std::size_t i = 0; i < preamble.size(); ++i) {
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

std::expected<void, quiredoc::ParseError> check_kept_lines(std::string_view block_name,
                                                           std::span<const std::string> lines) {
  for (const auto& raw : lines) {
    const std::string_view line = basis::trim_white_space(raw);
    if (line.empty()) continue;
    std::string hint;
    const std::size_t colon = line.find(':');
    if (block_name == "Sounds" && colon != std::string_view::npos && colon > 0 &&
        !contains_white_space(line.substr(0, colon))) {
      hint = fmt::format("the pre-0.20 one-line sound syntax was replaced by a '## {}' block, one harmonic per "
                         "line and every setting as its own '@' directive",
                         line.substr(0, colon));
    } else {
      hint = fmt::format("move it into a '## <name>' block under '# {}'", block_name);
    }
    return std::unexpected(program_error(songloom::ParseError{songloom::ParseError::Document{
        fmt::format("'{}' sits before the first block of '# {}', where nothing reads it: {}", line, block_name,
                    hint)}}));
  }
  return {};
}

}  // namespace songloom::track::graph
