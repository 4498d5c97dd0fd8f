#pragma once

// `Track::ground_at` for the many thousand points the course rules ask about.
//
// A bilinear sample is negative only when one of the four grid points around it is, so a surface
// can be under a point only where its field has a negative grid point at a corner of the point's
// cell. The lookup notes, for each row of cells of the road's grid, the runs of cells where any
// surface has such a corner and which surfaces they are; a point samples the road and then only
// the surfaces noted at its cell, in the track's order. The rest read as they would: not below
// zero. Surfaces on another grid than the road's, or negative off their grid, are always sampled.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic::rules {

class GroundLookup {
 public:
  // Cells [first, last] of one row of the road's grid and the surfaces (bit i: surface i) with a
  // negative grid point at a corner of each of them.
  struct Run {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t surfaces = 0;
  };

  explicit GroundLookup(const Track& track);

  GroundType operator()(planar2::Vector point) const;

  // The runs of one row of cells, left to right and apart; none beyond the grid.
  std::span<const Run> runs(std::size_t row) const;
  // The surfaces that `runs` covers: all but those sampled everywhere.
  std::uint32_t noted() const { return noted_; }

 private:
  GroundType ground_of_located(const Field::Location& location, planar2::Vector point) const;

  const Track& track_;
  // Row r holds runs_[starts_[r]] up to runs_[starts_[r + 1]].
  std::vector<Run> runs_;
  std::vector<std::uint32_t> starts_;
  std::uint32_t noted_ = 0;
  // The first 32 surfaces without runs, sampled at every point.
  std::uint32_t everywhere_ = 0;
};

}  // namespace rallox_logic::rules
