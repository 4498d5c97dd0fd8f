/*
 * Works out where the content of each layer ends when layers can place other layers inside
 * themselves. The constructor indexes layers by name, turns their placements into edges, groups
 * the nodes into strongly connected components and computes the ends in the order the components
 * come out, so a placed layer is finished before the one that places it. Layers on a cycle are
 * collected by name. The other methods only read these results.
 */
#include "songloom/track/layer_graph.hpp"

#include <algorithm>
#include <limits>

namespace songloom::track {

namespace {

constexpr std::size_t unvisited = std::numeric_limits<std::size_t>::max();

// Keeps the larger value; a not-a-number candidate never wins.
void raise(float& best, float candidate) {
  if (candidate > best) best = candidate;
}

struct Edge {
  std::size_t to;
  float start;
};

// Tarjan's strongly connected components without recursion. Components come out in reverse
// topological order: every component a placement leads to is finished before the placing one.
std::vector<std::vector<std::size_t>> components(const std::vector<std::vector<Edge>>& edges) {
  const std::size_t count = edges.size();
  // order holds the visit number of each node, and low the smallest visit number found so far that
  // it can reach within the open components.
  std::vector<std::size_t> order(count, unvisited);
  std::vector<std::size_t> low(count, 0);
  std::vector<bool> on_stack(count, false);
  std::vector<std::size_t> stack;
  std::vector<std::vector<std::size_t>> result;
  std::size_t next_order = 0;

  struct Frame {
    std::size_t node;
    // Index of the next edge to follow, so a node resumes where it left off once a child is done.
    std::size_t edge;
  };
  std::vector<Frame> walk;

  for (std::size_t root = 0; root < count; ++root) {
    if (order[root] != unvisited) continue;
    walk.push_back({root, 0});
    order[root] = low[root] = next_order++;
    stack.push_back(root);
    on_stack[root] = true;

    while (!walk.empty()) {
      Frame& frame = walk.back();
      // Copied because the push onto walk below may reallocate and leave frame dangling; frame is
      // not used after that push.
      const std::size_t node = frame.node;
      if (frame.edge < edges[node].size()) {
        const std::size_t to = edges[node][frame.edge++].to;
        if (order[to] == unvisited) {
          order[to] = low[to] = next_order++;
          stack.push_back(to);
          on_stack[to] = true;
          walk.push_back({to, 0});
        } else if (on_stack[to]) {
          // A target no longer on the stack belongs to a finished component; counting it would
          // wrongly tie the two together.
          low[node] = std::min(low[node], order[to]);
        }
        continue;
      }
      walk.pop_back();
      // Hands the result to the parent, as a return from recursion would. With A placing B and B
      // placing A, B gets low 0, passes it to A, and A then pops both as one component.
      if (!walk.empty()) low[walk.back().node] = std::min(low[walk.back().node], low[node]);
      if (low[node] != order[node]) continue;
      std::vector<std::size_t> component;
      std::size_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        component.push_back(member);
      } while (member != node);
      result.push_back(std::move(component));
    }
  }
  return result;
}

}  // namespace

float notes_end(std::span<const song::Note> notes) {
  float end = 0.0f;
  for (const auto& note : notes) raise(end, note.start + note.duration());
  return end;
}

LayerGraph::LayerGraph(std::span<const quiredoc::Named<Layer>> layers, std::span<const quiredoc::Named<Motif>> motifs) {
  std::vector<const Layer*> nodes;
  std::vector<std::string_view> names;
  for (const auto& layer : layers) {
    // The first layer of a given name wins, and later duplicates get no node, which keeps index_,
    // nodes and names in step.
    if (index_.emplace(layer.name, nodes.size()).second) {
      nodes.push_back(&layer.value);
      names.push_back(layer.name);
    }
  }

  std::unordered_map<std::string_view, float> motif_ends;
  for (const auto& motif : motifs) motif_ends.emplace(motif.name, notes_end(motif.value.notes));

  std::vector<std::vector<Edge>> edges(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (const auto& placement : nodes[i]->subtracks) {
      // A placement that names an unknown layer adds no edge and so no length.
      if (auto target = index_.find(placement.layer); target != index_.end())
        edges[i].push_back({target->second, placement.start});
    }
  }

  ends_.assign(nodes.size(), 0.0f);
  std::vector<std::size_t> component_of(nodes.size(), unvisited);
  const auto found = components(edges);
  for (std::size_t c = 0; c < found.size(); ++c) {
    const auto& component = found[c];
    for (std::size_t node : component) component_of[node] = c;

    bool cyclic = component.size() > 1;
    for (std::size_t node : component) {
      // A single node is a cycle only if it places itself.
      for (const Edge& edge : edges[node]) cyclic = cyclic || edge.to == node;
    }
    if (cyclic) {
      for (std::size_t node : component) cyclic_names_.emplace_back(names[node]);
    }

    for (std::size_t node : component) {
      const Layer& layer = *nodes[node];
      float end = notes_end(layer.notes);
      for (const auto& placement : layer.motifs) {
        auto motif = motif_ends.find(placement.motif);
        // An unknown motif still counts up to its start. A motif ending at 2.5 and placed at 4
        // ends at 6.5.
        raise(end, placement.start + (motif == motif_ends.end() ? 0.0f : motif->second));
      }
      // Components that placements lead out to are already finished.
      for (const Edge& edge : edges[node]) {
        // Edges within a component are skipped, as those ends may not be computed yet. A cyclic
        // layer's end thus covers its own notes, its motifs and the placements that leave the
        // cycle.
        if (component_of[edge.to] != c) raise(end, edge.start + ends_[edge.to]);
      }
      ends_[node] = end;
    }
  }
  std::sort(cyclic_names_.begin(), cyclic_names_.end());
}

std::optional<float> LayerGraph::content_end(std::string_view layer_name) const {
  auto found = index_.find(layer_name);
  if (found == index_.end()) return std::nullopt;
  return ends_[found->second];
}

// A stated length wins even when the content runs longer; otherwise the latest layer end counts,
// and unknown layers are passed over.
float LayerGraph::song_length(const Song& song) const {
  if (song.length) return *song.length;
  float length = 0.0f;
  for (const auto& name : song.layers) {
    if (auto end = content_end(name)) raise(length, *end);
  }
  return length;
}

}  // namespace songloom::track
