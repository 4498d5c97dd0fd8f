/*
 * Picks a frame's tint from its scene and weather, and runs the present_frame template with the
 * game's real canvas and window.
 */
#include "app/present.hpp"

namespace rallox {

namespace {

struct TintRow {
  rallox_profile::Weather weather;
  std::array<float, 4> tint;
};

constexpr TintRow race_tints[] = {
    {rallox_profile::Weather::Day, {1.05f, 1.00f, 0.92f, 0.45f}},
    {rallox_profile::Weather::Night, {0.85f, 0.90f, 1.15f, 0.50f}},
    {rallox_profile::Weather::Rain, {0.93f, 0.98f, 1.05f, 0.50f}},
};

constexpr std::array<float, 4> interface_tint = {1.02f, 1.00f, 0.96f, 0.30f};

// A paused or finished race is still on screen, so it keeps its weather's tint.
bool shows_a_race(game::Scene scene) {
  using game::Scene;
  return scene == Scene::Countdown || scene == Scene::Racing || scene == Scene::Paused || scene == Scene::Finished;
}

}  // namespace

std::array<float, 4> tint_for(game::Scene scene, rallox_profile::Weather weather) {
  if (!shows_a_race(scene)) return interface_tint;
  for (const TintRow& row : race_tints)
    if (row.weather == weather) return row.tint;
  // Reached only by a weather without a row in race_tints.
  return interface_tint;
}

void present(PostProcessCell& post_process, game::Scene scene, rallox_profile::Weather weather, GameCanvas& canvas,
             hostrig_window::WindowData& data) {
  present_frame(post_process, scene, weather, canvas, data);
}

}  // namespace rallox
