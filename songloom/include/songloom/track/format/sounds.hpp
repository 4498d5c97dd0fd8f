#pragma once

// Readers of sound bodies and of the effect text of "@effect" lines.

#include "songloom/parse_error.hpp"
#include "songloom/song/note.hpp"
#include "songloom/song/sound.hpp"
#include "songloom/track/format.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace songloom::track::format {

// Reads a whole body: "@" directives and harmonic lines, one per line. A `Line` error names the
// body line, counted from 1 with blank lines included.
std::expected<song::Sound, ParseError> parse_sound(std::span<const std::string> lines);

// "<wave>[@<multiplier>] <weight> [duty <width>]" or "wave[@<multiplier>] <name> <weight>".
std::expected<void, ParseError> apply_harmonic_line(song::Sound& sound, std::string_view line, std::size_t line_number);

// `name` is the text after "@" up to the first white space, `rest` the trimmed remainder.
std::expected<void, ParseError> apply_sound_directive(song::Sound& sound, std::string_view name, std::string_view rest,
                                                      std::size_t line_number);

// A time in seconds and an optional curve, "ease" by default.
std::expected<song::EnvelopeStage, ParseError> parse_envelope(std::string_view time,
                                                              std::optional<std::string_view> curve,
                                                              std::size_t line_number);

// "<rate> <depth> [<shape>]" of "@vibrato" and "@tremolo"; `directive` names the numbers.
std::expected<song::Modulation, ParseError> parse_lfo(std::string_view rate, Tokens& tokens, std::size_t line_number,
                                                      std::string_view directive);

// The next token as a number; "effect '<effect>' missing <value>" without one.
std::expected<float, ParseError> take_float(Tokens& tokens, std::string_view effect, std::string_view value,
                                            std::size_t line_number);

// The text after "@effect": a type and its arguments. Out-of-range values are limited silently.
std::expected<song::Effect, ParseError> parse_effect(std::string_view text, std::size_t line_number);

}  // namespace songloom::track::format
