/*
 * Writes sounds and effects as the track text their reader takes in. format_sound goes through a
 * sound in a fixed order, harmonics and samples first, then the @ settings, and ends each line
 * with a newline; settings at their neutral value are left out. The small formatters for curves,
 * envelopes and modulations return bare fragments, and format_sound adds the @ and the line end.
 * format_effect gives a single line without a newline and writes out every argument.
 */
#include "songloom/track/serialize/sounds.hpp"

#include "songloom/track/serialize.hpp"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <variant>

namespace songloom::track::serialize {

using song::Effect;
using song::Harmonic;

namespace {

// Multipliers, sustains and volumes this close to 1 are written as 1, that is, left out.
constexpr float one_tolerance = 1.1920929e-7f;

// The comparison is strict: the float next above 1 is 2^-23 away and still gets written as a
// multiplier, while the one next below, 2^-24 away, counts as 1.
bool near_one(float value) { return std::fabs(value - 1.0f) < one_tolerance; }

// Names the plain harmonic form would not give back: the reader rewrites "tri" and "square",
// splits a name at "@", and takes a first token "wave" as the custom form.
bool misread_as_plain(std::string_view wave) {
  return wave == "tri" || wave == "square" || wave == "wave" || wave.find('@') != std::string_view::npos;
}

// Without a multiplier these names are read as shorthands for other waves.
bool is_shorthand(std::string_view wave) { return wave == "sub" || wave == "fifth" || wave == "octave"; }

void append_harmonic(std::string& out, const Harmonic& h) {
  const std::string weight = trim_float(h.weight);
  // Formatted rather than "@" + text: GCC 12 at -O2 warns (-Wrestrict) inside the string
  // insertion that the sum makes.
  const std::string multiplier = near_one(h.multiplier) ? "" : fmt::format("@{}", trim_float(h.multiplier));
  // A "tri" with multiplier 2 and weight 0.5 becomes "wave@2 tri 0.5"; with multiplier 1 it
  // becomes "wave tri 0.5".
  if (misread_as_plain(h.wave)) {
    // The custom form takes the name as written but has no duty.
    out += fmt::format("wave{} {} {}\n", multiplier, h.wave, weight);
    return;
  }
  // "sub" with multiplier 1 and weight 0.5 has to be written as "sub@1 0.5", since a bare "sub"
  // would come back as another wave.
  const std::string explicit_multiplier = multiplier.empty() && is_shorthand(h.wave) ? "@1" : multiplier;
  out += fmt::format("{}{} {}", h.wave, explicit_multiplier, weight);
  if (h.duty > 0.0f) {
    out += fmt::format(" duty {}", trim_float(h.duty));
  }
  out += '\n';
}

}  // namespace

// Easing at both ends is the unmarked case, and easing at neither is "linear". The suffix brings
// its own leading space, so callers put it straight after a number.
std::string_view curve_suffix(song::Curve curve) {
  if (curve.ease_in && curve.ease_out) {
    return "";
  }
  if (curve.ease_in) {
    return " ease-in";
  }
  if (curve.ease_out) {
    return " ease-out";
  }
  return " linear";
}

std::string format_envelope(std::string_view name, const song::EnvelopeStage& stage) {
  return fmt::format("{} {}{}", name, trim_float(stage.time), curve_suffix(stage.curve));
}

std::string format_modulation(std::string_view name, const song::Modulation& modulation) {
  std::string text = fmt::format("{} {} {}", name, trim_float(modulation.rate), trim_float(modulation.depth));
  // An empty shape and "sine" are both left out, so a vibrato of rate 5 and depth 0.2 gives just
  // "vibrato 5 0.2".
  if (!modulation.shape.empty() && modulation.shape != "sine") {
    text += ' ';
    text += modulation.shape;
  }
  return text;
}

std::string format_sound(const song::Sound& sound) {
  std::string out;
  for (const Harmonic& h : sound.harmonics) {
    append_harmonic(out, h);
  }
  for (const song::SampleZone& zone : sound.samples) {
    out += fmt::format("@sample \"{}\"", zone.path);
    // A zone written without a range stands for full coverage.
    if (!zone.covers_all()) {
      out += fmt::format(" @ {}..{}", trim_float(zone.low), trim_float(zone.high));
    }
    out += '\n';
  }
  // Overrides and ensemble belong to the voice line, so without a voice they are not written.
  if (!sound.voice.empty()) {
    out += "@voice " + sound.voice;
    for (const song::VoiceOverride& o : sound.voice_overrides) {
      out += fmt::format(" {} {}", song::voice_param_name(o.param), trim_float(o.value));
    }
    if (sound.ensemble > 1) {
      out += fmt::format(" ensemble {}", sound.ensemble);
    }
    out += '\n';
  }
  if (!sound.arpeggio.offsets.empty()) {
    out += "@arpeggio";
    for (float offset : sound.arpeggio.offsets) {
      out += ' ';
      out += trim_float(offset);
    }
    out += fmt::format(" rate {}\n", trim_float(sound.arpeggio.rate));
  }
  const auto unless_zero = [&out](std::string_view name, float value) {
    // -0.0 equals 0.0 and is left out, whereas a NaN differs from it and is written as "NaN".
    if (value != 0.0f) {
      out += fmt::format("@{} {}\n", name, trim_float(value));
    }
  };
  unless_zero("distortion", sound.distortion);
  unless_zero("detune", sound.detune);
  unless_zero("vol-jitter", sound.vol_jitter);
  if (sound.steps != 0) {
    out += fmt::format("@steps {}\n", sound.steps);
  }
  const auto envelope_line = [&out](std::string_view name, const song::EnvelopeStage& stage) {
    // A stage of zero time is dropped together with its curve.
    if (stage.time > 0.0f) {
      out += '@' + format_envelope(name, stage) + '\n';
    }
  };
  envelope_line("attack", sound.attack);
  envelope_line("decay", sound.decay);
  envelope_line("release", sound.release);
  if (std::fabs(sound.sustain - 1.0f) > one_tolerance) {
    out += fmt::format("@sustain {}\n", trim_float(sound.sustain));
  }
  unless_zero("noise", sound.noise);
  // The depth decides: at zero depth the rate and shape are dropped too.
  if (sound.vibrato.depth > 0.0f) {
    out += '@' + format_modulation("vibrato", sound.vibrato) + '\n';
  }
  if (sound.tremolo.depth > 0.0f) {
    out += '@' + format_modulation("tremolo", sound.tremolo) + '\n';
  }
  // Here the time decides, so an amount without a time writes nothing.
  if (sound.slide_time > 0.0f) {
    out += fmt::format("@slide {} {}\n", trim_float(sound.slide_amount), trim_float(sound.slide_time));
  }
  if (sound.filter_cutoff > 0.0f) {
    out += "@filter " + trim_float(sound.filter_cutoff);
    // The values are positional, so the envelope time can only follow a written amount. Cutoff
    // 800, amount 2 and a linear time of 0.5 give "@filter 800 2 0.5 linear"; with amount 0 the
    // line stops at "@filter 800".
    if (sound.filter_env_amount != 0.0f) {
      out += ' ' + trim_float(sound.filter_env_amount);
      if (sound.filter_envelope.time > 0.0f) {
        out += fmt::format(" {}{}", trim_float(sound.filter_envelope.time), curve_suffix(sound.filter_envelope.curve));
      }
    }
    out += '\n';
  }
  unless_zero("duty_sweep", sound.duty_sweep);
  if (std::fabs(sound.volume - 1.0f) > one_tolerance) {
    out += fmt::format("@volume {}\n", trim_float(sound.volume));
  }
  return out;
}

void serialize_sound(const song::Sound& sound, std::string& out) { out += format_sound(sound); }

std::string format_effect(const Effect& effect) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Effect::Lowpass>) {
          return "lowpass " + trim_float(e.cutoff);
        } else if constexpr (std::is_same_v<T, Effect::Highpass>) {
          return "highpass " + trim_float(e.cutoff);
        } else if constexpr (std::is_same_v<T, Effect::LowpassParam>) {
          // The maximum goes before the minimum, as the reader expects them.
          return fmt::format("lowpass param {} {} {}", e.param, trim_float(e.max_cutoff), trim_float(e.min_cutoff));
        } else if constexpr (std::is_same_v<T, Effect::HighpassParam>) {
          return fmt::format("highpass param {} {} {}", e.param, trim_float(e.max_cutoff), trim_float(e.min_cutoff));
        } else if constexpr (std::is_same_v<T, Effect::Echo>) {
          return fmt::format("echo {} {} {}", trim_float(e.delay), trim_float(e.feedback), trim_float(e.mix));
        } else if constexpr (std::is_same_v<T, Effect::Tremolo>) {
          return fmt::format("tremolo {} {}", trim_float(e.rate), trim_float(e.depth));
        } else if constexpr (std::is_same_v<T, Effect::Bitcrusher>) {
          return fmt::format("bitcrusher {}", static_cast<unsigned>(e.bits));
        } else if constexpr (std::is_same_v<T, Effect::Compressor>) {
          return fmt::format("compressor {} {} {} {}", trim_float(e.threshold), trim_float(e.ratio),
                             trim_float(e.attack), trim_float(e.release));
        } else if constexpr (std::is_same_v<T, Effect::Eq>) {
          return fmt::format("eq {} {} {} {}", trim_float(e.low_db), trim_float(e.high_db), trim_float(e.low_freq),
                             trim_float(e.high_freq));
        } else if constexpr (std::is_same_v<T, Effect::DelaySync>) {
          return fmt::format("delay_sync {} {} {}", trim_float(e.beats), trim_float(e.feedback), trim_float(e.mix));
        } else if constexpr (std::is_same_v<T, Effect::Reverb>) {
          return fmt::format("reverb {} {} {} {}", trim_float(e.room_size), trim_float(e.decay), trim_float(e.mix),
                             trim_float(e.predelay));
        } else {
          // A kind added to the variant without a branch of its own stops the build here instead
          // of being written as a named reverb.
          static_assert(std::is_same_v<T, Effect::ReverbNamed>);
          // Shares its first word with the numeric reverb; the word after it tells the two apart.
          return "reverb " + e.name;
        }
      },
      effect.kind);
}

}  // namespace songloom::track::serialize
