#include "ground_lookup.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace rallox_logic::rules {

using planar2::Vector;

namespace {

using Span = std::array<std::size_t, 2>;  // first and last, both inside

// The surfaces that can take part in the runs: at most 32 (one bit each), on the road's grid and
// not negative off it.
bool notable(const Field& surface, const Field& road, std::size_t index) {
  return index < 32 && surface.width == road.width && surface.height == road.height && surface.cell == road.cell &&
         !(surface.outside < 0.0f);
}

// The cells with a corner among the negative points of one row of grid points: point column p is
// a corner of cells p - 1 and p.
void add_cells_of_points(const std::vector<Span>& points, std::size_t columns, std::vector<Span>& cells) {
  for (const auto& [first, last] : points) {
    const std::size_t from = first == 0 ? 0 : first - 1;
    const std::size_t to = last < columns - 1 ? last : columns - 1;
    if (from <= to) {
      cells.push_back({from, to});
    }
  }
}

// Sorts spans and joins those that overlap or touch.
void join(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end());
  std::size_t kept = 0;
  for (const Span& span : spans) {
    if (kept > 0 && span[0] <= spans[kept - 1][1] + 1) {
      spans[kept - 1][1] = std::max(spans[kept - 1][1], span[1]);
    } else {
      spans[kept++] = span;
    }
  }
  spans.resize(kept);
}

struct Noted {
  std::size_t row;
  Span cells;
  std::uint32_t surface;
};

// The runs of the cells of each row where `field` has a negative corner.
void note_surface(const Field& field, std::size_t columns, std::size_t rows, std::uint32_t bit,
                  std::vector<Noted>& noted) {
  const std::size_t stored = std::min(field.values.size(), field.width * field.height);
  std::vector<Span> points;
  // The cells each row of grid points reaches, for the row of cells above it and below it.
  const auto cells_of_row = [&](std::size_t row) {
    std::vector<Span> cells;
    const std::size_t begin = row * field.width;
    if (begin < stored) {
      points.clear();
      append_below_zero_runs(field.values.data(), begin, std::min(begin + field.width, stored), points);
      for (Span& span : points) {
        span = {span[0] - begin, span[1] - begin};
      }
      add_cells_of_points(points, columns, cells);
    }
    return cells;
  };
  std::vector<Span> above = cells_of_row(0);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<Span> below = cells_of_row(r + 1);
    if (above.empty() && below.empty()) {
      above = std::move(below);
      continue;
    }
    std::vector<Span> cells = above;
    cells.insert(cells.end(), below.begin(), below.end());
    join(cells);
    for (const Span& span : cells) {
      noted.push_back({r, span, bit});
    }
    above = std::move(below);
  }
}

}  // namespace

GroundLookup::GroundLookup(const Track& track) : track_(track) {
  const Field& road = track.road;
  if (road.width < 2 || road.height < 2 || !(road.cell > 0.0f)) {
    everywhere_ = track.surfaces.size() >= 32 ? ~0u : (1u << track.surfaces.size()) - 1;
    return;
  }
  const std::size_t columns = road.width - 1;
  const std::size_t rows = road.height - 1;
  std::vector<Noted> noted;
  for (std::size_t i = 0; i < track.surfaces.size(); ++i) {
    const Field& field = track.surfaces[i].second;
    if (notable(field, road, i)) {
      noted_ |= 1u << i;
      note_surface(field, columns, rows, 1u << i, noted);
    } else if (i < 32) {
      everywhere_ |= 1u << i;
    }
  }
  std::sort(noted.begin(), noted.end(),
            [](const Noted& a, const Noted& b) { return a.row < b.row || (a.row == b.row && a.cells < b.cells); });

  // Each row's runs of different surfaces may overlap: cut them where any starts or ends.
  starts_.assign(rows + 1, 0);
  std::vector<std::size_t> cuts;
  for (std::size_t k = 0; k < noted.size();) {
    const std::size_t row = noted[k].row;
    std::size_t end = k;
    cuts.clear();
    for (; end < noted.size() && noted[end].row == row; ++end) {
      cuts.push_back(noted[end].cells[0]);
      cuts.push_back(noted[end].cells[1] + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const std::size_t row_begin = runs_.size();
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
      std::uint32_t surfaces = 0;
      for (std::size_t n = k; n < end; ++n) {
        if (noted[n].cells[0] <= cuts[c] && cuts[c] <= noted[n].cells[1]) {
          surfaces |= noted[n].surface;
        }
      }
      if (surfaces == 0) {
        continue;
      }
      const auto first = static_cast<std::uint32_t>(cuts[c]);
      const auto last = static_cast<std::uint32_t>(cuts[c + 1] - 1);
      if (runs_.size() > row_begin && runs_.back().surfaces == surfaces && runs_.back().last + 1 == first) {
        runs_.back().last = last;
      } else {
        runs_.push_back({first, last, surfaces});
      }
    }
    starts_[row + 1] = static_cast<std::uint32_t>(runs_.size());
    k = end;
  }
  // Rows without runs end where the row before them ended.
  for (std::size_t r = 1; r <= rows; ++r) {
    starts_[r] = std::max(starts_[r], starts_[r - 1]);
  }
}

std::span<const GroundLookup::Run> GroundLookup::runs(std::size_t row) const {
  if (row + 1 >= starts_.size()) {
    return {};
  }
  return std::span<const Run>(runs_).subspan(starts_[row], starts_[row + 1] - starts_[row]);
}

GroundType GroundLookup::operator()(Vector point) const {
  const Field& road = track_.road;
  const std::optional<Field::Location> location = road.locate(point);
  if (!location) {
    // Off the grid the road reads its outside value; every surface is asked.
    if (!(road.outside < 0.0f)) {
      return GroundType::OffRoad;
    }
    for (const auto& [ground, field] : track_.surfaces) {
      if (field.sample(point) < 0.0f) {
        return ground;
      }
    }
    return GroundType::Road;
  }
  if (!(road.sample_at(*location) < 0.0f)) {
    return GroundType::OffRoad;
  }
  return ground_of_located(*location, point);
}

GroundType GroundLookup::ground_of_located(const Field::Location& location, Vector point) const {
  std::uint32_t candidates = 0;
  if (location.row + 1 < starts_.size()) {
    const Run* run = runs_.data() + starts_[location.row];
    const Run* end = runs_.data() + starts_[location.row + 1];
    for (; run != end; ++run) {
      if (location.column <= run->last) {
        candidates = location.column >= run->first ? run->surfaces : 0;
        break;
      }
    }
  }
  const auto& surfaces = track_.surfaces;
  // The surfaces to ask, in the track's order: those noted here and those asked everywhere.
  for (std::uint32_t ask = candidates | everywhere_; ask != 0; ask &= ask - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(ask));
    const Field& field = surfaces[i].second;
    const float value = (noted_ >> i & 1u) != 0 ? field.sample_at(location) : field.sample(point);
    if (value < 0.0f) {
      return surfaces[i].first;
    }
  }
  for (std::size_t i = 32; i < surfaces.size(); ++i) {
    if (surfaces[i].second.sample(point) < 0.0f) {
      return surfaces[i].first;
    }
  }
  return GroundType::Road;
}

}  // namespace rallox_logic::rules
