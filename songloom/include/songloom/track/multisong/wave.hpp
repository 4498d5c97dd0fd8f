#pragma once

// A custom wave shape: the body of a "## <name>" item of the "Waves" block.

#include <songloom/parse_error.hpp>
#include <songloom/song.hpp>

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace songloom::track::multisong {

// One period of a shape: vertices in non-decreasing x within 0..1, x being the phase.
struct Wave {
  std::vector<song::WavePoint> points;

  bool operator==(const Wave&) const = default;
};

// Reads one vertex "<x> <y> [curve]" per line. A `Line` error names the body line, counted from 1.
std::expected<Wave, ParseError> parse_wave(std::span<const std::string> lines);

void serialize_wave(const Wave& wave, std::string& out);

}  // namespace songloom::track::multisong
