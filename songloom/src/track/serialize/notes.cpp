/*
 * Turns a note back into track text: a head line with sound, start, pitch and duration, followed
 * by whatever options are worth stating. format_note builds the head and append_note_options
 * extends the same string. A pitch or volume curve becomes either a short option on the note line
 * or an indented line below it, so the inline options must be appended before the first curve
 * line.
 */
#include "songloom/track/serialize/notes.hpp"

#include "songloom/track/serialize.hpp"
#include "songloom/track/serialize/sounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace songloom::track::serialize {

using song::WavePoint;

namespace {

constexpr float position_tolerance = 1.0f / 8388608.0f;  // 2^-23

bool near_end(float x) { return std::fabs(x - 1.0f) <= position_tolerance; }

// Two points from (0, `from`) to the end of the note: the shape the glide and vol-ramp options
// write on the note line.
bool is_two_point_ramp(const std::vector<WavePoint>& points, float from) {
  // The starting values are compared exactly; only the end position has a tolerance.
  return points.size() == 2 && points[0].x == 0.0f && points[0].y == from && near_end(points[1].x);
}

void append_curve_line(std::string& out, std::string_view keyword, const std::vector<WavePoint>& points) {
  // The newline goes in front, so a note ends without one.
  out += fmt::format("\n  {} {}", keyword, format_curve_points(points));
}

}  // namespace

std::string format_curve_points(const std::vector<WavePoint>& points) {
  std::string text;
  for (const WavePoint& point : points) {
    if (!text.empty()) {
      text += ", ";
    }
    text += fmt::format("{} {}{}", trim_float(point.x), trim_float(point.y), curve_suffix(point.curve));
  }
  return text;
}

void append_note_options(std::string& out, const song::NoteOptions& options) {
  // A mark with empty text is still written, as a lone apostrophe in quotes.
  if (options.text_marked || !options.text.empty()) {
    out += fmt::format(" \"{}{}\"", options.text_marked ? "'" : "", options.text);
  }
  const std::vector<WavePoint>& pitch = options.pitch_curve;
  const bool pitch_ramp = is_two_point_ramp(pitch, 0.0f);
  // A flat ramp from (0, 0) to (1, 0) writes nothing: it fails this test, and the pitch line below
  // skips ramps.
  if (pitch_ramp && pitch[1].y != 0.0f) {
    out += fmt::format(" glide {}{}", trim_float(pitch[1].y), curve_suffix(pitch[0].curve));
  }
  if (std::fabs(options.volume - 1.0f) > position_tolerance) {
    out += fmt::format(" volume {}", trim_float(options.volume));
  }
  const std::vector<WavePoint>& volume = options.volume_curve;
  const bool volume_ramp = is_two_point_ramp(volume, 1.0f);
  if (volume_ramp && volume[1].y != 1.0f) {
    out += fmt::format(" vol-ramp {}{}", trim_float(volume[1].y), curve_suffix(volume[0].curve));
  }
  if (!options.arpeggio.offsets.empty()) {
    out += " arpeggio";
    for (float offset : options.arpeggio.offsets) {
      out += ' ';
      out += trim_float(offset);
    }
    out += fmt::format(" rate {}", trim_float(options.arpeggio.rate));
  }
  // One repeat option covers both curves with the larger count: 2 and 3 give "repeat 3", while 0
  // and 1 give none.
  const std::uint32_t repeat = std::max(options.pitch_repeat, options.volume_repeat);
  if (repeat >= 2) {
    out += fmt::format(" repeat {}", repeat);
  }
  if (!pitch.empty() && !pitch_ramp) {
    append_curve_line(out, "pitch", pitch);
  }
  if (!volume.empty() && !volume_ramp) {
    append_curve_line(out, "volume", volume);
  }
}

std::string format_note(const song::Note& note) {
  std::string out = fmt::format("{} {} {} {}", note.sound, trim_float(note.start), trim_float(note.pitch),
                                trim_float(note.duration()));
  append_note_options(out, song::options_of(note));
  return out;
}

}  // namespace songloom::track::serialize
