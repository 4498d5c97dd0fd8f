#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "wirepack/io.hpp"

namespace wirepack {

// How lists and texts write and read their length.
template <class S>
concept SizeSettings = requires(std::size_t size, Writer& writer, Reader& reader) {
  { S::size_to_stream(size, writer) } -> std::same_as<Status>;
  { S::size_from_stream(reader) } -> std::same_as<Result<std::size_t>>;
};

// The one encoding every wire type uses: little-endian, lengths as unsigned 32-bit numbers and
// machine-size integers as 8 bytes.
struct PortableSettings {
  static constexpr std::endian byte_order = std::endian::little;
  using Length = std::uint32_t;
  using MachineSize = std::uint64_t;

  static Status size_to_stream(std::size_t size, Writer& writer) {
    if (size > std::numeric_limits<Length>::max()) {
      return std::unexpected(invalid_data("length does not fit in 32 bits"));
    }
    put_unsigned<byte_order>(writer, static_cast<Length>(size));
    return {};
  }

  static Result<std::size_t> size_from_stream(Reader& reader) {
    auto size = get_unsigned<byte_order, Length>(reader);
    if (!size) return std::unexpected(size.error());
    return static_cast<std::size_t>(*size);
  }
};

static_assert(SizeSettings<PortableSettings>);

}  // namespace wirepack
