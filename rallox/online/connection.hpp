#pragma once

// One WebSocket connection to the game server and the thread that opens and reads it. The
// thread connects, then decodes every binary message from the server and appends it to an inbox
// that the game drains once per frame. All socket work happens on that thread: the connect, the
// sends and the close handshake, so the game never waits for the network, neither for a server
// that is slow to answer the upgrade nor for a read to give the socket up.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rallox_protocol/messages.hpp"

#include "online/outgoing_queue.hpp"
#include "online/ws_url.hpp"

namespace rallox::online {

// Decoded server messages in the order the server sent them, filled by the reader thread.
struct Inbox {
  std::mutex mutex;
  std::vector<rallox_protocol::ServerMessage> messages;
  // The size of `messages` as they came over the wire, for the inbox's bound. The reader counts
  // from zero again whenever it finds the list empty, so a drain is a plain swap or clear.
  std::size_t wire_bytes = 0;
};

using SharedInbox = std::shared_ptr<Inbox>;

// Name look-up, TCP connect and WebSocket upgrade together, redirects included, must finish
// within this; an unreachable server would otherwise keep the player waiting on "Connecting" for
// the system's TCP time-out.
inline constexpr std::chrono::milliseconds connect_deadline{5000};
inline constexpr int redirect_limit = 3;
// The largest server message accepted; a larger one ends the connection.
inline constexpr std::size_t read_message_limit = std::size_t{1} << 20;
// How often the reader looks at the running flag while the server is silent.
inline constexpr std::chrono::milliseconds running_check_interval{10};
// How long a close handshake that the game asked for may wait for the server's answer before the
// socket is dropped (the game waits for it).
inline constexpr std::chrono::milliseconds close_grace{100};
// How long a close that the server began, or that the client began after a protocol error from
// the server, may wait for the server to end the TCP connection; the reader runs meanwhile, not
// the game.
inline constexpr std::chrono::milliseconds close_handshake_limit{1000};

// The game drains the inbox every frame, so it holds a few messages at most; one that reaches
// these bounds means a flooding server or a game that stopped draining, and the connection ends
// with `inbox_full_text` rather than let memory grow without end. The bytes are counted as the
// messages came over the wire.
inline constexpr std::size_t inbox_message_limit = 4096;
inline constexpr std::size_t inbox_byte_limit = std::size_t{16} << 20;
inline constexpr std::string_view inbox_full_text = "Too many messages from the server";

class Connection {
 public:
  // Starts the connection's thread and returns at once; the thread connects to the "ws://"
  // address, following up to three redirects, sends `first_message` before anything else and
  // then reads. Only an address that does not parse fails here; a connect that fails ends the
  // connection (`running` false) with the reason as its `failure`, as display text. Messages
  // sent meanwhile go out after the first message, once the connection is open.
  static std::expected<Connection, std::string> start(std::string_view url, SharedInbox inbox,
                                                      std::optional<rallox_protocol::ClientMessage> first_message,
                                                      std::chrono::milliseconds deadline = connect_deadline);
  // The same, waiting until the connection is open; a failed connect comes back as its reason.
  static std::expected<Connection, std::string> open(std::string_view url, SharedInbox inbox,
                                                     std::optional<rallox_protocol::ClientMessage> first_message,
                                                     std::chrono::milliseconds deadline = connect_deadline);

  Connection(Connection&& other) noexcept = default;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Stops the thread and waits for it, also in the middle of a connect: no thread outlives its
  // connection.
  ~Connection();

  // Queues one binary message; it goes out in order after everything queued before it (see
  // `OutgoingQueue` for a server that stops reading). Nothing happens once the connection has ended.
  void send(std::vector<std::uint8_t> bytes, Delivery delivery = Delivery::Always);
  // Sends a close frame without a close code after what is queued, then ends the reader; while
  // still connecting, only gives the connect up.
  void close();
  // Ends the connection's thread without a close handshake and waits for it; a connect under
  // way is given up within `running_check_interval`.
  void stop();

  // True from `start` until the connect fails or the reader has ended or was asked to end.
  bool running() const { return running_ && running_->load(std::memory_order_acquire); }
  // Whether the connect has succeeded: the upgrade is done and the first message sent.
  bool established() const;
  // Why the connection ended, when the client ended it for a fault: the reason a connect failed
  // ("Timed out connecting to …", the WebSocket client's error text, an HTTP answer), the
  // WebSocket client's error text for a protocol error or an oversize message from the server, or
  // the text of a full inbox or outgoing queue. None when the server closed or reset the
  // connection or the owner ended it.
  std::optional<std::string> failure() const;
  const std::shared_ptr<std::atomic<bool>>& running_flag() const { return running_; }

  struct Socket;

 private:
  Connection(std::shared_ptr<Socket> socket, std::shared_ptr<std::atomic<bool>> running, std::thread reader);

  std::shared_ptr<Socket> socket_;
  std::shared_ptr<std::atomic<bool>> running_;
  std::thread reader_;
};

}  // namespace rallox::online
