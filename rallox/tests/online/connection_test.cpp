/*
 * Drives real `Connection` objects against a `TestServer` and checks both ends: what the server's
 * session receives and what lands in the shared inbox. `Link` bundles server, inbox, connection
 * and session for one run, and the `Connected` fixture builds on it with a server that reads. The
 * reader runs on its own thread, so tests poll with `eventually` or call `stop` or `close`, which
 * join it, before they judge the final state. Bounds are tested from both sides: message size,
 * inbox, send queue, redirects and deadlines. `parse_ws_url` is checked on its own at the end,
 * without a server.
 */
#include "online/connection.hpp"

#include <gtest/gtest.h>

#include <boost/beast/websocket/error.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "poll.hpp"
#include "test_server.hpp"

namespace rallox::online {
namespace {

using rallox_protocol::ClientMessage;
using rallox_protocol::ServerMessage;
using testing::eventually;
using testing::TestServer;

// Swaps the whole queue for an empty one while holding the inbox's mutex, because the connection's
// reader may be adding messages at the same moment. The caller then works on its own vector
// without the lock.
std::vector<ServerMessage> take(const SharedInbox& inbox) {
  std::lock_guard lock(inbox->mutex);
  return std::exchange(inbox->messages, {});
}

// Collects inbox messages until `count` have arrived.
std::vector<ServerMessage> collect(const SharedInbox& inbox, std::size_t count) {
  // Lives outside the lambda because the messages may arrive over several polls, and each poll
  // empties the inbox.
  std::vector<ServerMessage> all;
  // The outcome of the wait is ignored on purpose: after a timeout the caller gets what did
  // arrive, and its comparison shows what is missing. A poll appends a whole batch, so the result
  // can also hold more than `count`.
  eventually([&] {
    for (auto& message : take(inbox)) {
      all.push_back(std::move(message));
    }
    return all.size() >= count;
  });
  return all;
}

ServerMessage notice(std::string text) { return ServerMessage{ServerMessage::Notice{std::move(text)}}; }

// The nickname is fixed, so a test can build the same message again from the room alone and
// compare it with what the server received.
ClientMessage join(std::string room) {
  return ClientMessage{
      ClientMessage::Join{rallox_protocol::ClientText::from(room), rallox_protocol::ClientText::from("nick")}};
}

TEST(Connection, SendsTheFirstMessageFirstThenQueuedMessagesInOrder) {
  TestServer server;
  auto inbox = std::make_shared<Inbox>();
  auto connection = Connection::open(server.url(), inbox, join("room"));
  ASSERT_TRUE(connection) << connection.error();
  // These go out before the test has asked for the server's session, so the first message given to
  // `open` has to be ahead of all 40 even when they are queued at once.
  for (std::uint8_t car = 0; car < 40; ++car) {
    connection->send(rallox_protocol::encode_client(ClientMessage{ClientMessage::SelectCar{car}}));
  }
  auto session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->receive(), join("room"));
  for (std::uint8_t car = 0; car < 40; ++car) {
    EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::SelectCar{car}}));
  }
  // Equal messages alone would not reveal stray frames that the server could not decode, so their
  // count is checked too.
  EXPECT_EQ(session->undecodable_count(), 0u);
}

enum class ServerReads : bool { No = false, Yes = true };

// A connection to a fresh test server, with the server's side of it. A server that does not read
// never answers a close frame either.
struct Link {
  // Both initialisers depend on the order in which the members are declared: `open` uses `server`
  // and `inbox`, and `next_session` needs a connection that has already been made. Moving
  // `connection` above either of them would use an object that is not yet constructed.
  explicit Link(ServerReads reads = ServerReads::Yes) : connection(open(reads)), session(server.next_session()) {}

  TestServer server;
  SharedInbox inbox = std::make_shared<Inbox>();
  std::expected<Connection, std::string> connection;
  // Empty when the server had no session to hand out, for instance after a failed open, so tests
  // assert it before they dereference it.
  std::optional<testing::TestSession> session;

 private:
  std::expected<Connection, std::string> open(ServerReads reads) {
    // The server has to be told before the connection is opened, since the choice governs how it
    // answers that connection.
    if (reads == ServerReads::No) {
      server.answer_without_reading();
    }
    return Connection::open(server.url(), inbox, std::nullopt);
  }
};

class Connected : public ::testing::Test, protected Link {
 protected:
  // The link is already open when this runs. The checks sit here because a fatal assertion in
  // `SetUp` keeps the test body from running, so the tests can dereference `connection` and
  // `session` freely.
  void SetUp() override {
    ASSERT_TRUE(connection) << connection.error();
    ASSERT_TRUE(session);
  }
};

TEST_F(Connected, DeliversServerMessagesInOrder) {
  std::vector<ServerMessage> sent;
  for (int i = 0; i < 100; ++i) {
    sent.push_back(notice(std::to_string(i)));
    session->send(sent.back());
  }
  // The server's sends are compared as one whole list, so a lost, doubled or swapped message fails
  // here.
  EXPECT_EQ(collect(inbox, 100), sent);
  EXPECT_TRUE(connection->running());
}

TEST_F(Connected, SkipsWhatItCannotUseAndKeepsReading) {
  std::vector<std::uint8_t> unknown_tag{16, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> truncated = rallox_protocol::encode_server(notice("cut short"));
  // Takes the last two bytes off an otherwise valid message, so decoding runs out of input.
  truncated.resize(truncated.size() - 2);
  rallox_protocol::CarState car;
  auto bad_driver = rallox_protocol::encode_server(ServerMessage{ServerMessage::Snapshot{{car}, {}, {}, {}}});
  // Overwrites byte 13 (8 + 4 + 1) of a valid snapshot. The length stays right, so the message can
  // be turned down only for the value of its driver index.
  bad_driver[8 + 4 + 1] = 2;  // tag, car count, variant byte, then the driver index
  const ServerMessage joined{ServerMessage::Joined{"hi", 3}};
  auto trailing = rallox_protocol::encode_server(joined);
  trailing.insert(trailing.end(), {1, 2, 3});

  // Eight frames go out and two should reach the inbox. Since order is kept, anything accepted by
  // mistake would show up ahead of the final notice, and the arrival of that notice proves the
  // reader got past all the others.
  session->send_text("not binary");
  session->ping();
  session->send_raw(unknown_tag);
  session->send_raw(truncated);
  session->send_raw(bad_driver);
  session->send_raw({});
  // Bytes after a whole message do not spoil it.
  session->send_raw(trailing);
  session->send(notice("next"));

  EXPECT_EQ(collect(inbox, 2), (std::vector<ServerMessage>{joined, notice("next")}));
  EXPECT_TRUE(connection->running());
}

struct Ending {
  // Names the case in the failure output through `SCOPED_TRACE`.
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; the
  // session is passed in.
  void (*act)(testing::TestSession&);
};

TEST(Connection, ReaderEndsWhenTheServerGoesAway) {
  const Ending endings[] = {
      {"close frame", [](testing::TestSession& session) { session.close(); }},
      {"reset", [](testing::TestSession& session) { session.reset(); }},
      {"oversized message",
       [](testing::TestSession& session) { session.send_raw(std::vector<std::uint8_t>(read_message_limit + 1, 0)); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    // A fresh link per case, because each ending uses up its connection.
    Link link;
    ASSERT_TRUE(link.connection) << link.connection.error();
    ASSERT_TRUE(link.session);
    ending.act(*link.session);
    EXPECT_TRUE(eventually([&] { return !link.connection->running(); }));
    // Matters most for the oversized message: one byte over the limit ends the connection, and no
    // part of it is delivered.
    EXPECT_TRUE(take(link.inbox).empty());
  }
}

TEST_F(Connected, AMessageOfExactlyTheLimitIsRead) {
  auto big = rallox_protocol::encode_server(ServerMessage{ServerMessage::Joined{"", 7}});
  // Pads the encoded message to exactly `read_message_limit` bytes. Together with the
  // `read_message_limit + 1` case above, this pins the limit as inclusive.
  big.resize(read_message_limit, 0xAB);  // trailing bytes, ignored by the decoder
  session->send_raw(big);
  EXPECT_EQ(collect(inbox, 1), (std::vector<ServerMessage>{ServerMessage{ServerMessage::Joined{"", 7}}}));
  EXPECT_TRUE(connection->running());
}

TEST_F(Connected, CloseSendsACloseFrameWithoutPayloadAndEndsTheReader) {
  connection->send(rallox_protocol::encode_client(ClientMessage{ClientMessage::StartRace{}}));
  connection->close();  // returns once the reader has ended
  EXPECT_FALSE(connection->running());
  // What was queued before the close still goes out first.
  EXPECT_EQ(session->receive(), ClientMessage{ClientMessage::StartRace{}});
  // The close frame comes after the queued message, so the two flags below are final only once the
  // session has ended.
  ASSERT_TRUE(session->wait_ended());
  EXPECT_TRUE(session->close_frame_seen());
  EXPECT_FALSE(session->close_frame_had_payload());
}

TEST_F(Connected, StopDropsTheSocketWithoutCloseFrame) {
  // Joins the reader like `close` does, but skips the close handshake, so the server just sees the
  // socket go away.
  connection->stop();
  EXPECT_FALSE(connection->running());
  ASSERT_TRUE(session->wait_ended());
  EXPECT_FALSE(session->close_frame_seen());
  // Sending afterwards does nothing.
  connection->send(rallox_protocol::encode_client(ClientMessage{ClientMessage::StartRace{}}));
}

TEST(Connection, DestroyingTheConnectionEndsItsReader) {
  TestServer server;
  auto inbox = std::make_shared<Inbox>();
  // A shared flag that outlives the connection, which is the only way left to see the reader's
  // state after the destructor has run.
  std::shared_ptr<std::atomic<bool>> running;
  {
    auto connection = Connection::open(server.url(), inbox, std::nullopt);
    ASSERT_TRUE(connection) << connection.error();
    running = connection->running_flag();
  }
  // Checked at once, without polling: the destructor must have waited for the reader to end.
  EXPECT_FALSE(running->load());
  auto session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->wait_ended());
}

// The wait for a connection to end: the close handshake's bound with room for a loaded machine,
// well short of forever.
constexpr std::chrono::milliseconds ending_limit = 5 * close_handshake_limit;

// Builds a raw frame from header bytes followed by `payload_size` filler bytes. The header is not
// adjusted to the size, so the caller must keep the two in step.
std::vector<std::uint8_t> frame(std::initializer_list<std::uint8_t> header, std::size_t payload_size) {
  std::vector<std::uint8_t> bytes(header);
  bytes.resize(bytes.size() + payload_size, 'p');
  return bytes;
}

TEST(Connection, AProtocolErrorEndsTheConnectionWithItsTextEvenWhenTheServerNeverCloses) {
  using ws_error = boost::beast::websocket::error;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    ws_error expected;
  };
  // Each entry breaks one rule. The masked frame's payload is XORed with its key bytes 1 and 2, so
  // only the masking is at fault. The ping carries 126 bytes, one over the bound. The last entry
  // is a header with no payload behind it, so the reader must refuse it on the announced length
  // instead of waiting for the data.
  const Case cases[] = {
      {"text frame that is not UTF-8", {0x81, 0x02, 0xC3, 0x28}, ws_error::bad_frame_payload},
      {"masked frame", {0x82, 0x82, 1, 2, 3, 4, 'a' ^ 1, 'b' ^ 2}, ws_error::bad_masked_frame},
      {"ping over 125 bytes", frame({0x89, 0x7E, 0x00, 0x7E}, 126), ws_error::bad_control_size},
      {"header announcing 2^63 bytes", {0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0}, ws_error::message_too_big},
  };
  // All at once: each waits out the close handshake's bound.
  std::deque<Link> links;
  for (const Case& c : cases) {
    Link& deaf = links.emplace_back(ServerReads::No);
    ASSERT_TRUE(deaf.connection) << deaf.connection.error();
    ASSERT_TRUE(deaf.session);
    // A valid message ahead of the bad frame shows that what arrived before the error is still
    // delivered.
    deaf.session->send(notice("before"));
    deaf.session->send_frame(c.frame);
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Link& deaf = links[i];
    EXPECT_TRUE(eventually([&] { return !deaf.connection->running(); }, ending_limit));
    deaf.connection->stop();  // joins the reader, which has ended
    // The reason recorded by the reader has to survive the later `stop`, and must be the protocol
    // error rather than the unanswered close.
    EXPECT_EQ(deaf.connection->failure(), make_error_code(cases[i].expected).message());
    EXPECT_EQ(take(deaf.inbox), std::vector<ServerMessage>{notice("before")});
  }
}

TEST(Connection, AFloodIntoAnUndrainedInboxEndsTheConnectionAtTheBound) {
  // Small once decoded, but large on the wire. The byte bound goes by wire size, so the padding
  // counts towards it even though the decoder ignores it.
  auto big = rallox_protocol::encode_server(ServerMessage{ServerMessage::Joined{"", 7}});
  big.resize(read_message_limit, 0xAB);  // trailing bytes, ignored by the decoder
  struct Case {
    const char* name;
    std::vector<std::uint8_t> message;
    std::size_t count;
    std::size_t kept;
  };
  // One case reaches the message count first, the other the byte total. The division rounds down
  // to the whole messages that fit: if ten fit, twelve are sent and ten are kept, so the eleventh
  // ends the connection.
  const Case cases[] = {
      {"many small messages", rallox_protocol::encode_server(ServerMessage{ServerMessage::NotHost{}}),
       inbox_message_limit + 500, inbox_message_limit},
      {"fewer large ones", big, inbox_byte_limit / big.size() + 2, inbox_byte_limit / big.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    ASSERT_TRUE(link.connection) << link.connection.error();
    ASSERT_TRUE(link.session);
    for (std::size_t i = 0; i < c.count; ++i) {
      link.session->send_raw(c.message);
    }
    EXPECT_TRUE(eventually([&] { return !link.connection->running(); }, ending_limit));
    link.connection->stop();
    EXPECT_EQ(link.connection->failure(), std::string(inbox_full_text));
    // Looks at the inbox in place instead of using `take`, so that the message count and
    // `wire_bytes` are read as the reader left them.
    std::lock_guard lock(link.inbox->mutex);
    EXPECT_EQ(link.inbox->messages.size(), c.kept);
    EXPECT_LE(link.inbox->wire_bytes, inbox_byte_limit);
  }
}

// The bound counts what waits in the inbox, not what passed through it.
TEST_F(Connected, AnInboxThatIsDrainedNeverFills) {
  auto big = rallox_protocol::encode_server(ServerMessage{ServerMessage::Joined{"", 7}});
  big.resize(read_message_limit, 0xAB);
  // Half of what fits. If eight messages fit, three rounds of four pass twelve through the inbox,
  // which would overflow it if drained messages still counted.
  const std::size_t batch = inbox_byte_limit / big.size() / 2;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < batch; ++i) {
      session->send_raw(big);
    }
    EXPECT_EQ(collect(inbox, batch).size(), batch);
  }
  EXPECT_TRUE(connection->running());
  EXPECT_EQ(connection->failure(), std::nullopt);
}

// Carries its number in the throttle field, so the receiver can tell inputs apart and check their
// order. A float holds whole numbers exactly up to 2^24, far above the 200,000 used below.
ClientMessage input(std::size_t number) {
  return ClientMessage{ClientMessage::Input{static_cast<float>(number), 0.0f, 0.0f, false}};
}

// While the server does not read, the queue keeps its newest inputs and every other message, in
// order; once the server reads again it gets them after what the system had buffered.
TEST(Connection, AServerThatStopsReadingMissesOldInputsButNothingElse) {
  Link deaf(ServerReads::No);
  ASSERT_TRUE(deaf.connection) << deaf.connection.error();
  ASSERT_TRUE(deaf.session);
  // Must be more than the system's socket buffers and the connection's queue hold together, or
  // nothing would be dropped; the `EXPECT_LT` below checks that it is.
  constexpr std::size_t inputs = 200'000;
  const ClientMessage start{ClientMessage::StartRace{}};
  const ClientMessage confirm{ClientMessage::ConfirmCar{}};
  for (std::size_t i = 0; i < inputs; ++i) {
    deaf.connection->send(rallox_protocol::encode_client(input(i)), Delivery::Droppable);
    // Puts one message that must arrive right after input 100,000, so there are droppable inputs
    // on both sides of it.
    if (i == inputs / 2) {
      deaf.connection->send(rallox_protocol::encode_client(start));
    }
  }
  deaf.connection->send(rallox_protocol::encode_client(confirm));
  // Reading starts only after everything has been sent, so the queue has already had to choose
  // what to drop.
  deaf.session->start_reading();

  std::vector<ClientMessage> received;
  while (auto message = deaf.session->receive()) {
    received.push_back(*message);
    // Stops at the last message sent. The connection stays open, so there is nothing further to
    // receive.
    if (*message == confirm) {
      break;
    }
  }
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), confirm);
  // Exactly one: the message in the middle was neither dropped with the inputs around it nor sent
  // twice.
  EXPECT_EQ(std::count(received.begin(), received.end(), start), 1);
  // The newest input, number 199,999, must be the one just before the confirmation: dropping takes
  // old inputs, not recent ones.
  EXPECT_EQ(received[received.size() - 2], input(inputs - 1));
  std::vector<float> numbers;
  for (const ClientMessage& message : received) {
    if (const auto* in = std::get_if<ClientMessage::Input>(&message.value)) {
      numbers.push_back(in->throttle);
    }
  }
  // Gaps are allowed, but the inputs that survive must keep their order.
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_LT(numbers.size(), inputs) << "nothing was dropped: the queue never filled";
  EXPECT_TRUE(deaf.connection->running());
  EXPECT_EQ(deaf.connection->failure(), std::nullopt);
}

TEST(Connection, AServerThatStopsReadingEndsTheConnectionOnceMessagesThatMustArriveFillTheQueue) {
  Link deaf(ServerReads::No);
  ASSERT_TRUE(deaf.connection) << deaf.connection.error();
  // No `Delivery` is given, so these messages may not be dropped and the queue can only fill. The
  // loop normally leaves early once the connection has ended; the count just keeps it finite if
  // that does not happen.
  for (std::size_t i = 0; i < 200'000 && deaf.connection->running(); ++i) {
    deaf.connection->send(rallox_protocol::encode_client(ClientMessage{ClientMessage::SelectCar{1}}));
  }
  EXPECT_TRUE(eventually([&] { return !deaf.connection->running(); }, ending_limit));
  deaf.connection->stop();
  EXPECT_EQ(deaf.connection->failure(), std::string(server_not_reading_text));
}

// `location` may be a full URL or only a path. The zero content length lets the client finish
// reading the answer without waiting for the server to close.
std::string redirect_to(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

TEST(Connection, LooksUpHostNames) {
  // If the name also stood for another address, the connect could try one where the test server is
  // not listening.
  if (!testing::localhost_is_only_127_0_0_1()) {
    GTEST_SKIP() << "localhost names more than 127.0.0.1 here";
  }
  TestServer server;
  auto inbox = std::make_shared<Inbox>();
  auto connection = Connection::open("ws://localhost:" + std::to_string(server.port()) + "/ws", inbox, join("by name"));
  ASSERT_TRUE(connection) << connection.error();
  auto session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->receive(), join("by name"));
}

TEST(Connection, FollowsUpToThreeRedirects) {
  TestServer server;
  // Each queued answer serves one connection, in order. The second gives only a path, which has to
  // be resolved against the server that sent it.
  server.answer_with_http(redirect_to(server.url("/one")));
  server.answer_with_http(redirect_to("/two"));
  server.answer_with_http(redirect_to(server.url("/three")));
  auto inbox = std::make_shared<Inbox>();
  auto connection = Connection::open(server.url(), inbox, join("after redirects"));
  ASSERT_TRUE(connection) << connection.error();
  auto session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->receive(), join("after redirects"));
  // Three redirected connections plus the one that is upgraded.
  EXPECT_EQ(server.accepted(), 4u);
}

TEST(Connection, RefusesAFourthRedirect) {
  TestServer server;
  for (int i = 0; i < 4; ++i) {
    server.answer_with_http(redirect_to(server.url()));
  }
  auto connection = Connection::open(server.url(), std::make_shared<Inbox>(), join("x"));
  ASSERT_FALSE(connection);
  EXPECT_NE(connection.error().find("redirect"), std::string::npos) << connection.error();
  // The first request and three followed redirects make four connections. The fourth redirect is
  // read but not followed, which would have made a fifth.
  EXPECT_EQ(server.accepted(), 4u);
}

TEST(Connection, FailuresComeBackAsText) {
  TestServer server;
  // The first two cases below use up these two answers in this order, so the answers and the cases
  // must be reordered together.
  server.answer_with_http("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  server.answer_with_http(redirect_to("wss://127.0.0.1:1/ws"));
  const std::string closed = "ws://127.0.0.1:" + std::to_string(testing::closed_port()) + "/ws";
  struct Case {
    std::string url;
    std::string error_part;
  };
  // The cases cover an HTTP error status, a redirect to an unsupported scheme, unsupported schemes
  // given directly, a URL with no scheme and a port that refuses. Only a telling part of each text
  // is compared, which leaves the wording free to change.
  const Case cases[] = {
      {server.url(), "404"},
      {server.url(), "wss"},
      {"wss://127.0.0.1:" + std::to_string(server.port()) + "/ws", "wss"},
      {"http://127.0.0.1/", "http"},
      {"127.0.0.1:3030/ws", "Invalid URL"},
      {closed, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto connection = Connection::open(c.url, std::make_shared<Inbox>(), join("x"));
    ASSERT_FALSE(connection);
    EXPECT_NE(connection.error().find(c.error_part), std::string::npos) << connection.error();
  }
}

// The connect runs on the connection's thread: `start` is back while the server has not said a
// word, and a stop gives the connect up without waiting for its deadline (a day here), so a stop
// that did not reach the connect would hold this test.
TEST(Connection, StartReturnsAtOnceAndAStopEndsTheConnectUnderWay) {
  TestServer server;
  server.answer_silently();
  auto connection = Connection::start(server.url(), std::make_shared<Inbox>(), join("x"), std::chrono::hours(24));
  ASSERT_TRUE(connection) << connection.error();
  EXPECT_TRUE(connection->running());
  EXPECT_FALSE(connection->established());
  // Makes sure the server has accepted the connection, so the close below interrupts a connect
  // that is waiting for its answer rather than one that has not begun.
  ASSERT_TRUE(eventually([&] { return server.accepted() == 1; }));
  EXPECT_TRUE(connection->running());
  EXPECT_FALSE(connection->established());
  connection->close();
  EXPECT_FALSE(connection->running());
  EXPECT_FALSE(connection->established());
  // Giving up on request is not a failure, so no reason is recorded.
  EXPECT_EQ(connection->failure(), std::nullopt);
}

// Messages sent while the upgrade answer trickles in wait for it and follow the first message.
TEST(Connection, MessagesSentWhileConnectingFollowTheFirstMessage) {
  TestServer server;
  testing::Drip drip = server.answer_in_drips();
  auto connection = Connection::start(server.url(), std::make_shared<Inbox>(), join("first"));
  ASSERT_TRUE(connection) << connection.error();
  // From here the connect is held up by the drip, so the messages below are certain to be sent
  // before it is established.
  ASSERT_TRUE(eventually([&] { return drip.connected(); }));
  for (std::uint8_t car = 0; car < 3; ++car) {
    connection->send(rallox_protocol::encode_client(ClientMessage{ClientMessage::SelectCar{car}}));
  }
  // One byte at a time, so the client has to piece the answer together from many short reads.
  for (int i = 0; i < 100; ++i) {
    drip.release(1);
  }
  EXPECT_FALSE(connection->established()) << "an upgrade answer is longer than 100 bytes";
  EXPECT_TRUE(connection->running());
  // More than the rest of the answer needs, which lets the upgrade complete.
  drip.release(1000);
  ASSERT_TRUE(eventually([&] { return connection->established(); }));
  auto session = server.next_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->receive(), join("first"));
  for (std::uint8_t car = 0; car < 3; ++car) {
    EXPECT_EQ(session->receive(), (ClientMessage{ClientMessage::SelectCar{car}}));
  }
  EXPECT_TRUE(connection->running());
}

// A connect that fails ends the started connection with the reason, as `open` gives it.
TEST(Connection, AFailedConnectEndsTheConnectionWithItsReason) {
  TestServer server;
  server.answer_silently();
  auto connection =
      Connection::start(server.url(), std::make_shared<Inbox>(), join("x"), std::chrono::milliseconds(200));
  // `start` succeeds even though the connect will fail, because it returns before the outcome is
  // known. The reason appears later through `failure`.
  ASSERT_TRUE(connection) << connection.error();
  ASSERT_TRUE(eventually([&] { return !connection->running(); }));
  EXPECT_FALSE(connection->established());
  EXPECT_EQ(connection->failure(), "Timed out connecting to 127.0.0.1:" + std::to_string(server.port()));
}

TEST(Connection, GivesUpOnAServerThatNeverAnswersTheUpgrade) {
  TestServer server;
  server.answer_silently();
  // The same deadline through `open`, which waits for the connect and so returns the timeout as
  // its own error.
  auto connection =
      Connection::open(server.url(), std::make_shared<Inbox>(), join("x"), std::chrono::milliseconds(200));
  ASSERT_FALSE(connection);
  EXPECT_NE(connection.error().find("Timed out"), std::string::npos) << connection.error();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A constant rather than an `#if` around the test, so the test is compiled in every build and
// shows up as skipped under the sanitizers.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Opens a connection in a process whose address space has no room left for a thread stack.
[[noreturn]] void open_without_room_for_a_thread() {
  TestServer server;
  auto inbox = std::make_shared<Inbox>();
  // The first number in this file is the process's total address space in pages. It is read after
  // the server and inbox exist, so what they occupy is already counted.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  // Leaves 4 MiB above the current size: with 50,000 pages of 4,096 bytes the limit is 204,800,000
  // + 4,194,304 = 208,994,304 bytes. Small allocations still fit, while a usual default thread
  // stack of 8 MiB does not.
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
  const rlimit address_space{limit, limit};
  setrlimit(RLIMIT_AS, &address_space);
  auto connection = Connection::open(server.url(), inbox, std::nullopt);
  const bool refused = !connection && connection.error().find("failed to spawn thread") != std::string::npos;
  // Ends the process at once, without destructors or exit handlers, which would have to run under
  // the tight memory limit. The exit code carries the result to the parent.
  _exit(refused ? 0 : 1);
}

TEST(ConnectionDeathTest, AThreadThatCannotStartIsAnError) {
  if (sanitized) {
    GTEST_SKIP() << "the sanitizers reserve the address space themselves";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The function runs in a child process, so the address space limit does not affect the tests
  // that follow.
  EXPECT_EXIT(open_without_room_for_a_thread(), ::testing::ExitedWithCode(0), "");
}

TEST(WsUrl, Parts) {
  struct Case {
    const char* url;
    const char* host;
    std::uint16_t port;
    const char* target;
  };
  // Covers the defaults and what is normalised: a missing port becomes 80, a missing path becomes
  // "/" even in front of a query, the scheme matches in either case, the fragment is dropped and
  // an IPv6 host loses its brackets.
  const Case cases[] = {
      {"ws://127.0.0.1:3030/ws", "127.0.0.1", 3030, "/ws"},
      {"ws://localhost", "localhost", 80, "/"},
      {"WS://h:1/a/b?c=d#frag", "h", 1, "/a/b?c=d"},
      {"ws://h?x", "h", 80, "/?x"},
      {"ws://[::1]:8080/p", "::1", 8080, "/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = parse_ws_url(c.url);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
  }
  // Refused are an empty host, port 0, a port one above the 16-bit maximum of 65535, a port that
  // is not a number, user information, an unclosed bracket, another scheme and no scheme at all.
  for (const char* bad : {"ws://", "ws://:80/", "ws://h:0/", "ws://h:65536/", "ws://h:x/", "ws://u@h/", "ws://[::1/",
                          "wss://h/", "h:80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_ws_url(bad));
  }
}

}  // namespace
}  // namespace rallox::online
