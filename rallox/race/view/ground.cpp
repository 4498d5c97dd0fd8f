#include "race/view/ground.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "basis/saturate.hpp"

#include "look/canvas.hpp"
#include "race/view/draw.hpp"

namespace rallox::game::rendering {

using rallox_logic::GroundType;
using rallox_logic::MeshChunk;
using rallox_logic::Track;

namespace {

// Indexed by GroundType.
constexpr std::array<SurfaceColors, 8> surface_table{{
    {{34, 139, 34}, {31, 129, 31}},      // off-road
    {{90, 90, 90}, {83, 83, 83}},        // road
    {{160, 210, 230}, {148, 195, 213}},  // ice
    {{110, 75, 35}, {102, 69, 32}},      // mud
    {{100, 80, 120}, {93, 74, 111}},     // slippery
    {{230, 200, 60}, {213, 186, 55}},    // speed floor
    {{180, 60, 20}, {167, 55, 18}},      // lava
    {{50, 120, 200}, {46, 111, 186}},    // water
}};

// Off-road and road polygons share the road batch; every other ground has its own.
constexpr std::size_t surface_batches = 7;

std::size_t surface_batch(GroundType ground) {
  const auto g = static_cast<std::size_t>(ground);
  return g <= 1 ? 0 : g - 1;
}

constexpr std::size_t not_drawn = 0xFFFFFFFFu;

// The surface fill of the polygon, 2 · batch + layer, or `not_drawn` for a shade beyond the two
// layers or a ground without a batch: the grass shows through those.
std::size_t surface_fill(const rallox_logic::MeshPolygon& polygon) {
  const std::size_t batch = surface_batch(polygon.ground);
  return polygon.shade <= 1 && batch < surface_batches ? 2 * batch + polygon.shade : not_drawn;
}

float tile_edge(std::size_t index) { return static_cast<float>(index) * tile_size; }

void add_rectangle(plenvas::Path3& path, float x0, float y0, float x1, float y1) {
  add_quad(path, {{{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}}});
}

}  // namespace

TileRange tile_range(const Track& track, planar2::Vector target, float radius) {
  // Negative starts become 0 in the conversion; a NaN becomes 0 too.
  const auto first = [](float edge) { return basis::saturating_cast<std::size_t>(std::floor(edge / tile_size)); };
  const auto last = [](float edge, std::size_t count) {
    return std::min(basis::saturating_cast<std::size_t>(std::ceil(edge / tile_size)), count);
  };
  return {first(target.x - radius), last(target.x + radius, track.width_tiles), first(target.y - radius),
          last(target.y + radius, track.height_tiles)};
}

plenvas::Path3 ground_quad(const TileRange& tiles) {
  const float width = tiles.c1 > tiles.c0 ? tile_edge(tiles.c1 - tiles.c0) : 0.0f;
  const float height = tiles.r1 > tiles.r0 ? tile_edge(tiles.r1 - tiles.r0) : 0.0f;
  const float x = tile_edge(tiles.c0);
  const float y = tile_edge(tiles.r0);
  plenvas::Path3 path;
  add_rectangle(path, x, y, x + width, y + height);
  return path;
}

plenvas::Path3 grass_tiles(const TileRange& tiles, unsigned parity) {
  plenvas::Path3 path;
  for (std::size_t r = tiles.r0; r < tiles.r1; ++r) {
    for (std::size_t c = tiles.c0; c < tiles.c1; ++c) {
      if ((r + c) % 2 != parity) continue;
      add_rectangle(path, tile_edge(c), tile_edge(r), tile_edge(c) + tile_size, tile_edge(r) + tile_size);
    }
  }
  return path;
}

ScreenGrid::ScreenGrid(const TileRange& tiles, const ScreenProjection& projection) : c0_(tiles.c0), r0_(tiles.r0) {
  if (tiles.c1 <= tiles.c0 || tiles.r1 <= tiles.r0) return;
  columns_ = tiles.c1 - tiles.c0 + 1;
  corners_.resize(columns_ * (tiles.r1 - tiles.r0 + 1));
  std::vector<plenvas::Float3> row(columns_);
  for (std::size_t r = tiles.r0; r <= tiles.r1; ++r) {
    for (std::size_t c = tiles.c0; c <= tiles.c1; ++c) row[c - tiles.c0] = {tile_edge(c), tile_edge(r), 0.0f};
    projection.project(row, std::span(corners_).subspan((r - tiles.r0) * columns_, columns_));
  }
}

plenvas::Path2 ground_on_screen(const TileRange& tiles, const ScreenGrid& grid) {
  plenvas::Path2 path;
  if (tiles.c1 <= tiles.c0 || tiles.r1 <= tiles.r0) return path;
  const std::size_t columns = tiles.c1 - tiles.c0;
  const plenvas::Float2* top = grid.row(tiles.r0);
  const plenvas::Float2* bottom = grid.row(tiles.r1);
  // The quad's corners in its own order, then the grid's edge the same way round.
  path.move_to(top[0]);
  path.line_to(top[columns]);
  path.line_to(bottom[columns]);
  path.line_to(bottom[0]);
  path.close();
  path.move_to(top[0]);
  for (std::size_t c = 1; c <= columns; ++c) path.line_to(top[c]);
  for (std::size_t r = tiles.r0 + 1; r <= tiles.r1; ++r) path.line_to(grid.row(r)[columns]);
  for (std::size_t c = columns; c-- > 0;) path.line_to(bottom[c]);
  for (std::size_t r = tiles.r1; r-- > tiles.r0 + 1;) path.line_to(grid.row(r)[0]);
  path.close();
  return path;
}

plenvas::Path2 grass_on_screen(const TileRange& tiles, unsigned parity, const ScreenGrid& grid,
                               const ScreenProjection& projection, std::span<const std::uint8_t> hidden) {
  const std::size_t columns = tiles.c1 > tiles.c0 ? tiles.c1 - tiles.c0 : 0;
  const bool hides = !hidden.empty() && tiles.r1 > tiles.r0 && hidden.size() >= columns * (tiles.r1 - tiles.r0);
  // Kept from call to call: a view's grass has hundreds of squares of each colour.
  thread_local ScreenFill fill{projection};
  fill.restart(projection);
  for (std::size_t r = tiles.r0; r < tiles.r1; ++r) {
    // The squares of one colour are every other one along a row, from the first with the parity.
    const plenvas::Float2* top = grid.row(r);
    const plenvas::Float2* bottom = grid.row(r + 1);
    for (std::size_t c = (r + tiles.c0) % 2 == parity ? tiles.c0 : tiles.c0 + 1; c < tiles.c1; c += 2) {
      const std::size_t k = c - tiles.c0;
      if (hides && hidden[(r - tiles.r0) * columns + k] != 0) continue;
      const std::array<plenvas::Float2, 4> square{top[k], top[k + 1], bottom[k + 1], bottom[k]};
      fill.add_polygon(square);
    }
  }
  return fill.path();
}

std::vector<std::uint8_t> tiles_under_surfaces(const TileRange& tiles, std::span<const MeshChunk* const> chunks) {
  constexpr float cell = 16.0f;
  if (tiles.c1 <= tiles.c0 || tiles.r1 <= tiles.r0) return {};
  const std::size_t columns = tiles.c1 - tiles.c0;
  // The four cells of each tile, one bit each.
  std::vector<std::uint8_t> cells(columns * (tiles.r1 - tiles.r0), 0);
  const float min_x = tile_edge(tiles.c0);
  const float min_y = tile_edge(tiles.r0);
  for (const MeshChunk* chunk : chunks) {
    for (const rallox_logic::MeshPolygon& polygon : chunk->polygons) {
      if (surface_fill(polygon) == not_drawn || polygon.points.size() != 4) continue;
      const std::span<const planar2::Vector> p = polygon.points;
      const float x = p[0].x;
      const float y = p[0].y;
      // A whole cell as the mesh traces it: its corners clockwise from the top left.
      if (!(p[1].x == x + cell && p[1].y == y && p[2].x == x + cell && p[2].y == y + cell && p[3].x == x &&
            p[3].y == y + cell)) {
        continue;
      }
      if (!(x >= min_x && y >= min_y && x < min_x + 2.0f * cell * static_cast<float>(columns) &&
            y < min_y + 2.0f * cell * static_cast<float>(tiles.r1 - tiles.r0))) {
        continue;
      }
      const auto column = static_cast<std::size_t>((x - min_x) / cell);
      const auto row = static_cast<std::size_t>((y - min_y) / cell);
      // On the cell grid: the tile edges lie on it, so a cell off it is not one of a tile's four.
      if (min_x + static_cast<float>(column) * cell != x || min_y + static_cast<float>(row) * cell != y) continue;
      if (column / 2 >= columns || row / 2 >= tiles.r1 - tiles.r0) continue;
      cells[(row / 2) * columns + column / 2] |= static_cast<std::uint8_t>(1u << ((row % 2) * 2 + column % 2));
    }
  }
  for (std::uint8_t& tile : cells) tile = tile == 0xF ? 1 : 0;
  return cells;
}

const SurfaceColors& surface_colors(GroundType ground) {
  const auto index = static_cast<std::size_t>(ground);
  return surface_table[index < surface_table.size() ? index : 1];
}

namespace {

float signed_area(std::span<const std::uint32_t> corners, std::span<const plenvas::Float3> points) {
  float area = 0.0f;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const plenvas::Float3& a = points[corners[i]];
    const plenvas::Float3& b = points[corners[i + 1 == corners.size() ? 0 : i + 1]];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return area;
}

// How far the way from `a` through `b` to `c` turns towards the inside of an outline (its left
// for the orientation the polygons were turned to), in radians from −π to π.
float turn(const plenvas::Float3& a, const plenvas::Float3& b, const plenvas::Float3& c) {
  const float dx0 = b[0] - a[0];
  const float dy0 = b[1] - a[1];
  const float dx1 = c[0] - b[0];
  const float dy1 = c[1] - b[1];
  return std::atan2(dx0 * dy1 - dy0 * dx1, dx0 * dx1 + dy0 * dy1);
}

}  // namespace

void OutlineJoiner::restart() {
  edges_.clear();
  first_out_.clear();
}

void OutlineJoiner::add_polygon(std::size_t fill, std::span<const std::uint32_t> corners,
                                std::span<const plenvas::Float3> points) {
  const std::size_t n = corners.size();
  if (n < 2) return;
  const bool reversed = signed_area(corners, points) < 0.0f;
  const auto fill_index = static_cast<std::uint32_t>(fill);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const std::uint32_t a = reversed ? corners[j] : corners[i];
    const std::uint32_t b = reversed ? corners[i] : corners[j];
    if (a != b) add_edge(a, b, fill_index);
  }
}

void OutlineJoiner::add_edge(std::uint32_t from, std::uint32_t to, std::uint32_t fill) {
  if (std::max(from, to) >= first_out_.size()) first_out_.resize(std::max(from, to) + 1, none);
  // A point has a handful of edges at most: the way back, when a neighbour ran it, is among them.
  for (std::uint32_t e = first_out_[to]; e != none; e = edges_[e].next_out) {
    Edge& back = edges_[e];
    if (back.to == from && back.fill == fill && back.left) {
      back.left = false;
      return;
    }
  }
  edges_.push_back({from, to, fill, first_out_[from], true});
  first_out_[from] = static_cast<std::uint32_t>(edges_.size() - 1);
}

void OutlineJoiner::join(std::span<const plenvas::Float3> points) {
  corners_.clear();
  outlines_.clear();
  for (std::size_t start = 0; start < edges_.size(); ++start) {
    if (!edges_[start].left) continue;
    const std::uint32_t fill = edges_[start].fill;
    const std::uint32_t origin = edges_[start].from;
    const std::size_t begin = corners_.size();
    std::size_t e = start;
    while (true) {
      edges_[e].left = false;
      corners_.push_back(edges_[e].from);
      const std::uint32_t at = edges_[e].to;
      if (at == origin) break;
      // The way on: the only edge of the fill left that leaves this point or, where pieces touch,
      // the one that turns furthest into the piece arrived in.
      std::uint32_t next = none;
      std::optional<float> best;
      for (std::uint32_t k = first_out_[at]; k != none; k = edges_[k].next_out) {
        if (!edges_[k].left || edges_[k].fill != fill) continue;
        if (next == none) {
          next = k;
          continue;
        }
        const plenvas::Float3& from = points[edges_[e].from];
        if (!best) best = turn(from, points[at], points[edges_[next].to]);
        const float t = turn(from, points[at], points[edges_[k].to]);
        if (t > *best) {
          best = t;
          next = k;
        }
      }
      if (next == none) break;
      e = next;
    }
    outlines_.push_back({fill, begin, corners_.size()});
  }
}

std::vector<const MeshChunk*> chunks_in_view(const Track& track, planar2::Vector target, float radius) {
  const float min_x = target.x - radius;
  const float max_x = target.x + radius;
  const float min_y = target.y - radius;
  const float max_y = target.y + radius;
  std::vector<const MeshChunk*> chunks;
  for (const MeshChunk& chunk : track.meshes) {
    const rallox_logic::Bounds& b = chunk.bounds;
    if (b.min_x <= max_x && b.max_x >= min_x && b.min_y <= max_y && b.max_y >= min_y) chunks.push_back(&chunk);
  }
  return chunks;
}

FinishLineCells finish_line_cells(planar2::Vector a, planar2::Vector b) {
  FinishLineCells cells;
  const float length = planar2::length(b - a);
  cells.columns = basis::saturating_cast<std::size_t>(length / 8.0f);
  if (cells.columns == 0) return cells;
  const planar2::Vector u = (b - a) / length;
  const planar2::Vector w{-u.y, u.x};
  for (std::size_t i = 0; i < cells.columns; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      const planar2::Vector k = a + u * (8.0f * static_cast<float>(i)) + w * (8.0f * static_cast<float>(j));
      plenvas::Path3& path = (i + j) % 2 == 0 ? cells.white : cells.dark;
      // One square instead of the cell's two triangles: the same cell without the smoothed seam
      // along the diagonal between them.
      const planar2::Vector along = k + u * 8.0f;
      const planar2::Vector across = k + w * 8.0f;
      const planar2::Vector far = along + w * 8.0f;
      add_quad(path, {{{k.x, k.y, 0.0f}, {along.x, along.y, 0.0f}, {far.x, far.y, 0.0f}, {across.x, across.y, 0.0f}}});
    }
  }
  return cells;
}

float boost_pulse(float time) { return std::clamp(0.7f + 0.3f * std::sin(3.0f * time), 0.4f, 1.0f); }

int pulsed_alpha(float k, float pulse) { return channel(k * pulse); }

std::size_t tire_mark_bucket(float alpha) {
  return std::min(basis::saturating_cast<std::size_t>(16.0f * alpha), tire_mark_buckets - 1);
}

int tire_bucket_alpha(std::size_t bucket) { return channel((static_cast<float>(bucket) + 0.5f) * 0.0625f * 255.0f); }

template <class R>
void draw_ground(plenvas::Canvas<R>& canvas, const Track& track, const TileRange& tiles,
                 std::span<const MeshChunk* const> chunks, const ScreenProjection& projection) {
  const plenvas::Color grass_a = rgba(track.ground_colors[0]);
  const plenvas::Color grass_b = rgba(track.ground_colors[1]);
  const ScreenGrid grid{tiles, projection};
  plenvas::Path2 ground = ground_on_screen(tiles, grid);
  if (ground.verbs().empty()) {
    fill(canvas, ground_quad(tiles), grass_b, projection);
    return;
  }
  fill_screen(canvas, std::move(ground), grass_b);
  // The squares of colour B lie on ground that already has their colour: drawn, they would change
  // only the seams along their edges. So would those of colour A where A is B.
  if (grass_a == grass_b) return;
  fill_screen(canvas, grass_on_screen(tiles, 0, grid, projection, tiles_under_surfaces(tiles, chunks)), grass_a);
}

namespace {

// The screen outlines of the meshes in view, by batch and layer: the cells of each joined into
// the outlines of what they cover. Kept from view to view: a view has thousands of mesh polygons,
// and their storage is reused instead of grown anew.
struct SurfaceFills {
  std::vector<ScreenFill> fills;  // [2 * batch + layer]
  GroundPoints ground;
  std::vector<std::uint32_t> corners;  // the polygon's points as indices into `ground`
  OutlineJoiner outlines;
  std::vector<plenvas::Float2> on_screen;  // of `ground`

  void gather(std::span<const MeshChunk* const> chunks, const ScreenProjection& projection) {
    if (fills.empty()) fills.assign(2 * surface_batches, ScreenFill{projection});
    for (ScreenFill& fill : fills) fill.restart(projection);
    ground.clear();
    outlines.restart();
    for (const MeshChunk* chunk : chunks) {
      for (const rallox_logic::MeshPolygon& polygon : chunk->polygons) {
        const std::size_t into = surface_fill(polygon);
        if (into == not_drawn) continue;
        corners.clear();
        for (const planar2::Vector& point : polygon.points) corners.push_back(ground.index_of(point));
        outlines.add_polygon(into, corners, ground.points());
      }
    }
    outlines.join(ground.points());
    on_screen.resize(ground.points().size());
    projection.project(ground.points(), on_screen);
    for (std::size_t k = 0; k < outlines.outlines(); ++k) {
      const std::span<const std::uint32_t> outline = outlines.outline(k);
      fills[outlines.fill_of(k)].add_polygon_of(outline.size(), [&](std::size_t i) { return on_screen[outline[i]]; });
    }
  }
};

SurfaceFills& surface_fills() {
  thread_local SurfaceFills fills;
  return fills;
}

}  // namespace

template <class R>
void draw_surfaces(plenvas::Canvas<R>& canvas, std::span<const MeshChunk* const> chunks,
                   const ScreenProjection& projection) {
  SurfaceFills& surfaces = surface_fills();
  surfaces.gather(chunks, projection);
  for (std::size_t batch = 0; batch < surface_batches; ++batch) {
    const SurfaceColors& colors = surface_colors(static_cast<GroundType>(batch + 1));
    fill_screen(canvas, surfaces.fills[2 * batch].path(), rgba(colors.dark));
    fill_screen(canvas, surfaces.fills[2 * batch + 1].path(), rgba(colors.base));
  }
}

template <class R>
void draw_finish_line(plenvas::Canvas<R>& canvas, const rallox_logic::FinishLine& line,
                      const ScreenProjection& projection) {
  const FinishLineCells cells = finish_line_cells(line.a, line.b);
  fill(canvas, cells.white, rgba(255, 255, 255), projection);
  fill(canvas, cells.dark, rgba(20, 20, 20), projection);
}

template <class R>
void draw_boost_pads(plenvas::Canvas<R>& canvas, std::span<const rallox_logic::Boost> boosts, const Sight& sight,
                     float time) {
  plenvas::Path3 rings;
  plenvas::Path3 discs;
  plenvas::Path3 cores;
  for (const rallox_logic::Boost& boost : boosts) {
    if (!sight.reaches(boost.position)) continue;
    const plenvas::Float3 centre{boost.position.x, boost.position.y, 0.0f};
    add_flat_circle(rings, centre, boost.radius + 6.0f);
    add_flat_circle(discs, centre, boost.radius);
    add_flat_circle(cores, centre, 0.6f * boost.radius);
  }
  const float pulse = boost_pulse(time);
  fill(canvas, rings, rgba(255, 200, 0, pulsed_alpha(50.0f, pulse)), sight.projection);
  fill(canvas, discs, rgba(255, 220, 0, pulsed_alpha(160.0f, pulse)), sight.projection);
  fill(canvas, cores, rgba(255, 255, 150, pulsed_alpha(120.0f, pulse)), sight.projection);
}

template <class R>
void draw_tire_marks(plenvas::Canvas<R>& canvas, std::span<const TireMark> marks, const Sight& sight) {
  std::array<plenvas::Path3, tire_mark_buckets> buckets;
  const float reach = sight.radius * sight.radius;
  for (const TireMark& mark : marks) {
    const float dx = mark.x - sight.target.x;
    const float dy = mark.y - sight.target.y;
    if (!(dx * dx + dy * dy < reach)) continue;
    add_rectangle(buckets[tire_mark_bucket(mark.alpha)], mark.x - 0.8f, mark.y - 0.8f, mark.x + 0.8f, mark.y + 0.8f);
  }
  for (std::size_t k = 0; k < tire_mark_buckets; ++k) {
    fill(canvas, buckets[k], rgba(20, 20, 20, tire_bucket_alpha(k)), sight.projection);
  }
}

#define RALLOX_GROUND_STAGES(Canvas)                                                                    \
  template void draw_ground(Canvas&, const Track&, const TileRange&, std::span<const MeshChunk* const>, \
                            const ScreenProjection&);                                                   \
  template void draw_surfaces(Canvas&, std::span<const MeshChunk* const>, const ScreenProjection&);     \
  template void draw_finish_line(Canvas&, const rallox_logic::FinishLine&, const ScreenProjection&);    \
  template void draw_boost_pads(Canvas&, std::span<const rallox_logic::Boost>, const Sight&, float);    \
  template void draw_tire_marks(Canvas&, std::span<const TireMark>, const Sight&);
RALLOX_GROUND_STAGES(GameCanvas)
RALLOX_GROUND_STAGES(RecordingCanvas)
RALLOX_GROUND_STAGES(plenvas::CanvasPart)
#undef RALLOX_GROUND_STAGES

}  // namespace rallox::game::rendering
