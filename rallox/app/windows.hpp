#pragma once
// The canvas and window map of the game: the vector canvas over its GPU back end.

#include "hostrig_window/windows.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/wgpu.hpp"

namespace rallox {

using GameCanvas = plenvas::Canvas<plenvas::WGPURenderer>;
using GameWindows = hostrig_window::Windows<GameCanvas>;

}  // namespace rallox
