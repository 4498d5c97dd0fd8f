/*
 * Encodes std::array through its element codec; N comes from the type, so writer and reader must
 * agree on it.
 */
#pragma once

#include <array>
#include <cstddef>

#include "wirepack/stream.hpp"

namespace wirepack {

// A fixed array is its elements one after another, without a length.
template <class T, std::size_t N, class S>
requires ToStream<T, S> && FromStream<T, S>
struct Codec<std::array<T, N>, S> {
  static Status to_stream(const std::array<T, N>& values, Writer& writer) {
    for (const T& value : values) {
      // Elements already written stay in the writer when a later one fails.
      if (auto status = Codec<T, S>::to_stream(value, writer); !status) return status;
    }
    return {};
  }

  static Result<std::array<T, N>> from_stream(Reader& reader) {
    // Elements are created first and then overwritten, so T must be default-constructible.
    std::array<T, N> values{};
    for (T& value : values) {
      auto element = Codec<T, S>::from_stream(reader);
      if (!element) return std::unexpected(element.error());
      value = std::move(*element);
    }
    return values;
  }
};

}  // namespace wirepack
