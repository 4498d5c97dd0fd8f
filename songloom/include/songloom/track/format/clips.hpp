#pragma once

// Readers of note lines, their options and the indented curve lines that follow a note.

#include "songloom/parse_error.hpp"
#include "songloom/song/note.hpp"
#include "songloom/track/format.hpp"

#include <cstddef>
#include <expected>
#include <string_view>

namespace songloom::track::format {

// "<sound> <start> <pitch> <duration> [options]". No value is limited.
std::expected<song::Note, ParseError> parse_note_line(std::string_view line, std::size_t line_number);

// The "<start> <pitch> <duration> [options]" that follow a note's sound (or begin a motif note),
// made into a note of `sound`. `what` names the line in the messages: "{what} needs start".
std::expected<song::Note, ParseError> parse_note_fields(Tokens& tokens, std::size_t line_number, std::string sound,
                                                        std::string_view what);

// Reads the options until the tokens run out; a later option replaces an earlier one of its kind.
std::expected<song::NoteOptions, ParseError> parse_note_options(Tokens& tokens, std::size_t line_number);

// An indented "pitch <points>" or "volume <points>" line under a note; changes the note.
std::expected<void, ParseError> apply_note_curve(song::Note& note, std::string_view line, std::size_t line_number);

// Whether the first token is "pitch" or "volume".
bool is_note_curve_line(std::string_view text);

}  // namespace songloom::track::format
