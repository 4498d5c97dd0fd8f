#pragma once

// The two canvases of the game: the one it draws on and the one its tests read back.

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/renderer/void.hpp"
#include "plenvas/renderer/wgpu.hpp"

namespace rallox {

// The game draws on the GPU back end.
using GameCanvas = plenvas::Canvas<plenvas::WGPURenderer>;

// A canvas that only records its commands, so what a view draws can be read back without a GPU.
using RecordingCanvas = plenvas::Canvas<plenvas::Void>;

}  // namespace rallox
