#include "editor/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include "rallox_logic/course_editor.hpp"

#include "look/canvas.hpp"
#include "look/draw.hpp"
#include "look/fonts.hpp"

namespace rallox::game::editor_view {

namespace theme = ui::theme;
using plenvas::Align;
using plenvas::Color;
using rallox_logic::Rule;
namespace track_plan = rallox_logic::track_plan;

namespace {

constexpr plenvas::Rect map_panel{40.0f, 90.0f, 820.0f, 560.0f};
constexpr plenvas::Rect side_panel{880.0f, 90.0f, 360.0f, 560.0f};

constexpr Color road_color{0.32f, 0.33f, 0.38f, 1.0f};

// Indexed by ItemKind.
constexpr std::array<Color, 7> item_colors{{
    {0.45f, 0.3f, 0.15f, 1.0f},   // mud
    {1.0f, 0.3f, 0.1f, 1.0f},     // lava
    {0.2f, 0.45f, 0.9f, 1.0f},    // puddle
    {1.0f, 0.55f, 0.15f, 1.0f},   // cone
    {0.25f, 0.25f, 0.28f, 1.0f},  // tires
    {0.6f, 0.6f, 0.65f, 1.0f},    // pillar
    {0.3f, 0.8f, 1.0f, 1.0f},     // boost
}};

// Indexed by Rule: the racing-line rule about round obstacles shares the text of rule 1.
constexpr std::array<std::size_t, 8> rule_text_index{0, 1, 2, 3, 4, 5, 6, 1};

// A loop whose end lies within half a tile of its start counts as closed on the map.
constexpr float closed_gap = 0.5f;

constexpr float side_x = 900.0f;
constexpr float side_width = 320.0f;
constexpr float heading_size = 20.0f;
constexpr float line_size = 15.0f;
constexpr float heading_step = 30.0f;
constexpr float line_step = 22.5f;

plenvas::Float2 mapped(const MapTransform& mapping, planar2::Vector point) {
  const planar2::Vector p = mapping.map(point);
  return {p.x, p.y};
}

// ---- where two roads meet ----

// A bend is drawn as chords, so its first and last chords do not run on in the direction of the
// straight they meet, and each square end stands across its own chord: on the outer side of the
// bend a wedge opens between the two ends. Both ends are therefore cut square to the mean of the
// two directions, and the road drawn first reaches a little under the one drawn over it, so no
// smoothed seam shows the panel between them.
constexpr float joined_ends_within = 0.5f;  // layout units: ends closer than this meet
constexpr float cut_piece = 0.25f;          // the short end piece that turns a square end
constexpr float tuck_under = 1.0f;          // how far the road drawn first runs on below the other

using Points = std::vector<plenvas::Float2>;

Points mapped_points(std::span<const planar2::Vector> points, const MapTransform& mapping) {
  Points on_map;
  on_map.reserve(points.size());
  for (const planar2::Vector& point : points) on_map.push_back(mapped(mapping, point));
  return on_map;
}

plenvas::Float2 minus(plenvas::Float2 a, plenvas::Float2 b) { return {a[0] - b[0], a[1] - b[1]}; }

std::optional<plenvas::Float2> unit_of(plenvas::Float2 v) {
  const float length = std::hypot(v[0], v[1]);
  if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
  return plenvas::Float2{v[0] / length, v[1] / length};
}

plenvas::Float2 along(plenvas::Float2 from, plenvas::Float2 direction, float distance) {
  return {from[0] + direction[0] * distance, from[1] + direction[1] * distance};
}

// The direction both ends are cut across where `before` ends and `after` starts; none when the
// two do not meet (an open loop, a point-only segment) or fold back on each other.
std::optional<plenvas::Float2> joint_direction(const Points& before, const Points& after) {
  if (before.size() < 2 || after.size() < 2) return std::nullopt;
  const plenvas::Float2 joint = before.back();
  const plenvas::Float2 gap = minus(after.front(), joint);
  if (!(std::hypot(gap[0], gap[1]) <= joined_ends_within)) return std::nullopt;
  const auto in = unit_of(minus(joint, before[before.size() - 2]));
  const auto out = unit_of(minus(after[1], after.front()));
  if (!in || !out) return std::nullopt;
  return unit_of({(*in)[0] + (*out)[0], (*in)[1] + (*out)[1]});
}

// The mapped points of every segment, their ends cut and tucked where roads meet: between one
// segment and the next, and from the last back to the first when the loop closes. Of two roads
// that meet, the one drawn first (earlier in the plan, or the first segment at the closing join)
// runs on under the other.
std::vector<Points> joined_roads(const rallox_logic::CourseOutline& outline, const MapTransform& mapping) {
  std::vector<Points> roads;
  roads.reserve(outline.segments.size());
  for (const rallox_logic::SegmentOutline& segment : outline.segments)
    roads.push_back(mapped_points(segment.points, mapping));
  const std::size_t n = roads.size();
  struct Cut {
    std::size_t before, after;
    plenvas::Float2 direction;
  };
  std::vector<Cut> cuts;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (const auto d = joint_direction(roads[k], roads[k + 1])) cuts.push_back({k, k + 1, *d});
  }
  if (n > 1 && outline.closing_gap() <= closed_gap) {
    if (const auto d = joint_direction(roads[n - 1], roads[0])) cuts.push_back({n - 1, 0, *d});
  }
  for (const Cut& cut : cuts) {
    Points& before = roads[cut.before];
    Points& after = roads[cut.after];
    const plenvas::Float2 joint = before.back();
    const bool before_drawn_first = cut.before < cut.after;
    before.push_back(along(joint, cut.direction, before_drawn_first ? tuck_under : cut_piece));
    after.insert(after.begin(), along(after.front(), cut.direction, before_drawn_first ? -cut_piece : -tuck_under));
  }
  return roads;
}

plenvas::Path2 open_path(const Points& points) {
  plenvas::Path2 path;
  if (points.empty()) return path;
  path.move_to(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
  return path;
}

template <class R>
void stroke_path(plenvas::Canvas<R>& canvas, plenvas::Path2& path, Color color, float width) {
  if (path.verbs().empty()) return;
  rendering::stroke_flat(canvas, path, color, width);
}

// ---- the side panel's lines ----

class SideColumn {
 public:
  explicit SideColumn(float y) : y_(y) {}

  void add(std::string text, float size, Color color, float step) {
    lines_.push_back({std::move(text), y_, size, color});
    y_ += step;
  }
  float y() const { return y_; }
  std::vector<SideLine> take() { return std::move(lines_); }

 private:
  std::vector<SideLine> lines_;
  float y_;
};

void add_selected_segment(SideColumn& column, const rallox_logic::CourseEditor& editor) {
  const auto& segments = editor.plan.segments;
  const track_plan::Segment& segment = segments[editor.selected];
  column.add(fmt::format("{} / {} · {}", editor.selected + 1, segments.size(), shape_text(segment)), heading_size,
             theme::TEXT, heading_step);
  column.add(fmt::format("width {} · items {}", segment.width, segment.items.size()), line_size, theme::DIM, line_step);
}

void add_missing_turn(SideColumn& column, const Texts& texts, std::int32_t missing) {
  if (missing == 0) return;
  column.add(fmt::format("{} {}°", texts[text::turn_missing], missing), line_size, theme::RED, line_step);
}

void add_verdict(SideColumn& column, const Texts& texts, const rallox_logic::CourseStatus& status) {
  if (std::holds_alternative<rallox_logic::rules::BuildFailed>(status)) {
    column.add(std::string(texts[text::no_segments]), heading_size, theme::RED, heading_step);
  } else if (std::holds_alternative<rallox_logic::rules::Ready>(status)) {
    column.add(std::string(texts[text::ready_to_race]), heading_size, theme::GREEN, heading_step);
  } else {
    column.add(std::string(texts[text::breaks_rule]), heading_size, theme::RED, heading_step);
    for (const Rule rule : listed_rules(std::get<rallox_logic::rules::Invalid>(status).violations)) {
      column.add(std::string(rule_text(texts, rule)), line_size, theme::RED, line_step);
    }
  }
}

void add_save_message(SideColumn& column, const Texts& texts, EditorState::Message message) {
  switch (message) {
    case EditorState::Message::Saved:
      column.add(std::string(texts[text::saved]), line_size, theme::GREEN, 0.0f);
      break;
    case EditorState::Message::SaveFailed:
      column.add(std::string(texts[text::save_failed]), line_size, theme::RED, 0.0f);
      break;
    case EditorState::Message::None:
      break;
  }
}

// ---- the screen's parts ----

template <class R>
void draw_title_and_panels(const EditorPicture& picture, plenvas::Canvas<R>& canvas, const theme::FontPair& fonts) {
  theme::text(canvas, fonts, {40.0f, 50.0f},
              fmt::format("{} · {}", picture.texts[text::track_editor], picture.editor.editor.plan.name), 30.0f,
              Align::Left, theme::TEXT);
  for (const plenvas::Rect& panel : {map_panel, side_panel}) {
    theme::fill_rounded(canvas, panel, 6.0f, theme::PANEL);
    theme::fill_rounded(canvas, {panel.x, panel.y, panel.w, 4.0f}, 2.0f, theme::ACCENT);
  }
}

template <class R>
void draw_course_map(const EditorPicture& picture, plenvas::Canvas<R>& canvas) {
  const rallox_logic::CourseEditor& editor = picture.editor.editor;
  const rallox_logic::CourseOutline outline = rallox_logic::outline(editor.plan);
  const MapTransform mapping = map_transform(outline);
  const std::vector<Points> roads = joined_roads(outline, mapping);
  for (std::size_t k = 0; k < outline.segments.size(); ++k) {
    const rallox_logic::SegmentOutline& segment = outline.segments[k];
    plenvas::Path2 road = open_path(roads[k]);
    stroke_path(canvas, road, k == editor.selected ? theme::ACCENT : road_color, road_stroke_width(segment.width));
    for (const rallox_logic::ItemOutline& item : segment.items) {
      theme::fill_circle(canvas, mapped(mapping, item.position), 5.0f, item_color(item.kind));
    }
  }
  theme::fill_circle(canvas, mapped(mapping, outline.start), 7.0f, theme::TEXT);
  if (outline.closing_gap() > closed_gap) {
    const std::array<planar2::Vector, 2> gap{outline.end, outline.start};
    plenvas::Path2 line = polyline(gap, mapping);
    stroke_path(canvas, line, theme::RED, 2.0f);
  }
}

template <class R>
void draw_key_help(const EditorPicture& picture, plenvas::Canvas<R>& canvas, const theme::FontPair& fonts) {
  theme::fitted_text(canvas, fonts, {640.0f, 676.0f}, picture.texts[text::editor_keys], 13.5f, 1200.0f, Align::Center,
                     theme::DIM);
  theme::fitted_text(canvas, fonts, {640.0f, 700.0f}, picture.texts[text::editor_buttons], 13.5f, 1200.0f,
                     Align::Center, theme::DIM);
}

}  // namespace

plenvas::Path2 polyline(std::span<const planar2::Vector> points, const MapTransform& mapping) {
  return open_path(mapped_points(points, mapping));
}

float road_stroke_width(float width_tiles) { return std::max(12.0f * width_tiles, 4.0f); }

Color item_color(track_plan::ItemKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < item_colors.size() ? item_colors[index] : theme::TEXT;
}

std::string shape_text(const track_plan::Segment& segment) {
  if (const auto* straight = std::get_if<track_plan::Straight>(&segment.shape)) {
    if (!straight->ground) return fmt::format("straight {}", straight->length);
    return fmt::format("straight {} · {}", straight->length, track_plan::display_name(*straight->ground));
  }
  const auto& curve = std::get<track_plan::Curve>(segment.shape);
  return fmt::format("{} {}° r{}", curve.side == track_plan::Side::Left ? "left" : "right", curve.angle, curve.radius);
}

std::string_view rule_text(const Texts& texts, Rule rule) {
  const auto index = static_cast<std::size_t>(rule);
  return index < rule_text_index.size() ? texts[text::rule_texts + rule_text_index[index]] : std::string_view{};
}

std::vector<Rule> listed_rules(std::span<const rallox_logic::Violation> violations) {
  std::vector<Rule> rules;
  for (const rallox_logic::Violation& violation : violations) {
    if (rules.empty() || rules.back() != violation.rule) rules.push_back(violation.rule);
  }
  return rules;
}

std::vector<SideLine> side_lines(const EditorState& state, const Texts& texts) {
  const rallox_logic::CourseEditor& editor = state.editor;
  SideColumn column(120.0f);
  if (editor.selected < editor.plan.segments.size()) add_selected_segment(column, editor);
  add_missing_turn(column, texts, editor.turning_left_to_close());
  add_verdict(column, texts, state.status());
  add_save_message(column, texts, state.message);
  return column.take();
}

template <class R>
void render_editor_side(const EditorState& state, const Texts& texts, plenvas::Canvas<R>& canvas,
                        const theme::FontPair& fonts) {
  for (const SideLine& line : side_lines(state, texts)) {
    theme::fitted_text(canvas, fonts, {side_x, line.y}, line.text, line.size, side_width, Align::Left, line.color);
  }
}

template <class R>
void render_editor_view(const EditorPicture& picture, plenvas::Canvas<R>& canvas, fonts::FontCache& font_cache) {
  theme::clear_screen(canvas);
  canvas.save();
  theme::Viewport::of_window({picture.window[0], picture.window[1]}).apply(canvas);
  theme::backdrop(canvas, picture.time);
  if (const auto fonts = rallox::fonts::ensure_loaded(font_cache, canvas)) {
    draw_title_and_panels(picture, canvas, *fonts);
    draw_course_map(picture, canvas);
    render_editor_side(picture.editor, picture.texts, canvas, *fonts);
    draw_key_help(picture, canvas, *fonts);
  }
  canvas.restore();
}

#define RALLOX_EDITOR_VIEW_DRAWING(Canvas)                                                             \
  template void render_editor_side(const EditorState&, const Texts&, Canvas&, const theme::FontPair&); \
  template void render_editor_view(const EditorPicture&, Canvas&, fonts::FontCache&);
RALLOX_EDITOR_VIEW_DRAWING(GameCanvas)
RALLOX_EDITOR_VIEW_DRAWING(RecordingCanvas)
#undef RALLOX_EDITOR_VIEW_DRAWING

}  // namespace rallox::game::editor_view
