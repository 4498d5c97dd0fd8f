// Float text round trip on arbitrary bit patterns, and the number parsers on arbitrary text.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "basis/float_text.hpp"
#include "basis/parse.hpp"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

template <class F, class Bits>
void round_trip(const std::uint8_t* data) {
  Bits bits;
  std::memcpy(&bits, data, sizeof bits);
  const F value = std::bit_cast<F>(bits);
  if (!std::isfinite(value)) {
    return;
  }
  const std::string text = basis::shortest_text(value);
  check(text.find_first_not_of("-0123456789.") == std::string::npos);
  std::optional<F> back;
  if constexpr (sizeof(F) == 4) {
    back = basis::parse_float(text);
  } else {
    back = basis::parse_double(text);
  }
  check(back.has_value() && std::bit_cast<Bits>(*back) == bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 4) {
    round_trip<float, std::uint32_t>(data);
  }
  if (size >= 8) {
    round_trip<double, std::uint64_t>(data);
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = basis::parse_float(text);
  const auto lenient = basis::parse_float(text, basis::Overflow::Infinite);
  // Only finite numbers come out in strict mode, and the flag changes nothing for them.
  if (strict) {
    check(std::isfinite(*strict) && lenient &&
          std::bit_cast<std::uint32_t>(*lenient) == std::bit_cast<std::uint32_t>(*strict));
  }
  if (lenient) {
    check(!std::isnan(*lenient));
    check(strict.has_value() || std::isinf(*lenient) || *lenient == 0.0f);
  }
  const auto strict_double = basis::parse_double(text);
  if (strict_double) {
    check(std::isfinite(*strict_double));
  }
  if (const auto integer = basis::parse_int<std::int64_t>(text)) {
    check(basis::parse_double(text).has_value());  // every integer token is a number token
  }
  return 0;
}
