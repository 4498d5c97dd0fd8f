/*
 * Reads a track's source text through format::read_source and rewraps a failure as a section
 * error, so callers handle one error type.
 */
#include "songloom/track/source.hpp"

#include "songloom/track/format/source.hpp"

namespace songloom::track {

std::expected<std::string, quiredoc::ParseError> read_source(const std::filesystem::path& path) {
  auto text = format::read_source(path);
  if (!text) return std::unexpected(quiredoc::ParseError(quiredoc::ParseError::Section{std::move(text.error())}));
  return std::move(*text);
}

}  // namespace songloom::track
