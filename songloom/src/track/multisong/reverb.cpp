/*
 * Reads and writes a reverb preset as lines of a key and a number. Parsing starts from a default
 * preset, so missing keys keep their defaults and a repeated key takes its last value.
 */
#include "songloom/track/multisong/reverb.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/serialize.hpp"

#include "basis/utf8.hpp"
#include "numbrik/clamp.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace songloom::track::multisong {

std::expected<ReverbPreset, ParseError> parse_reverb_preset(std::span<const std::string> lines) {
  ReverbPreset preset;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t line_number = i + 1;
    const std::string_view line = basis::trim_white_space(lines[i]);
    if (line.empty()) {
      continue;
    }
    format::Tokens tokens(line);
    // The blank test above guarantees a token here. The line is trimmed, so the key starts at
    // offset 0 and its size marks where the value begins.
    const std::string_view key = *tokens.next();
    const std::string_view value = basis::trim_white_space(line.substr(key.size()));
    // The number is read before the key is judged, so a line with both wrong reports the value.
    const auto number = format::parse_float(value, line_number, "reverb value");
    if (!number) {
      return std::unexpected(format::err(line_number, fmt::format("invalid reverb value '{}'", value)));
    }
    if (key == "room_size") {
      // Values outside the range are pulled in, not rejected: 1.5 becomes 1.
      preset.room_size = numbrik::clamp(*number, 0.0f, 1.0f);
    } else if (key == "decay") {
      preset.decay = numbrik::clamp(*number, 0.0f, 1.0f);
    } else if (key == "mix") {
      preset.mix = numbrik::clamp(*number, 0.0f, 1.0f);
    } else if (key == "predelay") {
      // There is no upper limit; std::fmax also turns a not-a-number into 0.
      preset.predelay = std::fmax(*number, 0.0f);
    } else {
      return std::unexpected(format::err(line_number, fmt::format("unknown reverb key '{}'", key)));
    }
  }
  return preset;
}

std::expected<ReverbPreset, quiredoc::ParseError> ReverbPreset::parse(std::span<const std::string> lines) {
  auto preset = parse_reverb_preset(lines);
  if (!preset) {
    return std::unexpected(item_error(preset.error()));
  }
  return *preset;
}

void ReverbPreset::serialize(std::string& out) const { serialize_reverb_preset(*this, out); }

// Writes all four keys, defaults included, in a fixed order.
void serialize_reverb_preset(const ReverbPreset& preset, std::string& out) {
  out += "room_size " + serialize::float_text(preset.room_size) + "\n";
  out += "decay " + serialize::float_text(preset.decay) + "\n";
  out += "mix " + serialize::float_text(preset.mix) + "\n";
  out += "predelay " + serialize::float_text(preset.predelay) + "\n";
}

}  // namespace songloom::track::multisong
