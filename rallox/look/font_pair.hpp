#pragma once

// The interface's two fonts as the canvas's font store knows them: the main font and its CJK
// fallback, handed together to every text as a fallback chain.

#include <optional>
#include <utility>

#include "plenvas/text/font_id.hpp"

namespace rallox::fonts {

// (main font, CJK fallback); the two may be the same font.
using FontPair = std::pair<plenvas::FontId, plenvas::FontId>;

// The pair as loaded into one canvas: empty until the first view that draws text loads it (see
// ensure_loaded), then kept for that canvas. The frame hands it down to the views.
using FontCache = std::optional<FontPair>;

}  // namespace rallox::fonts
