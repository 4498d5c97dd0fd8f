// The CPU of the local race's fixed update, without drawing:
//   BM_RacingUpdate          one update of a race of 4 seats and 7 computer drivers: simulation,
//                            bookkeeping (tracker, camera, marks, places) and the sound calls
//   BM_TireMarksUpdate/N     fading and filtering N skid marks while 11 cars slide
//   BM_TireMarksRecord/N     recording N skid marks into the canvas as the race view does (16
//                            alpha buckets, one small square each) and flushing to a back end
//                            that draws nothing: the CPU one view spends on its marks
//   BM_SlidingRaceMarks      how many marks 11 cars sliding for five minutes leave without a cap
//
// The headless sound port records the calls; the log is emptied outside the timed region.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "race/flow.hpp"
#include "race/simulation.hpp"
#include "seats/seats.hpp"

#include "gamepad_script.hpp"
#include "null_backend.hpp"

#include "plenvas/canvas/canvas.hpp"
#include "rallox_logic/race_session.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using player::InputSource;
constexpr float step = rallox_logic::game_step;

// A data directory of its own, so that the finished races do not touch the user's profile.
void use_scratch_data_directory() {
  static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rallox-race-bench";
  std::filesystem::create_directories(dir);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
}

// Four seats holding full throttle and steering a little, seven computer drivers, three laps.
void start_full_race(Game& game) {
  start_race(game);
  while (game.scene == Scene::Countdown) game.update(step);
}

Game& full_race(std::optional<Game>& slot) {
  use_scratch_data_directory();
  slot.emplace();
  Game& game = *slot;
  GamepadScript::connect(*game.seats.gamepads, 1);
  GamepadScript::connect(*game.seats.gamepads, 2);
  for (const InputSource source :
       {InputSource::wasd(), InputSource::arrows(), InputSource::gamepad(1), InputSource::gamepad(2)}) {
    try_join(game.seats.lobby, source, game.sounds);
  }
  for (const char* key : {"KeyW", "KeyD", "ArrowUp", "ArrowLeft"}) game.seats.held_keys.press(key);
  for (GamepadId pad : {GamepadId{1}, GamepadId{2}}) {
    GamepadScript::set_button(*game.seats.gamepads, pad, GamepadButton::South, true);
    GamepadScript::set_axis(*game.seats.gamepads, pad, GamepadAxis::LeftX, pad == 1 ? 0.4f : -0.4f);
  }
  game.options.bots = 7;
  game.options.weapons = true;
  game.options.selected_track = 0;
  start_full_race(game);
  return game;
}

void BM_RacingUpdate(benchmark::State& state) {
  std::optional<Game> slot;
  Game& game = full_race(slot);
  std::size_t most_marks = 0;
  std::size_t updates = 0;
  for (auto _ : state) {
    game.update(step);
    if (++updates % 1024 == 0 || game.scene != Scene::Racing) {
      state.PauseTiming();
      most_marks = std::max(most_marks, game.race.tire_marks.size());
      game.sounds->clear_recorded();
      if (game.scene != Scene::Racing) start_full_race(game);
      state.ResumeTiming();
    }
  }
  state.counters["cars"] = static_cast<double>(game.race.state->players.size());
  state.counters["most_marks"] = static_cast<double>(most_marks);
}
BENCHMARK(BM_RacingUpdate)->Unit(benchmark::kMicrosecond);

// Eleven Racers side by side, each sliding sideways at 60 px/s on the road.
std::vector<rallox_logic::RacePlayer> sliding_cars() {
  std::vector<rallox_logic::RacePlayer> cars;
  for (int i = 0; i < 11; ++i) {
    cars.emplace_back(planar2::Vector{100.0f + 20.0f * static_cast<float>(i), 200.0f}, 0.0f,
                      rallox_logic::CarVariant::Racer);
    cars.back().car.velocity = {0.0f, 60.0f};
    cars.back().ground = rallox_logic::GroundType::Road;
  }
  return cars;
}

// Marks spread over a stretch of road 600 px across, young enough to stay for the whole run.
std::vector<TireMark> marks_of(std::size_t count) {
  std::vector<TireMark> marks(count);
  for (std::size_t i = 0; i < count; ++i) {
    marks[i] = {static_cast<float>(i % 600), static_cast<float>((i / 600) % 600), 0.4f};
  }
  return marks;
}

void BM_TireMarksUpdate(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto cars = sliding_cars();
  std::vector<TireMark> marks = marks_of(count);
  for (auto _ : state) {
    simulation::update_tire_marks(marks, cars, step, count);
    benchmark::DoNotOptimize(marks.data());
  }
}
BENCHMARK(BM_TireMarksUpdate)->Arg(1024)->Arg(4096)->Arg(8192)->Arg(32768)->Arg(131072)->Arg(350000);

// A stand-in for the race view's projection: a perspective squeeze towards the horizon, a
// division per point like the real one.
plenvas::Float2 project(float x, float y) {
  const float depth = 1.0f + y / 600.0f;
  return {640.0f + (x - 300.0f) / depth, 700.0f - 300.0f * (1.0f - 1.0f / depth)};
}

void BM_TireMarksRecord(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<TireMark> marks = marks_of(count);
  plenvas::Canvas<plenvas::test_support::NullBackend> canvas{plenvas::test_support::NullBackend{}};
  canvas.set_size(1280, 720, 1.0f);
  plenvas::test_support::NullBackend::Output output;
  for (auto _ : state) {
    std::array<plenvas::Path2, 16> buckets;
    for (const TireMark& mark : marks) {
      const auto k = static_cast<std::size_t>(std::min(16.0f * mark.alpha, 15.0f));
      plenvas::Path2& path = buckets[k];
      path.move_to(project(mark.x - 0.8f, mark.y - 0.8f));
      path.line_to(project(mark.x + 0.8f, mark.y - 0.8f));
      path.line_to(project(mark.x + 0.8f, mark.y + 0.8f));
      path.line_to(project(mark.x - 0.8f, mark.y + 0.8f));
      path.close();
    }
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      const float alpha = static_cast<float>(k) / 16.0f;
      canvas.fill_path_internal(buckets[k],
                                plenvas::PaintFlavor{plenvas::PaintFlavor::Color{{0.1f, 0.1f, 0.1f, alpha}}}, true,
                                plenvas::FillRule::NonZero);
    }
    benchmark::DoNotOptimize(canvas.flush_to_output(output));
  }
}
BENCHMARK(BM_TireMarksRecord)->Arg(1024)->Arg(4096)->Arg(8192)->Arg(32768)->Unit(benchmark::kMicrosecond);

void BM_SlidingRaceMarks(benchmark::State& state) {
  const auto cars = sliding_cars();
  std::vector<TireMark> marks;
  std::size_t most = 0;
  for (auto _ : state) {
    marks.clear();
    for (int i = 0; i < 60 * 300; ++i) {
      simulation::update_tire_marks(marks, cars, step, SIZE_MAX);
      most = std::max(most, marks.size());
    }
  }
  state.counters["marks_after_5_min"] = static_cast<double>(most);
}
BENCHMARK(BM_SlidingRaceMarks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rallox::game
