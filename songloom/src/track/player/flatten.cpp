/*
 * Expands a layer with its motifs and nested subtracks into one flat list of notes, each with its
 * final sound, pitch, start and voicing. The walk is depth first: a layer's own notes, then its
 * motifs, then its subtracks, with start offsets and transpositions added up on the way down.
 * Unknown motifs or layers and cycles end it with an error, while reaching a size limit just stops
 * placing notes. The output and the visited path belong to the caller and are shared by the whole
 * recursion.
 */
#include "songloom/track/player/flatten.hpp"

#include <algorithm>

namespace songloom::track::player {

void push_placed_notes(std::span<const song::Note> notes, float start_offset, float transposition,
                       std::optional<std::string_view> sound_replacement, const song::Tuning& tuning, float root,
                       const std::optional<Placement>& placement, std::vector<FlatNote>& output) {
  // The index counts source notes, including skipped ones, because trim and overrides refer to
  // notes by that position.
  for (std::size_t i = 0; i < notes.size() && output.size() < max_flat_notes; ++i) {
    std::optional<song::NoteOverride> change;
    if (placement) {
      if (placement->trim && !placement->trim->keeps(i)) {
        continue;
      }
      // If several overrides name the same index, the first one wins.
      auto found = std::find_if(placement->overrides.begin(), placement->overrides.end(),
                                [i](const song::NoteOverride& o) { return o.index == i; });
      if (found != placement->overrides.end()) {
        if (found->skip) {
          continue;
        }
        change = *found;
      }
    }
    song::Note placed = notes[i].apply_override(change);
    // This comes after the override, so a replacement sound also beats a sound set there, while
    // the transposition adds to an overridden pitch.
    if (sound_replacement) {
      placed.sound = std::string(*sound_replacement);
    }
    placed.pitch += transposition;
    placed.start += start_offset;
    // The tuning goes in by address, so it must outlive the list of notes.
    output.push_back({std::move(placed), Voicing{&tuning, root}});
  }
}

namespace {

// A tree of placements has about as many inner placements as notes at its leaves; a chain of
// layers without notes gets no further than this either.
constexpr std::size_t max_expansions = 4 * max_flat_notes;

// `expansions` counts the subtrack placements expanded so far: a chain of layers without notes
// of their own can multiply placements just as well as notes.
std::expected<void, PlayerError> flatten_counted(const Layer& layer, float start_offset, float transposition,
                                                 std::optional<std::string_view> sound_replacement,
                                                 const song::Tuning& tuning, float root,
                                                 const std::optional<Placement>& placement, const SoundBank& bank,
                                                 std::vector<std::string>& visited, std::vector<FlatNote>& output,
                                                 std::size_t& expansions) {
  // The placement trims and overrides the layer's own notes only; motifs and subtracks below bring
  // their own.
  push_placed_notes(layer.notes, start_offset, transposition, sound_replacement, tuning, root, placement, output);

  for (const song::MotifInstance& motif : layer.motifs) {
    const std::vector<song::Note>* notes = bank.motif(motif.motif);
    if (notes == nullptr) {
      return std::unexpected(PlayerError::unknown_motif(motif.motif));
    }
    // A tuning name the bank does not know falls back to the inherited tuning without an error,
    // unlike an unknown motif.
    const song::Tuning* named = motif.tuning ? bank.tuning(*motif.tuning) : nullptr;
    const song::Tuning& motif_tuning = named != nullptr ? *named : tuning;
    // The root goes with the tuning: a motif with its own tuning takes this layer's root,
    // otherwise both are inherited.
    const float motif_root = named != nullptr ? layer.root : root;
    // The motif's own sound is used here, not the inherited replacement. Offsets add up: a
    // subtrack at beat 8, a motif at 4 and a note at 1 place the note at 13.
    push_placed_notes(*notes, motif.start + start_offset, motif.transpose + transposition,
                      std::string_view(motif.sound), motif_tuning, motif_root, Placement{motif.overrides, motif.trim},
                      output);
  }

  for (const song::SubtrackInstance& subtrack : layer.subtracks) {
    // The list holds the path down to this layer, not every layer seen, so a name found in it
    // means a layer contains itself.
    if (std::find(visited.begin(), visited.end(), subtrack.layer) != visited.end()) {
      return std::unexpected(PlayerError::cyclic_subtrack(subtrack.layer));
    }
    const Layer* target = bank.layer(subtrack.layer);
    if (target == nullptr) {
      return std::unexpected(PlayerError::unknown_layer(subtrack.layer));
    }
    // The innermost subtrack that names a sound decides; without one the outer replacement carries
    // on down.
    const std::optional<std::string_view> sound =
        subtrack.sound ? std::optional<std::string_view>(*subtrack.sound) : sound_replacement;
    const song::Tuning* named = subtrack.tuning ? bank.tuning(*subtrack.tuning) : nullptr;
    const song::Tuning& target_tuning = named != nullptr ? *named : tuning;
    const float target_root = named != nullptr ? target->root : root;
    if (output.size() >= max_flat_notes || expansions >= max_expansions) {
      continue;  // names are still checked, but nothing more is placed
    }
    ++expansions;
    visited.push_back(subtrack.layer);
    auto done = flatten_counted(*target, subtrack.start + start_offset, subtrack.transpose + transposition, sound,
                                target_tuning, target_root, Placement{subtrack.overrides, subtrack.trim}, bank, visited,
                                output, expansions);
    // An error ends the whole walk and leaves visited and output as they stood at that moment.
    if (!done) {
      return done;
    }
    // Removing the name lets a sibling subtrack place the same layer again.
    visited.pop_back();
  }
  return {};
}

}  // namespace

// Names already in visited count as ancestors, and the starting layer is not added here. The note
// limit looks at the whole output, including notes from earlier calls, while the expansion count
// starts anew.
std::expected<void, PlayerError> flatten_into(const Layer& layer, float start_offset, float transposition,
                                              std::optional<std::string_view> sound_replacement,
                                              const song::Tuning& tuning, float root,
                                              const std::optional<Placement>& placement, const SoundBank& bank,
                                              std::vector<std::string>& visited, std::vector<FlatNote>& output) {
  std::size_t expansions = 0;
  return flatten_counted(layer, start_offset, transposition, sound_replacement, tuning, root, placement, bank, visited,
                         output, expansions);
}

}  // namespace songloom::track::player
