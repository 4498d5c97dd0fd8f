/*
 * Cuts text into words at Unicode white space, decoding one character at a time so that multi-byte
 * spaces count. The results are views into the argument, which must outlive them.
 */
#include "text.hpp"

#include "basis/utf8.hpp"

namespace quiredoc::text {

namespace {

// The loops below advance by this length, so it must not be 0 for text that is not empty.
std::size_t char_length(std::string_view text) { return basis::decode_utf8_step(text).length; }

}  // namespace

std::size_t white_space_at(std::string_view text) {
  if (text.empty()) return 0;
  // Ill-formed bytes are never white space.
  auto step = basis::decode_utf8_step(text);
  return step.valid && basis::is_white_space(step.scalar) ? step.length : 0;
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t pos = 0;
  // npos means no word is open. For ' ab c', start becomes 1, 'ab' is pushed at position 3, and
  // 'c' after the loop.
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    auto rest = text.substr(pos);
    if (auto space = white_space_at(rest)) {
      if (start != std::string_view::npos) result.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
      pos += space;
    } else {
      if (start == std::string_view::npos) start = pos;
      pos += char_length(rest);
    }
  }
  if (start != std::string_view::npos) result.push_back(text.substr(start));
  return result;
}

// Leading white space gives an empty first word, so callers wanting a real word trim first.
// Trailing white space stays in the second part.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto rest = text.substr(pos);
    if (white_space_at(rest) != 0) break;
    pos += char_length(rest);
  }
  auto value = text.substr(pos);
  while (auto space = white_space_at(value)) value.remove_prefix(space);
  return {text.substr(0, pos), value};
}

}  // namespace quiredoc::text
