#pragma once

// A custom wave shape: the body of a "## <name>" item of the "Waves" block.

#include "songloom/parse_error.hpp"
#include "songloom/song.hpp"

#include "quiredoc/error.hpp"
#include "quiredoc/section_list.hpp"

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace songloom::track::multisong {

// One period of a shape: vertices in non-decreasing x within 0..1, x being the phase.
struct Wave {
  std::vector<song::WavePoint> points;

  // The items of the "Waves" block of a music document.
  static constexpr std::string_view block_name = "Waves";
  static std::expected<Wave, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  void rename_references(const quiredoc::RenameMap&) {}

  bool operator==(const Wave&) const = default;
};

// Reads one vertex "<x> <y> [curve]" per line. A `Line` error names the body line, counted from 1.
std::expected<Wave, ParseError> parse_wave(std::span<const std::string> lines);

void serialize_wave(const Wave& wave, std::string& out);

}  // namespace songloom::track::multisong
