#pragma once

// A WebSocket game server on 127.0.0.1 for the online tests: it listens on a free port, runs its
// own thread and lets a test script each connection: answer the upgrade with raw HTTP or not at
// all, read the client or not, receive decoded client messages, and send server messages, raw
// bytes, text frames, raw frames that break the protocol, pings, a close frame or a TCP reset, in
// order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rallox_protocol/messages.hpp"

namespace rallox::online::testing {

inline constexpr std::chrono::seconds wait_limit{10};

class TestSession {
 public:
  // The next message the client sent, decoded; none when the limit passes first.
  std::optional<rallox_protocol::ClientMessage> receive(std::chrono::milliseconds limit = wait_limit);

  void send(const rallox_protocol::ServerMessage& message);
  void send_raw(std::vector<std::uint8_t> bytes);
  void send_text(std::string text);
  // Bytes straight onto TCP, past the WebSocket layer: a hand-made frame.
  void send_frame(std::vector<std::uint8_t> bytes);
  void ping();
  void close();  // a close frame with the normal code
  void reset();  // a TCP reset, without any close frame

  // Starts reading a session that was upgraded without reading (`answer_without_reading`).
  void start_reading();

  // Waits until the connection has ended; false when the limit passes first.
  bool wait_ended(std::chrono::milliseconds limit = wait_limit);
  // Whether a close frame arrived, and whether it carried a code or reason.
  bool close_frame_seen();
  bool close_frame_had_payload();
  // Client binary messages that did not decode.
  std::size_t undecodable_count();

  struct Impl;
  explicit TestSession(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<Impl> impl_;
};

// The test's hold on a connection whose upgrade answer reaches the client only as the test lets
// it through, a few bytes at a time (see `TestServer::answer_in_drips`).
class Drip {
 public:
  // Lets `bytes` more bytes of the answer through to the client.
  void release(std::size_t bytes);
  // Whether the client's connection has reached the server, and whether it has ended since.
  bool connected();
  bool ended();

  struct Impl;
  explicit Drip(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<Impl> impl_;
};

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = "/ws") const;

  // How the next accepted connections are answered, in order; once these are used up every
  // connection is upgraded to a WebSocket.
  void answer_with_http(std::string raw_response);
  void answer_silently();
  // Upgrades the next connection but reads nothing from it until the test calls
  // `TestSession::start_reading`: the client's messages and close frame stay unread.
  void answer_without_reading();
  // Upgrades the next connection as usual, but its upgrade answer goes to the client only as the
  // test releases it through the returned drip; after the whole answer everything passes at
  // once and the session is an ordinary one (`next_session`). The server reaches the upgrading
  // session through a second loopback connection of its own, which `accepted` counts too.
  Drip answer_in_drips();

  // The next upgraded WebSocket session; none when the limit passes first.
  std::optional<TestSession> next_session(std::chrono::milliseconds limit = wait_limit);
  // Number of TCP connections accepted so far.
  std::size_t accepted();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Whether the name "localhost" resolves to 127.0.0.1 and nothing else.
bool localhost_is_only_127_0_0_1();

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
std::uint16_t closed_port();

}  // namespace rallox::online::testing
