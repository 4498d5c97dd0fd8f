#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace basis {

inline constexpr char32_t replacement_character = U'\uFFFD';

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// One step of decoding at the start of `bytes` (which must not be empty). An invalid sequence
// yields U+FFFD with `valid` false and `length` covering its maximal subpart: the longest
// prefix of a well-formed sequence, or a single byte when no sequence starts there.
struct Utf8Step {
  char32_t scalar;
  std::uint8_t length;
  bool valid;
};
Utf8Step decode_utf8_step(std::string_view bytes);

// Lossy repair: every maximal subpart of an ill-formed sequence becomes one U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);
std::u32string decode_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a scalar value; surrogates and values above U+10FFFF, which have
// none, are appended as U+FFFD.
void append_utf8(std::string& out, char32_t scalar);

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters. Bytes of ill-formed sequences
// are not white space, so they stop the trimming.
std::string_view trim_white_space(std::string_view text);

// C0 controls (U+0000..U+001F), DEL (U+007F) and C1 controls (U+0080..U+009F).
bool is_control(char32_t c);

// The text with every control character taken out (decoded lossily first).
std::string remove_control_characters(std::string_view text);

// Iterates the scalar values of a text, decoding lossily:
//   for (char32_t c : Utf8Scalars(text)) ...
// The iterator also tells the byte offset and length of the current sequence.
class Utf8Scalars {
 public:
  class iterator {
   public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // it yields values, not references

    iterator() = default;
    char32_t operator*() const { return step_.scalar; }
    iterator& operator++() {
      offset_ += step_.length;
      load();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.offset_ == b.offset_; }

    std::size_t offset() const { return offset_; }
    std::size_t length() const { return step_.length; }
    bool valid() const { return step_.valid; }

   private:
    friend class Utf8Scalars;
    iterator(std::string_view text, std::size_t offset) : text_(text), offset_(offset) { load(); }
    void load() { step_ = offset_ < text_.size() ? decode_utf8_step(text_.substr(offset_)) : Utf8Step{0, 0, true}; }

    std::string_view text_;
    std::size_t offset_ = 0;
    Utf8Step step_{0, 0, true};
  };

  explicit Utf8Scalars(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

}  // namespace basis
