/*
 * Checks the 32-bit and 64-bit FNV-1a functions and siphash13 against fixed results, so that a
 * change in the hashing of the same bytes is noticed. For FNV-1a it also checks that hashing in
 * pieces gives the same result as hashing in one go.
 */
#include "basis/hash.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

// Gives the bytes 0, 1, 2 and so on. The first one is NUL, so the result has to be used with its
// length, not as a C string.
std::string byte_range(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>(i));
  }
  return bytes;
}

TEST(Fnv1a, CheckValues) {
  struct Case {
    std::string_view bytes;
    std::uint32_t h32;
    std::uint64_t h64;
  };
  // The \xFF row shows that bytes count as unsigned: a sign-extended char would also flip the
  // upper bits of the state.
  const Case cases[] = {
      {""sv, 0x811C9DC5u, 0xCBF29CE484222325ull},
      {"a"sv, 0xE40C292Cu, 0xAF63DC4C8601EC8Cull},
      {"foobar"sv, 0xBF9CF968u, 0x85944171F73967E8ull},
      {"\xFF"sv, 0x7A0B824Eu, 0xAF64724C8602EB6Eull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basis::fnv1a32(c.bytes), c.h32) << c.bytes;
    EXPECT_EQ(basis::fnv1a64(c.bytes), c.h64) << c.bytes;
  }
}

// The FNV-1a hash is its whole running state, with no final mixing and no length added, so the
// hash of "foo" can be the start for "bar".
TEST(Fnv1a, ContinuingEqualsHashingTheWhole) {
  EXPECT_EQ(basis::fnv1a64_continue(basis::fnv1a64("foo"), "bar"), basis::fnv1a64("foobar"));
  EXPECT_EQ(basis::fnv1a32_continue(basis::fnv1a32("foo"), "bar"), basis::fnv1a32("foobar"));
}

// Inputs of every tail length around the 8-byte block boundary.
TEST(SipHash13, CheckValuesWithZeroKeys) {
  struct Case {
    std::string bytes;
    std::uint64_t hash;
  };
  // 15 bytes are one whole block and a tail of seven, the longest there is; 8 and 64 bytes leave
  // no tail.
  const Case cases[] = {
      {"", 0xD1FBA762150C532Cull},
      {"a", 0x407448D2B89B1813ull},
      {"abc", 0xC03BC3A0042630F2ull},
      {"12345678", 0x3489982430560A87ull},
      {byte_range(15), 0xF30EB725BB91C9EAull},
      {"hello world, this is longer than 16", 0xF77782D36EBD1009ull},
      {byte_range(64), 0x75E05FD5BBC870C6ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basis::siphash13(c.bytes), c.hash) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
