/*
 * Builds and draws the moving things of a race: cars, a recorded ghost, car effects and bullets,
 * plus the walls of mesh chunks. Shapes and effects are laid out in car-local units, with the nose
 * towards +x and the car's middle at the origin, then carried to the world by a CarFrame and to
 * the screen by a projection. Effects keep no particles between frames: car_effects works out each
 * puff and ring afresh from the player's state, the time and the puff's index, and
 * render_car_effects draws the result. draw_car_stage runs a whole frame, and its order of calls
 * decides what covers what.
 */
#include "race/view/cars.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "basis/saturate.hpp"

#include "look/canvas.hpp"
#include "race/view/body.hpp"
#include "race/view/draw.hpp"

namespace rallox::game {

using plenvas::Float2;
using rallox_logic::CarVariant;
using rallox_logic::RacePlayer;
using rendering::frac;
using rendering::rgba;
using rendering::shaded;

namespace {

// Appends without a bounds check, so detail_b must have room for whatever a car type adds; the
// types below add at most two each.
void add_detail_b(CarPieces& pieces, const LocalShape& shape) { pieces.detail_b[pieces.detail_b_count++] = shape; }

// The roof outline and the two details of each car type.
void add_body(CarPieces& pieces, CarVariant variant, float L, float W) {
  // Half sizes, so that hL is the nose, -hL the tail and ±hW the sides. A roof may have at most
  // five corners, because draw_car copies them into an array of five.
  const float hL = L / 2.0f;
  const float hW = W / 2.0f;
  const LocalShape box = LocalShape::rect({-hL, -hW}, {L, W});
  switch (variant) {
    case CarVariant::Buggy:
      pieces.roof = box;
      pieces.detail_a = LocalShape::rect({2 - hL, 2 - hW}, {L - 4, W - 4});
      // Starts 1 outside one side and is W + 2 wide, so the bar sticks out by 1 on both sides.
      add_detail_b(pieces, LocalShape::rect({-2, -1 - hW}, {4, W + 2}));
      add_detail_b(pieces, LocalShape::rect({-0.3f * hL, -1 - hW}, {3, W + 2}));
      break;
    case CarVariant::Drifter:
      pieces.roof = box;
      pieces.detail_a = LocalShape::rect({1.5f - hL, 1 - hW}, {L - 3, W - 2});
      add_detail_b(pieces, LocalShape::rect({4 - hL, 2 - hW}, {L - 12, 1.5f}));
      add_detail_b(pieces, LocalShape::rect({4 - hL, hW - 3.5f}, {L - 12, 1.5f}));
      break;
    case CarVariant::Tank:
      pieces.roof = box;
      pieces.detail_a = LocalShape::rect({2 - hL, 2 - hW}, {L - 4, W - 4});
      // This detail lies wholly ahead of the nose, from hL to hL + 4. Walls are raised from the
      // roof outline alone, so parts beyond it, like this one, get no sides.
      add_detail_b(pieces, LocalShape::polygon({{hL, -hW}, {hL + 4, -hW / 2}, {hL + 4, hW / 2}, {hL, hW}}));
      break;
    case CarVariant::Glass:
      pieces.roof = box;
      pieces.detail_a = LocalShape::rect({1 - hL, 1 - hW}, {L - 2, W - 2});
      add_detail_b(pieces, LocalShape::rect({3 - hL, 2 - hW}, {0.4f * L, 0.3f * W}));
      break;
    case CarVariant::Truck:
      pieces.roof = box;
      pieces.detail_a = LocalShape::rect({hL - 0.4f * L, -hW}, {0.4f * L, W});
      // Ends 2 behind the start of detail_a, which leaves a strip of roof visible between the two.
      // With L = 40, detail_a starts at x = 4 and this shape runs from -18 to 2.
      add_detail_b(pieces, LocalShape::rect({2 - hL, 2 - hW}, {0.6f * L - 4, W - 4}));
      add_detail_b(pieces, LocalShape::rect({hL, 2 - hW}, {3, W - 4}));
      break;
    case CarVariant::Racer:
    // Shares its shapes with default, so a variant without a case of its own still gets a full set
    // of pieces.
    default:
      pieces.roof = LocalShape::polygon({{-hL, 2 - hW}, {hL - 2, -hW / 2}, {hL, 0}, {hL - 2, hW / 2}, {-hL, hW - 2}});
      pieces.detail_a = LocalShape::polygon(
          {{2 - hL, 3 - hW}, {hL - 4, 1 - hW / 2}, {hL - 2, 0}, {hL - 4, hW / 2 - 1}, {2 - hL, hW - 3}});
      add_detail_b(pieces, LocalShape::rect({-3 - hL, 1 - hW}, {3, W - 2}));
      break;
  }
}

void add_wheels(CarPieces& pieces, CarVariant variant, float L, float W) {
  const float hL = L / 2.0f;
  const float hW = W / 2.0f;
  // These are the rear edges of the wheels, each 0.2 L long. With L = 30 they are -11.4, 5.4 and
  // -4.9, so the first wheel ends at -5.4 and the third starts half a unit ahead of it. The extra
  // axle must stay last, because a count of two leaves it out.
  std::array<float, 3> axles{0.12f * L - hL, hL - 0.32f * L, 0.32f * L - hL + 0.5f};
  const std::size_t axle_count = variant == CarVariant::Truck ? 3 : 2;
  for (std::size_t axle = 0; axle < axle_count; ++axle) {
    // Both wheels of an axle stick out of the body by 0.06 W. With W = 20 and hW = 10 they span
    // -11.2 to -7.2 and 7.2 to 11.2.
    for (const float y : {-hW - 0.06f * W, hW - 0.14f * W}) {
      pieces.wheels[pieces.wheel_count++] = LocalShape::rect({axles[axle], y}, {0.2f * L, 0.2f * W});
    }
  }
}

}  // namespace

CarPieces car_pieces(CarVariant variant) {
  const CarLook& look = car_look(variant);
  const float L = look.length;
  const float W = look.width;
  const float hL = look.half_length();
  const float hW = look.half_width();
  CarPieces pieces;
  add_body(pieces, variant, L, W);
  add_wheels(pieces, variant, L, W);
  // For these two variants the windshield stays empty, and draw_car tests for that before it draws
  // one.
  if (variant != CarVariant::Glass && variant != CarVariant::Truck) {
    // A share of the length, capped at 5 once L passes about 27.8. The front edge stays 2 behind
    // the nose whatever m is.
    const float m = std::min(0.18f * L, 5.0f);
    pieces.windshield = LocalShape::rect({hL - m - 2, 2.5f - hW}, {m, W - 5});
  }
  // A strip along the middle from 4 ahead of the tail to 10 behind the nose. It is built for each
  // car, but draw_car shows it just on the viewed one.
  pieces.marker = LocalShape::rect({4 - hL, -1}, {L - 14, 2});
  return pieces;
}

// Finds the two recorded frames around race_time and blends them by the fraction of a frame that
// has passed. There is no pose when the recording is empty or has run out.
std::optional<GhostPose> ghost_pose(std::span<const rallox_profile::GhostFrame> frames, float race_time) {
  const float f = race_time / ghost_frame_time;
  const auto i = basis::saturating_cast<std::size_t>(std::floor(f));
  if (i >= frames.size()) return std::nullopt;
  const rallox_profile::GhostFrame& frame = frames[i];
  // The last frame has no successor to blend with, so its pose is held as it is for one frame's
  // time.
  if (i + 1 >= frames.size()) return GhostPose{{frame.x, frame.y}, frame.angle};
  const rallox_profile::GhostFrame& next = frames[i + 1];
  const float u = f - std::trunc(f);
  const float pi = std::numbers::pi_v<float>;
  // Brings the change of angle into -π to π so that the ghost turns the short way round. From 3.0
  // to -3.0 the raw difference is -6; adding π gives -2.86, the correction below makes it 3.43,
  // and taking π away leaves a turn of 0.28.
  float turn = std::fmod(next.angle - frame.angle + pi, 2.0f * pi);
  // fmod keeps the sign of its first argument, so a negative remainder has to be lifted by a full
  // turn before π is taken off.
  if (turn < 0.0f) turn += 2.0f * pi;
  turn -= pi;
  return GhostPose{{frame.x + (next.x - frame.x) * u, frame.y + (next.y - frame.y) * u}, frame.angle + turn * u};
}

// ---- car effects ----

void CarEffects::add(const Puff& puff) {
  if (puff_count < puff_list.size()) puff_list[puff_count++] = puff;
}

namespace {

// +1 for even j (the right-hand side), −1 for odd.
float side_of(std::size_t j) { return j % 2 == 0 ? 1.0f : -1.0f; }

float as_float(std::size_t i) { return static_cast<float>(i); }

rendering::Rgb color_of(float r, float g, float b) {
  return {static_cast<std::uint8_t>(rendering::channel(r)), static_cast<std::uint8_t>(rendering::channel(g)),
          static_cast<std::uint8_t>(rendering::channel(b))};
}

// f is the puff's place in the burst, from 0 to 0.95, and not its age, so each puff keeps one
// colour throughout: yellow, then orange, then dark red. At f = 0.5 the green part is 200 - 40 =
// 160.
rendering::Rgb explosion_color(float f) {
  if (f < 0.4f) return color_of(255.0f, 255.0f, 150.0f - 300.0f * f);
  if (f < 0.7f) return color_of(255.0f, std::max(200.0f - 400.0f * (f - 0.4f), 60.0f), 0.0f);
  return color_of(std::max(255.0f - 300.0f * (f - 0.7f), 100.0f), std::max(60.0f - 100.0f * (f - 0.7f), 20.0f), 0.0f);
}

void add_explosion(CarEffects& effects, const rallox_logic::Car& car, float t) {
  // The burst grows as respawn_timer runs down: k is 0 while 1.5 or more remains and 1 when it
  // reaches zero. At 0.75, k is 0.5 and the alpha value is 150, so the puffs spread while they
  // fade.
  const float k = std::max(1.5f - car.respawn_timer, 0.0f) / 1.5f;
  const int alpha = rendering::channel(200.0f * car.respawn_timer);
  for (std::size_t n = 0; n < 20; ++n) {
    const float i = as_float(n);
    // Turning by 2.39996 radians from one puff to the next scatters the twenty around the centre
    // instead of lining them up.
    const float g = 2.39996f * i;
    // The distance from the centre is 8 to 33 times k, fixed by the index; the sine and cosine
    // terms in t below add a wobble of up to 3 k.
    const float s = (25.0f * std::fabs(std::sin(3.7f * i)) + 8.0f) * k;
    const float x = 3.0f * k * std::sin(5.3f * i + 3.0f * t) + s * std::cos(g);
    const float y = 3.0f * k * std::cos(7.1f * i + 2.5f * t) + s * std::sin(g);
    const float radius = 2.0f * (3.0f * std::fabs(std::sin(2.3f * i)) + 2.0f) * (1.0f - 0.5f * k);
    effects.add({{x, y}, radius, 0.1f, explosion_color(i / 20.0f), alpha});
  }
}

void add_smoke(CarEffects& effects, const rallox_logic::Car& car, float L, float t) {
  const float d = car.damage;
  // Written as a negated comparison so that a NaN damage leaves here too and never reaches the
  // cast to a count.
  if (!(d > 0.1f)) return;
  // Heavier damage means more puffs: 28 at a damage of 0.5 and 44 at 1. They take that many places
  // in the shared list before the other effects are added.
  const auto count = basis::saturating_cast<std::size_t>(32.0f * d + 12.0f);
  for (std::size_t n = 0; n < count; ++n) {
    const float i = as_float(n);
    const float phi = 0.4f * i + 3.5f * t;
    // The distance behind the tail cycles from 0 to 20 as phi grows, then starts again. The index
    // shifts phi by 0.4, so the puffs are spread along the plume.
    const float e = 5.0f * std::fmod(phi, 4.0f);
    const float x = -L / 2.0f - e - 3.0f + 2.0f * std::sin(1.7f * phi);
    const float y = 3.0f * std::sin(1.7f * i) + 1.5f * std::cos(2.3f * phi);
    const float radius = 2.5f * (1.0f + 0.08f * e) * (0.8f + 1.2f * d);
    // The part that fades with distance sits on a floor of 40, so smoke is still faint at the far
    // end. With d = 0.5 and e = 10 the alpha value is 40 + 40 · 0.5 = 60.
    const float alpha = std::min(40.0f + 80.0f * d * std::max(0.0f, 1.0f - e / 20.0f), 255.0f);
    effects.add({{x, y}, radius, 0.12f, {60, 60, 60}, rendering::channel(alpha)});
  }
}

// Puffs that stream back from the tail, each running through its life u = 0..1 as its phase
// φ = rate·t + step·j advances by one period: at u it lies u·(reach·s + reach base) behind the
// tail, its radius scale·(growth·u + base) and its alpha (1 − u)·(alpha·s + alpha base), where s
// is the spray strength from the car's speed. Only the sideways place differs from kind to kind.
struct Trail {
  std::size_t count;
  // A life lasts period / rate units of time: 0.5 for wake, about 0.34 for mud and 0.25 for ice.
  float rate;
  float step;
  float period;
  std::array<float, 2> reach;
  std::array<float, 3> radius;  // scale, growth, base
  // Fraction of the radius at which the fade to transparent begins; draw_puff uses it for the
  // inner circle of the gradient.
  float inner;
  rendering::Rgb color;
  std::array<float, 2> alpha;
};

// At full strength, s = 1, a puff halfway through its life lies 0.5 · 20 = 10 behind the tail,
// with radius 2.2 · 2.65 = 5.83 and an alpha value of 0.5 · 170 = 85.
constexpr Trail wake{5, 5.0f, 1.7f, 2.5f, {14.0f, 6.0f}, {2.2f, 2.5f, 1.4f}, 0.1f, {150, 205, 255}, {110.0f, 60.0f}};
constexpr Trail mud{7, 6.5f, 1.3f, 2.2f, {9.0f, 4.0f}, {2.0f, 1.8f, 1.0f}, 0.2f, {105, 72, 35}, {100.0f, 80.0f}};
constexpr Trail ice{5, 8.0f, 1.1f, 2.0f, {7.0f, 3.0f}, {2.0f, 1.2f, 0.7f}, 0.0f, {235, 245, 255}, {70.0f, 50.0f}};

// `sideways` gives the puff's car-local y from its index j, its phase φ and its life u.
template <class Sideways>
void add_trail(CarEffects& effects, const Trail& trail, float L, float s, float t, Sideways&& sideways) {
  for (std::size_t j = 0; j < trail.count; ++j) {
    const float phi = trail.rate * t + trail.step * as_float(j);
    // When u wraps from 1 to 0 the puff jumps back to the tail. The jump does not show, because
    // the alpha has faded to nothing by then.
    const float u = frac(phi / trail.period);
    effects.add({{-L / 2.0f - u * (trail.reach[0] * s + trail.reach[1]), sideways(j, phi, u)},
                 trail.radius[0] * (trail.radius[1] * u + trail.radius[2]),
                 trail.inner,
                 trail.color,
                 rendering::channel((1.0f - u) * (trail.alpha[0] * s + trail.alpha[1]))});
  }
}

void add_water_spray(CarEffects& effects, float L, float W, float v, float t) {
  const float s = std::min(v / 150.0f, 1.0f);
  // Must be noted before this function adds its own puffs: smoke added earlier is then drawn below
  // the rings, and the spray and wake above them.
  effects.rings_after = effects.puff_count;
  // Two rings half a cycle apart, so one is midway out when the other starts anew. Each begins at
  // half the car's length and widens by 10 to 20 as it fades.
  for (const float h : {0.0f, 0.5f}) {
    const float ph = frac(h + 1.4f * t);
    effects.ring_list[effects.ring_count++] = {(10.0f * s + 10.0f) * ph + L / 2.0f,
                                               rendering::channel((1.0f - ph) * (50.0f * s + 50.0f))};
  }
  for (const float sigma : {-1.0f, 1.0f}) {
    for (std::size_t n = 0; n < 6; ++n) {
      // The 0.4 · sigma shifts the phase between the two sides, so that they do not move as mirror
      // images.
      const float u = frac((6.0f * t + 0.9f * as_float(n) + 0.4f * sigma) / 3.0f);
      // Runs from the nose at u = 0 to half a car length behind the tail at u = 1, moving outward
      // from the side of the car on the way.
      effects.add({{L / 2.0f - 1.5f * L * u, sigma * ((7.0f * s + 5.0f) * u + W / 2.0f)},
                   2.0f * (2.2f * u + 1.0f),
                   0.15f,
                   {195, 230, 255},
                   rendering::channel((1.0f - u) * (120.0f * s + 70.0f))});
    }
  }
  add_trail(effects, wake, L, s, t, [W](std::size_t, float phi, float) { return 0.45f * W * std::sin(2.9f * phi); });
}

// Puffs alternate between the sides by index. The absolute value keeps each on its own side, and
// the band they swing in widens from 0.35 W to 0.35 W + 4 over their life.
void add_mud_spray(CarEffects& effects, float L, float W, float v, float t) {
  add_trail(effects, mud, L, std::min(v / 120.0f, 1.0f), t, [W](std::size_t j, float phi, float u) {
    return side_of(j) * std::fabs(std::sin(1.9f * phi)) * (4.0f * u + 0.35f * W);
  });
}

void add_ice_spray(CarEffects& effects, float L, float W, float v, float t) {
  add_trail(effects, ice, L, std::min(v / 180.0f, 1.0f), t,
            [W](std::size_t j, float phi, float) { return side_of(j) * (2.0f * std::cos(2.3f * phi) + 0.4f * W); });
}

void add_ground_spray(CarEffects& effects, const RacePlayer& player, float L, float W, float t) {
  const float v = player.car.speed();
  // The speed limits are strict, and ice needs a faster car than water or mud. Other ground types
  // add nothing.
  switch (player.ground) {
    case rallox_logic::GroundType::Water:
      if (v > 10.0f) add_water_spray(effects, L, W, v, t);
      break;
    case rallox_logic::GroundType::Mud:
      if (v > 10.0f) add_mud_spray(effects, L, W, v, t);
      break;
    case rallox_logic::GroundType::Ice:
      if (v > 30.0f) add_ice_spray(effects, L, W, v, t);
      break;
    default:
      break;
  }
}

// Three steps by drift time, each starting exactly at its limit: 1.0 is already orange. add_sparks
// calls this above 0.5, so blue covers 0.5 to 1.0.
rendering::Rgb spark_color(float drift) {
  if (drift < 1.0f) return {80, 160, 255};
  if (drift < 1.5f) return {255, 170, 40};
  return {220, 80, 255};
}

void add_sparks(CarEffects& effects, const rallox_logic::Car& car, float L, float W, float t) {
  const float r = car.drift_timer;
  if (!(r > 0.5f)) return;
  for (std::size_t j = 0; j < 6; ++j) {
    const float phi = 18.0f * t + 2.1f * as_float(j);
    // The absolute values keep sparks within 4 behind the tail and from 0 to 3 outside the car's
    // sides. The alpha is constant, so the flicker comes from place and size.
    effects.add({{-L / 2.0f - 4.0f * std::fabs(std::sin(1.3f * phi)),
                  side_of(j) * (3.0f * std::fabs(std::cos(1.7f * phi)) + W / 2.0f)},
                 2.0f * (1.5f * std::fabs(std::sin(phi)) + 1.2f),
                 0.1f,
                 spark_color(r),
                 220});
  }
}

rendering::Rgb flame_color(float f) {
  if (f < 0.3f) return color_of(255.0f, 255.0f, std::max(200.0f - 500.0f * f, 50.0f));
  if (f < 0.6f) return color_of(255.0f, std::max(220.0f - 400.0f * (f - 0.3f), 80.0f), 0.0f);
  return color_of(std::max(255.0f - 300.0f * (f - 0.6f), 120.0f), 60.0f, 0.0f);
}

void add_flame(CarEffects& effects, const rallox_logic::Car& car, float L, float W, float t) {
  const float b = car.boost_timer;
  if (!(b > 0.0f)) return;
  // Full strength until boost_timer falls below 0.2, then a linear fade. At 0.1, k is 0.5: the
  // reach drops from 32 to 22 and the alpha is halved.
  const float k = std::min(5.0f * b, 1.0f);
  for (std::size_t n = 0; n < 8; ++n) {
    const float i = as_float(n);
    const float f = i / 8.0f;
    // Both the sway and the radius shrink with 1 - f, which tapers the flame towards its end; the
    // radius stops at 3 so that the tip does not vanish.
    effects.add({{-L / 2.0f - f * (20.0f * k + 12.0f), 0.3f * (W / 2.0f) * (1.0f - f) * std::sin(2.7f * i + 12.0f * t)},
                 2.0f * std::max((W / 2.0f) * (1.0f - f), 1.5f),
                 0.1f,
                 flame_color(f),
                 rendering::channel((1.0f - f) * 220.0f * k)});
  }
}

}  // namespace

CarEffects car_effects(const RacePlayer& player, float time) {
  CarEffects effects;
  const rallox_logic::Car& car = player.car;
  // A wrecked car shows its explosion and nothing else; draw_car_stage leaves out its body as
  // well.
  if (car.wrecked) {
    add_explosion(effects, car, time);
    return effects;
  }
  const CarLook& look = car_look(car.variant);
  // Smoke has to come before the ground spray, which records the number of puffs so far as the
  // place for its rings. The order also decides which effects lose puffs when the list fills.
  add_smoke(effects, car, look.length, time);
  add_ground_spray(effects, player, look.length, look.width, time);
  add_sparks(effects, car, look.length, look.width, time);
  add_flame(effects, car, look.length, look.width, time);
  return effects;
}

namespace {

template <class R>
void draw_puff(plenvas::Canvas<R>& canvas, const Puff& puff, const rendering::CarFrame& frame,
               const rendering::ScreenProjection& projection) {
  const planar2::Vector world = frame.to_world(puff.centre);
  // Projects a second point one radius away along the car's x axis, so the size on screen follows
  // the view. The puff is then drawn as a true circle, not flattened with the ground.
  const planar2::Vector edge = frame.to_world({puff.centre[0] + puff.radius, puff.centre[1]});
  const Float2 centre = projection({world.x, world.y, 0.0f});
  const Float2 rim = projection({edge.x, edge.y, 0.0f});
  // The lower limit keeps the circle and its gradient from collapsing to zero size when both
  // points land on the same spot.
  const float radius = std::max(std::hypot(rim[0] - centre[0], rim[1] - centre[1]), 0.1f);
  rendering::ScreenExtent disc;
  disc.add(Float2{centre[0] - radius, centre[1] - radius});
  disc.add(Float2{centre[0] + radius, centre[1] + radius});
  if (disc.wholly_outside(projection)) return;
  // A shared path, reused to spare an allocation for each puff. It must be handed back empty,
  // hence the clear after the fill; the early return above happens before it is touched.
  plenvas::Path2& circle = rendering::screen_path_scratch();
  circle.ellipse(centre, {radius, radius});
  const plenvas::Paint paint = plenvas::Paint::radial_gradient(centre, puff.inner * radius, radius,
                                                               rgba(puff.color, puff.alpha), rgba(puff.color, 0));
  canvas.fill_path_internal(circle, paint.flavor, paint.anti_alias, plenvas::FillRule::NonZero);
  circle.clear();
}

template <class R>
void draw_spray_ring(plenvas::Canvas<R>& canvas, const SprayRing& ring, const rendering::CarFrame& frame,
                     const rendering::ScreenProjection& projection) {
  plenvas::Path2 path;
  for (std::size_t k = 0; k < spray_ring_points; ++k) {
    // Each step is a fourteenth of a turn. The path is not closed, so the outline gets back to its
    // starting point at k = 14.
    const float angle = 2.0f * std::numbers::pi_v<float> * as_float(k) / 14.0f;
    const planar2::Vector world = frame.to_world({ring.radius * std::cos(angle), ring.radius * std::sin(angle)});
    const Float2 point = projection({world.x, world.y, 0.0f});
    if (k == 0) {
      path.move_to(point);
    } else {
      path.line_to(point);
    }
  }
  if (!rendering::out_of_view(path, projection))
    rendering::stroke_flat(canvas, path, rgba(200, 235, 255, ring.alpha), 1.3f);
}

}  // namespace

template <class R>
void render_car_effects(plenvas::Canvas<R>& canvas, const RacePlayer& player, float time,
                        const rendering::ScreenProjection& projection) {
  const CarEffects effects = car_effects(player, time);
  const rendering::CarFrame frame = rendering::CarFrame::of(player.car.position, player.car.angle());
  const std::span<const Puff> puffs = effects.puffs();
  // Limits the split to the number of puffs, since first and subspan must not be given more than
  // the span holds. Without rings the split changes nothing in the picture.
  const std::size_t before_rings = std::min(effects.rings_after, puffs.size());
  for (const Puff& puff : puffs.first(before_rings)) draw_puff(canvas, puff, frame, projection);
  for (const SprayRing& ring : effects.rings()) draw_spray_ring(canvas, ring, frame, projection);
  for (const Puff& puff : puffs.subspan(before_rings)) draw_puff(canvas, puff, frame, projection);
}

// ---- car stage ----

namespace {

using rendering::fill;
using rendering::fill_built;
using rendering::stroke;

void add_shape(plenvas::Path3& path, const rendering::CarTransform& transform, const LocalShape& shape) {
  rendering::poly_c3d(path, transform, shape.points());
}

// Gathers the shadows of all cars in one path, so that a single translucent fill does not darken
// overlapping ones twice. Each is inset by 2 at the ends and 2.5 at the sides.
plenvas::Path3 car_shadows(std::span<const RacePlayer> players) {
  plenvas::Path3 path;
  for (const RacePlayer& player : players) {
    if (player.car.wrecked) continue;
    const CarLook& look = car_look(player.car.variant);
    const rendering::CarFrame frame = rendering::CarFrame::of(player.car.position, player.car.angle());
    rendering::rect_c3d(path, rendering::ground_transform(frame), {2 - look.half_length(), 2.5f - look.half_width()},
                        {look.length - 4, look.width - 5});
  }
  return path;
}

// Paints from the bottom up, wheels, walls, roof and then details, with each fill covering the one
// before, so the order of the calls must be kept.
template <class R>
void draw_car(plenvas::Canvas<R>& canvas, const rallox_logic::Car& car, bool viewed, const rendering::Sight& sight) {
  const CarLook& look = car_look(car.variant);
  const CarPieces pieces = car_pieces(car.variant);
  const rendering::CarFrame frame = rendering::CarFrame::of(car.position, car.angle());
  const rendering::CarTransform ground = rendering::ground_transform(frame);
  const rendering::CarTransform body = rendering::body_transform(frame);
  const rendering::ScreenProjection& projection = sight.projection;

  fill_built(canvas, rgba(30, 30, 30), projection, [&](plenvas::Path3& wheels) {
    for (const LocalShape& wheel : pieces.wheel_shapes()) add_shape(wheels, ground, wheel);
  });

  // Room for five corners, as many as the largest roof in add_body has; a roof with more would
  // write past the end.
  std::array<planar2::Vector, 5> outline{};
  const std::span<const Float2> roof_points = pieces.roof.points();
  for (std::size_t i = 0; i < roof_points.size(); ++i) outline[i] = frame.to_world(roof_points[i]);
  fill_built(canvas, shaded(look.color, wall_factor), projection, [&](plenvas::Path3& walls) {
    rendering::for_each_visible_side(std::span(outline.data(), roof_points.size()), sight.eye,
                                     rendering::car_roof_height,
                                     [&walls](const rendering::Quad3& face) { rendering::add_quad(walls, face); });
  });

  // The whole roof is filled in the shaded colour first, and the plain colour of detail_a goes on
  // top, so the uncovered edge reads as a border.
  fill_built(canvas, shaded(look.color, shade_factor), projection,
             [&](plenvas::Path3& roof) { add_shape(roof, body, pieces.roof); });
  fill_built(canvas, rgba(look.color), projection,
             [&](plenvas::Path3& detail_a) { add_shape(detail_a, body, pieces.detail_a); });
  fill_built(canvas, shaded(look.color, shade_factor), projection, [&](plenvas::Path3& detail_b) {
    for (const LocalShape& shape : pieces.details_b()) add_shape(detail_b, body, shape);
  });

  if (pieces.windshield) {
    fill_built(canvas, rgba(130, 190, 240), projection,
               [&](plenvas::Path3& windshield) { add_shape(windshield, body, *pieces.windshield); });
  }
  if (viewed) {
    fill_built(canvas, rgba(255, 255, 255, 60), projection,
               [&](plenvas::Path3& marker) { add_shape(marker, body, pieces.marker); });
  }
}

// Draws the ghost as flat, see-through rectangles on the ground, whatever the shape of its car
// type. Nothing is drawn once the recording has run out.
template <class R>
void draw_ghost(plenvas::Canvas<R>& canvas, const rallox_profile::Ghost& ghost, float race_time,
                const rendering::ScreenProjection& projection) {
  const std::optional<GhostPose> pose = ghost_pose(ghost.samples, race_time);
  if (!pose) return;
  const CarLook& look = car_look(ghost.car);
  const float L = look.length;
  const float W = look.width;
  const rendering::CarTransform ground =
      rendering::ground_transform(rendering::CarFrame::of(pose->position, pose->heading));
  plenvas::Path3 outer;
  rendering::rect_c3d(outer, ground, {-L / 2, -W / 2}, {L, W});
  fill(canvas, outer, rgba(look.color, 70), projection);
  plenvas::Path3 inner;
  rendering::rect_c3d(inner, ground, {2 - L / 2, 1.5f - W / 2}, {L - 4, W - 3});
  fill(canvas, inner, rgba(255, 255, 255, 40), projection);
  // Stroked last so that the inner fill does not cover the outline.
  stroke(canvas, outer, rgba(255, 255, 255, 70), 0.8f, projection);
}

template <class R>
void draw_bullets(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::Bullet> bullets,
                  const rendering::ScreenProjection& projection) {
  plenvas::Path3 path;
  for (const rallox_logic::Bullet& bullet : bullets) {
    // The streak covers 0.025 time units of flight, so its length grows with speed: 10 units at a
    // speed of 400.
    const planar2::Vector tail = bullet.position - bullet.velocity * 0.025f;
    path.move_to({tail.x, tail.y, 4.0f});
    path.line_to({bullet.position.x, bullet.position.y, 4.0f});
  }
  // A wide, faint stroke goes first as a glow, then a narrow bright one over the same path.
  stroke(canvas, path, rgba(255, 190, 60, 90), 7.5f, projection);
  stroke(canvas, path, rgba(255, 255, 200), 3.0f, projection);
}

template <class R>
void draw_chunk_walls(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::MeshChunk* const> chunks,
                      const rendering::ScreenProjection& projection) {
  plenvas::Path3 path;
  for (const rallox_logic::MeshChunk* chunk : chunks) {
    for (const auto& [a, b] : chunk->edges) {
      // Raises each edge into an upright quad from the ground to a height of 16, with corners
      // running along the bottom and back along the top. The chunk pointers must not be null.
      rendering::add_solid_quad(path, {{{a.x, a.y, 0.0f}, {b.x, b.y, 0.0f}, {b.x, b.y, 16.0f}, {a.x, a.y, 16.0f}}});
    }
  }
  fill(canvas, path, rgba(70, 80, 85, 220), projection);
  stroke(canvas, path, rgba(255, 255, 255, 50), 0.5f, projection);
}

}  // namespace

template <class R>
void draw_car_stage(plenvas::Canvas<R>& canvas, const rendering::SceneView& view, std::size_t viewed_player,
                    const rendering::Sight& sight, std::span<const rallox_logic::MeshChunk* const> chunks) {
  fill(canvas, car_shadows(view.players), rgba(0, 0, 0, 50), sight.projection);

  std::vector<planar2::Vector> positions;
  positions.reserve(view.players.size());
  // Wrecked cars are included, so that the indices returned by far_to_near match view.players;
  // they are skipped in the loop below.
  for (const RacePlayer& player : view.players) positions.push_back(player.car.position);
  // Cars are drawn from the farthest to the nearest, so that nearer ones cover those behind.
  for (const std::size_t index : rendering::far_to_near(positions, sight.eye)) {
    const rallox_logic::Car& car = view.players[index].car;
    if (!car.wrecked) draw_car(canvas, car, index == viewed_player, sight);
  }

  // The ghost follows the first player's race clock, not that of the viewed player, so there must
  // be at least one player.
  if (view.ghost != nullptr && !view.players.empty()) {
    draw_ghost(canvas, *view.ghost, view.players.front().race_time, sight.projection);
  }
  // Comes after all the bodies, so effects lie on top of every car. Wrecked players are not
  // skipped here, because their explosion is drawn in this step.
  for (const RacePlayer& player : view.players) render_car_effects(canvas, player, view.time, sight.projection);
  draw_bullets(canvas, view.bullets, sight.projection);
  draw_chunk_walls(canvas, chunks, sight.projection);
}

// The templates are defined in this source file, so other sources can link just the versions
// instantiated here. A new canvas type needs its own line below.
#define RALLOX_CAR_DRAWING(Canvas)                                                                         \
  template void render_car_effects(Canvas&, const RacePlayer&, float, const rendering::ScreenProjection&); \
  template void draw_car_stage(Canvas&, const rendering::SceneView&, std::size_t, const rendering::Sight&, \
                               std::span<const rallox_logic::MeshChunk* const>);
RALLOX_CAR_DRAWING(GameCanvas)
RALLOX_CAR_DRAWING(RecordingCanvas)
RALLOX_CAR_DRAWING(plenvas::CanvasPart)
#undef RALLOX_CAR_DRAWING

}  // namespace rallox::game
