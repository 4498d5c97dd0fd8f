#pragma once
// The window map of the game: each window with its GPU bundle and its canvas.

#include "hostrig_window/windows.hpp"

#include "look/canvas.hpp"

namespace rallox {

using GameWindows = hostrig_window::Windows<GameCanvas>;

}  // namespace rallox
