#pragma once
// How the GPU back end turns many small draws into few: draws that set the same GPU state may
// share one draw call, as long as no pixel sees the draws in another order than they were
// recorded. A draw joins the end of a batch; it thereby moves ahead of the draws in later
// batches, which is allowed only when their vertex bounds do not touch its own (they cannot
// share a pixel, so neither blending nor the stencil can tell). It joins the first batch of its
// kind that it may reach.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/geometry.hpp"

namespace plenvas {

// The smallest rectangle holding every vertex; every pixel a draw of those vertices can cover
// lies inside. A vertex that is not finite gives bounds that reach everywhere; no vertices give
// bounds that touch nothing.
Bounds vertex_bounds(std::span<const Vertex> verts);
// The same bits as vertex_bounds, in fewer instructions.
Bounds quick_vertex_bounds(std::span<const Vertex> verts);
Bounds bounds_union(const Bounds& a, const Bounds& b);
// The union of the vertex bounds of the command's ranges, in the order its draws are planned
// (each drawable's fill and fringe, then the triangles); a range reaching past `verts` is never
// drawn and counts for nothing.
Bounds command_bounds(std::span<const Vertex> verts, const Command& cmd);

// Bounds filed with a number (a batch, a stencil layer) under each tile of a coarse grid that
// they reach, for the question: what is the largest number filed with bounds touching these?
class BoundsGrid {
 public:
  void reset(float width, float height);
  std::optional<std::size_t> largest_touching(const Bounds& bounds) const;
  void file(const Bounds& bounds, std::size_t number);

 private:
  struct Entry {
    Bounds bounds;
    std::size_t number = 0;
  };
  struct TileSpan {
    std::size_t x0, y0, x1, y1;
  };
  // The draws of one command share its bounds and follow each other: the answer for the bounds
  // asked or filed last is kept, and is brought up to date by filing them again, so that only
  // the first draw of a command walks the tiles.
  struct Latest {
    Bounds bounds;
    std::optional<std::size_t> largest;  // largest_touching(bounds) as the grid stands
    std::optional<std::size_t> filed;    // the largest number filed with these very bounds
  };
  static constexpr float tile_size = 128.0f;
  TileSpan tiles_of(const Bounds& bounds) const;
  std::optional<std::size_t> walk_for_largest(const Bounds& bounds) const;
  void file_in_tiles(const Bounds& bounds, std::size_t number);

  std::size_t columns_ = 1;
  std::size_t rows_ = 1;
  std::vector<std::vector<Entry>> tiles_;  // each sorted by number
  mutable std::optional<Latest> latest_;
};

// Places the draws of one render target into batches, in the order the batches are drawn.
class DrawBatcher {
 public:
  // Starts a target of the given size. Without merging, every draw gets a batch of its own in
  // recorded order.
  void reset(float width, float height, bool merge);

  // The batch that a draw of kind `kind` (equal kinds may share a draw call) with the given
  // bounds joins; a new batch is appended after every existing one when none may be joined.
  std::size_t place(std::uint32_t kind, const Bounds& bounds);

  std::size_t batch_count() const { return batch_kinds_.size(); }
  std::uint32_t kind_of(std::size_t batch) const { return batch_kinds_[batch]; }

 private:
  bool merge_ = true;
  // The batch of every draw placed so far: a new draw may join the last batch holding a draw
  // whose bounds touch its own, at its end, or any later batch, but no earlier one.
  BoundsGrid placed_;
  std::vector<std::uint32_t> batch_kinds_;
  std::vector<std::vector<std::size_t>> batches_of_kind_;  // ascending
};

// Index data of merged draws: each piece as a strip of its own, ended by the restart index, so
// that GL sees exactly the triangles (and corner order) it would draw for the pieces one by one.
inline constexpr std::uint32_t restart_index = 0xFFFFFFFF;
void append_strip(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t count);
// Index data of merged draws that hold triangle lists: every piece as the triangles GL draws for
// it, corners in GL's order, without restarts, which a software rasteriser pays for as a draw
// of its own each.
void append_list(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t count);
void append_strip_as_list(std::vector<std::uint32_t>& out, std::uint32_t first, std::uint32_t count);

}  // namespace plenvas
