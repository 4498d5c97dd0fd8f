/*
 * Checks the client messages against bytes written out by hand, in both directions, and then the
 * inputs that decoding must refuse. A table of examples drives the round trips, and the refusal
 * tests build broken messages from hex text or from a small helper and compare the exact error.
 * The last test covers the length limit of client texts, including that writing does not apply it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_table.hpp"
#include "rallox_protocol/messages.hpp"

namespace {

using namespace rallox_protocol;
using protocol_test::Example;
using protocol_test::hex;
using protocol_test::to_hex;
using wirepack::ErrorKind;
using C = ClientMessage;

// Built on the first call and then shared by reference. Spaces in the byte text separate fields:
// Join is an 8-byte tag 0, then 05 00 00 00 as the length of "lobby" and its letters, then the
// nickname in the same form.
const std::vector<Example<ClientMessage>>& client_examples() {
  static const std::vector<Example<ClientMessage>> examples = {
      {"Join",
       {C::Join{ClientText::from("lobby"), ClientText::from("Ana")}},
       "00 00 00 00 00 00 00 00  05 00 00 00 6C 6F 62 62 79  03 00 00 00 41 6E 61"},
      {"Join with empty texts", {C::Join{}}, "00 00 00 00 00 00 00 00  00 00 00 00  00 00 00 00"},
      {"SetBots", {C::SetBots{3, 2}}, "01 00 00 00 00 00 00 00  03 02"},
      {"SubmitTime",
       {C::SubmitTime{{4, 2, true, TimeKind::BestLap}, ClientText::from("Bo"), 61.5f}},
       "02 00 00 00 00 00 00 00  04 02 01 01 00 00 00 00 00 00 00  02 00 00 00 42 6F  00 00 76 42"},
      {"QueryLeaderboard",
       {C::QueryLeaderboard{{2, 1, false, TimeKind::BestLap}, 10}},
       "03 00 00 00 00 00 00 00  02 01 00  01 00 00 00 00 00 00 00  0A"},
      {"SelectCar", {C::SelectCar{3}}, "04 00 00 00 00 00 00 00 03"},
      {"ConfirmCar", {C::ConfirmCar{}}, "05 00 00 00 00 00 00 00"},
      {"SelectTrack", {C::SelectTrack{11}}, "06 00 00 00 00 00 00 00 0B"},
      {"SetWeapons", {C::SetWeapons{true}}, "07 00 00 00 00 00 00 00 01"},
      {"StartRace", {C::StartRace{}}, "08 00 00 00 00 00 00 00"},
      {"Input forward with fire",
       {C::Input{1.0f, 0.0f, 0.0f, true}},
       "09 00 00 00 00 00 00 00  00 00 80 3F  00 00 00 00  00 00 00 00  01"},
      {"Input braking left",
       {C::Input{-0.6f, -1.0f, 1.0f, false}},
       "09 00 00 00 00 00 00 00  9A 99 19 BF  00 00 80 BF  00 00 80 3F  00"},
      {"ReturnToLobby", {C::ReturnToLobby{}}, "0A 00 00 00 00 00 00 00"},
      {"Reserved", {C::Reserved{}}, "0B 00 00 00 00 00 00 00"},
  };
  return examples;
}

TEST(ClientMessages, EveryMessageHasItsExactBytes) {
  for (const auto& example : client_examples()) {
    protocol_test::expect_example(example, encode_client, decode_client);
  }
  // One flag per alternative of the variant, set by position. Two examples of the same type set
  // the same flag, so the 14 rows, with two each for Join and Input, leave 12 flags set.
  std::vector<bool> tags_seen(std::variant_size_v<ClientMessage::Variant>);
  for (const auto& example : client_examples()) tags_seen[example.message.value.index()] = true;
  EXPECT_EQ(std::count(tags_seen.begin(), tags_seen.end(), true), 12) << "one example per message type";
}

wirepack::Error decode_client_error(const std::vector<std::uint8_t>& bytes) {
  auto decoded = decode_client(bytes);
  EXPECT_FALSE(decoded.has_value());
  // If the input decodes after all, the failure is already recorded, and an empty error is
  // returned because there is none to read.
  return decoded ? wirepack::Error{} : decoded.error();
}

TEST(ClientMessages, RefusesUnknownTagsAndBadFields) {
  // The tags run from 0 to 11, so 12 is the first unknown one.
  EXPECT_EQ(decode_client_error(hex("0C 00 00 00 00 00 00 00")),
            wirepack::invalid_data("Invalid enum discriminant: 12"));
  // The 8 bytes count as one unsigned number, low byte first: 80 in the last byte is 2 to the
  // power 63. A reader that looked at the first byte alone would take this for a Join.
  EXPECT_EQ(decode_client_error(hex("00 00 00 00 00 00 00 80")),
            wirepack::invalid_data("Invalid enum discriminant: 9223372036854775808"));
  // A bool must be exactly 0 or 1; other non-zero bytes are refused, not read as true.
  EXPECT_EQ(decode_client_error(hex("07 00 00 00 00 00 00 00 02")),
            wirepack::invalid_data("Invalid byte representation"));
  EXPECT_EQ(decode_client_error(hex("09 00 00 00 00 00 00 00  00 00 80 3F 00 00 00 00 00 00 00 00  FF")),
            wirepack::invalid_data("Invalid byte representation"));
  EXPECT_EQ(decode_client_error(hex("03 00 00 00 00 00 00 00  02 01 00  02 00 00 00 00 00 00 00  0A")),
            wirepack::invalid_data("Invalid enum discriminant: 2"));
  EXPECT_EQ(decode_client_error(hex("03 00 00 00 00 00 00 00  02 01 02  01 00 00 00 00 00 00 00  0A")),
            wirepack::invalid_data("Invalid byte representation"));
  // C0 AF is an overlong UTF-8 form of a slash. The length of 2 is within the limit, so it is the
  // text check that refuses it, at its first byte.
  EXPECT_EQ(decode_client_error(hex("00 00 00 00 00 00 00 00  02 00 00 00 C0 AF  00 00 00 00")),
            wirepack::invalid_data("invalid UTF-8 sequence at byte 0"));
}

// Builds a Join, whose tag is eight zero bytes. The declared length and the number of bytes really
// there are separate, so a test can make them disagree.
std::vector<std::uint8_t> join_with_room_length(std::uint32_t declared, std::size_t present) {
  std::vector<std::uint8_t> bytes(8, 0);
  // The length goes low byte first: 257 becomes 01 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(declared >> shift));
  bytes.insert(bytes.end(), present, 'r');
  bytes.insert(bytes.end(), {0, 0, 0, 0});  // empty nickname
  return bytes;
}

TEST(ClientMessages, ClientTextsAreLimitedTo256BytesWhenRead) {
  auto accepted = decode_client(join_with_room_length(256, 256));
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
  EXPECT_EQ(std::get<C::Join>(accepted->value).room.text, std::string(256, 'r'));

  const auto too_long = wirepack::invalid_data("text of 257 bytes exceeds 256");
  EXPECT_EQ(decode_client_error(join_with_room_length(257, 257)), too_long);
  // The limit is checked before the bytes are looked for: the declared length alone decides.
  EXPECT_EQ(decode_client_error(join_with_room_length(257, 0)), too_long);
  EXPECT_EQ(decode_client_error(join_with_room_length(0xFFFFFFFF, 0)),
            wirepack::invalid_data("text of 4294967295 bytes exceeds 256"));
  // Within the limit, missing bytes are still an unexpected end.
  auto short_room = join_with_room_length(256, 10);
  // Keeps the tag, the length and ten letters and drops the empty nickname, so the input ends
  // inside the room text.
  short_room.resize(8 + 4 + 10);
  EXPECT_EQ(decode_client_error(short_room).kind, ErrorKind::UnexpectedEnd);

  // The nickname and the leaderboard name have the same limit.
  auto long_nickname = hex("00 00 00 00 00 00 00 00  00 00 00 00  01 01 00 00");
  EXPECT_EQ(decode_client_error(long_nickname), too_long);
  // The eleven zero bytes after the tag are the leaderboard key, 3 single bytes and 8 for the
  // kind. The name's length of 257 follows.
  auto long_name = hex("02 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00  01 01 00 00");
  EXPECT_EQ(decode_client_error(long_name), too_long);

  // Writers send what they hold; the peer refuses it.
  auto bytes = encode_client({C::Join{ClientText::from(std::string(300, 'x')), ClientText::from("")}});
  // 16 is the 8-byte tag plus two 4-byte lengths; the empty nickname adds nothing more.
  EXPECT_EQ(bytes.size(), 16u + 300u);
  EXPECT_EQ(decode_client_error(bytes), wirepack::invalid_data("text of 300 bytes exceeds 256"));
}

}  // namespace
