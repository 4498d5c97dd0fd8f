/*
 * Draws an online race from the client state with the renderer shared with the rest of the game.
 * The sky goes down first over the whole canvas, then `render_scene` paints the track, cars, tire
 * marks and bullets over it. Nothing here changes the state.
 */
#include "online/race_view.hpp"

#include <vector>

#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"
#include "race/camera_zoom.hpp"
#include "race/view/scene.hpp"

namespace rallox::game::online_race {

namespace {

// Where the race view leaves the sky uncovered: the course's colour darkening to a quarter at the
// top of the window.
template <class R>
void draw_sky(plenvas::Canvas<R>& canvas, const rallox_logic::Track& track) {
  // Shifting by two bits quarters a channel, so 200 at the bottom becomes 50 at the top.
  const rendering::Rgb bottom = track.ground_colors[0];
  const rendering::Rgb top{static_cast<std::uint8_t>(bottom[0] >> 2), static_cast<std::uint8_t>(bottom[1] >> 2),
                           static_cast<std::uint8_t>(bottom[2] >> 2)};
  const float width = static_cast<float>(canvas.width());
  const float height = static_cast<float>(canvas.height());
  canvas.save();
  // The rectangle is given in canvas pixels, so a transform left by the caller must not move it;
  // `restore` brings that transform back.
  canvas.state().transform = plenvas::Transform2D::identity();
  plenvas::Path2 sky;
  sky.rect({0.0f, 0.0f}, {width, height});
  rendering::fill_painted(
      canvas, sky,
      plenvas::Paint::linear_gradient({0.0f, 0.0f}, {0.0f, height}, rendering::rgba(top), rendering::rgba(bottom)));
  canvas.restore();
}

std::vector<TireMark> tire_marks(const online::scene::OnlineScene& scene) {
  std::vector<TireMark> marks;
  marks.reserve(scene.marks.size());
  for (const online::scene::OnlineMark& mark : scene.marks) marks.push_back({mark.x, mark.y, mark.alpha});
  return marks;
}

}  // namespace

// Until a race's first snapshot has built the scene nothing is drawn, not even the sky.
template <class R>
void render_online_scene(const OnlinePicture& picture, plenvas::Canvas<R>& canvas) {
  if (!picture.play.state || !picture.play.state->scene) return;
  const online::OnlineState& state = *picture.play.state;
  const online::scene::OnlineScene& scene = *state.scene;
  draw_sky(canvas, scene.track);
  // A named local, so the converted marks live until `render_scene` has returned.
  const std::vector<TireMark> marks = tire_marks(scene);
  const rendering::SceneView view{
      scene.track, scene.players, marks, state.bullets, nullptr, picture.time, rallox_profile::Weather::Day};
  const float width = picture.window[0], height = picture.window[1];
  // The race camera needs a positive zoom; a window without height shows the sky only.
  if (!(height > 0.0f)) return;
  rendering::render_scene(canvas, view, state.my_index, {0.0f, 0.0f, width, height}, zoom_base(height), {0.0f, 0.0f});
}

// The template's body is visible only in this source, so a further canvas type needs its own line
// here or its callers will not link.
template void render_online_scene(const OnlinePicture&, GameCanvas&);
template void render_online_scene(const OnlinePicture&, RecordingCanvas&);

}  // namespace rallox::game::online_race
