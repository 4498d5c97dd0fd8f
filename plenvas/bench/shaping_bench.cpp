// Shaping throughput for an interface string: cold (both text caches empty), with only the words
// cached (a new string made of known words), and fully cached (the same string every frame).

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "plenvas/text/textlayout.hpp"

namespace {

constexpr std::string_view interface_text = "Single race: best lap 1:02.345, 3 laps, weather rain";

struct Setup {
  plenvas::TextContextImpl context;
  plenvas::TextSettings settings;

  Setup() {
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto id = context.add_font_mem(bytes);
    if (!id) std::abort();
    settings.font_ids[0] = *id;
    settings.font_size = 24.0f;
    // Outlines are built once per font; warm them so every case measures shaping alone.
    if (!plenvas::shape(0, 0, context, settings, interface_text, std::nullopt)) std::abort();
  }

  void forget_runs() {
    context.resize_shaping_run_cache(0);
    context.resize_shaping_run_cache(plenvas::TextContextImpl::default_cache_capacity);
  }
};

void BM_ShapeCold(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    setup.forget_runs();
    setup.context.clear_caches();
    auto m = plenvas::shape(10, 20, setup.context, setup.settings, interface_text, std::nullopt);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(interface_text.size()));
}
BENCHMARK(BM_ShapeCold);

void BM_ShapeWordsCached(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    setup.forget_runs();
    auto m = plenvas::shape(10, 20, setup.context, setup.settings, interface_text, std::nullopt);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(interface_text.size()));
}
BENCHMARK(BM_ShapeWordsCached);

void BM_ShapeCached(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    auto m = plenvas::shape(10, 20, setup.context, setup.settings, interface_text, std::nullopt);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(interface_text.size()));
}
BENCHMARK(BM_ShapeCached);

// Adding the interface font: what a canvas pays once at start.
void BM_AddFont(benchmark::State& state) {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (auto _ : state) {
    plenvas::TextContextImpl context;
    auto id = context.add_font_mem(bytes);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_AddFont);

}  // namespace
