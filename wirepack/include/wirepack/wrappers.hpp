/*
 * Carries an optional as one tag byte, followed by the value in its own codec under the same
 * settings S, so any nested type that can be streamed works here unchanged.
 */
#pragma once

#include <optional>

#include "wirepack/stream.hpp"

namespace wirepack {

// A tag byte, 0 absent or 1 present, then the value when present.
template <class T, class S>
requires ToStream<T, S> && FromStream<T, S>
struct Codec<std::optional<T>, S> {
  static Status to_stream(const std::optional<T>& value, Writer& writer) {
    writer.push_back(value ? 1 : 0);
    if (!value) return {};
    return Codec<T, S>::to_stream(*value, writer);
  }

  static Result<std::optional<T>> from_stream(Reader& reader) {
    auto tag = reader.take(1);
    if (!tag) return std::unexpected(tag.error());
    switch ((*tag)[0]) {
      case 0:
        return std::optional<T>{};
      case 1: {
        auto value = Codec<T, S>::from_stream(reader);
        if (!value) return std::unexpected(value.error());
        return std::optional<T>{std::move(*value)};
      }
      // Tags 2 to 255 are refused after the tag byte is consumed, so the cursor rests just past
      // it.
      default:
        return std::unexpected(invalid_byte_representation());
    }
  }
};

}  // namespace wirepack
