#pragma once

// The ground stages of the race view: the ground quad under the checkered grass, the course's
// surface meshes, the finish line, the boost pads and the tire marks. Everything outside the
// view radius is skipped before any path is built, and shapes of one colour share one path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/path/path.hpp"
#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/track.hpp"

#include "look/colors.hpp"
#include "race/tire_mark.hpp"
#include "race/view/camera.hpp"

namespace rallox::game::rendering {

inline constexpr float tile_size = 32.0f;

// Columns c0..c1 and rows r0..r1 (ends excluded) of the 32-pixel tiles around the viewed car,
// cut to the course's size.
struct TileRange {
  std::size_t c0 = 0;
  std::size_t c1 = 0;
  std::size_t r0 = 0;
  std::size_t r1 = 0;

  friend bool operator==(const TileRange&, const TileRange&) = default;
};

TileRange tile_range(const rallox_logic::Track& track, planar2::Vector target, float radius);

// The square under the whole tile range, at z 0; zero wide or high for an empty range.
plenvas::Path3 ground_quad(const TileRange& tiles);

// The squares of one checker colour: those whose row plus column has the parity's remainder.
plenvas::Path3 grass_tiles(const TileRange& tiles, unsigned parity);

// The corners of a tile range's grid on screen, each projected once for the four tiles that
// share it.
class ScreenGrid {
 public:
  ScreenGrid(const TileRange& tiles, const ScreenProjection& projection);

  // The corners of row r (r0 ≤ r ≤ r1), from column c0 on: `row(r)[c - c0]` is the corner at the
  // top left of tile (c, r), for c0 ≤ c ≤ c1.
  const plenvas::Float2* row(std::size_t r) const { return corners_.data() + (r - r0_) * columns_; }

 private:
  std::size_t c0_ = 0;
  std::size_t r0_ = 0;
  std::size_t columns_ = 0;
  std::vector<plenvas::Float2> corners_;
};

// The screen path the ground is filled with: the ground quad's four corners and, as a second
// contour wound the same way, the outline of the whole tile grid through every corner on its
// edge. Through the lens the quad's straight screen edges leave out parts of the grid near its
// edges, which squares of the ground's colour then covered; with the grid's outline the ground
// already covers every square, so only the squares of the other colour need drawing. Empty for an
// empty range.
plenvas::Path2 ground_on_screen(const TileRange& tiles, const ScreenGrid& grid);

// The screen path of `grass_tiles` for the same range and parity, from the projected grid,
// without the squares that lie wholly outside the view (as `project_visible` leaves them out) and
// those whose flag in `hidden` (row by row over the range, when given) is set.
plenvas::Path2 grass_on_screen(const TileRange& tiles, unsigned parity, const ScreenGrid& grid,
                               const ScreenProjection& projection, std::span<const std::uint8_t> hidden = {});

// By tile of the range, row by row: 1 where the surface meshes cover the whole tile with whole
// cells (16-pixel squares on their grid) of drawn surfaces. The surfaces are opaque and drawn
// after the grass, so a grass square there cannot show, and drawing it would change only the
// seams along the surface's outline.
std::vector<std::uint8_t> tiles_under_surfaces(const TileRange& tiles,
                                               std::span<const rallox_logic::MeshChunk* const> chunks);

struct SurfaceColors {
  Rgb base;  // fills layer 1 of the meshes
  Rgb dark;  // fills layer 0
};

const SurfaceColors& surface_colors(rallox_logic::GroundType ground);

// The outlines of the union of the polygons of each fill. Neighbouring cells of one colour run
// their shared edge once each way; such pairs cancel, and what is left is the outline of what the
// cells cover, with their holes. Every polygon is first turned to one orientation, so the winding
// of the outlines at any point is that of the cells, and a non-zero fill of them paints exactly
// what filling the cells paints, without the seams their smoothed shared edges leave. Where two
// pieces of a fill touch at a corner only, an outline turns back into its own piece, so each piece
// is an outline of its own and a fill's fan stays as small as the pieces.
class OutlineJoiner {
 public:
  // No polygons, keeping the storage grown so far.
  void restart();
  // The polygon of these corners (indices into `points`) into the fill.
  void add_polygon(std::size_t fill, std::span<const std::uint32_t> corners, std::span<const plenvas::Float3> points);
  // Joins the polygons added since the restart, the corners at `points`.
  void join(std::span<const plenvas::Float3> points);

  std::size_t outlines() const { return outlines_.size(); }
  std::size_t fill_of(std::size_t k) const { return outlines_[k].fill; }
  // The corners of the k-th outline, in order, as indices into the points.
  std::span<const std::uint32_t> outline(std::size_t k) const {
    return std::span(corners_).subspan(outlines_[k].begin, outlines_[k].end - outlines_[k].begin);
  }

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFFu;
  struct Edge {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t fill = 0;
    std::uint32_t next_out = none;  // the next edge leaving `from`
    bool left = true;               // neither cancelled nor yet walked
  };
  struct Outline {
    std::size_t fill = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  void add_edge(std::uint32_t from, std::uint32_t to, std::uint32_t fill);

  std::vector<Edge> edges_;
  std::vector<std::uint32_t> first_out_;  // by point: the last edge added that leaves it
  std::vector<std::uint32_t> corners_;
  std::vector<Outline> outlines_;
};

// The mesh chunks whose bounds overlap the view square around the car, edges included, in
// track order; a NaN bound leaves a chunk out.
std::vector<const rallox_logic::MeshChunk*> chunks_in_view(const rallox_logic::Track& track, planar2::Vector target,
                                                           float radius);

// The finish line's 8-pixel cells, two rows deep on one side of the line, as squares at z 0.
struct FinishLineCells {
  plenvas::Path3 white;
  plenvas::Path3 dark;
  std::size_t columns = 0;
};

FinishLineCells finish_line_cells(planar2::Vector a, planar2::Vector b);

// The boost pads' pulse at time t, between 0.4 and 1.
float boost_pulse(float time);

// The alpha, over 255, of a boost pad layer of base alpha k at the given pulse.
int pulsed_alpha(float k, float pulse);

inline constexpr std::size_t tire_mark_buckets = 16;

// The alpha bucket of a tire mark: 16 buckets over 0..1; negative and NaN go to the first.
std::size_t tire_mark_bucket(float alpha);

// The alpha, over 255, a bucket is drawn with: 16k + 7.
int tire_bucket_alpha(std::size_t bucket);

template <class R>
void draw_ground(plenvas::Canvas<R>& canvas, const rallox_logic::Track& track, const TileRange& tiles,
                 std::span<const rallox_logic::MeshChunk* const> chunks, const ScreenProjection& projection);

template <class R>
void draw_surfaces(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::MeshChunk* const> chunks,
                   const ScreenProjection& projection);

template <class R>
void draw_finish_line(plenvas::Canvas<R>& canvas, const rallox_logic::FinishLine& line,
                      const ScreenProjection& projection);

template <class R>
void draw_boost_pads(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::Boost> boosts, const Sight& sight,
                     float time);

template <class R>
void draw_tire_marks(plenvas::Canvas<R>& canvas, std::span<const TireMark> marks, const Sight& sight);

}  // namespace rallox::game::rendering
