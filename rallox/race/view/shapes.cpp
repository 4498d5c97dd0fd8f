#include "race/view/shapes.hpp"

namespace rallox::game::rendering {

namespace {

constexpr std::array close_verb{plenvas::PackedVerb::Close};
constexpr std::array solid_close_verbs{plenvas::PackedVerb::Solid, plenvas::PackedVerb::Close};

// A quad's verbs and points go in with one append each: the path's verbs and points as a move-to,
// three line-tos and the closing verbs make them, without a growth check and a copy per point.
constexpr std::array quad_verbs{plenvas::PackedVerb::MoveTo, plenvas::PackedVerb::LineTo, plenvas::PackedVerb::LineTo,
                                plenvas::PackedVerb::LineTo, plenvas::PackedVerb::Close};
constexpr std::array solid_quad_verbs{plenvas::PackedVerb::MoveTo, plenvas::PackedVerb::LineTo,
                                      plenvas::PackedVerb::LineTo, plenvas::PackedVerb::LineTo,
                                      plenvas::PackedVerb::Solid,  plenvas::PackedVerb::Close};

}  // namespace

void close_contour(plenvas::Path3& path) { path.append(close_verb, {}); }

void close_solid_contour(plenvas::Path3& path) { path.append(solid_close_verbs, {}); }

void add_quad(plenvas::Path3& path, const Quad3& quad) { path.append(quad_verbs, quad); }

void add_solid_quad(plenvas::Path3& path, const Quad3& quad) { path.append(solid_quad_verbs, quad); }

void add_flat_circle(plenvas::Path3& path, plenvas::Float3 centre, float radius) {
  path.ellipse(centre, {0.0f, 0.0f, 1.0f}, {radius, radius});
}

}  // namespace rallox::game::rendering
