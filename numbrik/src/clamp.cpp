#include "numbrik/clamp.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace numbrik::detail {
namespace {

// The standard formatters stop at 64 bits, and the bounds must be shown in full.
std::string decimal(u128 magnitude, bool negative) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    digits.insert(digits.begin(), '-');
  }
  return digits;
}

std::string decimal(u128 value) { return decimal(value, false); }

std::string decimal(i128 value) {
  // Negating in unsigned arithmetic keeps the most negative value representable.
  const u128 magnitude = value < 0 ? u128{0} - static_cast<u128>(value) : static_cast<u128>(value);
  return decimal(magnitude, value < 0);
}

// Enough digits that every float and double reads back to itself.
std::string decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

template <class T>
[[noreturn]] void report_and_abort(T min, T max) {
  const std::string message = "min > max. min = " + decimal(min) + ", max = " + decimal(max) + "\n";
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void inverted_clamp_bounds(i128 min, i128 max) { report_and_abort(min, max); }
void inverted_clamp_bounds(u128 min, u128 max) { report_and_abort(min, max); }
void inverted_clamp_bounds(double min, double max) { report_and_abort(min, max); }

}  // namespace numbrik::detail
