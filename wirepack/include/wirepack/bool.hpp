#pragma once

#include "wirepack/stream.hpp"

namespace wirepack {

template <class S>
struct Codec<bool, S> {
  static Status to_stream(const bool& value, Writer& writer) {
    writer.push_back(value ? 1 : 0);
    return {};
  }

  // Only 0 and 1 are booleans; anything else is a corrupt or foreign message.
  static Result<bool> from_stream(Reader& reader) {
    auto byte = reader.take(1);
    if (!byte) return std::unexpected(byte.error());
    switch ((*byte)[0]) {
      case 0:
        return false;
      case 1:
        return true;
      default:
        return std::unexpected(invalid_byte_representation());
    }
  }
};

}  // namespace wirepack
