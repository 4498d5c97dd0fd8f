/*
 * Converts a 32-bit flag set to text and back, using a table of names and bit patterns supplied by
 * the caller. Formatting writes the names it can match and puts leftover bits in one hex part;
 * parsing accepts names and hex parts in any mix, so bits without a name can survive a round trip.
 * Parse failures come back as an error value, which message() turns into fixed text.
 */
#include "plenvas/flags.hpp"

#include <fmt/format.h>
#include "basis/utf8.hpp"

namespace plenvas {

std::string_view message(FlagsParseError error) {
  switch (error) {
    case FlagsParseError::EmptyFlag:
      return "encountered empty flag";
    case FlagsParseError::InvalidNamedFlag:
      return "unrecognized named flag";
    case FlagsParseError::InvalidHexFlag:
      return "invalid hex flag";
  }
  return "invalid flag";
}

namespace detail {

std::string format_flags(std::uint32_t bits, std::span<const FlagName> names) {
  std::string out;
  std::uint32_t rest = bits;
  for (const FlagName& flag : names) {
    // The first test needs every bit of the flag in the input, the second needs at least one bit
    // not yet written. A combined name listed after its parts is therefore skipped: with A=1, B=2,
    // AB=3 and bits 3 the result is "A | B". An entry with no bits is never printed.
    if ((bits & flag.bits) == flag.bits && (rest & flag.bits) != 0) {
      if (!out.empty()) out += " | ";
      out += flag.name;
      rest &= ~flag.bits;
    }
  }
  if (rest != 0) {
    if (!out.empty()) out += " | ";
    out += fmt::format("0x{:x}", rest);
  }
  return out;
}

std::expected<std::uint32_t, FlagsParseError> parse_flags(std::string_view text, std::span<const FlagName> names,
                                                          std::uint32_t max_value) {
  text = basis::trim_white_space(text);
  // Blank text as a whole is the empty set, but a blank part beside a bar is an error: "A |" ends
  // in EmptyFlag.
  if (text.empty()) return 0u;
  std::uint32_t bits = 0;
  while (true) {
    const std::size_t bar = text.find('|');
    const std::string_view part = basis::trim_white_space(text.substr(0, bar));
    if (part.empty()) return std::unexpected(FlagsParseError::EmptyFlag);
    if (part.starts_with("0x")) {
      const std::string_view digits = part.substr(2);
      if (digits.empty()) return std::unexpected(FlagsParseError::InvalidHexFlag);
      std::uint64_t value = 0;
      for (char ch : digits) {
        int digit = -1;
        if (ch >= '0' && ch <= '9')
          digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
          digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
          digit = ch - 'A' + 10;
        if (digit < 0) return std::unexpected(FlagsParseError::InvalidHexFlag);
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps value within 32 bits before the next multiplication, so a
        // long run of digits cannot overflow the 64-bit value.
        if (value > max_value) return std::unexpected(FlagsParseError::InvalidHexFlag);
      }
      bits |= static_cast<std::uint32_t>(value);
    } else {
      bool found = false;
      for (const FlagName& flag : names) {
        if (flag.name == part) {
          bits |= flag.bits;
          found = true;
          break;
        }
      }
      if (!found) return std::unexpected(FlagsParseError::InvalidNamedFlag);
    }
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return bits;
}

}  // namespace detail
}  // namespace plenvas
