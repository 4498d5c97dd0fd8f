#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hex.hpp"  // the wirepack tests' byte-text helpers
#include "rallox_protocol/messages.hpp"

namespace protocol_test {

using wirepack_test::hex;
using wirepack_test::to_hex;

template <class Message>
struct Example {
  std::string name;
  Message message;
  std::string bytes;  // written out by hand from the message layout
};

// The example decodes to its message and encodes back to the same bytes; trailing bytes are
// ignored; every shorter input fails as unexpected end.
template <class Message, class Encode, class Decode>
void expect_example(const Example<Message>& example, Encode encode, Decode decode) {
  SCOPED_TRACE(example.name);
  const auto bytes = hex(example.bytes);

  auto decoded = decode(bytes);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, example.message);
  EXPECT_EQ(to_hex(encode(example.message)), to_hex(bytes));

  auto trailed = bytes;
  trailed.insert(trailed.end(), {0x02, 0xFF, 0x00});
  auto with_trailer = decode(trailed);
  ASSERT_TRUE(with_trailer.has_value()) << with_trailer.error().message;
  EXPECT_EQ(*with_trailer, example.message);

  for (std::size_t length = 0; length < bytes.size(); ++length) {
    auto cut = decode(std::span<const std::uint8_t>(bytes).first(length));
    ASSERT_FALSE(cut.has_value()) << "length " << length;
    EXPECT_EQ(cut.error().kind, wirepack::ErrorKind::UnexpectedEnd) << "length " << length;
    EXPECT_EQ(cut.error().message, "failed to fill whole buffer") << "length " << length;
  }
}

}  // namespace protocol_test
