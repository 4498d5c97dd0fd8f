#pragma once

// Course plans that the benchmarks of the course check share.

#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/track_plan.hpp"

namespace rallox_logic::bench {

// Forty segments in eight bends of five: a long straight with a ground and items, a left kink, a
// short straight with a puddle, a wide right-hander and a short straight. Each bend turns 45° in
// all, so the loop closes.
inline CourseEditor forty_segments() {
  using track_plan::Curve;
  using track_plan::Straight;
  CourseEditor editor;
  editor.plan = TrackPlan("Forty");
  const SectionGround grounds[] = {SectionGround::Speed, SectionGround::Ice, SectionGround::Water,
                                   SectionGround::Slippery};
  for (int bend = 0; bend < 8; ++bend) {
    auto& segments = editor.plan.segments;
    segments.push_back(
        {Straight{30, grounds[bend % 4]},
         5,
         {{ItemKind::Cone, 24, -6}, {ItemKind::Tires, 18, 6}, {ItemKind::Boost, 12, 0}, {ItemKind::Pillar, 6, -7}}});
    segments.push_back({Curve{Side::Left, 45, 10}, 4, {}});
    segments.push_back({Straight{12, std::nullopt}, 4, {{ItemKind::Mud, 6, 3}}});
    segments.push_back({Curve{Side::Right, 90, 10}, 4, {}});
    segments.push_back({Straight{6, std::nullopt}, 3, {{ItemKind::Lava, 3, -3}}});
  }
  return editor;
}

}  // namespace rallox_logic::bench
