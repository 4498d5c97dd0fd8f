/*
 * Checks how the ground of a course is chosen, shaped and coloured for one view. The data runs
 * from a camera's Sight to a TileRange, from there to a ScreenGrid of projected tile corners, and
 * then to paths for the ground and the grass, while surface cells are merged into outlines before
 * they are filled. Several tests compare such a faster route with a plain one, such as projecting
 * squares point by point or counting how often cells wind around a point. The rest pin bounds,
 * clamping and rounding of finish lines, boost pads and tire marks.
 */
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

// Every contour opens with one MoveTo, so counting these verbs counts the squares of a path.
std::size_t contours(const plenvas::Path3& path) {
  std::size_t count = 0;
  for (const PackedVerb verb : path.verbs()) count += verb == PackedVerb::MoveTo ? 1 : 0;
  return count;
}

// Sets just the size in tiles; the meshes stay empty until a test adds its own.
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
  // A range lists first column, end column, first row, end row, with the ends exclusive and tiles
  // 32 wide. In the first case x runs from 900 to 1100: 900 / 32 = 28.1 starts at 28 and 1100 / 32
  // = 34.4 ends at 35. On exact edges, 576 to 704, the end is 22, so a tile that is merely touched
  // stays out. Far outside, the first row is 259 although the course ends at 50: starts are not
  // cut to the far edge, and later code has to accept a start beyond the end.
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
  // Columns 2 to 5 and rows 1 to 3 become x from 64 to 160 and y from 32 to 96, with the end
  // indices giving the far edges.
  EXPECT_EQ(quad.coords()[0], (plenvas::Float3{64, 32, 0}));
  EXPECT_EQ(quad.coords()[1], (plenvas::Float3{160, 32, 0}));
  EXPECT_EQ(quad.coords()[2], (plenvas::Float3{160, 96, 0}));
  EXPECT_EQ(quad.coords()[3], (plenvas::Float3{64, 96, 0}));

  // A car far outside the course: zero width.
  const plenvas::Path3 empty = ground_quad({0, 0, 259, 50});
  ASSERT_EQ(empty.coords().size(), 4u);
  EXPECT_EQ(empty.coords()[0][0], empty.coords()[1][0]);
  EXPECT_EQ(empty.coords()[0][1], 259 * 32.0f);
  // The end row 50 lies before the start row 259, so the far edge is taken at row 259 as well and
  // the quad has no height instead of running backwards.
  EXPECT_EQ(empty.coords()[2][1], 259 * 32.0f);
}

TEST(GrassTiles, OneCheckerColourPerParity) {
  struct Case {
    TileRange range;
    unsigned parity;
    std::size_t squares;
  };
  // A square belongs to parity (column + row) mod 2. In the 3 by 3 range starting at column 1 the
  // first square is odd, so parity 1 gets five squares and parity 0 four. A range without columns
  // and a single square of the other parity both give an empty path.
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
      // Guards against a comparison that proves little: some squares must have been dropped as out
      // of view, and more than one must remain.
      EXPECT_LT(kept, contours(squares)) << c.name << ": some squares lie out of view";
      EXPECT_GT(kept, 1u) << c.name;
      EXPECT_TRUE(std::ranges::equal(on_screen.verbs(), expected.verbs())) << c.name << " parity " << parity;
      // The coordinates are compared exactly, without a tolerance, so the grid has to project a
      // corner to the very same floats as the point-by-point route.
      EXPECT_TRUE(std::ranges::equal(on_screen.coords(), expected.coords())) << c.name << " parity " << parity;
    }
  }
}

// Polygons given by their corners on the ground, joined as the surfaces join their cells.
struct Joined {
  GroundPoints points;
  OutlineJoiner joiner;
  std::vector<std::vector<planar2::Vector>> polygons;
  std::vector<std::size_t> fills;

  Joined(const std::vector<std::vector<planar2::Vector>>& polys, const std::vector<std::size_t>& fill_of)
      : polygons(polys), fills(fill_of) {
    std::vector<std::uint32_t> corners;
    for (std::size_t k = 0; k < polys.size(); ++k) {
      corners.clear();
      // Corners at the same place must get the same index, because the joiner sees corners as
      // indices into the shared points. Two cells with separate indices for one corner would have
      // no edge in common, and nothing would cancel.
      for (const planar2::Vector& p : polys[k]) corners.push_back(points.index_of(p));
      joiner.add_polygon(fill_of[k], corners, points.points());
    }
    // Joining comes last, after the polygons of every fill have been added; outlines(), outline()
    // and fill_of() are read from its result.
    joiner.join(points.points());
  }

  // The outlines of the fill, as their corners.
  std::vector<std::vector<plenvas::Float3>> outlines(std::size_t fill) const {
    std::vector<std::vector<plenvas::Float3>> out;
    for (std::size_t k = 0; k < joiner.outlines(); ++k) {
      // The joiner numbers the outlines of all fills in one sequence, so those of other fills are
      // skipped here.
      if (joiner.fill_of(k) != fill) continue;
      std::vector<plenvas::Float3> outline;
      for (const std::uint32_t i : joiner.outline(k)) outline.push_back(points.points()[i]);
      out.push_back(outline);
    }
    return out;
  }

  std::vector<std::size_t> outline_sizes(std::size_t fill) const {
    std::vector<std::size_t> sizes;
    for (const auto& outline : outlines(fill)) sizes.push_back(outline.size());
    // Sorted so that the expected sizes do not depend on the order in which the joiner finds the
    // outlines.
    std::ranges::sort(sizes);
    return sizes;
  }
};

// These overloads let area2 and winding take course points, 3D points and screen points alike,
// computing in double. They have to stand before the two templates: the point types live in other
// namespaces, so lookup at the point of use would not find overloads declared later.
double x_of(const planar2::Vector& p) { return p.x; }
double y_of(const planar2::Vector& p) { return p.y; }
double x_of(const plenvas::Float3& p) { return p[0]; }
double y_of(const plenvas::Float3& p) { return p[1]; }
double x_of(const plenvas::Float2& p) { return p[0]; }
double y_of(const plenvas::Float2& p) { return p[1]; }

// Twice the signed area of the polygon through these points.
template <class Point>
double area2(const std::vector<Point>& poly) {
  double a = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point& p = poly[i];
    const Point& q = poly[(i + 1) % poly.size()];
    // The sum over the edges, the last one closing back to the first point. square(0, 0) gives
    // +512, twice 16 · 16, and the same points reversed give −512, so the sign tells the
    // direction.
    a += x_of(p) * y_of(q) - x_of(q) * y_of(p);
  }
  return a;
}

// The winding number of the closed polygon around the point, counted for its points as listed.
template <class Point>
int winding(const std::vector<Point>& poly, double x, double y) {
  int w = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % poly.size()];
    const double side = (x_of(b) - x_of(a)) * (y - y_of(a)) - (x - x_of(a)) * (y_of(b) - y_of(a));
    // An edge counts by its crossing of the horizontal line through y, with one end included and
    // the other not, so a corner exactly at that height is not counted twice. For square(0, 0) and
    // the point (8, 8), the edge up x = 16 has side = 128 and adds 1, while the edge back down x =
    // 0 also has side = 128 and adds nothing: the winding is 1.
    if (y_of(a) <= y && y_of(b) > y && side > 0) ++w;
    if (y_of(a) > y && y_of(b) <= y && side < 0) --w;
  }
  return w;
}

// The default size is that of a mesh cell, half a tile, so four of them make up a tile. The points
// run in the direction for which area2 is positive.
std::vector<planar2::Vector> square(float x, float y, float size = 16.0f) {
  return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

std::vector<planar2::Vector> reversed(std::vector<planar2::Vector> points) {
  std::ranges::reverse(points);
  return points;
}

// A grass square is hidden where whole cells of drawn surfaces cover its tile; a tile with a cut
// cell, a missing cell or a cell that is not drawn shows its grass.
TEST(GrassTiles, HiddenOnlyUnderFourWholeDrawnCells) {
  using rallox_logic::GroundType;
  const auto cell = [](float x, float y, GroundType ground = GroundType::Road, std::uint8_t shade = 0) {
    rallox_logic::MeshPolygon p;
    p.points = {{x, y}, {x + 16, y}, {x + 16, y + 16}, {x, y + 16}};
    p.ground = ground;
    p.shade = shade;
    return p;
  };
  // The four cells of the tile whose corner is (x, y), row by row; the second may have another
  // ground, since a tile may be covered by several drawn surfaces together.
  const auto tile = [&](float x, float y, GroundType second = GroundType::Road) {
    return std::vector{cell(x, y), cell(x + 16, y, second), cell(x, y + 16), cell(x + 16, y + 16)};
  };
  rallox_logic::MeshChunk chunk;
  const auto add = [&](const std::vector<rallox_logic::MeshPolygon>& cells) {
    chunk.polygons.insert(chunk.polygons.end(), cells.begin(), cells.end());
  };
  add(tile(32, 0));                   // tile (1, 0): road
  add(tile(64, 0, GroundType::Ice));  // tile (2, 0): road and ice
  std::vector<rallox_logic::MeshPolygon> three = tile(96, 0);
  three.pop_back();
  add(three);  // tile (3, 0): a cell missing
  std::vector<rallox_logic::MeshPolygon> cut = tile(0, 32);
  // Moves the corner at (32, 48) inwards. The tile still has its four cells, but part of its grass
  // now shows.
  cut[1].points[2] = {30, 40};
  add(cut);  // tile (0, 1): a cut cell
  std::vector<rallox_logic::MeshPolygon> not_drawn = tile(32, 32);
  // Shade 2 marks a cell that is not drawn; the surfaces test below leaves such cells out of its
  // expected fills too.
  not_drawn[2].shade = 2;
  add(not_drawn);     // tile (1, 1): a cell not drawn
  add(tile(96, 32));  // tile (3, 1): road, outside the range below
  const std::vector<const rallox_logic::MeshChunk*> chunks{&chunk};
  const std::vector<std::uint8_t> hidden = tiles_under_surfaces({0, 3, 0, 2}, chunks);
  // One entry per tile, row by row: columns 0 to 2 of row 0, then of row 1. Tiles (1, 0) and (2,
  // 0) are hidden, the mix of road and ice included.
  EXPECT_EQ(hidden, (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(tiles_under_surfaces({2, 2, 0, 2}, chunks).empty());

  // The squares hidden are left out of the grass: of the first row's parity-0 squares (columns
  // 0 and 2), column 2.
  // Seen from below the tiles, heading up the course.
  const ScreenProjection projection =
      Sight::of(Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {48, 140}, -1.5707964f)).projection;
  const TileRange range{0, 3, 0, 2};
  const ScreenGrid grid{range, projection};
  const auto squares = [](const plenvas::Path2& path) { return std::ranges::count(path.verbs(), PackedVerb::MoveTo); };
  const plenvas::Path2 all = grass_on_screen(range, 0, grid, projection);
  const plenvas::Path2 shown = grass_on_screen(range, 0, grid, projection, hidden);
  // Parity 0 holds squares (0, 0), (2, 0) and (1, 1). The three of them being in view shows that
  // the one missing from the second path was left out because it is hidden, not because it is off
  // screen.
  EXPECT_EQ(squares(all), 3);
  EXPECT_EQ(squares(shown), 2);
}

// Through the lens the ground quad's four corners alone leave squares near the grid's edge
// uncovered; with the grid's outline the ground covers every square, so the squares of its own
// colour need not be drawn.
TEST(GroundOnScreen, CoversEverySquareOfTheGrid) {
  const rallox_logic::Track track = course_of(80, 60);
  struct Case {
    const char* name;
    Viewport viewport;
    planar2::Vector car;
    float heading;
  };
  const std::vector<Case> cases = {
      {"one seat", {0, 0, 1280, 720}, {1200, 900}, 0.4f},
      {"at the course's corner", {0, 0, 1280, 720}, {20, 30}, 3.0f},
      {"a quarter", {640, 360, 640, 360}, {700, 1500}, -2.2f},
  };
  // Splits the path into closed contours and adds up their windings around p, as a non-zero fill
  // does. MoveTo and LineTo each use up one coordinate and other verbs none, so k stays in step as
  // long as the path has no curves.
  const auto covered = [](const plenvas::Path2& path, plenvas::Float2 p) {
    std::vector<std::vector<plenvas::Float2>> contours;
    const auto points = path.coords();
    std::size_t k = 0;
    for (const PackedVerb verb : path.verbs()) {
      if (verb == PackedVerb::MoveTo) contours.emplace_back();
      if (verb == PackedVerb::MoveTo || verb == PackedVerb::LineTo) contours.back().push_back(points[k++]);
    }
    int around = 0;
    for (const auto& contour : contours) around += winding(contour, p[0], p[1]);
    return around != 0;
  };
  for (const Case& c : cases) {
    const Sight sight = Sight::of(Camera::chase(c.viewport, 12.0f, {0, 0}, c.car, c.heading));
    const TileRange tiles = tile_range(track, sight.target, sight.radius);
    const ScreenGrid grid{tiles, sight.projection};
    const plenvas::Path2 ground = ground_on_screen(tiles, grid);
    const plenvas::Path2 quad_alone = project_visible(ground_quad(tiles), sight.projection);
    std::size_t missed_by_the_quad = 0;
    for (std::size_t r = tiles.r0; r < tiles.r1; ++r) {
      for (std::size_t col = tiles.c0; col < tiles.c1; ++col) {
        const std::size_t k = col - tiles.c0;
        // The square's four projected corners, in order around it. A grid row has one corner more
        // than there are columns, and there is one row more than tiles, so k + 1 and r + 1 stay
        // inside on the last square.
        const plenvas::Float2 a = grid.row(r)[k], b = grid.row(r)[k + 1];
        const plenvas::Float2 d = grid.row(r + 1)[k + 1], e = grid.row(r + 1)[k];
        const plenvas::Float2 middle{(a[0] + b[0] + d[0] + e[0]) / 4, (a[1] + b[1] + d[1] + e[1]) / 4};
        ASSERT_TRUE(covered(ground, middle)) << c.name << ": square " << col << ", " << r;
        if (!covered(quad_alone, middle)) ++missed_by_the_quad;
      }
    }
    // Some squares must be missed by the plain quad, or the case would not show that the grid's
    // outline is needed.
    EXPECT_GT(missed_by_the_quad, 0u) << c.name;
  }
  // A range without columns gives an empty path, not a degenerate one.
  EXPECT_TRUE(ground_on_screen({5, 5, 0, 9}, ScreenGrid{{5, 5, 0, 9}, ScreenProjection{}}).verbs().empty());
}

TEST(SurfaceOutlines, SharedEdgesCancelAndPiecesStayApart) {
  struct Case {
    const char* name;
    std::vector<std::vector<planar2::Vector>> polygons;
    std::vector<std::size_t> fills;
    std::vector<std::vector<std::size_t>> outline_sizes;  // by fill, sorted
  };
  // Joining drops edges shared by two cells but keeps points on a straight side. Four cells have
  // 16 corners; joined they leave 8, the tile's corners and the middles of its sides, while the
  // centre point vanishes. Cells that merely touch at a corner stay two outlines of 4, and cells
  // of different fills keep their shared edge in both. The ring leaves 12 points outside and 4
  // around the hole.
  const std::vector<Case> cases = {
      {"one tile of four cells", {square(0, 0), square(16, 0), square(0, 16), square(16, 16)}, {0, 0, 0, 0}, {{8}}},
      {"the cells wound either way", {square(0, 0), reversed(square(16, 0))}, {0, 0}, {{6}}},
      {"two tiles touching at a corner", {square(0, 0), square(16, 16)}, {0, 0}, {{4, 4}}},
      {"neighbours of two colours", {square(0, 0), square(16, 0)}, {0, 1}, {{4}, {4}}},
      {"a ring around a hole",
       {square(0, 0), square(16, 0), square(32, 0), square(0, 16), square(32, 16), square(0, 32), square(16, 32),
        square(32, 32)},
       {0, 0, 0, 0, 0, 0, 0, 0},
       {{4, 12}}},
      {"a cell cut by the road's edge beside a whole one",
       {square(0, 0), {{16, 0}, {25.5f, 0}, {16, 16}}},
       {0, 0},
       {{5}}},
      {"no polygons", {}, {}, {{}}},
  };
  for (const Case& c : cases) {
    const Joined joined(c.polygons, c.fills);
    for (std::size_t f = 0; f < c.outline_sizes.size(); ++f) {
      EXPECT_EQ(joined.outline_sizes(f), c.outline_sizes[f]) << c.name << ", fill " << f;
    }
  }
  // The hole runs against the ring, so a non-zero fill leaves it open.
  const Case& ring = cases[4];
  const Joined joined(ring.polygons, ring.fills);
  const std::vector<std::vector<plenvas::Float3>> outlines = joined.outlines(0);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_LT(area2(outlines[0]) * area2(outlines[1]), 0.0);
}

// Whatever the cells (cut ones, ones wound the other way, ones overlapping a neighbour), the
// outlines wind around every point as often as the cells of their fill do, so a non-zero fill of
// them covers what the cells cover.
TEST(SurfaceOutlines, WindAsTheCellsDo) {
  std::vector<std::vector<planar2::Vector>> polygons;
  std::vector<std::size_t> fills;
  for (std::size_t k = 0; k < 24 * 16; ++k) {
    if (k % 17 == 4) continue;  // holes in the mesh
    const float x = 16.0f * static_cast<float>(k % 24);
    const float y = 16.0f * static_cast<float>(k / 24);
    std::vector<planar2::Vector> cell = square(x, y);
    // Adds a corner between the second and the third, 4 beyond the right edge, so the cell
    // overlaps its neighbour and their edges no longer match.
    if (k % 7 == 3) cell.insert(cell.begin() + 2, {x + 20, y + 8});  // reaches into the next cell
    // Replaces the whole cell, an added corner included, with a triangle. The reversal below comes
    // after it, so that triangles are turned round as well.
    if (k % 11 == 5) cell = {{x, y}, {x + 16, y}, {x, y + 16}};
    if (k % 5 == 2) cell = reversed(cell);
    polygons.push_back(cell);
    // Tiles of two cells a side in two shades, as the course meshes have them.
    fills.push_back(((k % 24) / 2 + (k / 24) / 2) % 2);
  }
  const Joined joined(polygons, fills);
  std::size_t cell_corners = 0;
  for (const auto& cell : polygons) cell_corners += cell.size();
  std::size_t outline_corners = 0;
  for (std::size_t f = 0; f < 2; ++f) {
    const std::vector<std::vector<plenvas::Float3>> outlines = joined.outlines(f);
    for (const auto& outline : outlines) outline_corners += outline.size();
    // Samples begin left of the cells and run past their right edge at x = 384, so points outside
    // are checked too. With these offsets and steps neither coordinate is ever a multiple of 16,
    // which keeps the samples off the grid lines, where inside and outside are ambiguous.
    for (double y = 0.37; y < 16.0 * 16; y += 2.9) {
      for (double x = -3.21; x < 16.0 * 25; x += 3.3) {
        int cells = 0;
        for (std::size_t k = 0; k < polygons.size(); ++k) {
          if (fills[k] != f) continue;
          const int w = winding(polygons[k], x, y);
          // A cell wound the other way counts as positive here, as the joiner has to turn cells
          // into one direction; otherwise overlapping cells of opposite direction would cancel out
          // and open a gap.
          cells += area2(polygons[k]) < 0.0 ? -w : w;
        }
        int around = 0;
        for (const auto& outline : outlines) around += winding(outline, x, y);
        ASSERT_EQ(around, cells) << "fill " << f << " at " << x << ", " << y;
      }
    }
  }
  // The joined outlines need fewer than two thirds of the cells' corners; without this bound a
  // joiner that passed each cell through unchanged would succeed.
  EXPECT_LT(3 * outline_corners, 2 * cell_corners);
}

// The surfaces fill each batch's dark layer and then its base layer, batch by batch, with the
// cells of each joined: a third fewer vertices than filling the cells one by one.
TEST(Surfaces, FillTheJoinedCellsOfEachBatchAndLayerInOrder) {
  using rallox_logic::GroundType;
  const std::vector<GroundType> grounds = {GroundType::Road, GroundType::OffRoad, GroundType::Ice,
                                           GroundType::Mud,  GroundType::Lava,    static_cast<GroundType>(9)};
  std::vector<rallox_logic::MeshChunk> chunks(2);
  for (std::size_t k = 0; k < 60 * 40; ++k) {
    const float x = 16.0f * static_cast<float>(k % 60) - 300.0f;
    const float y = 16.0f * static_cast<float>(k / 60) - 320.0f;
    rallox_logic::MeshPolygon cell;
    cell.points = square(x, y);
    // Every thirteenth cell has shade 2 and is not drawn; the others alternate between shades 0
    // and 1 in tiles of two by two cells.
    cell.shade = static_cast<std::uint8_t>(k % 13 == 0 ? 2 : ((k % 60) / 2 + (k / 60) / 2) % 2);
    // The ground changes every 120 cells, that is every two rows of 60, so each band is one tile
    // high.
    cell.ground = grounds[(k / 120) % grounds.size()];
    // Alternate rows go to different chunks, which splits a tile's cells between the two: a batch
    // has to gather its cells from both.
    chunks[(k / 60) % 2].polygons.push_back(cell);
  }
  const std::vector<const rallox_logic::MeshChunk*> in_view{&chunks[0], &chunks[1]};
  const ScreenProjection projection =
      Sight::of(Camera::chase({0, 0, 1280, 720}, 12.0f, {0, 0}, {100, 40}, 0.3f)).projection;
  RecordingCanvas drawn = recorded::recording_canvas();
  draw_surfaces(drawn, in_view, projection);

  RecordingCanvas cells = recorded::recording_canvas();
  std::vector<recorded::Drawn> expected;
  // The order of the fills. OffRoad and Road share a batch and are filled together in the colours
  // of Road.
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
      const Rgb rgb = shade == 0 ? colors.dark : colors.base;
      // A batch without cells of this shade is not expected to record a fill, so empty layers must
      // leave no trace in the drawing.
      if (!path.verbs().empty()) expected.push_back({'F', rgb[0], rgb[1], rgb[2], 255});
      fill(cells, path, rgba(rgb), projection);
    }
  }
  EXPECT_EQ(recorded::drawn(drawn), expected);
  // Filling cell by cell must record the same sequence, which shows that the two canvases differ
  // in their vertices and not in what they paint, and makes the comparison of vertex counts below
  // a fair one.
  EXPECT_EQ(recorded::drawn(cells), expected);
  EXPECT_GT(drawn.verts().size(), 0u);
  EXPECT_LT(3 * drawn.verts().size(), 2 * cells.verts().size());
}

TEST(ChunksInView, BoundsOverlapTheViewSquareEdgesIncluded) {
  rallox_logic::Track track = course_of(100, 100);
  const float nan = std::nanf("");
  // Bounds read as least x, least y, greatest x, greatest y. The fourth starts at y = 612, exactly
  // on the edge of the view, and counts; the fifth starts at 613 and does not. A NaN bound never
  // counts.
  const std::vector<rallox_logic::Bounds> bounds = {
      {0, 0, 512, 512},     {512, 0, 1024, 512},  {900, 900, 1000, 1000},
      {100, 612, 200, 700}, {101, 613, 200, 700}, {nan, 0, 100, 100},
  };
  for (const rallox_logic::Bounds& b : bounds) track.meshes.push_back({{}, {}, b});
  // The view square runs from (0, 0) to (612, 612).
  const std::vector<const rallox_logic::MeshChunk*> chunks = chunks_in_view(track, {306, 306}, 306);
  ASSERT_EQ(chunks.size(), 3u);
  // The result points into track.meshes and keeps its order, so the meshes must not be added to or
  // moved while it is in use.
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
  // The number of columns is the line's length divided by 8, rounded down: 7.9 gives 0, 20 gives 2
  // and 50 gives 6. A line of no length gives no cells rather than a division by zero.
  const std::vector<Case> cases = {
      {{0, 0}, {7.9f, 0}, 0},
      {{0, 0}, {0, 0}, 0},
      {{10, 10}, {10, 30}, 2},
      {{0, 0}, {30, 40}, 6},
  };
  for (const Case& c : cases) {
    const FinishLineCells cells = finish_line_cells(c.a, c.b);
    EXPECT_EQ(cells.columns, c.columns);
    // One square a cell, 2·columns cells, half of them white.
    EXPECT_EQ(contours(cells.white), c.columns);
    EXPECT_EQ(contours(cells.dark), c.columns);
  }
  // From (10, 10) down to (10, 30): u = (0, 1), the cells lie on the side w = (−1, 0).
  const FinishLineCells cells = finish_line_cells({10, 10}, {10, 30});
  const std::vector<plenvas::Float3> first_white = {{10, 10, 0}, {10, 18, 0}, {2, 18, 0}, {2, 10, 0}};
  // Each cell takes four coordinates, so the first four are the first white cell and the next four
  // the second.
  EXPECT_TRUE(std::ranges::equal(cells.white.coords().first(4), first_white));
  // The second white cell is the far one of the second column.
  const std::vector<plenvas::Float3> second_white = {{2, 18, 0}, {2, 26, 0}, {-6, 26, 0}, {-6, 18, 0}};
  EXPECT_TRUE(std::ranges::equal(cells.white.coords().subspan(4, 4), second_white));
}

TEST(BoostPads, PulseBetweenPointFourAndOne) {
  // The values checked here fit 0.7 + 0.3 · sin(3t): 0.7 at the start, 1 at π / 6 and 0.4 at π /
  // 2.
  EXPECT_EQ(boost_pulse(0.0f), 0.7f);
  EXPECT_EQ(pulsed_alpha(50, boost_pulse(0.0f)), 35);
  EXPECT_EQ(pulsed_alpha(160, boost_pulse(0.0f)), 112);
  EXPECT_EQ(pulsed_alpha(120, boost_pulse(0.0f)), 84);
  const float pi = 3.14159265f;
  EXPECT_FLOAT_EQ(boost_pulse(pi / 6.0f), 1.0f);
  EXPECT_FLOAT_EQ(boost_pulse(pi / 2.0f), 0.4f);
  EXPECT_EQ(pulsed_alpha(160, 1.0f), 160);
  // The scaled alpha is clamped to a byte: 500 becomes 255, and a negative pulse gives 0.
  EXPECT_EQ(pulsed_alpha(500, 1.0f), 255);
  EXPECT_EQ(pulsed_alpha(50, -1.0f), 0);
}

TEST(TireMarks, SixteenAlphaBuckets) {
  struct Case {
    float alpha;
    std::size_t bucket;
    int drawn_alpha;
  };
  // The bucket is alpha · 16 rounded down and kept within 0 to 15, so 0.0624 falls into 0, 0.0625
  // into 1, and 1.0 into 15 instead of 16. A bucket is drawn with the alpha at its middle: for 8
  // that is 8.5 / 16 · 255 = 135.47, truncated to 135. NaN goes to bucket 0 and infinity to 15, so
  // no input leads outside the sixteen.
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
