#pragma once

// The menu pages by id. The id travels in the page stack and picks the page's layout kind.

#include <cstddef>
#include <cstdint>

namespace rallox::game::ui {

enum class Page : std::uint8_t {
  Main = 0,
  Play = 1,
  Tracks = 2,
  Players = 3,
  Online = 4,
  Leaderboard = 5,
  Settings = 6,
  Controls = 7,
  Records = 8,
  Statistics = 9,
  Achievements = 10,
  Credits = 11,
  QuitConfirm = 12,
  AbandonCupConfirm = 13,
  LeaveRaceConfirm = 14,
  ResetConfirm = 15,
  Pause = 16,
  Results = 17,
};

inline constexpr std::size_t page_count = 18;

}  // namespace rallox::game::ui
