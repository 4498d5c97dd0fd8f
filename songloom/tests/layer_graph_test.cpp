/*
 * Checks LayerGraph on small hand-built documents, on random ones and on a chain too branchy to
 * walk path by path. Builder fills the two vectors that a LayerGraph is constructed from, and the
 * tests then ask it for cyclic names, content ends and song lengths. For the random graphs the
 * expected answers come from naive_cycles and naive_end, slow recursive walks that follow every
 * placement path. The end walk is compared only on graphs that the cycle walk found free of
 * cycles.
 */
#include "songloom/track/layer_graph.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using songloom::Layer;
using songloom::Motif;
using songloom::Song;
using songloom::track::LayerGraph;
using Layers = std::vector<quiredoc::Named<Layer>>;
using Motifs = std::vector<quiredoc::Named<Motif>>;
using Names = std::vector<std::string>;

// The length goes into the y of the last segment, which is what duration() gives back for a note
// with no other segments, so note(1, 4) ends at 5.
songloom::song::Note note(float start, float duration) {
  songloom::song::Note n;
  n.start = start;
  n.last_segment.y = duration;
  return n;
}

struct Builder {
  Layers layers;
  Motifs motifs;

  // The reference points into the vector, so the next layer() call may reallocate and leave it
  // dangling. Finish filling one layer before adding another.
  Layer& layer(const std::string& name) {
    layers.push_back({name, Layer(name), std::nullopt});
    return layers.back().value;
  }
  static void place(Layer& layer, const std::string& target, float start) {
    songloom::song::SubtrackInstance placement;
    placement.layer = target;
    placement.start = start;
    layer.subtracks.push_back(placement);
  }
};

// The walks as a reader of the document would write them: every path, one at a time.
const Layer* first_layer(const Layers& layers, const std::string& name) {
  // The first match wins, so a later layer of the same name is unreachable through a placement.
  for (const auto& layer : layers) {
    if (layer.name == name) return &layer.value;
  }
  return nullptr;
}

// Here path holds the names from the starting layer down to the current one. A placement that
// names one of them closes a cycle, and the name reached again is recorded. Names on the path
// never repeat, so the recursion depth is bounded by the number of distinct names.
void collect_cycles(const Layers& layers, const std::string& name, Names& path, Names& cycles) {
  const Layer* layer = first_layer(layers, name);
  if (layer == nullptr) return;
  for (const auto& placement : layer->subtracks) {
    if (std::find(path.begin(), path.end(), placement.layer) != path.end()) {
      cycles.push_back(placement.layer);
      continue;
    }
    path.push_back(placement.layer);
    collect_cycles(layers, placement.layer, path, cycles);
    path.pop_back();
  }
}

// Every layer serves as a start, so each member of a cycle is found at least from itself: A to B
// to A records A, and starting from B records B. The same name turns up from several starts, hence
// the sort and unique, which also give the order cyclic_names() is compared in.
Names naive_cycles(const Layers& layers) {
  Names cycles;
  for (const auto& layer : layers) {
    Names path{layer.name};
    collect_cycles(layers, layer.name, path, cycles);
  }
  std::sort(cycles.begin(), cycles.end());
  cycles.erase(std::unique(cycles.begin(), cycles.end()), cycles.end());
  return cycles;
}

// Latest end within the layer, relative to its own start. The starting layer is not put in
// visited, so the result is meant for graphs without cycles.
float naive_end(const Layers& layers, const Motifs& motifs, const Layer& layer, Names& visited) {
  float end = 0.0f;
  // The comparison is false for NaN, so such an end is dropped, and starting from 0 means the
  // result is never negative.
  auto raise = [&](float value) {
    if (value > end) end = value;
  };
  for (const auto& n : layer.notes) raise(n.start + n.duration());
  for (const auto& placement : layer.motifs) {
    // Stays 0 for an unknown motif, so the placement still counts up to its own start.
    float motif_end = 0.0f;
    for (const auto& motif : motifs) {
      if (motif.name != placement.motif) continue;
      for (const auto& n : motif.value.notes) motif_end = std::max(motif_end, n.start + n.duration());
      break;
    }
    raise(placement.start + motif_end);
  }
  for (const auto& placement : layer.subtracks) {
    if (std::find(visited.begin(), visited.end(), placement.layer) != visited.end()) continue;
    const Layer* target = first_layer(layers, placement.layer);
    if (target == nullptr) continue;
    // Popped again after the call, so visited describes the current path and not everything seen:
    // a layer placed twice is measured at both places.
    visited.push_back(placement.layer);
    raise(placement.start + naive_end(layers, motifs, *target, visited));
    visited.pop_back();
  }
  return end;
}

TEST(LayerGraph, CyclesAndSelfPlacements) {
  Builder b;
  Builder::place(b.layer("B"), "A", 0.0f);
  Builder::place(b.layer("A"), "B", 4.0f);
  Builder::place(b.layer("self"), "self", 1.0f);
  Builder::place(b.layer("lead_in"), "A", 0.0f);  // reaches a cycle without being on it
  Builder::place(b.layer("dangling"), "nowhere", 2.0f);
  LayerGraph graph(b.layers, b.motifs);
  // B was added before A, yet the names are expected in sorted order.
  EXPECT_EQ(graph.cyclic_names(), (Names{"A", "B", "self"}));
  EXPECT_EQ(graph.cyclic_names(), naive_cycles(b.layers));
  EXPECT_EQ(graph.content_end("dangling"), 0.0f) << "an unknown layer adds nothing";
  // The name occurs only as a placement target, so there is no layer to measure and the answer is
  // empty rather than 0.
  EXPECT_EQ(graph.content_end("nowhere"), std::nullopt);
}

TEST(LayerGraph, ContentEndsOfNotesMotifsAndPlacements) {
  Builder b;
  b.motifs.push_back({"riff", Motif{{note(0.0f, 1.0f), note(2.0f, 1.5f)}}, std::nullopt});
  Layer& bass = b.layer("bass");
  bass.notes = {note(0.0f, 2.0f), note(1.0f, 4.0f)};
  Layer& lead = b.layer("lead");
  songloom::song::MotifInstance riff;
  riff.motif = "riff";
  riff.start = 4.0f;
  lead.motifs.push_back(riff);
  riff.motif = "unknown";
  riff.start = 8.0f;
  lead.motifs.push_back(riff);
  Layer& arrangement = b.layer("arrangement");
  Builder::place(arrangement, "bass", 16.0f);
  Builder::place(arrangement, "bass", 2.0f);
  // A second layer of the same name is never the one placed.
  b.layer("bass").notes = {note(0.0f, 100.0f)};

  LayerGraph graph(b.layers, b.motifs);
  EXPECT_EQ(graph.content_end("bass"), 5.0f);
  // The riff itself ends at 3.5, which placed at 4 gives 7.5, so the unknown motif at 8 decides.
  EXPECT_EQ(graph.content_end("lead"), 8.0f) << "an unknown motif placed at 8 still counts from 8";
  // The later placement wins with 16 + 5 = 21, against 2 + 5 = 7 for the other.
  EXPECT_EQ(graph.content_end("arrangement"), 21.0f);

  Song song;
  song.layers = {"lead", "missing", "bass"};
  // The longest known layer decides, 8 from lead against 5 from bass, and the missing name is
  // passed over.
  EXPECT_EQ(graph.song_length(song), 8.0f);
  song.layers.clear();
  EXPECT_EQ(graph.song_length(song), 0.0f);
  song.length = 3.0f;
  EXPECT_EQ(graph.song_length(song), 3.0f);

  // Ends that are not numbers lose against everything.
  Builder nan;
  nan.layer("x").notes = {note(std::numeric_limits<float>::quiet_NaN(), 1.0f), note(1.0f, 1.0f)};
  EXPECT_EQ(LayerGraph(nan.layers, nan.motifs).content_end("x"), 2.0f);
}

TEST(LayerGraph, AgreesWithTheWalkOfEveryPathOnRandomGraphs) {
  // A fixed seed lets a failing round be reproduced; SCOPED_TRACE below names the round.
  std::mt19937 random(20261217);
  int acyclic = 0;
  for (int round = 0; round < 3000; ++round) {
    Builder b;
    // One to eight layers draw their names from L0 to L(count). In odd rounds a target can also be
    // L(count + 1), which no layer has, so unknown placements are covered too. Because names are
    // random, even a forward placement can lead back and form a cycle.
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      // Some names repeat, so the first layer of a name is the one that counts.
      Layer& layer = b.layer(fmt::format("L{}", random() % (count + 1)));
      if (random() % 2) layer.notes.push_back(note(static_cast<float>(random() % 8), 1.0f + random() % 3));
      const int placements = static_cast<int>(random() % 4);
      for (int p = 0; p < placements; ++p) {
        // Forward placements only in half of the rounds, so that many graphs have no cycle.
        const int target =
            round % 2 ? static_cast<int>(random() % (count + 2)) : i + 1 + static_cast<int>(random() % 3);
        Builder::place(layer, fmt::format("L{}", target), static_cast<float>(random() % 5));
      }
    }
    SCOPED_TRACE(round);
    LayerGraph graph(b.layers, b.motifs);
    const Names cycles = naive_cycles(b.layers);
    ASSERT_EQ(graph.cyclic_names(), cycles);
    if (!cycles.empty()) continue;
    ++acyclic;
    for (const auto& layer : b.layers) {
      Names visited;
      // Looks the layer up again by name, since for a repeated name the graph answers for the
      // first one. All starts and durations are small whole numbers, so the float sums are exact
      // and can be compared for equality.
      const float expected = naive_end(b.layers, b.motifs, *first_layer(b.layers, layer.name), visited);
      ASSERT_EQ(graph.content_end(layer.name), expected) << layer.name;
    }
  }
  // Keeps the end comparison meaningful by requiring enough rounds to get past the cycle check.
  EXPECT_GT(acyclic, 500);
}

TEST(LayerGraph, ADoublingChainIsWalkedOnce) {
  // Each layer places the next one twice: every path walk takes 2^30 steps.
  Builder b;
  constexpr int length = 30;
  for (int i = 0; i < length; ++i) {
    Layer& layer = b.layer(fmt::format("L{}", i));
    if (i + 1 < length) {
      Builder::place(layer, fmt::format("L{}", i + 1), 0.0f);
      Builder::place(layer, fmt::format("L{}", i + 1), 1.0f);
    } else {
      layer.notes.push_back(note(0.0f, 1.0f));
    }
  }
  LayerGraph graph(b.layers, b.motifs);
  EXPECT_TRUE(graph.cyclic_names().empty());
  // Taking the placement at 1 on each of the 29 steps and then the last note of length 1 gives 30.
  EXPECT_EQ(graph.content_end("L0"), static_cast<float>(length));

  // Closing the chain into a ring makes every layer cyclic, still without walking every path.
  Builder::place(b.layers.back().value, "L0", 0.0f);
  LayerGraph ring(b.layers, b.motifs);
  EXPECT_EQ(ring.cyclic_names().size(), static_cast<std::size_t>(length));
  // For a cycle no particular end is pinned down, just that there is one and that it is finite.
  EXPECT_TRUE(std::isfinite(*ring.content_end("L0")));
}

}  // namespace
