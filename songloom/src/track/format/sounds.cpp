/*
 * Parses the body of a sound definition into a Sound, and effect descriptions into Effect values.
 * parse_sound walks the lines and sends each one either to apply_sound_directive or to
 * apply_harmonic_line, which write into the one Sound being built. The helpers share a Tokens
 * reader by reference, so the order of their reads is the grammar. Errors travel up as ParseError
 * values with a line number, and the first one stops the parse. parse_effect stands apart from the
 * Sound: it reads a type word, then that type's arguments, and brings some of them into range.
 */
#include "songloom/track/format/sounds.hpp"

#include "basis/parse.hpp"
#include "basis/saturate.hpp"
#include "basis/utf8.hpp"
#include "numbrik/clamp.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace songloom::track::format {

using song::Effect;
using song::EnvelopeStage;
using song::Harmonic;
using song::Modulation;
using song::SampleZone;
using song::Sound;

namespace {

using Status = std::expected<void, ParseError>;

// The reader's two shorthands that are rewritten wherever a wave or shape name is read.
std::string resolve_shape(std::string_view name) {
  if (name == "tri") {
    return "triangle";
  }
  if (name == "square") {
    return "soft_square";
  }
  return std::string(name);
}

// The multiplier after the first "@" of a wave token, if there is one.
struct WaveToken {
  // A view into the parsed line, so it must be copied before it is stored in a Harmonic.
  std::string_view name;
  std::optional<float> multiplier;
};

std::expected<WaveToken, ParseError> split_wave_token(std::string_view token, std::size_t line) {
  const std::size_t at = token.find('@');
  if (at == std::string_view::npos) {
    return WaveToken{token, std::nullopt};
  }
  const auto multiplier = parse_float(token.substr(at + 1), line, "multiplier");
  if (!multiplier) {
    return std::unexpected(multiplier.error());
  }
  return WaveToken{token.substr(0, at), *multiplier};
}

// Handles "wave <name> <weight>" and its "wave@<multiplier>" form, where the multiplier sits on
// the keyword and not on the name.
Status apply_custom_wave_line(Sound& sound, std::string_view first, Tokens& tokens, std::size_t line) {
  const auto wave = split_wave_token(first, line);
  if (!wave) {
    return std::unexpected(wave.error());
  }
  constexpr std::string_view needs = "wave needs <name> <weight>";
  const std::optional<std::string_view> name = tokens.next();
  if (!name) {
    return fail(line, std::string(needs));
  }
  const std::optional<std::string_view> weight_token = tokens.next();
  if (!weight_token) {
    return fail(line, std::string(needs));
  }
  const auto weight = parse_float(*weight_token, line, "wave weight");
  if (!weight) {
    return std::unexpected(weight.error());
  }
  // "wave@2 organ 0.5" becomes organ at multiplier 2, weight 0.5 and duty 0. The name is stored as
  // written: neither resolve_shape nor the sub, fifth and octave shorthands apply on this path.
  sound.harmonics.push_back(Harmonic{std::string(*name), wave->multiplier.value_or(1.0f), *weight, 0.0f});
  return {};
}

std::expected<std::uint32_t, ParseError> parse_steps(Tokens& tokens, std::size_t line) {
  const std::optional<std::string_view> token = tokens.next();
  if (!token) {
    return fail(line, "steps needs a value");
  }
  const std::optional<std::uint32_t> steps = basis::parse_int<std::uint32_t>(*token);
  if (!steps) {
    return fail(line, fmt::format("invalid steps count '{}'", *token));
  }
  return *steps;
}

// The preset comes first, followed by pairs of a parameter name and its value until the tokens run
// out.
Status apply_voice(Sound& sound, Tokens& tokens, std::size_t line) {
  const std::optional<std::string_view> preset = tokens.next();
  if (!preset) {
    return fail(line, "voice needs a preset name");
  }
  sound.voice = std::string(*preset);
  while (const std::optional<std::string_view> param = tokens.next()) {
    // Handled ahead of the lookup because the singer count is a whole number with its own field,
    // while the other parameters are floats kept in voice_overrides.
    if (*param == "ensemble") {
      const std::optional<std::string_view> count_token = tokens.next();
      if (!count_token) {
        return fail(line, "voice 'ensemble' needs a singer count");
      }
      const std::optional<std::uint64_t> count = basis::parse_int<std::uint64_t>(*count_token);
      if (!count) {
        return fail(line, fmt::format("invalid ensemble count '{}'", *count_token));
      }
      sound.ensemble = *count;
      continue;
    }
    const std::optional<song::VoiceParam> known = song::voice_param_named(*param);
    if (!known) {
      return fail(line, fmt::format("unknown voice parameter '{}'", *param));
    }
    const auto value = parse_next_float(tokens, line, *param);
    if (!value) {
      return std::unexpected(value.error());
    }
    sound.voice_overrides.push_back(song::VoiceOverride{*value, *known});
  }
  return {};
}

// Reads a quoted path and an optional range. Each sample line appends one zone, so several lines
// build up a set of zones.
Status apply_sample(Sound& sound, Tokens& tokens, std::size_t line) {
  const std::optional<std::string_view> first = tokens.next();
  if (!first || !first->starts_with('"')) {
    return fail(line, "sample needs a quoted file: sample \"kick.wav\"");
  }
  auto path = read_quoted(first->substr(1), tokens, line);
  if (!path) {
    return std::unexpected(path.error());
  }
  const std::optional<std::string_view> range_start = tokens.next();
  // Without a range the zone covers everything, as full_range sets it up.
  if (!range_start) {
    sound.samples.push_back(SampleZone::full_range(std::move(*path)));
    return {};
  }
  if (!range_start->starts_with('@')) {
    return fail(line, fmt::format("unexpected sample token '{}'", *range_start));
  }
  std::string_view range = range_start->substr(1);
  // The "@" may stand alone, so "@36..48" and "@ 36..48" read the same; in the second form the
  // range is the next token.
  if (range.empty()) {
    const std::optional<std::string_view> range_token = tokens.next();
    if (!range_token) {
      return fail(line, "sample range needs '<low>..<high>' after '@'");
    }
    range = *range_token;
  }
  // The first ".." is the divider, so single decimal points do not disturb it: "1.5..2" splits at
  // index 3 into 1.5 and 2.
  const std::size_t dots = range.find("..");
  if (dots == std::string_view::npos) {
    return fail(line, "sample range must be '<low>..<high>'");
  }
  const auto low = parse_float(range.substr(0, dots), line, "sample range low");
  if (!low) {
    return std::unexpected(low.error());
  }
  const auto high = parse_float(range.substr(dots + 2), line, "sample range high");
  if (!high) {
    return std::unexpected(high.error());
  }
  sound.samples.push_back(SampleZone{std::move(*path), *low, *high});
  return {};
}

// The arguments are positional: cutoff, then an optional envelope amount, then an optional
// envelope time, then an optional curve. A time can therefore be given only after an amount.
Status apply_filter(Sound& sound, Tokens& tokens, std::size_t line) {
  const auto cutoff = parse_next_float(tokens, line, "filter cutoff");
  if (!cutoff) {
    return std::unexpected(cutoff.error());
  }
  // These stand when the optional parts are left out. As they are written back below, a plain
  // "filter 800" also clears the envelope of an earlier filter line.
  float env_amount = 0.0f;
  EnvelopeStage envelope;
  if (const std::optional<std::string_view> env_token = tokens.next()) {
    const auto amount = parse_float(*env_token, line, "filter env");
    if (!amount) {
      return std::unexpected(amount.error());
    }
    env_amount = *amount;
    if (const std::optional<std::string_view> time = tokens.next()) {
      const auto stage = parse_envelope(*time, tokens.next(), line);
      if (!stage) {
        return std::unexpected(stage.error());
      }
      envelope = *stage;
    }
  }
  // Stored only after every part has parsed, so a failed line leaves the earlier filter settings
  // alone.
  sound.filter_cutoff = *cutoff;
  sound.filter_env_amount = env_amount;
  sound.filter_envelope = envelope;
  return {};
}

// Stores the number in `field`; a missing value reports "<what> needs a value".
Status set_number(float& field, Tokens& tokens, std::size_t line, std::string_view what) {
  const auto value = parse_next_float(tokens, line, what);
  if (!value) {
    return std::unexpected(value.error());
  }
  field = *value;
  return {};
}

Status set_envelope(EnvelopeStage& stage, Tokens& tokens, std::size_t line, std::string_view what) {
  const std::optional<std::string_view> time = tokens.next();
  if (!time) {
    return fail(line, fmt::format("{} needs a duration", what));
  }
  // The next token, if there is one, is passed on as the curve; without one parse_envelope falls
  // back to its default.
  const auto parsed = parse_envelope(*time, tokens.next(), line);
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  stage = *parsed;
  return {};
}

// Only the presence of the rate is checked here. parse_lfo converts it and reads the depth and
// shape, and the target is overwritten once all of that has succeeded.
Status set_modulation(Modulation& modulation, Tokens& tokens, std::size_t line, std::string_view what) {
  const std::optional<std::string_view> rate = tokens.next();
  if (!rate) {
    return fail(line, fmt::format("{} needs <rate> <depth>", what));
  }
  auto parsed = parse_lfo(*rate, tokens, line, what);
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  modulation = std::move(*parsed);
  return {};
}

}  // namespace

// Builds the sound line by line from a default Sound. Scalar settings given twice keep the last
// value, while harmonics and samples add up. On an error the partly filled sound is dropped.
std::expected<Sound, ParseError> parse_sound(std::span<const std::string> lines) {
  Sound sound;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Counted from 1 within the given lines. Blank lines count too, so the number still points at
    // the right line after they are skipped.
    const std::size_t line_number = i + 1;
    const std::string_view line = basis::trim_white_space(lines[i]);
    if (line.empty()) {
      continue;
    }
    Status applied;
    // A line that is not a directive is taken as a harmonic, so a stray word ends up in a harmonic
    // error message.
    if (const std::optional<Directive> d = directive(line)) {
      applied = apply_sound_directive(sound, d->name, d->value, line_number);
    } else {
      applied = apply_harmonic_line(sound, line, line_number);
    }
    if (!applied) {
      return std::unexpected(applied.error());
    }
  }
  return sound;
}

// Reads "<shape>[@multiplier] <weight> [duty <width>]" and appends one harmonic. Nothing is
// appended unless the whole check passes.
std::expected<void, ParseError> apply_harmonic_line(Sound& sound, std::string_view line, std::size_t line_number) {
  Tokens tokens(line);
  const std::optional<std::string_view> first = tokens.next();
  if (!first) {
    return fail(line_number, "empty harmonic line");
  }
  // Must come before the ordinary split, which would take "wave" itself as the shape name.
  if (*first == "wave" || first->starts_with("wave@")) {
    return apply_custom_wave_line(sound, *first, tokens, line_number);
  }
  const auto wave = split_wave_token(*first, line_number);
  if (!wave) {
    return std::unexpected(wave.error());
  }
  const std::optional<std::string_view> weight_token = tokens.next();
  if (!weight_token) {
    return fail(line_number, fmt::format("missing weight for '{}'", *first));
  }
  const auto weight = parse_float(*weight_token, line_number, *first);
  if (!weight) {
    return std::unexpected(weight.error());
  }
  Harmonic harmonic{resolve_shape(wave->name), wave->multiplier.value_or(1.0f), *weight, 0.0f};
  // The shorthands carry their own multiplier, so they apply only when none is written: "fifth
  // 0.3" becomes a sine at 1.5 with weight 0.3, but "fifth@2 0.3" keeps the name "fifth" at
  // multiplier 2.
  if (!wave->multiplier) {
    if (wave->name == "sub") {
      harmonic = Harmonic{"triangle", 0.5f, *weight, 0.0f};
    } else if (wave->name == "fifth") {
      harmonic = Harmonic{"sine", 1.5f, *weight, 0.0f};
    } else if (wave->name == "octave") {
      harmonic = Harmonic{"sine", 2.0f, *weight, 0.0f};
    }
  }
  if (const std::optional<std::string_view> extra = tokens.next()) {
    if (*extra != "duty") {
      return fail(line_number, fmt::format("unexpected harmonic token '{}' (only 'duty <width>')", *extra));
    }
    const auto duty = parse_next_float(tokens, line_number, "duty");
    if (!duty) {
      return std::unexpected(duty.error());
    }
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // rejected too.
    if (!(*duty >= 0.0f && *duty <= 1.0f)) {
      return fail(line_number, "duty must be within 0..1");
    }
    harmonic.duty = *duty;
  }
  sound.harmonics.push_back(std::move(harmonic));
  return {};
}

// Matches the directive name and lets the helpers read its arguments from `rest`. The names are
// exact: "vol-jitter" takes a hyphen, "duty_sweep" an underscore.
std::expected<void, ParseError> apply_sound_directive(Sound& sound, std::string_view name, std::string_view rest,
                                                      std::size_t line_number) {
  Tokens tokens(rest);
  if (name == "attack" || name == "decay" || name == "release") {
    // All three operands are EnvelopeStage members, so the choice yields a reference into the
    // sound and set_envelope writes straight to that field.
    EnvelopeStage& stage = name == "attack" ? sound.attack : name == "decay" ? sound.decay : sound.release;
    return set_envelope(stage, tokens, line_number, name);
  }
  if (name == "sustain") {
    return set_number(sound.sustain, tokens, line_number, "sustain");
  }
  if (name == "volume") {
    return set_number(sound.volume, tokens, line_number, "volume");
  }
  if (name == "noise") {
    return set_number(sound.noise, tokens, line_number, "noise");
  }
  if (name == "distortion") {
    return set_number(sound.distortion, tokens, line_number, "distortion");
  }
  if (name == "detune") {
    return set_number(sound.detune, tokens, line_number, "detune");
  }
  if (name == "vol-jitter") {
    return set_number(sound.vol_jitter, tokens, line_number, "vol-jitter");
  }
  if (name == "duty_sweep") {
    return set_number(sound.duty_sweep, tokens, line_number, "duty_sweep");
  }
  if (name == "slide") {
    const auto amount = parse_next_float(tokens, line_number, "slide amount");
    if (!amount) {
      return std::unexpected(amount.error());
    }
    const auto time = parse_next_float(tokens, line_number, "slide time");
    if (!time) {
      return std::unexpected(time.error());
    }
    // Both numbers are read before either is stored. "slide 5 0.04" gives amount 5 and time 0.04.
    sound.slide_amount = *amount;
    sound.slide_time = *time;
    return {};
  }
  if (name == "vibrato") {
    return set_modulation(sound.vibrato, tokens, line_number, "vibrato");
  }
  if (name == "tremolo") {
    return set_modulation(sound.tremolo, tokens, line_number, "tremolo");
  }
  if (name == "filter") {
    return apply_filter(sound, tokens, line_number);
  }
  if (name == "steps") {
    const auto steps = parse_steps(tokens, line_number);
    if (!steps) {
      return std::unexpected(steps.error());
    }
    sound.steps = *steps;
    return {};
  }
  if (name == "arpeggio") {
    const std::optional<std::string_view> first = tokens.next();
    if (!first) {
      return fail(line_number, "arpeggio needs offsets");
    }
    auto arpeggio = parse_arpeggio(*first, tokens, line_number);
    if (!arpeggio) {
      return std::unexpected(arpeggio.error());
    }
    sound.arpeggio = std::move(*arpeggio);
    return {};
  }
  if (name == "voice") {
    return apply_voice(sound, tokens, line_number);
  }
  if (name == "sample") {
    return apply_sample(sound, tokens, line_number);
  }
  return fail(line_number, fmt::format("unknown sound directive '{}'", name));
}

// Turns a time and an optional curve name into a stage. Leaving the curve out means Curve::ease(),
// while a name that parse_curve does not accept is an error and not a fallback.
std::expected<EnvelopeStage, ParseError> parse_envelope(std::string_view time, std::optional<std::string_view> curve,
                                                        std::size_t line_number) {
  const auto seconds = parse_float(time, line_number, "duration");
  if (!seconds) {
    return std::unexpected(seconds.error());
  }
  EnvelopeStage stage{*seconds, Curve::ease()};
  if (curve) {
    const auto parsed = parse_curve(*curve, line_number);
    if (!parsed) {
      return std::unexpected(parsed.error());
    }
    stage.curve = *parsed;
  }
  return stage;
}

// The caller has already taken the rate from the tokens, so reading goes on at the depth.
// `directive` is used only in the error messages.
std::expected<Modulation, ParseError> parse_lfo(std::string_view rate, Tokens& tokens, std::size_t line_number,
                                                std::string_view directive) {
  const auto parsed_rate = parse_float(rate, line_number, directive);
  if (!parsed_rate) {
    return std::unexpected(parsed_rate.error());
  }
  const std::optional<std::string_view> depth_token = tokens.next();
  if (!depth_token) {
    return fail(line_number, fmt::format("{} needs <rate> <depth>", directive));
  }
  const auto depth = parse_float(*depth_token, line_number, directive);
  if (!depth) {
    return std::unexpected(depth.error());
  }
  // The shape starts out empty and stays so unless a third word follows. "6 0.06 tri" gives rate
  // 6, depth 0.06 and shape "triangle".
  Modulation modulation{{}, *parsed_rate, *depth};
  if (const std::optional<std::string_view> shape = tokens.next()) {
    modulation.shape = resolve_shape(*shape);
  }
  return modulation;
}

// Reads a required effect argument. A missing one is reported with the effect's name, and one that
// is present but malformed gets parse_float's own error.
std::expected<float, ParseError> take_float(Tokens& tokens, std::string_view effect, std::string_view value,
                                            std::size_t line_number) {
  const std::optional<std::string_view> token = tokens.next();
  if (!token) {
    return fail(line_number, fmt::format("effect '{}' missing {}", effect, value));
  }
  return parse_float(*token, line_number, value);
}

namespace {

// fmax drops a NaN operand, so a value that is not a number ends at the bound.
float at_least(float value, float bound) { return std::fmax(value, bound); }

// The optional argument when the text goes on, else the default.
std::expected<float, ParseError> optional_float(Tokens& tokens, float fallback, std::string_view what,
                                                std::size_t line) {
  const std::optional<std::string_view> token = tokens.next();
  // Only a missing token gives the fallback; a token that does not parse is still an error.
  if (!token) {
    return fallback;
  }
  return parse_float(*token, line, what);
}

// The bit count as a whole number of 1 to 16. A NaN gets the full depth, not the clamp's lowest.
std::uint8_t bit_count(float bits) {
  if (std::isnan(bits)) {
    return 16;
  }
  // Values outside the range move to its nearest end, so 0 becomes 1 and 40 becomes 16. The result
  // fits in eight bits before the cast.
  return basis::saturating_cast<std::uint8_t>(numbrik::clamp(bits, 1.0f, 16.0f));
}

// Shared by the lowpass and highpass forms that follow a named parameter. `Filter` must be an
// aggregate in the order maximum cutoff, minimum cutoff, name; the text gives the name first and
// then the two cutoffs.
template <class Filter>
std::expected<Effect, ParseError> parse_param_filter(Tokens& tokens, std::string_view effect, std::size_t line) {
  const std::optional<std::string_view> param = tokens.next();
  if (!param) {
    return fail(line, fmt::format("effect '{}' needs a parameter name", effect));
  }
  const auto max_cutoff = take_float(tokens, effect, "max cutoff", line);
  if (!max_cutoff) {
    return std::unexpected(max_cutoff.error());
  }
  const auto min_cutoff = take_float(tokens, effect, "min cutoff", line);
  if (!min_cutoff) {
    return std::unexpected(min_cutoff.error());
  }
  return Effect{Filter{*max_cutoff, *min_cutoff, std::string(*param)}};
}

// Reads the numbers named in `names` in order into `values`.
template <std::size_t N>
std::expected<std::array<float, N>, ParseError> take_floats(Tokens& tokens, std::string_view effect,
                                                            const std::array<std::string_view, N>& names,
                                                            std::size_t line) {
  std::array<float, N> values{};
  // Stops at the first bad or missing number, so the message names exactly that argument.
  for (std::size_t i = 0; i < N; ++i) {
    const auto value = take_float(tokens, effect, names[i], line);
    if (!value) {
      return std::unexpected(value.error());
    }
    values[i] = *value;
  }
  return values;
}

}  // namespace

// Dispatches on the first word. Required arguments go through take_float or take_floats and
// optional ones through optional_float. Since they are positional, a later optional value can be
// given only after the earlier ones.
std::expected<Effect, ParseError> parse_effect(std::string_view text, std::size_t line_number) {
  Tokens tokens(text);
  const std::optional<std::string_view> type = tokens.next();
  if (!type) {
    return fail(line_number, "effect needs a type");
  }
  if (*type == "lowpass" || *type == "highpass") {
    const bool low = *type == "lowpass";
    // Peeked at and not taken, because in the plain form this token is the cutoff and must still
    // be there for take_float.
    if (tokens.peek() == std::optional<std::string_view>("param")) {
      tokens.next();
      return low ? parse_param_filter<Effect::LowpassParam>(tokens, "lowpass param", line_number)
                 : parse_param_filter<Effect::HighpassParam>(tokens, "highpass param", line_number);
    }
    const auto cutoff = take_float(tokens, *type, "cutoff", line_number);
    if (!cutoff) {
      return std::unexpected(cutoff.error());
    }
    return low ? Effect{Effect::Lowpass{*cutoff}} : Effect{Effect::Highpass{*cutoff}};
  }
  if (*type == "echo") {
    const auto v = take_floats<3>(tokens, "echo", {"delay", "feedback", "mix"}, line_number);
    if (!v) {
      return std::unexpected(v.error());
    }
    // The indexes follow the name list above, here delay, feedback and mix. Change the list and
    // the initializer together.
    return Effect{Effect::Echo{(*v)[0], (*v)[1], (*v)[2]}};
  }
  if (*type == "tremolo") {
    const auto v = take_floats<2>(tokens, "tremolo", {"rate", "depth"}, line_number);
    if (!v) {
      return std::unexpected(v.error());
    }
    return Effect{Effect::Tremolo{(*v)[0], (*v)[1]}};
  }
  if (*type == "bitcrusher") {
    const auto bits = take_float(tokens, "bitcrusher", "bits", line_number);
    if (!bits) {
      return std::unexpected(bits.error());
    }
    return Effect{Effect::Bitcrusher{bit_count(*bits)}};
  }
  if (*type == "compressor") {
    const auto v = take_floats<2>(tokens, "compressor", {"threshold", "ratio"}, line_number);
    if (!v) {
      return std::unexpected(v.error());
    }
    // Attack and release may be left out. "compressor 0.5 4" uses 0.005 and 0.1, and a third
    // number replaces only the attack.
    const auto attack = optional_float(tokens, 0.005f, "compressor attack", line_number);
    if (!attack) {
      return std::unexpected(attack.error());
    }
    const auto release = optional_float(tokens, 0.1f, "compressor release", line_number);
    if (!release) {
      return std::unexpected(release.error());
    }
    // Out-of-range values are adjusted without an error: a threshold of 1.5 becomes 1, a ratio of
    // 0.5 becomes 1, and negative times become 0.
    return Effect{Effect::Compressor{numbrik::clamp((*v)[0], 0.0f, 1.0f), at_least((*v)[1], 1.0f),
                                     at_least(*attack, 0.0f), at_least(*release, 0.0f)}};
  }
  if (*type == "eq") {
    const auto v = take_floats<2>(tokens, "eq", {"low_db", "high_db"}, line_number);
    if (!v) {
      return std::unexpected(v.error());
    }
    const auto low_freq = optional_float(tokens, 300.0f, "eq low_freq", line_number);
    if (!low_freq) {
      return std::unexpected(low_freq.error());
    }
    const auto high_freq = optional_float(tokens, 3000.0f, "eq high_freq", line_number);
    if (!high_freq) {
      return std::unexpected(high_freq.error());
    }
    // The two gains pass through as given, and may be negative. Only the frequencies have a lower
    // bound of 1; without them 300 and 3000 apply.
    return Effect{Effect::Eq{(*v)[0], (*v)[1], at_least(*low_freq, 1.0f), at_least(*high_freq, 1.0f)}};
  }
  if (*type == "delay_sync") {
    const auto v = take_floats<3>(tokens, "delay_sync", {"beats", "feedback", "mix"}, line_number);
    if (!v) {
      return std::unexpected(v.error());
    }
    // Negative beats become 0, while feedback and mix are passed on as read.
    return Effect{Effect::DelaySync{at_least((*v)[0], 0.0f), (*v)[1], (*v)[2]}};
  }
  if (*type == "reverb") {
    // Reverb has a named and a numeric form, so the first argument is looked at without taking it.
    const std::optional<std::string_view> first = tokens.peek();
    if (!first) {
      return fail(line_number, "effect 'reverb' missing room_size");
    }
    // A failed parse is not an error here but the sign of a name: "reverb hall" gives ReverbNamed
    // with "hall". If the token is a number, it is left in place for take_floats to read as
    // room_size.
    if (!parse_float(*first, line_number, "room_size")) {
      tokens.next();
      return Effect{Effect::ReverbNamed{std::string(*first)}};
    }
    const auto v = take_floats<3>(tokens, "reverb", {"room_size", "decay", "mix"}, line_number);
    if (!v) {
      return std::unexpected(v.error());
    }
    const auto predelay = optional_float(tokens, 0.01f, "reverb predelay", line_number);
    if (!predelay) {
      return std::unexpected(predelay.error());
    }
    // With "reverb 1.4 0.5 0.3" the room size is cut to 1, decay and mix stay as they are, and the
    // predelay is the default 0.01.
    return Effect{Effect::Reverb{numbrik::clamp((*v)[0], 0.0f, 1.0f), numbrik::clamp((*v)[1], 0.0f, 1.0f),
                                 numbrik::clamp((*v)[2], 0.0f, 1.0f), at_least(*predelay, 0.0f)}};
  }
  return fail(line_number, fmt::format("unknown effect '{}'", *type));
}

}  // namespace songloom::track::format
