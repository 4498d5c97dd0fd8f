/*
 * Finds the things a music document refers to by name and returns pointers into it, or null when
 * the name is missing. The document keeps ownership, so a pointer must not be used after the
 * document is gone or its section has changed. Where an item wraps its data, the lookup returns
 * the data inside.
 */
#include "songloom/track/multisong/resolve.hpp"

namespace songloom::track::multisong {

const Song* resolve_song(const MusicDocument& document, std::string_view name) {
  return document.sections.songs.get(name);
}

const Song* resolve_jump(const MusicDocument& document, const Jump& jump) {
  return resolve_song(document, jump.target);
}

const Layer* resolve_layer(const MusicDocument& document, std::string_view name) {
  return document.sections.layers.get(name);
}

const song::Sound* resolve_sound(const MusicDocument& document, std::string_view name) {
  auto item = document.sections.sounds.get(name);
  return item ? &item->value : nullptr;
}

const song::Tuning* resolve_tuning(const MusicDocument& document, std::string_view name) {
  return document.sections.tunings.get(name);
}

const std::vector<song::WavePoint>* resolve_wave(const MusicDocument& document, std::string_view name) {
  auto wave = document.sections.waves.get(name);
  // Null means that the name is missing; a wave without points gives a pointer to an empty vector.
  return wave ? &wave->points : nullptr;
}

const std::vector<song::Note>* resolve_motif(const MusicDocument& document, std::string_view name) {
  auto item = document.sections.motifs.get(name);
  return item ? &item->notes : nullptr;
}

const std::vector<song::Subtitle>* resolve_subtitles(const MusicDocument& document, std::string_view name) {
  auto item = document.sections.subtitles.get(name);
  return item ? &item->lines : nullptr;
}

const Snapshot* resolve_snapshot(const MusicDocument& document, std::string_view name) {
  return document.sections.snapshots.get(name);
}

const ReverbPreset* resolve_reverb_preset(const MusicDocument& document, std::string_view name) {
  return document.sections.reverb_presets.get(name);
}

// Applies one step only: with a to b and b to c in the map, "a" becomes "b". Names not in the map
// stay unchanged.
void rename(std::string& name, const quiredoc::RenameMap& renames) {
  if (auto found = renames.find(name); found != renames.end()) name = found->second;
}

}  // namespace songloom::track::multisong
