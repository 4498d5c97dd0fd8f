#pragma once

#include <cstdint>
#include <string_view>

namespace basis {

inline constexpr std::uint32_t fnv1a32_offset_basis = 0x811C9DC5u;
inline constexpr std::uint32_t fnv1a32_prime = 0x01000193u;
inline constexpr std::uint64_t fnv1a64_offset_basis = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t fnv1a64_prime = 0x00000100000001B3ull;

// FNV-1a over the bytes, starting from the published offset basis.
std::uint32_t fnv1a32(std::string_view bytes);
std::uint64_t fnv1a64(std::string_view bytes);

// Continues a hash over more bytes: fnv1a64_continue(fnv1a64(a), b) == fnv1a64(a + b).
std::uint32_t fnv1a32_continue(std::uint32_t state, std::string_view bytes);
std::uint64_t fnv1a64_continue(std::uint64_t state, std::string_view bytes);

// SipHash-1-3 with both keys zero. The empty input hashes to 0xD1FBA762150C532C.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace basis
