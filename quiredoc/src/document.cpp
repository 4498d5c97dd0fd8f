/*
 * Lets a preamble hold just blank lines and lines whose first visible character is '@', reporting
 * the first other line trimmed, and words the error for imports nested too deep.
 */
#include "quiredoc/document.hpp"

#include <fmt/format.h>

#include "basis/utf8.hpp"

namespace quiredoc {

std::expected<void, ParseError> reject_stray_meta(std::span<const std::string> preamble) {
  for (const auto& line : preamble) {
    auto trimmed = basis::trim_white_space(line);
    if (!trimmed.empty() && trimmed.front() != '@') {
      return std::unexpected(ParseError(ParseError::StrayLine{std::string(trimmed)}));
    }
  }
  return {};
}

std::string ImportTooDeep::message() const {
  return fmt::format("imports nested more than {} levels deep", max_import_depth);
}

}  // namespace quiredoc
