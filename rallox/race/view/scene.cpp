/*
 * Paints one player's view as a fixed sequence of stages over a shared camera, sight and tile
 * range. Later stages paint over earlier ones, so the order of the calls decides what hides what.
 */
#include "race/view/scene.hpp"

#include "look/canvas.hpp"
#include "race/view/cars.hpp"
#include "race/view/decorations.hpp"
#include "race/view/ground.hpp"
#include "race/view/obstacles.hpp"
#include "race/view/weather.hpp"

namespace rallox::game::rendering {

template <class R>
void render_scene(plenvas::Canvas<R>& canvas, const SceneView& view, std::size_t player, const Viewport& viewport,
                  float zoom, plenvas::Float2 shake) {
  if (player >= view.players.size()) return;
  const rallox_logic::Car& car = view.players[player].car;
  const Camera camera = Camera::chase(viewport, zoom, shake, car.position, car.angle());
  const Sight sight = Sight::of(camera);
  const rallox_logic::Track& track = view.track;
  const TileRange tiles = tile_range(track, sight.target, sight.radius);

  canvas.save();
  // The projection already yields screen positions within the viewport, so a transform left by the
  // caller would displace them.
  canvas.state().transform = plenvas::Transform2D::identity();
  canvas.scissor({viewport.x, viewport.y}, {viewport.w, viewport.h});

  // Collected once for three stages. The ground may leave out grass beneath these chunks only
  // because draw_surfaces then paints the same list over it.
  const std::vector<const rallox_logic::MeshChunk*> chunks = chunks_in_view(track, sight.target, sight.radius);
  draw_ground(canvas, track, tiles, chunks, sight.projection);
  draw_surfaces(canvas, chunks, sight.projection);
  draw_finish_line(canvas, track.finish_line, sight.projection);
  draw_boost_pads(canvas, track.boosts, sight, view.time);
  draw_tire_marks(canvas, view.tire_marks, sight);
  decorations::draw_decorations(canvas, track.decorations, sight);
  obstacles::draw_obstacle_shadows(canvas, track.obstacles, sight);
  draw_car_stage(canvas, view, player, sight, chunks);
  // Bodies come after the cars and so cover them wherever the two overlap on screen, while the
  // obstacle shadows stay beneath the cars.
  obstacles::render_obstacles(canvas, track.obstacles, sight);
  draw_weather(canvas, view.weather, view.players, view.time, viewport, sight.projection);

  canvas.restore();
}

template void render_scene(GameCanvas&, const SceneView&, std::size_t, const Viewport&, float, plenvas::Float2);
template void render_scene(RecordingCanvas&, const SceneView&, std::size_t, const Viewport&, float, plenvas::Float2);
template void render_scene(plenvas::CanvasPart&, const SceneView&, std::size_t, const Viewport&, float,
                           plenvas::Float2);

}  // namespace rallox::game::rendering
