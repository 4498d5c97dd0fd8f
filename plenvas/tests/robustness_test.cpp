// Random paths, transforms, widths, dash arrays and paints, with NaN, infinite and huge values
// mixed in: every fill and stroke must finish and stay within a vertex budget that follows from
// the input's size alone.

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/path/dash.hpp"
#include "plenvas/path/prepared.hpp"

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "null_backend.hpp"

namespace plenvas {
namespace {

// Feeds the canvas and the path caches with input drawn from a seeded generator. The generator
// returns each path with an upper bound on its flattened points; the first test turns that bound
// into vertex limits for one fill and one stroke, compares them with how far the vertex array
// grew, and checks the ranges in the recorded commands before flushing. The second test leaves the
// canvas out and checks dash patterns, dashed caches and prepared paths directly. Draws share one
// engine per test, so adding or removing one changes the input of the iterations after it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class Chaos {
 public:
  explicit Chaos(std::uint32_t seed) : rng_(seed) {}

  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

  // Mostly ordinary numbers, sometimes one of the values that break arithmetic.
  float number(float lo, float hi, double wild = 0.25) {
    // 1e-40f is subnormal. Squaring 1e20f overflows a float, and so does doubling 3e38f, so finite
    // input can turn infinite halfway through a calculation.
    static constexpr float extremes[] = {0.0f,  -0.0f,  1e-7f, -1e-7f, 1e-40f, 1e6f, -1e6f,
                                         1e20f, -1e20f, 3e38f, -3e38f, nan,    inf,  -inf};
    // An extreme ignores lo and hi: a caller asking for 0 to 1 can still get a negative, huge or
    // NaN value.
    if (chance(wild)) return extremes[pick(static_cast<int>(std::size(extremes)))];
    return uniform(lo, hi);
  }

  // With the default odds both coordinates are ordinary in about 56 % of points (0.75 * 0.75).
  Float2 point() { return {number(-100, 900), number(-100, 700)}; }

  // A path and the most points its flattening can hold (a cubic gives at most 2^10 + 1).
  std::pair<Path2, std::size_t> path() {
    Path2 path;
    std::size_t budget = 0;
    const int subpaths = 1 + pick(3);
    for (int s = 0; s < subpaths; ++s) {
      switch (pick(5)) {
        case 0:
          path.rect(point(), {number(-50, 300), number(-50, 300)});
          budget += 4;
          break;
        case 1:
          path.rounded_rect(point(), {number(-50, 300), number(-50, 300)}, number(0, 40));
          // Four corner curves of up to 1025 points each, plus four more: 4104 in total.
          budget += 4 + 4 * 1025;
          break;
        case 2:
          path.ellipse(point(), {number(0, 200), number(0, 200)});
          budget += 1 + 4 * 1025;
          break;
        // Cases 3 and 4 both land here, so two subpaths in five are built verb by verb.
        default: {
          path.move_to(point());
          ++budget;
          // Zero verbs is possible and leaves a subpath that is a lone move_to.
          const int verbs = pick(8);
          for (int v = 0; v < verbs; ++v) {
            switch (pick(6)) {
              case 0:
              case 1:
                path.line_to(point());
                ++budget;
                break;
              case 2:
                // Takes one coordinate from each of six separate points, so an extreme in one
                // leaves the others unaffected.
                path.curve_to(point()[0], point()[1], point()[0], point()[1], point()[0], point()[1]);
                budget += 1025;
                break;
              case 3:
                path.close();
                break;
              case 4: {
                const PackedVerb solidity = chance(0.5) ? PackedVerb::Solid : PackedVerb::Hole;
                // A solidity verb has no coordinates to go with it, hence the empty second
                // argument, and it adds nothing to the budget.
                path.append(std::span<const PackedVerb>(&solidity, 1), {});
                break;
              }
              default:
                path.move_to(point());
                ++budget;
                break;
            }
          }
        }
      }
    }
    return {std::move(path), budget};
  }

  Transform2D transform() {
    switch (pick(4)) {
      case 0:
        return Transform2D::identity();
      case 1: {
        const float s = number(0.1f, 4.0f, 0.1);
        // The angle range of 0 to 7 covers a little more than a full turn (about 6.28).
        return Transform2D::rotation(uniform(0, 7)).then(Transform2D{s, 0, 0, s, number(-200, 200), number(-200, 200)});
      }
      default:
        // Half the draws end here: six unrelated numbers, so the matrix may mirror, skew, collapse
        // to a line or hold NaN.
        return {number(-3, 3), number(-3, 3), number(-3, 3), number(-3, 3), number(-500, 500), number(-500, 500)};
    }
  }

  StrokeSettings stroke() {
    StrokeSettings s;
    s.line_width = number(0, 30);
    s.miter_limit = number(0, 20);
    s.dash_offset = number(-20, 20);
    s.stencil_strokes = chance(0.5);
    // The casts assume that the three caps and the three joins have the values 0 to 2.
    s.line_cap_start = static_cast<LineCap>(pick(3));
    s.line_cap_end = static_cast<LineCap>(pick(3));
    s.line_join = static_cast<LineJoin>(pick(3));
    if (chance(0.6)) {
      const int count = 1 + pick(5);
      // One to five entries, so odd counts come up as well as even ones.
      for (int i = 0; i < count; ++i) s.dashes.push_back(number(0, 12, 0.15));
    }
    return s;
  }

  PaintFlavor paint() {
    const Color c{number(0, 1, 0.1), number(0, 1, 0.1), number(0, 1, 0.1), number(0, 1, 0.1)};
    switch (pick(3)) {
      case 0:
        return {PaintFlavor::Color{c}};
      case 1:
        return Paint::linear_gradient(point(), point(), c, {1, 1, 1, 1}).flavor;
      default:
        // The two numbers after the centre are drawn independently, so the first may exceed the
        // second. The second stop's position can also be negative, above 1 or NaN.
        return {PaintFlavor::RadialGradient{point(), number(0, 50), number(0, 100),
                                            MultiStopGradient({{0, c}, {number(0, 1), {0, 0, 0, 1}}})}};
    }
  }

 private:
  std::mt19937 rng_;
};

// Vertices one fill may add: triangles of a fan with at most two vertices per point, a fringe
// of at most ten per point, strip joins, and the largest cover grid.
std::size_t fill_budget(std::size_t points) { return 6 * points + 13 * points + 64 * 130 + 126; }

// Vertices one stroke may add: dashing adds at most one point per cut and makes at most one
// contour per piece; a point takes at most a round join, a contour two round caps.
std::size_t stroke_budget(std::size_t points) {
  // A piece has two ends, hence twice max_dash_pieces. Undashed strokes are held to the same,
  // looser bound.
  const std::size_t dashed_points = points + 2 * max_dash_pieces + 1;
  const std::size_t contours = points + max_dash_pieces + 1;
  const std::size_t join = 4 + 2 * max_cap_steps;
  // Each of the two caps takes two vertices per step and two more; the last 5 are a fixed extra
  // per contour.
  const std::size_t caps = 2 * (2 + 2 * max_cap_steps) + 2 + 3;
  return dashed_points * join + contours * caps;
}

TEST(Robustness, RandomFillsAndStrokesStayWithinTheirBudget) {
  Chaos chaos(20261217);
  Canvas<test_support::NullBackend> canvas{test_support::NullBackend{}};
  test_support::NullBackend::Output output;
  canvas.set_size(800, 600, 1.0f);

  for (int iteration = 0; iteration < 1500; ++iteration) {
    if (iteration % 100 == 0) canvas.set_size(800, 600, chaos.chance(0.5) ? 1.0f : 2.0f);
    canvas.state().transform = chaos.transform();
    canvas.state().alpha = chaos.number(0, 1, 0.1);
    if (chaos.chance(0.2)) {
      canvas.scissor(chaos.point(), chaos.point());
    } else {
      canvas.reset();
    }
    auto [path, points] = chaos.path();
    const PaintFlavor paint = chaos.paint();
    const bool anti_alias = chaos.chance(0.7);

    // Vertices pile up over the calls of an iteration, so the count is taken again right before
    // each measured call.
    std::size_t before = canvas.verts().size();
    canvas.fill_path_internal(path, paint, anti_alias, FillRule::NonZero);
    ASSERT_LE(canvas.verts().size() - before, fill_budget(points)) << "fill, iteration " << iteration;

    const StrokeSettings settings = chaos.stroke();
    before = canvas.verts().size();
    canvas.stroke_path_internal(path, paint, anti_alias, settings);
    ASSERT_LE(canvas.verts().size() - before, stroke_budget(points)) << "stroke, iteration " << iteration;

    // The same path again under another transform, so cached and fresh flattenings both run.
    canvas.state().transform = chaos.transform();
    // No budget is checked for this stroke; the range checks below still cover what it recorded.
    canvas.stroke_path_internal(path, paint, anti_alias, settings);

    for (const Command& cmd : canvas.commands()) {
      for (const Drawable& d : cmd.drawables) {
        for (const auto& range : {d.fill_verts, d.stroke_verts}) {
          if (range) {
            // A range that ended past the array would make a backend read vertices that do not
            // exist.
            ASSERT_LE(range->offset + range->count, canvas.verts().size());
          }
        }
      }
      if (cmd.triangles_verts) {
        ASSERT_LE(cmd.triangles_verts->offset + cmd.triangles_verts->count, canvas.verts().size());
      }
    }
    // The next iteration reads its own starting count, so the budget checks do not depend on what
    // a flush leaves in the array.
    canvas.flush_to_output(output);
  }
}

TEST(Robustness, RandomDashPatternsAndPreparedPaths) {
  Chaos chaos(7);
  for (int iteration = 0; iteration < 800; ++iteration) {
    auto [path, points] = chaos.path();
    // cache() runs on a copy, which leaves path itself untouched for PreparedPath below. The copy
    // has to outlive the reference taken from it.
    Path2 copy = path;
    const PathCache& cache = *copy.cache(chaos.transform(), 0.25f, 0.01f, 0.0f);

    std::vector<float> dashes;
    // Zero entries is a valid draw, so empty dash lists are tried too.
    const int count = chaos.pick(6);
    for (int i = 0; i < count; ++i) dashes.push_back(chaos.number(0, 5, 0.3));
    const std::optional<DashPattern> pattern =
        DashPattern::make(dashes, chaos.number(-10, 10), chaos.number(0, 3, 0.3));
    if (pattern) {
      ASSERT_LT(pattern->start_index(), pattern->count());
      // On and off lengths alternate, so a list of three must either be refused or yield an even
      // count.
      ASSERT_EQ(pattern->count() % 2, 0u);
    }
    // Offset and last argument are drawn afresh, so this result need not match the pattern above.
    const std::optional<PathCache> dashed = cache.dashed(dashes, chaos.number(-10, 10), chaos.number(0, 3, 0.3));
    if (dashed) {
      ASSERT_LE(dashed->contours.size(), max_dash_pieces + cache.contours.size());
      ASSERT_LE(dashed->points.size(), cache.points.size() + 2 * max_dash_pieces + cache.contours.size());
    }

    PreparedPath prepared(path);
    auto state = prepared.borrow_state();
    const std::optional<std::int32_t> level =
        state->flattened(prepared.verbs(), chaos.transform(), chaos.number(0.01f, 1, 0.2), 0.01f);
    if (level) {
      ASSERT_GE(*level, -24);
      ASSERT_LE(*level, 24);
      // The path's budget holds for any transform and scale, because it counts verbs and not
      // sizes.
      ASSERT_LE(state->flattened_slot()->cache.points.size(), points);
    }
  }
}

}  // namespace
}  // namespace plenvas
