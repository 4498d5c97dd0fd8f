#pragma once

// The graph that subtrack placements make between the layers of a music document: which layers
// close a cycle, and where each layer's content ends in beats.

#include "songloom/layer.hpp"
#include "songloom/motif.hpp"
#include "songloom/song_item.hpp"

#include "quiredoc/section_list.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace songloom::track {

// Built once from the item lists, which it views and which must outlive it; a name stands for the first layer (or
// motif) of that name. Every query is a look-up: the walks behind them run once, iteratively, when the graph is built,
// so that thirty layers each placing the next one twice cost thirty steps and not 2^30.
class LayerGraph {
 public:
  LayerGraph(std::span<const quiredoc::Named<Layer>> layers, std::span<const quiredoc::Named<Motif>> motifs);

  // The names of the layers on a cycle of subtrack placements (a layer placing itself included),
  // sorted byte-wise, each once.
  const std::vector<std::string>& cyclic_names() const { return cyclic_names_; }

  // The last beat that the layer's notes, motif placements and subtrack placements reach, at
  // least 0; not-a-number ends are ignored. A placement of an unknown layer adds nothing, and
  // neither does one that leads back into its own cycle. Nothing for a name without a layer.
  std::optional<float> content_end(std::string_view layer_name) const;

  // The song's fixed length, else the largest content end of its layers (names without a layer
  // left out), at least 0.
  float song_length(const Song& song) const;

 private:
  std::unordered_map<std::string_view, std::size_t> index_;  // name → first layer of that name
  std::vector<float> ends_;
  std::vector<std::string> cyclic_names_;
};

// The last beat (start plus duration) of a list of notes, at least 0.
float notes_end(std::span<const song::Note> notes);

}  // namespace songloom::track
