/*
 * Edits text as UTF-8 while counting characters, so `chars_` has to change with every edit of
 * `text_`.
 */
#include "menu/text_field.hpp"

#include "basis/utf8.hpp"

namespace rallox::game::ui::text_field {

TextField::TextField(std::string_view initial, std::size_t max_chars) : max_chars_(max_chars) {
  const basis::Utf8Scalars scalars(initial);
  auto it = scalars.begin();
  for (; it != scalars.end() && chars_ < max_chars_; ++it) ++chars_;
  // The offset is in bytes where counting stopped, so no character is split: with a limit of 2,
  // "aéb" is cut at byte 3.
  text_ = initial.substr(0, it.offset());
}

bool TextField::insert(std::string_view typed) {
  bool appended = false;
  for (const char32_t c : basis::Utf8Scalars(typed)) {
    if (basis::is_control(c)) continue;
    if (chars_ >= max_chars_) break;
    basis::append_utf8(text_, c);
    ++chars_;
    appended = true;
  }
  return appended;
}

bool TextField::backspace() {
  if (text_.empty()) return false;
  // Decoded from the front, so an ill-formed sequence goes as the one character it was counted as.
  std::size_t last = 0;
  const basis::Utf8Scalars scalars(text_);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) last = it.offset();
  // `last` is where the final character starts, so erasing to the end removes all its bytes and
  // matches the single decrement.
  text_.erase(last);
  --chars_;
  return true;
}

std::string TextField::trimmed_or(std::string_view fallback) const {
  const std::string_view trimmed = basis::trim_white_space(text_);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

}  // namespace rallox::game::ui::text_field
