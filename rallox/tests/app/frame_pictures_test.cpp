// Every screenshot of the game drawn as the shell draws a frame (Game::render on the GPU canvas,
// then the game's post-process pass) on a headless device: the frame leaves the canvas state as
// it found it, the device sees no misuse, and at points the geometry decides the picture shows
// what the shot is about. Every picture is written as a PNG into RALLOX_PICTURE_DIR for a look.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png.hpp"
#include "shot_probes.hpp"

namespace rallox::game::screenshots {
namespace {

bool reddish(const Pixel& p) { return p[0] > 170 && p[1] < 130 && p[2] < 120; }
bool dark(const Pixel& p) { return p[0] < 90 && p[1] < 90 && p[2] < 95; }
bool yellowish(const Pixel& p) { return p[0] > 170 && p[1] > 140 && p[2] < 110; }
bool greenish(const Pixel& p) { return p[1] > 150 && p[0] < 140 && p[2] < 150; }

// Points of some shots whose colour the layout decides, through the tint, grain and vignette of
// the post-process pass.
const std::map<std::string_view, std::vector<Probe>>& probes() {
  static const std::map<std::string_view, std::vector<Probe>> table = {
      {"countdown",
       {{576, 240, "first lamp red", reddish},
        {640, 240, "second lamp red", reddish},
        {704, 240, "third lamp dark", dark},
        {640, 204, "red strip on the panel", reddish}}},
      // The accent strip along the top of each quarter's bottom panel.
      {"race_4_seats",
       {{130, 296, "strip of the first view", yellowish},
        {770, 296, "strip of the second view", yellowish},
        {130, 656, "strip of the third view", yellowish},
        {770, 656, "strip of the fourth view", yellowish}}},
      // The green strips of the three opaque toasts; the fourth is fading in.
      {"toasts",
       {{1100, 434, "oldest shown toast", greenish},
        {1100, 490, "second toast", greenish},
        {1100, 546, "third toast", greenish}}},
      // The menu pages: the selection and what a page block marks.
      {"tracks", {{426, 180, "glow around the selected card", yellowish}}},
      {"players", {{392, 200, "outline of the ready seat", greenish}}},
      {"pause", {{456, 268, "bar of the selected entry", yellowish}}},
      {"results", {{387, 480, "bar of the selected entry", yellowish}}},
      {"cup_results", {{1050, 105, "strip along the top of the cup table", yellowish}}},
  };
  return table;
}

class Screenshot : public ::testing::TestWithParam<std::string> {};

TEST_P(Screenshot, DrawsThroughTheGameFrameAndThePostProcessPass) {
  const Shot* shot = find_shot(GetParam());
  ASSERT_NE(shot, nullptr);
  ScratchDataHome data_home;
  auto photographer = Photographer::create(shot->width, shot->height);
  if (!photographer) GTEST_SKIP() << "no headless GPU device: " << photographer.error();
  const std::unique_ptr<Game> game = build(*shot);
  const offscreen::Picture picture = photographer->shoot(*game);

  EXPECT_EQ(photographer->offscreen().canvas().state_count(), 1u);
  EXPECT_EQ(photographer->offscreen().canvas().state(), plenvas::State{});
  EXPECT_EQ(photographer->offscreen().gpu_error_count(), 0u);
  ASSERT_EQ(picture.width, shot->width);
  ASSERT_EQ(picture.height, shot->height);
  const std::filesystem::path dir = RALLOX_PICTURE_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(offscreen::write_png(dir / (std::string(shot->name) + ".png"), picture).has_value());

  if (const auto found = probes().find(shot->name); found != probes().end()) {
    expect_probes(picture, shot->name, found->second);
  }
}

std::vector<std::string> shot_names() {
  std::vector<std::string> names;
  for (const Shot& shot : all_shots()) names.emplace_back(shot.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Every, Screenshot, ::testing::ValuesIn(shot_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace rallox::game::screenshots
