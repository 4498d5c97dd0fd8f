#pragma once

// The texts a view recorded on a canvas that only records: each run of glyph quads drawn on the
// screen with its colour and its extent, for tests that check where and in which colour a line of
// text went without reading its glyphs.

#include <vector>

#include "look/canvas.hpp"
#include "recorded_draws.hpp"

namespace rallox::game::recorded {

using TextRun = GlyphRun;

// The glyph runs on the screen in recording order.
inline std::vector<TextRun> drawn_texts(const RecordingCanvas& canvas) { return glyph_runs(canvas); }

inline Drawn text_of(plenvas::Color color) {
  const Drawn f = fill_of(color);
  return {'T', f.r, f.g, f.b, f.a};
}

}  // namespace rallox::game::recorded
