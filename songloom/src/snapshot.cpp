/*
 * Reads and writes two kinds of line-based text: a table of named float values, and a list of
 * timed subtitle lines. Both parsers trim a line, skip it when blank, count lines from 1 for
 * messages, and stop at the first bad line, whose error item_error wraps. Subtitle lines go
 * through parse_subtitle_line and write_subtitle_line, defined further down, and are sorted by
 * beat once the last line is read.
 */
#include "songloom/snapshot.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/serialize.hpp"

#include "basis/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <compare>
#include <utility>

namespace songloom {

namespace {

// The text before the first white-space character and the position just after that character.
std::pair<std::string_view, std::optional<std::size_t>> first_word(std::string_view line) {
  track::format::Tokens tokens(line);
  const std::string_view word = tokens.next().value_or(std::string_view{});
  // The token is a view into the line, so the pointer difference is its offset. This needs a line
  // with at least one token, which the caller ensures by skipping blank lines.
  const std::size_t end = static_cast<std::size_t>(word.data() - line.data()) + word.size();
  if (end >= line.size()) return {word, std::nullopt};
  const auto lead = static_cast<unsigned char>(line[end]);
  // The separator may be a multi-byte UTF-8 space, whose length follows from its first byte: a
  // no-break space is C2 A0, so 0xC2 gives 2.
  const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return {word, std::min(end + width, line.size())};
}

}  // namespace

std::expected<Snapshot, quiredoc::ParseError> Snapshot::parse(std::span<const std::string> lines) {
  Snapshot snapshot;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t n = i + 1;
    const std::string_view text = basis::trim_white_space(lines[i]);
    if (text.empty()) continue;
    const auto [name, rest_at] = first_word(text);
    if (!rest_at) return std::unexpected(item_error(track::format::err(n, "snapshot entry needs '<param> <value>'")));
    const std::string_view rest = text.substr(*rest_at);
    auto value = track::format::parse_float(basis::trim_white_space(rest), n, "snapshot value");
    if (!value) {
      return std::unexpected(item_error(track::format::err(n, fmt::format("invalid snapshot value '{}'", rest))));
    }
    // A name given twice keeps the value from its last line.
    snapshot.values.insert_or_assign(std::string(name), *value);
  }
  return snapshot;
}

void Snapshot::serialize(std::string& out) const {
  for (const auto& [name, value] : values) {
    out += fmt::format("{} {}\n", name, track::serialize::float_text(value));
  }
}

std::expected<SubtitleTrack, quiredoc::ParseError> SubtitleTrack::parse(std::span<const std::string> lines) {
  SubtitleTrack track;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = basis::trim_white_space(lines[i]);
    if (text.empty()) continue;
    auto line = track::format::parse_subtitle_line(text, i + 1);
    if (!line) return std::unexpected(item_error(std::move(line.error())));
    track.lines.push_back(std::move(*line));
  }
  // Subtitles on the same beat keep their written order. strong_order ranks NaN too, so the
  // comparison stays a valid ordering for the sort.
  std::ranges::stable_sort(track.lines, [](const song::Subtitle& a, const song::Subtitle& b) {
    return std::strong_order(a.beat, b.beat) < 0;
  });
  return track;
}

void SubtitleTrack::serialize(std::string& out) const {
  for (const auto& line : lines) track::serialize::write_subtitle_line(out, line);
}

}  // namespace songloom

namespace songloom::track::format {

std::expected<song::Subtitle, ParseError> parse_subtitle_line(std::string_view line, std::size_t line_number) {
  Tokens tokens(line);
  const std::string_view beat_text = tokens.next().value_or(std::string_view{});
  auto beat = parse_float(beat_text, line_number, "subtitle beat");
  if (!beat) return std::unexpected(std::move(beat.error()));
  const std::size_t rest = static_cast<std::size_t>(beat_text.data() - line.data()) + beat_text.size();
  // "4 hello there" gives beat 4 and the text "hello there"; "4" alone gives an empty text.
  return song::Subtitle{std::string(basis::trim_white_space(line.substr(rest))), *beat};
}

}  // namespace songloom::track::format

namespace songloom::track::serialize {

void write_subtitle_line(std::string& out, const song::Subtitle& subtitle) {
  // An empty text is written without the separating space, so the line does not end in white
  // space.
  if (subtitle.text.empty()) {
    out += fmt::format("{}\n", trim_float(subtitle.beat));
  } else {
    out += fmt::format("{} {}\n", trim_float(subtitle.beat), subtitle.text);
  }
}

}  // namespace songloom::track::serialize
