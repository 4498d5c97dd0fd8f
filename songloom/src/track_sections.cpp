/*
 * Runs the operations that span the nine section lists of a track document: routing a named block
 * to its list, setting origins, merging and writing. The lists differ in item type, so each
 * operation names them one by one, and a new list has to be added to all of them.
 * qualify_collisions is the involved one: it renames items of another set that clash with this
 * one, then makes that set's references follow, using the small map helpers.
 */
#include "songloom/track_sections.hpp"

#include "songloom/track/format/sounds.hpp"
#include "songloom/track/serialize/sounds.hpp"

#include <optional>
#include <utility>

namespace songloom {

namespace {

// The renames restricted to names that `list` defines.
template <class T>
quiredoc::RenameMap defined_in(const quiredoc::SectionList<T>& list, const quiredoc::RenameMap& renames) {
  // Lookups use the current item names, so this has to run before rename_items.
  quiredoc::RenameMap kept;
  for (const auto& item : list.items) {
    if (auto found = renames.find(item.name); found != renames.end()) kept.insert(*found);
  }
  return kept;
}

// The argument only lets the compiler deduce T; its value is unused.
template <class T>
constexpr std::string_view block_of(const quiredoc::SectionList<T>&) {
  return T::block_name;
}

template <class T>
void rename_items(quiredoc::SectionList<T>& list, const quiredoc::RenameMap& renames) {
  // One lookup per item: with a to b and b to c in the map, an item a ends as b, not c.
  for (auto& item : list.items) {
    if (auto found = renames.find(item.name); found != renames.end()) item.name = found->second;
  }
}

template <class T>
void add_collisions(const quiredoc::SectionList<T>& mine, const quiredoc::SectionList<T>& theirs,
                    std::string_view alias, quiredoc::RenameMap& renames) {
  // emplace keeps an existing entry, so a name that clashes in two kinds has one rename, the first
  // found.
  for (const auto& [name, qualified] : mine.collisions(theirs.items, alias)) renames.emplace(name, qualified);
}

}  // namespace

std::expected<SoundItem, quiredoc::ParseError> SoundItem::parse(std::span<const std::string> lines) {
  auto sound = track::format::parse_sound(lines);
  // The body line stays behind the document line.
  if (!sound) return std::unexpected(positioned_item_error(sound.error()));
  return SoundItem{std::move(*sound)};
}
void SoundItem::serialize(std::string& out) const { track::serialize::serialize_sound(value, out); }

// False means that no list goes by that name, which is not an error; a failure inside the matching
// list comes back as the error.
std::expected<bool, quiredoc::ParseError> TrackSections::try_parse_into(std::string_view name,
                                                                        std::span<const std::string> lines,
                                                                        std::span<const quiredoc::Instance> instances) {
  std::optional<std::expected<void, quiredoc::ParseError>> result;
  const auto claim = [&](auto& list) {
    if (!result && name == block_of(list)) {
      result = list.append_block(lines, instances);
    }
  };
  claim(songs);
  claim(layers);
  claim(sounds);
  claim(tunings);
  claim(waves);
  claim(subtitles);
  claim(motifs);
  claim(snapshots);
  claim(reverb_presets);
  if (!result) return false;
  if (!*result) return std::unexpected(std::move(result->error()));
  return true;
}

void TrackSections::set_origin(const std::filesystem::path& path) {
  songs.set_origin(path);
  layers.set_origin(path);
  sounds.set_origin(path);
  tunings.set_origin(path);
  waves.set_origin(path);
  subtitles.set_origin(path);
  motifs.set_origin(path);
  snapshots.set_origin(path);
  reverb_presets.set_origin(path);
}

// Each list is merged only with its own kind, so a sound and a layer of the same name do not
// compete.
void TrackSections::merge_first_wins(TrackSections&& other) {
  songs.merge_first_wins(std::move(other.songs));
  layers.merge_first_wins(std::move(other.layers));
  sounds.merge_first_wins(std::move(other.sounds));
  tunings.merge_first_wins(std::move(other.tunings));
  waves.merge_first_wins(std::move(other.waves));
  subtitles.merge_first_wins(std::move(other.subtitles));
  motifs.merge_first_wins(std::move(other.motifs));
  snapshots.merge_first_wins(std::move(other.snapshots));
  reverb_presets.merge_first_wins(std::move(other.reverb_presets));
}

void TrackSections::qualify_collisions(TrackSections& other, std::string_view alias) const {
  quiredoc::RenameMap renames;
  add_collisions(songs, other.songs, alias, renames);
  add_collisions(layers, other.layers, alias, renames);
  add_collisions(sounds, other.sounds, alias, renames);
  add_collisions(tunings, other.tunings, alias, renames);
  add_collisions(waves, other.waves, alias, renames);
  add_collisions(subtitles, other.subtitles, alias, renames);
  add_collisions(motifs, other.motifs, alias, renames);
  add_collisions(snapshots, other.snapshots, alias, renames);
  add_collisions(reverb_presets, other.reverb_presets, alias, renames);
  // Without a clash the other set stays untouched.
  if (renames.empty()) return;

  // A reference follows a rename only when the imported set defines an item of the kind it
  // points at under that name; otherwise it names something the importer (or the library of
  // standard waves) provides and must stay as written.
  const quiredoc::RenameMap song_names = defined_in(other.songs, renames);
  // These maps are built while the items still have their old names; after rename_items a lookup
  // by old name would miss them.
  const quiredoc::RenameMap layer_names = defined_in(other.layers, renames);
  const quiredoc::RenameMap sound_names = defined_in(other.sounds, renames);
  const quiredoc::RenameMap tuning_names = defined_in(other.tunings, renames);
  const quiredoc::RenameMap wave_names = defined_in(other.waves, renames);
  const quiredoc::RenameMap motif_names = defined_in(other.motifs, renames);
  const quiredoc::RenameMap reverb_names = defined_in(other.reverb_presets, renames);
  const KindRenames by_kind{&song_names, &layer_names, &sound_names, &tuning_names,
                            &wave_names, &motif_names, &reverb_names};

  // Items are renamed from the full map, not per kind: if "kick" clashes only as a sound, an
  // imported layer "kick" is renamed too, and layer_names holds it so that references keep up.
  rename_items(other.songs, renames);
  for (auto& item : other.songs.items) item.value.rename_references(by_kind);
  rename_items(other.layers, renames);
  for (auto& item : other.layers.items) item.value.rename_references(by_kind);
  rename_items(other.sounds, renames);
  // Sounds take only the wave map, while songs and layers take the whole set.
  for (auto& item : other.sounds.items) item.value.rename_references(wave_names);
  rename_items(other.tunings, renames);
  rename_items(other.waves, renames);
  rename_items(other.subtitles, renames);
  rename_items(other.motifs, renames);
  rename_items(other.snapshots, renames);
  rename_items(other.reverb_presets, renames);
}

// The order of the calls is the order of the sections in the text.
void TrackSections::serialize(std::string& out) const {
  songs.serialize(out);
  layers.serialize(out);
  sounds.serialize(out);
  tunings.serialize(out);
  waves.serialize(out);
  subtitles.serialize(out);
  motifs.serialize(out);
  snapshots.serialize(out);
  reverb_presets.serialize(out);
}

}  // namespace songloom
