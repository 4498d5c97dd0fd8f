#pragma once

// The picture of an online race: the race view of the player's own car over the whole window, in
// window pixels, on a sky of the course's colour. The server's marks stand in for the tire
// marks; there is no ghost, no screen shake and no weather but day.

#include "plenvas/canvas/canvas.hpp"

#include "online/picture.hpp"

namespace rallox::game::online_race {

// Draws nothing without an online state or its scene. The caller's canvas state is unchanged
// afterwards.
template <class R>
void render_online_scene(const OnlinePicture& picture, plenvas::Canvas<R>& canvas);

}  // namespace rallox::game::online_race
