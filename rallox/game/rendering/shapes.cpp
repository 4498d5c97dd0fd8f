/*
 * Appends closed quads, bare closing verbs and circles to 3D paths. A solid quad differs from a
 * plain one only in the Solid verb placed before its Close.
 */
#include "rallox/game/rendering/shapes.hpp"

namespace rallox::game::rendering {

namespace {

constexpr std::array close_verb{plenvas::PackedVerb::Close};
constexpr std::array solid_close_verbs{plenvas::PackedVerb::Solid, plenvas::PackedVerb::Close};

void trace_quad(plenvas::Path3& path, const Quad3& quad) {
  path.move_to(quad[0]);
  path.line_to(quad[1]);
  path.line_to(quad[2]);
  path.line_to(quad[3]);
}

}  // namespace

// The closing verbs carry no coordinates, hence the empty point list.
void close_contour(plenvas::Path3& path) { path.append(close_verb, {}); }

void close_solid_contour(plenvas::Path3& path) { path.append(solid_close_verbs, {}); }

void add_quad(plenvas::Path3& path, const Quad3& quad) {
  trace_quad(path, quad);
  close_contour(path);
}

void add_solid_quad(plenvas::Path3& path, const Quad3& quad) {
  trace_quad(path, quad);
  close_solid_contour(path);
}

// The normal along z keeps the whole circle at the centre's height.
void add_flat_circle(plenvas::Path3& path, plenvas::Float3 centre, float radius) {
  path.ellipse(centre, {0.0f, 0.0f, 1.0f}, {radius, radius});
}

}  // namespace rallox::game::rendering
