#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wirepack/error.hpp"

namespace wirepack {

// Every value is appended to the end of one growing byte list.
using Writer = std::vector<std::uint8_t>;

// A read cursor: a view of the bytes not consumed yet. Readers take bytes from the front and
// never look past what they take, so whatever follows the last value is left alone.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  std::size_t remaining() const { return rest_.size(); }

  // The next `count` bytes, consumed. When fewer remain the cursor moves to the end and the
  // read fails: a short read leaves nothing worth reading after it.
  Result<std::span<const std::uint8_t>> take(std::size_t count) {
    if (count > rest_.size()) {
      rest_ = rest_.last(0);
      return std::unexpected(unexpected_end());
    }
    auto taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// Unsigned integers byte by byte, so the result does not depend on the host's byte order.
template <std::endian Order, std::unsigned_integral U>
void put_unsigned(Writer& writer, U value) {
  std::uint8_t bytes[sizeof(U)];
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    const std::size_t shift = Order == std::endian::little ? i : sizeof(U) - 1 - i;
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * shift));
  }
  writer.insert(writer.end(), bytes, bytes + sizeof(U));
}

template <std::endian Order, std::unsigned_integral U>
Result<U> get_unsigned(Reader& reader) {
  auto bytes = reader.take(sizeof(U));
  if (!bytes) return std::unexpected(bytes.error());
  U value = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    const std::size_t shift = Order == std::endian::little ? i : sizeof(U) - 1 - i;
    value = static_cast<U>(value | static_cast<U>(static_cast<U>((*bytes)[i]) << (8 * shift)));
  }
  return value;
}

}  // namespace wirepack
