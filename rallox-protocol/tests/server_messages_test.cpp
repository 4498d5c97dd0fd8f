/*
 * Checks the server messages against hand-written bytes in both directions, then damages them to
 * see that decoding refuses the whole message with an exact error. The table of examples serves
 * both purposes: the round trips use it directly, and the damage tests overwrite a single byte at
 * a fixed offset in a named example, so changing an example's bytes can shift those offsets.
 * Further tests pin the car layout, the bits of unusual floats, and the limits on lists and texts,
 * trying a message at the limit and one just above it.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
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
using S = ServerMessage;

// Sets the eighths directly instead of going through the constructor that multiplies by 8, so the
// arguments are the numbers on the wire: 8 and -16 mean 1 and -2 pixels per second.
BulletState raw_bullet(float x, float y, std::int16_t vx, std::int16_t vy) {
  BulletState bullet;
  bullet.x = x;
  bullet.y = y;
  bullet.velocity_eighths = {vx, vy};
  return bullet;
}

// The fractions are sums of powers of two, so they have exact float bytes: 0.5 is 00 00 00 3F. The
// two flags next to each other, wrecked and boosting, differ so that swapping them would show.
CarState example_car() {
  CarState car;
  car.car = 2;
  car.driver = Driver::Bot;
  car.drift = 0.5f;
  car.x = 100.0f;
  car.y = -20.0f;
  car.angle = 1.5f;
  car.velocity = {2.0f, -4.0f};
  car.speed = 4.5f;
  car.damage = 0.25f;
  car.wrecked = false;
  car.boosting = true;
  car.laps = 1;
  car.finished = false;
  car.lap_time = 12.5f;
  car.race_time = 30.0f;
  return car;
}

// The 56 bytes of example_car(), field by field.
constexpr const char* example_car_bytes =
    "02  01 00 00 00 00 00 00 00  00 00 00 3F  00 00 C8 42  00 00 A0 C1  00 00 C0 3F"
    "  00 00 00 40 00 00 80 C0  00 00 90 40  00 00 80 3E  00  01  01 00 00 00  00"
    "  00 00 48 41  00 00 F0 41";

// Built once and looked up by name in with_byte, so a renamed example must be renamed there too.
const std::vector<Example<ServerMessage>>& server_examples() {
  static const std::vector<Example<ServerMessage>> examples = {
      {"Joined", {S::Joined{"hi", 2}}, "00 00 00 00 00 00 00 00  02 00 00 00 68 69  02"},
      {"Lobby",
       {S::Lobby{{{"Ana", 1, true}, {"", 5, false}}, 7, 0}},
       "01 00 00 00 00 00 00 00  02 00 00 00  03 00 00 00 41 6E 61 01 01  00 00 00 00 05 00  07 00"},
      {"NotHost", {S::NotHost{}}, "02 00 00 00 00 00 00 00"},
      {"YourIndex", {S::YourIndex{3}}, "03 00 00 00 00 00 00 00 03"},
      {"Bots", {S::Bots{5, 1}}, "04 00 00 00 00 00 00 00 05 01"},
      {"Weapons", {S::Weapons{false}}, "05 00 00 00 00 00 00 00 00"},
      {"TimeRecorded with a place",
       {S::TimeRecorded{{0, 0, false, TimeKind::RaceTime}, 258, true}},
       "06 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00  01 02 01  01"},
      {"TimeRecorded without a place",
       {S::TimeRecorded{{9, 3, true, TimeKind::BestLap}, std::nullopt, false}},
       "06 00 00 00 00 00 00 00  09 03 01 01 00 00 00 00 00 00 00  00  00"},
      {"LeaderboardAnswer",
       {S::LeaderboardAnswer{{11, 5, true, TimeKind::RaceTime}, {{"Zed", 42.25f}}}},
       "07 00 00 00 00 00 00 00  0B 05 01 00 00 00 00 00 00 00 00  01 00 00 00  03 00 00 00 5A 65 64  00 00 29 42"},
      {"RoomNotFound", {S::RoomNotFound{}}, "08 00 00 00 00 00 00 00"},
      {"RoomFull", {S::RoomFull{}}, "09 00 00 00 00 00 00 00"},
      {"RaceStarting", {S::RaceStarting{3}}, "0A 00 00 00 00 00 00 00 03"},
      {"Snapshot",
       {S::Snapshot{{example_car()},
                    3.0f,
                    {raw_bullet(1.0f, 2.0f, 8, -16)},
                    {GunEvent{GunEvent::Shot{1}}, GunEvent{GunEvent::Hit{0, 2}}}}},
       std::string("0B 00 00 00 00 00 00 00  01 00 00 00 ") + example_car_bytes +
           "  01 00 00 40 40"
           "  01 00 00 00  00 00 80 3F 00 00 00 40 08 00 F0 FF"
           "  02 00 00 00  00 00 00 00 00 00 00 00 01  01 00 00 00 00 00 00 00 00 02"},
      {"Snapshot, empty", {S::Snapshot{}}, "0B 00 00 00 00 00 00 00  00 00 00 00  00  00 00 00 00  00 00 00 00"},
      {"Reserved12", {S::Reserved12{9, 1.0f}}, "0C 00 00 00 00 00 00 00 09 00 00 80 3F"},
      {"Results",
       {S::Results{{{1, "Ana", 90.5f, {45.25f, 45.25f}, true}, {0, "", 0.0f, {}, false}}}},
       "0D 00 00 00 00 00 00 00  02 00 00 00"
       "  01 03 00 00 00 41 6E 61 00 00 B5 42 02 00 00 00 00 00 35 42 00 00 35 42 01"
       "  00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"Reserved14", {S::Reserved14{200}}, "0E 00 00 00 00 00 00 00 C8"},
      {"Notice",
       {S::Notice{"Ma\xC3\xB1"
                  "ana"}},
       "0F 00 00 00 00 00 00 00  07 00 00 00 4D 61 C3 B1 61 6E 61"},
  };
  return examples;
}

TEST(ServerMessages, EveryMessageHasItsExactBytes) {
  for (const auto& example : server_examples()) {
    protocol_test::expect_example(example, encode_server, decode_server);
  }
  // Flags are set by the alternative's position. TimeRecorded and Snapshot have two examples each,
  // so 18 rows leave 16 flags set.
  std::vector<bool> tags_seen(std::variant_size_v<ServerMessage::Variant>);
  for (const auto& example : server_examples()) tags_seen[example.message.value.index()] = true;
  EXPECT_EQ(std::count(tags_seen.begin(), tags_seen.end(), true), 16) << "one example per message type";
}

TEST(ServerMessages, CarStateIs56BytesInFieldOrder) {
  const auto message = encode_server({S::Snapshot{{example_car()}, std::nullopt, {}, {}}});
  // In order: the tag, the number of cars, the car, the byte of the absent clock, and the two
  // empty counts for bullets and events. That makes 77 bytes.
  ASSERT_EQ(message.size(), 8u + 4u + 56u + 1u + 4u + 4u);
  // The car starts after the 8-byte tag and the 4-byte count, at 12, and ends at 12 + 56 = 68.
  const std::vector<std::uint8_t> car(message.begin() + 12, message.begin() + 68);
  EXPECT_EQ(to_hex(car), to_hex(hex(example_car_bytes)));
}

TEST(ServerMessages, FloatsTravelBitForBit) {
  CarState car;
  // A NaN with extra bits set in its low part. A NaN never compares equal to itself, so the checks
  // below compare bit patterns, which also shows that the extra bits survive.
  car.speed = std::bit_cast<float>(std::uint32_t{0x7FC00123});
  car.damage = -std::numeric_limits<float>::infinity();
  // The clock gets a NaN with the sign bit set, to cover the optional float as well.
  const auto bytes = encode_server({S::Snapshot{{car}, std::bit_cast<float>(std::uint32_t{0xFFC00001}), {}, {}}});
  auto decoded = decode_server(bytes);
  ASSERT_TRUE(decoded.has_value());
  const auto& snapshot = std::get<S::Snapshot>(decoded->value);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(snapshot.cars.at(0).speed), 0x7FC00123u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(snapshot.cars.at(0).damage), 0xFF800000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*snapshot.clock), 0xFFC00001u);
  // Encoding again must give the same bytes, which a changed bit in another field would also
  // break.
  EXPECT_EQ(encode_server(*decoded), bytes);
}

wirepack::Error decode_server_error(const std::vector<std::uint8_t>& bytes) {
  auto decoded = decode_server(bytes);
  EXPECT_FALSE(decoded.has_value());
  // After an unexpected success the failure is recorded and an empty error is returned, since
  // there is none to read.
  return decoded ? wirepack::Error{} : decoded.error();
}

// The example's bytes with one byte replaced.
std::vector<std::uint8_t> with_byte(const std::string& name, std::size_t offset, std::uint8_t value) {
  for (const auto& example : server_examples()) {
    if (example.name != name) continue;
    auto bytes = hex(example.bytes);
    // The offset is counted from the start of the message, tag included; at() throws if it lies
    // beyond the end.
    bytes.at(offset) = value;
    return bytes;
  }
  // A misspelt name is reported here. The empty bytes returned would otherwise look like a mere
  // unexpected end.
  ADD_FAILURE() << "no example " << name;
  return {};
}

// Each case holds one defect and the error it must give. The offsets follow from the field sizes,
// so a field added to a message moves the ones behind it.
TEST(ServerMessages, EveryBadFieldFailsTheWholeMessage) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    wirepack::Error error;
  };
  const auto discriminant = [](std::uint64_t index) {
    return wirepack::invalid_data("Invalid enum discriminant: " + std::to_string(index));
  };
  const auto bad_byte = wirepack::invalid_data("Invalid byte representation");
  // 8 bytes of tag and 4 of count come before it.
  const std::size_t car = 12;  // the first car of the Snapshot example
  // Inside the car, the driver takes bytes 1 to 8, wrecked is 41, boosting 42, and finished 47
  // after the four bytes of laps. The clock's tag is at 56. The first gun event comes after the
  // clock (5), the bullet count (4), one bullet (12) and the event count (4). Setting the driver's
  // top byte to 1 adds 2 to the power 56 to Bot's 1, giving 72057594037927937. In the notice, byte
  // 15 is the second half of the two-byte letter that begins at text byte 2, and the error names
  // that beginning.
  const Case cases[] = {
      {"7 bytes", hex("00 00 00 00 00 00 00"), wirepack::unexpected_end()},
      {"empty", {}, wirepack::unexpected_end()},
      {"tag 16", hex("10 00 00 00 00 00 00 00"), discriminant(16)},
      {"tag 255 with fields", hex("FF 00 00 00 00 00 00 00 01 02 03"), discriminant(255)},
      {"tag in the high byte", hex("0F 00 00 00 00 00 00 01 00 00 00 00"),
       wirepack::invalid_data("Invalid enum discriminant: 72057594037927951")},
      {"driver 2", with_byte("Snapshot", car + 1, 2), discriminant(2)},
      {"driver high byte", with_byte("Snapshot", car + 8, 1) /* Bot is 1 */, discriminant(72057594037927937)},
      {"wrecked 2", with_byte("Snapshot", car + 41, 2), bad_byte},
      {"boosting 2", with_byte("Snapshot", car + 42, 2), bad_byte},
      {"finished 2", with_byte("Snapshot", car + 47, 2), bad_byte},
      {"clock tag 2", with_byte("Snapshot", car + 56, 2), bad_byte},
      {"gun event 2", with_byte("Snapshot", car + 56 + 5 + 4 + 12 + 4, 2), discriminant(2)},
      {"weapons 2", with_byte("Weapons", 8, 2), bad_byte},
      {"lobby ready 2", with_byte("Lobby", 20, 2), bad_byte},
      {"time kind 2", with_byte("TimeRecorded with a place", 11, 2), discriminant(2)},
      {"reversed 2", with_byte("TimeRecorded with a place", 10, 2), bad_byte},
      {"place tag 2", with_byte("TimeRecorded with a place", 19, 2), bad_byte},
      {"improved 2", with_byte("TimeRecorded with a place", 22, 2), bad_byte},
      {"board time kind 7", with_byte("LeaderboardAnswer", 11, 7), discriminant(7)},
      {"result finished 2", with_byte("Results", 36, 2), bad_byte},
      {"notice not UTF-8", with_byte("Notice", 15, 0xFF), wirepack::invalid_data("invalid UTF-8 sequence at byte 2")},
      {"surrogate in a name", hex("0F 00 00 00 00 00 00 00  03 00 00 00 ED B0 80"),
       wirepack::invalid_data("invalid UTF-8 sequence at byte 0")},
      {"overlong slash", hex("00 00 00 00 00 00 00 00  02 00 00 00 C0 AF  00"),
       wirepack::invalid_data("invalid UTF-8 sequence at byte 0")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_server_error(c.bytes), c.error) << c.what;
  }
}

TEST(ServerMessages, ARecordsListThatRunsShortFailsAsUnexpectedEnd) {
  // Declares two cars, holds one.
  auto bytes = hex(std::string("0B 00 00 00 00 00 00 00  02 00 00 00 ") + example_car_bytes);
  // Two cars are within the limit of 64, so the count is accepted and reading fails only where the
  // second car should begin.
  EXPECT_EQ(decode_server_error(bytes), wirepack::unexpected_end());
}

// A message whose list field at `offset` declares `count` elements, each `element` repeated.
std::vector<std::uint8_t> with_list(const char* head, std::uint32_t count, const std::vector<std::uint8_t>& element,
                                    const char* tail = "") {
  auto bytes = hex(head);
  // The count goes low byte first, as the format has it.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(count >> shift));
  // The cap keeps a huge count from building a huge input. It lies above the largest count used
  // below, 4097, so those lists are written in full.
  for (std::uint32_t i = 0; i < count && i < 5000; ++i) bytes.insert(bytes.end(), element.begin(), element.end());
  auto rest = hex(tail);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// For each list, one message holds exactly the limit and must decode, and one declares a single
// element more and must be refused. The elements are the smallest that are valid, with empty names
// and lists. The texts are then tried in the same way at 4096 and 4097 bytes.
TEST(ServerMessages, ListsAndTextsFromTheServerAreBounded) {
  const char* snapshot = "0B 00 00 00 00 00 00 00";
  const auto car = hex(example_car_bytes);
  const auto bullet = hex("00 00 80 3F 00 00 00 40 08 00 F0 FF");
  // The 8-byte index 0 marks a Shot, and the last byte is the shooter.
  const auto shot = hex("00 00 00 00 00 00 00 00 01");
  // An empty name, car 1, not ready.
  const auto player = hex("00 00 00 00 01 00");
  const auto entry = hex("00 00 00 00 00 00 29 42");
  // 14 bytes: the index, an empty name's length, the total, an empty lap count and the finished
  // flag.
  const auto result = hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  const auto lap = hex("00 00 35 42");
  // The tag and an 11-byte key of zeros; the entry count comes next.
  const char* board = "07 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00";
  const char* results = "0D 00 00 00 00 00 00 00";
  const char* lobby = "01 00 00 00 00 00 00 00";
  // The tag, a count of one result, then its index, empty name and total in nine zero bytes. It
  // stops just before the lap count, which with_list adds.
  const char* one_result_head = "0D 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00";

  struct Case {
    const char* what;
    std::vector<std::uint8_t> at_limit;
    std::vector<std::uint8_t> over_limit;
    std::size_t limit;
  };
  // The tail completes the message after the list: for the cars, an absent clock and two empty
  // counts. The messages over the limit have no tail, as the count alone gets them refused. The
  // heads for bullets and events first spell out the empty fields that come before those lists.
  const Case cases[] = {
      {"cars", with_list(snapshot, 64, car, "00 00000000 00000000"), with_list(snapshot, 65, car), max_snapshot_cars},
      {"bullets", with_list("0B 00 00 00 00 00 00 00 00000000 00", 4096, bullet, "00000000"),
       with_list("0B 00 00 00 00 00 00 00 00000000 00", 4097, bullet), max_snapshot_bullets},
      {"events", with_list("0B 00 00 00 00 00 00 00 00000000 00 00000000", 4096, shot),
       with_list("0B 00 00 00 00 00 00 00 00000000 00 00000000", 4097, shot), max_snapshot_events},
      {"lobby", with_list(lobby, 64, player, "00 00"), with_list(lobby, 65, player), max_lobby_players},
      {"results", with_list(results, 64, result), with_list(results, 65, result), max_results},
      {"laps", with_list(one_result_head, 256, lap, "01"), with_list(one_result_head, 257, lap), max_result_laps},
      {"leaderboard", with_list(board, 256, entry), with_list(board, 257, entry), max_leaderboard_entries},
  };
  for (const Case& c : cases) {
    auto accepted = decode_server(c.at_limit);
    EXPECT_TRUE(accepted.has_value()) << c.what << ": " << (accepted ? "" : accepted.error().message);
    // The error names the declared count and the limit, for the cars "list of 65 elements exceeds
    // 64".
    EXPECT_EQ(decode_server_error(c.over_limit),
              wirepack::invalid_data(fmt::format("list of {} elements exceeds {}", c.limit + 1, c.limit)))
        << c.what;
  }

  // A count meant to exhaust memory is refused at once, whatever follows it.
  EXPECT_EQ(decode_server_error(hex("0B 00 00 00 00 00 00 00  FF FF FF FF")),
            wirepack::invalid_data("list of 4294967295 elements exceeds 64"));

  // Puts a text of the given length between a head that ends just before the text's length field
  // and a tail with the fields after it.
  const auto text_of = [](const char* head, std::size_t length, const char* tail) {
    auto bytes = hex(head);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    bytes.insert(bytes.end(), length, 'n');
    auto rest = hex(tail);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
  };
  const auto too_long = wirepack::invalid_data("text of 4097 bytes exceeds 4096");
  // These are the five places where a server message holds a text. The tails fill in what follows
  // it: for the lobby name, the player's car and ready flag and then the lobby's track and host;
  // for the result name, the total, an empty lap count and the finished flag.
  const struct {
    const char* what;
    const char* head;
    const char* tail;
  } texts[] = {
      {"notice", "0F 00 00 00 00 00 00 00", ""},
      {"joined note", "00 00 00 00 00 00 00 00", "01"},
      {"lobby name", "01 00 00 00 00 00 00 00 01 00 00 00", "01 00 00 00"},
      {"board name", "07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00", "00 00 00 00"},
      {"result name", "0D 00 00 00 00 00 00 00 01 00 00 00 00", "00 00 00 00 00 00 00 00 00"},
  };
  for (const auto& t : texts) {
    // Exactly 4096 bytes must pass, so the limit itself is allowed; the tail has to fit as well,
    // or this would fail as an unexpected end.
    auto accepted = decode_server(text_of(t.head, max_server_text_bytes, t.tail));
    EXPECT_TRUE(accepted.has_value()) << t.what << ": " << (accepted ? "" : accepted.error().message);
    // One byte more is refused with the same error in all five places. The bytes are really there,
    // so only the limit can be the reason.
    EXPECT_EQ(decode_server_error(text_of(t.head, max_server_text_bytes + 1, t.tail)), too_long) << t.what;
  }
}

}  // namespace
