#include "race/view/ground.hpp"

#include <algorithm>
#include <cmath>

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

float tile_edge(std::size_t index) { return static_cast<float>(index) * tile_size; }

void add_rectangle(plenvas::Path3& path, float x0, float y0, float x1, float y1) {
  add_quad(path, {{{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}}});
}

// With one append, as `add_quad` adds a quad.
void add_triangle(plenvas::Path3& path, planar2::Vector a, planar2::Vector b, planar2::Vector c) {
  constexpr std::array verbs{plenvas::PackedVerb::MoveTo, plenvas::PackedVerb::LineTo, plenvas::PackedVerb::LineTo,
                             plenvas::PackedVerb::Close};
  const std::array<plenvas::Float3, 3> points{{{a.x, a.y, 0.0f}, {b.x, b.y, 0.0f}, {c.x, c.y, 0.0f}}};
  path.append(verbs, points);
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

plenvas::Path2 grass_on_screen(const TileRange& tiles, unsigned parity, const ScreenGrid& grid,
                               const ScreenProjection& projection) {
  // Kept from call to call: a view's grass has hundreds of squares of each colour.
  thread_local ScreenFill fill{projection};
  fill.restart(projection);
  for (std::size_t r = tiles.r0; r < tiles.r1; ++r) {
    // The squares of one colour are every other one along a row, from the first with the parity.
    const plenvas::Float2* top = grid.row(r);
    const plenvas::Float2* bottom = grid.row(r + 1);
    for (std::size_t c = (r + tiles.c0) % 2 == parity ? tiles.c0 : tiles.c0 + 1; c < tiles.c1; c += 2) {
      const std::size_t k = c - tiles.c0;
      const std::array<plenvas::Float2, 4> square{top[k], top[k + 1], bottom[k + 1], bottom[k]};
      fill.add_polygon(square);
    }
  }
  return fill.path();
}

const SurfaceColors& surface_colors(GroundType ground) {
  const auto index = static_cast<std::size_t>(ground);
  return surface_table[index < surface_table.size() ? index : 1];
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
      add_triangle(path, k, k + u * 8.0f, k + u * 8.0f + w * 8.0f);
      add_triangle(path, k, k + u * 8.0f + w * 8.0f, k + w * 8.0f);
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
                 const ScreenProjection& projection) {
  const plenvas::Color grass_a = rgba(track.ground_colors[0]);
  const plenvas::Color grass_b = rgba(track.ground_colors[1]);
  fill(canvas, ground_quad(tiles), grass_b, projection);
  const ScreenGrid grid{tiles, projection};
  fill_screen(canvas, grass_on_screen(tiles, 0, grid, projection), grass_a);
  fill_screen(canvas, grass_on_screen(tiles, 1, grid, projection), grass_b);
}

namespace {

// The screen polygons of the meshes in view, by batch and layer. Kept from view to view: a view has
// thousands of mesh polygons, and their storage is reused instead of grown anew.
struct SurfaceFills {
  std::vector<ScreenFill> fills;  // [2 * batch + layer]
  GroundPoints ground;
  std::vector<std::uint32_t> corners;      // each polygon's points as indices into `ground`
  std::vector<plenvas::Float2> on_screen;  // of `ground`

  template <class F>
  static void for_each_drawn(std::span<const MeshChunk* const> chunks, F&& f) {
    for (const MeshChunk* chunk : chunks) {
      for (const rallox_logic::MeshPolygon& polygon : chunk->polygons) {
        const std::size_t batch = surface_batch(polygon.ground);
        if (polygon.shade <= 1 && batch < surface_batches) f(polygon, 2 * batch + polygon.shade);
      }
    }
  }

  void gather(std::span<const MeshChunk* const> chunks, const ScreenProjection& projection) {
    if (fills.empty()) fills.assign(2 * surface_batches, ScreenFill{projection});
    for (ScreenFill& fill : fills) fill.restart(projection);
    ground.clear();
    corners.clear();
    for_each_drawn(chunks, [&](const rallox_logic::MeshPolygon& p, std::size_t) {
      for (const planar2::Vector& point : p.points) corners.push_back(ground.index_of(point));
    });
    on_screen.resize(ground.points().size());
    projection.project(ground.points(), on_screen);
    std::size_t next = 0;
    for_each_drawn(chunks, [&](const rallox_logic::MeshPolygon& p, std::size_t fill) {
      const std::uint32_t* corner = corners.data() + next;
      fills[fill].add_polygon_of(p.points.size(), [&](std::size_t i) { return on_screen[corner[i]]; });
      next += p.points.size();
    });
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

#define RALLOX_GROUND_STAGES(Canvas)                                                                 \
  template void draw_ground(Canvas&, const Track&, const TileRange&, const ScreenProjection&);       \
  template void draw_surfaces(Canvas&, std::span<const MeshChunk* const>, const ScreenProjection&);  \
  template void draw_finish_line(Canvas&, const rallox_logic::FinishLine&, const ScreenProjection&); \
  template void draw_boost_pads(Canvas&, std::span<const rallox_logic::Boost>, const Sight&, float); \
  template void draw_tire_marks(Canvas&, std::span<const TireMark>, const Sight&);
RALLOX_GROUND_STAGES(GameCanvas)
RALLOX_GROUND_STAGES(RecordingCanvas)
#undef RALLOX_GROUND_STAGES

}  // namespace rallox::game::rendering
