#pragma once

// The cars of the race view: the pieces each car type is drawn from (its sizes and colours are the
// car drawing table of look/car_look.hpp); the car stage of the race view (car shadows, cars from
// far to near, the ghost, the car effects of every car, bullets and the walls of the course mesh);
// and the car effects themselves, procedural puffs that are pure functions of the game time and
// the car's state, so nothing is stored between frames.
//
// Car-local frame: x forward along the car's heading, y to its right.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "rallox_logic/car.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_profile/records.hpp"

#include "look/car_look.hpp"
#include "look/colors.hpp"
#include "race/view/camera.hpp"
#include "race/view/scene_view.hpp"

namespace rallox::game {

// The pieces of one car type, each filled in its own colour, in drawing order after the walls.
struct CarPieces {
  LocalShape roof;                       // also the outline that the side walls rise from
  LocalShape detail_a;                   // base colour
  std::array<LocalShape, 2> detail_b{};  // shade colour
  std::size_t detail_b_count = 0;
  std::array<LocalShape, 6> wheels{};
  std::size_t wheel_count = 0;
  std::optional<LocalShape> windshield;  // the Glass and the Truck have none
  LocalShape marker;                     // only on the car whose view is drawn

  std::span<const LocalShape> details_b() const { return {detail_b.data(), detail_b_count}; }
  std::span<const LocalShape> wheel_shapes() const { return {wheels.data(), wheel_count}; }
};

CarPieces car_pieces(rallox_logic::CarVariant variant);

// Where the ghost stands at a race time: between two frames 0.05 s apart, turning the shorter
// way; none once the race time is past its last frame.
struct GhostPose {
  planar2::Vector position;
  float heading = 0.0f;
};

inline constexpr float ghost_frame_time = 0.05f;

std::optional<GhostPose> ghost_pose(std::span<const rallox_profile::GhostFrame> frames, float race_time);

// ---- car effects ----

// One soft disc on the ground around a car-local centre: opaque-ish (alpha over 255) out to
// `inner` times the radius, fading to nothing at the radius.
struct Puff {
  plenvas::Float2 centre{};
  float radius = 0.0f;
  float inner = 0.0f;
  rendering::Rgb color{};
  int alpha = 0;
};

// A ripple ring round a car on water, stroked.
struct SprayRing {
  float radius = 0.0f;
  int alpha = 0;
};

inline constexpr std::size_t max_puffs = 75;  // 44 smoke, 17 water spray, 6 sparks, 8 flame

struct CarEffects {
  std::array<Puff, max_puffs> puff_list{};
  std::size_t puff_count = 0;
  std::array<SprayRing, 2> ring_list{};
  std::size_t ring_count = 0;
  // The rings are drawn after this many puffs (the smoke), before the spray.
  std::size_t rings_after = 0;

  std::span<const Puff> puffs() const { return {puff_list.data(), puff_count}; }
  std::span<const SprayRing> rings() const { return {ring_list.data(), ring_count}; }
  void add(const Puff& puff);
};

// The effects of one car at game time t: the explosion alone for a wrecked car; otherwise damage
// smoke, spray by the ground under it, drift sparks and the boost flame, each when it applies.
CarEffects car_effects(const rallox_logic::RacePlayer& player, float time);

inline constexpr std::size_t spray_ring_points = 15;

template <class R>
void render_car_effects(plenvas::Canvas<R>& canvas, const rallox_logic::RacePlayer& player, float time,
                        const rendering::ScreenProjection& projection);

// The car stage of render_scene: car shadows, cars far to near (the viewed car with its marker),
// the ghost, the effects of every car, bullets, and the walls of the mesh chunks in view.
template <class R>
void draw_car_stage(plenvas::Canvas<R>& canvas, const rendering::SceneView& view, std::size_t viewed_player,
                    const rendering::Sight& sight, std::span<const rallox_logic::MeshChunk* const> chunks);

}  // namespace rallox::game
