#include "rallox/online/connection.hpp"

// <utility> must come before Asio under C++23.
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cctype>
#include <condition_variable>
#include <deque>
#include <system_error>

#include <basis/parse.hpp>
#include <fmt/format.h>

namespace rallox::online {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Everything the reader thread drives: the event loop, the WebSocket stream and the queue of
// messages waiting to be written. Once the reader runs, only its thread touches the stream; other
// threads reach it by posting work to `io`.
struct Connection::Socket {
  asio::io_context io{1};
  std::optional<websocket::stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  asio::steady_timer tick{io};
  std::deque<std::vector<std::uint8_t>> outgoing;
  bool writing = false;
  // Set by the owner before it clears `running`, so the reader never mistakes a close for a stop.
  std::atomic<bool> close_wanted{false};
  bool close_started = false;
  bool finished = false;
  std::optional<Clock::time_point> close_deadline;
  std::shared_ptr<std::atomic<bool>> running;
  SharedInbox inbox;

  // Drops the connection: every pending operation completes with an error and re-arms nothing,
  // so the event loop runs out of work and the reader thread ends.
  void finish() {
    if (finished) {
      return;
    }
    finished = true;
    running->store(false, std::memory_order_release);
    beast::error_code ignored;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(*ws).socket().close(ignored);
    tick.cancel();
  }

  void read_next() {
    ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        // A close frame, a reset, a protocol error or a message over the limit.
        finish();
        return;
      }
      if (ws->got_binary()) {
        const auto data = buffer.cdata();
        auto decoded = rallox_protocol::decode_server(
            std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
        if (decoded) {
          std::lock_guard lock(inbox->mutex);
          inbox->messages.push_back(std::move(*decoded));
        }
      }
      buffer.consume(buffer.size());
      if (!finished) {
        read_next();
      }
    });
  }

  void check_running() {
    tick.expires_after(running_check_interval);
    tick.async_wait([this](beast::error_code ec) {
      if (ec || finished) {
        return;
      }
      if (!running->load(std::memory_order_acquire)) {
        if (!close_wanted.load(std::memory_order_acquire)) {
          finish();
          return;
        }
        // The close frame goes out after what is queued; a server that does not answer it is
        // not waited for long.
        const Clock::time_point now = Clock::now();
        if (!close_deadline) {
          close_deadline = now + close_grace;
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
    if (writing || finished) {
      return;
    }
    if (!outgoing.empty()) {
      writing = true;
      ws->async_write(asio::buffer(outgoing.front()), [this](beast::error_code ec, std::size_t) {
        writing = false;
        outgoing.pop_front();
        if (ec) {
          // The reader notices a lost connection on its own; what is left cannot go out.
          outgoing.clear();
          return;
        }
        pump();
      });
      return;
    }
    if (close_wanted.load(std::memory_order_acquire) && !close_started) {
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

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string host_header(const WsUrl& url) {
  const bool ipv6 = url.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? fmt::format("[{}]", url.host) : url.host;
  return url.port == 80 ? host : fmt::format("{}:{}", host, url.port);
}

// Runs the event loop on the calling thread until the operations started on it are done.
void run_here(asio::io_context& io) {
  io.restart();
  io.run();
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

std::expected<std::vector<tcp::endpoint>, std::string> look_up(const std::string& host, std::uint16_t port,
                                                               Clock::time_point deadline,
                                                               const std::string& timed_out) {
  auto started = Lookup::threads().start(host, port);
  if (!started) {
    return std::unexpected(std::move(started.error()));
  }
  Lookup::Result& result = **started;
  std::unique_lock lock(result.mutex);
  if (!result.done_changed.wait_until(lock, deadline, [&] { return result.done; })) {
    return std::unexpected(timed_out);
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
  const std::string timed_out =
      fmt::format("Timed out connecting to {}", host_header(url));

  std::vector<tcp::endpoint> endpoints;
  beast::error_code ec;
  const auto literal = asio::ip::make_address(url.host, ec);
  if (!ec) {
    endpoints.emplace_back(literal, url.port);
  } else {
    auto found = look_up(url.host, url.port, deadline, timed_out);
    if (!found) {
      return std::unexpected(std::move(found.error()));
    }
    endpoints = std::move(*found);
  }

  stream.expires_at(deadline);
  beast::error_code connect_error;
  stream.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) { connect_error = e; });
  run_here(io);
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
  socket.ws->async_handshake(response, host_header(url), url.target,
                             [&](beast::error_code e) { handshake_error = e; });
  run_here(io);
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

}  // namespace

std::expected<WsUrl, std::string> parse_ws_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid URL: {}", url));
  }
  const std::string_view scheme = url.substr(0, scheme_end);
  if (!iequals(scheme, "ws")) {
    return std::unexpected(fmt::format("Unsupported URL scheme: {}", scheme));
  }
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  WsUrl result;
  if (authority_end == std::string_view::npos) {
    result.target = "/";
  } else if (rest[authority_end] == '?') {
    result.target = fmt::format("/{}", rest.substr(authority_end));
  } else {
    result.target = std::string(rest.substr(authority_end));
  }
  if (authority.find('@') != std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid URL: {}", url));
  }

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::unexpected(fmt::format("Invalid URL: {}", url));
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(":")) {
        return std::unexpected(fmt::format("Invalid URL: {}", url));
      }
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    return std::unexpected(fmt::format("Invalid URL: {}", url));
  }
  result.host = std::string(host);
  if (!port.empty()) {
    const auto number = basis::parse_int<std::uint16_t>(port);
    if (!number || *number == 0 || port.starts_with("+")) {
      return std::unexpected(fmt::format("Invalid port in URL: {}", url));
    }
    result.port = *number;
  }
  return result;
}

Connection::Connection(std::shared_ptr<Socket> socket, std::shared_ptr<std::atomic<bool>> running,
                       std::thread reader)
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

void Connection::send(std::vector<std::uint8_t> bytes) {
  if (!socket_ || !running()) {
    return;
  }
  Socket* socket = socket_.get();
  asio::post(socket->io, [socket, bytes = std::move(bytes)]() mutable {
    socket->outgoing.push_back(std::move(bytes));
    socket->pump();
  });
}

void Connection::close() {
  if (socket_ && running()) {
    Socket* socket = socket_.get();
    socket->close_wanted.store(true, std::memory_order_release);
    asio::post(socket->io, [socket] { socket->pump(); });
  }
  stop();
}

std::expected<Connection, std::string> Connection::open(std::string_view url, SharedInbox inbox,
                                                        std::optional<rallox_protocol::ClientMessage> first_message,
                                                        std::chrono::milliseconds deadline) {
  auto parsed = parse_ws_url(url);
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  WsUrl target = std::move(*parsed);
  const Clock::time_point until = Clock::now() + deadline;

  auto socket = std::make_shared<Socket>();
  for (int redirects = 0;; ++redirects) {
    auto outcome = attempt(*socket, target, until);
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

  auto& ws = *socket->ws;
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
    run_here(socket->io);
    if (write_error) {
      return std::unexpected(write_error.message());
    }
  }

  auto running = std::make_shared<std::atomic<bool>>(true);
  socket->running = running;
  socket->inbox = std::move(inbox);
  socket->io.restart();
  socket->read_next();
  socket->check_running();

  std::thread reader;
  try {
    reader = std::thread([socket] { socket->io.run(); });
  } catch (const std::system_error& failure) {
    // Nobody else will run the loop: end the pending operations here.
    socket->finish();
    run_here(socket->io);
    return std::unexpected(fmt::format("failed to spawn thread: {}", failure.what()));
  }
  return Connection(std::move(socket), std::move(running), std::move(reader));
}

}  // namespace rallox::online
