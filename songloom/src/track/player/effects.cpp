/*
 * Turns a layer's effect list into a form that can run, then runs it over interleaved stereo audio
 * in place. The first step, apply_layer_effects, replaces the two kinds that depend on the tempo
 * or the sound bank with plain Echo and Reverb values. The second, apply_effects, walks the list
 * in order, so an effect hears what the one before it wrote. Filter states, delay lines and gains
 * are local to a call and start from silence or rest, so a sound split over two calls would not
 * join up.
 */
#include "songloom/track/player/effects.hpp"

#include "songloom/waveform.hpp"

#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace songloom::track::player {

namespace {

using namespace song::effects;

// Serves as the lowest level the compressor divides by and as the tolerance for calling an eq gain
// flat.
constexpr float tiny = 1.1920929e-7f;

// A delay line longer than the buffer is never read back within it: every read meets a value
// the line started with. Such lines are cut to the buffer, which leaves every result the same
// and keeps an absurd delay from allocating without bound.
std::size_t line_frames(float frames, std::size_t buffer_frames) {
  // At least one frame is kept, because the ring buffers index slot 0 even for a zero delay. A
  // delay of 22050 frames against a buffer of 10000 gives a line of 10000.
  const std::size_t wanted = std::max<std::size_t>(basis::saturating_cast<std::size_t>(frames), 1);
  return std::min(wanted, std::max<std::size_t>(buffer_frames, 1));
}

// A parameter that is not set reads as 0, which puts the two parameter-driven filters at their
// max_cutoff.
float param_value(const std::map<std::string, float>& params, const std::string& name) {
  auto found = params.find(name);
  return found == params.end() ? 0.0f : found->second;
}

void lowpass(std::span<float> buffer, std::size_t frames, float cutoff, float fs) {
  // The cutoff becomes a smoothing fraction: 1000 Hz at 44100 gives about 0.133. A cutoff of 0
  // gives 0, so the state never leaves zero and the output is silent.
  const float a = 1.0f - std::exp(-waveform::two_pi * std::fmax(cutoff, 0.0f) / fs);
  std::array<float, 2> state{};
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < 2; ++c) {
      float& x = buffer[2 * f + c];
      state[c] += (x - state[c]) * a;
      x = state[c];
    }
  }
}

void highpass(std::span<float> buffer, std::size_t frames, float cutoff, float fs) {
  // Here a cutoff of 0 gives k = 1, and the differences summed below add up to the input again, so
  // the signal passes through.
  const float k = std::exp(-waveform::two_pi * std::fmax(cutoff, 0.0f) / fs);
  std::array<float, 2> y_prev{};
  std::array<float, 2> x_prev{};
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < 2; ++c) {
      float& sample = buffer[2 * f + c];
      // The input is copied first because writing the output destroys it, and the next frame needs
      // it as x_prev.
      const float x = sample;
      y_prev[c] = k * (y_prev[c] + x - x_prev[c]);
      x_prev[c] = x;
      sample = y_prev[c];
    }
  }
}

void echo(std::span<float> buffer, std::size_t frames, const Echo& e, float fs) {
  const std::size_t n = line_frames(std::fmax(e.delay, 0.0f) * fs, frames);
  // The cap below 1 makes the repeats die out whatever value the song asks for.
  const float feedback = numbrik::clamp(e.feedback, 0.0f, 0.95f);
  const float mix = numbrik::clamp(e.mix, 0.0f, 1.0f);
  std::array<std::vector<float>, 2> lines{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
  std::size_t pos = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < 2; ++c) {
      float& sample = buffer[2 * f + c];
      const float x = sample;
      // Reading the slot before overwriting it is what makes the delay exactly n frames.
      const float r = lines[c][pos];
      lines[c][pos] = x + feedback * r;
      // An impulse of 1 with feedback 0.5 and mix 0.5 comes out as 0.5 at once, 0.5 after n frames
      // and 0.25 after 2n.
      sample = x * (1.0f - mix) + r * mix;
    }
    // Both channels use the same position, so it moves once per frame, after the channel loop.
    pos = pos + 1 == n ? 0 : pos + 1;
  }
}

void tremolo(std::span<float> buffer, std::size_t frames, const Tremolo& t, float fs) {
  const float depth = numbrik::clamp(t.depth, 0.0f, 1.0f);
  const float step = waveform::two_pi * t.rate / fs;
  float theta = 0.0f;
  for (std::size_t f = 0; f < frames; ++f) {
    // The gain swings between 1 - depth and 1 and starts halfway. With depth 0.5 it runs from 0.5
    // to 1 and begins at 0.75.
    const float gain = (1.0f - depth) + depth * (0.5f + 0.5f * std::sin(theta));
    buffer[2 * f] *= gain;
    buffer[2 * f + 1] *= gain;
    theta += step;
  }
}

void bitcrusher(std::span<float> buffer, std::uint8_t bits) {
  // Zero bits count as one and anything above 16 as 16, which keeps q between 2 and 65536.
  const int b = bits == 0 ? 1 : std::min<int>(bits, 16);
  const float q = std::ldexp(1.0f, b);
  for (float& x : buffer) {
    // Samples snap to multiples of 1/q. With 3 bits q is 8, so 0.3 becomes 2.4, rounds to 2 and
    // comes out as 0.25.
    x = std::round(x * q) / q;
  }
}

void compressor(std::span<float> buffer, std::size_t frames, const Compressor& c, float fs) {
  // The floor of 0.0001 s avoids dividing by zero when a time is zero or negative. An attack of
  // 0.01 s at 44100 gives about 0.9977.
  const float k_attack = std::exp(-1.0f / (std::fmax(c.attack, 0.0001f) * fs));
  const float k_release = std::exp(-1.0f / (std::fmax(c.release, 0.0001f) * fs));
  float gain = 1.0f;
  for (std::size_t f = 0; f < frames; ++f) {
    float& left = buffer[2 * f];
    float& right = buffer[2 * f + 1];
    // Both channels share one level and one gain, so the stereo balance does not shift when one
    // side is louder. The floor keeps the division below valid in silence.
    const float level = std::fmax(std::fmax(std::fabs(left), std::fabs(right)), tiny);
    // With threshold 0.5 and ratio 4, a level of 0.9 should become 0.5 + 0.4 / 4 = 0.6, so the
    // target gain is about 0.667.
    const float target = level > c.threshold ? (c.threshold + (level - c.threshold) / c.ratio) / level : 1.0f;
    // The gain moves toward the target by the fraction k itself, so with k near 1 it lands
    // almost on the target at once; the time constants only shape what little is left.
    const float k = gain > target ? k_attack : k_release;
    gain = gain + (target - gain) * k;
    left *= gain;
    right *= gain;
  }
}

void eq(std::span<float> buffer, std::size_t frames, const Eq& e, float fs) {
  const float gl = std::pow(10.0f, e.low_db / 20.0f);
  const float gh = std::pow(10.0f, e.high_db / 20.0f);
  // With both bands flat the buffer is left untouched.
  if (std::fabs(gl - 1.0f) < tiny && std::fabs(gh - 1.0f) < tiny) {
    return;
  }
  // There is one crossover, midway between the two frequencies: 200 and 4000 split at 2100.
  const float fc = (e.low_freq + e.high_freq) * 0.5f;
  const float a = 1.0f - std::exp(-waveform::two_pi * fc / fs);
  std::array<float, 2> low{};
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < 2; ++c) {
      float& sample = buffer[2 * f + c];
      const float x = sample;
      low[c] += (x - low[c]) * a;
      // This is gl * low + gh * (x - low) rearranged: what the lowpass leaves over counts as the
      // high band, so equal gains simply scale the signal.
      sample = gh * x + (gl - gh) * low[c];
    }
  }
}

void reverb(std::span<float> buffer, std::size_t frames, const Reverb& r, float fs) {
  // Room size 0 to 1 maps to 0.1 to 1.0 of the base lengths, which are in frames and do not depend
  // on fs.
  const float scale = 0.1f + 0.9f * r.room_size;
  constexpr std::array<float, 4> base{1553.0f, 1579.0f, 1597.0f, 1613.0f};
  std::array<std::size_t, 4> lengths{};
  for (std::size_t i = 0; i < 4; ++i) {
    lengths[i] = line_frames(scale * base[i], frames);
  }
  // The sign pattern in the loop doubles the overall magnitude of the four values, so the factor
  // 0.5 cancels that and decay alone sets how much survives a pass. Below 1 the tail fades.
  const float g = 0.5f * r.decay;
  const float dry = 1.0f - r.mix;
  // lines[channel][i]
  std::array<std::array<std::vector<float>, 4>, 2> lines;
  for (auto& channel : lines) {
    for (std::size_t i = 0; i < 4; ++i) {
      channel[i].assign(lengths[i], 0.0f);
    }
  }
  std::array<std::size_t, 4> positions{};

  // The predelay holds whole frames: half of T·fs frames, as the chain has always delayed.
  std::size_t predelay_frames = (basis::saturating_cast<std::size_t>(r.predelay * fs) & ~std::size_t{1}) / 2;
  // A predelay of 0.25 s at 44100 is 11025, made even as 11024 and halved to 5512 frames. Capping
  // it at the buffer changes nothing audible, since a longer one would also feed the reverb
  // silence throughout.
  predelay_frames = std::min(predelay_frames, frames);
  std::vector<float> predelay(2 * predelay_frames, 0.0f);
  std::size_t predelay_pos = 0;

  for (std::size_t f = 0; f < frames; ++f) {
    std::array<float, 2> dry_in{buffer[2 * f], buffer[2 * f + 1]};
    std::array<float, 2> input = dry_in;
    if (predelay_frames > 0) {
      // The slot is read before the new frame replaces it. The dry path keeps using dry_in, so the
      // predelay shifts the reverb alone.
      input = {predelay[2 * predelay_pos], predelay[2 * predelay_pos + 1]};
      predelay[2 * predelay_pos] = dry_in[0];
      predelay[2 * predelay_pos + 1] = dry_in[1];
      predelay_pos = predelay_pos + 1 == predelay_frames ? 0 : predelay_pos + 1;
    }
    for (std::size_t c = 0; c < 2; ++c) {
      auto& l = lines[c];
      // All four old values must be read before any line is written, because each new value mixes
      // all of them.
      const float d1 = l[0][positions[0]];
      const float d2 = l[1][positions[1]];
      const float d3 = l[2][positions[2]];
      const float d4 = l[3][positions[3]];
      const float u = input[c];
      l[0][positions[0]] = g * (d1 + d2 + d3 + d4) + u;
      l[1][positions[1]] = g * (d1 - d2 + d3 - d4) + u;
      l[2][positions[2]] = g * (d1 + d2 - d3 - d4) + u;
      l[3][positions[3]] = g * (d1 - d2 - d3 + d4) + u;
      buffer[2 * f + c] = dry_in[c] * dry + 0.25f * (d1 + d2 + d3 + d4) * r.mix;
    }
    // The lines differ in length and wrap separately, but left and right share positions, so these
    // move after both channels are done.
    for (std::size_t i = 0; i < 4; ++i) {
      positions[i] = positions[i] + 1 == lengths[i] ? 0 : positions[i] + 1;
    }
  }
}

}  // namespace

// The result has the same length and order as the input. An unknown reverb name fails the whole
// call and drops what was resolved so far.
std::expected<std::vector<song::Effect>, PlayerError> apply_layer_effects(const std::vector<song::Effect>& effects,
                                                                          const song::Tempo& tempo,
                                                                          const SoundBank& bank) {
  std::vector<song::Effect> resolved;
  resolved.reserve(effects.size());
  for (const song::Effect& effect : effects) {
    if (const auto* sync = std::get_if<DelaySync>(&effect.kind)) {
      // The beats become a fixed time in seconds here, so the echo spacing stays constant through
      // the buffer.
      resolved.push_back({Echo{tempo.seconds_at(sync->beats), sync->feedback, sync->mix}});
    } else if (const auto* named = std::get_if<ReverbNamed>(&effect.kind)) {
      const multisong::ReverbPreset* preset = bank.reverb_preset(named->name);
      if (preset == nullptr) {
        return std::unexpected(PlayerError::unknown_reverb(named->name));
      }
      resolved.push_back({Reverb{preset->room_size, preset->decay, preset->mix, preset->predelay}});
    } else {
      resolved.push_back(effect);
    }
  }
  return resolved;
}

void apply_effects(std::span<float> buffer, const std::vector<song::Effect>& effects, float sample_rate,
                   const std::map<std::string, float>& params) {
  // An odd last sample belongs to no frame and is passed over by the effects that work in frames.
  const std::size_t frames = buffer.size() / 2;
  const float fs = sample_rate;
  for (const song::Effect& effect : effects) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, Lowpass>) {
            lowpass(buffer, frames, e.cutoff, fs);
          } else if constexpr (std::is_same_v<E, Highpass>) {
            highpass(buffer, frames, e.cutoff, fs);
          } else if constexpr (std::is_same_v<E, LowpassParam>) {
            // A value of 0 gives max_cutoff and 1 gives min_cutoff. With 8000 and 200, a value of
            // 0.25 gives 8000 - 7800 * 0.25 = 6050.
            lowpass(buffer, frames, e.max_cutoff + (e.min_cutoff - e.max_cutoff) * param_value(params, e.param), fs);
          } else if constexpr (std::is_same_v<E, HighpassParam>) {
            highpass(buffer, frames, e.max_cutoff + (e.min_cutoff - e.max_cutoff) * param_value(params, e.param), fs);
          } else if constexpr (std::is_same_v<E, Echo>) {
            echo(buffer, frames, e, fs);
          } else if constexpr (std::is_same_v<E, Tremolo>) {
            tremolo(buffer, frames, e, fs);
          } else if constexpr (std::is_same_v<E, Bitcrusher>) {
            bitcrusher(buffer, e.bits);
          } else if constexpr (std::is_same_v<E, Compressor>) {
            compressor(buffer, frames, e, fs);
          } else if constexpr (std::is_same_v<E, Eq>) {
            eq(buffer, frames, e, fs);
          } else if constexpr (std::is_same_v<E, Reverb>) {
            reverb(buffer, frames, e, fs);
          }
          // DelaySync and ReverbNamed are resolved before the chain runs.
        },
        effect.kind);
  }
}

}  // namespace songloom::track::player
