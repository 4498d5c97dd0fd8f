#pragma once
// A path flattened into device-pixel polylines: contours of points with direction data, the join
// analysis (turns, miter directions, bevels, convexity) that fills and strokes build on, and the
// hit test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plenvas/canvas/command.hpp"
#include "plenvas/flags.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/verb.hpp"

namespace plenvas {

class PointFlags {
 public:
  static const PointFlags CORNER;      // a vertex of the path as built, not inside a flattened curve
  static const PointFlags LEFT;        // the path turns left here
  static const PointFlags BEVEL;       // the join here is bevelled (or round)
  static const PointFlags INNERBEVEL;  // the segments here are too short for the inner miter

  constexpr PointFlags() = default;
  static constexpr PointFlags from_bits(std::uint8_t bits) { return PointFlags(bits); }

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool contains(PointFlags other) const { return (bits_ & other.bits_) == other.bits_; }

  constexpr PointFlags operator|(PointFlags o) const { return PointFlags(bits_ | o.bits_); }
  constexpr PointFlags operator&(PointFlags o) const { return PointFlags(bits_ & o.bits_); }
  constexpr PointFlags& operator|=(PointFlags o) {
    bits_ |= o.bits_;
    return *this;
  }
  friend constexpr bool operator==(PointFlags, PointFlags) = default;

  // "CORNER | LEFT | …", unnamed bits as "0x…"; empty for no flags.
  std::string to_string() const;
  // "PointFlags(…)", with "0x0" inside for no flags.
  std::string debug_string() const;
  static std::expected<PointFlags, FlagsParseError> parse(std::string_view text);

 private:
  constexpr explicit PointFlags(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
  std::uint8_t bits_ = 0;
};

inline constexpr PointFlags PointFlags::CORNER{0x1};
inline constexpr PointFlags PointFlags::LEFT{0x2};
inline constexpr PointFlags PointFlags::BEVEL{0x4};
inline constexpr PointFlags PointFlags::INNERBEVEL{0x8};

enum class Convexity : std::uint8_t { Concave = 0, Convex = 1, Unknown = 2 };

struct Point {
  Float2 pos{};  // device position
  float z = 0.0f;
  Float2 dpos{};  // unit direction to the next point (the last point's goes to the first)
  float len = 0.0f;
  Float2 dmpos{};  // miter direction, set by calculate_joins
  PointFlags flags;

  friend bool operator==(const Point&, const Point&) = default;
};

// A [start, end) range of indices.
using IndexRange = std::pair<std::size_t, std::size_t>;

struct Contour {
  IndexRange point_range{};  // into PathCache::points
  bool closed = false;
  std::size_t bevel = 0;  // points carrying both BEVEL and INNERBEVEL
  std::optional<Solidity> solidity;
  IndexRange fill_range{};    // into PathCache::fill_verts: a triangle list
  IndexRange fringe_range{};  // into PathCache::fringe_verts: the fill's anti-aliasing fringe strip
  IndexRange stroke_range{};  // into PathCache::stroke_verts: the stroke strip
  Convexity convexity = Convexity::Unknown;
  Convexity filled_convexity = Convexity::Unknown;  // as the last fill expansion found it

  std::size_t point_count() const {
    return point_range.second > point_range.first ? point_range.second - point_range.first : 0;
  }
};

// Each point's unit direction and distance to the next one, the last point's to the first.
void compute_directions(std::span<Point> pts);

// Walks the points of one contour as (previous, current) pairs, starting with (last, first).
template <class P>
class PointPairsIter {
 public:
  explicit PointPairsIter(std::span<P> points) : points_(points) {}

  bool next(P*& previous, P*& current) {
    if (index_ >= points_.size()) return false;
    previous = &points_[index_ == 0 ? points_.size() - 1 : index_ - 1];
    current = &points_[index_];
    ++index_;
    return true;
  }

 private:
  std::span<P> points_;
  std::size_t index_ = 0;
};

// A path drawn again unchanged (the next frame, under the same transform) asks for the same fill
// and stroke expansions: each is remembered with what it was made from and reused while the
// points stay as they are. Code that changes `points` or `contours` directly calls
// forget_expansions().
class PathCache {
 public:
  static constexpr Bounds empty_bounds() { return {1e6f, 1e6f, -1e6f, -1e6f}; }

  std::vector<Contour> contours;
  Bounds bounds = empty_bounds();
  std::vector<Point> points;
  // The expansions of every contour, one after another in contour order, so that a fill or
  // stroke copies each in one piece. The strips are joined into one strip the way extend_strip
  // joins them, starting from an empty batch; each contour's range leaves out the joints.
  VertexArray fill_verts;
  VertexArray fringe_verts;
  VertexArray stroke_verts;

  // Flattens and finalizes a sequence of 3D verbs (a 2D path passes its verbs embedded, with z_scale 0).
  template <class VerbRange>
  static PathCache new_3d(VerbRange&& verbs, const Transform2D& transform, float tess_tol, float dist_tol,
                          float z_scale) {
    PathCache cache;
    for (const Verb<3>& verb : verbs) cache.add_verb(verb, transform, tess_tol, dist_tol, z_scale);
    cache.finalize(dist_tol);
    return cache;
  }

  // Flattens 2D verbs without finalizing.
  template <class VerbRange>
  static PathCache flattened(VerbRange&& verbs, const Transform2D& transform, float tess_tol, float dist_tol,
                             float z_scale) {
    PathCache cache;
    for (const Verb<2>& verb : verbs) cache.add_verb(verb.embed(), transform, tess_tol, dist_tol, z_scale);
    return cache;
  }

  // One flattening step; new_3d and flattened are this over every verb.
  void add_verb(const Verb<3>& verb, const Transform2D& transform, float tess_tol, float dist_tol, float z_scale);
  // add_verb over packed verbs and their points (2D points at z = 0, their z_scale ignored) in
  // one pass. A verb whose points are missing ends it, as it ends the walk of a path's verbs.
  template <std::size_t N>
  void add_packed(std::span<const PackedVerb> verbs, std::span<const PathPoint<N>> coords, const Transform2D& transform,
                  float tess_tol, float dist_tol, float z_scale);

  void add_contour();
  // Merges into the last point (OR-ing its flags) when within dist_tol of it.
  void add_point(float x, float y, float z, PointFlags flags, float dist_tol);
  // Flattens one cubic from p1 through p2, p3 to p4; level counts the subdivisions so far.
  void tesselate_bezier(Float3 p1, Float3 p2, Float3 p3, Float3 p4, int level, PointFlags flags, float tess_tol,
                        float dist_tol, float z_scale);
  // Drops degenerate contours, enforces the winding asked for, computes directions and bounds.
  void finalize(float dist_tol);

  // Signed area; positive for a contour running counter-clockwise on screen (y down).
  static float polygon_area(std::span<const Point> points);
  void reverse_unoriented_contours();
  // Turn directions, miter directions, bevel flags and counts, and convexity of every contour.
  void calculate_joins(float w, LineJoin join, float miter_limit);
  bool contains_point(float x, float y, FillRule rule) const;
  // Makes dest a copy of this cache under the transform, finalized with dist_tol.
  void transform_into(PathCache& dest, const Transform2D& transform, float dist_tol) const;
  void translate(float dx, float dy);

  // Fill geometry: triangles in each contour's fill range and, with a fringe width w > 0, an
  // anti-aliasing fringe strip in its fringe range. With a fringe the unmarked contours are expanded
  // as a counter-clockwise group (their point order is restored afterwards).
  void expand_fill(float w, LineJoin join, float miter_limit);
  // The expansion proper, in the contours' current orientation.
  void expand_oriented_fill(float w, LineJoin join, float miter_limit);
  // expand_fill's triangles of every contour and then their fringe strip appended to dst; answers
  // where the fringe begins. A path is mostly filled once, so the expansion goes straight to dst
  // and the cache keeps it only when the same fill is asked again while the points stay as they
  // are. The contours' fill and fringe ranges are left empty when dst received the only copy.
  std::size_t append_fill(VertexArray& dst, float w, LineJoin join, float miter_limit);
  // The rectangle of a fill that is one axis-aligned rectangle (its inset fill triangles, not
  // the fringe); none otherwise.
  std::optional<Rect> path_fill_is_rect() const;

  // One triangle strip per contour in its stroke range: the band of half width w around the
  // polyline, widened by half the fringe width aa on each side, with caps and joins.
  void expand_stroke(float w, float aa, LineCap start_cap, LineCap end_cap, LineJoin join, float miter_limit,
                     float tess_tol);
  // False only when no point lies under two triangles of the strips the last expand_stroke made
  // with half width w and fringe width aa, so that drawing them once blends every pixel once:
  // every segment is long enough for the join corners at its ends, no join has an inner bevel,
  // a closed contour turns one way round once, an open one runs along its chord without its
  // far parts coming back, and the contours lie apart. Anything else may overlap.
  bool stroke_may_cover_twice(float w, float aa);

  // Makes the next expansions compute their geometry afresh.
  void forget_expansions();
  // No contours, points or expansions, as a new cache; the storage stays.
  void clear();
  // Scratch room for the points of a clockwise fill.
  std::size_t reversed_capacity() const { return reversed_.capacity(); }

  // The on-pieces of a dash pattern as open contours (points and directions only), or none when
  // the pattern is invalid or the path cannot be dashed with it within the piece limit; the
  // caller then strokes the path undashed.
  std::optional<PathCache> dashed(std::span<const float> dashes, float offset, float scale) const;

  // The points of a contour; empty for a range that does not fit `points`. Inline: the fill
  // and stroke expansions ask for every contour's.
  std::span<Point> contour_points(const Contour& contour) {
    const auto [first, end] = contour.point_range;
    if (first > end || end > points.size()) return {};
    return {points.data() + first, end - first};
  }
  std::span<const Point> contour_points(const Contour& contour) const {
    const auto [first, end] = contour.point_range;
    if (first > end || end > points.size()) return {};
    return {points.data() + first, end - first};
  }
  // A contour's part of the expansions; empty for a range that does not fit them.
  std::span<const Vertex> fill(const Contour& contour) const;
  std::span<const Vertex> fringe(const Contour& contour) const;
  std::span<const Vertex> stroke(const Contour& contour) const;

 private:
  struct JoinsKey {
    float w = 0.0f;
    LineJoin join = LineJoin::Miter;
    float miter_limit = 0.0f;
    friend bool operator==(const JoinsKey&, const JoinsKey&) = default;
  };
  struct StrokeKey {
    float w = 0.0f;
    float aa = 0.0f;
    LineCap start_cap = LineCap::Butt;
    LineCap end_cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    float miter_limit = 0.0f;
    float tess_tol = 0.0f;
    friend bool operator==(const StrokeKey&, const StrokeKey&) = default;
  };
  struct StrokeExpansion {
    StrokeKey key;
    JoinsKey joins;                    // the join analysis the strips were made with
    std::optional<bool> covers_twice;  // for the key's w and aa, once asked
  };

  // dst becomes the points as reverse_unoriented_contours would leave them, the points untouched.
  void copy_reversed_unoriented_points(std::vector<Point>& dst) const;
  // The miter directions and flags of the join analysis made on the points reversed as
  // reverse_unoriented_contours reverses them, back to their points;
  // the analysis no longer fits the point order.
  void take_joins_from_reversed(const std::vector<Point>& reversed);
  // The fill expansion with its fills appended to `fills` and its fringe strip to `fringes`
  // (which may be the same array, the strip then after every fill); answers where the fills end.
  std::size_t expand_fill_into(VertexArray& fills, VertexArray& fringes, float w, LineJoin join, float miter_limit);
  std::size_t expand_oriented_fill_into(VertexArray& fills, VertexArray& fringes, float w, LineJoin join,
                                        float miter_limit);
  // add_contour, add_point and tesselate_bezier without forgetting the expansions each time.
  void start_contour();
  void append_point(float x, float y, float z, PointFlags flags, float dist_tol);
  void flatten_cubic(Float3 p1, Float3 p2, Float3 p3, Float3 p4, int level, PointFlags flags, float tess_tol,
                     float dist_tol, float z_scale);
  void add_device_verb(PackedVerb kind, const std::array<Float3, 3>& points, float tess_tol, float dist_tol,
                       float z_scale);

  std::optional<JoinsKey> joined_;  // what the points' miter directions and flags were made for
  std::optional<JoinsKey> filled_;
  std::optional<JoinsKey> appended_;  // a fill appended elsewhere once, not kept
  std::vector<Point> reversed_;       // scratch of a clockwise fill
  std::optional<StrokeExpansion> stroked_;
};

// Dropped path caches with their storage, kept per thread for the next paths flattened: most
// paths are built anew every frame and filled once, and the large ones would otherwise touch
// freshly mapped pages on every frame. They are handed out and back in place.
namespace kept_caches {
// An empty cache, the kept one whose storage fits `points` points best when there is any.
std::unique_ptr<PathCache> take(std::size_t points);
// Keeps a cache no longer needed with its storage, within a bound.
void give_back(std::unique_ptr<PathCache> cache);
}  // namespace kept_caches

// Vertices of a bevelled join at p1 (after a point whose direction is p0_dpos): lw, lu on the
// left side, rw, ru on the right. Shared by the fill fringe and the stroke.
void bevel_join(VertexArray& dst, Float2 p0_dpos, const Point& p1, float lw, float rw, float lu, float ru);

// Appends the triangle strip src to the strip batch that began at dst[start], joining them with
// degenerate triangles so that src starts at an even offset and keeps its orientation.
void extend_strip(VertexArray& dst, std::size_t start, std::span<const Vertex> src);

// The four vertices of a butt or square end cap at pt, for the cap direction (dx, dy) and the
// cap offset d along it.
void butt_cap_end(VertexArray& dst, const Point& pt, float dx, float dy, float w, float d, float aa, float u0,
                  float u1);

// A dashed stroke is drawn undashed rather than cut into more pieces than this.
inline constexpr std::size_t max_dash_pieces = 10000;
// Ring steps of a round cap or join; a huge stroke width would otherwise ask for billions.
inline constexpr std::uint32_t max_cap_steps = 256;

}  // namespace plenvas
