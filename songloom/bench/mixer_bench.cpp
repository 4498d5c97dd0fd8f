// CPU time of the song mix per second of audio: a five-layer song (two layers looping) with two
// stingers sounding. The time of one iteration is the mix's share of one core per second.
#include "songloom/mixer.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::vector<float> tone(std::size_t frames, float frequency) {
  std::vector<float> samples(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    const float value = 0.2f * std::sin(static_cast<float>(f) * frequency * 6.2831853f / 44'100.0f);
    samples[2 * f] = value;
    samples[2 * f + 1] = -value;
  }
  return samples;
}

void BM_SongMixOneSecond(benchmark::State& state) {
  using namespace songloom;
  constexpr std::size_t frames = 44'100;
  const auto graveyard = std::make_shared<Graveyard>();
  auto [stinger_tx, stinger_rx] = stinger_channel(graveyard);
  auto [follower_tx, follower_rx] = follower_channel(graveyard);
  std::vector<MixerLayer> layers;
  for (int i = 0; i < 5; ++i) {
    layers.emplace_back(tone(4 * frames, 110.0f * static_cast<float>(i + 1)), i < 2, 0, 0);
  }
  const auto shared = SharedMix::make({1.0f, 0.8f, 0.6f, 0.5f, 0.4f}, 0.9f);
  MasterMix mix(std::move(layers), shared, 0, LoopJump{0, 4 * frames}, std::nullopt, std::move(stinger_rx),
                std::move(follower_rx));
  const std::vector<float> stinger = tone(frames, 880.0f);
  float sink = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    const std::uint64_t now = mix.position();
    stinger_tx.send(PendingStinger{stinger, now});
    stinger_tx.send(PendingStinger{stinger, now + 10'000});
    graveyard->collect();
    state.ResumeTiming();
    for (std::size_t i = 0; i < 2 * frames; ++i) {
      sink += *mix.next();
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetLabel("one iteration = 1 s of audio");
}
BENCHMARK(BM_SongMixOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
