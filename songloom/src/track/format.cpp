/*
 * Reads the small pieces of a line-based text format: tokens, directives, numbers, ratios, curves,
 * arpeggios, tunings and envelope points. Tokens walks a line and hands out views split at white
 * space, and the parse functions turn these into values or into a ParseError that carries the
 * caller's line number. Number parsing passes through read_float, which checks the spelling before
 * it converts, so the float-based values share one grammar. Functions that take a Tokens reference
 * consume from it, and the caller goes on with what is left.
 */
#include "songloom/track/format.hpp"

#include "basis/parse.hpp"
#include "basis/utf8.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

namespace songloom::track::format {

namespace {

// The byte length of the character at `position` and whether it is white space. Bytes that are
// not valid UTF-8 are no white space.
std::pair<std::size_t, bool> character_at(std::string_view text, std::size_t position) {
  // The loops that call this check the position against the end first and advance by the returned
  // length, so that length must be at least one even for invalid bytes.
  const basis::Utf8Step step = basis::decode_utf8_step(text.substr(position));
  return {step.length, step.valid && basis::is_white_space(step.scalar)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters in `text` are folded; `lower` must already be lower case or it can never
// match.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

enum class FloatForm { Invalid, Decimal, Infinity, NotANumber };

// Checks the whole token against the number grammar before any conversion, so that forms the
// conversion routine would also take ("nan(1)", hexadecimal, a bare exponent marker) fail.
FloatForm classify_float(std::string_view token) {
  std::string_view rest = token;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    rest.remove_prefix(1);
  }
  // The rest must match the word completely. Something like \"infx\" falls through to the digit
  // scan, finds no digit and is rejected.
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity")) {
    return FloatForm::Infinity;
  }
  if (equals_ignoring_case(rest, "nan")) {
    return FloatForm::NotANumber;
  }
  std::size_t i = 0;
  // Digits on both sides of the point are counted together, so \"5.\" and \".5\" pass while \".\"
  // alone and an empty token do not.
  std::size_t digits = 0;
  while (i < rest.size() && is_digit(rest[i])) {
    ++i;
    ++digits;
  }
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && is_digit(rest[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return FloatForm::Invalid;
  }
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
      ++i;
    }
    // Exponent digits have their own count, since \"1e\" and \"1e+\" would otherwise pass on the
    // strength of the digits before the marker.
    std::size_t exponent_digits = 0;
    while (i < rest.size() && is_digit(rest[i])) {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) {
      return FloatForm::Invalid;
    }
  }
  // Leftover characters make the token invalid: for \"1.5x\" the scan stops at 3 of 4.
  return i == rest.size() ? FloatForm::Decimal : FloatForm::Invalid;
}

}  // namespace

// Skips white space, then takes everything up to the next white space. The result is a view into
// text_, so it lives no longer than the text itself. When only white space is left, the position
// ends up at the end and every later call returns nothing as well.
std::optional<std::string_view> Tokens::next() {
  while (position_ < text_.size()) {
    const auto [length, white] = character_at(text_, position_);
    if (!white) {
      break;
    }
    position_ += length;
  }
  if (position_ >= text_.size()) {
    return std::nullopt;
  }
  const std::size_t start = position_;
  while (position_ < text_.size()) {
    const auto [length, white] = character_at(text_, position_);
    if (white) {
      break;
    }
    position_ += length;
  }
  return text_.substr(start, position_ - start);
}

std::optional<std::string_view> Tokens::peek() const {
  // Advancing a copy leaves the real position untouched, so the next call to next() returns this
  // same token.
  Tokens copy = *this;
  return copy.next();
}

// Splits a line such as \"  @tempo 120 \" into the name \"tempo\" and the trimmed rest \"120\". A
// lone \"@\" is still a directive, with an empty name. Both parts are views into `line`, which
// must outlive the result.
std::optional<Directive> directive(std::string_view line) {
  const std::string_view trimmed = basis::trim_white_space(line);
  if (!trimmed.starts_with('@')) {
    return std::nullopt;
  }
  const std::string_view after_at = trimmed.substr(1);
  std::size_t name_end = 0;
  while (name_end < after_at.size()) {
    const auto [length, white] = character_at(after_at, name_end);
    if (white) {
      break;
    }
    name_end += length;
  }
  return Directive{after_at.substr(0, name_end), basis::trim_white_space(after_at.substr(name_end))};
}

ParseError err(std::size_t line, std::string message) { return ParseError{ParseError::Line{line, std::move(message)}}; }

std::unexpected<ParseError> fail(std::size_t line, std::string message) {
  return std::unexpected(err(line, std::move(message)));
}

ParseError document_err(std::string message) { return ParseError{ParseError::Document{std::move(message)}}; }

namespace {

std::optional<float> read_float(std::string_view token) {
  const FloatForm form = classify_float(token);
  if (form == FloatForm::Invalid) {
    return std::nullopt;
  }
  // Reading the first character is allowed because an empty token was already classified as
  // invalid.
  const bool negative = token.front() == '-';
  if (form == FloatForm::Infinity) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (form == FloatForm::NotANumber) {
    return std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
  }
  // The grammar is checked above; the conversion rounds once to nearest, ties to even.
  return basis::parse_float(token, basis::Overflow::Infinite);
}

}  // namespace

// Infinity and NaN count as numbers here, so a caller that needs a finite or ordered value has to
// test for that itself, as parse_arpeggio does for its rate.
std::expected<float, ParseError> parse_float(std::string_view token, std::size_t line, std::string_view what) {
  if (const std::optional<float> value = read_float(token)) {
    return *value;
  }
  return std::unexpected(err(line, fmt::format("invalid number for {}: '{}'", what, token)));
}

std::expected<float, ParseError> parse_next_float(Tokens& tokens, std::size_t line, std::string_view what) {
  return parse_required_float(tokens, line, what, fmt::format("{} needs a value", what));
}

// `missing` is the complete error message for the case where the tokens have run out; a token that
// is present but malformed is reported by parse_float using `what`.
std::expected<float, ParseError> parse_required_float(Tokens& tokens, std::size_t line, std::string_view what,
                                                      std::string_view missing) {
  const std::optional<std::string_view> token = tokens.next();
  if (!token) {
    return fail(line, std::string(missing));
  }
  return parse_float(*token, line, what);
}

std::expected<std::uint32_t, ParseError> parse_positive(std::string_view token, std::size_t line,
                                                        std::string_view what) {
  const std::optional<std::uint32_t> value = basis::parse_int<std::uint32_t>(token);
  // Zero is rejected along with text that does not convert, so callers may divide by the result.
  const bool valid = value && *value != 0;
  if (!valid) {
    return std::unexpected(err(line, fmt::format("invalid positive integer for {}: '{}'", what, token)));
  }
  return *value;
}

// The match is exact and case-sensitive: \"yes\" is true, \"Yes\" is an error. An empty token
// counts as false.
std::expected<bool, ParseError> parse_bool(std::string_view token, std::size_t line, std::string_view what) {
  for (std::string_view yes : {"true", "yes", "on", "1"}) {
    if (token == yes) {
      return true;
    }
  }
  for (std::string_view no : {"false", "no", "off", "0", ""}) {
    if (token == no) {
      return false;
    }
  }
  return std::unexpected(err(line, fmt::format("invalid bool for {}: '{}'", what, token)));
}

// Accepts a plain number or a fraction, so \"1.5\" and \"3/2\" give the same value. The split is
// at the first slash, which makes \"3/2/1\" fail because \"2/1\" is no valid denominator.
std::expected<float, ParseError> parse_ratio(std::string_view token, std::size_t line) {
  const std::size_t slash = token.find('/');
  if (slash == std::string_view::npos) {
    return parse_float(token, line, "ratio");
  }
  const auto numerator = parse_float(token.substr(0, slash), line, "ratio numerator");
  if (!numerator) {
    return numerator;
  }
  const auto denominator = parse_float(token.substr(slash + 1), line, "ratio denominator");
  if (!denominator) {
    return denominator;
  }
  // The comparison also catches a negative zero, as the two compare equal.
  if (*denominator == 0.0f) {
    return std::unexpected(err(line, "ratio has zero denominator"));
  }
  return *numerator / *denominator;
}

namespace {

// Returns nothing instead of an error, so that parse_curve can report an unknown name while
// curve_token treats it as belonging to something else.
std::optional<Curve> curve_named(std::string_view token) {
  if (token == "linear") {
    return Curve::linear();
  }
  if (token == "ease-in") {
    return Curve::ease_in_only();
  }
  if (token == "ease-out") {
    return Curve::ease_out_only();
  }
  if (token == "ease") {
    return Curve::ease();
  }
  return std::nullopt;
}

}  // namespace

std::expected<Curve, ParseError> parse_curve(std::string_view token, std::size_t line) {
  if (const std::optional<Curve> curve = curve_named(token)) {
    return *curve;
  }
  return std::unexpected(
      err(line, fmt::format("unknown curve '{}' (expected linear, ease-in, ease-out or ease)", token)));
}

std::optional<Curve> curve_token(Tokens& tokens) {
  const std::optional<std::string_view> token = tokens.peek();
  if (!token) {
    return std::nullopt;
  }
  const std::optional<Curve> curve = curve_named(*token);
  // The token is consumed only if it names a curve. Any other word stays in place for the caller
  // to read next.
  if (curve) {
    tokens.next();
  }
  return curve;
}

std::string_view curve_name(Curve curve) {
  // Both flags have to be tested first, because a curve with both set would also satisfy either of
  // the single tests below.
  if (curve.ease_in && curve.ease_out) {
    return "ease";
  }
  if (curve.ease_in) {
    return "ease-in";
  }
  if (curve.ease_out) {
    return "ease-out";
  }
  return "linear";
}

// Joins words until one ends in a quote mark, then drops that mark: `first` as hello followed by
// big and world\" gives \"hello big world\". Words are joined by one space each, so wider gaps in
// the source are not kept. If `first` already ends in a quote mark, no token is consumed.
std::expected<std::string, ParseError> read_quoted(std::string_view first, Tokens& tokens, std::size_t line) {
  std::string text(first);
  while (!text.ends_with('"')) {
    const std::optional<std::string_view> word = tokens.next();
    if (!word) {
      return std::unexpected(err(line, "unterminated note text (missing '\"')"));
    }
    text += ' ';
    text += *word;
  }
  text.pop_back();
  return text;
}

// Collects offsets until the word \"rate\", whose value ends the arpeggio. With `first` as \"0\"
// and the tokens \"4 7 rate 12\" it returns the offsets 0, 4 and 7 at 12 steps per second. Tokens
// after the rate value stay unread for the caller.
std::expected<Arpeggio, ParseError> parse_arpeggio(std::string_view first, Tokens& tokens, std::size_t line) {
  constexpr std::string_view needs_rate = "arpeggio needs 'rate <steps per second>'";
  Arpeggio arpeggio;
  const auto offset = parse_float(first, line, "arpeggio offset");
  if (!offset) {
    return std::unexpected(offset.error());
  }
  arpeggio.offsets.push_back(*offset);
  while (true) {
    const std::optional<std::string_view> token = tokens.next();
    if (!token) {
      return std::unexpected(err(line, std::string(needs_rate)));
    }
    if (*token == "rate") {
      const std::optional<std::string_view> rate_token = tokens.next();
      if (!rate_token) {
        return std::unexpected(err(line, "arpeggio rate needs a value"));
      }
      const auto rate = parse_float(*rate_token, line, "arpeggio rate");
      if (!rate) {
        return std::unexpected(rate.error());
      }
      // Written as a negation so that NaN fails too; a test for `*rate <= 0` would let it through.
      if (!(*rate > 0.0f)) {
        return std::unexpected(err(line, std::string(needs_rate)));
      }
      arpeggio.rate = *rate;
      return arpeggio;
    }
    const auto next_offset = parse_float(*token, line, "arpeggio offset");
    if (!next_offset) {
      return std::unexpected(next_offset.error());
    }
    arpeggio.offsets.push_back(*next_offset);
  }
}

// Scales the ratios so that the first becomes 1: 2, 3, 4 turns into 1, 1.5, 2. An empty list
// becomes the single ratio 1, and a first ratio of zero leaves the list as it is, since dividing
// by it is impossible.
void normalize_tuning(std::vector<float>& ratios) {
  if (ratios.empty()) {
    ratios.push_back(1.0f);
    return;
  }
  // This must be a copy, because the first pass of the loop overwrites the front element that the
  // others are still to be divided by.
  const float first = ratios.front();
  if (first != 0.0f && first != 1.0f) {
    for (float& r : ratios) {
      r = r / first;
    }
  }
}

// Applies one line to a tuning that builds up over several calls. Lines of plain ratios append to
// those already there, while \"equal\" replaces the whole tuning, so a period or ratios set by
// earlier lines are lost.
std::expected<void, ParseError> apply_tuning_line(song::Tuning& tuning, std::string_view line,
                                                  std::size_t line_number) {
  Tokens tokens(line);
  const std::optional<std::string_view> first = tokens.next();
  if (!first) {
    return std::unexpected(err(line_number, "empty tuning line"));
  }
  if (*first == "equal") {
    const std::optional<std::string_view> count_token = tokens.next();
    if (!count_token) {
      return std::unexpected(err(line_number, "equal needs a step count"));
    }
    const std::optional<std::uint64_t> count = basis::parse_int<std::uint64_t>(*count_token);
    // The limit is checked on the 64-bit value, before the cast to size_t below.
    const bool valid = count && *count <= max_tuning_steps;
    if (!valid) {
      return std::unexpected(err(line_number, fmt::format("invalid step count '{}'", *count_token)));
    }
    tuning = song::Tuning::equal(static_cast<std::size_t>(*count));
    return {};
  }
  if (*first == "period") {
    const std::optional<std::string_view> ratio_token = tokens.next();
    if (!ratio_token) {
      return std::unexpected(err(line_number, "period needs a ratio"));
    }
    const auto period = parse_ratio(*ratio_token, line_number);
    if (!period) {
      return std::unexpected(period.error());
    }
    tuning.period = *period;
    return {};
  }
  // The loop starts from `first`, which has already been taken from the tokens. Ratios are
  // appended as they are read, so those before a malformed one remain in the tuning when the error
  // is returned.
  for (std::optional<std::string_view> token = first; token; token = tokens.next()) {
    const auto ratio = parse_ratio(*token, line_number);
    if (!ratio) {
      return std::unexpected(ratio.error());
    }
    tuning.ratios.push_back(*ratio);
  }
  return {};
}

// Splits the text at commas and reads each piece as a point: \"0 0, 1 0.5 linear\" gives two
// points, the first with the default ease curve. Points keep their written order and are not
// sorted by x. Success means at least one point, because empty text is an empty piece and fails
// the count of parts.
std::expected<std::vector<song::WavePoint>, ParseError> parse_wave_points(std::string_view text, std::size_t line) {
  std::vector<song::WavePoint> points;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    Tokens tokens(piece);
    std::vector<std::string_view> parts;
    while (const std::optional<std::string_view> token = tokens.next()) {
      parts.push_back(*token);
    }
    if (parts.size() != 2 && parts.size() != 3) {
      return std::unexpected(err(line, "envelope point needs '<x> <y> [curve]'"));
    }
    const auto x = parse_float(parts[0], line, "envelope x");
    if (!x) {
      return std::unexpected(x.error());
    }
    const auto y = parse_float(parts[1], line, "envelope y");
    if (!y) {
      return std::unexpected(y.error());
    }
    Curve curve = Curve::ease();
    if (parts.size() == 3) {
      const auto parsed = parse_curve(parts[2], line);
      if (!parsed) {
        return std::unexpected(parsed.error());
      }
      curve = *parsed;
    }
    points.push_back(song::WavePoint{*x, *y, curve});
    if (comma == std::string_view::npos) {
      return points;
    }
    // After a trailing comma this equals the text size, which find and substr both accept; the
    // next piece is then empty and is reported as an error.
    start = comma + 1;
  }
}

}  // namespace songloom::track::format
