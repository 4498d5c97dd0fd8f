/*
 * Converts between beats and seconds under a changing tempo, and reads and writes the '@'
 * directives that describe a song. Song::parse splits a line into name and value,
 * parse_song_directive turns them into a typed directive, and a visitor stores that in the Song;
 * Song::serialize writes the fields back in a fixed order. Jumps and timed jumps share
 * parse_jump_clauses and append_jump_clauses, which must agree on the clause order.
 */
#include "songloom/song_item.hpp"

#include "songloom/track/serialize.hpp"

#include "basis/parse.hpp"
#include "basis/saturate.hpp"
#include "basis/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <utility>

namespace songloom::song {

namespace {

// The ramp formulas divide by ratio - 1, so ratios this near 1 use the constant-tempo formula
// instead. 120 to 120.01 bpm, a ratio of about 1.00008, counts as constant.
bool constant(float ratio) { return std::fabs(ratio - 1.0f) < 0.0001f; }

}  // namespace

// The tempo changes linearly with the beat, from bpm at beat 0 to bpm * ratio at beat span, and
// the time is the integral of its inverse. With bpm 120, ratio 2 and span 4, k is 2 and a is 1, so
// beat 4 falls at 2 * ln 2, about 1.386 seconds, where a constant 120 would give 2. log1p keeps
// precision when its argument is small.
float Tempo::seconds_at(float beat) const {
  const float k = bpm / 60.0f;
  if (constant(ratio)) return beat / k;
  const float a = ratio - 1.0f;
  return (span / (k * a)) * std::log1p(a * beat / span);
}

// The inverse of seconds_at, and it must change together with it: for the same ramp, 1.386 seconds
// gives 4 * expm1(0.693), which is beat 4 again.
float Tempo::beat_at(float seconds) const {
  const float k = bpm / 60.0f;
  if (constant(ratio)) return seconds * k;
  const float a = ratio - 1.0f;
  return (span / a) * std::expm1(seconds * k * a / span);
}

// In a ramp the time taken depends on where the beats start, so this subtracts two positions. With
// bpm 120, ratio 2 and span 4, beats 0 to 2 take about 0.811 seconds and beats 2 to 4 about 0.575.
float Tempo::span_seconds(float start, float beats) const { return seconds_at(start + beats) - seconds_at(start); }

}  // namespace songloom::song

namespace songloom {

namespace {

using track::format::err;
using track::format::Tokens;

constexpr float one_tolerance = 1.1920929e-7f;

// Decides whether a tempo ratio or scale is worth writing; a value this near 1 is left out and
// reads back as exactly 1.
bool differs_from_one(float value) { return std::fabs(value - 1.0f) > one_tolerance; }

// Only success matters here, so the line number and label for the discarded error are dummies.
bool reads_as_float(std::string_view text) { return track::format::parse_float(text, 0, "").has_value(); }

// An optional "+" and decimal digits fitting 32 bits.
std::optional<std::uint32_t> whole_u32(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Checking for digits first refuses a second sign, a minus, a decimal point and inner spaces:
  // "+7" passes, while "++7", "-1" and "1.5" do not.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return basis::parse_int<std::uint32_t>(digits);
}

// The order must match the Comparison enumerators: the parser casts an index in this table to the
// enum, and the writer indexes the table with the enum value.
constexpr std::string_view comparison_text[] = {"<", "<=", ">", ">=", "==", "!="};

}  // namespace

// Text that reads as a number is always a beat and anything else is a marker name. This is why the
// marker directive refuses names that read as numbers.
SongPosition SongPosition::from(std::string_view text) {
  if (auto beat = track::format::parse_float(text, 0, "")) return SongPosition{*beat};
  return SongPosition{std::string(text)};
}

std::string SongPosition::text() const {
  if (const float* beat = std::get_if<float>(&at)) return track::serialize::float_text(*beat);
  return std::get<std::string>(at);
}

// A beat is returned without consulting the markers. A name gives the first marker that matches,
// or nullopt if none does.
std::optional<float> SongPosition::beat_in(std::span<const Marker> markers) const {
  if (const float* beat = std::get_if<float>(&at)) return *beat;
  const auto& name = std::get<std::string>(at);
  for (const auto& marker : markers) {
    if (marker.name == name) return marker.beat;
  }
  return std::nullopt;
}

std::expected<Song, quiredoc::ParseError> Song::parse(std::span<const std::string> lines) {
  Song song;
  const auto item_error = [](ParseError error) {
    return std::unexpected(quiredoc::ParseError(quiredoc::ParseError::Section{std::move(error)}));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t n = i + 1;
    const std::string_view text = basis::trim_white_space(lines[i]);
    if (text.empty()) continue;
    Tokens tokens(text);
    // The trimmed line is not empty, so a first token is expected here and is dereferenced
    // unchecked.
    const std::string_view word = *tokens.next();
    const std::size_t word_end = static_cast<std::size_t>(word.data() - text.data()) + word.size();
    const std::string_view value = basis::trim_white_space(text.substr(word_end));
    if (!word.starts_with('@')) {
      return item_error(err(n, fmt::format("expected an '@' directive, got '{}'", word)));
    }
    const std::string_view name = word.substr(1);
    // Handled before the tokenizing parser because the whole rest of the line is the name: "@layer
    // drum fill" adds one layer called "drum fill".
    if (name == "layer") {
      song.layers.emplace_back(value);
      continue;
    }
    auto parsed = track::format::parse_song_directive(name, value, n);
    if (!parsed) return item_error(std::move(parsed.error()));
    // The visitor returns nothing, so an error found while storing a directive is left here and
    // returned after the visit.
    std::optional<ParseError> failure;
    std::visit(
        [&](auto&& d) {
          using D = std::decay_t<decltype(d)>;
          if constexpr (std::is_same_v<D, directive::Tempo>) {
            song.bpm = d.bpm;
            song.ratio = d.ratio;
            // The last tempo line decides: a plain tempo drops an earlier parameter binding. A
            // binding that comes later leaves bpm and ratio in place but takes precedence over
            // them in serialize.
            song.tempo_param.reset();
          } else if constexpr (std::is_same_v<D, TempoParam>) {
            song.tempo_param = std::move(d);
          } else if constexpr (std::is_same_v<D, Signature>) {
            song.signature = d;
          } else if constexpr (std::is_same_v<D, directive::Seed>) {
            song.seed = d.seed;
          } else if constexpr (std::is_same_v<D, directive::Length>) {
            song.length = d.beats;
          } else if constexpr (std::is_same_v<D, directive::Param>) {
            // A parameter declared again takes the later default.
            song.params.insert_or_assign(std::move(d.name), d.value);
          } else if constexpr (std::is_same_v<D, directive::Marker>) {
            // beat_in returns the first match, so a second marker of the same name could never be
            // reached.
            const bool twice = std::ranges::any_of(song.markers, [&](const Marker& m) { return m.name == d.name; });
            if (twice) {
              failure = err(n, fmt::format("marker '{}' is defined twice in this song", d.name));
            } else {
              song.markers.push_back(Marker{std::move(d.name), d.beat});
            }
          } else if constexpr (std::is_same_v<D, Jump>) {
            song.jumps.push_back(std::move(d));
          } else if constexpr (std::is_same_v<D, JumpAt>) {
            song.jump_ats.push_back(std::move(d));
          } else if constexpr (std::is_same_v<D, directive::Import>) {
            // parse_song_directive accepts the word "import" so that it gets this message and not
            // the one for an unknown directive.
            failure = err(n, "'@import' belongs in the document header, not inside a song");
          }
        },
        std::move(*parsed));
    if (failure) return item_error(std::move(*failure));
  }
  // Done once after the last line, so markers may be written in any order; those on the same beat
  // keep their written order.
  std::ranges::stable_sort(song.markers,
                           [](const Marker& a, const Marker& b) { return std::strong_order(a.beat, b.beat) < 0; });
  return song;
}

void Song::serialize(std::string& out) const {
  using track::serialize::float_text;
  // A bound parameter is written in place of the fixed tempo, so bpm and ratio do not appear in
  // the text in that case.
  if (tempo_param) {
    if (differs_from_one(tempo_param->scale)) {
      out += fmt::format("@tempo param {} {}\n", tempo_param->name, float_text(tempo_param->scale));
    } else {
      out += fmt::format("@tempo param {}\n", tempo_param->name);
    }
  } else if (differs_from_one(ratio)) {
    // The text holds the end tempo, not the ratio: bpm 120 with ratio 1.5 is written "@tempo 120
    // 180", and the parser divides 180 by 120 to get 1.5 back.
    out += fmt::format("@tempo {} {}\n", float_text(bpm), float_text(bpm * ratio));
  } else {
    out += fmt::format("@tempo {}\n", float_text(bpm));
  }
  // A signature equal to the default is left out.
  if (signature != Signature{}) {
    out += fmt::format("@signature {} {}\n", signature.beats_per_bar, signature.beat_unit);
  }
  if (seed) out += fmt::format("@seed {}\n", *seed);
  for (const auto& [name, value] : params) out += fmt::format("@param {} {}\n", name, float_text(value));
  if (length) out += fmt::format("@length {}\n", float_text(*length));
  for (const auto& layer : layers) out += fmt::format("@layer {}\n", layer);
  for (const auto& marker : markers) out += fmt::format("@marker {} {}\n", float_text(marker.beat), marker.name);
  for (const auto& jump : jumps) {
    out += fmt::format("@jump {}", jump.target);
    track::serialize::append_jump_clauses(out, jump);
    out += '\n';
  }
  for (const auto& jump_at : jump_ats) {
    out += fmt::format("@jump-at {} {}", jump_at.position.text(), jump_at.jump.target);
    track::serialize::append_jump_clauses(out, jump_at.jump);
    out += '\n';
  }
}

void Song::rename_references(const quiredoc::RenameMap& renames) {
  // With nothing to rename, this returns before building the per-kind maps for the overload below.
  if (renames.empty()) return;
  rename_references(KindRenames::all(renames));
}

// Each name is looked up in the map for its own kind, so a song and a sound with the same name can
// be renamed apart. Marker names, parameter names, the position of a timed jump and condition
// sources are left alone.
void Song::rename_references(const KindRenames& renames) {
  const auto rename_jump = [&renames](Jump& jump) {
    KindRenames::apply(renames.songs, jump.target);
    if (jump.transition) {
      KindRenames::apply(renames.motifs, jump.transition->motif);
      KindRenames::apply(renames.sounds, jump.transition->sound);
    }
  };
  for (auto& layer : layers) KindRenames::apply(renames.layers, layer);
  for (auto& jump : jumps) rename_jump(jump);
  for (auto& jump_at : jump_ats) rename_jump(jump_at.jump);
}

}  // namespace songloom

namespace songloom::track::format {

// Turns one directive into its typed form without touching a Song. The name comes without its '@',
// and line is used only in error messages. An unknown name is an error.
std::expected<SongDirective, ParseError> parse_song_directive(std::string_view name, std::string_view value,
                                                              std::size_t line) {
  Tokens tokens(value);
  if (name == "tempo") {
    const auto first = tokens.next();
    if (!first) return fail(line, "@tempo needs a value or 'param <name>'");
    // The keyword is tested before the number, since "param" would otherwise be reported as a bad
    // tempo.
    if (*first == "param") {
      const auto param = tokens.next();
      if (!param) return fail(line, "@tempo param needs a parameter name");
      TempoParam binding{std::string(*param), 1.0f};
      if (const auto scale = tokens.next()) {
        auto parsed = parse_float(*scale, line, "tempo scale");
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        binding.scale = *parsed;
      }
      return binding;
    }
    auto bpm = parse_float(*first, line, "tempo");
    if (!bpm) return std::unexpected(std::move(bpm.error()));
    float ratio = 1.0f;
    // The ratio is end tempo over start tempo, 1.5 for "120 180". A start of 0 or below cannot be
    // divided by, so the ratio stays 1 and a second value is not read.
    if (*bpm > 0.0f) {
      if (const auto end = tokens.next()) {
        auto end_bpm = parse_float(*end, line, "end tempo");
        if (!end_bpm) return std::unexpected(std::move(end_bpm.error()));
        ratio = *end_bpm / *bpm;
      }
    }
    return directive::Tempo{*bpm, ratio};
  }
  if (name == "signature") {
    const auto first = tokens.next();
    if (!first) return fail(line, "@signature needs <beats_per_bar> [beat_unit]");
    auto beats = parse_positive(*first, line, "beats_per_bar");
    if (!beats) return std::unexpected(std::move(beats.error()));
    // The beat unit may be left out: "@signature 3" means 3 beats with unit 4.
    Signature signature{*beats, 4};
    if (const auto second = tokens.next()) {
      auto unit = parse_positive(*second, line, "beat_unit");
      if (!unit) return std::unexpected(std::move(unit.error()));
      signature.beat_unit = *unit;
    }
    if (tokens.next()) return fail(line, "@signature takes only <beats_per_bar> [beat_unit]");
    return signature;
  }
  if (name == "seed") {
    const std::string_view text = basis::trim_white_space(value);
    // The whole value must be one number, so "1 2" is refused for its space.
    const auto seed = whole_u32(text);
    if (!seed) return fail(line, fmt::format("invalid seed '{}'", text));
    return directive::Seed{*seed};
  }
  if (name == "length") {
    auto length = parse_float(value, line, "length");
    if (!length) return std::unexpected(std::move(length.error()));
    return directive::Length{*length};
  }
  if (name == "marker") {
    const auto beat_text = tokens.next();
    if (!beat_text) return fail(line, "@marker needs a beat");
    auto beat = parse_float(*beat_text, line, "marker beat");
    if (!beat) return std::unexpected(std::move(beat.error()));
    const auto marker = tokens.next();
    if (!marker) return fail(line, "@marker needs a name");
    if (reads_as_float(*marker)) {
      return fail(line, fmt::format("marker name '{}' is a number, which a jump target could not tell apart "
                                    "from a beat",
                                    *marker));
    }
    return directive::Marker{*beat, std::string(*marker)};
  }
  if (name == "param") {
    const auto param = tokens.next();
    if (!param) return fail(line, "@param needs a name");
    // A parameter without a default starts at 0.
    float value_default = 0.0f;
    if (const auto second = tokens.next()) {
      auto parsed = parse_float(*second, line, "param default");
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      value_default = *parsed;
    }
    if (tokens.next()) return fail(line, "@param takes only <name> [default]");
    return directive::Param{std::string(*param), value_default};
  }
  if (name == "jump") {
    const auto target = tokens.next();
    if (!target) return fail(line, "@jump needs a target");
    // The same tokenizer is passed on, so the clauses start right after the target.
    auto jump = parse_jump_clauses(tokens, line, "jump", std::string(*target));
    if (!jump) return std::unexpected(std::move(jump.error()));
    return std::move(*jump);
  }
  if (name == "jump-at") {
    const auto position = tokens.next();
    if (!position) return fail(line, "@jump-at needs a beat or marker name");
    const auto target = tokens.next();
    if (!target) return fail(line, "@jump-at needs a target");
    auto jump = parse_jump_clauses(tokens, line, "jump-at", std::string(*target));
    if (!jump) return std::unexpected(std::move(jump.error()));
    // The position is not resolved here, so it may name a marker that is defined on a later line;
    // beat_in does the lookup against a list of markers.
    return JumpAt{std::move(*jump), SongPosition::from(*position)};
  }
  if (name == "import") return directive::Import{};
  return fail(line, fmt::format("unknown global directive '{}'", name));
}

std::expected<Jump, ParseError> parse_jump_clauses(Tokens& tokens, std::size_t line, std::string_view word,
                                                   std::string target) {
  Jump jump;
  jump.target = std::move(target);
  // peek leaves a keyword in place for its own clause. Any other token here has to be the skip
  // number, so a misspelt keyword is reported as a bad skip.
  if (const auto next = tokens.peek(); next && *next != "tempo" && *next != "via" && *next != "if") {
    tokens.next();
    auto skip = parse_float(*next, line, fmt::format("{} skip", word));
    if (!skip) return std::unexpected(std::move(skip.error()));
    jump.skip = *skip;
  }
  if (const auto next = tokens.peek(); next && *next == "tempo") {
    tokens.next();
    const auto value = tokens.next();
    if (!value) return fail(line, fmt::format("{} 'tempo' needs a value", word));
    constexpr std::string_view times = "\u00D7";
    if (value->starts_with(times) || value->starts_with('*')) {
      // The multiplication sign takes more than one byte in UTF-8, so its size is cut off and not
      // a single character. A marked value is a factor on the tempo and a bare one an absolute
      // tempo: "*1.5" against "140".
      const std::string_view rest = value->substr(value->starts_with('*') ? 1 : times.size());
      auto factor = parse_float(rest, line, "jump tempo carry factor");
      if (!factor) return std::unexpected(std::move(factor.error()));
      jump.tempo = TempoFactor{*factor};
    } else {
      auto bpm = parse_float(*value, line, "jump tempo");
      if (!bpm) return std::unexpected(std::move(bpm.error()));
      jump.tempo = TempoAbsolute{*bpm};
    }
  }
  if (const auto next = tokens.peek(); next && *next == "via") {
    tokens.next();
    // A transition needs both its motif and its sound; a motif alone is an error.
    const auto motif = tokens.next();
    if (!motif) return fail(line, fmt::format("{} 'via' needs a motif name", word));
    const auto keyword = tokens.next();
    if (!keyword) return fail(line, fmt::format("{} 'via' needs 'sound <name>'", word));
    if (*keyword != "sound") return fail(line, fmt::format("expected 'sound', got '{}'", *keyword));
    const auto sound = tokens.next();
    if (!sound) return fail(line, fmt::format("{} 'via sound' needs a sound name", word));
    jump.transition = JumpTransition{std::string(*motif), std::string(*sound)};
  }
  const auto keyword = tokens.next();
  // Running out of tokens here is the normal end of an unconditional jump. Anything left must be a
  // condition, so clauses in the wrong order fail on the next line.
  if (!keyword) return jump;
  if (*keyword != "if") return fail(line, fmt::format("expected 'if', got '{}'", *keyword));
  const auto source = tokens.next();
  if (!source) return fail(line, "condition needs a source");
  JumpCondition condition;
  // "plays" and "random" are reserved words; any other source is kept as a name.
  if (*source == "plays") {
    condition.source = Plays{};
  } else if (*source == "random") {
    condition.source = Random{};
  } else {
    condition.source = std::string(*source);
  }
  const auto comparison = tokens.next();
  if (!comparison) return fail(line, "condition needs a comparison");
  const auto* found = std::ranges::find(comparison_text, *comparison);
  if (found == std::end(comparison_text)) return fail(line, fmt::format("unknown comparison '{}'", *comparison));
  // The position in the table becomes the enum value: "<=" is found at index 1 and gives the
  // second enumerator.
  condition.comparison = static_cast<Comparison>(found - std::begin(comparison_text));
  const auto value = tokens.next();
  if (!value) return fail(line, "condition needs a value");
  if (*source == "plays") {
    // A play count must be whole, so "2.5" is refused here though other sources accept it. It is
    // stored as a float, which is exact up to 16777216.
    const auto count = whole_u32(*value);
    if (!count) return fail(line, fmt::format("plays condition needs a whole number, got '{}'", *value));
    condition.value = static_cast<float>(*count);
  } else {
    auto number = parse_float(*value, line, "condition value");
    if (!number) return std::unexpected(std::move(number.error()));
    condition.value = *number;
  }
  // The condition is the last clause, so nothing may follow it.
  if (tokens.next()) return fail(line, "extra tokens after condition");
  jump.condition = std::move(condition);
  return jump;
}

}  // namespace songloom::track::format

namespace songloom::track::serialize {

// Writes the clauses in the order parse_jump_clauses expects them. Each begins with its own space,
// so the caller adds neither a space before them nor one after the target. A skip of 0 is left
// out.
void append_jump_clauses(std::string& out, const Jump& jump) {
  if (jump.skip != 0.0f) out += fmt::format(" {}", float_text(jump.skip));
  // A tempo that is neither a factor nor an absolute value writes nothing, which is how a jump
  // without a tempo clause reads.
  if (const auto* factor = std::get_if<TempoFactor>(&jump.tempo)) {
    out += fmt::format(" tempo \u00D7{}", float_text(factor->factor));
  } else if (const auto* bpm = std::get_if<TempoAbsolute>(&jump.tempo)) {
    out += fmt::format(" tempo {}", float_text(bpm->bpm));
  }
  if (jump.transition) out += fmt::format(" via {} sound {}", jump.transition->motif, jump.transition->sound);
  if (jump.condition) {
    const JumpCondition& condition = *jump.condition;
    std::string source;
    std::string value;
    if (std::holds_alternative<Plays>(condition.source)) {
      source = "plays";
      // The parser takes only digits for a play count, so the float goes back to a whole number: 2
      // is written "2". Saturating keeps a negative or too large value within the range the parser
      // accepts.
      value = fmt::format("{}", basis::saturating_cast<std::uint32_t>(condition.value));
    } else {
      source = std::holds_alternative<Random>(condition.source) ? "random" : std::get<std::string>(condition.source);
      value = float_text(condition.value);
    }
    out += fmt::format(" if {} {} {}", source, comparison_text[static_cast<std::size_t>(condition.comparison)], value);
  }
}

}  // namespace songloom::track::serialize
