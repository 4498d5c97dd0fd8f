#pragma once

// A named set of reverb settings: the body of a "## <name>" item of the "Reverb" block.

#include "songloom/parse_error.hpp"

#include "quiredoc/error.hpp"
#include "quiredoc/section_list.hpp"

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace songloom::track::multisong {

struct ReverbPreset {
  float room_size = 0.5f;  // 0..1
  float decay = 0.7f;      // 0..1
  float mix = 0.4f;        // 0..1
  float predelay = 0.01f;  // seconds, at least 0

  // The items of the "Reverb" block of a music document. Their errors carry only the body line.
  static constexpr std::string_view block_name = "Reverb";
  static std::expected<ReverbPreset, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  void rename_references(const quiredoc::RenameMap&) {}

  bool operator==(const ReverbPreset&) const = default;
};

// Reads "key value" lines; values out of range are clamped and a value that is not a number
// stores 0. A `Line` error names the body line, counted from 1.
std::expected<ReverbPreset, ParseError> parse_reverb_preset(std::span<const std::string> lines);

// Appends all four settings, one line each.
void serialize_reverb_preset(const ReverbPreset& preset, std::string& out);

}  // namespace songloom::track::multisong
