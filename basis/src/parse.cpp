#include "basis/parse.hpp"

#include <cstdint>
#include <limits>

namespace basis {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a token that std::from_chars found out of range: whether its magnitude is at least 1,
// which tells an overflow from an underflow (the range of every float type spans 1 with many
// decades to spare). `text` has no sign and follows the decimal grammar.
bool magnitude_at_least_one(std::string_view text) {
  std::size_t i = 0;
  std::int64_t decade = 0;  // power of ten of the first non-zero digit
  bool found = false;
  std::int64_t integer_digits_after_first = 0;
  while (i < text.size() && is_digit(text[i])) {
    if (found) {
      ++integer_digits_after_first;
    } else if (text[i] != '0') {
      found = true;
    }
    ++i;
  }
  if (found) {
    decade = integer_digits_after_first;
  } else if (i < text.size() && text[i] == '.') {
    ++i;
    std::int64_t position = 0;
    while (i < text.size() && is_digit(text[i])) {
      ++position;
      if (text[i] != '0') {
        found = true;
        break;
      }
      ++i;
    }
    decade = -position;
  }
  if (!found) {
    return false;  // zero never overflows
  }
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) {
    return decade >= 0;
  }
  std::size_t j = e + 1;
  bool negative = false;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
    negative = text[j] == '-';
    ++j;
  }
  // Saturate: an exponent of a billion already decides the question.
  std::int64_t exponent = 0;
  for (; j < text.size() && is_digit(text[j]); ++j) {
    if (exponent < 1'000'000'000) {
      exponent = exponent * 10 + (text[j] - '0');
    }
  }
  return decade + (negative ? -exponent : exponent) >= 0;
}

template <class F>
std::optional<F> parse_floating(std::string_view text, Overflow overflow) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Rules out a second sign and every spelling of nan and infinity.
  if (body.empty() || !(is_digit(body.front()) || body.front() == '.')) {
    return std::nullopt;
  }
  F value{};
  const char* end = body.data() + body.size();
  const auto result = std::from_chars(body.data(), end, value, std::chars_format::general);
  if (result.ptr != end) {
    return std::nullopt;
  }
  if (result.ec == std::errc::result_out_of_range) {
    if (overflow == Overflow::Error) {
      return std::nullopt;
    }
    value = magnitude_at_least_one(body) ? std::numeric_limits<F>::infinity() : F{0};
  } else if (result.ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<float> parse_float(std::string_view text, Overflow overflow) {
  return parse_floating<float>(text, overflow);
}

std::optional<double> parse_double(std::string_view text, Overflow overflow) {
  return parse_floating<double>(text, overflow);
}

}  // namespace basis
