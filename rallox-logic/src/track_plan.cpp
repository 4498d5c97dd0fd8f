/*
 * Converts a course between its saved text and a list of segments, and turns that list into a
 * Track. parse() repairs the text if needed, and read() takes it line by line, passing segments
 * and items to readers that append to the plan; an item joins the segment read last, so line order
 * matters. to_text() writes the same format back from the same keyword tables. build() replays the
 * segments on a TrackBuilder and places each segment's items right after its road is laid.
 */
#include "rallox_logic/track_plan.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include "basis/parse.hpp"
#include "basis/utf8.hpp"

#include "rallox_logic/track_builder.hpp"

namespace rallox_logic::track_plan {

namespace {

constexpr std::string_view header = "course 1";

// A theme is stored as its index here, and theme_color_table uses the same order. Reordering one
// table alone would give themes the wrong colours.
constexpr std::array<std::string_view, theme_count> theme_keywords{"grass", "snow", "dirt", "sand", "volcanic"};
constexpr std::array<std::array<Rgb, 2>, theme_count> theme_color_table{{
    {{{30, 130, 30}, {38, 148, 38}}},
    {{{200, 210, 220}, {210, 220, 230}}},
    {{{90, 65, 30}, {100, 72, 35}}},
    {{{180, 160, 100}, {190, 170, 110}}},
    {{{40, 30, 25}, {50, 35, 28}}},
}};

// In these keyword tables the position is the enumerator's number, which from_keyword() and
// to_keyword() cast to and from. Entries have to stay in the order of their enum.
constexpr std::array<std::string_view, 2> side_keywords{"left", "right"};
constexpr std::array<std::string_view, 4> ground_keywords{"ice", "slippery", "speed", "water"};
constexpr std::array<std::string_view, 4> ground_names{"Ice", "Slippery", "Speed", "Water"};
constexpr std::array<std::string_view, 7> item_keywords{"mud", "lava", "puddle", "cone", "tires", "pillar", "boost"};

// The value whose keyword is `word`, for enumerations numbered 0, 1, 2, ...
template <class E, std::size_t N>
std::optional<E> from_keyword(const std::array<std::string_view, N>& keywords, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keywords[i] == word) {
      return static_cast<E>(i);
    }
  }
  return std::nullopt;
}

template <class E, std::size_t N>
std::string_view to_keyword(const std::array<std::string_view, N>& keywords, E value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? keywords[index] : std::string_view{};
}

// The text up to its `count`-th Unicode scalar value. The text must be valid UTF-8.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  const basis::Utf8Scalars scalars(text);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    // Reached with seen == count only when the text is longer than count. Cutting where the next
    // character starts keeps multi-byte characters whole: with count 3, "abcd" is cut at the d and
    // gives "abc".
    if (seen == count) {
      return text.substr(0, it.offset());
    }
    ++seen;
  }
  return text;
}

std::string cut_name(std::string_view name) {
  if (basis::is_valid_utf8(name)) {
    return std::string(first_characters(name, name_limit));
  }
  const std::string repaired = basis::to_utf8_lossy(name);
  // first_characters() returns a view into repaired, so the text is copied out before that local
  // string goes.
  return std::string(first_characters(repaired, name_limit));
}

// The text without White_Space at its end (a name line ends where its trimmed line ends, so a
// name cut in front of a blank would not read back the same).
std::string_view without_trailing_white_space(std::string_view text) {
  const std::string_view trimmed = basis::trim_white_space(text);
  if (trimmed.empty()) {
    return {};
  }
  // trimmed points into text, so the pointer difference counts the leading blanks, which are kept:
  // "  a b " becomes "  a b".
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Words separated by White_Space.
std::vector<std::string_view> split_words(std::string_view line) {
  constexpr std::size_t none = std::string_view::npos;
  std::vector<std::string_view> words;
  std::size_t start = none;
  const basis::Utf8Scalars scalars(line);
  for (auto it = scalars.begin(); it != scalars.end(); ++it) {
    // Bytes that do not decode are not blanks, so they stay part of a word.
    const bool blank = it.valid() && basis::is_white_space(*it);
    if (blank && start != none) {
      words.push_back(line.substr(start, it.offset() - start));
      start = none;
    } else if (!blank && start == none) {
      start = it.offset();
    }
  }
  if (start != none) {
    words.push_back(line.substr(start));
  }
  return words;
}

std::string join(std::span<const std::string_view> words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += words[i];
  }
  return text;
}

using LineResult = std::expected<void, std::string>;

LineResult read_item(std::span<const std::string_view> words, TrackPlan& plan) {
  if (words.size() != 4) {
    return std::unexpected("an item needs a kind, a distance and an offset");
  }
  const auto kind = from_keyword<ItemKind>(item_keywords, words[1]);
  if (!kind) {
    return std::unexpected(fmt::format("unknown item `{}`", words[1]));
  }
  const auto distance = basis::parse_int<std::uint8_t>(words[2]);
  if (!distance) {
    return std::unexpected(fmt::format("distance `{}` is not a whole number", words[2]));
  }
  const auto offset = basis::parse_int<std::int8_t>(words[3]);
  if (!offset) {
    return std::unexpected(fmt::format("offset `{}` is not a whole number", words[3]));
  }
  if (plan.segments.empty()) {
    return std::unexpected("an item before the first segment");
  }
  // An item belongs to the segment read last, and build() measures its distance back from the end
  // of that segment.
  std::vector<Item>& items = plan.segments.back().items;
  if (items.size() >= items_per_segment) {
    return std::unexpected("too many items on one segment");
  }
  items.push_back({*kind, *distance, *offset});
  return {};
}

LineResult read_straight(std::span<const std::string_view> words, TrackPlan& plan) {
  if (words.size() < 2) {
    return std::unexpected("missing length");
  }
  const auto length = number("length", words[1], straight_lengths);
  if (!length) {
    return std::unexpected(length.error());
  }
  std::optional<SectionGround> ground;
  std::span<const std::string_view> clause = words.subspan(2);
  // The ground clause is looked for at the end, so it has to come last. "straight 20 width 5
  // ground ice" has 6 words, which leaves 2 for the clause, "width 5". "straight 20 ground ice"
  // leaves none, and width() supplies its default.
  if (words.size() >= 3 && words[words.size() - 2] == "ground") {
    ground = from_keyword<SectionGround>(ground_keywords, words.back());
    if (!ground) {
      return std::unexpected(fmt::format("unknown ground `{}`", words.back()));
    }
    // At least four words here: a lone "ground" in place of the length is no number.
    clause = words.subspan(2, std::max<std::size_t>(words.size(), 4) - 4);
  }
  const auto half_width = width(clause);
  if (!half_width) {
    return std::unexpected(half_width.error());
  }
  plan.segments.push_back({Straight{*length, ground}, *half_width, {}});
  return {};
}

LineResult read_curve(std::span<const std::string_view> words, TrackPlan& plan) {
  if (words.size() < 4) {
    return std::unexpected("a curve needs a side, an angle and a radius");
  }
  const auto side = from_keyword<Side>(side_keywords, words[1]);
  if (!side) {
    return std::unexpected(fmt::format("unknown side `{}`", words[1]));
  }
  // Parsed here and not by number(), whose 8-bit result could not hold an angle above 255.
  const auto angle = basis::parse_int<std::uint16_t>(words[2]);
  if (!angle) {
    return std::unexpected(fmt::format("angle `{}` is not a number", words[2]));
  }
  if (std::find(curve_angles.begin(), curve_angles.end(), *angle) == curve_angles.end()) {
    return std::unexpected(fmt::format("angle `{}` is not one of the editor's choices", words[2]));
  }
  const auto radius = number("radius", words[3], curve_radii);
  if (!radius) {
    return std::unexpected(radius.error());
  }
  const auto half_width = width(words.subspan(4));
  if (!half_width) {
    return std::unexpected(half_width.error());
  }
  plan.segments.push_back({Curve{*side, *angle, *radius}, *half_width, {}});
  return {};
}

// One line after the header, already trimmed and not empty.
LineResult read_line(std::string_view line, TrackPlan& plan) {
  // The name is taken before the line is split into words, so its inner spacing survives. Trimming
  // turns the line of an empty name into a bare "name", hence the second test.
  constexpr std::string_view name_prefix = "name ";
  if (line.starts_with(name_prefix) || line == "name") {
    // A bare "name" is shorter than the prefix, and substr() throws for a start past the end.
    const std::string_view rest = line.substr(std::min(line.size(), name_prefix.size()));
    plan.name = std::string(without_trailing_white_space(first_characters(rest, name_limit)));
    return {};
  }
  const std::vector<std::string_view> words = split_words(line);
  const std::string_view first = words.empty() ? std::string_view{} : words.front();
  // A theme line with any other number of words falls through to the unknown line error.
  if (words.size() == 2 && first == "theme") {
    const auto theme = from_keyword<std::uint8_t>(theme_keywords, words[1]);
    if (!theme) {
      return std::unexpected(fmt::format("unknown theme `{}`", words[1]));
    }
    plan.theme = *theme;
    return {};
  }
  if (first == "item") {
    return read_item(words, plan);
  }
  if (first == "straight") {
    return read_straight(words, plan);
  }
  if (first == "curve") {
    return read_curve(words, plan);
  }
  return std::unexpected(fmt::format("unknown line `{}`", line));
}

// Lines are counted from 1, blank ones included, so the number in an error matches the text. The
// first bad line ends the reading and the partly filled plan is dropped. A plan without segments
// is accepted here; build() is what rejects it.
std::expected<TrackPlan, PlanError> read(std::string_view text) {
  TrackPlan plan;
  std::size_t number = 0;
  std::size_t position = 0;
  while (true) {
    const std::size_t end = text.find('\n', position);
    const std::string_view line = basis::trim_white_space(
        text.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
    ++number;
    if (number == 1) {
      if (line != header) {
        return std::unexpected(PlanError::first_line());
      }
    } else if (!line.empty()) {
      if (LineResult result = read_line(line, plan); !result) {
        return std::unexpected(PlanError::at_line(number, std::move(result.error())));
      }
    }
    // The last line need not end in a line feed. If it does, an empty line follows and is skipped.
    // Empty text still makes one pass and fails the header test.
    if (end == std::string_view::npos) {
      return plan;
    }
    position = end + 1;
  }
}

}  // namespace

std::string_view theme_keyword(std::uint8_t theme) {
  // A number past the table falls back to theme 0, so to_text() writes a keyword that read_line()
  // knows.
  return theme < theme_count ? theme_keywords[theme] : theme_keywords[0];
}

std::array<Rgb, 2> theme_colors(std::uint8_t theme) {
  return theme < theme_count ? theme_color_table[theme] : theme_color_table[0];
}

std::string_view keyword(Side side) { return to_keyword(side_keywords, side); }
std::string_view keyword(SectionGround ground) { return to_keyword(ground_keywords, ground); }
std::string_view keyword(ItemKind kind) { return to_keyword(item_keywords, kind); }
std::string_view display_name(SectionGround ground) { return to_keyword(ground_names, ground); }

GroundType ground_type(SectionGround ground) {
  switch (ground) {
    case SectionGround::Ice:
      return GroundType::Ice;
    case SectionGround::Slippery:
      return GroundType::Slippery;
    case SectionGround::Speed:
      return GroundType::SpeedFloor;
    case SectionGround::Water:
      return GroundType::Water;
  }
  // Reached only by a value outside the cases above.
  return GroundType::Road;
}

std::string PlanError::message() const {
  switch (kind) {
    case Kind::FirstLine:
      return fmt::format("the first line is not `{}`", header);
    case Kind::NoSegments:
      return "the course has no segments";
    case Kind::Line:
      return fmt::format("line {}: {}", line, reason);
  }
  return {};
}

TrackPlan::TrackPlan(std::string_view name) : name(cut_name(name)) {}

std::int32_t TrackPlan::turning() const {
  std::int64_t sum = 0;
  for (const Segment& segment : segments) {
    if (const auto* curve = std::get_if<Curve>(&segment.shape)) {
      // Degrees, with left negative: a left turn of 90 and a right turn of 180 give 90. The 64-bit
      // sum lets the clamp act before the result is narrowed.
      sum += curve->side == Side::Left ? -std::int64_t{curve->angle} : std::int64_t{curve->angle};
    }
  }
  // Only a plan of more than 32,768 curves of impossible angles could leave the range.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::expected<TrackPlan, PlanError> TrackPlan::parse(std::string_view text) {
  if (basis::is_valid_utf8(text)) {
    return read(text);
  }
  // Bytes that are not UTF-8 become U+FFFD, so a name read from them is text again.
  const std::string repaired = basis::to_utf8_lossy(text);
  // read() copies the name into the plan, so the plan does not depend on repaired after the
  // return.
  return read(repaired);
}

// The width is written for each segment, even where reading would fill in the same default. Items
// go directly below their segment, because reading ties them to the latest one.
std::string TrackPlan::to_text() const {
  std::string text;
  text += header;
  text += "\nname ";
  text += name;
  text += "\ntheme ";
  text += theme_keyword(theme);
  text += '\n';
  for (const Segment& segment : segments) {
    if (const auto* straight = std::get_if<Straight>(&segment.shape)) {
      text += fmt::format("straight {} width {}", straight->length, segment.width);
      if (straight->ground) {
        text += " ground ";
        text += keyword(*straight->ground);
      }
      text += '\n';
    } else if (const auto* curve = std::get_if<Curve>(&segment.shape)) {
      text +=
          fmt::format("curve {} {} {} width {}\n", keyword(curve->side), curve->angle, curve->radius, segment.width);
    }
    for (const Item& item : segment.items) {
      text += fmt::format("item {} {} {}\n", keyword(item.kind), item.distance, static_cast<int>(item.offset));
    }
  }
  return text;
}

std::expected<Track, PlanError> TrackPlan::build(TrackDetail detail) const {
  if (segments.empty()) {
    return std::unexpected(PlanError::no_segments());
  }
  // The start position has no lasting effect, since TrackBuilder::build() shifts the course into
  // its grid. Heading 0 points along +x.
  TrackBuilder builder({10.0f, 40.0f}, 0.0f);
  const std::array<Rgb, 2> colors = theme_colors(theme);
  builder.ground_colors(colors[0], colors[1]);
  for (const Segment& segment : segments) {
    // Has to come before the road is laid, so that the segment's waypoints take this width. The
    // waypoint shared with the previous segment keeps the old one, and the road tapers between
    // them.
    builder.width(static_cast<float>(segment.width));
    if (const auto* straight = std::get_if<Straight>(&segment.shape)) {
      const auto length = static_cast<float>(straight->length);
      builder.straight(length);
      if (straight->ground) {
        // Depends on the pen still standing at the end of the straight: the strip is measured back
        // from there and covers its full length.
        builder.surface_section(ground_type(*straight->ground), 0.0f, length);
      }
    } else if (const auto* curve = std::get_if<Curve>(&segment.shape)) {
      const auto angle = static_cast<float>(curve->angle);
      builder.curve(curve->side == Side::Left ? -angle : angle, static_cast<float>(curve->radius));
    }
    for (const Item& item : segment.items) {
      const auto back = static_cast<float>(item.distance);
      // Offsets count half tiles, with right positive. On a straight of 20, distance 5 and offset
      // -3 give a spot 15 tiles in and 1.5 tiles to the left. On a curve the distance follows the
      // final heading, not the arc.
      const float side = static_cast<float>(item.offset) * 0.5f;
      switch (item.kind) {
        case ItemKind::Cone:
          builder.cone(back, side);
          break;
        case ItemKind::Tires:
          builder.tires(back, side);
          break;
        case ItemKind::Pillar:
          builder.obstacle(back, side, 14.0f);
          // Pillar and boost radii are given in pixels, whereas puddle() takes tiles: its 1.8 is
          // 57.6 pixels.
          break;
        case ItemKind::Boost:
          builder.boost(back, side, 18.0f, 400.0f);
          break;
        case ItemKind::Mud:
          builder.puddle(GroundType::Mud, back, side, 1.8f);
          break;
        case ItemKind::Lava:
          builder.puddle(GroundType::Lava, back, side, 1.8f);
          break;
        case ItemKind::Puddle:
          builder.puddle(GroundType::Water, back, side, 1.8f);
          break;
      }
    }
  }
  return std::move(builder).build(detail);
}

// name serves only as the label in the error messages, which quote the text as it was written.
std::expected<std::uint8_t, std::string> number(std::string_view name, std::string_view text,
                                                std::span<const std::uint8_t> choices) {
  const auto value = basis::parse_int<std::uint8_t>(text);
  if (!value) {
    return std::unexpected(fmt::format("{} `{}` is not a number", name, text));
  }
  if (std::find(choices.begin(), choices.end(), *value) == choices.end()) {
    return std::unexpected(fmt::format("{} `{}` is not one of the editor's choices", name, text));
  }
  return *value;
}

// No words mean the default half width of 4. Otherwise only "width" and one number will do, which
// also rejects a misplaced ground clause: the words "ground ice width 5" are reported as
// unexpected.
std::expected<std::uint8_t, std::string> width(std::span<const std::string_view> words) {
  if (words.empty()) {
    return std::uint8_t{4};
  }
  if (words.size() == 2 && words[0] == "width") {
    return number("width", words[1], widths);
  }
  return std::unexpected(fmt::format("unexpected `{}`", join(words)));
}

}  // namespace rallox_logic::track_plan
