/*
 * Builds the errors that decoding returns: one kind for input that ran out, another for bytes that
 * are present but unacceptable, whose messages carry the offending number.
 */
#include "wirepack/error.hpp"

#include <fmt/format.h>

namespace wirepack {

Error unexpected_end() { return {ErrorKind::UnexpectedEnd, "failed to fill whole buffer"}; }

Error invalid_data(std::string message) { return {ErrorKind::InvalidData, std::move(message)}; }

Error invalid_byte_representation() { return invalid_data("Invalid byte representation"); }

Error invalid_discriminant(std::uint64_t index) {
  return invalid_data(fmt::format("Invalid enum discriminant: {}", index));
}

// Both numbers go into the message, as in "text of 5 bytes exceeds 4".
Error text_too_long(std::uint64_t length, std::uint64_t limit) {
  return invalid_data(fmt::format("text of {} bytes exceeds {}", length, limit));
}

Error list_too_long(std::uint64_t count, std::uint64_t limit) {
  return invalid_data(fmt::format("list of {} elements exceeds {}", count, limit));
}

}  // namespace wirepack
