#pragma once

// The menu part of the game.

#include "rallox/game/ui/split.hpp"
#include "rallox/game/ui/stack.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace rallox::game {
class Game;
}

namespace rallox::game::menu {

using CourseSlot = std::uint64_t;

struct MenuState {
  ui::stack::Stack stack;  // the page history, on the main page at start
  // The time trial's live split, with the course slot its reference belongs to.
  std::optional<std::pair<CourseSlot, ui::split::LiveSplit>> live_split;
  // The best reference lap seen per course slot in this run of the program; never saved.
  std::map<CourseSlot, ui::split::LapReference> lap_references;
};

// Moves the seat's car choice to the next unlocked car in direction `d` (+1 or -1), makes the
// seat unready and plays the navigate tone, even when no other car is unlocked. A seat index
// beyond the seats does nothing.
void step_slot_car(Game& game, std::size_t seat, int d);

}  // namespace rallox::game::menu
