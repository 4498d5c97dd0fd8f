#pragma once

// Motifs (reusable phrases of notes without sounds), the placement lines that put motifs and
// other layers into a layer, and the indented override lines under a placement.

#include "songloom/parse_error.hpp"
#include "songloom/song/note.hpp"

#include "quiredoc/section_list.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace songloom::song {

// Only the placed notes with index from <= i < from + count are kept.
struct Trim {
  std::uint64_t from = 0;
  std::uint64_t count = 0;

  // Written as a difference so that large values cannot wrap around.
  bool keeps(std::uint64_t index) const { return index >= from && index - from < count; }

  bool operator==(const Trim&) const = default;
};

struct MotifInstance {
  std::string motif;
  std::string sound;
  std::optional<std::string> tuning;
  std::vector<NoteOverride> overrides;
  float start = 0.0f;
  float transpose = 0.0f;
  std::optional<Trim> trim;

  bool operator==(const MotifInstance&) const = default;
};

struct SubtrackInstance {
  std::string layer;
  std::optional<std::string> sound;
  std::optional<std::string> tuning;
  std::vector<NoteOverride> overrides;
  float start = 0.0f;
  float transpose = 0.0f;
  std::optional<Trim> trim;

  bool operator==(const SubtrackInstance&) const = default;
};

// One clip line of a layer.
using TrackLine = std::variant<Note, MotifInstance, SubtrackInstance>;

}  // namespace songloom::song

namespace songloom {

// The structural errors of a motif body.
enum class MotifBodyError { NonCurveIndent, CurveWithoutNote };

struct MotifBodyErrorValue {
  MotifBodyError error;
  std::string message() const;
  std::string debug() const;
};

// A reusable phrase: the body of a "## <name>" item of the "Motifs" block.
struct Motif {
  std::vector<song::Note> notes;  // in text order, each with an empty sound

  static constexpr std::string_view block_name = "Motifs";
  static std::expected<Motif, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  void rename_references(const quiredoc::RenameMap&) {}

  bool operator==(const Motif&) const = default;
};

}  // namespace songloom

namespace songloom::track::format {

// "<start> <pitch> <duration> [options]".
std::expected<song::Note, ParseError> parse_motif_note(std::string_view line, std::size_t line_number);

// A note line, or a "motif" or "subtrack" placement line.
std::expected<song::TrackLine, ParseError> parse_track_line(std::string_view line, std::size_t line_number);

// An indented "note ..." or "trim ..." line under a placement.
std::expected<void, ParseError> apply_placement_override(std::vector<song::NoteOverride>& overrides,
                                                         std::optional<song::Trim>& trim, std::string_view line,
                                                         std::size_t line_number);
std::expected<void, ParseError> apply_motif_override(song::MotifInstance& placement, std::string_view line,
                                                     std::size_t line_number);
std::expected<void, ParseError> apply_subtrack_override(song::SubtrackInstance& placement, std::string_view line,
                                                        std::size_t line_number);

// An optional "+" and decimal digits fitting 64 bits.
std::expected<std::uint64_t, ParseError> parse_index(std::string_view token, std::size_t line_number,
                                                     std::string_view what);

}  // namespace songloom::track::format

namespace songloom::track::serialize {

std::string format_motif_note(const song::Note& note);
std::string format_motif_instance(const song::MotifInstance& placement);
std::string format_subtrack_instance(const song::SubtrackInstance& placement);
std::string format_note_override(const song::NoteOverride& change);

}  // namespace songloom::track::serialize
