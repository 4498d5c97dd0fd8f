/*
 * Turns names into playable data. Lookups in the document's sections hand back borrowed pointers,
 * null when the name is absent, and the resolve functions build on them: they ask the bank first,
 * then the built-in set, and fail with an error carrying the name if neither knows it. A bank
 * entry therefore shadows a built-in of the same name.
 */
#include "songloom/track/player/sound_bank.hpp"

namespace songloom::track::player {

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

const song::Tuning* DocumentBank::tuning(std::string_view name) const { return document_->sections.tunings.get(name); }

const multisong::ReverbPreset* DocumentBank::reverb_preset(std::string_view name) const {
  return document_->sections.reverb_presets.get(name);
}

const song::Tuning& default_tuning() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const song::Tuning tuning;
  return tuning;
}

std::expected<song::Sound, PlayerError> resolve_sound(const SoundBank& bank, std::string_view name) {
  if (const song::Sound* sound = bank.sound(name)) {
    // Copied out, so the result does not depend on the bank's pointer staying valid.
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

// Yields one table per harmonic, in the same order; the first wave that fails to resolve discards
// the tables built so far.
std::expected<std::vector<std::vector<float>>, PlayerError> resolve_waves(const song::Sound& sound,
                                                                          const SoundBank& bank) {
  std::vector<std::vector<float>> tables;
  tables.reserve(sound.harmonics.size());
  for (const song::Harmonic& harmonic : sound.harmonics) {
    // A positive duty wins over the wave name, which is then not looked up and cannot fail.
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

std::vector<float> pulse_table(float duty, std::size_t n) {
  std::vector<float> table(n);
  const float count = static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    // With duty 0.25 and n = 8, i = 0 and 1 give 0 and 0.125, so two samples are high and six low.
    table[i] = static_cast<float>(i) / count < duty ? 1.0f : -1.0f;
  }
  return table;
}

}  // namespace songloom::track::player
