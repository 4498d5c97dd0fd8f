// Encoding and decoding of a race snapshot of 8 cars, 50 bullets and 4 weapon events, the
// message the server sends every tick.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "rallox_protocol/messages.hpp"

namespace {

using rallox_protocol::ServerMessage;

// Builds the same contents on each call, so the three benchmarks work on equal messages and their
// times can be compared.
ServerMessage race_snapshot() {
  ServerMessage::Snapshot snapshot;
  for (int i = 0; i < 8; ++i) {
    rallox_protocol::CarState car;
    // Eight cars share six car indices, so the last two use 0 and 1 again.
    car.car = static_cast<std::uint8_t>(i % 6);
    car.driver = i < 2 ? rallox_protocol::Driver::Human : rallox_protocol::Driver::Bot;
    car.x = 100.0f + 40.0f * static_cast<float>(i);
    car.y = 250.5f - 12.0f * static_cast<float>(i);
    car.angle = 0.25f * static_cast<float>(i);
    car.velocity = {180.0f, -35.5f};
    car.speed = 183.5f;
    car.damage = 0.125f;
    car.boosting = i % 3 == 0;
    car.laps = 2;
    car.lap_time = 21.75f;
    car.race_time = 64.5f;
    snapshot.cars.push_back(car);
  }
  snapshot.clock = 64.5f;
  for (int i = 0; i < 50; ++i) {
    snapshot.bullets.emplace_back(std::array<float, 2>{10.0f * static_cast<float>(i), 300.0f},
                                  std::array<float, 2>{900.0f, -120.0f});
  }
  snapshot.events = {{rallox_protocol::GunEvent::Shot{0}},
                     {rallox_protocol::GunEvent::Shot{3}},
                     {rallox_protocol::GunEvent::Hit{0, 5}},
                     {rallox_protocol::GunEvent::Shot{1}}};
  // Moves the snapshot so that its vectors are handed over instead of copied.
  return ServerMessage{std::move(snapshot)};
}

void EncodeSnapshot(benchmark::State& state) {
  // Built before the loop so that construction is not timed.
  const ServerMessage message = race_snapshot();
  for (auto _ : state) {
    auto bytes = rallox_protocol::encode_server(message);
    // Using the result keeps the optimizer from dropping the encoding.
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
  // Encodes once more to learn the message size; the timed loop has ended by now, so this adds
  // nothing to the measurement.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(rallox_protocol::encode_server(message).size()));
}
BENCHMARK(EncodeSnapshot);

void DecodeSnapshot(benchmark::State& state) {
  const auto bytes = rallox_protocol::encode_server(race_snapshot());
  for (auto _ : state) {
    auto message = rallox_protocol::decode_server(bytes);
    // A failed decode would return early and look fast, so the run stops instead of reporting a
    // false time.
    if (!message) std::abort();
    benchmark::DoNotOptimize(message->value.index());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(DecodeSnapshot);

// Times both directions together, including allocating the byte buffer. That temporary buffer
// lives until the end of the statement, long enough for the decoder's span to read it.
void RoundTripSnapshot(benchmark::State& state) {
  const ServerMessage message = race_snapshot();
  for (auto _ : state) {
    auto decoded = rallox_protocol::decode_server(rallox_protocol::encode_server(message));
    if (!decoded) std::abort();
    benchmark::DoNotOptimize(decoded->value.index());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RoundTripSnapshot);

}  // namespace
