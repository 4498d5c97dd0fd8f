#pragma once
// The one error type of the canvas. Every kind displays as "canvas error"; the detail text (and
// the I/O error code of IoError) is there for whoever inspects the value.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace plenvas {

class ErrorKind {
 public:
  enum Kind : std::uint8_t {
    Unspecified,
    GeneralError,
    ImageError,
    IoError,
    FontUnreadable,
    FontNotFound,
    GlyphTooLarge,
    ShaderCompileError,
    ProgramLinkError,
    FramebufferError,
    ImageIdNotFound,
    ImageUpdateOutOfBounds,
    ImageUpdateWithDifferentFormat,
    UnsupportedImageFormat,
  };

  ErrorKind(Kind kind) : kind_(kind) {}  // NOLINT: implicit, so kinds can be returned directly
  ErrorKind(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  static ErrorKind io_error(std::error_code code) {
    ErrorKind error(IoError, code.message());
    error.io_code_ = code;
    return error;
  }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::error_code io_code() const { return io_code_; }

  static constexpr std::string_view text() { return "canvas error"; }

  friend bool operator==(const ErrorKind& lhs, const ErrorKind& rhs) {
    return lhs.kind_ == rhs.kind_ && lhs.detail_ == rhs.detail_ && lhs.io_code_ == rhs.io_code_;
  }

 private:
  Kind kind_;
  std::string detail_;
  std::error_code io_code_;
};

}  // namespace plenvas
