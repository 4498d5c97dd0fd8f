#pragma once

// A one-line text the player types into (server address, room, nickname), limited to a number
// of characters (Unicode scalar values, not bytes).

#include <cstddef>
#include <string>
#include <string_view>

namespace rallox::game::ui::text_field {

class TextField {
 public:
  // Keeps the first `max_chars` characters of the initial text.
  TextField(std::string_view initial, std::size_t max_chars);

  // Appends the typed characters in order, skipping control characters, until the field is
  // full; the rest is dropped. True when something was appended.
  bool insert(std::string_view typed);
  // Removes the last character, all of its bytes. False when the field was empty.
  bool backspace();
  // The text without leading and trailing white space, or `fallback` when nothing else is left.
  std::string trimmed_or(std::string_view fallback) const;

  const std::string& text() const { return text_; }
  std::size_t max_chars() const { return max_chars_; }
  std::size_t char_count() const { return chars_; }

 private:
  std::string text_;
  std::size_t max_chars_;
  std::size_t chars_ = 0;
};

// The limits of the online page's fields.
inline constexpr std::size_t server_chars = 128;
inline constexpr std::size_t room_chars = 128;
inline constexpr std::size_t nickname_chars = 32;

}  // namespace rallox::game::ui::text_field
