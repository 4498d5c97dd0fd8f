#pragma once

// The game in named states, drawn as a player would see them: for reviewers (the screenshot
// program writes them as PNG files) and for the picture tests.
//
// A shot builds a fresh game the way a player gets there: seats joined from their devices, race
// options chosen, the race started and stepped through the fixed update. The game lives in a
// temporary data directory, so no shot reads or writes the user's profile. The frame is drawn with
// Game::render on the GPU canvas and finished through the game's own post-process pass, as the
// shell does, on a headless device.
//
// Each area of the game adds its shots as a group of its own to `all_shots`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/game.hpp"
#include "offscreen.hpp"

namespace rallox::game::screenshots {

struct Shot {
  std::string_view name;  // also the PNG file's name
  std::string_view what;  // what the picture should show, in one line
  void (*build)(Game& game);
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
};

// Countdown, split-screen races, derby, time trial, night race, toasts.
std::span<const Shot> race_shots();
// The menu pages, some in German and Japanese, and the pause and results pages over races.
std::span<const Shot> menu_shots();

// The course editor and the online views (screenshots_views.cpp).
std::span<const Shot> view_shots();

// Every group of shots, in order.
std::vector<Shot> all_shots();
const Shot* find_shot(std::string_view name);

// A fresh data directory (XDG_DATA_HOME) and no LANG for as long as it lives; the previous
// environment comes back and the directory is removed afterwards.
class ScratchDataHome {
 public:
  ScratchDataHome();
  ~ScratchDataHome();
  ScratchDataHome(const ScratchDataHome&) = delete;
  ScratchDataHome& operator=(const ScratchDataHome&) = delete;

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_data_home_;
  std::optional<std::string> saved_lang_;
};

// A new game with the shot's window size, brought into the shot's state. Needs a data home.
std::unique_ptr<Game> build(const Shot& shot);

// Draws frames of a game on a headless GPU device.
class Photographer {
 public:
  static std::expected<Photographer, std::string> create(std::uint32_t width, std::uint32_t height);

  // One frame as the shell draws it: Game::render on the canvas, then the game's post-process pass
  // onto the target, read back. The game's window size is set to the target's size first. The
  // game keeps the fonts it loads into this canvas, so a game is drawn by one photographer only.
  offscreen::Picture shoot(Game& game);

  offscreen::OffscreenCanvas& offscreen() { return offscreen_; }

 private:
  explicit Photographer(offscreen::OffscreenCanvas offscreen) : offscreen_(std::move(offscreen)) {}

  offscreen::OffscreenCanvas offscreen_;
};

// Builds the shot in a scratch data home and writes its picture to <dir>/<name>.png.
std::expected<std::filesystem::path, std::string> write_shot(const Shot& shot, const std::filesystem::path& dir);

}  // namespace rallox::game::screenshots
