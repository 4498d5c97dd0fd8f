#pragma once

// A player's own course as the editor holds it and the course file stores it: a name, a theme and
// a list of straights and curves, each with a road half-width, straights optionally with a ground,
// and up to eight items per segment. `build` lays it with the track builder.
//
// The course file is line-based UTF-8:
//
//   course 1
//   name My course
//   theme snow
//   straight 20 width 4 ground ice
//   item cone 10 -2
//   curve right 90 10 width 4
//
// Reading is strict: the first bad line ends it with an error that names the line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic::track_plan {

// Unicode scalar values, not bytes.
inline constexpr std::size_t name_limit = 24;
inline constexpr std::size_t items_per_segment = 8;

// The only values the editor offers and the reader accepts.
inline constexpr std::array<std::uint8_t, 4> straight_lengths{6, 12, 20, 30};
inline constexpr std::array<std::uint16_t, 2> curve_angles{45, 90};
inline constexpr std::array<std::uint8_t, 2> curve_radii{7, 10};
inline constexpr std::array<std::uint8_t, 3> widths{3, 4, 5};

// Themes are plain numbers: 0 grass, 1 snow, 2 dirt, 3 sand, 4 volcanic.
inline constexpr std::uint8_t theme_count = 5;
// The keyword of a theme; an unknown number counts as grass.
std::string_view theme_keyword(std::uint8_t theme);
// Colour A and colour B of the off-road chequer; an unknown number counts as grass.
std::array<Rgb, 2> theme_colors(std::uint8_t theme);

enum class Side : std::uint8_t {
  Left = 0,
  Right = 1,
};

enum class SectionGround : std::uint8_t {
  Ice = 0,
  Slippery = 1,
  Speed = 2,
  Water = 3,
};

enum class ItemKind : std::uint8_t {
  Mud = 0,
  Lava = 1,
  Puddle = 2,
  Cone = 3,
  Tires = 4,
  Pillar = 5,
  Boost = 6,
};

std::string_view keyword(Side side);
std::string_view keyword(SectionGround ground);
std::string_view keyword(ItemKind kind);
// "Ice", "Slippery", "Speed" or "Water", as the editor shows it.
std::string_view display_name(SectionGround ground);
GroundType ground_type(SectionGround ground);

struct Item {
  ItemKind kind = ItemKind::Cone;
  // Tiles back from the end of the segment.
  std::uint8_t distance = 0;
  // Half tiles to the right of the centre line; negative to the left.
  std::int8_t offset = 0;

  friend bool operator==(const Item&, const Item&) = default;
};

struct Straight {
  std::uint8_t length = 12;  // tiles
  std::optional<SectionGround> ground;

  friend bool operator==(const Straight&, const Straight&) = default;
};

struct Curve {
  Side side = Side::Right;
  std::uint16_t angle = 90;  // degrees
  std::uint8_t radius = 10;  // tiles

  friend bool operator==(const Curve&, const Curve&) = default;
};

using Shape = std::variant<Straight, Curve>;

struct Segment {
  Shape shape;
  // The road's half-width in tiles.
  std::uint8_t width = 4;
  std::vector<Item> items;

  friend bool operator==(const Segment&, const Segment&) = default;
};

struct PlanError {
  enum class Kind : std::uint8_t {
    FirstLine,   // the text does not start with the header line
    NoSegments,  // only from `build`
    Line,        // a bad line: `line` and `reason` say which and why
  };

  Kind kind = Kind::FirstLine;
  std::size_t line = 0;  // from 1
  std::string reason;

  static PlanError first_line() { return {Kind::FirstLine, 0, {}}; }
  static PlanError no_segments() { return {Kind::NoSegments, 0, {}}; }
  static PlanError at_line(std::size_t line, std::string reason) { return {Kind::Line, line, std::move(reason)}; }

  std::string message() const;

  friend bool operator==(const PlanError&, const PlanError&) = default;
};

struct TrackPlan {
  std::string name;
  std::uint8_t theme = 0;
  std::vector<Segment> segments;

  TrackPlan() = default;
  // The first `name_limit` characters of the name, theme grass, no segments.
  explicit TrackPlan(std::string_view name);

  // The sum of the curve angles in degrees, right turns positive.
  std::int32_t turning() const;

  // Reads a course file. A plan without segments reads fine; `build` refuses it.
  static std::expected<TrackPlan, PlanError> parse(std::string_view text);
  // The course file of the plan, ending with a newline.
  std::string to_text() const;

  // Lays the course from (10, 40) tiles facing right, with 3 laps. The builder closes the loop,
  // so a plan that does not turn a full circle still gives a closed course.
  std::expected<Track, PlanError> build(TrackDetail detail = TrackDetail::Drawn) const;

  friend bool operator==(const TrackPlan&, const TrackPlan&) = default;
};

// A choice number of a line: an unsigned 8-bit decimal (a "+" allowed) among `choices`. The error
// is the reason for the line's message; `name` is the number's name in it.
std::expected<std::uint8_t, std::string> number(std::string_view name, std::string_view text,
                                                std::span<const std::uint8_t> choices);
// The optional width clause of a segment line: nothing (width 4) or "width" and a choice.
std::expected<std::uint8_t, std::string> width(std::span<const std::string_view> words);

}  // namespace rallox_logic::track_plan

namespace rallox_logic {

using track_plan::ItemKind;
using track_plan::PlanError;
using track_plan::SectionGround;
using track_plan::Side;
using track_plan::TrackPlan;

}  // namespace rallox_logic
