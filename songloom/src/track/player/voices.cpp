/*
 * Builds what a player needs to sound a name or a sound: synth voices, either timed or sustained
 * with a handle, and plain sample buffers. Named requests are resolved through the bank, then wave
 * and LFO tables are resolved and attached to the voice, and the first error on the way is
 * returned instead of a partly equipped result. The one-shots also apply a seeded variation of
 * pitch and level, and their varied forms take that seed from one shared counter.
 */
#include "songloom/track/player/voices.hpp"

#include "songloom/track/player/note_envelopes.hpp"
#include "songloom/track/player/samples.hpp"
#include "songloom/waveform.hpp"

#include "basis/saturate.hpp"

#include <algorithm>
#include <cmath>

namespace songloom::track::player {

namespace {

// Serves both as the root for turning pitch into frequency and as the divisor for the sample
// playback ratio, so the two must stay the same value.
constexpr float root_hz = 440.0f;

std::expected<std::vector<float>, PlayerError> lfo_table(const SoundBank& bank, const song::Modulation& modulation) {
  // Written as a negation so that a NaN depth also counts as off. The shape is not looked up in
  // that case, so an unknown shape on an unused modulation is no error.
  if (!(modulation.depth > 0.0f)) {
    return std::vector<float>{};
  }
  // The default goes through the bank too, so a bank wave called "sine" replaces the built-in one
  // here.
  return resolve_table(bank, modulation.shape.empty() ? std::string_view("sine") : std::string_view(modulation.shape));
}

// The named sound, when it can be synthesised.
std::expected<song::Sound, PlayerError> synth_sound(const SoundBank& bank, std::string_view name) {
  auto sound = resolve_sound(bank, name);
  // A sound with neither harmonics nor noise, such as one made only of samples, is reported as
  // unknown; noise alone is enough to pass.
  if (sound && sound->harmonics.empty() && sound->noise == 0.0f) {
    return std::unexpected(PlayerError::unknown_sound(std::string(name)));
  }
  return sound;
}

}  // namespace

float default_frequency(float pitch) { return song::pitch_to_frequency_in(default_tuning(), pitch, root_hz); }

// Vibrato comes first in the pair and tremolo second, the order in which callers hand them to
// with_lfo_tables.
std::expected<std::pair<std::vector<float>, std::vector<float>>, PlayerError> lfo_tables(const SoundBank& bank,
                                                                                         const song::Sound& sound) {
  auto vibrato = lfo_table(bank, sound.vibrato);
  if (!vibrato) {
    return std::unexpected(std::move(vibrato.error()));
  }
  auto tremolo = lfo_table(bank, sound.tremolo);
  if (!tremolo) {
    return std::unexpected(std::move(tremolo.error()));
  }
  return std::pair{std::move(*vibrato), std::move(*tremolo)};
}

namespace {

// The voice with the wave and LFO tables of its sound.
std::expected<synth::Voice, PlayerError> with_sound_tables(synth::Voice played, const SoundBank& bank,
                                                           const song::Sound& sound) {
  // Everything that can fail is resolved before the voice is touched; on an error the voice passed
  // in is simply dropped.
  auto tables = resolve_waves(sound, bank);
  if (!tables) {
    return std::unexpected(std::move(tables.error()));
  }
  auto lfos = lfo_tables(bank, sound);
  if (!lfos) {
    return std::unexpected(std::move(lfos.error()));
  }
  return std::move(played)
      .with_tables(std::move(*tables))
      .with_lfo_tables(std::move(lfos->first), std::move(lfos->second));
}

}  // namespace

// Takes the sound as given, without the harmonics-or-noise check that the lookups by name make.
std::expected<synth::Voice, PlayerError> voice(const SoundBank& bank, const song::Sound& sound, float frequency,
                                               synth::Duration duration) {
  return with_sound_tables(synth::Voice(sound, frequency, duration), bank, sound);
}

std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> voice_sustained(const SoundBank& bank,
                                                                                        const song::Sound& sound,
                                                                                        float frequency) {
  // The handle is created together with the voice, so it is held back until the tables are
  // attached and returned only with the finished voice.
  auto [played, handle] = synth::Voice::sustained(sound, frequency);
  auto equipped = with_sound_tables(std::move(played), bank, sound);
  if (!equipped) {
    return std::unexpected(std::move(equipped.error()));
  }
  return std::pair{std::move(*equipped), std::move(handle)};
}

std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> sound_sustained(const SoundBank& bank,
                                                                                        std::string_view name,
                                                                                        float pitch) {
  auto sound = synth_sound(bank, name);
  if (!sound) {
    return std::unexpected(std::move(sound.error()));
  }
  // No seed is involved here, so detune and vol_jitter are not applied on this path.
  return voice_sustained(bank, *sound, default_frequency(pitch));
}

std::expected<synth::Voice, PlayerError> sound_oneshot(const SoundBank& bank, std::string_view name, float pitch,
                                                       synth::Duration duration, std::uint32_t seed) {
  auto sound = synth_sound(bank, name);
  if (!sound) {
    return std::unexpected(std::move(sound.error()));
  }
  const Variation variation = variation_of(seed);
  // The envelope helpers work on a note, so the one-shot describes itself as one starting at 0
  // with full volume.
  song::Note note;
  note.sound = std::string(name);
  note.pitch = pitch;
  note.start = 0.0f;
  note.volume = 1.0f;
  // Detune enters through this envelope only; the voice itself is constructed below with the plain
  // pitch.
  auto frequencies = frequency_envelope(note, default_tuning(), root_hz, variation.r1 * sound->detune);
  // Jitter scales around 1: a vol_jitter of 0.1 with r2 at -0.5 gives 0.95.
  auto volumes = volume_envelope(note, 1.0f + sound->vol_jitter * variation.r2);
  auto tables = resolve_waves(*sound, bank);
  if (!tables) {
    return std::unexpected(std::move(tables.error()));
  }
  auto lfos = lfo_tables(bank, *sound);
  if (!lfos) {
    return std::unexpected(std::move(lfos.error()));
  }
  return synth::Voice(*sound, default_frequency(pitch), duration)
      .with_frequency_envelope(std::move(frequencies))
      .with_volume_envelope(std::move(volumes))
      .with_tables(std::move(*tables))
      .with_lfo_tables(std::move(lfos->first), std::move(lfos->second));
}

std::expected<std::vector<float>, PlayerError> sample_oneshot(const SoundBank& bank, std::string_view name, float pitch,
                                                              const std::optional<std::filesystem::path>& base,
                                                              std::uint32_t seed) {
  auto sound = resolve_sound(bank, name);
  if (!sound) {
    return std::unexpected(std::move(sound.error()));
  }
  // The counterpart of the check in synth_sound: a sound without samples is unknown here. It also
  // keeps an empty list from reaching choose_zone, whose result is dereferenced without a null
  // test.
  if (sound->samples.empty()) {
    return std::unexpected(PlayerError::unknown_sound(std::string(name)));
  }
  const Variation variation = variation_of(seed);
  const float volume = 1.0f + sound->vol_jitter * variation.r2;
  const song::SampleZone* zone = choose_zone(sound->samples, pitch);
  const std::filesystem::path path = resolve_path(base, zone->path);
  // Lives for this call only, so it carries no loaded sample over to the next one.
  SampleCache cache;
  auto data = load_sample(path, cache);
  if (!data) {
    return std::unexpected(std::move(data.error()));
  }
  // The ratio is relative to the root: a target of 880 Hz gives 2, and 220 Hz gives 0.5. Detune is
  // added to the pitch before conversion.
  const float ratio = default_frequency(pitch + variation.r1 * sound->detune) / root_hz;
  const std::uint64_t length = resampled_length((*data)->size(), ratio);
  // Tests the length after resampling, not that of the file, and does so before the output is
  // produced.
  if (length > max_sample_frames) {
    return std::unexpected(PlayerError::file_decode(path.string(), "the audio would play longer than 10 minutes"));
  }
  // A one-shot has no note to shape it: the level is constant over the whole sample.
  const std::vector<song::WavePoint> level{{0.0f, 1.0f, song::Curve::linear()}};
  return resample_with_volume(**data, ratio, level, length, volume);
}

std::expected<synth::Voice, PlayerError> sound_oneshot_varied(const SoundBank& bank, std::string_view name, float pitch,
                                                              synth::Duration duration) {
  // fetch_add returns the old value and advances the counter in one atomic step, so simultaneous
  // callers draw different seeds.
  return sound_oneshot(bank, name, pitch, duration, ONESHOT_SEED.fetch_add(1));
}

std::expected<std::vector<float>, PlayerError> sample_oneshot_varied(const SoundBank& bank, std::string_view name,
                                                                     float pitch,
                                                                     const std::optional<std::filesystem::path>& base) {
  // Draws from the same counter as sound_oneshot_varied, so calls to either one advance the seed
  // of the other.
  return sample_oneshot(bank, name, pitch, base, ONESHOT_SEED.fetch_add(1));
}

std::expected<std::vector<float>, PlayerError> wave_oscillator(const SoundBank& bank, std::string_view name,
                                                               float frequency, synth::Duration duration) {
  auto table = resolve_table(bank, name);
  if (!table) {
    return std::unexpected(std::move(table.error()));
  }
  // Whole seconds and the remainder are converted separately to keep float precision: 1.5 s
  // becomes 1 and 500,000,000, then 1.5, then 66,150 frames.
  const std::int64_t whole = duration.count() / 1'000'000'000;
  const std::int64_t nanos = duration.count() % 1'000'000'000;
  const float seconds = static_cast<float>(whole) + static_cast<float>(nanos) / 1e9f;
  // An overlong request is cut to max_sample_frames, whereas sample_oneshot refuses one with an
  // error.
  const std::uint64_t n = std::min(basis::saturating_cast<std::uint64_t>(seconds * 44'100.0f), max_sample_frames);
  // At most 220 frames, about 5 ms, and never over half the buffer, so the two ramps do not
  // overlap: 100 frames get 50 each. A single frame gets 0, which the loop must test before
  // dividing.
  const std::uint64_t fade = std::min<std::uint64_t>(n / 2, 220);
  std::vector<float> out(n, 0.0f);
  // An empty table gives silence of the requested length, not an error.
  if (table->empty()) {
    return out;
  }
  // Phase is counted in cycles, so this is the fraction of a cycle per frame; it becomes radians
  // only at the table lookup.
  const float step = frequency / 44'100.0f;
  const float fade_frames = static_cast<float>(fade);
  float phase = 0.0f;
  for (std::uint64_t i = 0; i < n; ++i) {
    float value = synth::table_sample(*table, phase * waveform::two_pi);
    if (fade > 0) {
      const float in = static_cast<float>(i) / fade_frames;
      const float out_ramp = static_cast<float>(n - i) / fade_frames;
      // The smallest of the three wins. With n = 1000 and a fade of 220, frame 0 is silent, frame
      // 110 is at half level, frame 500 is held at 1 and frame 999 is at 1/220.
      value *= std::min({in, out_ramp, 1.0f});
    }
    out[i] = value;
    phase += step;
    // Keeps only the fraction, so phase stays small and loses no precision over long buffers; a
    // negative frequency leaves it between -1 and 0.
    phase -= std::trunc(phase);
  }
  return out;
}

}  // namespace songloom::track::player
