#pragma once

// Named sets of song parameter values ("Snapshots") and timed text lines ("Subtitles").

#include "songloom/parse_error.hpp"

#include "quiredoc/section_list.hpp"

#include <cstddef>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace songloom::song {

struct Subtitle {
  std::string text;  // empty: no text from this beat on
  float beat = 0.0f;

  bool operator==(const Subtitle&) const = default;
};

}  // namespace songloom::song

namespace songloom {

struct Snapshot {
  std::map<std::string, float> values;

  static constexpr std::string_view block_name = "Snapshots";
  static std::expected<Snapshot, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  void rename_references(const quiredoc::RenameMap&) {}

  bool operator==(const Snapshot&) const = default;
};

struct SubtitleTrack {
  std::vector<song::Subtitle> lines;  // sorted by beat

  static constexpr std::string_view block_name = "Subtitles";
  static std::expected<SubtitleTrack, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  void rename_references(const quiredoc::RenameMap&) {}

  bool operator==(const SubtitleTrack&) const = default;
};

}  // namespace songloom

namespace songloom::track::format {

// "<beat> [text]" on a trimmed, non-empty line.
std::expected<song::Subtitle, ParseError> parse_subtitle_line(std::string_view line, std::size_t line_number);

}  // namespace songloom::track::format

namespace songloom::track::serialize {

void write_subtitle_line(std::string& out, const song::Subtitle& subtitle);

}  // namespace songloom::track::serialize
