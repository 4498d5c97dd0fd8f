#pragma once

// The body format of a "## <name>" item of the "Tunings" block.

#include "songloom/parse_error.hpp"
#include "songloom/song.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace songloom::track::multisong {

// n when the tuning is n equal steps of the octave (n >= 2), else nothing.
std::optional<std::size_t> equal_steps(const song::Tuning& tuning);

// Reads a tuning body. A `Line` error names the body line, counted from 1.
std::expected<song::Tuning, ParseError> parse_tuning(std::span<const std::string> lines);

// Appends the body: "equal N" for an equal temperament of the octave, else an optional
// "period R" line and the line of ratios.
void serialize_tuning(const song::Tuning& tuning, std::string& out);

}  // namespace songloom::track::multisong
