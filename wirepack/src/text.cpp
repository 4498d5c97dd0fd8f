/*
 * Walks text one UTF-8 sequence at a time to find the first ill-formed one, and words the error
 * for it.
 */
#include "wirepack/text.hpp"

#include <fmt/format.h>
#include "basis/utf8.hpp"

namespace wirepack {

std::optional<std::size_t> utf8_error_position(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const basis::Utf8Step step = basis::decode_utf8_step(bytes.substr(at));
    // The offset is where the sequence starts: 61 E2 82 gives 1.
    if (!step.valid) return at;
    at += step.length;
  }
  return std::nullopt;
}

Error invalid_utf8(std::size_t position) {
  return invalid_data(fmt::format("invalid UTF-8 sequence at byte {}", position));
}

}  // namespace wirepack
