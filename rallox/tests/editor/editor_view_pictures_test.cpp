// The course editor's shots on a headless device: the selected road, the start dot and the line
// that closes an open loop show where the map transform puts them.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "app/game.hpp"
#include "editor/view.hpp"
#include "rallox_logic/course_editor.hpp"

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

// Where a straight meets a bend the road runs on whole: around each of the starter square's
// eight joins, within the road's half width less a margin for the smoothed edge, no pixel shows
// the dark panel through the road.
TEST(EditorViewPictures, StraightsAndBendsMeetWithoutNotches) {
  const Shot* shot = find_shot("editor_starter");
  ASSERT_NE(shot, nullptr);
  const auto picture = shoot_named("editor_starter");
  if (!picture) GTEST_SKIP() << "no headless GPU device";
  ASSERT_EQ(shot->width, 1280u);  // layout units are pixels
  ScratchDataHome data_home;
  const std::unique_ptr<Game> game = build(*shot);
  ASSERT_TRUE(game->editor.has_value());
  const rallox_logic::CourseOutline outline = rallox_logic::outline(game->editor->editor.plan);
  const MapTransform mapping = map_transform(outline);
  ASSERT_EQ(outline.segments.size(), 8u);
  for (std::size_t k = 0; k < outline.segments.size(); ++k) {
    const rallox_logic::SegmentOutline& segment = outline.segments[k];
    const rallox_logic::SegmentOutline& before = outline.segments[(k + 7) % 8];
    const planar2::Vector joint = mapping.map(segment.points.front());
    const float reach =
        std::min(editor_view::road_stroke_width(segment.width), editor_view::road_stroke_width(before.width)) / 2.0f -
        2.0f;
    int dark = 0;
    for (int dy = -static_cast<int>(reach); dy <= static_cast<int>(reach); ++dy) {
      for (int dx = -static_cast<int>(reach); dx <= static_cast<int>(reach); ++dx) {
        if (static_cast<float>(dx * dx + dy * dy) > reach * reach) continue;
        const Pixel p = picture->at(static_cast<std::uint32_t>(std::lround(joint.x) + dx),
                                    static_cast<std::uint32_t>(std::lround(joint.y) + dy));
        if (p[0] < 50 && p[1] < 50 && p[2] < 55) ++dark;
      }
    }
    EXPECT_EQ(dark, 0) << "the join before segment " << k << " at " << joint.x << ", " << joint.y;
  }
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
