#pragma once

// The line, token and number syntax that every item reader of a music document shares.

#include "songloom/parse_error.hpp"
#include "songloom/song.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace songloom::track::format {

using song::Curve;

// The maximal runs of non-white-space characters of a text, in order. White space is the Unicode
// White_Space set; the text is read as UTF-8 and bytes that are not valid UTF-8 count as
// ordinary characters. The tokens view the text, which must outlive them.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // Takes the next token.
  std::optional<std::string_view> next();
  // Looks at the next token without taking it.
  std::optional<std::string_view> peek() const;

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// A directive line "@name value": the name runs from after the "@" to the first white space and
// the value is the rest, trimmed. Nothing when the trimmed line does not begin with "@".
struct Directive {
  std::string_view name;
  std::string_view value;
  bool operator==(const Directive&) const = default;
};
std::optional<Directive> directive(std::string_view line);

ParseError err(std::size_t line, std::string message);
ParseError document_err(std::string message);
// `err` as the failed result of a reader.
std::unexpected<ParseError> fail(std::size_t line, std::string message);

// A decimal float ("5.", ".5", "-1e-3"), or "inf", "infinity", "nan" in any case with an optional
// sign; rounded once to the nearest float, ties to even. Overflow gives ±inf, underflow ±0.
std::expected<float, ParseError> parse_float(std::string_view token, std::size_t line, std::string_view what);
std::expected<float, ParseError> parse_next_float(Tokens& tokens, std::size_t line, std::string_view what);
// As `parse_next_float`, with `missing` as the whole message when there is no next token.
std::expected<float, ParseError> parse_required_float(Tokens& tokens, std::size_t line, std::string_view what,
                                                      std::string_view missing);
// A whole number from 1 to 2^32 - 1 with an optional "+".
std::expected<std::uint32_t, ParseError> parse_positive(std::string_view token, std::size_t line,
                                                        std::string_view what);
// "true", "yes", "on", "1" or "false", "no", "off", "0" and the empty text.
std::expected<bool, ParseError> parse_bool(std::string_view token, std::size_t line, std::string_view what);
// A frequency ratio: "3/2" or a plain number.
std::expected<float, ParseError> parse_ratio(std::string_view token, std::size_t line);

std::expected<Curve, ParseError> parse_curve(std::string_view token, std::size_t line);
// Takes the next token only when it names a curve.
std::optional<Curve> curve_token(Tokens& tokens);
// The written name of a curve.
std::string_view curve_name(Curve curve);

// Reads a text in double quotes that may span several tokens; `first` is the first token without
// its opening quote. Words are joined with single spaces.
std::expected<std::string, ParseError> read_quoted(std::string_view first, Tokens& tokens, std::size_t line);

struct Arpeggio {
  std::vector<float> offsets;
  float rate = 0.0f;
  bool operator==(const Arpeggio&) const = default;
};

// Offsets up to "rate <steps per second>"; the tokens after the rate are left in `tokens`.
std::expected<Arpeggio, ParseError> parse_arpeggio(std::string_view first, Tokens& tokens, std::size_t line);

// Step counts of "equal" above this are refused: each step costs a ratio in memory.
inline constexpr std::uint64_t max_tuning_steps = 65536;

// Makes the first ratio 1, unless it is 0; no ratios give [1].
void normalize_tuning(std::vector<float>& ratios);
// Applies one trimmed body line ("equal N", "period R" or a list of ratios) to a tuning.
std::expected<void, ParseError> apply_tuning_line(song::Tuning& tuning, std::string_view line, std::size_t line_number);

// Comma-separated vertices "<x> <y> [curve]" of note curves and placement overrides.
std::expected<std::vector<song::WavePoint>, ParseError> parse_wave_points(std::string_view text, std::size_t line);

}  // namespace songloom::track::format
