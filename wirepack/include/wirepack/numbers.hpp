#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "wirepack/stream.hpp"

namespace wirepack {

// The numbers that travel on the wire. A machine-size count (std::size_t) travels as the
// settings' machine size, whatever its width on the host.
template <class T>
concept WireNumber = std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> ||
    std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t> || std::same_as<T, std::size_t> ||
    std::same_as<T, std::int16_t> || std::same_as<T, float>;

namespace detail {

template <class T, class S>
struct WireBitsOf {
  using type = std::make_unsigned_t<T>;
};
template <class S>
struct WireBitsOf<float, S> {
  using type = std::uint32_t;
};
// Only distinct from std::uint64_t on hosts where the two are different types.
template <class S>
requires(!std::same_as<std::size_t, std::uint64_t>) struct WireBitsOf<std::size_t, S> {
  using type = typename S::MachineSize;
};

template <class T, class S>
using WireBits = typename WireBitsOf<T, S>::type;

}  // namespace detail

template <WireNumber T, class S>
struct Codec<T, S> {
  using Bits = detail::WireBits<T, S>;
  static_assert(std::same_as<T, std::size_t> || sizeof(Bits) == sizeof(T));

  static Status to_stream(const T& value, Writer& writer) {
    if constexpr (std::same_as<T, std::size_t>) {
      put_unsigned<S::byte_order>(writer, static_cast<Bits>(value));
    } else {
      // Floats keep their exact bit pattern, NaN payloads and infinities included.
      put_unsigned<S::byte_order>(writer, std::bit_cast<Bits>(value));
    }
    return {};
  }

  static Result<T> from_stream(Reader& reader) {
    auto bits = get_unsigned<S::byte_order, Bits>(reader);
    if (!bits) return std::unexpected(bits.error());
    if constexpr (std::same_as<T, std::size_t>) {
      if constexpr (sizeof(Bits) > sizeof(std::size_t)) {
        if (*bits > static_cast<Bits>(static_cast<std::size_t>(-1))) {
          return std::unexpected(invalid_data("machine-size integer out of range"));
        }
      }
      return static_cast<std::size_t>(*bits);
    } else {
      return std::bit_cast<T>(*bits);
    }
  }
};

}  // namespace wirepack
