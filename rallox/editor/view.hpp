#pragma once

// The course editor's screen, in layout units:
//
//   title "Track editor · <name>"
//   map panel   [40, 90, 820, 560]    the course from above: each segment's road as a thick line
//                                     (the selected one in the accent colour), its items as dots,
//                                     the start as a white dot, a red line back to the start while
//                                     the loop does not close
//   side panel  [880, 90, 360, 560]   the selected segment, the turn still missing, the verdict of
//                                     the course rules, the last save message
//   key help at y 676 (keyboard) and 700 (gamepad)
//
// Everything is worked out anew from the editor state every frame, from const data; the fonts come
// from the frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "planar2/vector.hpp"
#include "plenvas/canvas/canvas.hpp"
#include "plenvas/color.hpp"
#include "plenvas/path/path.hpp"
#include "rallox_logic/rules.hpp"
#include "rallox_logic/track_plan.hpp"

#include "editor/editor.hpp"
#include "look/theme.hpp"
#include "texts/texts.hpp"

namespace rallox::game {

// What the editor's screen reads: the editing session and what of the rest of the game it shows.
// Built by the caller for one frame; the drawing changes none of it.
struct EditorPicture {
  const EditorState& editor;
  const Texts& texts;
  float time = 0.0f;              // the game clock
  std::array<float, 2> window{};  // pixels
};

}  // namespace rallox::game

namespace rallox::game::editor_view {

// A move to the first mapped point and a line to each further one, left open; empty for no points.
plenvas::Path2 polyline(std::span<const planar2::Vector> points, const MapTransform& mapping);

// The road of a segment on the map: twice its width in tiles times 6 units, whatever the map's
// scale, so narrow and wide roads tell apart on a large course too; never thinner than 4.
float road_stroke_width(float width_tiles);

// The colour of an item's dot on the map.
plenvas::Color item_color(rallox_logic::track_plan::ItemKind kind);

// "straight 12", "straight 12 · Ice" or "left 90° r10".
std::string shape_text(const rallox_logic::track_plan::Segment& segment);

// The text of a broken course rule; the two racing-line rules share one text.
std::string_view rule_text(const Texts& texts, rallox_logic::Rule rule);

// The broken rules as the side panel lists them: in the order found, a rule repeated right after
// itself shown once.
std::vector<rallox_logic::Rule> listed_rules(std::span<const rallox_logic::Violation> violations);

// One line of the side panel, drawn left-aligned at x 900 and shrunk to 320 units.
struct SideLine {
  std::string text;
  float y = 0.0f;  // the centre of the line
  float size = 0.0f;
  plenvas::Color color{};

  friend bool operator==(const SideLine&, const SideLine&) = default;
};

// The side panel's lines from top to bottom.
std::vector<SideLine> side_lines(const EditorState& state, const Texts& texts);

// Draws the side panel's lines.
template <class R>
void render_editor_side(const EditorState& state, const Texts& texts, plenvas::Canvas<R>& canvas,
                        const ui::theme::FontPair& fonts);

// The whole screen; without fonts (loaded into the cache when absent) only the backdrop.
template <class R>
void render_editor_view(const EditorPicture& picture, plenvas::Canvas<R>& canvas, fonts::FontCache& fonts);

}  // namespace rallox::game::editor_view
