#include "online/connection.hpp"

// <utility> must come before Asio under C++23.
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>
#include <condition_variable>
#include <system_error>

#include <fmt/format.h>

namespace rallox::online {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The TCP stream under the WebSocket: a beast::tcp_stream with a teardown of its own. After a
// close frame, Beast's teardown waits for the server to end TCP without a limit, so a server that
// never does (or keeps sending) would hold a failed connection, and its reader, for good.
class ServerStream {
 public:
  using executor_type = beast::tcp_stream::executor_type;

  explicit ServerStream(asio::io_context& io) : stream_(io) {}

  beast::tcp_stream& next_layer() { return stream_; }
  const beast::tcp_stream& next_layer() const { return stream_; }
  executor_type get_executor() { return stream_.get_executor(); }

  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    return stream_.async_read_some(buffers, std::forward<Handler>(handler));
  }
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return stream_.async_write_some(buffers, std::forward<Handler>(handler));
  }

 private:
  beast::tcp_stream stream_;
};

// Reads and drops what the server still sends until it ends TCP or `close_handshake_limit` has
// passed, then closes the socket. It always reports success: the close is done either way, and
// the reason the connection ended stays the one the WebSocket layer found.
template <class Handler>
class BoundedTeardown : public std::enable_shared_from_this<BoundedTeardown<Handler>> {
 public:
  BoundedTeardown(beast::tcp_stream& stream, Handler handler) : stream_(stream), handler_(std::move(handler)) {}

  void start() {
    stream_.expires_after(close_handshake_limit);
    read();
  }

 private:
  void read() {
    auto self = this->shared_from_this();
    stream_.async_read_some(asio::buffer(discard_), [self](beast::error_code ec, std::size_t) {
      if (!ec) {
        self->read();
        return;
      }
      self->done();
    });
  }

  void done() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    asio::post(stream_.get_executor(), beast::bind_front_handler(std::move(handler_), beast::error_code{}));
  }

  beast::tcp_stream& stream_;
  Handler handler_;
  std::array<char, 2048> discard_{};
};

// Found by the WebSocket layer through argument-dependent look-up.
template <class Handler>
void async_teardown(beast::role_type, ServerStream& stream, Handler&& handler) {
  using Teardown = BoundedTeardown<std::decay_t<Handler>>;
  std::make_shared<Teardown>(stream.next_layer(), std::forward<Handler>(handler))->start();
}

namespace {

// A protocol error or an oversize message from the server ends the connection with the client's
// text for it; a close or reset by the server is an ordinary loss without a text of its own.
bool is_fault_of_the_server(beast::error_code ec) {
  return ec == websocket::condition::protocol_violation || ec == websocket::error::message_too_big ||
         ec == websocket::error::buffer_overflow;
}

}  // namespace

// Everything the reader thread drives: the event loop, the WebSocket stream and the queue of
// messages waiting to be written. Once the reader runs, only its thread touches the stream; other
// threads reach it by posting work to `io`.
struct Connection::Socket {
  asio::io_context io{1};
  std::optional<websocket::stream<ServerStream>> ws;
  beast::flat_buffer buffer;
  asio::steady_timer tick{io};
  OutgoingQueue outgoing;
  // Set once the upgrade is done and the first message is out; until then the queue only fills,
  // so whatever the game sends while connecting goes out after the first message, in order.
  bool writable = false;
  bool writing = false;
  // Set by the owner before it clears `running`, so the reader never mistakes a close for a stop,
  // and by the reader itself when it ends the connection for a fault.
  std::atomic<bool> close_wanted{false};
  // The close frame's place in the queue: set on the socket's thread by the work that the owner's
  // close posts behind its sends (or by the reader's own close), so the frame never overtakes a
  // message that was sent before the close but is still waiting to be queued.
  bool close_queued = false;
  bool close_started = false;
  bool ended_for_fault = false;
  bool finished = false;
  // When a close in progress is given up and the socket dropped.
  std::optional<Clock::time_point> close_deadline;
  std::shared_ptr<std::atomic<bool>> running;
  SharedInbox inbox;
  mutable std::mutex failure_mutex;
  std::optional<std::string> failure;
  // Set by the connection's thread when the connect has succeeded; `settled` when it has either
  // succeeded or ended, for an owner that waits for the outcome.
  std::atomic<bool> established{false};
  std::condition_variable settled_changed;
  bool settled = false;

  void settle(bool success) {
    {
      std::lock_guard lock(failure_mutex);
      if (success) {
        established.store(true, std::memory_order_release);
      } else {
        running->store(false, std::memory_order_release);
      }
      settled = true;
    }
    settled_changed.notify_all();
  }

  bool stop_wanted() const { return !running->load(std::memory_order_acquire); }

  // Drops the connection: every pending operation completes with an error and re-arms nothing,
  // so the event loop runs out of work and the reader thread ends.
  void finish() {
    if (finished || !ws) {
      return;
    }
    finished = true;
    running->store(false, std::memory_order_release);
    beast::error_code ignored;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(*ws).socket().close(ignored);
    tick.cancel();
  }

  // The first fault found is the one reported.
  void record_failure(std::string_view text) {
    std::lock_guard lock(failure_mutex);
    if (!failure) {
      failure = std::string(text);
    }
  }

  // Ends the connection for a fault of the client's own finding: a close frame goes out (after the
  // message being written, if any; what waits behind it is dropped), bounded like every close.
  void end_for(std::string_view text) {
    record_failure(text);
    ended_for_fault = true;
    close_wanted.store(true, std::memory_order_release);
    close_queued = true;
    outgoing.drop_waiting();
    pump();
  }

  // Nothing more is delivered or queued once the client ended the connection for a fault.
  bool ending() const { return finished || ended_for_fault; }

  void read_next() {
    ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        if (is_fault_of_the_server(ec)) {
          record_failure(ec.message());
        }
        finish();
        return;
      }
      if (ws->got_binary() && !ending()) {
        deliver(buffer.cdata());
      }
      buffer.consume(buffer.size());
      if (!finished) {
        read_next();
      }
    });
  }

  void deliver(asio::const_buffer data) {
    auto decoded = rallox_protocol::decode_server(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
    if (!decoded) {
      return;
    }
    {
      std::lock_guard lock(inbox->mutex);
      if (inbox->messages.empty()) {
        inbox->wire_bytes = 0;
      }
      const bool full =
          inbox->messages.size() >= inbox_message_limit || inbox->wire_bytes + data.size() > inbox_byte_limit;
      if (!full) {
        inbox->messages.push_back(std::move(*decoded));
        inbox->wire_bytes += data.size();
        return;
      }
    }
    end_for(inbox_full_text);
  }

  void queue(std::vector<std::uint8_t> bytes, Delivery delivery) {
    if (ending()) {
      return;
    }
    if (!outgoing.push(std::move(bytes), delivery)) {
      end_for(server_not_reading_text);
      return;
    }
    pump();
  }

  void check_running() {
    tick.expires_after(running_check_interval);
    tick.async_wait([this](beast::error_code ec) {
      if (ec || finished) {
        return;
      }
      const bool close_asked = close_wanted.load(std::memory_order_acquire);
      if (stop_wanted() && !close_asked) {
        finish();
        return;
      }
      // A close the client asked for gets `close_grace`. One that the WebSocket layer began (the
      // server's close, or a protocol error) is bounded by the teardown; this is only the backstop
      // for a close frame that cannot even be written.
      const bool closing = close_asked || !ws->is_open();
      if (closing) {
        const Clock::time_point now = Clock::now();
        if (!close_deadline) {
          close_deadline = now + (close_asked ? close_grace : 2 * close_handshake_limit);
        }
        if (now >= *close_deadline) {
          finish();
          return;
        }
        pump();
      }
      check_running();
    });
  }

  // Writes the queue in order; a wanted close frame goes out after the last queued message.
  void pump() {
    if (!writable || writing || finished || !ws->is_open()) {
      return;
    }
    if (!outgoing.empty()) {
      writing = true;
      ws->async_write(asio::buffer(outgoing.start_writing()), [this](beast::error_code ec, std::size_t) {
        writing = false;
        outgoing.finish_writing();
        if (ec) {
          // The reader notices a lost connection on its own; what is left cannot go out.
          outgoing.drop_waiting();
          return;
        }
        pump();
      });
      return;
    }
    if (close_queued && !close_started) {
      close_started = true;
      writing = true;
      ws->async_close(websocket::close_reason{}, [this](beast::error_code) {
        writing = false;
        finish();
      });
    }
  }
};

namespace {

std::string host_header(const WsUrl& url) {
  const bool ipv6 = url.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? fmt::format("[{}]", url.host) : url.host;
  return url.port == 80 ? host : fmt::format("{}:{}", host, url.port);
}

// What a connect attempt that the owner ended comes back as; never shown, since nobody waits.
constexpr std::string_view stopped_text = "stopped";

// Runs the operation started on the socket's event loop until it is done, on the connection's
// own thread. The owner's stop is looked at every `running_check_interval` and closes the TCP
// socket, which ends the operation at once: false then.
bool run_until_done(Connection::Socket& socket) {
  asio::io_context& io = socket.io;
  io.restart();
  for (;;) {
    io.run_for(running_check_interval);
    if (io.stopped()) {
      return true;
    }
    if (socket.stop_wanted()) {
      beast::error_code ignored;
      beast::get_lowest_layer(*socket.ws).socket().close(ignored);
      io.restart();
      io.run();
      return false;
    }
  }
}

struct Redirect {
  std::string location;
};

// A name look-up cannot be cancelled once the system has it, so it runs on a thread of its own
// and the connect stops waiting for it at the deadline. Such threads belong to this registry,
// which joins finished ones on the next look-up and the rest when the program ends.
class Lookup {
 public:
  struct Result {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    beast::error_code error;
    std::vector<tcp::endpoint> endpoints;
  };

  static Lookup& threads() {
    static Lookup registry;
    return registry;
  }

  Lookup() = default;
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  ~Lookup() {
    for (Entry& entry : entries_) {
      entry.thread.join();
    }
  }

  std::expected<std::shared_ptr<Result>, std::string> start(std::string host, std::uint16_t port) {
    auto result = std::make_shared<Result>();
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](Entry& entry) {
      if (!entry.finished->load(std::memory_order_acquire)) {
        return false;
      }
      entry.thread.join();
      return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
      entries_.push_back(Entry{std::thread([result, finished, host = std::move(host), port] {
                                 asio::io_context io;
                                 tcp::resolver resolver(io);
                                 beast::error_code error;
                                 const auto found = resolver.resolve(host, std::to_string(port), error);
                                 {
                                   std::lock_guard result_lock(result->mutex);
                                   result->error = error;
                                   for (const auto& entry : found) {
                                     result->endpoints.push_back(entry.endpoint());
                                   }
                                   result->done = true;
                                 }
                                 result->done_changed.notify_all();
                                 finished->store(true, std::memory_order_release);
                               }),
                               finished});
    } catch (const std::system_error& failure) {
      return std::unexpected(fmt::format("failed to spawn thread: {}", failure.what()));
    }
    return result;
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

std::expected<std::vector<tcp::endpoint>, std::string> look_up(const Connection::Socket& socket,
                                                               const std::string& host, std::uint16_t port,
                                                               Clock::time_point deadline,
                                                               const std::string& timed_out) {
  auto started = Lookup::threads().start(host, port);
  if (!started) {
    return std::unexpected(std::move(started.error()));
  }
  Lookup::Result& result = **started;
  std::unique_lock lock(result.mutex);
  while (!result.done_changed.wait_for(lock, running_check_interval, [&] { return result.done; })) {
    if (socket.stop_wanted()) {
      return std::unexpected(std::string(stopped_text));
    }
    if (Clock::now() >= deadline) {
      return std::unexpected(timed_out);
    }
  }
  if (result.error) {
    return std::unexpected(result.error.message());
  }
  return std::move(result.endpoints);
}

// One connection attempt: look-up, TCP connect, WebSocket upgrade. A redirect answer comes
// back as its location.
std::expected<std::optional<Redirect>, std::string> attempt(Connection::Socket& socket, const WsUrl& url,
                                                            Clock::time_point deadline) {
  asio::io_context& io = socket.io;
  socket.ws.emplace(io);
  auto& stream = beast::get_lowest_layer(*socket.ws);
  const std::string timed_out = fmt::format("Timed out connecting to {}", host_header(url));

  std::vector<tcp::endpoint> endpoints;
  beast::error_code ec;
  const auto literal = asio::ip::make_address(url.host, ec);
  if (!ec) {
    endpoints.emplace_back(literal, url.port);
  } else {
    auto found = look_up(socket, url.host, url.port, deadline, timed_out);
    if (!found) {
      return std::unexpected(std::move(found.error()));
    }
    endpoints = std::move(*found);
  }

  stream.expires_at(deadline);
  beast::error_code connect_error;
  stream.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) { connect_error = e; });
  if (!run_until_done(socket)) {
    return std::unexpected(std::string(stopped_text));
  }
  if (connect_error == beast::error::timeout) {
    return std::unexpected(timed_out);
  }
  if (connect_error) {
    return std::unexpected(connect_error.message());
  }
  // Inputs go out every frame as small messages; waiting to coalesce them only adds lag.
  beast::error_code ignored;
  stream.socket().set_option(tcp::no_delay(true), ignored);

  websocket::response_type response;
  beast::error_code handshake_error;
  socket.ws->async_handshake(response, host_header(url), url.target, [&](beast::error_code e) { handshake_error = e; });
  if (!run_until_done(socket)) {
    return std::unexpected(std::string(stopped_text));
  }
  stream.expires_never();
  if (handshake_error == beast::error::timeout) {
    return std::unexpected(timed_out);
  }
  if (handshake_error == websocket::error::upgrade_declined) {
    const unsigned status = response.result_int();
    const auto location = response.find(beast::http::field::location);
    if (status >= 300 && status < 400 && location != response.end()) {
      return std::optional<Redirect>(Redirect{std::string(location->value())});
    }
    return std::unexpected(fmt::format("HTTP error: {} {}", status, std::string(response.reason())));
  }
  if (handshake_error) {
    return std::unexpected(handshake_error.message());
  }
  return std::optional<Redirect>();
}

// A redirect names an absolute "ws://" address or a path on the same server.
std::expected<WsUrl, std::string> follow(const WsUrl& from, std::string_view location) {
  if (location.starts_with("/")) {
    WsUrl next = from;
    next.target = std::string(location.substr(0, location.find('#')));
    return next;
  }
  return parse_ws_url(location);
}

// The whole connect, on the connection's own thread: the attempts with their redirects, the
// stream's settings and the first message, which is the first frame the server receives.
std::expected<void, std::string> establish(Connection::Socket& socket, WsUrl target, Clock::time_point until,
                                           const std::optional<rallox_protocol::ClientMessage>& first_message) {
  for (int redirects = 0;; ++redirects) {
    auto outcome = attempt(socket, target, until);
    if (!outcome) {
      return std::unexpected(std::move(outcome.error()));
    }
    if (!*outcome) {
      break;
    }
    if (redirects == redirect_limit) {
      return std::unexpected(fmt::format("Too many redirects (more than {})", redirect_limit));
    }
    auto next = follow(target, (*outcome)->location);
    if (!next) {
      return std::unexpected(std::move(next.error()));
    }
    target = std::move(*next);
  }

  auto& ws = *socket.ws;
  ws.binary(true);
  ws.read_message_max(read_message_limit);
  // The reader decides itself when a silent connection is given up; Beast answers pings.
  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
  timeouts.handshake_timeout = close_grace;
  ws.set_option(timeouts);

  if (first_message) {
    const auto bytes = rallox_protocol::encode_client(*first_message);
    beast::error_code write_error;
    ws.async_write(asio::buffer(bytes), [&](beast::error_code e, std::size_t) { write_error = e; });
    if (!run_until_done(socket)) {
      return std::unexpected(std::string(stopped_text));
    }
    if (write_error) {
      return std::unexpected(write_error.message());
    }
  }
  return {};
}

// The connection's thread: connects, then reads and writes until the connection ends. A failed
// connect ends it with the reason as its failure; a stop by the owner is no failure.
void run_connection(const std::shared_ptr<Connection::Socket>& socket, WsUrl target, Clock::time_point until,
                    const std::optional<rallox_protocol::ClientMessage>& first_message) {
  auto established = establish(*socket, std::move(target), until, first_message);
  if (!established || socket->stop_wanted()) {
    if (!established && !socket->stop_wanted()) {
      socket->record_failure(established.error());
    }
    socket->settle(false);
    return;
  }
  socket->io.restart();
  socket->writable = true;
  socket->settle(true);
  socket->read_next();
  socket->check_running();
  socket->pump();
  socket->io.run();
}

}  // namespace

Connection::Connection(std::shared_ptr<Socket> socket, std::shared_ptr<std::atomic<bool>> running, std::thread reader)
    : socket_(std::move(socket)), running_(std::move(running)), reader_(std::move(reader)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    stop();
    socket_ = std::move(other.socket_);
    running_ = std::move(other.running_);
    reader_ = std::move(other.reader_);
  }
  return *this;
}

Connection::~Connection() { stop(); }

void Connection::stop() {
  if (running_) {
    running_->store(false, std::memory_order_release);
  }
  if (reader_.joinable()) {
    reader_.join();
  }
}

bool Connection::established() const { return socket_ && socket_->established.load(std::memory_order_acquire); }

void Connection::send(std::vector<std::uint8_t> bytes, Delivery delivery) {
  if (!socket_ || !running()) {
    return;
  }
  Socket* socket = socket_.get();
  asio::post(socket->io,
             [socket, bytes = std::move(bytes), delivery]() mutable { socket->queue(std::move(bytes), delivery); });
}

std::optional<std::string> Connection::failure() const {
  if (!socket_) {
    return std::nullopt;
  }
  std::lock_guard lock(socket_->failure_mutex);
  return socket_->failure;
}

void Connection::close() {
  // Before the upgrade there is no WebSocket to close: the connect is only given up.
  if (socket_ && running() && established()) {
    Socket* socket = socket_.get();
    socket->close_wanted.store(true, std::memory_order_release);
    asio::post(socket->io, [socket] {
      socket->close_queued = true;
      socket->pump();
    });
  }
  stop();
}

std::expected<Connection, std::string> Connection::start(std::string_view url, SharedInbox inbox,
                                                         std::optional<rallox_protocol::ClientMessage> first_message,
                                                         std::chrono::milliseconds deadline) {
  auto parsed = parse_ws_url(url);
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  const Clock::time_point until = Clock::now() + deadline;
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto socket = std::make_shared<Socket>();
  socket->running = running;
  socket->inbox = std::move(inbox);

  std::thread thread;
  try {
    thread = std::thread([socket, target = std::move(*parsed), until, first = std::move(first_message)]() mutable {
      run_connection(socket, std::move(target), until, first);
    });
  } catch (const std::system_error& failure) {
    return std::unexpected(fmt::format("failed to spawn thread: {}", failure.what()));
  }
  return Connection(std::move(socket), std::move(running), std::move(thread));
}

std::expected<Connection, std::string> Connection::open(std::string_view url, SharedInbox inbox,
                                                        std::optional<rallox_protocol::ClientMessage> first_message,
                                                        std::chrono::milliseconds deadline) {
  auto started = start(url, std::move(inbox), std::move(first_message), deadline);
  if (!started) {
    return started;
  }
  Socket& socket = *started->socket_;
  {
    std::unique_lock lock(socket.failure_mutex);
    socket.settled_changed.wait(lock, [&] { return socket.settled; });
  }
  if (!started->established()) {
    started->stop();
    return std::unexpected(started->failure().value_or(std::string(stopped_text)));
  }
  return started;
}

}  // namespace rallox::online
