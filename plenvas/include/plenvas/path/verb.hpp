#pragma once
// Path verbs, packed (one byte each, as paths store them) and unpacked (as iteration yields them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plenvas {

enum class PackedVerb : std::uint8_t {
  MoveTo = 0,    // 1 point: starts a sub-path
  LineTo = 1,    // 1 point
  BezierTo = 2,  // 3 points: two control points and the end point of a cubic
  Solid = 3,     // the current sub-path is wound counter-clockwise on screen
  Hole = 4,      // the current sub-path is wound clockwise on screen
  Close = 5,
};

std::string_view debug_name(PackedVerb verb);

// Points a verb consumes.
constexpr std::size_t point_count(PackedVerb verb) {
  switch (verb) {
    case PackedVerb::MoveTo:
    case PackedVerb::LineTo:
      return 1;
    case PackedVerb::BezierTo:
      return 3;
    default:
      return 0;
  }
}

enum class Solidity : std::uint8_t { Solid = 1, Hole = 2 };

// "Solid" for 1, "Hole" for any other value.
std::string_view debug_name(Solidity solidity);

template <std::size_t N>
using PathPoint = std::array<float, N>;

template <std::size_t N>
struct Verb {
  PackedVerb kind = PackedVerb::MoveTo;
  // MoveTo and LineTo: points[0]; BezierTo: control 1, control 2, end point.
  std::array<PathPoint<N>, 3> points{};

  static Verb move_to(PathPoint<N> pt) { return {PackedVerb::MoveTo, {pt, {}, {}}}; }
  static Verb line_to(PathPoint<N> pt) { return {PackedVerb::LineTo, {pt, {}, {}}}; }
  static Verb bezier_to(PathPoint<N> c1, PathPoint<N> c2, PathPoint<N> pt) {
    return {PackedVerb::BezierTo, {c1, c2, pt}};
  }
  static Verb solid() { return {PackedVerb::Solid, {}}; }
  static Verb hole() { return {PackedVerb::Hole, {}}; }
  static Verb close() { return {PackedVerb::Close, {}}; }

  // A 2D verb in 3D with z = 0.
  Verb<3> embed() const requires(N == 2) {
    Verb<3> out;
    out.kind = kind;
    for (std::size_t i = 0; i < 3; ++i) out.points[i] = {points[i][0], points[i][1], 0.0f};
    return out;
  }

  friend bool operator==(const Verb&, const Verb&) = default;
};

// Walks packed verbs and their points. A verb whose points are missing (only a mismatched
// `append` can cause that) ends the walk instead of reading past the points.
template <std::size_t N>
class PathIter {
 public:
  PathIter(std::span<const PackedVerb> verbs, std::span<const PathPoint<N>> coords) : verbs_(verbs), coords_(coords) {}

  bool next(Verb<N>& out) {
    if (verbs_.empty()) return false;
    const PackedVerb kind = verbs_.front();
    const std::size_t count = point_count(kind);
    if (coords_.size() < count) {
      verbs_ = {};
      return false;
    }
    out.kind = kind;
    out.points = {};
    for (std::size_t i = 0; i < count; ++i) out.points[i] = coords_[i];
    verbs_ = verbs_.subspan(1);
    coords_ = coords_.subspan(count);
    return true;
  }

  // Calls f for every verb in order.
  template <class F>
  void for_each(F&& f) {
    Verb<N> verb;
    while (next(verb)) f(verb);
  }

 private:
  std::span<const PackedVerb> verbs_;
  std::span<const PathPoint<N>> coords_;
};

}  // namespace plenvas
