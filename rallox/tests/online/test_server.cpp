/*
 * Runs a WebSocket server on a loopback port, on a thread of its own, and lets a test script how
 * each connection is treated. The test queues answers, and accept_next uses up one per connection;
 * with none queued, the connection is upgraded. Upgraded sessions are handed over through
 * next_session, and their sends run one at a time in the order given. Socket work is posted to the
 * server thread, while results cross to the test thread under a mutex. An answer must therefore be
 * queued before its client connects.
 */
#include "test_server.hpp"

// <utility> must come before Asio under C++23.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <array>
#include <variant>

namespace rallox::online::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

struct Binary {
  std::vector<std::uint8_t> bytes;
};
struct Text {
  std::string text;
};
// Written straight to the socket below the WebSocket layer, so the bytes must bring their own
// frame header.
struct Frame {
  std::vector<std::uint8_t> bytes;
};
struct Ping {};
struct Close {};
struct Reset {};
using Action = std::variant<Binary, Text, Frame, Ping, Close, Reset>;

struct HttpAnswer {
  std::string raw;
};
// The connection is accepted and held open, but nothing is read or written.
struct Silence {};
// Upgraded as usual, but no message is read until start_reading is called.
struct Unread {};
struct Upgrade {};
struct Dripped {
  std::shared_ptr<Drip::Impl> drip;
};
using Answer = std::variant<HttpAnswer, Silence, Unread, Upgrade, Dripped>;

}  // namespace

// Passes bytes between the client and the server's own upgrading session: everything from the
// client at once, from the server only as far as the test released until the upgrade answer
// (up to its blank line) is through, then everything. Lives on the server thread.
struct Drip::Impl : std::enable_shared_from_this<Drip::Impl> {
  explicit Impl(asio::io_context& io) : client(io), server(io) {}

  tcp::socket client;
  tcp::socket server;
  std::array<char, 4096> from_client{};
  std::array<char, 4096> from_server{};
  std::string held;         // from the server, not yet passed on
  std::string passed;       // the part of the answer passed so far, to find its end
  std::size_t allowed = 0;  // bytes that may pass now
  bool answer_through = false;
  bool writing = false;
  bool closed = false;

  // Guards only the two flags below, which the test thread asks for through Drip.
  std::mutex mutex;
  bool is_connected = false;
  bool has_ended = false;

  // The client socket must be in place before this runs. Reading begins once the connection to the
  // server's own port stands; what the client sends earlier waits in its socket.
  void start(const tcp::endpoint& own) {
    server.async_connect(own, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        self->end();
        return;
      }
      {
        std::lock_guard lock(self->mutex);
        self->is_connected = true;
      }
      self->read_client();
      self->read_server();
    });
  }

  // Reads again only after the last piece is written, so one write to the server runs at a time
  // and the bytes keep their order.
  void read_client() {
    client.async_read_some(asio::buffer(from_client), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) {
        self->end();
        return;
      }
      auto bytes = std::make_shared<std::string>(self->from_client.data(), n);
      asio::async_write(self->server, asio::buffer(*bytes), [self, bytes](beast::error_code ec, std::size_t) {
        if (ec) {
          self->end();
          return;
        }
        self->read_client();
      });
    });
  }

  // Keeps reading whether or not bytes may pass; what is not yet released piles up in held.
  void read_server() {
    server.async_read_some(asio::buffer(from_server), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) {
        self->end();
        return;
      }
      self->held.append(self->from_server.data(), n);
      self->pass_on();
      self->read_server();
    });
  }

  // Called whenever bytes may have become free to go: on new bytes, a release or a finished write.
  // Only one write runs at a time; calls during it return, and its handler calls again. With 129
  // bytes held and 10 allowed, 10 go out, 119 stay and allowed falls to 0.
  void pass_on() {
    if (writing || closed || held.empty()) return;
    const std::size_t n = answer_through ? held.size() : std::min(held.size(), allowed);
    if (n == 0) return;
    auto bytes = std::make_shared<std::string>(held.substr(0, n));
    held.erase(0, n);
    if (!answer_through) {
      allowed -= n;
      passed += *bytes;
      // Searches all that has passed, since the blank line may be split between two releases.
      // Bytes held behind it go out with the next call, without a limit.
      answer_through = passed.find("\r\n\r\n") != std::string::npos;
    }
    writing = true;
    asio::async_write(client, asio::buffer(*bytes),
                      [self = shared_from_this(), bytes](beast::error_code ec, std::size_t) {
                        self->writing = false;
                        if (ec) {
                          self->end();
                          return;
                        }
                        self->pass_on();
                      });
  }

  // Closing the sockets makes their pending operations fail, and those handlers call end again;
  // closed turns the repeats into no-ops.
  void end() {
    if (closed) return;
    closed = true;
    beast::error_code ignored;
    client.close(ignored);
    server.close(ignored);
    std::lock_guard lock(mutex);
    has_ended = true;
  }
};

// Releases add up, and bytes released before the answer arrives stay in allowed until there is
// something to pass. The work is posted because allowed and held are used on the server thread
// without a lock.
void Drip::release(std::size_t bytes) {
  asio::post(impl_->client.get_executor(), [impl = impl_, bytes] {
    impl->allowed += bytes;
    impl->pass_on();
  });
}

bool Drip::connected() {
  std::lock_guard lock(impl_->mutex);
  return impl_->is_connected;
}

bool Drip::ended() {
  std::lock_guard lock(impl_->mutex);
  return impl_->has_ended;
}

struct TestSession::Impl : std::enable_shared_from_this<TestSession::Impl> {
  explicit Impl(tcp::socket socket) : ws(std::move(socket)) {}

  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  std::deque<Action> actions;  // only touched on the server thread
  // An action is under way and pump must not start another: a WebSocket stream takes only one
  // write at a time.
  bool busy = false;
  // Set by the first read_next and never cleared, so start_reading cannot begin a second chain of
  // reads.
  bool reading = false;
  bool done = false;  // server thread: no more actions run

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<rallox_protocol::ClientMessage> received;
  std::size_t undecodable = 0;
  bool ended = false;
  bool close_seen = false;
  bool close_payload = false;

  // Reached only from a failed read, so a session that is not reading does not report its end.
  // with_close means that the read ended in a WebSocket close; only then does reason() tell what
  // the peer's close frame carried.
  void end(bool with_close) {
    done = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws).close(ignored);
    std::lock_guard lock(mutex);
    ended = true;
    if (with_close) {
      close_seen = true;
      const websocket::close_reason& reason = ws.reason();
      close_payload = reason.code != websocket::close_code::none || !reason.reason.empty();
    }
    changed.notify_all();
  }

  void start_reading() {
    asio::post(ws.get_executor(), [self = shared_from_this()] {
      if (!self->reading && !self->done) {
        self->read_next();
      }
    });
  }

  void read_next() {
    reading = true;
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->end(ec == websocket::error::closed);
        return;
      }
      // Text messages are dropped: they are neither received nor counted as undecodable.
      if (self->ws.got_binary()) {
        const auto data = self->buffer.cdata();
        auto decoded = rallox_protocol::decode_client(
            std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
        std::lock_guard lock(self->mutex);
        if (decoded) {
          self->received.push_back(std::move(*decoded));
        } else {
          ++self->undecodable;
        }
        self->changed.notify_all();
      }
      // async_read appends to the buffer, so without this the next message would be decoded with
      // the last one still in front of it.
      self->buffer.consume(self->buffer.size());
      self->read_next();
    });
  }

  void add(Action action) {
    asio::post(ws.get_executor(), [self = shared_from_this(), action = std::move(action)]() mutable {
      self->actions.push_back(std::move(action));
      self->pump();
    });
  }

  // Starts at most one action; its handler clears busy and calls pump for the next. The handler
  // ignores errors, so after a failed send the later actions are still tried until done is set.
  void pump() {
    if (busy || done || actions.empty()) {
      return;
    }
    Action action = std::move(actions.front());
    actions.pop_front();
    busy = true;
    auto next = [self = shared_from_this()](beast::error_code, auto&&...) {
      self->busy = false;
      self->pump();
    };
    if (auto* binary = std::get_if<Binary>(&action)) {
      // async_write does not copy the bytes, so the handler holds them until the write is
      // finished.
      auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(binary->bytes));
      ws.binary(true);
      ws.async_write(asio::buffer(*bytes), [bytes, next](beast::error_code ec, std::size_t n) { next(ec, n); });
    } else if (auto* text = std::get_if<Text>(&action)) {
      auto owned = std::make_shared<std::string>(std::move(text->text));
      ws.text(true);
      ws.async_write(asio::buffer(*owned), [owned, next](beast::error_code ec, std::size_t n) { next(ec, n); });
    } else if (auto* frame = std::get_if<Frame>(&action)) {
      auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(frame->bytes));
      asio::async_write(beast::get_lowest_layer(ws), asio::buffer(*bytes),
                        [bytes, next](beast::error_code ec, std::size_t n) { next(ec, n); });
    } else if (std::holds_alternative<Ping>(action)) {
      ws.async_ping({}, next);
    } else if (std::holds_alternative<Close>(action)) {
      ws.async_close(websocket::close_code::normal, next);
    } else {
      beast::error_code ignored;
      // Lingering with a timeout of 0 makes close reset the connection instead of ending it in
      // order, and discards data not yet sent.
      beast::get_lowest_layer(ws).set_option(asio::socket_base::linger(true, 0), ignored);
      beast::get_lowest_layer(ws).close(ignored);
      // No handler follows this action, so busy is cleared here; done keeps later actions from
      // running.
      busy = false;
      done = true;
    }
  }
};

// Hands out messages in the order they came, including those left over after the session ended. It
// waits for a message only, so an ended session with none left uses up the whole limit.
std::optional<rallox_protocol::ClientMessage> TestSession::receive(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, limit, [&] { return !impl_->received.empty(); })) {
    return std::nullopt;
  }
  auto message = std::move(impl_->received.front());
  impl_->received.pop_front();
  return message;
}

void TestSession::send(const rallox_protocol::ServerMessage& message) {
  impl_->add(Binary{rallox_protocol::encode_server(message)});
}
void TestSession::send_raw(std::vector<std::uint8_t> bytes) { impl_->add(Binary{std::move(bytes)}); }
void TestSession::send_text(std::string text) { impl_->add(Text{std::move(text)}); }
void TestSession::send_frame(std::vector<std::uint8_t> bytes) { impl_->add(Frame{std::move(bytes)}); }
void TestSession::start_reading() { impl_->start_reading(); }
void TestSession::ping() { impl_->add(Ping{}); }
void TestSession::close() { impl_->add(Close{}); }
void TestSession::reset() { impl_->add(Reset{}); }

// Needs a session that is reading, since only a failed read sets ended.
bool TestSession::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->ended; });
}

bool TestSession::close_frame_seen() {
  std::lock_guard lock(impl_->mutex);
  return impl_->close_seen;
}

bool TestSession::close_frame_had_payload() {
  std::lock_guard lock(impl_->mutex);
  return impl_->close_payload;
}

std::size_t TestSession::undecodable_count() {
  std::lock_guard lock(impl_->mutex);
  return impl_->undecodable;
}

struct TestServer::Impl : std::enable_shared_from_this<TestServer::Impl> {
  // Declared first and so destroyed last, after the acceptor and the sockets below that use it.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  bool stopping = false;  // server thread
  // Keeps these sockets open; dropping one would close it, and the client would see an end instead
  // of silence.
  std::vector<std::shared_ptr<tcp::socket>> silent;
  // Weak, so that this list, which serves shut_down, does not keep finished sessions alive.
  std::vector<std::weak_ptr<TestSession::Impl>> sessions;
  std::vector<std::shared_ptr<Drip::Impl>> drips;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Answer> answers;
  std::deque<std::shared_ptr<TestSession::Impl>> upgraded;
  std::size_t accepted = 0;

  // Each accepted connection starts the next accept, so the chain ends at the first error or once
  // stopping is set.
  void accept_next() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      if (ec || self->stopping) {
        return;
      }
      std::optional<Answer> answer;
      {
        std::lock_guard lock(self->mutex);
        ++self->accepted;
        if (!self->answers.empty()) {
          answer = std::move(self->answers.front());
          self->answers.pop_front();
        }
        self->changed.notify_all();
      }
      if (!answer || std::holds_alternative<Upgrade>(*answer)) {
        self->upgrade(std::move(socket), true);
      } else if (auto* dripped = std::get_if<Dripped>(&*answer)) {
        self->drips.push_back(dripped->drip);
        // The socket goes in before start, which connects back to this same acceptor. That
        // connection takes its own turn here and uses the Upgrade queued behind this answer.
        dripped->drip->client = std::move(socket);
        dripped->drip->start(self->acceptor.local_endpoint());
      } else if (std::holds_alternative<Unread>(*answer)) {
        self->upgrade(std::move(socket), false);
      } else if (auto* http = std::get_if<HttpAnswer>(&*answer)) {
        self->answer_http(std::move(socket), std::move(http->raw));
      } else {
        self->silent.push_back(std::make_shared<tcp::socket>(std::move(socket)));
      }
      self->accept_next();
    });
  }

  // A session reaches upgraded only after its handshake succeeds; a failed one is dropped, and
  // next_session waits on for another.
  void upgrade(tcp::socket socket, bool read) {
    auto session = std::make_shared<TestSession::Impl>(std::move(socket));
    sessions.push_back(session);
    session->ws.async_accept([self = shared_from_this(), session, read](beast::error_code ec) {
      if (ec) {
        return;
      }
      if (read) {
        session->read_next();
      }
      std::lock_guard lock(self->mutex);
      self->upgraded.push_back(session);
      self->changed.notify_all();
    });
  }

  // Reads the whole request first: closing a socket with unread input can reset the connection and
  // cost the client the answer. The handlers share the Exchange, which keeps socket and buffers
  // alive until the end.
  void answer_http(tcp::socket socket, std::string raw) {
    struct Exchange {
      tcp::socket socket;
      beast::flat_buffer buffer;
      beast::http::request<beast::http::string_body> request;
      std::string raw;
    };
    auto exchange = std::make_shared<Exchange>(Exchange{std::move(socket), {}, {}, std::move(raw)});
    beast::http::async_read(
        exchange->socket, exchange->buffer, exchange->request, [exchange](beast::error_code ec, std::size_t) {
          if (ec) {
            return;
          }
          asio::async_write(exchange->socket, asio::buffer(exchange->raw), [exchange](beast::error_code, std::size_t) {
            beast::error_code ignored;
            exchange->socket.shutdown(tcp::socket::shutdown_both, ignored);
            exchange->socket.close(ignored);
          });
        });
  }

  // Closes what could keep a handler pending, so that io.run() runs out of work and the join in
  // the destructor returns.
  void shut_down() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    for (auto& socket : silent) {
      socket->close(ignored);
    }
    for (auto& drip : drips) {
      drip->end();
    }
    for (auto& weak : sessions) {
      if (auto session = weak.lock()) {
        session->done = true;
        beast::get_lowest_layer(session->ws).close(ignored);
      }
    }
  }
};

TestServer::TestServer() : impl_(std::make_shared<Impl>()) {
  // Port 0 lets the system choose a free port; the real number can be read only after bind.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  // Must come before the thread starts, as run returns at once when the io_context has no work.
  impl_->accept_next();
  thread_ = std::thread([impl = impl_] { impl->io.run(); });
}

TestServer::~TestServer() {
  asio::post(impl_->io, [impl = impl_] { impl->shut_down(); });
  thread_.join();
}

std::string TestServer::url(std::string_view path) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::answer_with_http(std::string raw_response) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.push_back(HttpAnswer{std::move(raw_response)});
}

void TestServer::answer_silently() {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.push_back(Silence{});
}

void TestServer::answer_without_reading() {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.push_back(Unread{});
}

// Both answers are queued under one lock, so no other can get between them. accepted() counts two
// connections for a drip: the client's and its own.
Drip TestServer::answer_in_drips() {
  auto drip = std::make_shared<Drip::Impl>(impl_->io);
  std::lock_guard lock(impl_->mutex);
  // The drip's own connection to the server is the one accepted next after the client's.
  impl_->answers.push_back(Dripped{drip});
  impl_->answers.push_back(Upgrade{});
  return Drip(drip);
}

// Each session is handed out once, in the order in which the handshakes finished.
std::optional<TestSession> TestServer::next_session(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, limit, [&] { return !impl_->upgraded.empty(); })) {
    return std::nullopt;
  }
  auto session = std::move(impl_->upgraded.front());
  impl_->upgraded.pop_front();
  return TestSession(std::move(session));
}

std::size_t TestServer::accepted() {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

// False also when localhost resolves to a second address such as ::1, or not at all.
bool localhost_is_only_127_0_0_1() {
  asio::io_context io;
  tcp::resolver resolver(io);
  beast::error_code error;
  const auto found = resolver.resolve("localhost", "80", error);
  if (error || found.empty()) {
    return false;
  }
  for (const auto& entry : found) {
    if (entry.endpoint().address() != asio::ip::make_address("127.0.0.1")) {
      return false;
    }
  }
  return true;
}

// The acceptor takes a free port and closes on return, so connecting there is refused unless
// something else has taken the port since.
std::uint16_t closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace rallox::online::testing
