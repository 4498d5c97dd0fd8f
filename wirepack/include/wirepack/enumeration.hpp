#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "wirepack/numbers.hpp"
#include "wirepack/stream.hpp"

namespace wirepack {

// An enumeration is its variant index as an unsigned 64-bit number, then the variant's fields.
template <class S>
Status discriminant_to_stream(std::uint64_t index, Writer& writer) {
  return Codec<std::uint64_t, S>::to_stream(index, writer);
}

template <class S>
Result<std::uint64_t> discriminant_from_stream(Reader& reader, std::uint64_t variant_count) {
  auto index = Codec<std::uint64_t, S>::from_stream(reader);
  if (!index) return std::unexpected(index.error());
  if (*index >= variant_count) return std::unexpected(invalid_discriminant(*index));
  return *index;
}

// An enumeration without fields joins the encoding by declaring, beside the type,
//   constexpr std::uint64_t wire_variant_count(E);
// its enumerators must then run from 0 to that count minus one.
template <class E>
concept FieldlessEnum = std::is_enum_v<E> && requires(E e) {
  { wire_variant_count(e) } -> std::convertible_to<std::uint64_t>;
};

template <FieldlessEnum E, class S>
struct Codec<E, S> {
  static Status to_stream(const E& value, Writer& writer) {
    return discriminant_to_stream<S>(static_cast<std::uint64_t>(std::to_underlying(value)), writer);
  }

  static Result<E> from_stream(Reader& reader) {
    auto index = discriminant_from_stream<S>(reader, wire_variant_count(E{}));
    if (!index) return std::unexpected(index.error());
    return static_cast<E>(*index);
  }
};

// An enumeration with fields is a std::variant whose alternative index is the variant index.
template <class... Ts, class S>
requires(sizeof...(Ts) > 0 && (ToStream<Ts, S> && ...) &&
         (FromStream<Ts, S> && ...)) struct Codec<std::variant<Ts...>, S> {
  using Variant = std::variant<Ts...>;

  static Status to_stream(const Variant& value, Writer& writer) {
    if (auto status = discriminant_to_stream<S>(value.index(), writer); !status) return status;
    return std::visit(
        [&writer](const auto& alternative) {
          return Codec<std::remove_cvref_t<decltype(alternative)>, S>::to_stream(alternative, writer);
        },
        value);
  }

  static Result<Variant> from_stream(Reader& reader) {
    auto index = discriminant_from_stream<S>(reader, sizeof...(Ts));
    if (!index) return std::unexpected(index.error());
    return read_alternative(reader, static_cast<std::size_t>(*index), std::index_sequence_for<Ts...>{});
  }

 private:
  template <std::size_t I>
  static Result<Variant> read_one(Reader& reader) {
    using Alternative = std::variant_alternative_t<I, Variant>;
    auto alternative = Codec<Alternative, S>::from_stream(reader);
    if (!alternative) return std::unexpected(alternative.error());
    // Built in place: moving a finished variant into the result makes GCC 12 warn falsely.
    return Result<Variant>(std::in_place, std::in_place_index<I>, std::move(*alternative));
  }

  template <std::size_t... I>
  static Result<Variant> read_alternative(Reader& reader, std::size_t index, std::index_sequence<I...>) {
    using ReadOne = Result<Variant> (*)(Reader&);
    static constexpr ReadOne readers[] = {&read_one<I>...};
    return readers[index](reader);
  }
};

}  // namespace wirepack
