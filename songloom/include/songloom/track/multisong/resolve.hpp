#pragma once

// Name look-ups over a music document: each finds the first item of its kind with that name.

#include "songloom/track_sections.hpp"

#include "quiredoc/document.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace songloom::track::multisong {

using MusicDocument = quiredoc::Document<TrackSections>;

const Song* resolve_song(const MusicDocument& document, std::string_view name);
// The song a jump leads to.
const Song* resolve_jump(const MusicDocument& document, const Jump& jump);
const Layer* resolve_layer(const MusicDocument& document, std::string_view name);
const song::Sound* resolve_sound(const MusicDocument& document, std::string_view name);
const song::Tuning* resolve_tuning(const MusicDocument& document, std::string_view name);
const std::vector<song::WavePoint>* resolve_wave(const MusicDocument& document, std::string_view name);
const std::vector<song::Note>* resolve_motif(const MusicDocument& document, std::string_view name);
const std::vector<song::Subtitle>* resolve_subtitles(const MusicDocument& document, std::string_view name);
const Snapshot* resolve_snapshot(const MusicDocument& document, std::string_view name);
const ReverbPreset* resolve_reverb_preset(const MusicDocument& document, std::string_view name);

// Replaces `name` by its new name when the map renames it.
void rename(std::string& name, const quiredoc::RenameMap& renames);

}  // namespace songloom::track::multisong
