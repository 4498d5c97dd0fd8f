#pragma once

// The song-level steps between the player and the layer renderer: a song's layers, all of them
// rendered at once on their own threads with their effects, the rendered buffers turned into
// the mix's input, a layer's parameter-bound gain and the subtitle at a beat.

#include "songloom/layer.hpp"
#include "songloom/mixer.hpp"
#include "songloom/snapshot.hpp"
#include "songloom/song_item.hpp"
#include "songloom/track/player/sound_bank.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace songloom::track::player {

using Parameters = std::map<std::string, float>;

// The song's layers in its order, each the first layer of its name; a repeated name gives the
// same layer twice. A name without a layer fails before anything is rendered.
std::expected<std::vector<const Layer*>, PlayerError> resolve_layers(const SoundBank& bank, const Song& song);

// The song's layers with the tempo they render under and a copy of its parameter defaults.
struct SongLayers {
  std::vector<const Layer*> layers;
  // The song's tempo with its ramp stretched over the whole song.
  song::Tempo tempo;
  Parameters parameters;
};

// The first song of the name; an unknown song or a song naming a missing layer fails.
std::expected<SongLayers, PlayerError> resolve_song_layers(const MusicDocument& document, std::string_view song_name);

// The song's fixed length, else the furthest beat that any of its layers reaches (0 without
// layers). The layers are those named by the song, so the document's own layer graph measures
// them; the list is only checked against the song.
float song_length(const MusicDocument& document, const Song& song, const std::vector<const Layer*>& layers);

// The frame at which the song reaches the beat; negative and not-a-number times give 0.
std::uint64_t song_end_frame(const song::Tempo& tempo, float beat);

// The gain of a layer bound to a parameter: the runtime value, else the song's default, else 0,
// times the scale and never below 0 (not-a-number gives 0).
float eval_volume_binding(const VolumeBinding& binding, const Parameters& runtime, const Parameters& song_defaults);

// The text of the latest subtitle at or before the beat; an empty subtitle clears the text.
std::optional<std::string> active_subtitle(const std::vector<song::Subtitle>& subtitles, float beat);

// One layer rendered with its effects, the parameters feeding parameter-bound filters.
std::expected<std::vector<float>, PlayerError> render_layer_buffer(const Layer& layer, const SoundBank& bank,
                                                                   const std::optional<std::filesystem::path>& base,
                                                                   const song::Tempo& tempo,
                                                                   const Parameters& parameters);

// One entry per layer, absent for a layer left out by mute or solo (mute wins over solo).
using RenderedLayers = std::vector<std::optional<std::vector<float>>>;

// Every audible layer on its own thread; returns once all have finished. The first error in
// layer order wins and the other buffers are dropped.
std::expected<RenderedLayers, PlayerError> render_layers_threaded(const std::vector<const Layer*>& layers,
                                                                  const SoundBank& bank,
                                                                  const std::optional<std::filesystem::path>& base,
                                                                  const song::Tempo& tempo, bool honour_mute_and_solo,
                                                                  const Parameters& parameters);

struct MixerInput {
  std::vector<MixerLayer> layers;
  std::vector<float> start_volumes;  // one per mixer layer
  // Per song layer: the index of its mixer layer, absent when it has none.
  std::vector<std::optional<std::size_t>> layer_index;
};

// Rendered layers that several mixes can play at once; null where a layer rendered nothing.
using SharedLayers = std::vector<std::shared_ptr<const std::vector<float>>>;
SharedLayers share_layers(RenderedLayers rendered);

// Layers whose entry is absent or empty get no mixer layer.
MixerInput build_mixer_from(const std::vector<const Layer*>& layers, const Parameters& song_parameters,
                            RenderedLayers rendered, const song::Tempo& tempo, std::uint64_t start_frame,
                            const Parameters& runtime_parameters);
MixerInput build_mixer_from(const std::vector<const Layer*>& layers, const Parameters& song_parameters,
                            const SharedLayers& rendered, const song::Tempo& tempo, std::uint64_t start_frame,
                            const Parameters& runtime_parameters);

// Each layer's optional volume binding, in layer order.
std::vector<std::optional<VolumeBinding>> volume_bindings(const std::vector<const Layer*>& layers);

}  // namespace songloom::track::player
