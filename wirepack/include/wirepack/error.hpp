#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace wirepack {

enum class ErrorKind : std::uint8_t {
  UnexpectedEnd,  // fewer bytes left than the value needs
  InvalidData,    // bytes that no value of the type is written as
};

// A decoding failure. `message` is the text shown to whoever reads the error.
struct Error {
  ErrorKind kind;
  std::string message;

  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

Error unexpected_end();
Error invalid_data(std::string message);
Error invalid_byte_representation();
Error invalid_discriminant(std::uint64_t index);
Error text_too_long(std::uint64_t length, std::uint64_t limit);
Error list_too_long(std::uint64_t count, std::uint64_t limit);

}  // namespace wirepack
