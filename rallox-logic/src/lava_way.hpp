#pragma once

// How a computer driver keeps its way off lava, which wrecks a car within half a second.

#include <cstddef>
#include <optional>

#include "planar2/vector.hpp"

#include "rallox_logic/track.hpp"

namespace rallox_logic {

// Where a driver at `position`, heading along `forward` and aiming at `aim` on its `lane`, should
// aim instead. Off lava, when the way to the aim point or the way ahead (a car held against the
// road's edge slides along it rather than where it aims) runs onto lava within 200 px: the line
// nearest to its lane, 200 px further along the route, whose straight way stays on the road and
// off the lava. On lava: the way that leaves the lava soonest while staying on the road. Anywhere
// else: `aim` itself. `nearest` is the car's `nearest_segment` when the caller knows it.
planar2::Vector clear_of_lava(const Track& track, planar2::Vector position, planar2::Vector forward,
                              planar2::Vector aim, float lane, std::optional<std::size_t> nearest);

}  // namespace rallox_logic
