#pragma once

// A small hand-built course for the race tests: a straight road 40 tiles long with the finish
// line, a pillar, a boost pad, a lava disc and a water strip.
//
//   x:   64 ... 224 (start) ... 320 (line) ... 480 (pad) ... 700 (pillar, y 130) ... 900 (lava)
//        ... 1000-1100 (water) ... 1216
//   The road runs along y = 160 with half-width 64.

#include "rallox_logic/track.hpp"

namespace rallox_logic::testing {

inline constexpr float road_y = 160.0f;
inline constexpr float line_x = 320.0f;
inline constexpr planar2::Vector start_point{224.0f, road_y};
inline constexpr planar2::Vector pad_centre{480.0f, road_y};
inline constexpr planar2::Vector pillar_centre{700.0f, 130.0f};
inline constexpr planar2::Vector lava_centre{900.0f, road_y};
inline constexpr float water_from_x = 1000.0f;
inline constexpr float water_to_x = 1100.0f;

// An empty distance field over the track's extent: a point every 16 px, 256 everywhere.
inline Field blank_field(const Track& track) {
  return Field(2 * track.width_tiles + 1, 2 * track.height_tiles + 1, 16.0f, 256.0f);
}

inline Track fixture_track(std::uint32_t laps = 3) {
  Track track;
  track.width_tiles = 40;
  track.height_tiles = 10;
  track.road = blank_field(track);
  stamp(track.road, TaperedCapsule{{64.0f, road_y}, {1216.0f, road_y}, 64.0f, 64.0f});
  Field lava = blank_field(track);
  stamp(lava, Disc{40.0f, lava_centre});
  lava.intersect(track.road);
  Field water = blank_field(track);
  stamp(water, OrientedRectangle{64.0f, {water_from_x, road_y}, {water_to_x, road_y}});
  water.intersect(track.road);
  track.surfaces = {{GroundType::Lava, lava}, {GroundType::Water, water}};
  track.obstacles = {{pillar_centre, pillar_centre, 14.0f, ObstacleKind::Pillar}};
  track.boosts = {{pad_centre, 18.0f, 400.0f}};
  track.centerline = {{64.0f, road_y},  {320.0f, road_y},  {576.0f, road_y},
                      {832.0f, road_y}, {1088.0f, road_y}, {1216.0f, road_y}};
  track.finish_line = {{line_x, road_y + 64.0f}, {line_x, road_y - 64.0f}, {1.0f, 0.0f}};
  track.respawn = start_point;
  track.laps = laps;
  track.closed = laps >= 2;
  return track;
}

}  // namespace rallox_logic::testing

namespace rallox_logic::testing {

// A rectangular circuit driven clockwise on screen: along the top from left to right, down the
// right side, back along the bottom and up the left side. The centerline begins at the top-left
// corner, four tiles before the line.
inline constexpr float loop_line_x = 320.0f;
inline constexpr float loop_top = 192.0f;

inline Track loop_track(std::uint32_t laps = 3) {
  Track track;
  track.width_tiles = 40;
  track.height_tiles = 26;
  track.road = blank_field(track);
  const planar2::Vector corners[] = {{192.0f, 192.0f}, {1088.0f, 192.0f}, {1088.0f, 640.0f}, {192.0f, 640.0f}};
  for (int i = 0; i < 4; ++i) {
    stamp(track.road, TaperedCapsule{corners[i], corners[(i + 1) % 4], 48.0f, 48.0f});
  }
  track.centerline = {{192.0f, 192.0f},  {640.0f, 192.0f}, {1088.0f, 192.0f}, {1088.0f, 416.0f},
                      {1088.0f, 640.0f}, {640.0f, 640.0f}, {192.0f, 640.0f},  {192.0f, 416.0f}};
  track.finish_line = {{loop_line_x, loop_top + 48.0f}, {loop_line_x, loop_top - 48.0f}, {1.0f, 0.0f}};
  track.respawn = {loop_line_x - 96.0f, loop_top};
  track.laps = laps;
  track.closed = laps >= 2;
  return track;
}

}  // namespace rallox_logic::testing
