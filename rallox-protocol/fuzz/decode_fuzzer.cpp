// Feeds arbitrary bytes to both message decoders. Whatever decodes must encode back to exactly
// the bytes that were read: every form is canonical, so any difference is a codec fault.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "rallox_protocol/messages.hpp"

namespace {

template <class Message, class Encode>
void check_round_trip(const wirepack::Result<Message>& decoded, Encode encode, std::span<const std::uint8_t> input,
                      const char* side) {
  if (!decoded) return;
  const auto encoded = encode(*decoded);
  if (encoded.size() > input.size() || !std::equal(encoded.begin(), encoded.end(), input.begin())) {
    std::fprintf(stderr, "%s message does not encode back to its input\n", side);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  check_round_trip(rallox_protocol::decode_server(input), rallox_protocol::encode_server, input, "server");
  check_round_trip(rallox_protocol::decode_client(input), rallox_protocol::encode_client, input, "client");
  return 0;
}
