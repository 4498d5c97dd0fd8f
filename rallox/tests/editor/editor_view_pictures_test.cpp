// The course editor's shots on a headless device: the selected road, the start dot and the line
// that closes an open loop show where the map transform puts them.

#include <cstdlib>

#include <gtest/gtest.h>

#include "shot_probes.hpp"

namespace rallox::game::screenshots {
namespace {

bool light(const Pixel& p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }
bool grey_road(const Pixel& p) { return p[0] > 55 && p[0] < 120 && std::abs(p[0] - p[1]) < 15 && p[2] >= p[0]; }
bool red(const Pixel& p) { return p[0] > 150 && p[1] < 120 && p[2] < 110; }
bool orange(const Pixel& p) { return p[0] > 190 && p[1] > 90 && p[1] < 180 && p[2] < 90; }
bool panel(const Pixel& p) { return p[0] < 40 && p[1] < 40 && p[2] < 45; }

// The starter square spans 40 tiles each way at 12 units a tile around (450, 370).
TEST(EditorViewPictures, TheStarterSquare) {
  const auto picture = shoot_named("editor_starter");
  if (!picture) GTEST_SKIP() << "no headless GPU device";
  expect_probes(*picture, "editor_starter",
                {{450, 140, "the selected first straight", accent},
                 {450, 610, "the bottom straight", grey_road},
                 {690, 370, "the right straight", grey_road},
                 {450, 370, "inside the loop", panel},
                 {330, 130, "the start dot", light}});
}

TEST(EditorViewPictures, AnOpenLoopAndItsClosingLine) {
  const auto picture = shoot_named("editor_invalid");
  if (!picture) GTEST_SKIP() << "no headless GPU device";
  expect_probes(*picture, "editor_invalid",
                {{269, 190, "the line from the end back to the start", red},
                 {210, 228, "where the removed bend was", panel},
                 {450, 130, "the cone on the first straight", orange},
                 {655, 575, "the selected bend", accent}});
}

}  // namespace
}  // namespace rallox::game::screenshots
