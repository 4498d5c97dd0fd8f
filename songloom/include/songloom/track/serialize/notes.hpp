#pragma once

// Writers of notes: the note line with its options and the indented curve lines.

#include "songloom/song.hpp"
#include "songloom/song/note.hpp"

#include <string>
#include <vector>

namespace songloom::track::serialize {

// The note line, followed by "\n  pitch ..." and "\n  volume ..." when the curves do not fit an
// option. No final line feed.
std::string format_note(const song::Note& note);

// Appends the options; the repeat written is the larger of the two repeat counts.
void append_note_options(std::string& out, const song::NoteOptions& options);

// "<x> <y>[ <curve>]" per point, joined by ", ".
std::string format_curve_points(const std::vector<song::WavePoint>& points);

}  // namespace songloom::track::serialize
