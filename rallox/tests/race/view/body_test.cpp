#include "race/view/body.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace rallox::game::rendering {
namespace {

TEST(FarToNear, SortsByDistanceFromTheEyeFarthestFirstAndKeepsTies) {
  struct Case {
    const char* name;
    std::vector<planar2::Vector> positions;
    planar2::Vector eye;
    std::vector<std::size_t> order;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"empty", {}, {0, 0}, {}},
      {"one", {{5, 5}}, {0, 0}, {0}},
      {"by distance", {{1, 0}, {0, 30}, {-7, 0}, {0, -2}}, {0, 0}, {1, 2, 3, 0}},
      {"eye elsewhere", {{0, 0}, {10, 10}, {20, 20}}, {19, 19}, {0, 1, 2}},
      {"equal distances keep index order", {{3, 4}, {5, 0}, {1, 0}, {0, -5}, {-4, 3}}, {0, 0}, {0, 1, 3, 4, 2}},
      {"NaN sorts as the farthest", {{1, 1}, {nan, 0}, {9, 9}}, {0, 0}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(far_to_near(c.positions, c.eye), c.order) << c.name;
  }
}

// Each face as the unordered pair of its ground corners, with its height.
std::set<std::pair<std::pair<float, float>, std::pair<float, float>>> edges_of(const std::vector<Quad3>& faces,
                                                                               float height) {
  std::set<std::pair<std::pair<float, float>, std::pair<float, float>>> edges;
  for (const Quad3& face : faces) {
    EXPECT_EQ(face[0][2], 0.0f);
    EXPECT_EQ(face[1][2], 0.0f);
    EXPECT_EQ(face[2][2], height);
    EXPECT_EQ(face[3][2], height);
    EXPECT_EQ(face[2][0], face[1][0]);
    EXPECT_EQ(face[3][1], face[0][1]);
    auto a = std::make_pair(face[0][0], face[0][1]);
    auto b = std::make_pair(face[1][0], face[1][1]);
    if (b < a) std::swap(a, b);
    edges.insert({a, b});
  }
  return edges;
}

TEST(VisibleSides, FacesTurnedToTheEyeWhicheverWayTheOutlineRuns) {
  using Edge = std::pair<std::pair<float, float>, std::pair<float, float>>;
  const std::vector<planar2::Vector> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<planar2::Vector> reversed(square.rbegin(), square.rend());
  struct Case {
    const char* name;
    planar2::Vector eye;
    std::set<Edge> edges;
  };
  const std::vector<Case> cases = {
      {"above the top edge", {5, -20}, {{{0, 0}, {10, 0}}}},
      {"beyond a corner", {30, 30}, {{{10, 0}, {10, 10}}, {{0, 10}, {10, 10}}}},
      // In line with the top edge: that face is seen edge-on and left out.
      {"edge-on", {-20, 0}, {{{0, 0}, {0, 10}}}},
      {"inside", {5, 5}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edges_of(visible_sides(square, c.eye, 3.0f), 3.0f), c.edges) << c.name;
    EXPECT_EQ(edges_of(visible_sides(reversed, c.eye, 3.0f), 3.0f), c.edges) << c.name << ", reversed";
  }
}

TEST(VisibleSides, FacesComeInOutlineOrder) {
  const std::vector<planar2::Vector> hexagon = {{10, 0}, {5, 8}, {-5, 8}, {-10, 0}, {-5, -8}, {5, -8}};
  const std::vector<Quad3> faces = visible_sides(hexagon, {0, 100}, 2.0f);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0][0], (plenvas::Float3{10, 0, 0}));
  EXPECT_EQ(faces[1][0], (plenvas::Float3{5, 8, 0}));
  EXPECT_EQ(faces[2][0], (plenvas::Float3{-5, 8, 0}));
  EXPECT_EQ(faces[2][1], (plenvas::Float3{-10, 0, 0}));
}

}  // namespace
}  // namespace rallox::game::rendering
