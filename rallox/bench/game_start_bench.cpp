// The game's own start-up, step by step: the twelve courses and the twelve derby arenas, the
// profile, the sound set with its audio device, the menu song (rendered before the window opens),
// the custom courses, and the whole game object. Run with SDL_AUDIODRIVER=dummy to leave the
// sound card out; the profile and custom courses are read from an empty data folder, so the
// player's own files are neither read nor written.

#include "app/game.hpp"
#include "editor/editor.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_profile/profile.hpp"
#include "sound/port.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Points every data folder the game reads at a fresh empty folder, once per process.
void use_empty_data_folder() {
  static const bool done = [] {
    const auto folder = std::filesystem::temp_directory_path() / "rallox-start-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) setenv(name, folder.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
  }();
  (void)done;
}

void BM_GenerateCourses(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < rallox_logic::track_variant_count; ++i) {
      benchmark::DoNotOptimize(rallox_logic::Track::generate(static_cast<rallox_logic::TrackVariant>(i)));
    }
  }
}
BENCHMARK(BM_GenerateCourses)->Unit(benchmark::kMillisecond);

void BM_GenerateArenas(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < rallox_logic::track_variant_count; ++i) {
      benchmark::DoNotOptimize(rallox_logic::arena::generate(static_cast<rallox_logic::TrackVariant>(i)));
    }
  }
}
BENCHMARK(BM_GenerateArenas)->Unit(benchmark::kMillisecond);

void BM_LoadProfile(benchmark::State& state) {
  use_empty_data_folder();
  for (auto _ : state) benchmark::DoNotOptimize(rallox_profile::Profile::load());
}
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMillisecond);

// Times making a T with an empty data folder; taking it down again stays out of the figure.
template <class T>
void time_making(benchmark::State& state) {
  use_empty_data_folder();
  for (auto _ : state) {
    std::optional<T> made;
    made.emplace();
    benchmark::DoNotOptimize(made);
    state.PauseTiming();
    made.reset();
    state.ResumeTiming();
  }
}

void BM_OpenSoundSet(benchmark::State& state) { time_making<rallox::game::SoundPort>(state); }
BENCHMARK(BM_OpenSoundSet)->Unit(benchmark::kMillisecond)->Iterations(5);

// A fresh sound set each time, so the song is rendered anew and not taken from its cache.
void BM_StartMenuMusic(benchmark::State& state) {
  use_empty_data_folder();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<rallox::game::SoundPort> sounds;
    sounds.emplace();
    state.ResumeTiming();
    sounds->start_menu_music();
    state.PauseTiming();
    sounds.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartMenuMusic)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadCustomCourses(benchmark::State& state) {
  use_empty_data_folder();
  for (auto _ : state) benchmark::DoNotOptimize(rallox::game::load_custom_courses());
}
BENCHMARK(BM_LoadCustomCourses)->Unit(benchmark::kMicrosecond);

void BM_NewGame(benchmark::State& state) { time_making<rallox::game::Game>(state); }
BENCHMARK(BM_NewGame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
