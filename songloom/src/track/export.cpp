/*
 * Renders a song of a document offline, either as one sample buffer per layer or as a single mix.
 * Both paths go through render_song, which resolves the song's layers, renders them on threads and
 * returns the buffers next to the layers they came from. Layer volume is applied afterwards, here,
 * and the first error from resolving or rendering ends the export. The two shorter entry points
 * call the longer ones with mute and solo honoured.
 */
#include "songloom/track/export.hpp"

#include "songloom/mixer.hpp"
#include "songloom/track/player/song_layers.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace songloom::track::song_export {
namespace {

using player::PlayerError;

struct RenderedSong {
  // These pointers are borrowed and run parallel to the buffers below: index i in both means the
  // same layer, which is how the exporters find the volume.
  std::vector<const Layer*> layers;
  player::RenderedLayers rendered;  // one entry per layer
};

std::expected<RenderedSong, PlayerError> render_song(const player::MusicDocument& document, std::string_view song,
                                                     const std::optional<std::filesystem::path>& base,
                                                     bool honour_mute_and_solo) {
  auto resolved = player::resolve_song_layers(document, song);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The bank only borrows the caller's document for the length of this call; an empty owner
  // keeps it from ever deleting it.
  const player::DocumentBank bank(
      std::shared_ptr<const player::MusicDocument>(std::shared_ptr<const player::MusicDocument>(), &document));
  auto rendered = player::render_layers_threaded(resolved->layers, bank, base, resolved->tempo, honour_mute_and_solo,
                                                 resolved->parameters);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  // The layers are moved out only now, since the render call above still reads them.
  return RenderedSong{std::move(resolved->layers), std::move(*rendered)};
}

}  // namespace

std::expected<std::vector<std::vector<float>>, PlayerError> render_song_stems_with(
    const player::MusicDocument& document, std::string_view song, const std::optional<std::filesystem::path>& base,
    bool honour_mute_and_solo) {
  auto rendered = render_song(document, song, base, honour_mute_and_solo);
  if (!rendered) return std::unexpected(std::move(rendered.error()));

  // One stem exists per layer, including those without a buffer, so stem i still belongs to layer
  // i.
  std::vector<std::vector<float>> stems(rendered->rendered.size());
  std::size_t longest = 0;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    std::optional<std::vector<float>>& entry = rendered->rendered[i];
    if (!entry) continue;
    // Stems get their volume but no clipping, so samples may go beyond 1 and the stems still add
    // up to the mix before soft_clip.
    const float volume = rendered->layers[i]->volume;
    for (float& value : *entry) value *= volume;
    stems[i] = std::move(*entry);
    longest = std::max(longest, stems[i].size());
  }
  // An empty stem marks a layer that was left out or holds nothing; padding it would hide that.
  for (std::vector<float>& stem : stems) {
    // With lengths 400, 0 and 1000 the stems end up as 1000, 0 and 1000, so the filled ones can be
    // lined up sample by sample.
    if (!stem.empty()) stem.resize(longest, 0.0f);
  }
  return stems;
}

std::expected<std::vector<float>, PlayerError> render_song_stereo_with(const player::MusicDocument& document,
                                                                       std::string_view song,
                                                                       const std::optional<std::filesystem::path>& base,
                                                                       bool honour_mute_and_solo) {
  auto rendered = render_song(document, song, base, honour_mute_and_solo);
  if (!rendered) return std::unexpected(std::move(rendered.error()));

  std::vector<float> mix;
  for (std::size_t i = 0; i < rendered->rendered.size(); ++i) {
    std::optional<std::vector<float>>& entry = rendered->rendered[i];
    if (!entry) continue;
    // The mix grows to the longest buffer met so far; a shorter layer simply adds nothing past its
    // own end. If no layer has a buffer, the result is empty.
    if (mix.size() < entry->size()) mix.resize(entry->size(), 0.0f);
    const float volume = rendered->layers[i]->volume;
    for (std::size_t j = 0; j < entry->size(); ++j) mix[j] += (*entry)[j] * volume;
    entry.reset();  // a long song holds several large buffers; keep only the mix growing
  }
  // Clipping waits until all layers are summed, because it has to act on the total: 0.8 and 0.7
  // reach it as 1.5, not as two separate values.
  for (float& value : mix) value = soft_clip(value);
  return mix;
}

std::expected<std::vector<std::vector<float>>, PlayerError> render_song_stems(
    const player::MusicDocument& document, std::string_view song, const std::optional<std::filesystem::path>& base) {
  return render_song_stems_with(document, song, base, true);
}

std::expected<std::vector<float>, PlayerError> render_song_stereo(const player::MusicDocument& document,
                                                                  std::string_view song,
                                                                  const std::optional<std::filesystem::path>& base) {
  return render_song_stereo_with(document, song, base, true);
}

}  // namespace songloom::track::song_export
