#pragma once

// The twelve built-in courses: fixed construction scripts of builder operations with literal
// arguments. Nothing in them is random, so a variant always gives the same track.

#include "rallox_logic/track.hpp"
#include "rallox_logic/track_builder.hpp"

namespace rallox_logic {

// The construction script of a built-in course, run up to (not including) `build`. A value
// outside the known variants gives the Normal course.
TrackBuilder course_script(TrackVariant variant);

Track build_normal();
Track build_water();
Track build_ice();
Track build_mud();
Track build_turbo();
Track build_speed();
Track build_lava();
Track build_split();
Track build_zigzag();
Track build_dragstrip();
Track build_marathon();
Track build_finale();

}  // namespace rallox_logic
