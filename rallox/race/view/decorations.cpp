/*
 * Turns the course's decorations into filled shapes on the canvas, each scaled by its size. One
 * pass over the list drops what the sight does not reach, adds a shadow for everything else, and
 * sorts bushes into shared paths and the rest into a list of pointers. The flat batches are filled
 * first, so that trees and rocks, drawn afterwards one at a time, cover them.
 */
#include "race/view/decorations.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "race/view/body.hpp"

namespace rallox::game::rendering::decorations {

using rallox_logic::Decoration;

std::array<planar2::Vector, 6> rock_outline(planar2::Vector centre, float size) {
  std::array<planar2::Vector, 6> corners;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // Corners lie 60 degrees apart; for size 10 at the origin the first is (8, 0) and the fourth
    // (-8, 0).
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 6.0f;
    corners[i] = {centre.x + 0.8f * size * std::cos(angle), centre.y + 0.8f * size * std::sin(angle)};
  }
  return corners;
}

namespace {

template <class R>
void draw_rock(plenvas::Canvas<R>& canvas, const Decoration& rock, const Sight& sight) {
  const float s = rock.size;
  fill_built(canvas, rgba(104, 104, 112), sight.projection, [&](plenvas::Path3& sides) {
    for_each_visible_side(rock_outline(rock.position, s), sight.eye, 0.7f * s,
                          [&sides](const Quad3& face) { add_quad(sides, face); });
  });
  // The top goes on after the sides, at the height where they end. Its radius equals the
  // outline's, so the disc reaches every corner and hides the upper edges.
  fill_built(canvas, rgba(136, 136, 144), sight.projection, [&](plenvas::Path3& top) {
    add_flat_circle(top, {rock.position.x, rock.position.y, 0.7f * s}, 0.8f * s);
  });
}

template <class R>
void draw_tree(plenvas::Canvas<R>& canvas, const Decoration& tree, const Sight& sight) {
  const float s = tree.size;
  const float x = tree.position.x;
  const float y = tree.position.y;
  // The trunk stands in the plane of constant y, edge-on when seen along the world's x axis.
  fill_built(canvas, rgba(82, 58, 34), sight.projection, [&](plenvas::Path3& trunk) {
    add_quad(trunk, {{{x - 0.14f * s, y, 0.0f},
                      {x + 0.14f * s, y, 0.0f},
                      {x + 0.14f * s, y, 1.2f * s},
                      {x - 0.14f * s, y, 1.2f * s}}});
  });
  // The crown is two level discs, filled from low to high so that the upper one covers the lower.
  // For size 10 they lie at heights 12, the top of the trunk, and 19, with radii 10 and 6.
  fill_built(canvas, rgba(32, 92, 42, 240), sight.projection, [&](plenvas::Path3& lower) {
    add_flat_circle(lower, {x, y, 1.2f * s}, s);
  });
  fill_built(canvas, rgba(52, 122, 58, 240), sight.projection, [&](plenvas::Path3& upper) {
    add_flat_circle(upper, {x, y, 1.9f * s}, 0.6f * s);
  });
}

}  // namespace

template <class R>
void draw_decorations(plenvas::Canvas<R>& canvas, std::span<const Decoration> decorations, const Sight& sight) {
  plenvas::Path3 shadows;
  plenvas::Path3 bush_bases;
  plenvas::Path3 bush_tops;
  std::vector<const Decoration*> standing;
  for (const Decoration& decoration : decorations) {
    if (!sight.reaches(decoration.position)) continue;
    const float x = decoration.position.x;
    const float y = decoration.position.y;
    const float s = decoration.size;
    // The shadow's offset is fixed and does not grow with the size: a decoration of size 10 at
    // (100, 50) gets a disc of radius 9 around (102, 53).
    add_flat_circle(shadows, {x + 2.0f, y + 3.0f, 0.0f}, 0.9f * s);
    if (decoration.kind == bush) {
      add_flat_circle(bush_bases, {x, y, 0.25f * s}, 0.75f * s);
      add_flat_circle(bush_tops, {x - 0.15f * s, y - 0.15f * s, 0.45f * s}, 0.4f * s);
    } else {
      // Points into the caller's span, which must stay in place until the drawing below is done.
      standing.push_back(&decoration);
    }
  }
  fill(canvas, shadows, rgba(0, 0, 0, 40), sight.projection);
  fill(canvas, bush_bases, rgba(42, 105, 48, 240), sight.projection);
  fill(canvas, bush_tops, rgba(64, 135, 64, 220), sight.projection);

  // Kept in step with `standing`, since the indices that come back from the sort are used on that
  // list.
  std::vector<planar2::Vector> positions;
  positions.reserve(standing.size());
  for (const Decoration* decoration : standing) positions.push_back(decoration->position);
  for (std::size_t index : far_to_near(positions, sight.eye)) {
    const Decoration& decoration = *standing[index];
    // A kind that is neither rock, tree nor bush leaves only its shadow.
    if (decoration.kind == rock) {
      draw_rock(canvas, decoration, sight);
    } else if (decoration.kind == tree) {
      draw_tree(canvas, decoration, sight);
    }
  }
}

// The template's body is visible only here, so each canvas type that draws decorations needs its
// own line.
template void draw_decorations(GameCanvas&, std::span<const Decoration>, const Sight&);
template void draw_decorations(RecordingCanvas&, std::span<const Decoration>, const Sight&);
template void draw_decorations(plenvas::CanvasPart&, std::span<const Decoration>, const Sight&);

}  // namespace rallox::game::rendering::decorations
