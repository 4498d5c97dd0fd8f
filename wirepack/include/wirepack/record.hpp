#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "wirepack/collections.hpp"
#include "wirepack/stream.hpp"
#include "wirepack/text.hpp"

namespace wirepack {

// A text or list field that a reader refuses beyond `limit` bytes or elements. Writers ignore
// the limit and write the value whole.
template <class Ref>
struct AtMost {
  Ref& value;
  std::size_t limit;
};

template <class Ref>
AtMost<Ref> at_most(Ref& value, std::size_t limit) {
  return {value, limit};
}

namespace detail {

template <class S, class T>
Status write_field(Writer& writer, const T& value) {
  return Codec<T, S>::to_stream(value, writer);
}

template <class S, class Ref>
Status write_field(Writer& writer, const AtMost<Ref>& field) {
  return Codec<std::remove_const_t<Ref>, S>::to_stream(field.value, writer);
}

template <class S, class T>
Status read_field(Reader& reader, T& out) {
  auto value = Codec<T, S>::from_stream(reader);
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

template <class S>
Status read_field(Reader& reader, AtMost<std::string> field) {
  auto value = text_from_stream<S>(reader, field.limit);
  if (!value) return std::unexpected(value.error());
  field.value = std::move(*value);
  return {};
}

template <class S, class T>
Status read_field(Reader& reader, AtMost<std::vector<T>> field) {
  auto value = list_from_stream<T, S>(reader, field.limit);
  if (!value) return std::unexpected(value.error());
  field.value = std::move(*value);
  return {};
}

struct FieldProbe {
  template <class... Fields>
  Status operator()(Fields&&...) const {
    return {};
  }
};

}  // namespace detail

// Writes the fields in order; the first failure ends the write.
template <class S = PortableSettings, class... Fields>
Status write_fields(Writer& writer, const Fields&... fields) {
  Status status;
  (void)((status = detail::write_field<S>(writer, fields)).has_value() && ...);
  return status;
}

// Reads the fields in order; the first failure ends the read and leaves the later fields alone.
template <class S = PortableSettings, class... Fields>
Status read_fields(Reader& reader, Fields&&... fields) {
  Status status;
  (void)((status = detail::read_field<S>(reader, std::forward<Fields>(fields))).has_value() && ...);
  return status;
}

// A record joins the encoding by declaring, beside the type, one function that hands its fields
// in wire order to a visitor, for a const and for a mutable record alike:
//   template <class R, class Visit> Status wire_fields(R& record, Visit&& visit);
// Its form is then the concatenation of its fields' forms, with nothing between them.
template <class T>
concept Record = std::is_class_v<T> && requires(T& record, const T& read_only) {
  { wire_fields(record, detail::FieldProbe{}) } -> std::same_as<Status>;
  { wire_fields(read_only, detail::FieldProbe{}) } -> std::same_as<Status>;
};

template <Record T, class S>
requires std::default_initializable<T>
struct Codec<T, S> {
  static Status to_stream(const T& record, Writer& writer) {
    return wire_fields(record, [&writer](const auto&... fields) { return write_fields<S>(writer, fields...); });
  }

  static Result<T> from_stream(Reader& reader) {
    T record{};
    auto status = wire_fields(record, [&reader](auto&&... fields) {
      return read_fields<S>(reader, std::forward<decltype(fields)>(fields)...);
    });
    if (!status) return std::unexpected(status.error());
    return record;
  }
};

}  // namespace wirepack
