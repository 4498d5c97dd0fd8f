#include "race/view/ground.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "race/view/draw.hpp"
#include "recorded_draws.hpp"

namespace rallox::game::rendering {
namespace {

using plenvas::PackedVerb;

std::size_t contours(const plenvas::Path3& path) {
  std::size_t count = 0;
  for (const PackedVerb verb : path.verbs()) count += verb == PackedVerb::MoveTo ? 1 : 0;
  return count;
}

rallox_logic::Track course_of(std::size_t columns, std::size_t rows) {
  rallox_logic::Track track;
  track.width_tiles = columns;
  track.height_tiles = rows;
  return track;
}

TEST(TileRange, CoversTheViewSquareCutToTheCourse) {
  struct Case {
    const char* name;
    planar2::Vector target;
    float radius;
    TileRange range;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"inside", {1000, 800}, 100, {28, 35, 21, 29}},
      {"on tile edges", {640, 640}, 64, {18, 22, 18, 22}},
      {"near the origin", {10, 20}, 100, {0, 4, 0, 4}},
      {"beyond the far edges", {3000, 1500}, 200, {87, 100, 40, 50}},
      {"far outside", {-5000, 9000}, 700, {0, 0, 259, 50}},
      {"NaN position", {nan, 100}, 100, {0, 0, 0, 7}},
  };
  const rallox_logic::Track track = course_of(100, 50);
  for (const Case& c : cases) {
    EXPECT_EQ(tile_range(track, c.target, c.radius), c.range) << c.name;
  }
}

TEST(GroundQuad, SpansTheTileRangeOrNothing) {
  const plenvas::Path3 quad = ground_quad({2, 5, 1, 3});
  ASSERT_EQ(quad.coords().size(), 4u);
  EXPECT_EQ(quad.coords()[0], (plenvas::Float3{64, 32, 0}));
  EXPECT_EQ(quad.coords()[1], (plenvas::Float3{160, 32, 0}));
  EXPECT_EQ(quad.coords()[2], (plenvas::Float3{160, 96, 0}));
  EXPECT_EQ(quad.coords()[3], (plenvas::Float3{64, 96, 0}));

  // A car far outside the course: zero width.
  const plenvas::Path3 empty = ground_quad({0, 0, 259, 50});
  ASSERT_EQ(empty.coords().size(), 4u);
  EXPECT_EQ(empty.coords()[0][0], empty.coords()[1][0]);
  EXPECT_EQ(empty.coords()[0][1], 259 * 32.0f);
  EXPECT_EQ(empty.coords()[2][1], 259 * 32.0f);
}

TEST(GrassTiles, OneCheckerColourPerParity) {
  struct Case {
    TileRange range;
    unsigned parity;
    std::size_t squares;
  };
  const std::vector<Case> cases = {
      {{0, 3, 0, 2}, 0, 3}, {{0, 3, 0, 2}, 1, 3}, {{1, 4, 0, 3}, 0, 4},
      {{1, 4, 0, 3}, 1, 5}, {{5, 5, 0, 9}, 0, 0}, {{0, 1, 0, 1}, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contours(grass_tiles(c.range, c.parity)), c.squares)
        << c.range.c0 << ".." << c.range.c1 << " x " << c.range.r0 << ".." << c.range.r1;
  }
  // The first square of parity 1 in rows 0.. and columns 1..: column 1 of row 0.
  const plenvas::Path3 odd = grass_tiles({1, 4, 0, 3}, 1);
  EXPECT_EQ(odd.coords()[0], (plenvas::Float3{32, 0, 0}));
  EXPECT_EQ(odd.coords()[2], (plenvas::Float3{64, 32, 0}));
}

// The grass built from the shared grid of projected corners is the path that projecting the
// grass squares one point at a time gives, the squares out of view left out alike.
TEST(GrassTiles, OnScreenFromTheGridAsFromTheSquares) {
  struct Case {
    const char* name;
    Viewport viewport;
    float zoom;
    planar2::Vector car;
    float heading;
  };
  const std::vector<Case> cases = {
      {"one seat", {0, 0, 1280, 720}, 12.0f, {1200, 900}, 0.4f},
      {"a quarter, turned", {640, 360, 640, 360}, 6.0f, {700, 1500}, -2.2f},
      {"at the course's corner", {0, 0, 1280, 720}, 12.0f, {20, 30}, 3.0f},
  };
  const rallox_logic::Track track = course_of(80, 60);
  for (const Case& c : cases) {
    const Camera camera = Camera::chase(c.viewport, c.zoom, {0, 0}, c.car, c.heading);
    const Sight sight = Sight::of(camera);
    const TileRange tiles = tile_range(track, sight.target, sight.radius);
    const ScreenGrid grid{tiles, sight.projection};
    for (const unsigned parity : {0u, 1u}) {
      const plenvas::Path3 squares = grass_tiles(tiles, parity);
      const plenvas::Path2 expected = project_visible(squares, sight.projection);
      const plenvas::Path2 on_screen = grass_on_screen(tiles, parity, grid, sight.projection);
      std::size_t kept = 0;
      for (const PackedVerb verb : on_screen.verbs()) kept += verb == PackedVerb::MoveTo ? 1 : 0;
      EXPECT_LT(kept, contours(squares)) << c.name << ": some squares lie out of view";
      EXPECT_GT(kept, 1u) << c.name;
      EXPECT_TRUE(std::ranges::equal(on_screen.verbs(), expected.verbs())) << c.name << " parity " << parity;
      EXPECT_TRUE(std::ranges::equal(on_screen.coords(), expected.coords())) << c.name << " parity " << parity;
    }
  }
}

// The surface meshes, drawn from their shared corners projected once into screen polygons, record
// what filling each batch's layers as 3D paths records: the same draws, every vertex to the bit,
// with the polygons out of view left out alike. The cells share their corners, some lie behind
// the camera or beside the view, and some are not drawn at all (shade 2, an unknown ground).
TEST(Surfaces, DrawnFromScreenPolygonsAsFromTheProjectedPolygons) {
  using rallox_logic::GroundType;
  const std::vector<GroundType> grounds = {GroundType::Road, GroundType::OffRoad, GroundType::Ice,
                                           GroundType::Mud,  GroundType::Lava,    static_cast<GroundType>(9)};
  std::vector<rallox_logic::MeshChunk> chunks(2);
  for (std::size_t k = 0; k < 60 * 40; ++k) {
    const float x = 16.0f * static_cast<float>(k % 60) - 300.0f;
    const float y = 16.0f * static_cast<float>(k / 60) - 320.0f;
    rallox_logic::MeshPolygon cell;
    cell.points = {{x, y}, {x + 16, y}, {x + 16, y + 16}, {x, y + 16}};
    if (k % 7 == 3) cell.points.insert(cell.points.begin() + 2, {x + 20, y + 8});
    if (k % 11 == 5) cell.points = {{x, y}, {x + 16, y}, {x, y + 16}};
    cell.shade = static_cast<std::uint8_t>(k % 13 == 0 ? 2 : (k / 3) % 2);
    cell.ground = grounds[(k / 5) % grounds.size()];
    chunks[k % 2].polygons.push_back(cell);
  }
  const std::vector<const rallox_logic::MeshChunk*> in_view{&chunks[0], &chunks[1]};
  struct Case {
    const char* name;
    Viewport viewport;
    planar2::Vector car;
    float heading;
  };
  const std::vector<Case> cases = {
      {"one seat", {0, 0, 1280, 720}, {100, 40}, 0.3f},
      {"a quarter, turned", {640, 360, 640, 360}, {-100, 200}, -2.2f},
  };
  for (const Case& c : cases) {
    const ScreenProjection projection =
        Sight::of(Camera::chase(c.viewport, 12.0f, {0, 0}, c.car, c.heading)).projection;
    RecordingCanvas drawn = recorded::recording_canvas();
    draw_surfaces(drawn, in_view, projection);

    RecordingCanvas expected = recorded::recording_canvas();
    const std::vector<std::vector<GroundType>> batches = {{GroundType::OffRoad, GroundType::Road},
                                                          {GroundType::Ice},
                                                          {GroundType::Mud},
                                                          {GroundType::Slippery},
                                                          {GroundType::SpeedFloor},
                                                          {GroundType::Lava},
                                                          {GroundType::Water}};
    for (const std::vector<GroundType>& batch : batches) {
      for (const std::uint8_t shade : {0, 1}) {
        plenvas::Path3 path;
        for (const rallox_logic::MeshChunk* chunk : in_view) {
          for (const rallox_logic::MeshPolygon& p : chunk->polygons) {
            if (p.shade != shade || std::ranges::find(batch, p.ground) == batch.end()) continue;
            path.move_to({p.points[0].x, p.points[0].y, 0.0f});
            for (std::size_t i = 1; i < p.points.size(); ++i) path.line_to({p.points[i].x, p.points[i].y, 0.0f});
            close_contour(path);
          }
        }
        const SurfaceColors& colors =
            surface_colors(batch.front() == GroundType::OffRoad ? GroundType::Road : batch.front());
        fill(expected, path, rgba(shade == 0 ? colors.dark : colors.base), projection);
      }
    }
    EXPECT_EQ(recorded::drawn(drawn), recorded::drawn(expected)) << c.name;
    ASSERT_EQ(drawn.verts().size(), expected.verts().size()) << c.name;
    EXPECT_EQ(
        std::memcmp(drawn.verts().data(), expected.verts().data(), drawn.verts().size() * sizeof(plenvas::Vertex)), 0)
        << c.name;
    EXPECT_GT(drawn.verts().size(), 0u) << c.name;
  }
}

TEST(ChunksInView, BoundsOverlapTheViewSquareEdgesIncluded) {
  rallox_logic::Track track = course_of(100, 100);
  const float nan = std::nanf("");
  const std::vector<rallox_logic::Bounds> bounds = {
      {0, 0, 512, 512},     {512, 0, 1024, 512},  {900, 900, 1000, 1000},
      {100, 612, 200, 700}, {101, 613, 200, 700}, {nan, 0, 100, 100},
  };
  for (const rallox_logic::Bounds& b : bounds) track.meshes.push_back({{}, {}, b});
  // The view square runs from (0, 0) to (612, 612).
  const std::vector<const rallox_logic::MeshChunk*> chunks = chunks_in_view(track, {306, 306}, 306);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0], &track.meshes[0]);
  EXPECT_EQ(chunks[1], &track.meshes[1]);
  EXPECT_EQ(chunks[2], &track.meshes[3]);
}

TEST(FinishLine, TwoRowsOfEightPixelCellsStartingWhite) {
  struct Case {
    planar2::Vector a;
    planar2::Vector b;
    std::size_t columns;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {7.9f, 0}, 0},
      {{0, 0}, {0, 0}, 0},
      {{10, 10}, {10, 30}, 2},
      {{0, 0}, {30, 40}, 6},
  };
  for (const Case& c : cases) {
    const FinishLineCells cells = finish_line_cells(c.a, c.b);
    EXPECT_EQ(cells.columns, c.columns);
    // Two triangles a cell, 2·columns cells, half of them white.
    EXPECT_EQ(contours(cells.white), 2 * c.columns);
    EXPECT_EQ(contours(cells.dark), 2 * c.columns);
  }
  // From (10, 10) down to (10, 30): u = (0, 1), the cells lie on the side w = (−1, 0).
  const FinishLineCells cells = finish_line_cells({10, 10}, {10, 30});
  EXPECT_EQ(cells.white.coords()[0], (plenvas::Float3{10, 10, 0}));
  EXPECT_EQ(cells.white.coords()[1], (plenvas::Float3{10, 18, 0}));
  EXPECT_EQ(cells.white.coords()[2], (plenvas::Float3{2, 18, 0}));
}

TEST(BoostPads, PulseBetweenPointFourAndOne) {
  EXPECT_EQ(boost_pulse(0.0f), 0.7f);
  EXPECT_EQ(pulsed_alpha(50, boost_pulse(0.0f)), 35);
  EXPECT_EQ(pulsed_alpha(160, boost_pulse(0.0f)), 112);
  EXPECT_EQ(pulsed_alpha(120, boost_pulse(0.0f)), 84);
  const float pi = 3.14159265f;
  EXPECT_FLOAT_EQ(boost_pulse(pi / 6.0f), 1.0f);
  EXPECT_FLOAT_EQ(boost_pulse(pi / 2.0f), 0.4f);
  EXPECT_EQ(pulsed_alpha(160, 1.0f), 160);
  EXPECT_EQ(pulsed_alpha(500, 1.0f), 255);
  EXPECT_EQ(pulsed_alpha(50, -1.0f), 0);
}

TEST(TireMarks, SixteenAlphaBuckets) {
  struct Case {
    float alpha;
    std::size_t bucket;
    int drawn_alpha;
  };
  const std::vector<Case> cases = {
      {1.0f, 15, 247},  {0.0624f, 0, 7},
      {0.0625f, 1, 23}, {0.5f, 8, 135},
      {0.99f, 15, 247}, {0.0f, 0, 7},
      {-0.3f, 0, 7},    {std::nanf(""), 0, 7},
      {7.0f, 15, 247},  {std::numeric_limits<float>::infinity(), 15, 247},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tire_mark_bucket(c.alpha), c.bucket) << c.alpha;
    EXPECT_EQ(tire_bucket_alpha(tire_mark_bucket(c.alpha)), c.drawn_alpha) << c.alpha;
  }
}

}  // namespace
}  // namespace rallox::game::rendering
