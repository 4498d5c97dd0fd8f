#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

namespace basis {

// What a number too large or too small for its type turns into.
enum class Overflow {
  Error,     // the token is refused
  Infinite,  // overflow gives ±infinity, underflow gives ±0 (as IEEE rounding would)
};

// Strict decimal number parsing. The token must be consumed whole: an optional sign ("+" or
// "-"), then digits with an optional "." and an optional exponent ("1.5", ".5", "5.", "-2e-3").
// Refused: empty text, surrounding white space, a sign followed by another sign, a dangling
// exponent ("1e"), hexadecimal, and the words "nan", "inf" and "infinity" in any spelling, so
// that no text file can smuggle a NaN or an infinity in. Infinities appear only through
// Overflow::Infinite.
std::optional<float> parse_float(std::string_view text, Overflow overflow = Overflow::Error);
std::optional<double> parse_double(std::string_view text, Overflow overflow = Overflow::Error);

// Strict decimal integer parsing: an optional "+" (or "-" for signed types) followed by
// digits only, the whole token consumed; a value outside the type's range is refused.
template <std::integral I>
requires(!std::same_as<I, bool>) std::optional<I> parse_int(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // std::from_chars would take "+-5" as -5 once the "+" is gone.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
      return std::nullopt;
    }
  }
  I value{};
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, 10);
  if (result.ec != std::errc{} || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace basis
