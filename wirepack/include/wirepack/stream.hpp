#pragma once

#include <concepts>

#include "wirepack/default_settings.hpp"
#include "wirepack/error.hpp"
#include "wirepack/io.hpp"

namespace wirepack {

// The encoding of one type under one settings type. Each encodable type specialises it with
//   static Status to_stream(const T&, Writer&);   // appends the value's bytes
//   static Result<T> from_stream(Reader&);        // reads exactly the value's bytes
template <class T, class S = PortableSettings>
struct Codec;

template <class T, class S>
concept ToStream = requires(const T& value, Writer& writer) {
  { Codec<T, S>::to_stream(value, writer) } -> std::same_as<Status>;
};

template <class T, class S>
concept FromStream = requires(Reader& reader) {
  { Codec<T, S>::from_stream(reader) } -> std::same_as<Result<T>>;
};

template <class S = PortableSettings, class T>
requires ToStream<T, S> Status to_stream(const T& value, Writer& writer) {
  return Codec<T, S>::to_stream(value, writer);
}

template <class T, class S = PortableSettings>
requires FromStream<T, S> Result<T> from_stream(Reader& reader) { return Codec<T, S>::from_stream(reader); }

}  // namespace wirepack
