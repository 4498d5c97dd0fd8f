/*
 * Builds the one stroke style that stroke_flat uses; the settings are written out so that lines
 * don't depend on the library's defaults.
 */
#include "look/draw.hpp"

namespace rallox::game::rendering {

plenvas::StrokeSettings race_stroke(float width) {
  plenvas::StrokeSettings settings;
  settings.dashes.clear();
  settings.dash_offset = 0.0f;
  settings.miter_limit = 10.0f;
  settings.line_width = width;
  settings.stencil_strokes = true;
  settings.line_cap_start = plenvas::LineCap::Butt;
  settings.line_cap_end = plenvas::LineCap::Butt;
  settings.line_join = plenvas::LineJoin::Miter;
  return settings;
}

}  // namespace rallox::game::rendering
