#pragma once

#include <cstddef>
#include <vector>

#include "wirepack/stream.hpp"
#include "wirepack/text.hpp"

namespace wirepack {

template <class T, class S>
requires ToStream<T, S> Status list_to_stream(const std::vector<T>& items, Writer& writer) {
  if (auto status = S::size_to_stream(items.size(), writer); !status) return status;
  for (const T& item : items) {
    if (auto status = Codec<T, S>::to_stream(item, writer); !status) return status;
  }
  return {};
}

// Reads a list of at most `max_count` elements. Storage grows only as elements arrive, never
// from the declared count: a huge count backed by a few bytes fails at the end of the input.
template <class T, class S>
requires FromStream<T, S> Result<std::vector<T>> list_from_stream(Reader& reader, std::size_t max_count = unlimited) {
  auto count = S::size_from_stream(reader);
  if (!count) return std::unexpected(count.error());
  if (*count > max_count) return std::unexpected(list_too_long(*count, max_count));
  std::vector<T> items;
  for (std::size_t i = 0; i < *count; ++i) {
    auto item = Codec<T, S>::from_stream(reader);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

template <class T, class S>
requires ToStream<T, S> && FromStream<T, S>
struct Codec<std::vector<T>, S> {
  static Status to_stream(const std::vector<T>& items, Writer& writer) { return list_to_stream<T, S>(items, writer); }
  static Result<std::vector<T>> from_stream(Reader& reader) { return list_from_stream<T, S>(reader); }
};

}  // namespace wirepack
