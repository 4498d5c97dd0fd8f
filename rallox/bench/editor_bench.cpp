// The CPU of one editor frame on a course of forty segments: the fixed update, then the course
// rules' verdict that the editor screen shows.
//   BM_EditorFrame/unchanged       no key pressed: the kept verdict
//   BM_EditorFrame/selection       the selection moves: the plan is the same, the verdict is kept
//   BM_EditorFrame/edit            a segment's width changes: the course is checked again
//   BM_EditorFrameCheckingAlways   what every frame cost while the screen checked the plan anew
//
// The headless sound port records the navigate tones; the log is emptied outside the timed region.

#include "app/actions.hpp"
#include "app/game.hpp"
#include "editor/editor.hpp"

#include "bench_plans.hpp"

#include "rallox_logic/race_session.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace rallox::game {
namespace {

using Kind = EditorCommand::Kind;
constexpr float step = rallox_logic::game_step;

// A data directory of its own, so that nothing reads or touches the user's courses.
void use_scratch_data_directory() {
  static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rallox-editor-bench";
  std::filesystem::create_directories(dir);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
}

Game& editor_on_forty_segments(std::optional<Game>& slot) {
  use_scratch_data_directory();
  Game& game = slot.emplace();
  open_editor(game);
  game.editor->editor = rallox_logic::bench::forty_segments();
  benchmark::DoNotOptimize(game.editor->status());
  return game;
}

enum class Frame { Unchanged, Selection, Edit };

void BM_EditorFrame(benchmark::State& state, Frame frame) {
  std::optional<Game> slot;
  Game& game = editor_on_forty_segments(slot);
  std::size_t frames = 0;
  for (auto _ : state) {
    if (frame == Frame::Selection) editor_command(game, {Kind::Select, 1}, player::InputSource::arrows());
    if (frame == Frame::Edit) editor_command(game, {Kind::CycleWidth, 1}, player::InputSource::arrows());
    game.update(step);
    benchmark::DoNotOptimize(game.editor->status());
    if (++frames % 1024 == 0) {
      state.PauseTiming();
      game.sounds->clear_recorded();
      state.ResumeTiming();
    }
  }
}
BENCHMARK_CAPTURE(BM_EditorFrame, unchanged, Frame::Unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditorFrame, selection, Frame::Selection)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditorFrame, edit, Frame::Edit)->Unit(benchmark::kMillisecond);

void BM_EditorFrameCheckingAlways(benchmark::State& state) {
  std::optional<Game> slot;
  Game& game = editor_on_forty_segments(slot);
  for (auto _ : state) {
    game.update(step);
    benchmark::DoNotOptimize(game.editor->editor.check());
  }
}
BENCHMARK(BM_EditorFrameCheckingAlways)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rallox::game
