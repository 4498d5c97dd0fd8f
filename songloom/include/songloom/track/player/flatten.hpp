#pragma once

// A layer flattened into one list of notes in song beats and scale steps: its own notes, then
// the notes of its motif placements, then the content of its subtrack placements, depth first.

#include "songloom/track/player/sound_bank.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace songloom::track::player {

// The tuning (borrowed from the document or the default) and root a flattened note sounds in.
struct Voicing {
  const song::Tuning* tuning = nullptr;
  float root = 440.0f;
};

struct FlatNote {
  song::Note note;
  Voicing voicing;
};

// The overrides and trim of the placement whose notes are being placed.
struct Placement {
  std::span<const song::NoteOverride> overrides;
  std::optional<song::Trim> trim;
};

// Appends the placed copies of the notes: trimmed, overridden (a skip override drops the note),
// given the replacement sound, transposed and moved by the start offset.
void push_placed_notes(std::span<const song::Note> notes, float start_offset, float transposition,
                       std::optional<std::string_view> sound_replacement, const song::Tuning& tuning, float root,
                       const std::optional<Placement>& placement, std::vector<FlatNote>& output);

// The most notes one layer flattens to. Layers that place each other several times multiply
// their notes with every level; past this the layer is cut, as a render is cut at its length
// limit, instead of growing until memory runs out.
inline constexpr std::size_t max_flat_notes = std::size_t{1} << 16;

// `visited` holds the chain of subtrack layers being expanded; it comes back as it went in,
// unless an error ends the walk. On error the output holds a partial result. Notes and subtrack
// expansions beyond `max_flat_notes` are left out.
std::expected<void, PlayerError> flatten_into(const Layer& layer, float start_offset, float transposition,
                                              std::optional<std::string_view> sound_replacement,
                                              const song::Tuning& tuning, float root,
                                              const std::optional<Placement>& placement, const SoundBank& bank,
                                              std::vector<std::string>& visited, std::vector<FlatNote>& output);

}  // namespace songloom::track::player
