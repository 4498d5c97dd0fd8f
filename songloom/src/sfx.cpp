/*
 * Builds short synthesised effects: tones with an optional slide, noise bursts, and note sequences
 * rendered to samples. Tone and Noise describe a sound through event_sound and return a Voice to
 * be played later, while Sequence runs its voices to the end at once. Harmonics are resolved to
 * wave tables before the sound is moved into its voice.
 */
#include "songloom/sfx.hpp"

#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"
#include "numbrik/float_functions.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace songloom::sfx {

namespace {

constexpr std::size_t table_points = 256;

song::Harmonic sine_harmonic() { return song::Harmonic{"sine", 1.0f, 1.0f, 0.0f}; }

song::EnvelopeStage stage(float seconds, song::Curve curve) { return song::EnvelopeStage{seconds, curve}; }

float seconds_of(synth::Duration duration) { return std::chrono::duration<float>(duration).count(); }

// The time in which decayⁿ falls by 60 dB, capped at the sound's length; 0 means no fade.
float decay_time(float decay, synth::Duration duration) {
  // The negated form also catches NaN, which then means no fade.
  if (!(decay >= 0.0f && decay < 1.0f)) {
    return 0.0f;
  }
  // The constant is ln 1000, the natural logarithm of a 60 dB ratio, and decay applies once per
  // sample at 44,100 Hz. A decay of 0.999 gives about 0.157 seconds.
  const float seconds = 6.9077554f / (-numbrik::ln(decay) * 44'100.0f);
  return std::min(seconds, seconds_of(duration));
}

// The sound shared by tones and noise bursts; `noise` picks which.
song::Sound event_sound(bool noise, float volume, float decay_seconds) {
  song::Sound sound;
  if (!noise) {
    sound.harmonics.push_back(sine_harmonic());
  }
  sound.attack = stage(0.0f, song::Curve::ease());
  sound.decay = stage(decay_seconds, song::Curve::ease());
  sound.release = stage(0.0f, song::Curve::ease());
  sound.filter_envelope = stage(0.0f, song::Curve::ease());
  sound.filter_cutoff = 0.0f;
  sound.sustain = 1.0f;
  sound.noise = noise ? 1.0f : 0.0f;
  sound.volume = 2.0f * volume;
  return sound;
}

// Multiplies in double, as a float cannot hold most nanosecond counts exactly.
synth::Duration duration_of_seconds(float seconds) {
  return synth::Duration(basis::saturating_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
}

}  // namespace

// The slide is a change in frequency per second, and envelope points lie at fractions of the
// duration. From 440 with a slide of -100 over half a second, the point at 1.0 is 390.
synth::Voice Tone::make(synth::Duration duration, float frequency, float slide, float volume, float decay) {
  song::Sound sound = event_sound(false, volume, decay_time(decay, duration));
  std::vector<std::vector<float>> tables = resolve_tables(sound.harmonics);
  std::vector<song::WavePoint> frequency_envelope{song::WavePoint{0.0f, frequency, song::Curve::linear()}};
  if (slide != 0.0f) {
    const float end = frequency + slide * seconds_of(duration);
    frequency_envelope.push_back(song::WavePoint{1.0f, end, song::Curve::linear()});
  }
  return synth::Voice(std::move(sound), frequency, duration)
      .with_tables(std::move(tables))
      .with_frequency_envelope(std::move(frequency_envelope));
}

synth::Voice Noise::make(synth::Duration duration, float volume, float decay) {
  return synth::Voice(event_sound(true, volume, decay_time(decay, duration)), 440.0f, duration);
}

// Renders the (frequency, seconds) steps back to back into one buffer.
std::vector<float> Sequence::make(const std::vector<std::pair<float, float>>& steps) {
  std::vector<float> out;
  for (const auto& [frequency, seconds] : steps) {
    const std::uint64_t frames = basis::saturating_cast<std::uint64_t>(seconds * 44'100.0f);
    song::Sound sound;
    sound.harmonics.push_back(sine_harmonic());
    // Attack is a quarter of the step but at most 200 frames, and decay a third but at least one
    // frame. A step of 0.5 seconds has 22,050 frames, so 200 and 7,350.
    sound.attack =
        stage(static_cast<float>(std::min<std::uint64_t>(frames / 4, 200)) / 44'100.0f, song::Curve::linear());
    sound.decay = stage(static_cast<float>(std::max<std::uint64_t>(frames / 3, 1)) / 44'100.0f, song::Curve::linear());
    sound.release = stage(0.0f, song::Curve::ease());
    sound.filter_envelope = stage(0.0f, song::Curve::ease());
    sound.sustain = 1.0f;
    sound.volume = 0.5f;
    std::vector<std::vector<float>> tables = resolve_tables(sound.harmonics);
    synth::Voice voice =
        synth::Voice(std::move(sound), frequency, duration_of_seconds(seconds)).with_tables(std::move(tables));
    while (const std::optional<float> sample = voice.next()) {
      out.push_back(*sample);
    }
  }
  return out;
}

// Returns one table per harmonic in the same order. An unknown wave name yields an empty table
// instead of being skipped, which keeps the indexes aligned.
std::vector<std::vector<float>> resolve_tables(const std::vector<song::Harmonic>& harmonics) {
  std::vector<std::vector<float>> tables;
  tables.reserve(harmonics.size());
  for (const song::Harmonic& harmonic : harmonics) {
    tables.push_back(song::standard_waveform(harmonic.wave, table_points).value_or(std::vector<float>{}));
  }
  return tables;
}

// Maps an offset from the centre to a pan from -1 to 1: x = 3 with half_width 6 gives 0.5, and
// anything beyond the edge stays at full pan.
float stereo_pan(float x, float half_width) { return numbrik::clamp(x / half_width, -1.0f, 1.0f); }

}  // namespace songloom::sfx
