// Cost of mixing one second of output with a game's typical load: 8 sustained engine tones,
// 20 one-shots that keep being replaced, an endless ambience bed on a player and a stereo
// song mix on a second player; with argument 1 the output goes through a limiter (which this
// quiet load never reaches, so the figure is the cost of watching the level).
#include "audioout/mixer.hpp"
#include "audioout/player.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace audioout {
namespace {

// A cheap oscillator, so that the figure is the mixer's own cost rather than synthesis.
struct Tone {
  float phase = 0.0f;
  float step = 0.0f;
  std::uint64_t frames_left = UINT64_MAX;
  std::optional<float> next() {
    if (frames_left == 0) {
      return std::nullopt;
    }
    --frames_left;
    phase += step;
    if (phase > 1.0f) {
      phase -= 1.0f;
    }
    return 0.01f * (phase - 0.5f);
  }
  std::uint16_t channels() const { return 1; }
  std::uint32_t sample_rate() const { return 44'100; }
  std::optional<Duration> total_duration() const { return std::nullopt; }
};

void MixOneSecond(benchmark::State& state) {
  Mixer mixer(2, 44'100, state.range(0) == 1 ? std::optional(Limiter{0.8f, 0.2f}) : std::nullopt);
  const MixerInput input = mixer.input();
  for (int i = 0; i < 8; ++i) {
    input.add(Tone{0.0f, (80.0f + 10.0f * i) / 44'100.0f});
  }
  Player ambience = Player::connect(input);
  ambience.append(Tone{0.0f, 55.0f / 44'100.0f});
  Player song = Player::connect(input);
  auto song_samples = std::make_shared<std::vector<float>>(2 * 44'100 * 4, 0.001f);
  song.append(Repeat(BufferSource(song_samples, 2, 44'100)));

  std::vector<float> out(2 * 1'024);
  int shot = 0;
  for (auto _ : state) {
    // One second of output: 43 blocks of 1,024 frames and one of 68.
    for (std::size_t frames_left = 44'100; frames_left > 0;) {
      const std::size_t frames = std::min<std::size_t>(frames_left, 1'024);
      // 20 one-shots of 0.1 s playing at any time.
      for (std::size_t active = mixer.active_sources(); active < 8 + 2 + 20; ++active) {
        input.add(Tone{0.0f, (300.0f + static_cast<float>(shot++ % 50)) / 44'100.0f, 4'410});
      }
      mixer.render(std::span<float>(out).first(2 * frames));
      frames_left -= frames;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["sources"] = static_cast<double>(mixer.active_sources());
  // Seconds of CPU per second of audio, in percent.
  state.counters["cpu_percent"] =
      benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MixOneSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace audioout
