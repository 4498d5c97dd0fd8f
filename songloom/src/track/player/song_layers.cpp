/*
 * Turns a song's layers into buffers and then into the input of a mix. Layer names are resolved to
 * pointers, each layer to be heard is rendered with its effects on its own thread, and the buffers
 * are shared and paired with start volumes and loop points. The lists stay in the song's layer
 * order, with empty entries for layers left out, so one index means the same layer until
 * build_mixer_from() maps it to a mix position. The layer pointers refer into the bank or
 * document, which must outlive them.
 */
#include "songloom/track/player/song_layers.hpp"

#include "songloom/track/player/effects.hpp"
#include "songloom/track/player/render.hpp"

#include "songloom/track/layer_graph.hpp"
#include "songloom/track/multisong/resolve.hpp"

#include "basis/saturate.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace songloom::track::player {

// The first unknown name fails the whole song, so the result has one non-null pointer per name; a
// name listed twice appears twice.
std::expected<std::vector<const Layer*>, PlayerError> resolve_layers(const SoundBank& bank, const Song& song) {
  std::vector<const Layer*> layers;
  layers.reserve(song.layers.size());
  for (const std::string& name : song.layers) {
    const Layer* layer = bank.layer(name);
    if (layer == nullptr) {
      return std::unexpected(PlayerError::unknown_layer(name));
    }
    layers.push_back(layer);
  }
  return layers;
}

std::expected<SongLayers, PlayerError> resolve_song_layers(const MusicDocument& document, std::string_view song_name) {
  const Song* song = multisong::resolve_song(document, song_name);
  if (song == nullptr) {
    return std::unexpected(PlayerError::unknown_song(std::string(song_name)));
  }
  SongLayers resolved;
  resolved.layers.reserve(song->layers.size());
  for (const std::string& name : song->layers) {
    const Layer* layer = multisong::resolve_layer(document, name);
    if (layer == nullptr) {
      return std::unexpected(PlayerError::unknown_layer(name));
    }
    resolved.layers.push_back(layer);
  }
  const float length = song_length(document, *song, resolved.layers);
  // A song without content still needs a ramp span above zero to divide by.
  constexpr float least_span = 0x1p-23f;
  // The floors keep the tempo usable: at least 1 bpm, a ratio above zero and a span that can be
  // divided by. fmax also replaces not-a-number with the floor.
  resolved.tempo =
      song::Tempo{std::fmax(song->bpm, 1.0f), std::fmax(song->ratio, 0.001f), std::fmax(length, least_span)};
  resolved.parameters = song->params;
  return resolved;
}

float song_length(const MusicDocument& document, const Song& song, const std::vector<const Layer*>& layers) {
  // A length set on the song wins, whether its layers run longer or shorter.
  if (song.length) {
    return *song.length;
  }
  if (layers.empty()) {
    return 0.0f;
  }
  return LayerGraph(document.sections.layers.items, document.sections.motifs.items).song_length(song);
}

std::uint64_t song_end_frame(const song::Tempo& tempo, float beat) {
  const float seconds = tempo.seconds_at(beat);
  return basis::saturating_cast<std::uint64_t>(std::fmax(seconds, 0.0f) * 44'100.0f);
}

float eval_volume_binding(const VolumeBinding& binding, const Parameters& runtime, const Parameters& song_defaults) {
  float value = 0.0f;
  // A runtime value wins over the song's default; a parameter found in neither counts as 0 and
  // silences the layer.
  if (const auto found = runtime.find(binding.param); found != runtime.end()) {
    value = found->second;
  } else if (const auto fallback = song_defaults.find(binding.param); fallback != song_defaults.end()) {
    value = fallback->second;
  }
  const float gain = value * binding.scale;
  // Not-a-number fails the comparison and gives 0, as a negative gain does.
  return gain > 0.0f ? gain : 0.0f;
}

std::optional<std::string> active_subtitle(const std::vector<song::Subtitle>& subtitles, float beat) {
  // Searched from the back, which finds the latest one begun provided the list is sorted by beat.
  // With entries at beats 0, 4 and 8, beat 5 gives the one at 4.
  for (auto it = subtitles.rbegin(); it != subtitles.rend(); ++it) {
    if (it->beat <= beat) {
      // An empty text ends the subtitle before it without starting a new one.
      if (it->text.empty()) {
        return std::nullopt;
      }
      return it->text;
    }
  }
  return std::nullopt;
}

std::expected<std::vector<float>, PlayerError> render_layer_buffer(const Layer& layer, const SoundBank& bank,
                                                                   const std::optional<std::filesystem::path>& base,
                                                                   const song::Tempo& tempo,
                                                                   const Parameters& parameters) {
  std::expected<std::vector<float>, PlayerError> buffer = render_layer(layer, bank, base, tempo);
  if (!buffer) {
    return buffer;
  }
  // Effects are resolved for this tempo after the render, and a failure here drops the finished
  // buffer.
  const std::expected<std::vector<song::Effect>, PlayerError> effects = apply_layer_effects(layer.effects, tempo, bank);
  if (!effects) {
    return std::unexpected(effects.error());
  }
  apply_effects(*buffer, *effects, 44'100.0f, parameters);
  return buffer;
}

std::expected<RenderedLayers, PlayerError> render_layers_threaded(const std::vector<const Layer*>& layers,
                                                                  const SoundBank& bank,
                                                                  const std::optional<std::filesystem::path>& base,
                                                                  const song::Tempo& tempo, bool honour_mute_and_solo,
                                                                  const Parameters& parameters) {
  // One solo layer silences all layers without solo; mute still wins over solo on the same layer.
  const bool any_solo =
      honour_mute_and_solo && std::any_of(layers.begin(), layers.end(), [](const Layer* layer) { return layer->solo; });

  struct Slot {
    bool rendered = false;
    std::optional<std::expected<std::vector<float>, PlayerError>> result;
    std::exception_ptr fault;
  };
  // Sized before any thread starts and not resized after, since each thread holds a reference to
  // its own slot. Separate slots need no lock, and the join makes them readable here.
  std::vector<Slot> slots(layers.size());
  {
    // Joined when the scope ends, also when starting a later thread fails.
    std::vector<std::jthread> threads;
    threads.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const Layer& layer = *layers[i];
      if ((honour_mute_and_solo && layer.mute) || (any_solo && !layer.solo)) {
        continue;
      }
      Slot& slot = slots[i];
      slot.rendered = true;
      threads.emplace_back([&slot, &layer, &bank, &base, tempo, &parameters] {
        // A fault must not escape the thread (that would end the process); it is raised again
        // in the caller after the join.
        try {
          slot.result.emplace(render_layer_buffer(layer, bank, base, tempo, parameters));
        } catch (...) {
          slot.fault = std::current_exception();
        }
      });
    }
  }

  RenderedLayers rendered(layers.size());
  // Read in layer order, so with several failures the first layer's is reported, whichever thread
  // ended first.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.rendered) {
      continue;
    }
    if (slot.fault) {
      std::rethrow_exception(slot.fault);
    }
    if (!*slot.result) {
      return std::unexpected(std::move(slot.result->error()));
    }
    rendered[i] = std::move(**slot.result);
  }
  return rendered;
}

SharedLayers share_layers(RenderedLayers rendered) {
  SharedLayers shared;
  shared.reserve(rendered.size());
  for (std::optional<std::vector<float>>& entry : rendered) {
    // Empty buffers become null like skipped layers, so both are left out of the mix in the same
    // way.
    shared.push_back(entry && !entry->empty() ? std::make_shared<const std::vector<float>>(std::move(*entry))
                                              : nullptr);
  }
  return shared;
}

MixerInput build_mixer_from(const std::vector<const Layer*>& layers, const Parameters& song_parameters,
                            RenderedLayers rendered, const song::Tempo& tempo, std::uint64_t start_frame,
                            const Parameters& runtime_parameters) {
  return build_mixer_from(layers, song_parameters, share_layers(std::move(rendered)), tempo, start_frame,
                          runtime_parameters);
}

MixerInput build_mixer_from(const std::vector<const Layer*>& layers, const Parameters& song_parameters,
                            const SharedLayers& rendered, const song::Tempo& tempo, std::uint64_t start_frame,
                            const Parameters& runtime_parameters) {
  MixerInput input;
  const std::size_t pairs = std::min(layers.size(), rendered.size());
  input.layer_index.assign(pairs, std::nullopt);
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::shared_ptr<const std::vector<float>>& entry = rendered[i];
    if (!entry || entry->empty()) {
      continue;
    }
    const Layer& layer = *layers[i];
    // Position in the mix, taken before the layer is added. If the middle one of three layers is
    // silent, the map reads 0, none, 1.
    input.layer_index[i] = input.layers.size();
    const bool loops = layer.loop_beats.has_value();
    // The frame a loop goes back to, past the skipped beats; a negative skip counts as 0.
    const std::uint64_t loop_start = loops ? frame_at(tempo, std::fmax(layer.loop_skip, 0.0f)) : 0;
    input.layers.emplace_back(entry, loops, loop_start, start_frame);
    input.start_volumes.push_back(layer.volume_binding
                                      ? eval_volume_binding(*layer.volume_binding, runtime_parameters, song_parameters)
                                      : layer.volume);
  }
  return input;
}

std::vector<std::optional<VolumeBinding>> volume_bindings(const std::vector<const Layer*>& layers) {
  std::vector<std::optional<VolumeBinding>> bindings;
  bindings.reserve(layers.size());
  for (const Layer* layer : layers) {
    // One entry per layer, empty ones included, so the player can use the same index for this list
    // and its layer map.
    bindings.push_back(layer->volume_binding);
  }
  return bindings;
}

}  // namespace songloom::track::player
