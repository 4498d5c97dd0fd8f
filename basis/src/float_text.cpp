/*
 * Gives the shortest decimal text that reads back as the same float or double, in positional
 * notation without an exponent. Both overloads share one template, which answers nan and the
 * infinities itself and passes the scientific digits from std::to_chars to a helper that moves the
 * decimal point.
 */
#include "basis/float_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace basis {
namespace {

// Expands the scientific form "[-]d[.ddd]e±XX" that std::to_chars gives for the shortest
// round-trip digits into plain positional notation.
std::string expand_scientific(std::string_view sci) {
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  const std::string_view mantissa = sci.substr(0, e);
  std::string_view exponent_text = sci.substr(e + 1);
  // std::from_chars accepts no leading plus; unstripped, "+20" would leave the exponent at 0.
  if (!exponent_text.empty() && exponent_text.front() == '+') {
    exponent_text.remove_prefix(1);
  }
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string digits;
  for (char c : mantissa) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  // The sign is already in place, so negative zero comes out as "-0".
  if (digits == "0") {
    out.push_back('0');
    return out;
  }
  // The value is 0.<digits> × 10^point.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  // 1.25e-03 has point -2 and gives 0.00125; 1.5e+03 has point 4 and gives 1500; 1.25e+01 has
  // point 2 and gives 12.5.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

template <class F>
std::string shortest(F value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < F{0} ? "-inf" : "inf";
  }
  // A double in this form needs at most 24 characters, so the conversion cannot run out of room.
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  return expand_scientific(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

}  // namespace

std::string shortest_text(float value) { return shortest(value); }

std::string shortest_text(double value) { return shortest(value); }

}  // namespace basis
