/*
 * Turns the text of a note line into a Note, and sets a drawn pitch or volume curve on a note that
 * already exists. A note line passes through parse_note_line for the sound name, parse_note_fields
 * for the three required numbers and parse_note_options for the rest. One Tokens reader is handed
 * along by reference, so each stage goes on where the one before it stopped. The first failure
 * ends the parse and is returned with its line number; nothing is kept between calls.
 */
#include "songloom/track/format/clips.hpp"

#include "basis/parse.hpp"
#include "basis/utf8.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

namespace songloom::track::format {

using song::Note;
using song::NoteOptions;

// The sound name comes first, so "lead 0 60 1.5" gives sound "lead", start 0, pitch 60 and
// duration 1.5.
std::expected<Note, ParseError> parse_note_line(std::string_view line, std::size_t line_number) {
  Tokens tokens(line);
  const std::optional<std::string_view> sound = tokens.next();
  if (!sound) {
    return fail(line_number, "note needs start");
  }
  // Tested before the numbers are read, so a file name in the sound's place gets the advice below
  // and not a complaint about a later field.
  if (song::is_audio_filename(*sound)) {
    return fail(line_number, fmt::format("audio clips were replaced by sampler sounds: define '<name>: sample "
                                         "\"{}\"' under '# Sounds' and place it as a note",
                                         *sound));
  }
  return parse_note_fields(tokens, line_number, std::string(*sound), "note");
}

// The caller has already taken the sound name from the tokens, and passes in `what` the word its
// messages should begin with, as in "note needs pitch". The values carry no labels, so their order
// start, pitch, duration is fixed.
std::expected<Note, ParseError> parse_note_fields(Tokens& tokens, std::size_t line_number, std::string sound,
                                                  std::string_view what) {
  const auto start = parse_required_float(tokens, line_number, "start", fmt::format("{} needs start", what));
  if (!start) {
    return std::unexpected(start.error());
  }
  const auto pitch = parse_required_float(tokens, line_number, "pitch", fmt::format("{} needs pitch", what));
  if (!pitch) {
    return std::unexpected(pitch.error());
  }
  const auto duration = parse_required_float(tokens, line_number, "duration", fmt::format("{} needs duration", what));
  if (!duration) {
    return std::unexpected(duration.error());
  }
  auto options = parse_note_options(tokens, line_number);
  if (!options) {
    return std::unexpected(options.error());
  }
  return song::note_with_options(std::move(sound), *start, *pitch, *duration, std::move(*options));
}

std::expected<NoteOptions, ParseError> parse_note_options(Tokens& tokens, std::size_t line_number) {
  NoteOptions options;
  // Options are told apart by their first word and may come in any order. A line with none returns
  // NoteOptions as default-constructed.
  while (const std::optional<std::string_view> token = tokens.next()) {
    if (token->starts_with('"')) {
      auto text = read_quoted(token->substr(1), tokens, line_number);
      if (!text) {
        return std::unexpected(text.error());
      }
      // A leading apostrophe is a flag, not part of the text: "'la" is stored as "la" with
      // text_marked set.
      if (text->starts_with('\'')) {
        options.text_marked = true;
        text->erase(0, 1);
      }
      options.text = std::move(*text);
    } else if (*token == "glide") {
      const auto offset = parse_required_float(tokens, line_number, "glide", "glide needs an offset");
      if (!offset) {
        return std::unexpected(offset.error());
      }
      // The curve is optional here and in vol-ramp; when curve_token yields none, the ramp gets
      // Curve::ease().
      options.pitch_curve = song::ramp_curve(*offset, curve_token(tokens).value_or(Curve::ease()));
    } else if (*token == "volume") {
      const auto volume = parse_required_float(tokens, line_number, "volume", "volume needs a value");
      if (!volume) {
        return std::unexpected(volume.error());
      }
      options.volume = *volume;
    } else if (*token == "repeat") {
      const std::optional<std::string_view> count_token = tokens.next();
      if (!count_token) {
        return fail(line_number, "repeat needs a count");
      }
      const std::optional<std::uint32_t> count = basis::parse_int<std::uint32_t>(*count_token);
      if (!count) {
        return fail(line_number, fmt::format("invalid repeat count '{}'", *count_token));
      }
      // One count serves both curves: "repeat 4" sets pitch_repeat and volume_repeat to 4.
      options.pitch_repeat = *count;
      options.volume_repeat = *count;
    } else if (*token == "vol-ramp") {
      const auto target = parse_required_float(tokens, line_number, "vol-ramp", "vol-ramp needs a target factor");
      if (!target) {
        return std::unexpected(target.error());
      }
      options.volume_curve = song::volume_ramp(*target, curve_token(tokens).value_or(Curve::ease()));
    } else if (*token == "arpeggio") {
      const std::optional<std::string_view> first = tokens.next();
      if (!first) {
        return fail(line_number, "arpeggio needs an offset");
      }
      auto arpeggio = parse_arpeggio(*first, tokens, line_number);
      if (!arpeggio) {
        return std::unexpected(arpeggio.error());
      }
      options.arpeggio = std::move(*arpeggio);
    } else {
      return fail(line_number, fmt::format("unexpected note token '{}'", *token));
    }
  }
  return options;
}

// The keyword must start at the first character, because leading white space would give an empty
// keyword. The note is changed only after the points have parsed and the keyword is known.
std::expected<void, ParseError> apply_note_curve(Note& note, std::string_view line, std::size_t line_number) {
  // The keyword ends at the first white space; the points are everything after that character.
  std::size_t position = 0;
  while (position < line.size()) {
    const basis::Utf8Step step = basis::decode_utf8_step(line.substr(position));
    if (step.valid && basis::is_white_space(step.scalar)) {
      break;
    }
    // Bytes that do not decode are stepped over as part of the keyword, so they show up in the
    // unknown-curve message.
    position += step.length;
  }
  if (position >= line.size()) {
    return fail(line_number, "note curve needs points");
  }
  const std::string_view keyword = line.substr(0, position);
  // The separator's own length is added because white space can be wider than one byte. For
  // "volume 0 1" position is 6 and the points start at 7.
  const std::size_t points_start = position + basis::decode_utf8_step(line.substr(position)).length;
  auto points = parse_wave_points(line.substr(points_start), line_number);
  if (!points) {
    return std::unexpected(points.error());
  }
  if (keyword == "volume") {
    note.volume_curve = std::move(*points);
    return {};
  }
  if (keyword == "pitch") {
    note.set_pitch_curve(*points);
    return {};
  }
  return fail(line_number, fmt::format("unknown note curve '{}'", keyword));
}

bool is_note_curve_line(std::string_view text) {
  Tokens tokens(text);
  const std::optional<std::string_view> first = tokens.next();
  // Only the first word counts. Empty text leaves `first` without a value, which equals neither
  // keyword.
  return first == std::optional<std::string_view>("pitch") || first == std::optional<std::string_view>("volume");
}

}  // namespace songloom::track::format
