#pragma once
// Finishing a frame: the canvas's frame is drawn into the post-process pass's scene texture, and
// the pass puts it on the window's surface texture with grain, the tint of the scene and weather,
// and a vignette.

#include <array>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "gpu/types.hpp"
#include "hostrig_window/window_data.hpp"
#include "rallox_profile/options.hpp"

#include "app/exclusive_cell.hpp"
#include "app/post_process.hpp"
#include "app/scene.hpp"
#include "look/canvas.hpp"

namespace rallox {

inline constexpr float frame_grain = 0.09f;
inline constexpr float frame_vignette = 0.5f;

// Red, green and blue of the tint and its strength: warm by day, blue at night and a little
// cold in the rain during a race; a faint warm tint in the menus, online and in the editor,
// whatever weather is chosen.
std::array<float, 4> tint_for(game::Scene scene, rallox_profile::Weather weather);

// The steps of presenting, for any surface, pass and canvas types with the gpu layer's shape.
// A frame that cannot be shown (the surface is outdated, hidden, timed out or lost) is dropped
// from the canvas too, so that nothing piles up in it while the window is hidden; an outdated
// surface is configured again first.
template <class Pass, class Canvas, class Data>
void present_frame(ExclusiveCell<std::optional<Pass>>& cell, game::Scene scene, rallox_profile::Weather weather,
                   Canvas& canvas, Data& data) {
  auto frame = data.surface.get_current_texture();
  switch (frame.status) {
    case gpu::SurfaceTextureStatus::Success:
    case gpu::SurfaceTextureStatus::Suboptimal:
      break;
    case gpu::SurfaceTextureStatus::Outdated:
      data.surface.configure(data.device, data.config);
      canvas.discard_frame();
      return;
    case gpu::SurfaceTextureStatus::Timeout:
    case gpu::SurfaceTextureStatus::Occluded:
    case gpu::SurfaceTextureStatus::Lost:
      canvas.discard_frame();
      return;
  }
  auto pass = cell.borrow();
  if (!*pass) pass->emplace(data.device, data.config.format);
  auto scene_texture = (*pass)->scene_texture(data.device, data.config.format, data.config.width, data.config.height);
  if (auto commands = canvas.flush_to_output(scene_texture)) {
    std::vector<std::decay_t<decltype(*commands)>> buffers;
    buffers.push_back(std::move(*commands));
    data.queue.submit(std::move(buffers));
  }
  (*pass)->run(data.device, data.queue, frame.texture, tint_for(scene, weather), frame_grain, frame_vignette);
  data.surface.present();
}

// The game's frame presentation on the real GPU.
void present(PostProcessCell& post_process, game::Scene scene, rallox_profile::Weather weather, GameCanvas& canvas,
             hostrig_window::WindowData& data);

}  // namespace rallox
