#include "rallox_logic/courses.hpp"

namespace rallox_logic {

namespace {

using G = GroundType;

// The standard course: two long straights, a chicane in a narrowed middle section, apex cones on
// the two wide right-handers, a staggered row of tyre stacks on the back straight, one ice patch
// and one mud patch.
TrackBuilder normal_script() {
  TrackBuilder builder({10.0f, 40.0f}, 0.0f);
  builder.straight(30.0f)
      .boost(14.0f, 0.0f, 18.0f, 400.0f)
      .curve(90.0f, 10.0f)
      .apex_cones(2u)
      .width(3.0f)
      .straight(12.0f)
      .puddle(G::Ice, 5.0f, 1.0f, 1.6f)
      .curve(-60.0f, 7.0f)
      .straight(12.0f)
      .chicane(9.0f, 5.0f, 0.45f)
      .curve(60.0f, 7.0f)
      .width(4.5f)
      .straight(12.0f)
      .curve(90.0f, 10.0f)
      .apex_cones(3u)
      .straight(30.0f)
      .staggered_row(22.0f, 12.0f, 3u)
      .boost(5.0f, 0.0f, 18.0f, 400.0f)
      .curve(90.0f, 8.0f)
      .width(4.0f)
      .puddle(G::Mud, 0.0f, 1.5f, 1.8f)
      .close({{90.0f, 8.0f}});
  return builder;
}

// A wide road (5, then 6 over the middle straight) with water puddles on both sides of the line,
// a hairpin of 150 degrees and one tyre stack.
TrackBuilder water_script() {
  TrackBuilder builder({10.0f, 40.0f}, 0.0f);
  builder.ground_colors({20, 60, 120}, {25, 70, 140})
      .width(5.0f)
      .straight(32.0f)
      .puddle(G::Water, 22.0f, 2.0f, 3.0f)
      .puddle(G::Water, 12.0f, -2.0f, 3.0f)
      .boost(4.0f, 0.0f, 18.0f, 400.0f)
      .curve(120.0f, 12.0f)
      .apex_cones(2u)
      .straight(10.0f)
      .curve(-90.0f, 10.0f)
      .width(6.0f)
      .straight(14.0f)
      .puddle(G::Water, 10.0f, -2.5f, 3.5f)
      .puddle(G::Water, 4.0f, 2.5f, 3.0f)
      .curve(150.0f, 12.0f)
      .width(5.0f)
      .straight(20.0f)
      .tires(10.0f, -2.5f)
      .puddle(G::Water, 14.0f, 1.5f, 2.5f)
      .curve(-60.0f, 10.0f)
      .straight(10.0f)
      .boost(5.0f, 0.0f, 18.0f, 400.0f)
      .close({{120.0f, 11.0f}, {120.0f, 11.0f}});
  return builder;
}

// Long ice sections over the whole road width, a 180-degree turn and a gate with an off-centre gap.
TrackBuilder ice_script() {
  TrackBuilder builder({10.0f, 40.0f}, 0.0f);
  builder.ground_colors({200, 210, 220}, {210, 220, 230})
      .width(5.0f)
      .straight(34.0f)
      .surface_section(G::Ice, 0.0f, 24.0f)
      .boost(28.0f, 0.0f, 20.0f, 400.0f)
      .curve(180.0f, 9.0f)
      .straight(10.0f)
      .tires(5.0f, 2.0f)
      .curve(-90.0f, 7.0f)
      .width(3.5f)
      .straight(14.0f)
      .surface_section(G::Ice, 2.0f, 10.0f)
      .curve(90.0f, 7.0f)
      .width(5.0f)
      .straight(20.0f)
      .gate(10.0f, 1.5f, 2.2f)
      .curve(135.0f, 11.0f)
      .apex_cones(3u)
      .close({{45.0f, 10.0f}});
  return builder;
}

// Three identical sections, each with mud puddles; the last curve ends exactly on the start point,
// so the loop needs no closing curves.
TrackBuilder mud_script() {
  TrackBuilder builder({10.0f, 50.0f}, 0.0f);
  builder.ground_colors({90, 65, 30}, {100, 72, 35})
      .straight(14.0f)
      .puddle(G::Mud, 7.0f, 1.5f, 2.5f)
      .curve(-30.0f, 8.0f)
      .straight(10.0f)
      .puddle(G::Mud, 5.0f, -1.5f, 2.2f)
      .curve(30.0f, 8.0f)
      .straight(14.0f)
      .boost(7.0f, 0.0f, 18.0f, 450.0f)
      .curve(120.0f, 9.0f)
      .straight(14.0f)
      .puddle(G::Mud, 8.0f, -2.0f, 2.5f)
      .curve(-30.0f, 8.0f)
      .straight(10.0f)
      .obstacle(5.0f, 1.5f, 9.0f)
      .curve(30.0f, 8.0f)
      .straight(14.0f)
      .puddle(G::Mud, 6.0f, 2.0f, 2.2f)
      .curve(120.0f, 9.0f)
      .straight(14.0f)
      .puddle(G::Mud, 8.0f, 1.8f, 2.4f)
      .curve(-30.0f, 8.0f)
      .straight(10.0f)
      .puddle(G::Mud, 5.0f, -1.8f, 2.2f)
      .curve(30.0f, 8.0f)
      .straight(14.0f)
      .boost(7.0f, 0.0f, 18.0f, 450.0f)
      .curve(120.0f, 9.0f);
  return builder;
}

// Six boost pads (a staggered run of three on the start straight, a strong one before the hairpin,
// one right at its exit) and a narrow chicane.
TrackBuilder turbo_script() {
  TrackBuilder builder({10.0f, 25.0f}, 0.0f);
  builder.ground_colors({15, 15, 25}, {20, 20, 35})
      .straight(36.0f)
      .boost(30.0f, -1.5f, 16.0f, 500.0f)
      .boost(22.0f, 1.5f, 16.0f, 500.0f)
      .boost(14.0f, -1.5f, 16.0f, 500.0f)
      .boost(6.0f, 0.0f, 22.0f, 700.0f)
      .curve(180.0f, 10.0f)
      .boost(0.0f, 0.0f, 18.0f, 500.0f)
      .width(2.8f)
      .straight(24.0f)
      .chicane(16.0f, 5.0f, 0.4f)
      .width(4.0f)
      .straight(10.0f)
      .boost(5.0f, 0.0f, 18.0f, 600.0f)
      .curve(90.0f, 8.0f)
      .apex_cones(2u)
      .close({{90.0f, 8.0f}});
  return builder;
}

// An oval of two long straights with speed floors and boost pads, joined by wide 180-degree turns.
TrackBuilder speed_script() {
  TrackBuilder builder({10.0f, 40.0f}, 0.0f);
  builder.ground_colors({180, 160, 100}, {190, 170, 110})
      .width(5.5f)
      .straight(70.0f)
      .surface_section(G::SpeedFloor, 6.0f, 46.0f)
      .boost(60.0f, 0.0f, 20.0f, 450.0f)
      .curve(180.0f, 14.0f)
      .apex_cones(3u)
      .straight(70.0f)
      .surface_section(G::SpeedFloor, 6.0f, 46.0f)
      .boost(60.0f, 0.0f, 20.0f, 450.0f)
      .tires(30.0f, -3.0f)
      .close({{180.0f, 14.0f}});
  return builder;
}

// A narrow course with small lava puddles beside the line, a chicane and a gate.
TrackBuilder lava_script() {
  TrackBuilder builder({10.0f, 38.0f}, 0.0f);
  builder.ground_colors({40, 30, 25}, {50, 35, 28})
      .width(3.5f)
      .straight(22.0f)
      .boost(14.0f, 0.0f, 18.0f, 400.0f)
      .puddle(G::Lava, 4.0f, 2.0f, 1.4f)
      .curve(90.0f, 7.0f)
      .apex_cones(2u)
      .width(3.0f)
      .straight(12.0f)
      .puddle(G::Lava, 8.0f, -1.8f, 1.3f)
      .puddle(G::Lava, 3.0f, 1.8f, 1.3f)
      .curve(-90.0f, 6.0f)
      .straight(14.0f)
      .chicane(10.0f, 4.0f, 0.4f)
      .width(3.5f)
      .curve(180.0f, 8.0f)
      .apex_cones(3u)
      .straight(10.0f)
      .puddle(G::Lava, 5.0f, -2.0f, 1.4f)
      .curve(-60.0f, 7.0f)
      .straight(10.0f)
      .gate(5.0f, -0.8f, 1.6f)
      .curve(60.0f, 7.0f)
      .straight(18.0f)
      .boost(10.0f, 0.0f, 18.0f, 400.0f)
      .puddle(G::Lava, 3.0f, 2.0f, 1.4f)
      .close({{90.0f, 8.0f}, {90.0f, 8.0f}});
  return builder;
}

// A rectangle of right turns whose last curve ends on the start point, with a shortcut across
// the middle guarded by three pillars.
TrackBuilder split_script() {
  TrackBuilder builder({10.0f, 20.0f}, 0.0f);
  builder.ground_colors({140, 100, 60}, {150, 110, 70})
      .straight(45.0f)
      .boost(20.0f, 0.0f, 18.0f, 400.0f)
      .boost(35.0f, 0.0f, 18.0f, 400.0f)
      .curve(90.0f, 12.0f)
      .straight(25.0f)
      .surface_section(G::SpeedFloor, 3.0f, 19.0f)
      .boost(12.0f, 0.0f, 20.0f, 500.0f)
      .curve(90.0f, 12.0f)
      .straight(45.0f)
      .obstacle(15.0f, 1.5f, 8.0f)
      .obstacle(30.0f, -1.5f, 8.0f)
      .puddle(G::Slippery, 22.0f, 0.0f, 3.0f)
      .curve(90.0f, 12.0f)
      .straight(25.0f)
      .puddle(G::Ice, 12.0f, 1.5f, 2.5f)
      .curve(90.0f, 12.0f)
      .shortcut({55.0f, 20.0f}, {55.0f, 69.0f})
      .obstacle_at({53.5f, 33.0f}, 18.0f)
      .obstacle_at({56.5f, 44.0f}, 18.0f)
      .obstacle_at({53.5f, 55.0f}, 18.0f);
  return builder;
}

// An open course running diagonally down the map: eight hairpins, alternately right and left.
TrackBuilder zigzag_script() {
  TrackBuilder builder({5.0f, 15.0f}, 30.0f);
  builder.ground_colors({180, 160, 100}, {190, 170, 110})
      .laps(1u)
      .straight(20.0f)
      .boost(10.0f, 0.0f, 18.0f, 400.0f)
      .curve(120.0f, 6.0f)
      .straight(15.0f)
      .obstacle(8.0f, 1.0f, 8.0f)
      .curve(-120.0f, 6.0f)
      .straight(20.0f)
      .puddle(G::Slippery, 10.0f, 1.5f, 2.5f)
      .curve(120.0f, 6.0f)
      .straight(15.0f)
      .boost(8.0f, 0.0f, 18.0f, 400.0f)
      .curve(-120.0f, 6.0f)
      .straight(20.0f)
      .obstacle(12.0f, -1.0f, 8.0f)
      .puddle(G::Ice, 5.0f, -1.5f, 2.0f)
      .curve(120.0f, 6.0f)
      .straight(15.0f)
      .curve(-120.0f, 6.0f)
      .straight(20.0f)
      .boost(10.0f, 0.0f, 18.0f, 400.0f)
      .puddle(G::Mud, 15.0f, 1.5f, 2.0f)
      .curve(120.0f, 6.0f)
      .straight(15.0f)
      .obstacle(8.0f, -1.0f, 8.0f)
      .curve(-120.0f, 6.0f)
      .straight(15.0f);
  return builder;
}

// An open course of one long, wide straight with boost pads and pillars; no curve.
TrackBuilder dragstrip_script() {
  TrackBuilder builder({5.0f, 15.0f}, 0.0f);
  builder.ground_colors({50, 55, 50}, {58, 63, 58})
      .width(8.0f)
      .laps(1u)
      .straight(150.0f)
      .boost(130.0f, 3.0f, 18.0f, 500.0f)
      .boost(130.0f, -3.0f, 18.0f, 500.0f)
      .boost(115.0f, 0.0f, 22.0f, 600.0f)
      .boost(95.0f, 4.0f, 16.0f, 500.0f)
      .boost(95.0f, -4.0f, 16.0f, 500.0f)
      .boost(75.0f, 0.0f, 22.0f, 600.0f)
      .boost(55.0f, 3.0f, 18.0f, 500.0f)
      .boost(55.0f, -3.0f, 18.0f, 500.0f)
      .boost(35.0f, 0.0f, 22.0f, 600.0f)
      .boost(15.0f, 2.0f, 16.0f, 600.0f)
      .boost(15.0f, -2.0f, 16.0f, 600.0f)
      .obstacle(105.0f, 4.5f, 30.0f)
      .obstacle(105.0f, -4.5f, 30.0f)
      .obstacle(85.0f, 2.5f, 12.0f)
      .obstacle(65.0f, -2.5f, 12.0f)
      .obstacle(45.0f, 4.5f, 30.0f)
      .obstacle(45.0f, -4.5f, 30.0f)
      .obstacle(25.0f, 2.5f, 12.0f);
  return builder;
}

// A long open course running east in square waves, speed floors at both ends, ice, mud and lava.
TrackBuilder marathon_script() {
  TrackBuilder builder({5.0f, 40.0f}, 0.0f);
  builder.ground_colors({35, 80, 35}, {40, 90, 40})
      .width(3.5f)
      .laps(1u)
      .straight(30.0f)
      .surface_section(G::SpeedFloor, 4.0f, 20.0f)
      .boost(26.0f, 0.0f, 18.0f, 400.0f)
      .curve(-90.0f, 8.0f)
      .straight(14.0f)
      .obstacle(7.0f, 1.5f, 10.0f)
      .curve(90.0f, 8.0f)
      .straight(16.0f)
      .puddle(G::Mud, 8.0f, -1.5f, 2.0f)
      .curve(90.0f, 8.0f)
      .straight(14.0f)
      .boost(7.0f, 0.0f, 18.0f, 450.0f)
      .curve(-90.0f, 8.0f)
      .straight(24.0f)
      .surface_section(G::Ice, 2.0f, 18.0f)
      .obstacle(12.0f, -1.5f, 10.0f)
      .curve(-90.0f, 8.0f)
      .straight(14.0f)
      .puddle(G::Lava, 7.0f, 1.5f, 2.0f)
      .curve(90.0f, 8.0f)
      .straight(14.0f)
      .boost(7.0f, 0.0f, 18.0f, 400.0f)
      .curve(90.0f, 8.0f)
      .straight(14.0f)
      .puddle(G::Mud, 7.0f, -1.5f, 2.0f)
      .curve(-90.0f, 8.0f)
      .straight(30.0f)
      .surface_section(G::SpeedFloor, 8.0f, 18.0f)
      .boost(22.0f, 0.0f, 20.0f, 500.0f);
  return builder;
}

// Speed floor, water, lava and ice in one loop, with a chicane, apex cones and three closing boost
// pads.
TrackBuilder finale_script() {
  TrackBuilder builder({10.0f, 50.0f}, 0.0f);
  builder.ground_colors({25, 15, 40}, {35, 20, 55})
      .width(5.0f)
      .straight(44.0f)
      .surface_section(G::SpeedFloor, 6.0f, 30.0f)
      .boost(36.0f, 0.0f, 20.0f, 500.0f)
      .curve(90.0f, 12.0f)
      .apex_cones(2u)
      .width(6.0f)
      .straight(20.0f)
      .puddle(G::Water, 14.0f, -2.5f, 3.0f)
      .puddle(G::Water, 6.0f, 2.5f, 3.0f)
      .curve(-60.0f, 10.0f)
      .width(3.5f)
      .straight(16.0f)
      .puddle(G::Lava, 12.0f, 2.0f, 1.4f)
      .puddle(G::Lava, 5.0f, -2.0f, 1.4f)
      .curve(60.0f, 9.0f)
      .straight(14.0f)
      .chicane(10.0f, 4.0f, 0.4f)
      .width(4.5f)
      .curve(180.0f, 9.0f)
      .apex_cones(3u)
      .straight(16.0f)
      .surface_section(G::Ice, 2.0f, 12.0f)
      .tires(8.0f, 2.0f)
      .curve(-90.0f, 9.0f)
      .width(4.0f)
      .straight(46.0f)
      .boost(18.0f, -1.2f, 16.0f, 500.0f)
      .boost(10.0f, 1.2f, 16.0f, 500.0f)
      .boost(3.0f, 0.0f, 18.0f, 600.0f)
      .close({{90.0f, 10.0f}, {90.0f, 10.0f}});
  return builder;
}
}  // namespace

TrackBuilder course_script(TrackVariant variant) {
  switch (variant) {
    case TrackVariant::Water:
      return water_script();
    case TrackVariant::Ice:
      return ice_script();
    case TrackVariant::Mud:
      return mud_script();
    case TrackVariant::Turbo:
      return turbo_script();
    case TrackVariant::Speed:
      return speed_script();
    case TrackVariant::Lava:
      return lava_script();
    case TrackVariant::Split:
      return split_script();
    case TrackVariant::Zigzag:
      return zigzag_script();
    case TrackVariant::Dragstrip:
      return dragstrip_script();
    case TrackVariant::Marathon:
      return marathon_script();
    case TrackVariant::Finale:
      return finale_script();
    case TrackVariant::Normal:
    default:
      return normal_script();
  }
}

Track build_normal() { return normal_script().build(); }
Track build_water() { return water_script().build(); }
Track build_ice() { return ice_script().build(); }
Track build_mud() { return mud_script().build(); }
Track build_turbo() { return turbo_script().build(); }
Track build_speed() { return speed_script().build(); }
Track build_lava() { return lava_script().build(); }
Track build_split() { return split_script().build(); }
Track build_zigzag() { return zigzag_script().build(); }
Track build_dragstrip() { return dragstrip_script().build(); }
Track build_marathon() { return marathon_script().build(); }
Track build_finale() { return finale_script().build(); }

Track Track::generate(TrackVariant variant) { return course_script(variant).build(); }

}  // namespace rallox_logic
