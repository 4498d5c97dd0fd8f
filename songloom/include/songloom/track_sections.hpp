#pragma once

// The nine item lists of a music document, as one set for the sectioned document reader,
// resolver and writer.

#include "songloom/layer.hpp"
#include "songloom/motif.hpp"
#include "songloom/snapshot.hpp"
#include "songloom/song.hpp"
#include "songloom/song/sound.hpp"
#include "songloom/song_item.hpp"
#include "songloom/track/multisong/reverb.hpp"
#include "songloom/track/multisong/wave.hpp"

#include "quiredoc/section_list.hpp"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace songloom {

// A sound held as `value` with its block reader and writer.
struct SoundItem {
  song::Sound value;
  static constexpr std::string_view block_name = "Sounds";
  static std::expected<SoundItem, quiredoc::ParseError> parse(std::span<const std::string> lines);
  void serialize(std::string& out) const;
  // Sounds refer to waves only.
  void rename_references(const quiredoc::RenameMap& renames) { value.rename_references(renames); }
  bool operator==(const SoundItem&) const = default;
};

struct TrackSections {
  quiredoc::SectionList<Song> songs;
  quiredoc::SectionList<Layer> layers;
  quiredoc::SectionList<SoundItem> sounds;
  quiredoc::SectionList<song::Tuning> tunings;
  quiredoc::SectionList<track::multisong::Wave> waves;
  quiredoc::SectionList<SubtitleTrack> subtitles;
  quiredoc::SectionList<Motif> motifs;
  quiredoc::SectionList<Snapshot> snapshots;
  quiredoc::SectionList<track::multisong::ReverbPreset> reverb_presets;

  // Claims the nine block names; a failing item leaves the lists as they were.
  std::expected<bool, quiredoc::ParseError> try_parse_into(std::string_view name, std::span<const std::string> lines,
                                                           std::span<const quiredoc::Instance> instances);
  void set_origin(const std::filesystem::path& path);
  void merge_first_wins(TrackSections&& other);
  // Gives every item of `other` whose name also names an item of the same kind here the name
  // "<alias>::<name>", in every kind of `other`, and rewrites the references inside `other` that
  // point at items it defines.
  void qualify_collisions(TrackSections& other, std::string_view alias) const;
  void serialize(std::string& out) const;

  bool operator==(const TrackSections&) const = default;
};

static_assert(quiredoc::Sections<TrackSections>);

}  // namespace songloom
