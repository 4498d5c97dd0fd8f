/*
 * Turns client and server messages into bytes and back through one pair of templates, so both
 * message kinds share a path: wirepack walks the field lists of wire_fields.hpp to write or read.
 * A failed encode ends the process, while a failed decode hands its error to the caller.
 */
#include "rallox_protocol/messages.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "wire_fields.hpp"

namespace rallox_protocol {

namespace {

template <class Message>
std::vector<std::uint8_t> encode(const Message& message) {
  wirepack::Writer writer;
  if (auto status = wirepack::to_stream(message, writer); !status) {
    // Appending to memory cannot fail; a failure here means the encoding itself is broken.
    fmt::print(stderr, "encoding a message failed: {}\n", status.error().message);
    std::abort();
  }
  return writer;
}

template <class Message>
wirepack::Result<Message> decode(std::span<const std::uint8_t> bytes) {
  wirepack::Reader reader(bytes);
  // Bytes left in the reader after the message are not looked at, so an input with a longer tail
  // still decodes.
  return wirepack::from_stream<Message>(reader);
}

}  // namespace

std::vector<std::uint8_t> encode_client(const ClientMessage& message) { return encode(message); }

wirepack::Result<ServerMessage> decode_server(std::span<const std::uint8_t> bytes) {
  return decode<ServerMessage>(bytes);
}

wirepack::Result<ClientMessage> decode_client(std::span<const std::uint8_t> bytes) {
  return decode<ClientMessage>(bytes);
}

std::vector<std::uint8_t> encode_server(const ServerMessage& message) { return encode(message); }

}  // namespace rallox_protocol
