/*
 * Reads and writes a wave as one vertex per line: x, y and an optional curve. Parsing checks each
 * vertex against the one before it, so the points it returns are ordered by x, and blank input
 * gives a wave without points.
 */
#include "songloom/track/multisong/wave.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/serialize.hpp"

#include "basis/utf8.hpp"

namespace songloom::track::multisong {

std::expected<Wave, ParseError> parse_wave(std::span<const std::string> lines) {
  Wave wave;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t line_number = i + 1;
    const std::string_view line = basis::trim_white_space(lines[i]);
    if (line.empty()) {
      continue;
    }
    format::Tokens tokens(line);
    std::vector<std::string_view> parts;
    while (const std::optional<std::string_view> token = tokens.next()) {
      parts.push_back(*token);
    }
    // The count is tested before anything is parsed, which makes parts[0] and parts[1] valid
    // below.
    if (parts.size() != 2 && parts.size() != 3) {
      return std::unexpected(format::err(line_number, "wave vertex needs '<x> <y>' plus an optional curve"));
    }
    const auto x = format::parse_float(parts[0], line_number, "wave x");
    if (!x) {
      return std::unexpected(x.error());
    }
    const auto y = format::parse_float(parts[1], line_number, "wave y");
    if (!y) {
      return std::unexpected(y.error());
    }
    // The negated form also rejects an x that is not a number. No such range applies to y.
    if (!(*x >= 0.0f && *x <= 1.0f)) {
      return std::unexpected(format::err(line_number, "wave x must be within 0..=1"));
    }
    // Equal x values are allowed and make a vertical step, as in "0.5 1" followed by "0.5 -1".
    if (!wave.points.empty() && wave.points.back().x > *x) {
      return std::unexpected(format::err(line_number, "wave vertices must run in non-decreasing x"));
    }
    // This default must match the one in serialize_wave, which leaves an ease curve out; otherwise
    // a written wave would read back with different curves.
    song::Curve curve = song::Curve::ease();
    if (parts.size() == 3) {
      const auto parsed = format::parse_curve(parts[2], line_number);
      if (!parsed) {
        return std::unexpected(parsed.error());
      }
      curve = *parsed;
    }
    wave.points.push_back(song::WavePoint{*x, *y, curve});
  }
  return wave;
}

std::expected<Wave, quiredoc::ParseError> Wave::parse(std::span<const std::string> lines) {
  auto wave = parse_wave(lines);
  if (!wave) {
    return std::unexpected(positioned_item_error(wave.error()));
  }
  return std::move(*wave);
}

void Wave::serialize(std::string& out) const { serialize_wave(*this, out); }

void serialize_wave(const Wave& wave, std::string& out) {
  for (const song::WavePoint& point : wave.points) {
    out += serialize::trim_float(point.x);
    out += ' ';
    out += serialize::trim_float(point.y);
    if (point.curve != song::Curve::ease()) {
      out += ' ';
      out += format::curve_name(point.curve);
    }
    out += '\n';
  }
}

}  // namespace songloom::track::multisong
