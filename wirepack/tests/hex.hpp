/*
 * Converts between readable hex text and bytes so that tests can state wire forms literally and
 * compare them as strings, which makes a mismatch legible. It also teaches the test framework to
 * print wire errors.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "wirepack/error.hpp"

namespace wirepack_test {

// Bytes from text like "03 00 00 00 61"; spaces are ignored.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != '\n') digits += c;
  }
  // Digits are consumed in pairs, so an odd count means a mistyped literal and stops the test run.
  if (digits.size() % 2 != 0) std::abort();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // The separator goes before every byte but the first: 1 and 171 give "01 AB".
  for (std::uint8_t byte : bytes) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", byte);
  return text;
}

}  // namespace wirepack_test

namespace wirepack {

// Readable failures in test output.
inline void PrintTo(const Error& error, std::ostream* out) {
  *out << (error.kind == ErrorKind::UnexpectedEnd ? "unexpected end: " : "invalid data: ") << error.message;
}

}  // namespace wirepack
