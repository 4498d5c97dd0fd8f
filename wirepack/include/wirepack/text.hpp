#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "wirepack/stream.hpp"

namespace wirepack {

inline constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// Where the first byte that does not begin a well-formed UTF-8 sequence sits (overlong forms,
// surrogates and code points above U+10FFFF are not well formed), or nothing for valid text.
std::optional<std::size_t> utf8_error_position(std::string_view bytes);

// The invalid-data error for text that is not UTF-8; it names the offending byte.
Error invalid_utf8(std::size_t position);

template <class S>
Status text_to_stream(std::string_view text, Writer& writer) {
  if (auto status = S::size_to_stream(text.size(), writer); !status) return status;
  writer.insert(writer.end(), text.begin(), text.end());
  return {};
}

// Reads a text of at most `max_bytes` bytes. The limit is checked on the declared length, before
// any text byte is touched, so a length meant to exhaust memory costs nothing.
template <class S>
Result<std::string> text_from_stream(Reader& reader, std::size_t max_bytes = unlimited) {
  auto length = S::size_from_stream(reader);
  if (!length) return std::unexpected(length.error());
  if (*length > max_bytes) return std::unexpected(text_too_long(*length, max_bytes));
  auto bytes = reader.take(*length);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (auto position = utf8_error_position(text)) return std::unexpected(invalid_utf8(*position));
  return text;
}

template <class S>
struct Codec<std::string, S> {
  static Status to_stream(const std::string& text, Writer& writer) { return text_to_stream<S>(text, writer); }
  static Result<std::string> from_stream(Reader& reader) { return text_from_stream<S>(reader); }
};

}  // namespace wirepack
