#pragma once
// Text forms shared by the canvas's bit sets: set names joined by " | ", unnamed bits as "0x…".

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace plenvas {

enum class FlagsParseError : std::uint8_t {
  EmptyFlag,         // two separators in a row, or one at an end
  InvalidNamedFlag,  // a name that is not one of the set's flags (names are case-sensitive)
  InvalidHexFlag,    // "0x" not followed by a hexadecimal number that fits the set
};

std::string_view message(FlagsParseError error);

struct FlagName {
  std::string_view name;
  std::uint32_t bits;
};

namespace detail {
std::string format_flags(std::uint32_t bits, std::span<const FlagName> names);
// max_value bounds hexadecimal parts to the width of the set.
std::expected<std::uint32_t, FlagsParseError> parse_flags(std::string_view text, std::span<const FlagName> names,
                                                          std::uint32_t max_value);
}  // namespace detail

}  // namespace plenvas
