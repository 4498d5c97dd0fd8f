/*
 * Prepares what playing a note needs: sounds, wave tables, envelopes and small per-note
 * variations. Names are looked up in a bank first and among the built-in instruments and waveforms
 * second, and a name found in neither becomes a PlayerError. Envelopes are built by repeating a
 * note's curve and then scaling it by volume or turning it into frequencies. The variation
 * functions keep no state, so the same inputs give the same result.
 */
#include <songloom/track/player.hpp>

#include <basis/hash.hpp>

#include <fmt/format.h>

#include <bit>
#include <cmath>

namespace songloom::track::player {

std::string PlayerError::message() const {
  switch (kind) {
    case Kind::Sink: return "could not create sink";
    case Kind::UnknownSound: return fmt::format("unknown sound '{}'", name);
    case Kind::UnknownSong: return fmt::format("unknown song '{}'", name);
    case Kind::UnknownLayer: return fmt::format("unknown layer '{}'", name);
    case Kind::JumpIndex: return fmt::format("no jump at index {}", index);
    case Kind::UnknownMotif: return fmt::format("unknown motif '{}'", name);
    case Kind::CyclicSubtrack: return fmt::format("cyclic subtrack '{}'", name);
    case Kind::UnknownReverb: return fmt::format("unknown reverb '{}'", name);
    case Kind::UnknownWave: return fmt::format("unknown wave '{}'", name);
    case Kind::UnknownVoice: return fmt::format("unknown voice '{}'", name);
    case Kind::InvalidNoteText: return fmt::format("invalid note text: {}", detail);
    case Kind::NoteWithoutText: return fmt::format("note on voice sound '{}' has no text", name);
    case Kind::SpeechDisabled: return fmt::format("sound '{}' is a voice sound; enable the 'speech' feature", name);
    case Kind::FileOpen: return fmt::format("could not open audio file '{}': {}", name, detail);
    case Kind::FileDecode: return fmt::format("could not decode audio file '{}': {}", name, detail);
    case Kind::Read: return fmt::format("read error: {}", detail);
    // The nested parse error may be null, in which case the detail is left empty.
    case Kind::Parse: return fmt::format("document error: {}", parse ? parse->message() : std::string());
  }
  return {};
}

// This and the other DocumentBank lookups return pointers into the document, which must outlive
// their use.
const song::Sound* DocumentBank::sound(std::string_view name) const {
  const SoundItem* item = document_->sections.sounds.get(name);
  return item != nullptr ? &item->value : nullptr;
}

const Layer* DocumentBank::layer(std::string_view name) const { return document_->sections.layers.get(name); }

const std::vector<song::Note>* DocumentBank::motif(std::string_view name) const {
  const Motif* item = document_->sections.motifs.get(name);
  return item != nullptr ? &item->notes : nullptr;
}

const std::vector<song::WavePoint>* DocumentBank::wave(std::string_view name) const {
  const multisong::Wave* wave = document_->sections.waves.get(name);
  return wave != nullptr ? &wave->points : nullptr;
}

const song::Tuning* DocumentBank::tuning(std::string_view name) const {
  return document_->sections.tunings.get(name);
}

const multisong::ReverbPreset* DocumentBank::reverb_preset(std::string_view name) const {
  return document_->sections.reverb_presets.get(name);
}

const song::Tuning& default_tuning() {
  static const song::Tuning tuning;
  return tuning;
}

// A sound in the bank hides the built-in instrument of the same name. The result is a copy, so it
// does not depend on the bank's lifetime.
std::expected<song::Sound, PlayerError> resolve_sound(const SoundBank& bank, std::string_view name) {
  if (const song::Sound* sound = bank.sound(name)) {
    return *sound;
  }
  if (std::optional<song::Sound> standard = song::default_instrument(name)) {
    return std::move(*standard);
  }
  return std::unexpected(PlayerError::unknown_sound(std::string(name)));
}

std::expected<std::vector<float>, PlayerError> resolve_table(const SoundBank& bank, std::string_view name) {
  if (const std::vector<song::WavePoint>* points = bank.wave(name)) {
    return song::sample_wave(*points, table_size);
  }
  if (std::optional<std::vector<float>> standard = song::standard_waveform(name, table_size)) {
    return std::move(*standard);
  }
  return std::unexpected(PlayerError::unknown_wave(std::string(name)));
}

// Builds one table per harmonic in the same order, so index i fits both lists. The first wave name
// that cannot be resolved ends the whole call with an error.
std::expected<std::vector<std::vector<float>>, PlayerError> resolve_waves(const song::Sound& sound,
                                                                         const SoundBank& bank) {
  std::vector<std::vector<float>> tables;
  tables.reserve(sound.harmonics.size());
  for (const song::Harmonic& harmonic : sound.harmonics) {
    // A positive duty takes precedence over the wave name, which is then not looked up, so even an
    // unknown name causes no error.
    if (harmonic.duty > 0.0f) {
      tables.push_back(pulse_table(harmonic.duty, table_size));
      continue;
    }
    auto table = resolve_table(bank, harmonic.wave);
    if (!table) {
      return std::unexpected(std::move(table.error()));
    }
    tables.push_back(std::move(*table));
  }
  return tables;
}

// Fills the first duty share of the table with 1 and the rest with -1. With n = 8 and duty 0.25,
// entries 0 and 1 are 1; entry 2 lies at exactly 0.25 and is already -1. A duty above 1 gives all
// 1.
std::vector<float> pulse_table(float duty, std::size_t n) {
  std::vector<float> table(n);
  const float count = static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    table[i] = static_cast<float>(i) / count < duty ? 1.0f : -1.0f;
  }
  return table;
}

// Squeezes n copies of the curve into the span of one. Copy j is scaled by 1/n and shifted by j/n,
// so x values 0 and 1 with n = 2 become 0, 0.5, 0.5 and 1. The result stays in order only if the
// input x values are ordered and lie within 0 to 1. An n of 0 or 1 returns the points unchanged.
std::vector<song::WavePoint> repeat_envelope(const std::vector<song::WavePoint>& points, std::uint32_t n) {
  if (n < 2 || points.empty()) {
    return points;
  }
  const float count = static_cast<float>(n);
  const float scale = 1.0f / count;
  std::vector<song::WavePoint> repeated;
  repeated.reserve(points.size() * n);
  for (std::uint32_t j = 0; j < n; ++j) {
    const float offset = static_cast<float>(j) / count;
    for (const song::WavePoint& point : points) {
      repeated.push_back({std::fmaf(point.x, scale, offset), point.y, point.curve});
    }
  }
  return repeated;
}

std::vector<song::WavePoint> volume_envelope(const song::Note& note, float gain) {
  std::vector<song::WavePoint> points = repeat_envelope(note.volume_curve, note.volume_repeat);
  for (song::WavePoint& point : points) {
    point.y = point.y * note.volume * gain;
  }
  // Without a curve the note still needs a level, so a single point holds the constant volume.
  if (points.empty()) {
    points.push_back({0.0f, note.volume * gain, song::Curve::linear()});
  }
  return points;
}

// The curve's y values are pitch offsets, not frequencies. They are added to the note's pitch and
// the detune before the tuning turns the sum into a ratio, which root then scales. Tuning the
// parts separately would give wrong results for scales with uneven steps.
std::vector<song::WavePoint> frequency_envelope(const song::Note& note, const song::Tuning& tuning, float root,
                                                float detune) {
  std::vector<song::WavePoint> points = repeat_envelope(note.pitch_curve(), note.pitch_repeat);
  for (song::WavePoint& point : points) {
    point.y = root * tuning.ratio(note.pitch + detune + point.y);
  }
  // With no pitch curve, one point holds the frequency of the detuned pitch.
  if (points.empty()) {
    points.push_back({0.0f, root * tuning.ratio(note.pitch + detune), song::Curve::linear()});
  }
  return points;
}

namespace {

constexpr std::uint32_t golden = 0x9E3779B9u;

// Scrambles the bits with shifts and odd multipliers, relying on unsigned wraparound. Each step
// can be undone, so different inputs give different outputs. Zero maps to zero, which is why
// variation_of adds golden first and a key of 0 does not stay 0.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  return x;
}

// Maps 0 to -1 and 0x80000000 to 0. The largest inputs round up to 2^32 as floats, so 1 itself can
// occur and the range is closed at both ends.
float unit_signed(std::uint32_t h) {
  const float u = static_cast<float>(h) * 0x1p-32f;
  return std::fmaf(2.0f, u, -1.0f);
}

}  // namespace

Variation variation_of(std::uint32_t key) {
  const std::uint32_t h1 = mix(key + golden);
  // Hashes the first hash again, so one key yields two different values.
  const std::uint32_t h2 = mix(h1 + golden);
  return {unit_signed(h1), unit_signed(h2)};
}

// Mixes the exact bits of pitch and start, so the slightest change in either gives another key,
// and 0 and -0 differ. The rotation keeps equal values from cancelling under XOR: for pitch 1 and
// start 1 the two parts combine to 0x3F803F80 instead of 0.
std::uint32_t variation_key(std::string_view sound, float pitch, float start) {
  return basis::fnv1a32(sound) ^ std::rotl(std::bit_cast<std::uint32_t>(pitch), 16) ^
         std::bit_cast<std::uint32_t>(start);
}

}  // namespace songloom::track::player
