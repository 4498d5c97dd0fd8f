/*
 * Reads and writes the line-based text of motifs, of motif and subtrack placements, and of the
 * overrides below a placement. Motif::parse walks the lines of a motif body, while
 * parse_track_line picks a parser by the first word and apply_placement_override does the same for
 * override lines. The parsers share one Tokens cursor that is consumed from left to right, so the
 * order of reads is the grammar. The first failure ends a parse and is returned with its line
 * number. The format functions write the same syntax back.
 */
#include "songloom/motif.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/format/clips.hpp"
#include "songloom/track/serialize.hpp"
#include "songloom/track/serialize/notes.hpp"

#include "basis/parse.hpp"
#include "basis/utf8.hpp"

#include <fmt/format.h>

#include <utility>

namespace songloom {

// The trailing return covers a value outside the enum, which yields an empty message.
std::string MotifBodyErrorValue::message() const {
  switch (error) {
    case MotifBodyError::NonCurveIndent:
      return "indented motif line must be a 'pitch'/'volume' curve";
    case MotifBodyError::CurveWithoutNote:
      return "indented curve without a preceding motif note";
  }
  return {};
}

std::string MotifBodyErrorValue::debug() const {
  return error == MotifBodyError::NonCurveIndent ? "NonCurveIndent" : "CurveWithoutNote";
}

namespace {

// Attaches a line number, counted from 1 within the motif body, to an error of the body.
quiredoc::ParseError at(std::size_t line, quiredoc::BoxedError error) {
  return quiredoc::ParseError::SectionAt{line, std::move(error)};
}

// Has to see the raw line, since trimming removes the very characters it tests.
bool is_indented(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

}  // namespace

// An unindented line starts a note, and an indented one adds a curve to the note before it. The
// first bad line discards everything read so far.
std::expected<Motif, quiredoc::ParseError> Motif::parse(std::span<const std::string> lines) {
  Motif motif;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Blank lines are skipped but still counted, so an error on the third line reports 3 even if
    // the second is empty.
    const std::size_t n = i + 1;
    const bool indented = is_indented(lines[i]);
    const std::string_view text = basis::trim_white_space(lines[i]);
    if (text.empty()) continue;
    if (indented) {
      if (!track::format::is_note_curve_line(text)) {
        return std::unexpected(at(n, MotifBodyErrorValue{MotifBodyError::NonCurveIndent}));
      }
      // Guards the call to back() below, which is undefined on an empty vector.
      if (motif.notes.empty()) {
        return std::unexpected(at(n, MotifBodyErrorValue{MotifBodyError::CurveWithoutNote}));
      }
      // Changes the most recent note in place, so several curve lines in a row all reach the same
      // note.
      if (auto applied = track::format::apply_note_curve(motif.notes.back(), text, n); !applied) {
        return std::unexpected(at(n, std::move(applied.error())));
      }
      continue;
    }
    auto note = track::format::parse_motif_note(text, n);
    if (!note) return std::unexpected(at(n, std::move(note.error())));
    motif.notes.push_back(std::move(*note));
  }
  return motif;
}

// Appends to out without clearing it, and ends each note with a newline, the last one included.
void Motif::serialize(std::string& out) const {
  for (const auto& note : notes) {
    out += track::serialize::format_motif_note(note);
    out += '\n';
  }
}

}  // namespace songloom

namespace songloom::track::format {

using song::MotifInstance;
using song::Note;
using song::NoteOverride;
using song::SubtrackInstance;
using song::Trim;

namespace {

// The "tuning <name>" and "transpose <steps>" options of a placement; `kind` names the
// placement in the message of an unknown token.
std::expected<void, ParseError> placement_options(Tokens& tokens, std::size_t line, std::string_view kind,
                                                  std::optional<std::string>& tuning, float& transpose) {
  // Runs until the tokens are used up, so it has to be the last step of a placement. The options
  // may come in either order, and a repeated one overwrites the earlier value.
  while (const auto token = tokens.next()) {
    if (*token == "tuning") {
      // The next word is taken as the name whatever it is: in \"tuning transpose\" the tuning is
      // called \"transpose\".
      const auto name = tokens.next();
      if (!name) return fail(line, "tuning needs a name");
      tuning = std::string(*name);
    } else if (*token == "transpose") {
      auto value = parse_required_float(tokens, line, "transpose", "transpose needs a value");
      if (!value) return std::unexpected(std::move(value.error()));
      transpose = *value;
    } else {
      return fail(line, fmt::format("unexpected {} token '{}'", kind, *token));
    }
  }
  return {};
}

// Expects the word \"motif\" to be consumed already, then reads name, start, sound and options.
// \"motif riff 4 piano transpose -2\" gives motif riff, start 4, sound piano and transpose -2. The
// sound is required here, unlike in a subtrack placement.
std::expected<MotifInstance, ParseError> parse_motif_placement(Tokens& tokens, std::size_t line) {
  MotifInstance placement;
  const auto motif = tokens.next();
  if (!motif) return fail(line, "motif needs a name");
  placement.motif = std::string(*motif);
  auto start = parse_required_float(tokens, line, "start", "motif needs start");
  if (!start) return std::unexpected(std::move(start.error()));
  placement.start = *start;
  const auto sound = tokens.next();
  if (!sound) return fail(line, "motif needs a sound");
  placement.sound = std::string(*sound);
  if (auto options = placement_options(tokens, line, "motif", placement.tuning, placement.transpose); !options) {
    return std::unexpected(std::move(options.error()));
  }
  return placement;
}

std::expected<SubtrackInstance, ParseError> parse_subtrack_placement(Tokens& tokens, std::size_t line) {
  SubtrackInstance placement;
  const auto layer = tokens.next();
  if (!layer) return fail(line, "subtrack needs a name");
  placement.layer = std::string(*layer);
  auto start = parse_required_float(tokens, line, "start", "subtrack needs start");
  if (!start) return std::unexpected(std::move(start.error()));
  placement.start = *start;
  // The sound is optional, so the next word is only peeked at: an option keyword must stay in
  // place for placement_options. In \"subtrack drums 8 transpose 3\" the sound stays unset, while
  // \"subtrack drums 8 kit\" sets it to kit. A sound named like one of the two keywords cannot be
  // given.
  if (const auto next = tokens.peek(); next && *next != "tuning" && *next != "transpose") {
    placement.sound = std::string(*next);
    tokens.next();
  }
  if (auto options = placement_options(tokens, line, "subtrack", placement.tuning, placement.transpose); !options) {
    return std::unexpected(std::move(options.error()));
  }
  return placement;
}

// Reads an index followed by any number of fields. The change is built in a local and appended
// only once the whole line has parsed, so a failure leaves overrides untouched. Two lines for the
// same index give two entries, in the order of the lines.
std::expected<void, ParseError> apply_note_override(std::vector<NoteOverride>& overrides, Tokens& tokens,
                                                    std::size_t line) {
  const auto index_token = tokens.next();
  if (!index_token) return fail(line, "note override needs an index");
  auto index = parse_index(*index_token, line, "note index");
  if (!index) return std::unexpected(std::move(index.error()));
  NoteOverride change;
  change.index = static_cast<std::size_t>(*index);
  while (const auto field = tokens.next()) {
    // Handled before the value is fetched, because skip has none and would otherwise swallow the
    // name of the next field.
    if (*field == "skip") {
      change.skip = true;
      continue;
    }
    // The curve takes all remaining words, joined again with single blanks, so it has to be the
    // last field on the line.
    if (*field == "pitch-curve") {
      std::string rest;
      while (const auto token = tokens.next()) {
        if (!rest.empty()) rest += ' ';
        rest += *token;
      }
      auto points = parse_wave_points(rest, line);
      if (!points) return std::unexpected(std::move(points.error()));
      change.pitch_curve = std::move(*points);
      break;
    }
    const auto value = tokens.next();
    if (!value) return fail(line, fmt::format("override '{}' needs a value", *field));
    if (*field == "text") {
      if (!value->starts_with('"')) return fail(line, "override text must be quoted");
      // Quoted text may contain blanks and so span several tokens; read_quoted gets the rest of
      // this token and the cursor to go on from.
      auto text = read_quoted(value->substr(1), tokens, line);
      if (!text) return std::unexpected(std::move(text.error()));
      // Drops leading apostrophes: ''la becomes la, and a text of apostrophes alone becomes empty.
      // The npos case needs its own branch so that the whole string is erased.
      const std::size_t marks = text->find_first_not_of('\'');
      text->erase(0, marks == std::string::npos ? text->size() : marks);
      change.text = std::move(*text);
      continue;
    }
    // The number is parsed before the field name is checked, so an unknown field with a
    // non-numeric value is reported as a bad number, not as an unknown field.
    auto number = parse_float(*value, line, *field);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*field == "pitch") {
      change.pitch = *number;
    } else if (*field == "start") {
      change.start = *number;
    } else if (*field == "duration") {
      change.duration = *number;
    } else if (*field == "glide") {
      change.glide = *number;
    } else if (*field == "volume") {
      change.volume = *number;
    } else {
      return fail(line, fmt::format("unknown override field '{}'", *field));
    }
  }
  overrides.push_back(std::move(change));
  return {};
}

}  // namespace

std::expected<Note, ParseError> parse_motif_note(std::string_view line, std::size_t line_number) {
  Tokens tokens(line);
  return parse_note_fields(tokens, line_number, {}, "motif note");
}

// A line that opens with \"motif\" or \"subtrack\" is always taken as a placement; anything else
// has to parse as a note.
std::expected<song::TrackLine, ParseError> parse_track_line(std::string_view line, std::size_t line_number) {
  Tokens tokens(line);
  // Only peeks, because the keyword belongs to the line of a note if neither branch matches. The
  // branches consume it themselves, as the placement parsers start at the name.
  const auto first = tokens.peek();
  if (!first) return fail(line_number, "empty track line");
  if (*first == "motif") {
    tokens.next();
    auto placement = parse_motif_placement(tokens, line_number);
    if (!placement) return std::unexpected(std::move(placement.error()));
    return song::TrackLine(std::move(*placement));
  }
  if (*first == "subtrack") {
    tokens.next();
    auto placement = parse_subtrack_placement(tokens, line_number);
    if (!placement) return std::unexpected(std::move(placement.error()));
    return song::TrackLine(std::move(*placement));
  }
  // Gets the whole line and not the cursor, since parse_note_line does its own splitting.
  auto note = parse_note_line(line, line_number);
  if (!note) return std::unexpected(std::move(note.error()));
  return song::TrackLine(std::move(*note));
}

// Handles one override line under a placement. Note overrides accumulate, whereas a second trim
// replaces the first.
std::expected<void, ParseError> apply_placement_override(std::vector<NoteOverride>& overrides,
                                                         std::optional<Trim>& trim, std::string_view line,
                                                         std::size_t line_number) {
  Tokens tokens(line);
  const auto first = tokens.next();
  if (!first) return fail(line_number, "empty placement override");
  if (*first == "note") return apply_note_override(overrides, tokens, line_number);
  if (*first != "trim") {
    return fail(line_number, fmt::format("placement override must be 'note' or 'trim', got '{}'", *first));
  }
  const auto from_token = tokens.next();
  const auto count_token = tokens.next();
  if (!from_token || !count_token) return fail(line_number, "trim needs <from> <count>");
  auto from = parse_index(*from_token, line_number, "trim from");
  if (!from) return std::unexpected(std::move(from.error()));
  auto count = parse_index(*count_token, line_number, "trim count");
  if (!count) return std::unexpected(std::move(count.error()));
  // Rejects extra words before trim is assigned, so a faulty line leaves the earlier trim in
  // force. \"trim 2 4\" stores from 2 and count 4.
  if (tokens.next()) return fail(line_number, "trim takes only <from> <count>");
  trim = Trim{*from, *count};
  return {};
}

// Motif and subtrack placements take the same overrides; this and the next function only pick the
// fields to change.
std::expected<void, ParseError> apply_motif_override(MotifInstance& placement, std::string_view line,
                                                     std::size_t line_number) {
  return apply_placement_override(placement.overrides, placement.trim, line, line_number);
}

std::expected<void, ParseError> apply_subtrack_override(SubtrackInstance& placement, std::string_view line,
                                                        std::size_t line_number) {
  return apply_placement_override(placement.overrides, placement.trim, line, line_number);
}

// Accepts decimal digits with at most one leading plus sign: \"+7\" gives 7, while \"-1\",
// \"++7\", \"3a\" and an empty token are errors.
std::expected<std::uint64_t, ParseError> parse_index(std::string_view token, std::size_t line_number,
                                                     std::string_view what) {
  std::string_view digits = token;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Checking the characters first means that no sign or blank is left for parse_int to interpret.
  // The error below quotes the token as written, plus sign included.
  const bool plain = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  const auto value = plain ? basis::parse_int<std::uint64_t>(digits) : std::nullopt;
  if (!value) return fail(line_number, fmt::format("invalid index for {}: '{}'", what, token));
  return *value;
}

}  // namespace songloom::track::format

namespace songloom::track::serialize {

// Works on a copy with its sound cleared, so the caller's note keeps its sound. The erase relies
// on format_note beginning with the blank before the sound; if that layout changed, the first
// character of a real field would be lost.
std::string format_motif_note(const song::Note& note) {
  song::Note unnamed = note;
  unnamed.sound.clear();
  std::string line = format_note(unnamed);
  line.erase(0, 1);  // the blank where the sound would stand
  return line;
}

std::string format_motif_instance(const song::MotifInstance& placement) {
  std::string out = fmt::format("motif {} {} {}", placement.motif, trim_float(placement.start), placement.sound);
  // A transpose of zero is left out. The options are written in a fixed order, though
  // placement_options reads them in any.
  if (placement.transpose != 0.0f) out += fmt::format(" transpose {}", trim_float(placement.transpose));
  if (placement.tuning) out += fmt::format(" tuning {}", *placement.tuning);
  return out;
}

std::string format_subtrack_instance(const song::SubtrackInstance& placement) {
  std::string out = fmt::format("subtrack {} {}", placement.layer, trim_float(placement.start));
  // The sound has to come directly after the start, the only place where parse_subtrack_placement
  // looks for it.
  if (placement.sound) out += fmt::format(" {}", *placement.sound);
  if (placement.transpose != 0.0f) out += fmt::format(" transpose {}", trim_float(placement.transpose));
  if (placement.tuning) out += fmt::format(" tuning {}", *placement.tuning);
  return out;
}

// Writes the fields that are set, in the syntax apply_note_override reads.
std::string format_note_override(const song::NoteOverride& change) {
  std::string out = fmt::format("note {}", change.index);
  if (change.skip) out += " skip";
  // Tests whether the value is present, not whether it is zero, so an override to 0 is still
  // written.
  const auto field = [&out](std::string_view name, const std::optional<float>& value) {
    if (value) out += fmt::format(" {} {}", name, trim_float(*value));
  };
  field("pitch", change.pitch);
  field("start", change.start);
  field("duration", change.duration);
  field("glide", change.glide);
  field("volume", change.volume);
  if (change.text) out += fmt::format(" text \"{}\"", *change.text);
  // Must stay last, because the parser treats everything after pitch-curve as curve points.
  if (change.pitch_curve) out += fmt::format(" pitch-curve {}", format_curve_points(*change.pitch_curve));
  return out;
}

}  // namespace songloom::track::serialize
