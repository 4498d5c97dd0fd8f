#pragma once

// The interface's two fonts as the canvas's font store knows them: the main font and its CJK
// fallback, handed together to every text as a fallback chain.

#include <utility>

#include "plenvas/text/font_id.hpp"

namespace rallox::fonts {

// (main font, CJK fallback); the two may be the same font.
using FontPair = std::pair<plenvas::FontId, plenvas::FontId>;

}  // namespace rallox::fonts
