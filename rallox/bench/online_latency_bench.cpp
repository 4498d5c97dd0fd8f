// How long a server message takes from the server's send to the client's inbox on loopback,
// and how long a disconnect takes to end the reader.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "online/connection.hpp"
#include "test_server.hpp"

namespace {

using rallox::online::Connection;
using rallox::online::Inbox;
using rallox_protocol::ServerMessage;

void BM_ServerSendToInbox(benchmark::State& state) {
  rallox::online::testing::TestServer server;
  auto inbox = std::make_shared<Inbox>();
  auto connection = Connection::open(server.url(), inbox, std::nullopt);
  auto session = server.next_session();
  if (!connection || !session) {
    state.SkipWithError("no connection");
    return;
  }
  rallox_protocol::CarState car;
  // A snapshot of eight default cars, built once so that the loop times only sending and
  // receiving.
  const ServerMessage message{ServerMessage::Snapshot{std::vector<rallox_protocol::CarState>(8, car), 1.0f, {}, {}}};
  for (auto _ : state) {
    session->send(message);
    // Polls without sleeping, so no wake-up delay enters the figure. The lock is released on each
    // pass, which lets the inbox be filled in between.
    for (;;) {
      std::lock_guard lock(inbox->mutex);
      if (!inbox->messages.empty()) {
        // Emptied so that the next iteration waits for its own message instead of finding this
        // one.
        inbox->messages.clear();
        break;
      }
    }
  }
}
BENCHMARK(BM_ServerSendToInbox)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DisconnectEndsReader(benchmark::State& state) {
  rallox::online::testing::TestServer server;
  for (auto _ : state) {
    state.PauseTiming();
    auto connection = Connection::open(server.url(), std::make_shared<Inbox>(), std::nullopt);
    auto session = server.next_session();
    if (!connection || !session) {
      state.SkipWithError("no connection");
      return;
    }
    // Opening and accepting stay untimed. The clock runs to the end of the body, so destroying the
    // session and then the connection counts too.
    state.ResumeTiming();
    connection->close();
  }
}
// The fixed count limits the untimed connection set-ups to 50 per run.
BENCHMARK(BM_DisconnectEndsReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
