/*
 * Computes FNV-1a hashes of 32 and 64 bits and a SipHash with one round per block and three at the
 * end. The one-shot FNV functions start the continuing ones from the offset basis, so text hashed
 * in pieces gives the same result as the joined text.
 */
#include "basis/hash.hpp"

#include <bit>

namespace basis {

std::uint32_t fnv1a32_continue(std::uint32_t state, std::string_view bytes) {
  for (char c : bytes) {
    // Where char is signed, a byte from 0x80 up would otherwise sign-extend and flip the upper
    // bits of the state.
    state ^= static_cast<unsigned char>(c);
    state *= fnv1a32_prime;
  }
  return state;
}

std::uint64_t fnv1a64_continue(std::uint64_t state, std::string_view bytes) {
  for (char c : bytes) {
    state ^= static_cast<unsigned char>(c);
    state *= fnv1a64_prime;
  }
  return state;
}

std::uint32_t fnv1a32(std::string_view bytes) { return fnv1a32_continue(fnv1a32_offset_basis, bytes); }

std::uint64_t fnv1a64(std::string_view bytes) { return fnv1a64_continue(fnv1a64_offset_basis, bytes); }

namespace {

struct SipState {
  std::uint64_t v0 = 0x736F6D6570736575ull;  // keys are zero, so the key XOR vanishes
  std::uint64_t v1 = 0x646F72616E646F6Dull;
  std::uint64_t v2 = 0x6C7967656E657261ull;
  std::uint64_t v3 = 0x7465646279746573ull;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Assembling byte by byte makes the result independent of the host's byte order and alignment: 01
// 02 loads as 0x0201. `count` must not exceed 8.
std::uint64_t load_le(std::string_view bytes, std::size_t offset, std::size_t count) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < count; ++i) {
    m |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  }
  return m;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  SipState s;
  // For 20 bytes this is 16: two full blocks, then a last one with 4 bytes and 0x14 on top. At
  // most 7 bytes remain, so they never reach the length byte.
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    s.compress(load_le(bytes, i, 8));
  }
  // The last block carries the remaining bytes and the length modulo 256 in its top byte.
  const std::uint64_t last = load_le(bytes, whole, bytes.size() - whole) | (std::uint64_t{bytes.size() & 0xFF} << 56);
  s.compress(last);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace basis
